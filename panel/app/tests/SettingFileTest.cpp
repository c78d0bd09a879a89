/*
 * Checks how CSettingFile turns setting.ini into a record and back: building one loads the file or
 * falls back to defaults, and Save writes the members out again. The fixture writes and reads the
 * raw bytes through host paths under wfile::Root(), while the record reaches the same file by its
 * Windows path, so parsing and writing can be checked apart. Several tests flatten a record with
 * Members and compare the text. A missing language comes from the system locale, so a test that
 * depends on another locale has to set it before building the record.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#include "app/SettingFile.h"
#include "host_files.h"
#include "win32/file.h"
#include "win32/system.h"
#include "win32/text.h"

namespace {

// Ends in a backslash: the expected path is this text followed directly by setting.ini.
constexpr const char16_t* kDataFolder = u"C:\\ProgramData\\Panorel\\";

class Settings : public testing::Test {
 protected:
  // Save does not create a missing folder (the failed-save test ends on that), so the folder has
  // to be there first.
  void SetUp() override { std::filesystem::create_directories(std::filesystem::path(wfile::Root()) / "ProgramData/Panorel"); }
  static void Write(const std::string& bytes) { wtesting::HostWrite("ProgramData/Panorel/setting.ini", bytes); }
  static std::string Read() { return wtesting::HostRead("ProgramData/Panorel/setting.ini"); }
};

// Every member, as text, so that two records compare in one line.
std::string Members(const CSettingFile& s) {
  // The order here fixes how the expected strings read: five texts between bars, then nine
  // numbers. In "||de-DE|Panorel||1,1,1,0,0,0,0,0,1" both devices and the last name are empty, and
  // the final 1 is ENCPrompt.
  return wtext::ToUtf8(s.AudioDevice + u"|" + s.AsioDriver + u"|" + s.MultiLanguage + u"|" + s.Skin + u"|" + s.LastAPOName) +
         "|" + std::to_string(s.UITransparent) + "," + std::to_string(s.SystemTray) + "," + std::to_string(s.WelcomeMsg) +
         "," + std::to_string(s.MicInListenToDevice) + "," + std::to_string(s.LineInListenToDevice) + "," +
         std::to_string(s.AuxInListenToDevice) + "," + std::to_string(s.EQIndex) + "," + std::to_string(s.QuarterEQIndex) +
         "," + std::to_string(s.ENCPrompt);
}

TEST_F(Settings, DefaultsWithoutAFile) {
  wsys::SetSystemDefaultLCID(0x0407);
  const CSettingFile settings(kDataFolder);
  EXPECT_EQ(Members(settings), "||de-DE|Panorel||1,1,1,0,0,0,0,0,1");
  EXPECT_EQ(settings.GetPath(), u"C:\\ProgramData\\Panorel\\setting.ini");
}

TEST_F(Settings, LanguageFromTheSystemLocale) {
  // The low ten bits of an LCID are the primary language and the bits above them the sublanguage.
  // 0x0407 and 0x0C07 share primary 0x07, so both give de-DE. Chinese is the exception: 0x0404 and
  // 0x0804 have codes of their own, and its other two rows fall back to en-US, as do Polish
  // (0x0415) and 0.
  const struct {
    LCID lcid;
    const char16_t* code;
  } cases[] = {
      {0x0404, u"zh-TW"}, {0x0804, u"zh-CN"}, {0x0C04, u"en-US"}, {0x1004, u"en-US"}, {0x0406, u"da-DK"},
      {0x0407, u"de-DE"}, {0x0C07, u"de-DE"}, {0x040A, u"es-ES"}, {0x2C0A, u"es-ES"}, {0x040C, u"fr-FR"},
      {0x0410, u"it-IT"}, {0x0411, u"ja-JP"}, {0x0412, u"ko-KR"}, {0x0413, u"nl-NL"}, {0x0816, u"pt-PT"},
      {0x0416, u"pt-PT"}, {0x0419, u"ru-RU"}, {0x041D, u"sv-SE"}, {0x041E, u"th-TH"}, {0x041F, u"tr-TR"},
      {0x0421, u"id-ID"}, {0x0409, u"en-US"}, {0x0809, u"en-US"}, {0x0415, u"en-US"}, {0x0000, u"en-US"},
  };
  for (const auto& c : cases) {
    wsys::SetSystemDefaultLCID(c.lcid);
    EXPECT_EQ(CSettingFile::GetSystemLanguageCode(), c.code) << std::hex << c.lcid;
  }
}

TEST_F(Settings, EveryMemberSurvivesASaveInTheFileItsTextGives) {
  CSettingFile settings(kDataFolder);
  // One letter outside ASCII and one outside the basic plane: the second is two UTF-16 units here
  // but the four bytes F0 9F 8E A7 in the file.
  settings.AudioDevice = u"Headset \u00C5\U0001F3A7";
  // Only the first equals sign on a line parts key from value, so this one has to come back as
  // text.
  settings.AsioDriver = u"ASIO=driver";
  settings.MultiLanguage = u"ja-JP";
  settings.Skin = u"Dark";
  settings.LastAPOName = u"HeadPhoneVol";
  settings.UITransparent = 35;
  settings.SystemTray = 0;
  settings.WelcomeMsg = 0;
  settings.MicInListenToDevice = 1;
  settings.LineInListenToDevice = -1;
  settings.AuxInListenToDevice = INT_MAX;
  settings.EQIndex = INT_MAX;
  settings.QuarterEQIndex = 4;
  settings.ENCPrompt = 0;  // not stored
  ASSERT_TRUE(settings.Save());
  EXPECT_EQ(Read(),
            "[Setting]\r\nAudioDevice=Headset \xC3\x85\xF0\x9F\x8E\xA7\r\nAsioDriver=ASIO=driver\r\nMultiLanguage=ja-JP\r\n"
            "Skin=Dark\r\nLastAPOName=HeadPhoneVol\r\nUITransparent=35\r\nSystemTray=0\r\nWelcomeMsg=0\r\n"
            "MicInListenToDevice=1\r\nLineInListenToDevice=-1\r\nAuxInListenToDevice=2147483647\r\n"
            "EQIndex=2147483647\r\nQuarterEQIndex=4\r\n");
  const CSettingFile loaded(kDataFolder);
  // The file has no ENCPrompt line, so the loaded record holds the default 1; setting it here lets
  // the other members be compared.
  settings.ENCPrompt = 1;
  EXPECT_EQ(Members(loaded), Members(settings));
}

TEST_F(Settings, LoadCases) {
  const std::u16string hundred(100, u'd');
  // 98 units plus a surrogate pair make 100, one over the 99 that are kept. A plain cut would
  // leave half the pair, so the whole pair goes and 98 letters remain.
  std::u16string pairAtTheCut(98, u'p');
  pairAtTheCut += u"\U0001F3A7";
  // Section and key names match in any case. Numbers take their leading digits: 12abc gives 12,
  // abc gives 0, and 99999999999 stops at 2147483647. Blank texts count as missing, so Skin and
  // MultiLanguage get their defaults. One pair of quotes is stripped but the spaces inside stay.
  // With two [Setting] sections the first wins, so EQIndex=3 is not seen.
  const struct {
    std::u16string file;
    std::string members;
  } cases[] = {
      {u"", "||en-US|Panorel||1,1,1,0,0,0,0,0,1"},
      {u"[Setting]\nAudioDevice=" + hundred, wtext::ToUtf8(hundred.substr(0, 99)) + "||en-US|Panorel||1,1,1,0,0,0,0,0,1"},
      {u"[Setting]\nAudioDevice=" + pairAtTheCut, std::string(98, 'p') + "||en-US|Panorel||1,1,1,0,0,0,0,0,1"},
      {u"[setting]\nuitransparent=7\nEQIndex=12abc\nQuarterEQIndex=abc\nSystemTray=99999999999\nWelcomeMsg=-5",
       "||en-US|Panorel||7,2147483647,-5,0,0,0,12,0,1"},
      {u"[Setting]\nSkin=\nMultiLanguage=   \nLastAPOName=\"  padded  \"\nAsioDriver='x'",
       "|x|en-US|Panorel|  padded  |1,1,1,0,0,0,0,0,1"},
      // An index below 0 names no preset: it reads as the first.
      {u"[Setting]\nEQIndex=-1\nQuarterEQIndex=-99999999999\nLineInListenToDevice=-1",
       "||en-US|Panorel||1,1,1,0,-1,0,0,0,1"},
      {u"[Other]\nAudioDevice=elsewhere\n[Setting]\nAudioDevice=here\n[Setting]\nEQIndex=3",
       "here||en-US|Panorel||1,1,1,0,0,0,0,0,1"},
  };
  for (const auto& c : cases) {
    Write(wtext::ToUtf8(c.file));
    const CSettingFile settings(kDataFolder);
    EXPECT_EQ(Members(settings), c.members) << wtext::ToUtf8(c.file);
  }
}

TEST_F(Settings, EmptyStringsLeaveTheFileAlone) {
  Write("[Setting]\r\nLastAPOName=SpeakerVol\r\n; comment\r\n");
  CSettingFile settings(kDataFolder);
  EXPECT_EQ(settings.GetLastAPOName(), u"SpeakerVol");
  // An empty member is skipped by Save rather than written as a blank line, so the stored
  // SpeakerVol stays. The comment line survives too, because Save updates the existing text
  // instead of starting a new one.
  settings.LastAPOName.clear();
  ASSERT_TRUE(settings.Save());
  EXPECT_EQ(CSettingFile(kDataFolder).GetLastAPOName(), u"SpeakerVol");
  EXPECT_NE(Read().find("; comment\r\n"), std::string::npos);
}

TEST_F(Settings, StoredTextCannotAddKeysOrSections) {
  CSettingFile settings(kDataFolder);
  // Each control character is stored as one space, so "\r\n" comes back as two spaces and the line
  // is never broken.
  settings.AudioDevice = u"Evil\r\n[Setting]\r\nSkin=Pwned\nWelcomeMsg=0\x01";
  // Loading strips a pair of quotes, so this value comes back whole only if Save allows for that.
  settings.AsioDriver = u"'quoted'";
  // Eight units with a null as the fourth: the stored text ends before it.
  settings.LastAPOName = std::u16string(u"cut\0here", 8);
  ASSERT_TRUE(settings.Save());
  const CSettingFile loaded(kDataFolder);
  EXPECT_EQ(loaded.AudioDevice, u"Evil  [Setting]  Skin=Pwned WelcomeMsg=0 ");
  EXPECT_EQ(loaded.Skin, u"Panorel");
  EXPECT_EQ(loaded.WelcomeMsg, 1);
  EXPECT_EQ(loaded.AsioDriver, u"'quoted'");
  EXPECT_EQ(loaded.LastAPOName, u"cut");
  // The search starts at 1, past the file's own heading; a match would mean a second section had
  // been started.
  EXPECT_EQ(Read().find("\n[Setting]", 1), std::string::npos);
}

TEST_F(Settings, FailedSaveLeavesTheOldFileByteIdenticalAndSaysSo) {
  const std::string old = "[Setting]\r\nSkin=Old\r\n";
  Write(old);
  CSettingFile settings(kDataFolder);
  settings.Skin = u"New";
  // These are the steps of a save, failed in turn. The old bytes must outlast even a failed write,
  // so new text may not go straight over the old file. Each failure has to be used up by its own
  // Save, since the one after the loop must succeed.
  for (const wfile::Op op : {wfile::Op::Read, wfile::Op::Open, wfile::Op::Write, wfile::Op::Rename}) {
    wfile::FailOperation(op, ERROR_DISK_FULL, u"setting.ini");
    EXPECT_FALSE(settings.Save());
    EXPECT_EQ(Read(), old);
  }
  // A failed save is reported by the return value alone; the user sees no box.
  EXPECT_TRUE(wsys::MessageBoxes().empty());
  EXPECT_TRUE(settings.Save());
  EXPECT_EQ(CSettingFile(kDataFolder).GetSkin(), u"New");
  EXPECT_FALSE(CSettingFile(u"C:\\missing folder\\").Save());
}

TEST_F(Settings, SystemTrayRunsItsHookOnlyOnAChange) {
  CSettingFile settings(kDataFolder);
  int calls = 0;
  settings.onSystemTrayChanged = [&](int value) {
    ++calls;
    EXPECT_EQ(settings.SystemTray, 1);  // the hook runs before the value is stored
    EXPECT_EQ(value, 0);
  };
  // With no file the value is already 1, so this call must not run the hook; the next, from 1 to
  // 0, runs it once.
  settings.SetSystemTray(1);
  settings.SetSystemTray(0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(settings.SystemTray, 0);
}

}  // namespace
