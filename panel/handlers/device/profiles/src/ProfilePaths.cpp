// The names of profile files and the enumeration of a profile folder.

#include <algorithm>

#include "panel/Format.h"
#include "profiles/ProfileFiles.h"
#include "win32/file.h"

namespace {

// Splits and joins the text of profile paths, and lists the profiles of a folder. A profile is a
// pair of files with one base name: an item file, and a ".profile" settings file whose path is
// derived from the item's. Record keys come from the same paths, so the folder layout and the keys
// must change together. Input that doesn't fit gives an empty string in most helpers rather than
// an error.
constexpr char16_t kSeparator = u'\\';
constexpr char16_t kDot = u'.';
constexpr std::u16string_view kSettingsExtension = u".profile";
// Windows allows no "*" in a file name, so a default profile's key can't equal one built from a
// user's folder and file.
constexpr std::u16string_view kDefaultKeyMark = u"*";
constexpr std::u16string_view kUserProfileRoot = u"Profile\\";

// Whether a search for the pattern finds anything.
bool Finds(const std::u16string& pattern) {
  // Without a wildcard in the pattern this is a plain test that one file exists, as
  // EnumProfileFiles uses it.
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

}  // namespace

std::u16string JoinProfileKey(std::u16string_view first, std::u16string_view second) {
  std::u16string key;
  return FormatString(key, u"%s_%s", std::u16string(first), std::u16string(second));
}

std::u16string ProfileDataPath(std::u16string_view path) {
  // The last dot of the whole path is taken, so the file name must have an extension:
  // "Speaker\Night.zml" gives "Speaker\Night.profile".
  const std::size_t dot = path.rfind(kDot);
  if (path.empty() || dot == std::u16string_view::npos) return u"";
  return std::u16string(path.substr(0, dot)) + std::u16string(kSettingsExtension);
}

std::u16string FileBaseName(std::u16string_view path) {
  const std::size_t separator = path.rfind(kSeparator);
  const std::size_t dot = path.rfind(kDot);
  // A dot before the last backslash belongs to a folder. In "Speaker\Night.zml" the backslash is
  // at 7 and the dot at 13, so 13 - 7 - 1 = 5 characters, "Night", are kept.
  if (separator == std::u16string_view::npos || dot == std::u16string_view::npos || separator > dot) return u"";
  return std::u16string(path.substr(separator + 1, dot - separator - 1));
}

std::u16string FolderOfPath(std::u16string_view path) {
  const std::size_t separator = path.rfind(kSeparator);
  // The backslash stays on, because EnumProfileFiles appends file names directly.
  return separator == std::u16string_view::npos ? u"" : std::u16string(path.substr(0, separator + 1));
}

std::u16string ProfileKeyFromPath(std::u16string_view path, int isDefault) {
  const std::u16string base = FileBaseName(path);
  if (base.empty()) return u"";
  if (isDefault != 0) return base + std::u16string(kDefaultKeyMark);
  // A base name that isn't empty proves there is a backslash, so this rfind can't fail.
  const std::u16string_view folder = path.substr(0, path.rfind(kSeparator));
  const std::size_t separator = folder.rfind(kSeparator);
  // The parent folder needs a backslash before it: "Profile\Speaker\Night.zml" gives
  // "Speaker_Night", but "Speaker\Night.zml" gives "".
  if (separator == std::u16string_view::npos) return u"";
  return JoinProfileKey(folder.substr(separator + 1), base);
}

std::u16string ProfileDataFileName(std::u16string_view path) {
  return FileBaseName(path) + std::u16string(kSettingsExtension);
}

std::u16string UserProfileRoot(std::u16string_view dataFolder) {
  // No separator is put between the two, so dataFolder must already end with one.
  return std::u16string(dataFolder) + std::u16string(kUserProfileRoot);
}

std::u16string UserProfileFolder(std::u16string_view dataFolder, std::u16string_view endpoint) {
  return UserProfileRoot(dataFolder) + std::u16string(endpoint) + kSeparator;
}

// Appends to paths and returns the index of the first new one: with three paths already there it
// returns 3, and a size still at 3 means nothing was added. Exclusions are full paths, compared
// exactly.
std::size_t EnumProfileFiles(std::vector<std::u16string>& paths, const std::vector<std::u16string>& exclusions,
                             const std::u16string& pattern, int requireSettings) {
  const std::size_t first = paths.size();
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return first;
  const std::u16string folder = FolderOfPath(pattern);
  do {
    const std::u16string name(found.cFileName);
    if (!wfile::IsValidFileName(name)) continue;
    const std::u16string path = folder + name;
    if (std::find(exclusions.begin(), exclusions.end(), path) != exclusions.end()) continue;
    // With requireSettings set, an item file without its settings file is left out. This inner
    // search has its own handle and doesn't disturb the outer one.
    if (requireSettings == 0 || Finds(ProfileDataPath(path))) paths.push_back(path);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return first;
}
