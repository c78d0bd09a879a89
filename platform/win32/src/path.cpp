#include "path.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "win32/file.h"
#include "win32/text.h"

namespace winternal {
namespace {

constexpr std::array<const char16_t*, 4> kDeviceNames = {u"CON", u"PRN", u"AUX", u"NUL"};
constexpr std::array<const char16_t*, 2> kNumberedDevices = {u"COM", u"LPT"};

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsDeviceName(std::u16string_view name) {
  const std::u16string base = wtext::Upper(name.substr(0, name.find(u'.')));
  for (const char16_t* device : kDeviceNames)
    if (base == device) return true;
  for (const char16_t* device : kNumberedDevices) {
    const std::u16string prefix = device;
    if (base.size() == 4 && base.compare(0, 3, prefix) == 0 && base[3] >= u'1' && base[3] <= u'9') return true;
  }
  return false;
}

bool IsValidName(std::u16string_view name, bool wildcards) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name) {
    if (c < 32 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || IsSeparator(c)) return false;
    if ((c == u'*' || c == u'?') && !wildcards) return false;
  }
  if (name.back() == u'.' || name.back() == u' ') return wildcards && name == u"*.";
  return !IsDeviceName(name);
}

// A folder's names for finding a component, by upper-cased name: the ordinally smallest valid name
// of each (of the names that match a component all compare equal upper-cased, so the first in
// listing order is the ordinally smallest). Kept while the folder's identity and modification time
// stay, which any entry added, removed or renamed changes; resolving a path is on every file open
// and reading a folder costs far more than looking at its time.
struct FolderNames {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  std::unordered_map<std::u16string, std::pair<std::u16string, std::string>> byUpper;  // name, host name
};

// A listing is only kept when the folder was last changed well before it was read: a change in the
// same tick of the file system's clock would not move the modification time.
constexpr time_t kSettledSeconds = 2;
// Folders kept at most; past that the cache starts again (a program reads a few dozen).
constexpr size_t kMaxCachedFolders = 512;

std::mutex g_folderMutex;
std::unordered_map<std::string, FolderNames> g_folders;

FolderNames ReadFolderNames(const std::string& hostFolder) {
  namespace fs = std::filesystem;
  FolderNames names;
  std::error_code error;
  for (fs::directory_iterator it(hostFolder, error), end; !error && it != end; it.increment(error)) {
    std::string hostName = it->path().filename().string();
    std::u16string name = wtext::FromUtf8(hostName);
    if (!IsValidName(name, false)) continue;  // a name no Windows path can reach
    auto [slot, added] = names.byUpper.try_emplace(wtext::Upper(name), name, hostName);
    if (!added && name < slot->second.first) slot->second = {std::move(name), std::move(hostName)};
  }
  return names;
}

bool SameFolder(const FolderNames& names, const struct stat& now) {
  return names.device == now.st_dev && names.inode == now.st_ino && names.modified.tv_sec == now.st_mtim.tv_sec &&
         names.modified.tv_nsec == now.st_mtim.tv_nsec;
}

// The name (as the host has it, and decoded) that a component reaches in the folder; `folder` is
// what the folder's path leads to, null when it cannot be looked at.
bool FindName(const std::string& hostFolder, const struct stat* folder, std::u16string_view component,
              std::u16string* name, std::string* hostName) {
  const std::u16string upper = wtext::Upper(component);
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  auto take = [&](const FolderNames& names) {
    const auto found = names.byUpper.find(upper);
    if (found == names.byUpper.end()) return false;
    *name = found->second.first;
    *hostName = found->second.second;
    return true;
  };
  if (folder != nullptr) {
    std::lock_guard<std::mutex> lock(g_folderMutex);
    const auto cached = g_folders.find(hostFolder);
    if (cached != g_folders.end() && SameFolder(cached->second, *folder)) return take(cached->second);
  }
  FolderNames names = ReadFolderNames(hostFolder);
  const bool result = take(names);
  if (folder != nullptr && now.tv_sec - folder->st_mtim.tv_sec >= kSettledSeconds) {
    names.device = folder->st_dev;
    names.inode = folder->st_ino;
    names.modified = folder->st_mtim;
    std::lock_guard<std::mutex> lock(g_folderMutex);
    if (g_folders.size() >= kMaxCachedFolders) g_folders.clear();
    g_folders.insert_or_assign(hostFolder, std::move(names));
  }
  return result;
}

// The kind of a host entry: a link leading to a folder is a folder; what is neither a folder nor a
// regular file (a pipe, a socket, a device, a dangling link) is special. `target` gets what the
// entry leads to; false when that cannot be looked at.
bool Classify(const std::string& host, HostEntry* entry, struct stat* target) {
  entry->directory = false;
  entry->link = false;
  entry->special = true;
  if (::lstat(host.c_str(), target) != 0) return false;
  entry->link = S_ISLNK(target->st_mode);
  if (entry->link && ::stat(host.c_str(), target) != 0) return false;
  entry->directory = S_ISDIR(target->st_mode);
  entry->special = !entry->directory && !S_ISREG(target->st_mode);
  return true;
}

// The host entry of one component, case-insensitively; the first in listing order wins. `folder`
// is what the folder's path leads to (null: unknown); `target` gets what the entry's path leads to,
// the next component's folder (`targetKnown` false: unknown).
bool FindEntry(const std::string& hostFolder, const struct stat* folder, std::u16string_view component,
               HostEntry* found, struct stat* target, bool* targetKnown) {
  std::string hostName;
  *targetKnown = false;
  if (!FindName(hostFolder, folder, component, &found->name, &hostName)) return false;
  found->host = (std::filesystem::path(hostFolder) / hostName).string();
  *targetKnown = Classify(found->host, found, target);
  return true;
}

}  // namespace

std::vector<HostEntry> ListFolder(const std::string& hostFolder) {
  namespace fs = std::filesystem;
  std::vector<HostEntry> entries;
  std::error_code error;
  for (fs::directory_iterator it(hostFolder, error), end; !error && it != end; it.increment(error)) {
    HostEntry entry;
    entry.name = wtext::FromUtf8(it->path().filename().string());
    if (!IsValidName(entry.name, false)) continue;  // a name no Windows path can reach
    std::error_code statError;
    entry.directory = it->is_directory(statError);
    entry.link = it->is_symlink(statError);
    entry.special = !entry.directory && !it->is_regular_file(statError);
    entry.size = entry.directory ? 0 : it->file_size(statError);
    if (statError) entry.size = 0;
    entry.host = it->path().string();
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(), [](const HostEntry& a, const HostEntry& b) {
    const int upper = wtext::CompareUpper(a.name, b.name);
    return upper != 0 ? upper < 0 : a.name < b.name;
  });
  return entries;
}

DWORD AttributesOf(bool directory, bool link, bool special) {
  DWORD attributes = directory ? FILE_ATTRIBUTE_DIRECTORY : special ? FILE_ATTRIBUTE_DEVICE : FILE_ATTRIBUTE_ARCHIVE;
  if (link) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  return attributes;
}

namespace {
// The hidden attribute is an extended attribute of the host file.
constexpr const char* kHiddenAttribute = "user.win32.hidden";
}  // namespace

DWORD AttributesOf(const std::string& host, bool directory, bool link, bool special) {
  DWORD attributes = AttributesOf(directory, link, special);
  char flag = 0;
  if (::getxattr(host.c_str(), kHiddenAttribute, &flag, 1) == 1 && flag == '1') attributes |= FILE_ATTRIBUTE_HIDDEN;
  return attributes;
}

DWORD SetHidden(const std::string& host, bool hidden) {
  if (hidden) {
    if (::setxattr(host.c_str(), kHiddenAttribute, "1", 1, 0) != 0) return ERROR_ACCESS_DENIED;
  } else if (::removexattr(host.c_str(), kHiddenAttribute) != 0 && errno != ENODATA) {
    return ERROR_ACCESS_DENIED;
  }
  return ERROR_SUCCESS;
}

DWORD SplitPath(LPCWSTR path, bool wildcardLast, std::vector<std::u16string>* parts) {
  if (path == nullptr) return ERROR_INVALID_PARAMETER;
  const std::u16string_view text(path);
  if (text.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  size_t start = 0;
  if (text.size() >= 3 && text[1] == u':' && IsSeparator(text[2]) &&
      ((text[0] >= u'A' && text[0] <= u'Z') || (text[0] >= u'a' && text[0] <= u'z'))) {
    start = 3;
  } else if (!text.empty() && IsSeparator(text[0]) && !(text.size() > 1 && IsSeparator(text[1]))) {
    start = 1;  // the root of the current drive
  } else {
    return ERROR_INVALID_NAME;  // relative, UNC or device path
  }
  parts->clear();
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    if (end > start) parts->emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  for (size_t i = 0; i < parts->size(); ++i)
    if (!IsValidName((*parts)[i], wildcardLast && i + 1 == parts->size())) return ERROR_INVALID_NAME;
  return ERROR_SUCCESS;
}

DWORD ResolvePath(LPCWSTR path, bool wildcardLast, ResolvedPath* out) {
  std::vector<std::u16string> parts;
  if (const DWORD error = SplitPath(path, wildcardLast, &parts); error != ERROR_SUCCESS) return error;
  const std::string root = wfile::Root();
  if (root.empty()) return ERROR_PATH_NOT_FOUND;
  *out = ResolvedPath{root, root, u"", true, true, true};
  struct stat folder {};
  bool folderKnown = ::stat(root.c_str(), &folder) == 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!out->directory) return ERROR_PATH_NOT_FOUND;
    HostEntry found{};
    struct stat target {};
    const bool known = folderKnown;
    const HostEntry* entry =
        FindEntry(out->host, known ? &folder : nullptr, parts[i], &found, &target, &folderKnown) ? &found : nullptr;
    folder = target;
    const bool last = i + 1 == parts.size();
    if (entry == nullptr && !last) return ERROR_PATH_NOT_FOUND;
    out->folder = out->host;
    out->isRoot = false;
    if (entry == nullptr) {
      out->name = parts[i];
      out->host = (std::filesystem::path(out->folder) / wtext::ToUtf8(parts[i])).string();
      out->exists = false;
      out->directory = false;
      return ERROR_SUCCESS;
    }
    out->name = entry->name;
    out->host = entry->host;
    out->directory = entry->directory;
    out->link = entry->link;
    out->special = entry->special;
  }
  return ERROR_SUCCESS;
}

std::u16string LastComponent(LPCWSTR path) {
  if (path == nullptr) return u"";
  std::u16string_view text(path);
  while (!text.empty() && IsSeparator(text.back())) text.remove_suffix(1);
  const size_t slash = text.find_last_of(u"\\/");
  return std::u16string(slash == std::u16string_view::npos ? text : text.substr(slash + 1));
}

}  // namespace winternal

namespace wfile {

bool IsValidFileName(std::u16string_view name) { return winternal::IsValidName(name, false); }

}  // namespace wfile
