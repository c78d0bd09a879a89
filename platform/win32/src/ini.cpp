/*
 * Reads and edits INI files through the Windows private-profile calls. A call loads the file
 * afresh into a Document, which keeps the text as a list of lines, so comments and unrecognized
 * lines survive an edit elsewhere. Lookups first find the section's range of lines, then a key
 * line inside it. A write changes the lines in memory and then saves the whole document, so Write
 * without Save leaves the file as it was.
 */
#include "win32/ini.h"

#include <algorithm>

#include "handles.h"
#include "win32/file.h"
#include "win32/text.h"

namespace {

using winternal::Fail;

constexpr std::u16string_view kBlanks = u" \t";
constexpr std::u16string_view kWindowsFolder = u"C:\\Windows\\";

// The result points into the argument's characters, so it must not outlive them. Without the early
// return, text of blanks alone would pass npos to substr, which throws.
std::u16string_view Trim(std::u16string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::u16string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Text after the ] is ignored and a missing ] takes the rest of the line, so both "[Main] x" and
// "[Main" give Main.
bool IsHeader(std::u16string_view line, std::u16string_view* name) {
  const std::u16string_view text = Trim(line);
  if (text.empty() || text[0] != u'[') return false;
  const size_t close = text.find(u']');
  *name = Trim(text.substr(1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1));
  return true;
}

// Splits at the first equals sign, so a=b=c is key a with value b=c. A line that starts with a
// semicolon is a comment even when it contains one.
bool IsKeyLine(std::u16string_view line, std::u16string_view* key, std::u16string_view* value) {
  const std::u16string_view text = Trim(line);
  const size_t equals = text.find(u'=');
  if (text.empty() || text[0] == u';' || equals == std::u16string_view::npos) return false;
  *key = Trim(text.substr(0, equals));
  *value = Trim(text.substr(equals + 1));
  return true;
}

// Strips one matching outer pair. The size check keeps a lone quote from counting as its own
// closing quote.
std::u16string_view Unquote(std::u16string_view value) {
  if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') && value.back() == value[0])
    return value.substr(1, value.size() - 2);
  return value;
}

bool HasLineBreak(LPCWSTR text) {
  return text != nullptr && std::u16string_view(text).find_first_of(u"\r\n") != std::u16string_view::npos;
}

bool Contains(LPCWSTR text, char16_t c) {
  return text != nullptr && std::u16string_view(text).find(c) != std::u16string_view::npos;
}

// Copies into the caller's buffer; the count without the NUL, cut to size - 1 as Windows does.
DWORD CopyOut(std::u16string_view text, LPWSTR buffer, DWORD size) {
  // The size must be at least 1, or size - 1 wraps. For "hello" and size 4, "hel" and a NUL are
  // stored and 3 is returned.
  const size_t count = std::min<size_t>(text.size(), size - 1);
  std::copy_n(text.begin(), count, buffer);
  buffer[count] = 0;
  SetLastError(count < text.size() ? ERROR_MORE_DATA : ERROR_SUCCESS);
  return static_cast<DWORD>(count);
}

// A list of NUL-terminated names ended by a second NUL; cut lists end in two NULs and give size - 2.
DWORD CopyList(const std::vector<std::u16string>& names, LPWSTR buffer, DWORD size) {
  std::u16string list;
  for (const std::u16string& name : names) list += name + u'\0';
  // For the names A and BC the list is 5 characters and needs size 6. With size 5, its first 3 are
  // copied, two NULs follow and 3 is returned.
  if (list.size() + 1 <= size) {
    std::copy(list.begin(), list.end(), buffer);
    buffer[list.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(list.size());
  }
  if (size < 2) {
    buffer[0] = 0;
    return 0;
  }
  std::copy_n(list.begin(), size - 2, buffer);
  buffer[size - 2] = 0;
  buffer[size - 1] = 0;
  SetLastError(ERROR_MORE_DATA);
  return size - 2;
}

}  // namespace

namespace wini {

std::u16string ProfilePath(LPCWSTR fileName) {
  const std::u16string name = fileName == nullptr ? u"" : fileName;
  if (name.find_first_of(u"\\/") != std::u16string::npos) return name;
  return std::u16string(kWindowsFolder) + name;
}

Document Document::Parse(std::string_view utf8) {
  if (utf8.size() >= 3 && utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  const std::u16string text = wtext::FromUtf8(utf8);
  Document document;
  size_t start = 0;
  // CR, LF and CRLF each end one line. A break at the end of the text adds no empty last line, so
  // repeated saves do not grow the file.
  while (start < text.size()) {
    size_t end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string::npos) end = text.size();
    document.lines_.push_back(text.substr(start, end - start));
    if (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n') ++end;
    start = end + 1;
  }
  return document;
}

BOOL Document::Load(LPCWSTR fileName, Document* document) {
  std::string bytes;
  const std::u16string path = ProfilePath(fileName);
  if (!wfile::ReadWholeFile(path.c_str(), kMaxFileBytes, &bytes)) {
    const DWORD error = GetLastError();
    // A missing file or folder gives an empty document, so the first write can start a new file.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_FILE_TOO_LARGE)
      return FALSE;
    bytes.clear();
  }
  *document = Parse(bytes);
  return TRUE;
}

// Finds only the first section with the name. The range stops before the next header: for the
// lines [A], x=1, [B], section A is 0 to 2.
bool Document::FindSection(std::u16string_view section, Range* range) const {
  std::u16string_view name;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (!IsHeader(lines_[i], &name) || !wtext::EqualsUpper(name, Trim(section))) continue;
    size_t end = i + 1;
    while (end < lines_.size() && !IsHeader(lines_[end], &name)) ++end;
    *range = {i, end};
    return true;
  }
  return false;
}

bool Document::FindKey(const Range& range, std::u16string_view key, size_t* line) const {
  std::u16string_view name, value;
  // The range holds no second header and the loop skips the first, so a header such as [a=b] is
  // not taken for a key line. The first of duplicate keys wins.
  for (size_t i = range.header + 1; i < range.end; ++i) {
    if (IsKeyLine(lines_[i], &name, &value) && wtext::EqualsUpper(name, Trim(key))) {
      *line = i;
      return true;
    }
  }
  return false;
}

// FindKey gives only the line's index, so the line is split again for its value. Quotes come off
// after trimming, which keeps blanks inside them.
bool Document::Get(std::u16string_view section, std::u16string_view key, std::u16string* value) const {
  Range range{};
  size_t line = 0;
  if (!FindSection(section, &range) || !FindKey(range, key, &line)) return false;
  std::u16string_view name, text;
  IsKeyLine(lines_[line], &name, &text);
  *value = std::u16string(Unquote(text));
  return true;
}

std::vector<std::u16string> Document::SectionNames() const {
  std::vector<std::u16string> names;
  std::u16string_view name;
  for (const std::u16string& line : lines_)
    if (IsHeader(line, &name)) names.emplace_back(name);
  return names;
}

std::vector<std::u16string> Document::KeyNames(std::u16string_view section) const {
  std::vector<std::u16string> names;
  Range range{};
  if (!FindSection(section, &range)) return names;
  std::u16string_view name, value;
  for (size_t i = range.header + 1; i < range.end; ++i)
    if (IsKeyLine(lines_[i], &name, &value)) names.emplace_back(name);
  return names;
}

// A null key deletes the section and a null value deletes the key; deleting something absent
// succeeds. The characters refused here would read back differently after a save: a key named a=b
// would become key a.
BOOL Document::Write(LPCWSTR section, LPCWSTR key, LPCWSTR value) {
  if (section == nullptr || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
      Contains(section, u']') || Contains(key, u'=') || (key != nullptr && Trim(key).empty()))
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  Range range{};
  const bool found = FindSection(section, &range);
  if (key == nullptr) {
    if (found) lines_.erase(lines_.begin() + static_cast<long>(range.header), lines_.begin() + static_cast<long>(range.end));
    return TRUE;
  }
  size_t line = 0;
  if (found && FindKey(range, key, &line)) {
    if (value == nullptr) {
      lines_.erase(lines_.begin() + static_cast<long>(line));
    } else {
      lines_[line] = std::u16string(key) + u"=" + value;
    }
    return TRUE;
  }
  if (value == nullptr) return TRUE;
  if (!found) {
    lines_.push_back(u"[" + std::u16string(section) + u"]");
    range = {lines_.size() - 1, lines_.size()};
  }
  size_t insertAt = range.end;  // after the section's last line that is not blank
  while (insertAt > range.header + 1 && Trim(lines_[insertAt - 1]).empty()) --insertAt;
  // For [A], x=1, a blank line and [B], insertAt moves from 3 back to 2, so the new key follows
  // x=1 and the blank line still separates the sections.
  lines_.insert(lines_.begin() + static_cast<long>(insertAt), std::u16string(key) + u"=" + value);
  return TRUE;
}

// Lines end in CRLF whatever the loaded file used, and a byte order mark removed by Parse is not
// put back.
std::string Document::Serialize() const {
  std::u16string text;
  for (const std::u16string& line : lines_) text += line + u"\r\n";
  return wtext::ToUtf8(text);
}

BOOL Document::Save(LPCWSTR fileName) const {
  const std::string bytes = Serialize();
  return wfile::WriteFileAtomically(ProfilePath(fileName).c_str(), bytes.data(), bytes.size());
}

}  // namespace wini

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName) {
  if (buffer == nullptr || size == 0) return 0;
  wini::Document document;
  // A failed load is treated as an empty file, so the caller still gets the default.
  if (!wini::Document::Load(fileName, &document)) document = wini::Document();
  if (section == nullptr) return CopyList(document.SectionNames(), buffer, size);
  if (key == nullptr) return CopyList(document.KeyNames(section), buffer, size);
  std::u16string value;
  if (document.Get(section, key, &value)) return CopyOut(value, buffer, size);
  std::u16string_view fallback = defaultValue == nullptr ? u"" : defaultValue;
  // Only trailing spaces go. For a default of spaces alone, npos + 1 is 0 and the result is empty.
  fallback = fallback.substr(0, fallback.find_last_not_of(u' ') + 1);
  const DWORD count = CopyOut(fallback, buffer, size);
  // This must follow CopyOut, which sets a last error of its own.
  SetLastError(ERROR_FILE_NOT_FOUND);
  return count;
}

// The default serves only when no value can be looked up. A value is read up to its first unfit
// character: 12abc gives 12, and abc gives 0.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
  wini::Document document;
  std::u16string value;
  if (section == nullptr || key == nullptr || !wini::Document::Load(fileName, &document) ||
      !document.Get(section, key, &value))
    return static_cast<UINT>(defaultValue);
  size_t i = 0;
  const bool negative = !value.empty() && value[0] == u'-';
  if (!value.empty() && (value[0] == u'-' || value[0] == u'+')) ++i;
  UINT base = 10;
  if (i + 1 < value.size() && value[i] == u'0' && (value[i + 1] == u'x' || value[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  UINT result = 0;  // wraps modulo 2^32, as the unsigned result does on Windows
  for (; i < value.size(); ++i) {
    const char16_t c = value[i];
    UINT digit = 0;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    else break;
    result = result * base + digit;
  }
  // For -0x10 the loop collects 16 and this returns 4294967280, the same bits as -16.
  return negative ? 0u - result : result;
}

// The file is left as it was when Load fails or Write refuses its arguments.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
  wini::Document document;
  if (!wini::Document::Load(fileName, &document)) return FALSE;
  if (!document.Write(section, key, value)) return FALSE;
  return document.Save(fileName);
}
