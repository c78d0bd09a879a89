/*
 * Opens and reads existing files below one configured host folder, for names that begin with
 * \SystemRoot\. Opening splits the name, takes an armed failure if one matches, finds each
 * component on the host regardless of ASCII case and puts a read-only descriptor in a
 * reference-counted object behind a handle. Reading checks the handle and uses the given offset or
 * the position the last read left. The root folder and the armed failures share one lock.
 */
#include "kernel/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "kernel/debug.h"
#include "kernel/irql.h"

namespace {

constexpr ULONG kFileMagic = 0x454C4946;  // "FILE"
// Kept in upper case because it is compared with an upper-cased path.
constexpr const char16_t* kSystemRootPrefix = u"\\SYSTEMROOT\\";

struct OpenFailure {
  bool anyName;
  std::u16string name;  // upper-cased
  NTSTATUS status;
  // Opens left to fail; zero or a negative number never runs out.
  long count;
};

struct State {
  std::mutex lock;
  std::string systemRoot;
  std::vector<OpenFailure> openFailures;
  // Empty means that no reads are made to fail.
  std::optional<LONGLONG> failReadsFrom;
  NTSTATUS readStatus = STATUS_SUCCESS;
};

State& Files() {
  static State* state = new State();
  return *state;
}

// Header must stay first, since handles, the delete routine and the casts all treat its address as
// the object's.
struct SystemFile {
  OBJECT_HEADER Header;
  ULONG Magic;
  int Descriptor;
  LONGLONG Position;
};

// Runs when the last reference goes, so the descriptor stays open as long as the object does.
void DeleteFileObject(OBJECT_HEADER* header) {
  auto* file = reinterpret_cast<SystemFile*>(header);
  ::close(file->Descriptor);
  delete file;
}

// The handle is the object's address and is read directly, so it must point at readable memory.
// Type, open handle count and magic must all match, otherwise the result is null.
SystemFile* FileFromHandle(HANDLE handle) {
  if (handle == nullptr) return nullptr;
  auto* header = static_cast<OBJECT_HEADER*>(handle);
  if (header->ObjectType != KObjectFile || header->HandleCount <= 0) return nullptr;
  auto* file = reinterpret_cast<SystemFile*>(header);
  return file->Magic == kFileMagic ? file : nullptr;
}

// Folds a to z only; other letters have to match exactly.
std::u16string Upper(std::u16string text) {
  for (auto& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

// Compares UTF-8 bytes. The bytes of multi-byte characters lie outside a to z, so folding leaves
// them alone.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

// The components below "\SystemRoot\"; FALSE for any other name or a component that could leave
// the folder or name a host path.
bool SplitSystemPath(const std::u16string& path, std::vector<std::u16string>* parts) {
  const std::u16string prefix = kSystemRootPrefix;
  // A path equal to the prefix names no file and is refused, so on success there is at least one
  // part.
  if (path.size() <= prefix.size() || Upper(path.substr(0, prefix.size())) != prefix) return false;
  size_t start = prefix.size();
  for (;;) {
    // Without a further backslash, find gives npos and the minimum turns it into the end of the
    // path. \SystemRoot\a\b yields a, then b; a doubled or trailing backslash yields an empty part
    // and fails.
    const size_t end = std::min(path.find(u'\\', start), path.size());
    const std::u16string part = path.substr(start, end - start);
    if (part.empty() || part == u"." || part == u".." || part.find_first_of(u"/:") != std::u16string::npos ||
        part.find(u'\0') != std::u16string::npos)
      return false;
    parts->push_back(part);
    if (end == path.size()) return true;
    start = end + 1;
  }
}

// Finds each component case-insensitively; the host path, or a status.
NTSTATUS MapOntoHost(const std::string& root, const std::vector<std::u16string>& parts, std::string* hostPath) {
  namespace fs = std::filesystem;
  fs::path current = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string wanted = kdbg::ToUtf8(parts[i].data(), parts[i].size());
    const bool last = i + 1 == parts.size();
    std::error_code error;
    bool found = false;
    // Errors end the loop instead of throwing, so a folder that cannot be listed counts as not
    // found. If host names differ only in case, the first one listed is used.
    for (fs::directory_iterator it(current, error), end; !error && it != end; it.increment(error)) {
      if (!SameName(it->path().filename().string(), wanted)) continue;
      current = it->path();
      found = true;
      break;
    }
    // A missing last component means the file is absent; a missing earlier one means the path is.
    if (!found) return last ? STATUS_OBJECT_NAME_NOT_FOUND : STATUS_OBJECT_PATH_NOT_FOUND;
  }
  std::error_code error;
  // A read-only open of a folder would succeed on the host, so folders are turned away here.
  if (fs::is_directory(current, error)) return STATUS_FILE_IS_A_DIRECTORY;
  *hostPath = current.string();
  return STATUS_SUCCESS;
}

// The caller holds the lock. The first matching entry in arming order is used: a count of 2 fails
// two opens and then disappears.
NTSTATUS TakeOpenFailure(State& s, const std::u16string& name) {
  const std::u16string upper = Upper(name);
  for (auto it = s.openFailures.begin(); it != s.openFailures.end(); ++it) {
    if (!it->anyName && it->name != upper) continue;
    // Copied first, because erasing the entry invalidates the iterator.
    const NTSTATUS status = it->status;
    if (it->count > 0 && --it->count == 0) s.openFailures.erase(it);
    return status;
  }
  return STATUS_SUCCESS;
}

// Keeps the status block and the return value the same; the block is optional.
NTSTATUS Complete(IO_STATUS_BLOCK* ioStatus, NTSTATUS status, ULONG_PTR information) {
  if (ioStatus != nullptr) {
    ioStatus->Status = status;
    ioStatus->Information = information;
  }
  return status;
}

}  // namespace

NTSTATUS ZwCreateFile(HANDLE* file, ACCESS_MASK, OBJECT_ATTRIBUTES* attributes, IO_STATUS_BLOCK* ioStatus,
                      PLARGE_INTEGER, ULONG, ULONG, ULONG disposition, ULONG, PVOID, ULONG) {
  KeAssertIrqlAtMost(PASSIVE_LEVEL, "ZwCreateFile");
  if (file == nullptr || attributes == nullptr || attributes->ObjectName == nullptr ||
      attributes->ObjectName->Buffer == nullptr)
    return Complete(ioStatus, STATUS_INVALID_PARAMETER, 0);
  *file = nullptr;
  if (disposition != FILE_OPEN) return Complete(ioStatus, STATUS_NOT_SUPPORTED, 0);
  const UNICODE_STRING* name = attributes->ObjectName;
  // Built from the byte length, so it can contain a null character, which SplitSystemPath rejects
  // before the name reaches the host as a C string.
  const std::u16string path(name->Buffer, name->Length / sizeof(WCHAR));
  std::vector<std::u16string> parts;
  if (!SplitSystemPath(path, &parts)) return Complete(ioStatus, STATUS_OBJECT_NAME_INVALID, 0);

  State& s = Files();
  std::string root;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // Failures are matched on the last component only, whatever folder the name is in.
    const NTSTATUS injected = TakeOpenFailure(s, parts.back());
    if (!NT_SUCCESS(injected)) return Complete(ioStatus, injected, 0);
    // Copied so that the directory search and the open run without the lock.
    root = s.systemRoot;
  }
  if (root.empty()) return Complete(ioStatus, STATUS_OBJECT_PATH_NOT_FOUND, 0);
  std::string hostPath;
  const NTSTATUS status = MapOntoHost(root, parts, &hostPath);
  if (!NT_SUCCESS(status)) return Complete(ioStatus, status, 0);
  const int descriptor = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  // Any host error at this point is reported as denied access, since the name was already found.
  if (descriptor < 0) return Complete(ioStatus, STATUS_ACCESS_DENIED, 0);

  // Value initialization sets Position to 0, so the first read without an offset starts at the
  // beginning.
  auto* object = new SystemFile{};
  ObInitializeObject(&object->Header, KObjectFile, DeleteFileObject);
  object->Magic = kFileMagic;
  object->Descriptor = descriptor;
  *file = ObCreateHandle(&object->Header);
  ObDereferenceObject(object);  // the handle holds the only reference
  return Complete(ioStatus, STATUS_SUCCESS, FILE_OPENED);
}

NTSTATUS ZwReadFile(HANDLE file, HANDLE, PVOID, PVOID, IO_STATUS_BLOCK* ioStatus, PVOID buffer, ULONG length,
                    PLARGE_INTEGER byteOffset, ULONG*) {
  KeAssertIrqlAtMost(PASSIVE_LEVEL, "ZwReadFile");
  SystemFile* object = FileFromHandle(file);
  if (object == nullptr) return Complete(ioStatus, STATUS_INVALID_HANDLE, 0);
  if (buffer == nullptr && length != 0) return Complete(ioStatus, STATUS_INVALID_PARAMETER, 0);
  const LONGLONG offset = byteOffset != nullptr ? byteOffset->QuadPart : object->Position;
  if (offset < 0) return Complete(ioStatus, STATUS_INVALID_PARAMETER, 0);
  {
    State& s = Files();
    std::lock_guard<std::mutex> guard(s.lock);
    // The requested range counts, not the bytes the file has. With a limit of 4096, 100 bytes at
    // 3996 end at 4096 and pass, while 100 at 4000 end at 4100 and fail.
    if (s.failReadsFrom && offset + static_cast<LONGLONG>(length) > *s.failReadsFrom)
      return Complete(ioStatus, s.readStatus, 0);
  }
  const ssize_t count = ::pread(object->Descriptor, buffer, length, static_cast<off_t>(offset));
  if (count < 0) return Complete(ioStatus, STATUS_IO_DEVICE_ERROR, 0);
  // No bytes for a nonzero request means end of file; a request for zero bytes succeeds.
  if (count == 0 && length != 0) return Complete(ioStatus, STATUS_END_OF_FILE, 0);
  // A read at an explicit offset moves the position too, while a failed read leaves it where it
  // was.
  object->Position = offset + count;
  return Complete(ioStatus, STATUS_SUCCESS, static_cast<ULONG_PTR>(count));
}

namespace kfile {

void SetSystemRoot(const std::string& hostFolder) {
  State& s = Files();
  std::lock_guard<std::mutex> guard(s.lock);
  s.systemRoot = hostFolder;
}

std::string SystemRoot() {
  State& s = Files();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.systemRoot;
}

void FailOpen(const WCHAR* name, NTSTATUS status, long count) {
  State& s = Files();
  std::lock_guard<std::mutex> guard(s.lock);
  // A null name matches any open. The entry goes last, so earlier matching ones are used up first.
  s.openFailures.push_back(OpenFailure{name == nullptr, name != nullptr ? Upper(name) : u"", status, count});
}

void FailReadsFrom(LONGLONG offset, NTSTATUS status) {
  State& s = Files();
  std::lock_guard<std::mutex> guard(s.lock);
  // There is one limit at a time, so a new call replaces the previous one.
  s.failReadsFrom = offset;
  s.readStatus = status;
}

void ClearFailures() {
  State& s = Files();
  std::lock_guard<std::mutex> guard(s.lock);
  s.openFailures.clear();
  s.failReadsFrom.reset();
}

}  // namespace kfile
