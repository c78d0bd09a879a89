/*
 * Implements folder searches with wildcards. FindFirstFileW splits the pattern into a folder and a
 * last component, collects the matching entries at once and stores them behind a Find handle.
 * FindNextFileW then walks that stored list, so files created after the first call do not appear.
 * FindClose drops the handle and with it the list.
 */
#include <algorithm>
#include <cstring>

#include "handles.h"
#include "path.h"
#include "win32/file.h"
#include "win32/text.h"

namespace {

using winternal::Fail;
using winternal::HandleKind;

// `next` is the index of the entry the next call returns; the first entry is handed out by
// FindFirstFileW itself.
struct Listing : winternal::HandleObject {
  std::vector<winternal::HostEntry> entries;
  size_t next = 0;
};

// '*' any run, '?' one character, compared upper-cased. As on Windows, "*.*" matches every name and
// a pattern ending in ".*" also matches the name without that extension.
bool Glob(std::u16string_view pattern, std::u16string_view name) {
  // starP and starN remember the last star and where its run ends in the name. On a mismatch the
  // run grows by one character and matching resumes after the star. For "a*b" against "axbyb", the
  // star first takes "x", then grows to "xby" so that the final b matches.
  size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || wtext::Upper(pattern[p]) == wtext::Upper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

// "read.*" also matches "read": the name has no dot, so the last two pattern characters are
// dropped before comparing.
bool Matches(std::u16string_view pattern, std::u16string_view name) {
  if (pattern == u"*.*" || Glob(pattern, name)) return true;
  return pattern.size() > 2 && pattern.substr(pattern.size() - 2) == u".*" &&
         name.find(u'.') == std::u16string_view::npos && Glob(pattern.substr(0, pattern.size() - 2), name);
}

void Fill(const winternal::HostEntry& entry, WIN32_FIND_DATAW* data) {
  *data = WIN32_FIND_DATAW{};
  data->dwFileAttributes = winternal::AttributesOf(entry.host, entry.directory, entry.link, entry.special);
  data->nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(entry.size & 0xFFFFFFFF);
  // Copies no terminator and checks no length. The zeroed record supplies the terminator, and
  // Search lets in only names shorter than MAX_PATH.
  std::copy(entry.name.begin(), entry.name.end(), data->cFileName);
}

// The entries of the folder that match, "." and ".." first below the root, as Windows lists them.
DWORD Search(LPCWSTR pattern, std::vector<winternal::HostEntry>* found) {
  std::vector<std::u16string> parts;
  if (const DWORD error = winternal::SplitPath(pattern, true, &parts)) return error;
  if (parts.empty()) return ERROR_FILE_NOT_FOUND;
  std::u16string folder = u"C:\\";
  // Parts a, b and *.txt give the folder "C:\a\b\"; the last part is left out because it is the
  // pattern.
  for (size_t i = 0; i + 1 < parts.size(); ++i) folder += parts[i] + u"\\";
  winternal::ResolvedPath resolved;
  if (const DWORD error = winternal::ResolvePath(folder.c_str(), false, &resolved)) return error;
  if (!resolved.exists || !resolved.directory) return ERROR_PATH_NOT_FOUND;
  const std::u16string& wanted = parts.back();
  if (!resolved.isRoot) {
    for (const char16_t* dot : {u".", u".."})
      if (Matches(wanted, dot)) found->push_back({dot, resolved.host, true, 0, false, false});
  }
  for (winternal::HostEntry& entry : winternal::ListFolder(resolved.host))
    if (entry.name.size() < MAX_PATH && Matches(wanted, entry.name)) found->push_back(std::move(entry));
  // An empty result is an error, which is why FindFirstFileW can read entry 0 without a test.
  return found->empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
  if (data == nullptr) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  if (const DWORD error = winternal::TakeFileFailure(wfile::Op::Find, winternal::LastComponent(pattern)))
    return Fail(error, INVALID_HANDLE_VALUE);
  auto listing = std::make_shared<Listing>();
  if (const DWORD error = Search(pattern, &listing->entries)) return Fail(error, INVALID_HANDLE_VALUE);
  Fill(listing->entries[0], data);
  listing->next = 1;
  SetLastError(ERROR_SUCCESS);
  return winternal::InsertHandle(HandleKind::Find, std::move(listing));
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) {
  const auto listing = winternal::FindAs<Listing>(find, HandleKind::Find);
  if (!listing) return Fail(ERROR_INVALID_HANDLE, FALSE);
  // Tested before `next` moves, so a refused call does not skip an entry.
  if (data == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (listing->next >= listing->entries.size()) return Fail(ERROR_NO_MORE_FILES, FALSE);
  Fill(listing->entries[listing->next++], data);
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  return winternal::RemoveHandle(find, HandleKind::Find) ? TRUE : Fail(ERROR_INVALID_HANDLE, FALSE);
}
