// The desktop session's folder and the cross-process locks of named mutexes.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include "desktop_internal.h"
#include "win32/peer.h"
#include "win32/text.h"

namespace {

// Access for the owner alone, which Check also demands of a folder that already exists.
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kLockFileMode = 0600;
// A hex name longer than this is cut and given a hash of the whole name, within the file name limit.
constexpr std::size_t kMaxHexBytes = 100;

struct Session {
  std::mutex lock;
  std::string override;
  // Also set when no folder was usable, so a failure is remembered until SetSessionFolder is
  // called.
  bool resolved = false;
  std::string folder;  // empty: none usable
  std::set<std::string> warned;
};

Session& TheSession() {
  static auto* session = new Session();
  return *session;
}

// The first variable that is set and not empty wins. The temporary folder is shared, so the user
// id in the name keeps users apart there.
std::string FromEnvironment() {
  if (const char* dir = std::getenv("LUMET_RUNTIME_DIR"); dir != nullptr && *dir != 0) return dir;
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir != nullptr && *dir != 0) return std::string(dir) + "/lumet";
  std::error_code ignored;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ignored);
  return ((temp.empty() ? std::filesystem::path("/tmp") : temp) / ("lumet-" + std::to_string(::getuid()))).string();
}

// Creates the folder when missing; why it cannot be used, or empty.
std::string Check(const std::string& folder) {
  if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) return std::strerror(errno);
  struct stat st {};
  // lstat does not follow a symbolic link, so a link in the folder's place is turned down as "not
  // a directory".
  if (::lstat(folder.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "not a directory";
  if (st.st_uid != ::getuid()) return "owned by another user";
  if ((st.st_mode & 077) != 0) return "open to other users";
  return "";
}

// Lock held. A folder that fails is not replaced by another one; the warning comes once per
// folder.
std::string Resolve(Session& s) {
  const std::string folder = s.override.empty() ? FromEnvironment() : s.override;
  const std::string why = Check(folder);
  if (why.empty()) return folder;
  if (s.warned.insert(folder).second)
    std::fprintf(stderr, "desktop session: the folder %s cannot be used (%s); instances and windows stay within this process\n",
                 folder.c_str(), why.c_str());
  return "";
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, so that bytes from 0x80 up give a digit index of 8 to 15 and not a negative one.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
  }
  return out;
}

// Gives the same value in every process, which the lock file names depend on.
std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3ull;
  return hash;
}

// "mutex-" and the name's UTF-8 bytes in hex: never a path, whatever the name holds.
std::string LockFileName(const std::u16string& name) {
  const std::string utf8 = wtext::ToUtf8(name);
  if (utf8.size() <= kMaxHexBytes) return "mutex-" + Hex(utf8);
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(utf8)));
  return "mutex-" + Hex(utf8.substr(0, kMaxHexBytes)) + "-" + hash;
}

}  // namespace

namespace wpeer {

std::string SessionFolder() {
  Session& s = TheSession();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.resolved) {
    s.folder = Resolve(s);
    s.resolved = true;
  }
  return s.folder;
}

// An empty folder brings back the choice from the environment. The next SessionFolder call
// resolves it.
void SetSessionFolder(const std::string& folder) {
  winternal::StopPeerListener();
  Session& s = TheSession();
  std::lock_guard<std::mutex> guard(s.lock);
  s.override = folder;
  s.resolved = false;
}

}  // namespace wpeer

// Returns a descriptor that holds the lock until it is closed, -1 when the lock is held elsewhere,
// or -2 when locking is impossible. It does not wait.
int winternal::LockNamedMutex(const std::u16string& name) {
  const std::string folder = wpeer::SessionFolder();
  if (folder.empty()) return -2;
  const std::string path = folder + "/" + LockFileName(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockFileMode);
  if (fd < 0) return -2;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  // Read before close, which may change errno.
  const bool heldElsewhere = errno == EWOULDBLOCK;
  ::close(fd);
  return heldElsewhere ? -1 : -2;
}
