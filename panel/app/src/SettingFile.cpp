/*
 * Keeps the application's settings in one section of an INI file and mirrors them in plain
 * members. Two tables tie each key to its member, and Load and Save walk the same rows, so a
 * setting that must survive a restart needs a row there. Construction takes the language from the
 * system locale and then lets the file override it. Save reads the file again, writes the members
 * into that copy and stores it only if each write succeeded.
 */
#include "app/SettingFile.h"

#include <algorithm>
#include <array>

#include "panel/Format.h"
#include "panel/Strings.h"
#include "win32/ini.h"
#include "win32/system.h"

namespace {

constexpr const char16_t* kSection = u"Setting";
constexpr const char16_t* kFileName = u"setting.ini";

// A locale id holds the primary language in its low ten bits and the sub-language in the next six.
// 0x0404 splits into 0x04 and 1, which gives zh-TW; 0x0804 into 0x04 and 2, which gives zh-CN;
// 0x0C04 has sub-language 3 and gives en-US.
constexpr LCID kPrimaryLanguageMask = 0x3FF;
constexpr int kSubLanguageShift = 10;
constexpr LCID kSubLanguageMask = 0x3F;
constexpr LCID kChinese = 0x04;

struct LocaleRow {
  LCID primary;
  int subLanguage;  // -1: any
  const char16_t* code;
};

constexpr std::array<LocaleRow, 17> kLocales = {{
    {kChinese, 1, u"zh-TW"}, {kChinese, 2, u"zh-CN"}, {0x06, -1, u"da-DK"}, {0x07, -1, u"de-DE"},
    {0x0A, -1, u"es-ES"},    {0x0C, -1, u"fr-FR"},    {0x10, -1, u"it-IT"}, {0x11, -1, u"ja-JP"},
    {0x12, -1, u"ko-KR"},    {0x13, -1, u"nl-NL"},    {0x16, -1, u"pt-PT"}, {0x19, -1, u"ru-RU"},
    {0x1D, -1, u"sv-SE"},    {0x1E, -1, u"th-TH"},    {0x1F, -1, u"tr-TR"}, {0x21, -1, u"id-ID"},
    {kChinese, -2, u"en-US"},  // other Chinese sub-languages
}};

struct StringKey {
  const char16_t* key;
  std::u16string CSettingFile::*member;
};
constexpr std::array<StringKey, 5> kStrings = {{
    {u"AudioDevice", &CSettingFile::AudioDevice},
    {u"AsioDriver", &CSettingFile::AsioDriver},
    {u"MultiLanguage", &CSettingFile::MultiLanguage},
    {u"Skin", &CSettingFile::Skin},
    {u"LastAPOName", &CSettingFile::LastAPOName},
}};

struct IntegerKey {
  const char16_t* key;
  int CSettingFile::*member;
  int defaultValue;
  bool isIndex;  // a position in a list: never below 0
};
constexpr std::array<IntegerKey, 8> kIntegers = {{
    {u"UITransparent", &CSettingFile::UITransparent, 1, false},
    {u"SystemTray", &CSettingFile::SystemTray, 1, false},
    {u"WelcomeMsg", &CSettingFile::WelcomeMsg, 1, false},
    {u"MicInListenToDevice", &CSettingFile::MicInListenToDevice, 0, false},
    {u"LineInListenToDevice", &CSettingFile::LineInListenToDevice, 0, false},
    {u"AuxInListenToDevice", &CSettingFile::AuxInListenToDevice, 0, false},
    {u"EQIndex", &CSettingFile::EQIndex, 0, true},
    {u"QuarterEQIndex", &CSettingFile::QuarterEQIndex, 0, true},
}};

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Ends the text at a NUL (as a text buffer would) and turns control characters other than the tab
// into blanks, so that no stored text can break a line of the file.
std::u16string Clean(std::u16string text) {
  // Without a NUL, find returns npos, and erase would throw for a position past the end; the
  // minimum turns that into an erase of nothing.
  text.erase(std::min(text.find(u'\0'), text.size()));
  for (char16_t& c : text)
    if (c < 0x20 && c != u'\t') c = u' ';
  return text;
}

// At most 99 units, without half of a surrogate pair.
std::u16string Cut(std::u16string text) {
  if (text.size() > CSettingFile::kMaxStringUnits) {
    text.resize(CSettingFile::kMaxStringUnits);
    // If unit 99 is the first half of a pair, its second half has just been cut off, so 98 units
    // remain.
    if (IsHighSurrogate(text.back())) text.pop_back();
  }
  return text;
}

// A value as it must stand in the file to read back unchanged: enclosing blanks or an enclosing pair
// of quotes would be taken away by the reader, so such a value is put in double quotes.
std::u16string Protect(const std::u16string& value) {
  // front and back need a value that is not empty; Save skips empty ones before it calls this.
  const bool padded = value.front() == u' ' || value.front() == u'\t' || value.back() == u' ' || value.back() == u'\t';
  // A lone quote character is both front and back of its text; the size test keeps it from
  // counting as a pair.
  const bool quoted = value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front();
  return padded || quoted ? u"\"" + value + u"\"" : value;
}

}  // namespace

// The folder must end in a separator, since the file name is appended directly. The language is
// set before Load runs, so it stands when the file has none.
CSettingFile::CSettingFile(std::u16string dataFolder)
    : MultiLanguage(GetSystemLanguageCode()), path_(std::move(dataFolder) + kFileName) {
  Load();
}

std::u16string CSettingFile::GetSystemLanguageCode() {
  const LCID lcid = GetSystemDefaultLCID();
  const LCID primary = lcid & kPrimaryLanguageMask;
  const int sub = static_cast<int>((lcid >> kSubLanguageShift) & kSubLanguageMask);
  for (const LocaleRow& row : kLocales)
    if (row.primary == primary && (row.subLanguage == -1 || row.subLanguage == sub)) return row.code;
  return u"en-US";
}

void CSettingFile::Load() {
  wini::Document file;
  if (!wini::Document::Load(path_.c_str(), &file)) return;
  std::u16string value;
  for (const StringKey& s : kStrings) {
    if (!file.Get(kSection, s.key, &value)) continue;
    value = Cut(Clean(value));
    // A missing or empty entry leaves the member as it was, unlike the integers below, which go
    // back to the table's default.
    if (!value.empty()) this->*s.member = value;
  }
  for (const IntegerKey& i : kIntegers) {
    std::int32_t number = 0;
    const bool present = file.Get(kSection, i.key, &value);
    // The text is parsed only when the key was found, because value is shared by all the lookups
    // and may still hold an earlier one.
    if (!present || !ParseInt32(value, &number)) number = i.defaultValue;
    this->*i.member = i.isIndex ? std::max(number, 0) : number;
  }
}

bool CSettingFile::Save() const {
  wini::Document file;
  // A file that cannot be loaded is not overwritten.
  if (!wini::Document::Load(path_.c_str(), &file)) return false;
  bool ok = true;
  for (const StringKey& s : kStrings) {
    const std::u16string value = Clean(this->*s.member);
    // The write stands before "&& ok", so one failure does not skip the remaining keys. An empty
    // member is not written, and an entry already in the file stays.
    if (!value.empty()) ok = file.Write(kSection, s.key, Protect(value).c_str()) && ok;
  }
  std::u16string number;
  for (const IntegerKey& i : kIntegers) ok = file.Write(kSection, i.key, FormatString(number, u"%d", this->*i.member).c_str()) && ok;
  return ok && file.Save(path_.c_str());
}

// The callback runs before the member changes: it gets the new value while SystemTray still holds
// the old one. Nothing is written to the file here.
void CSettingFile::SetSystemTray(int value) {
  if (value == SystemTray) return;
  if (onSystemTrayChanged) onSystemTrayChanged(value);
  SystemTray = value;
}
