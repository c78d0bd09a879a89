#pragma once
// Private profile (INI) files, as Windows reads and writes them: sections and keys compared without
// letter case, values trimmed of blanks and tabs and of one pair of enclosing quotes, results cut to
// the buffer, the file made when missing, other lines (comments) kept. Files are UTF-8 (a byte-order
// mark is skipped) and written with CR LF; a file larger than 1 MiB reads as missing. Every write
// replaces the file atomically (wfile::WriteFileAtomically). A section, key or value holding CR or
// LF is refused (ERROR_INVALID_PARAMETER), as is a section with ']' or a key with '=', so that no
// write can add lines of its own. A file name without a folder lies in "C:\Windows\".

#include <string>
#include <string_view>
#include <vector>

#include "win32/types.h"

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName);
// The value as an integer (decimal, or hexadecimal after "0x", with a sign); 0 when the value holds
// no digits; the default only when the key is missing.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
// A null value deletes the key, a null key the whole section.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);

namespace wini {

constexpr size_t kMaxFileBytes = 1 << 20;

// The lines of one INI file. The profile functions are built on it; a caller that changes several
// values builds them all in one document and replaces the file once.
class Document {
 public:
  static Document Parse(std::string_view utf8);
  // The file's document. A missing or oversized file gives an empty one; FALSE (last error set)
  // when the file exists but cannot be read.
  static BOOL Load(LPCWSTR fileName, Document* document);

  bool Get(std::u16string_view section, std::u16string_view key, std::u16string* value) const;
  std::vector<std::u16string> SectionNames() const;
  std::vector<std::u16string> KeyNames(std::u16string_view section) const;
  // As WritePrivateProfileStringW; FALSE with ERROR_INVALID_PARAMETER for refused text.
  BOOL Write(LPCWSTR section, LPCWSTR key, LPCWSTR value);

  std::string Serialize() const;
  BOOL Save(LPCWSTR fileName) const;

 private:
  struct Range {
    size_t header;  // line of "[section]"
    size_t end;     // first line after the section
  };
  bool FindSection(std::u16string_view section, Range* range) const;
  bool FindKey(const Range& range, std::u16string_view key, size_t* line) const;

  std::vector<std::u16string> lines_;
};

// The full path of an INI file name ("C:\Windows\" in front of a bare name).
std::u16string ProfilePath(LPCWSTR fileName);

}  // namespace wini
