/*
 * Checks the table of effect defaults kept in Profile.xml: how it is created, changed, loaded and
 * saved. The tests reach it through a CDeviceInfoSetting of their own or through the driver, whose
 * construction writes the file when it is missing or broken. Values are checked on two sides, in
 * memory through AccessLocalProperty or a driver read, and on disk through the host's copy of the
 * file. The two can differ, as after a failed save.
 */
#include <cstring>
#include <fstream>
#include <sstream>

#include "DeviceAccessFixture.h"
#include "host_files.h"
#include "win32/file.h"

namespace {

using EffectDefaults = DeviceAccess;

constexpr const char* kProfile = "ProgramData/Panorel/Profile.xml";

std::string ExpectedDefaults() {
  // Binary mode keeps the line ends as they are, which the byte-exact comparison needs. An
  // unreadable file gives an empty string, which the first test rejects before comparing.
  std::ifstream in(std::string(CORVANE_FRAMEWORK_TEST_DATA) + "/Profile.xml", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The Value attribute of the property `uiName` under the effect `effect` in the saved file.
std::string SavedValue(const std::string& effect, const std::string& uiName) {
  const std::string file = wtesting::HostRead(kProfile);
  const size_t at = file.find("<ApoEffect Name=\"" + effect + "\"");
  const size_t property = file.find("UIName=\"" + uiName + "\"", at);
  // Searches backwards because the saved element has Value before UIName. A hit before the
  // effect's start belongs to another element and counts as none; the 7 below is the length of
  // Value=" with its quote.
  const size_t value = file.rfind("Value=\"", property);
  if (at == std::string::npos || property == std::string::npos || value < at) return "<none>";
  return file.substr(value + 7, file.find('"', value + 7) - value - 7);
}

TEST_F(EffectDefaults, AMissingFileIsWrittenByteExactFromTheDefaults) {
  Start(simql::Fixture::Headset);
  const std::string expected = ExpectedDefaults();
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(wtesting::HostRead(kProfile), expected);
  CDeviceInfoSetting setting(u"C:\\ProgramData\\Panorel\\");
  EXPECT_EQ(setting.Load(), 1);
  EXPECT_EQ(setting.GetProfileName(), u"Backup");
}

TEST_F(EffectDefaults, LocalWritesChangeSharedRowsAndRewriteTheFile) {
  CDeviceInfoSetting setting(u"C:\\ProgramData\\Panorel\\");
  const auto write = [&](std::int32_t kind, const std::u16string& key, auto value, std::int32_t type) {
    // The buffer is zeroed and larger than any value passed, so the bytes after the value are
    // defined.
    unsigned char buffer[1024] = {};
    std::memcpy(buffer, &value, sizeof value);
    return setting.AccessLocalProperty(kind, key, buffer, type, sizeof value, true);
  };
  const auto read = [&](std::int32_t kind, const std::u16string& key) {
    char16_t buffer[512] = {};
    // The stored value comes back as text even though type 1 is asked for, so a float can be
    // compared by its digits.
    return setting.AccessLocalProperty(kind, key, buffer, 1, 4, false) == 0 ? std::u16string(buffer) : u"<none>";
  };
  // Kinds 12 and 1 share a row: the write through 12 is read through 1 and is saved under both
  // speaker effects.
  EXPECT_EQ(write(12, u"__FrontBalance", std::int32_t{0}, 1), 0);
  EXPECT_EQ(read(1, u"__FrontBalance"), u"0");
  EXPECT_EQ(SavedValue("SpeakerVolume", "__FrontBalance"), "0");
  EXPECT_EQ(SavedValue("SpeakerQuarterVolume", "__FrontBalance"), "0");
  // A key without a row is refused with -1; no row is added for it.
  EXPECT_EQ(write(4, u"__AABalance", std::int32_t{0}, 1), -1);
  EXPECT_EQ(write(7, u"__Manual", std::int32_t{1}, 1), 0);
  EXPECT_EQ(SavedValue("HeadphoneVirtual", "__Manual"), "1");
  EXPECT_EQ(write(2, u"__Balance", 0.5f, 2), 0);
  // Floats are stored as text with six decimals, so 0.5 becomes 0.500000.
  EXPECT_EQ(read(2, u"__Balance"), u"0.500000");
  EXPECT_EQ(SavedValue("MicInVolume", "__Balance"), "0.500000");
  EXPECT_EQ(write(11, u"__Balance", std::int32_t{0}, 1), 0);
  EXPECT_EQ(read(11, u"__Balance"), u"0");
  // The kind 11 write above reads back from memory, yet the file gets no SPDIFInRCAVolume entry.
  EXPECT_EQ(wtesting::HostRead(kProfile).find("SPDIFInRCAVolume"), std::string::npos);
  for (std::int32_t kind : {5, 6, 0}) {
    EXPECT_EQ(write(kind, u"__Balance", std::int32_t{0}, 1), -1) << kind;
    EXPECT_EQ(read(kind, u"__Balance"), u"<none>") << kind;
  }
  // A text value is kept up to its terminator and 255 characters.
  char16_t text[300];
  // No terminator is set in the 300 characters, so the limit alone ends the copy at 255; the zero
  // put at index 3 below then cuts it to three.
  std::fill(std::begin(text), std::end(text), u'v');
  EXPECT_EQ(setting.AccessLocalProperty(8, u"__Balance", text, 3, sizeof text, true), 0);
  EXPECT_EQ(read(8, u"__Balance"), std::u16string(255, u'v'));
  text[3] = 0;
  EXPECT_EQ(setting.AccessLocalProperty(8, u"__Balance", text, 3, sizeof text, true), 0);
  EXPECT_EQ(read(8, u"__Balance"), u"vvv");
}

TEST_F(EffectDefaults, ALoadedFileSetsTheRowsItNamesWhereverTheyStand) {
  // Effects are found by name at any depth, so the odd wrapper element does no harm. The rows also
  // try a property without a Value, an effect name in the wrong case and a value of 400
  // characters.
  wtesting::HostWrite(kProfile,
                      "<Profile Name=\"Mine\">\n"
                      "  <Anything Name=\"Headphone\">\n"
                      "    <ApoEffect Name=\"SpeakerVolume\">\n"
                      "      <Property UIName=\"__RearBalance\" Value=\"0\" />\n"
                      "      <Property UIName=\"__Balance\" Value=\"0\" />\n"
                      "      <Property UIName=\"__SideBalance\" />\n"
                      "    </ApoEffect>\n"
                      "    <ApoEffect Name=\"speakervolume\"><Property UIName=\"__CWBalance\" Value=\"0\" /></ApoEffect>\n"
                      "    <ApoEffect Name=\"HDMIVolume\"><Property UIName=\"__Balance\" Value=\"" +
                          std::string(400, '7') + "\" /></ApoEffect>\n"
                      "  </Anything>\n"
                      "</Profile>\n");
  CDeviceInfoSetting setting(u"C:\\ProgramData\\Panorel\\");
  ASSERT_EQ(setting.Load(), 1);
  // The name in the file, Mine, is not taken over; the profile keeps its built-in name.
  EXPECT_EQ(setting.GetProfileName(), u"Backup");
  char16_t buffer[512] = {};
  const auto read = [&](std::int32_t kind, const std::u16string& key) {
    // The buffer is shared between reads, so without clearing it a failed read would return the
    // previous answer.
    std::fill(std::begin(buffer), std::end(buffer), 0);
    setting.AccessLocalProperty(kind, key, buffer, 1, 4, false);
    return std::u16string(buffer);
  };
  EXPECT_EQ(read(12, u"__RearBalance"), u"0");
  // A property without a Value leaves the default 1, and so does the lower-case effect name below,
  // because names are matched by case.
  EXPECT_EQ(read(1, u"__SideBalance"), u"1");
  EXPECT_EQ(read(1, u"__CWBalance"), u"1");
  EXPECT_EQ(read(9, u"__Balance"), std::u16string(255, u'7'));
}

TEST_F(EffectDefaults, ABrokenFileIsReplacedAndAFailedSaveIsNotReported) {
  // The markup stops in the middle of an element, so it cannot be parsed and making the driver
  // writes the defaults over it.
  wtesting::HostWrite(kProfile, "<Profile Name=\"x\"><Endpoint");
  Start(simql::Fixture::Headset);
  EXPECT_EQ(wtesting::HostRead(kProfile), ExpectedDefaults());
  CDriverInstance* driver = PeekDriverInstance();
  driver->EnumerateDevices();
  // Only the rename of Profile.xml fails, so the write still returns 0 and the new value is held
  // in memory while the disk keeps the defaults.
  wfile::FailOperation(wfile::Op::Rename, ERROR_ACCESS_DENIED, u"Profile.xml", -1);
  EXPECT_EQ(WriteInt(driver, kEndpointHeadPhone, u"__Balance", 0), 0);
  std::int32_t value = 1;
  EXPECT_EQ(ReadInt(driver, kEndpointHeadPhone, u"__Balance", &value), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(wtesting::HostRead(kProfile), ExpectedDefaults());  // the old file stays whole
}

}  // namespace
