/*
 * Implements Win32-style file calls on top of POSIX ones. A path is first resolved to a host path,
 * then most operations ask TakeFileFailure whether a test has arranged an error, and only then
 * touch the host. Open files are descriptors owned by objects in the shared handle table, and
 * errno values are translated into Win32 error codes. The root folder and the arranged failures
 * share one lock. Whole-file helpers build on these calls: reading goes through a normal handle,
 * while replacing writes a temporary file and renames it.
 */
#include "win32/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "handles.h"
#include "path.h"
#include "win32/text.h"

namespace {

using winternal::Fail;
using winternal::HandleKind;

// A failure arranged by a test. The first `skip` matching calls pass, then `count` calls fail and
// the record is removed; a count of 0 or less keeps failing until the failures are cleared.
struct Failure {
  wfile::Op op;
  bool anyName;
  std::u16string name;  // upper-cased
  DWORD error;
  long count;
  long skip;
};

struct State {
  std::mutex lock;
  std::string root;
  std::vector<Failure> failures;
};

// The state is never destroyed, so it stays usable while static objects are torn down at exit.
State& Files() {
  static State* state = new State();
  return *state;
}

// Owns the descriptor: it is closed when the last reference goes, which may be later than the
// moment the handle leaves the table.
struct FileObject : winternal::HandleObject {
  ~FileObject() override { ::close(descriptor); }
  int descriptor = -1;
  bool canRead = false;
  bool canWrite = false;
  std::u16string name;
};

}  // namespace

// Consumes one step of the first record that matches the operation and name, and returns its error
// or ERROR_SUCCESS. With skip 1 and count 2, the first call passes, the second and third fail, and
// the fourth finds the record gone. Calling this changes the counters, so call it once per
// operation.
DWORD winternal::TakeFileFailure(wfile::Op op, std::u16string_view name) {
  State& s = Files();
  std::lock_guard<std::mutex> guard(s.lock);
  const std::u16string upper = wtext::Upper(name);
  for (auto it = s.failures.begin(); it != s.failures.end(); ++it) {
    if (it->op != op || (!it->anyName && it->name != upper)) continue;
    // A skipped call returns at once, so later records for the same operation are not consulted
    // during it.
    if (it->skip > 0) {
      --it->skip;
      return ERROR_SUCCESS;
    }
    const DWORD error = it->error;
    // The error was copied above because erasing destroys the record it came from.
    if (it->count > 0 && --it->count == 0) s.failures.erase(it);
    return error;
  }
  return ERROR_SUCCESS;
}

namespace {

using winternal::TakeFileFailure;

// Pass errno before another system call can change it. Codes without a case of their own are
// reported as access denied.
DWORD HostError(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    default: return ERROR_ACCESS_DENIED;
  }
}

// The returned reference keeps the descriptor open for the length of a call, even if another
// thread closes the handle meanwhile.
std::shared_ptr<FileObject> FileOf(HANDLE file) { return winternal::FindAs<FileObject>(file, HandleKind::File); }

// Expects a disposition that CheckDisposition has accepted for the same `exists` value. Access
// without either generic bit opens read-only, but the file object then refuses ReadFile as well.
int OpenFlags(DWORD access, DWORD disposition, bool exists) {
  int flags = (access & GENERIC_WRITE) != 0 ? ((access & GENERIC_READ) != 0 ? O_RDWR : O_WRONLY) : O_RDONLY;
  flags |= O_CLOEXEC;
  if (disposition == CREATE_ALWAYS || (disposition == TRUNCATE_EXISTING && exists)) flags |= O_TRUNC;
  // O_EXCL makes the open fail if the file has appeared since the path was resolved, rather than
  // opening a file the disposition was not checked against.
  if (!exists) flags |= O_CREAT | O_EXCL;
  return flags;
}

// Whether the disposition allows the open given whether the file exists; else the error.
DWORD CheckDisposition(DWORD disposition, bool exists) {
  switch (disposition) {
    // A file already seen gives ERROR_FILE_EXISTS here, while one that appears just before the
    // open gives ERROR_ALREADY_EXISTS through HostError.
    case CREATE_NEW: return exists ? ERROR_FILE_EXISTS : ERROR_SUCCESS;
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING: return exists ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS: return ERROR_SUCCESS;
    default: return ERROR_INVALID_PARAMETER;
  }
}

// Loops because write may take fewer bytes than asked: if 10 bytes are wanted and 4 are taken, the
// next pass writes the other 6. On failure, some bytes may already be in the file.
bool WriteAll(int descriptor, const void* bytes, size_t size) {
  const auto* data = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t written = ::write(descriptor, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// The process id separates running processes and the counter separates calls and threads within
// one. The name lies in the target's own folder so that the later rename stays on one file system.
std::string TemporaryName(const std::string& folder) {
  static std::atomic<unsigned long> counter{0};
  return (std::filesystem::path(folder) / (".cv-replace-" + std::to_string(::getpid()) + "-" +
                                           std::to_string(counter.fetch_add(1)) + ".tmp"))
      .string();
}

// Writes the temporary file and renames it over the target; the temporary file goes on failure.
DWORD ReplaceContent(const winternal::ResolvedPath& target, const void* bytes, size_t size) {
  // An arranged open failure returns before the temporary file exists, so there is nothing to
  // remove.
  if (const DWORD error = TakeFileFailure(wfile::Op::Open, target.name)) return error;
  const std::string temporary = TemporaryName(target.folder);
  const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (descriptor < 0) return HostError(errno);
  DWORD error = TakeFileFailure(wfile::Op::Write, target.name);
  // errno is translated here, before close can overwrite it.
  if (error == ERROR_SUCCESS && !WriteAll(descriptor, bytes, size)) error = HostError(errno);
  // close can report a write error that write did not. It runs in every case, but an earlier error
  // is the one kept.
  if (::close(descriptor) != 0 && error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
  if (error == ERROR_SUCCESS) error = TakeFileFailure(wfile::Op::Rename, target.name);
  // rename swaps the name in one step, so another reader opens either the old content or the
  // complete new content.
  if (error == ERROR_SUCCESS && ::rename(temporary.c_str(), target.host.c_str()) != 0) error = HostError(errno);
  if (error != ERROR_SUCCESS) ::unlink(temporary.c_str());
  return error;
}

}  // namespace

// Share mode, security, flags and template are ignored. An arranged open failure is taken before
// the directory and disposition checks, so it is used up even when those would have refused the
// call.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, SECURITY_ATTRIBUTES*, DWORD disposition, DWORD, HANDLE) {
  winternal::ResolvedPath target;
  if (const DWORD error = winternal::ResolvePath(path, false, &target)) return Fail(error, INVALID_HANDLE_VALUE);
  if (const DWORD error = TakeFileFailure(wfile::Op::Open, target.name)) return Fail(error, INVALID_HANDLE_VALUE);
  if (target.directory) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  if (const DWORD error = CheckDisposition(disposition, target.exists)) return Fail(error, INVALID_HANDLE_VALUE);
  const int descriptor = ::open(target.host.c_str(), OpenFlags(access, disposition, target.exists), 0644);
  if (descriptor < 0) return Fail(HostError(errno), INVALID_HANDLE_VALUE);
  auto file = std::make_shared<FileObject>();
  file->descriptor = descriptor;
  file->canRead = (access & GENERIC_READ) != 0;
  file->canWrite = (access & GENERIC_WRITE) != 0;
  file->name = target.name;
  HANDLE handle = winternal::InsertHandle(HandleKind::File, std::move(file));
  const bool reportsExisting = target.exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
  // Success also sets the last error: CREATE_ALWAYS and OPEN_ALWAYS report ERROR_ALREADY_EXISTS
  // when the file was there, though the handle is valid.
  SetLastError(reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

// Reads until the buffer is full or the file ends. Reaching the end is a success with a smaller
// count: asking for 100 bytes with 30 left gives TRUE and 30, then TRUE and 0. If a read fails
// part way, the reported count stays 0.
BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, OVERLAPPED*) {
  if (bytesRead != nullptr) *bytesRead = 0;
  const auto file = FileOf(handle);
  if (!file) return Fail(ERROR_INVALID_HANDLE, FALSE);
  if (!file->canRead || (buffer == nullptr && bytesToRead > 0)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  if (const DWORD error = TakeFileFailure(wfile::Op::Read, file->name)) return Fail(error, FALSE);
  DWORD total = 0;
  while (total < bytesToRead) {
    const ssize_t got = ::read(file->descriptor, static_cast<char*>(buffer) + total, bytesToRead - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail(ERROR_READ_FAULT, FALSE);
    if (got == 0) break;
    total += static_cast<DWORD>(got);
  }
  if (bytesRead != nullptr) *bytesRead = total;
  return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, OVERLAPPED*) {
  if (bytesWritten != nullptr) *bytesWritten = 0;
  const auto file = FileOf(handle);
  if (!file) return Fail(ERROR_INVALID_HANDLE, FALSE);
  if (!file->canWrite || (buffer == nullptr && bytesToWrite > 0)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  if (const DWORD error = TakeFileFailure(wfile::Op::Write, file->name)) return Fail(error, FALSE);
  // On failure the reported count stays 0, even if part of the buffer was written.
  if (!WriteAll(file->descriptor, buffer, bytesToWrite)) return Fail(HostError(errno), FALSE);
  if (bytesWritten != nullptr) *bytesWritten = bytesToWrite;
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE handle, LARGE_INTEGER* size) {
  const auto file = FileOf(handle);
  if (!file) return Fail(ERROR_INVALID_HANDLE, FALSE);
  if (size == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (const DWORD error = TakeFileFailure(wfile::Op::Size, file->name)) return Fail(error, FALSE);
  struct stat info {};
  if (::fstat(file->descriptor, &info) != 0) return Fail(ERROR_ACCESS_DENIED, FALSE);
  size->QuadPart = info.st_size;
  return TRUE;
}

// Splits the 64-bit size into two halves: 0x140000000 bytes gives a high part of 1 and returns
// 0x40000000.
DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle, &size)) return INVALID_FILE_SIZE;
  if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size.QuadPart >> 32);
  // A valid low half can equal INVALID_FILE_SIZE, so the cleared error is what lets a caller tell
  // that size from a failure.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size.QuadPart & 0xFFFFFFFF);
}

BOOL DeleteFileW(LPCWSTR path) {
  winternal::ResolvedPath target;
  if (const DWORD error = winternal::ResolvePath(path, false, &target)) return Fail(error, FALSE);
  if (const DWORD error = TakeFileFailure(wfile::Op::Delete, target.name)) return Fail(error, FALSE);
  if (!target.exists) return Fail(ERROR_FILE_NOT_FOUND, FALSE);
  if (target.directory) return Fail(ERROR_ACCESS_DENIED, FALSE);
  if (::unlink(target.host.c_str()) != 0) return Fail(HostError(errno), FALSE);
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, SECURITY_ATTRIBUTES*) {
  winternal::ResolvedPath target;
  if (const DWORD error = winternal::ResolvePath(path, false, &target)) return Fail(error, FALSE);
  // Checked before the arranged failure is taken, so a call on an existing folder does not use one
  // up.
  if (target.exists) return Fail(ERROR_ALREADY_EXISTS, FALSE);
  if (const DWORD error = TakeFileFailure(wfile::Op::CreateDirectory, target.name)) return Fail(error, FALSE);
  if (::mkdir(target.host.c_str(), 0755) != 0) return Fail(HostError(errno), FALSE);
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  winternal::ResolvedPath target;
  if (const DWORD error = winternal::ResolvePath(path, false, &target)) return Fail(error, FALSE);
  if (!target.exists) return Fail(ERROR_FILE_NOT_FOUND, FALSE);
  // The root itself is refused even when empty, since every other path is resolved beneath it.
  if (!target.directory || target.isRoot) return Fail(ERROR_DIRECTORY, FALSE);
  // Shares the Delete operation with DeleteFileW, so one arranged failure can hit either call.
  if (const DWORD error = TakeFileFailure(wfile::Op::Delete, target.name)) return Fail(error, FALSE);
  if (::rmdir(target.host.c_str()) != 0) return Fail(HostError(errno), FALSE);
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR path) {
  winternal::ResolvedPath target;
  if (const DWORD error = winternal::ResolvePath(path, false, &target)) return Fail(error, INVALID_FILE_ATTRIBUTES);
  if (!target.exists) return Fail(ERROR_FILE_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
  return winternal::AttributesOf(target.host, target.directory, target.link, target.special);
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
  winternal::ResolvedPath target;
  if (const DWORD error = winternal::ResolvePath(path, false, &target)) return Fail(error, FALSE);
  if (!target.exists) return Fail(ERROR_FILE_NOT_FOUND, FALSE);
  // Only the hidden bit is acted on; clearing it in the argument unhides the file, and other
  // attributes are ignored.
  if (const DWORD error = winternal::SetHidden(target.host, (attributes & FILE_ATTRIBUTE_HIDDEN) != 0))
    return Fail(error, FALSE);
  return TRUE;
}

// Creates each folder that is followed by a separator. For "C:\a\b\c" it makes "C:\a" and "C:\a\b"
// but not c, which is taken as a file name; "C:\a\b\c\" makes all three. Folders made before a
// failure stay.
BOOL MakeSureDirectoryPathExists(LPCSTR path) {
  if (path == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  const std::u16string wide = wtext::FromUtf8(path);
  for (size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] != u'\\' && wide[i] != u'/') continue;
    const std::u16string prefix = wide.substr(0, i);
    if (prefix.empty() || (prefix.size() == 2 && prefix[1] == u':')) continue;  // the drive's root
    const DWORD attributes = GetFileAttributesW(prefix.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    // A plain file in the way also ends here, because CreateDirectoryW refuses a name that exists
    // and sets the error.
    if (!CreateDirectoryW(prefix.c_str(), nullptr)) return FALSE;
  }
  return TRUE;
}

namespace wfile {

void SetRoot(const std::string& hostFolder) {
  State& s = Files();
  std::lock_guard<std::mutex> guard(s.lock);
  s.root = hostFolder;
}

std::string Root() {
  State& s = Files();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.root;
}

// Saves the current root before replacing it, so nested scratch roots must end in reverse order of
// creation.
ScratchRoot::ScratchRoot(const std::string& prefix) : previous_(Root()) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp writes the chosen letters over the X characters in place, so the pattern becomes the
  // folder's path.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  SetRoot(path_);
}

ScratchRoot::~ScratchRoot() {
  // The old root comes back before the files are deleted, so new calls no longer resolve into the
  // folder being removed.
  SetRoot(previous_);
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);  // links go, not what they point to
}

BOOL WriteFileAtomically(LPCWSTR path, const void* bytes, size_t size) {
  winternal::ResolvedPath target;
  if (const DWORD error = winternal::ResolvePath(path, false, &target)) return Fail(error, FALSE);
  if (target.directory) return Fail(ERROR_ACCESS_DENIED, FALSE);
  if (const DWORD error = ReplaceContent(target, bytes, size)) return Fail(error, FALSE);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Fails rather than return part of a file, and leaves `bytes` empty on failure. `bytes` must not
// be null.
BOOL ReadWholeFile(LPCWSTR path, size_t maxBytes, std::string* bytes) {
  bytes->clear();
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  LARGE_INTEGER size{};
  BOOL ok = GetFileSizeEx(file, &size);
  // The limit is tested before the buffer is sized, so an oversized file costs no memory; a file
  // of exactly maxBytes is accepted.
  if (ok && static_cast<unsigned long long>(size.QuadPart) > maxBytes) ok = Fail(ERROR_FILE_TOO_LARGE, FALSE);
  DWORD got = 0;
  if (ok) {
    bytes->resize(static_cast<size_t>(size.QuadPart));
    ok = ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &got, nullptr);
    // A file that shrank after it was measured would leave zero bytes at the end of the buffer, so
    // a short read counts as a failure.
    if (ok && got != bytes->size()) ok = Fail(ERROR_READ_FAULT, FALSE);
  }
  // Saved before closing, so that cleanup cannot replace the reason for the failure.
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (!ok) bytes->clear();
  SetLastError(ok ? ERROR_SUCCESS : error);
  return ok;
}

// A null name matches every file. Records are kept in the order added and the first match wins, so
// an earlier general record hides a later specific one.
void FailOperation(Op op, DWORD error, const char16_t* name, long count, long skip) {
  State& s = Files();
  std::lock_guard<std::mutex> guard(s.lock);
  s.failures.push_back({op, name == nullptr, name == nullptr ? u"" : wtext::Upper(name), error, count, skip});
}

void ClearFailures() {
  State& s = Files();
  std::lock_guard<std::mutex> guard(s.lock);
  s.failures.clear();
}

long LiveFileHandles() { return winternal::LiveHandles(HandleKind::File); }
long LiveFindHandles() { return winternal::LiveHandles(HandleKind::Find); }

void CloseAll() {
  winternal::DropHandles(HandleKind::File);
  winternal::DropHandles(HandleKind::Find);
}

}  // namespace wfile
