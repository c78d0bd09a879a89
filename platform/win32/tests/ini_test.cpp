/*
 * Checks reading and writing of INI settings through the Windows profile calls against a file on
 * the host. A test puts exact bytes there with HostWrite, then calls the API with kFile, so both
 * paths must name the same file. Reads are judged by the returned text, count and last error,
 * writes by comparing the whole file through HostRead, which also catches damage to lines that
 * were not the target.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host_files.h"
#include "win32/file.h"
#include "win32/ini.h"
#include "win32/text.h"

namespace {

namespace fs = std::filesystem;

constexpr const char16_t* kFile = u"C:\\cfg\\app.ini";

void HostWrite(const std::string& bytes) { wtesting::HostWrite("cfg/app.ini", bytes); }
std::string HostRead() { return wtesting::HostRead("cfg/app.ini"); }

// size must not exceed the 64 characters of buffer. The result stops at the first null, so lists
// of names, which hold nulls, are read by direct calls instead.
std::u16string Get(const char16_t* section, const char16_t* key, const char16_t* fallback = u"dflt",
                   DWORD size = 64, DWORD* count = nullptr) {
  char16_t buffer[64] = {};
  const DWORD n = GetPrivateProfileStringW(section, key, fallback, buffer, size, kFile);
  if (count != nullptr) *count = n;
  return std::u16string(buffer);
}

const char* kSample =
    "\xEF\xBB\xBF; settings\r\n"
    "[Setting]\r\n"
    "  AudioDevice =  Headset \u00C5  \r\n"
    "Quoted=\"  spaced  \"\n"
    "Single='x'\r"
    ";Hidden=1\r\n"
    "NoEquals\r\n"
    "Number=12abc\r\n"
    "Empty=\r\n"
    "[ other ]\r\n"
    "AudioDevice=second\r\n";

TEST(PrivateProfile, ReadsAsWindowsDoes) {
  HostWrite(kSample);
  const struct {
    const char16_t* section;
    const char16_t* key;
    std::u16string value;
  } cases[] = {
      {u"Setting", u"AudioDevice", u"Headset \u00C5"},
      {u"SETTING", u"audiodevice", u"Headset \u00C5"},
      {u"Setting", u"Quoted", u"  spaced  "},
      {u"Setting", u"Single", u"x"},
      {u"Setting", u"Hidden", u"dflt"},
      {u"Setting", u"NoEquals", u"dflt"},
      {u"Setting", u"Empty", u""},
      {u"Other", u"AudioDevice", u"second"},
      {u"Missing", u"AudioDevice", u"dflt"},
  };
  for (const auto& c : cases) EXPECT_EQ(Get(c.section, c.key), c.value) << wtext::ToUtf8(c.key);
  // A fallback loses its trailing spaces, and a null one counts as empty text.
  EXPECT_EQ(Get(u"Setting", u"Missing", u"trailing   "), u"trailing");
  EXPECT_EQ(Get(u"Setting", u"Missing", nullptr), u"");
}

TEST(PrivateProfile, CutsToTheBufferAndListsNames) {
  HostWrite(kSample);
  DWORD count = 0;
  // Size 5 leaves room for four characters and the null, so the value is cut to Head; the count
  // leaves the null out.
  EXPECT_EQ(Get(u"Setting", u"AudioDevice", nullptr, 5, &count), u"Head");
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  char16_t list[64];
  // Each name ends in its own null: 7 + 1 for Setting and 5 + 1 for other make 14. The extra null
  // that closes the list is not counted.
  EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, nullptr, list, 64, kFile), 14u);
  EXPECT_EQ(std::u16string(list, 14), std::u16string(u"Setting\0other\0", 14));
  const DWORD keys = GetPrivateProfileStringW(u"Setting", nullptr, nullptr, list, 64, kFile);
  EXPECT_EQ(std::u16string(list, keys), std::u16string(u"AudioDevice\0Quoted\0Single\0Number\0Empty\0", 39));
  // A list that does not fit is cut to size minus two, here 6, because it must still end in two
  // nulls.
  EXPECT_EQ(GetPrivateProfileStringW(u"Setting", nullptr, nullptr, list, 8, kFile), 6u);
  EXPECT_EQ(std::u16string(list, 8), std::u16string(u"AudioD\0\0", 8));
}

TEST(PrivateProfile, IntegersAsWindowsReadsThem) {
  // E exists but has no digits, so it gives 0 rather than the default 55, which is for a missing
  // key. G is 2^32 + 1 and wraps to 1.
  HostWrite("[s]\nA=12\nB=-3\nC=0x1F\nD=12abc\nE=abc\nF=+7\nG=4294967297\n");
  const struct {
    const char16_t* key;
    UINT value;
  } cases[] = {{u"A", 12}, {u"B", static_cast<UINT>(-3)}, {u"C", 31}, {u"D", 12},
               {u"E", 0},  {u"F", 7},                      {u"G", 1}, {u"Missing", 55}};
  for (const auto& c : cases) EXPECT_EQ(GetPrivateProfileIntW(u"s", c.key, 55, kFile), c.value) << wtext::ToUtf8(c.key);
}

TEST(PrivateProfile, WritesKeepOtherLinesAndGiveExactText) {
  HostWrite("; head\r\n[Setting]\r\nSkin=Old\r\n\r\n[Other]\r\nX=1\r\n");
  ASSERT_TRUE(WritePrivateProfileStringW(u"setting", u"SKIN", u"New", kFile));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Setting", u"Added", u"2", kFile));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Third", u"Key", u"v", kFile));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Other", u"X", nullptr, kFile));
  // A replaced line takes the key's spelling from the call, a new key goes in before the section's
  // closing blank line, and a new section goes to the end. The null value took out X but left its
  // header.
  EXPECT_EQ(HostRead(), "; head\r\n[Setting]\r\nSKIN=New\r\nAdded=2\r\n\r\n[Other]\r\n[Third]\r\nKey=v\r\n");
  ASSERT_TRUE(WritePrivateProfileStringW(u"Other", nullptr, nullptr, kFile));
  EXPECT_EQ(HostRead(), "; head\r\n[Setting]\r\nSKIN=New\r\nAdded=2\r\n\r\n[Third]\r\nKey=v\r\n");
}

TEST(PrivateProfile, MakesTheFileWhenMissing) {
  // The call makes a missing file but not a missing folder, as the last case shows.
  fs::create_directories(fs::path(wfile::Root()) / "cfg");
  ASSERT_TRUE(WritePrivateProfileStringW(u"Setting", u"Skin", u"\u00C5", kFile));
  EXPECT_EQ(HostRead(), "[Setting]\r\nSkin=\xC3\x85\r\n");
  EXPECT_FALSE(WritePrivateProfileStringW(u"Setting", u"Skin", u"x", u"C:\\nofolder\\app.ini"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(PrivateProfile, RefusesTextThatWouldAddLines) {
  HostWrite("[Setting]\r\nSkin=Old\r\n");
  const struct {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
  } cases[] = {
      {u"Setting", u"Skin", u"a\r\n[Evil]"}, {u"Setting", u"Skin", u"a\nb"}, {u"Set\rting", u"Skin", u"x"},
      {u"Setting]", u"Skin", u"x"},          {u"Setting", u"Sk=in", u"x"},   {u"Setting", u"Sk\nin", u"x"},
      {nullptr, u"Skin", u"x"},              {u"Setting", u"  ", u"x"},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringW(c.section, c.key, c.value, kFile));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(HostRead(), "[Setting]\r\nSkin=Old\r\n");
}

TEST(PrivateProfile, FileOverOneMebibyteReadsAsMissing) {
  const std::string head = "[s]\r\nk=v\r\n";
  // head is 10 bytes, and the spaces fill the file to exactly kMaxFileBytes, which is still read;
  // one byte more and the key falls back to its default.
  HostWrite(head + std::string(wini::kMaxFileBytes - head.size(), ' '));
  EXPECT_EQ(Get(u"s", u"k"), u"v");
  HostWrite(head + std::string(wini::kMaxFileBytes - head.size() + 1, ' '));
  EXPECT_EQ(Get(u"s", u"k"), u"dflt");
}

TEST(PrivateProfile, FailedWriteLeavesTheOldFileByteIdentical) {
  const std::string old = "[Setting]\r\nSkin=Old\r\n; keep me\r\n";
  HostWrite(old);
  for (const wfile::Op op : {wfile::Op::Read, wfile::Op::Open, wfile::Op::Write, wfile::Op::Rename}) {
    // Makes one kind of file operation fail per round; whichever it is, the call must report
    // failure and leave the old bytes.
    wfile::FailOperation(op, ERROR_ACCESS_DENIED, u"app.ini");
    EXPECT_FALSE(WritePrivateProfileStringW(u"Setting", u"Skin", u"New", kFile));
    EXPECT_EQ(HostRead(), old);
  }
}

}  // namespace
