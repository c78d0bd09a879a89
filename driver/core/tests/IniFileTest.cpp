/*
 * Runs ImportIniSettings against a temporary system folder and a test registry, and checks which
 * INI lines end up as settings of the device. The import compares the file's version with the
 * stored IniVersion, finds the section mapped to the first hardware id and writes its lines as
 * values. IniVersion is stored once the file has been read whole, and that order is what the
 * failure tests pin down. Tests that loop over cases delete the settings key first, because a
 * version left by an earlier case would block the import. The last test drives IniFile::Prepare
 * directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/IniFile.h"
#include "core/Settings.h"
#include "device_stack.h"

namespace {

using Bytes = std::vector<UCHAR>;

// Widens each character to two bytes, low byte first, which is right for ASCII text. No
// terminating null is added, so "Hello" gives 10 bytes.
Bytes Utf16(const std::string& text) {
  Bytes bytes;
  for (char c : text) {
    bytes.push_back(static_cast<UCHAR>(c));
    bytes.push_back(0);
  }
  return bytes;
}

// A headset INI as the product ships it, with the line ends given.
std::string SampleIni(const std::string& eol = "\r\n") {
  // The lines combine several cases: a short and a full id in the device map, tabs around an
  // equals sign, a section split in two, and foreign sections between its parts.
  const char* lines[] = {
      "; Corvane settings",
      "[VERSION]",
      "Version = 3",
      "",
      "[DRAVIN]",
      "USB\\VID_1234&PID_5678 = Short",
      "usb\\vid_1234&pid_5678&rev_0100 = Headset ; the full id, any letter case",
      "",
      "[Headset]",
      "Pair = 0x10 0x20",
      "Rate\t=\t300",
      "Label = Hello",
      "Mixed = 0x1F,7",
      "; a comment ends the block",
      "Hidden = 1",
      "[Other]",
      "Foreign = 1",
      "[Headset:Speaker]",
      "Gain = 0xFFFFFFFF",
      "[Short]",
      "Wrong = 1",
      "[Headset]",
      "Last = 2",
  };
  std::string text;
  for (const char* line : lines) text += std::string(line) + eol;
  // The last line has no line end, so the reader has to accept the end of the file in its place.
  return text + "Unterminated = 0x01";
}

class IniImport : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folder.
    root = std::filesystem::path(testing::TempDir()) / ("ini_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    kfile::SetSystemRoot(root.string());
  }
  void TearDown() override {
    kfile::SetSystemRoot("");
    std::filesystem::remove_all(root);
  }
  void WriteFile(const std::string& text, const std::string& name = "Corvane.INI") {
    // Binary mode keeps the line ends as given; text mode on Windows would turn \n into \r\n and
    // spoil the line end test.
    std::ofstream(root / name, std::ios::binary | std::ios::trunc) << text;
  }
  ULONG StoredVersion() {
    const Bytes data = device.Setting(u"IniVersion");
    ULONG version = 0;
    // Builds the number from the low byte up: 03 00 00 00 gives 3. No data gives 0, and bytes past
    // the fourth are ignored.
    for (size_t i = 0; i < data.size() && i < 4; ++i) version |= ULONG{data[i]} << (8 * i);
    return version;
  }

  std::filesystem::path root;
  TestDeviceStack device;
};

TEST_F(IniImport, SectionOfTheHardwareIdBecomesExactRegistryValues) {
  WriteFile(SampleIni());
  ASSERT_EQ(ImportIniSettings(device.Fdo()), STATUS_SUCCESS);
  // Decimal numbers take four bytes, low byte first: 300 is 0x12C and becomes 2C 01 00 00. The hex
  // numbers here take one byte for two digits and four for eight, so 0x1F,7 becomes 1F followed by
  // 07 00 00 00.
  const struct {
    const char16_t* name;
    const char16_t* subkey;
    ULONG type;
    Bytes data;
  } expected[] = {
      {u"Pair", u"", REG_BINARY, {0x10, 0x20}},
      {u"Rate", u"", REG_BINARY, {0x2C, 0x01, 0x00, 0x00}},
      {u"Label", u"", REG_SZ, Utf16("Hello")},
      {u"Mixed", u"", REG_BINARY, {0x1F, 0x07, 0x00, 0x00, 0x00}},
      {u"Gain", u"Speaker", REG_BINARY, {0xFF, 0xFF, 0xFF, 0xFF}},
      {u"Last", u"", REG_BINARY, {0x02, 0x00, 0x00, 0x00}},
      {u"Unterminated", u"", REG_BINARY, {0x01}},
      {u"IniVersion", u"", REG_BINARY, {0x03, 0x00, 0x00, 0x00}},
  };
  for (const auto& e : expected) {
    ULONG type = 0;
    EXPECT_EQ(device.Setting(e.name, &type, e.subkey), e.data) << kdbg::ToUtf8(e.name, std::u16string(e.name).size());
    EXPECT_EQ(type, e.type);
  }
  // Hidden stands behind the comment that ends its block, Foreign and Wrong are in sections of
  // other names, and the file's Version is stored under the name IniVersion.
  for (const char16_t* absent : {u"Hidden", u"Foreign", u"Wrong", u"Version"})
    EXPECT_FALSE(device.HasSetting(absent)) << kdbg::ToUtf8(absent, std::u16string(absent).size());
  // Six values of the section and IniVersion make 7. Gain lies in the subkey Speaker and does not
  // count here.
  EXPECT_EQ(kregistry::ValueNames(device.SettingsPath()).size(), 7u);
}

TEST_F(IniImport, EveryLineEndGivesTheSameValues) {
  std::string reference;
  for (const std::string eol : {"\r\n", "\n", "\r"}) {
    kregistry::DeleteKeyTree(device.SettingsPath());
    WriteFile(SampleIni(eol));
    ASSERT_EQ(ImportIniSettings(device.Fdo()), STATUS_SUCCESS);
    // Collects names and data sizes, so a line that is lost or cut under one kind of line end
    // shows up as a difference.
    std::string values;
    for (const auto& name : kregistry::ValueNames(device.SettingsPath()))
      values += kdbg::ToUtf8(name.data(), name.size()) + "=" + std::to_string(device.Setting(name).size()) + ";";
    // The first pass, with \r\n, sets the reference for the other two.
    if (reference.empty()) reference = values;
    EXPECT_EQ(values, reference) << "line ends " << eol.size();
  }
}

TEST_F(IniImport, StoredVersionGatesTheImport) {
  WriteFile(SampleIni());
  // The file has version 3, so the import runs when nothing or a 2 is stored and is skipped for 3
  // and 4. A 2 stored as a single byte must not block it either.
  const struct {
    std::vector<UCHAR> stored;
    bool imported;
  } cases[] = {{{}, true}, {{2, 0, 0, 0}, true}, {{3, 0, 0, 0}, false}, {{4, 0, 0, 0}, false}, {{0x02}, true}};
  for (const auto& c : cases) {
    kregistry::DeleteKeyTree(device.SettingsPath());
    if (!c.stored.empty()) device.PutSetting(u"IniVersion", REG_BINARY, c.stored);
    EXPECT_EQ(ImportIniSettings(device.Fdo()), STATUS_SUCCESS);
    EXPECT_EQ(device.HasSetting(u"Pair"), c.imported) << int(c.stored.empty() ? -1 : c.stored[0]);
  }
  // A second start with the same file imports nothing again, even over changed values.
  device.PutSetting(u"Pair", REG_BINARY, {0x99});
  // The last case above did import, so version 3 is stored now. The file's 3 is not newer, and the
  // changed value has to survive.
  ASSERT_EQ(ImportIniSettings(device.Fdo()), STATUS_SUCCESS);
  EXPECT_EQ(device.Setting(u"Pair"), Bytes{0x99});
  EXPECT_EQ(StoredVersion(), 3u);
}

TEST_F(IniImport, MappingNeedsTheWholeFirstHardwareId) {
  // An id shorter or longer than the device's own must not match, and a missing equals sign or an
  // empty section name voids the line. Letter case and blanks around the equals sign do not
  // matter. The long section name has 50 characters, one too many.
  const struct {
    const char* mapping;
    bool imported;
  } cases[] = {
      {"USB\\VID_1234&PID_5678&REV_0100=Headset", true},
      {"usb\\Vid_1234&pid_5678&REV_0100   =   Headset", true},
      {"USB\\VID_1234&PID_5678 = Headset", false},
      {"USB\\VID_1234&PID_5678&REV_0100 Headset", false},
      {"USB\\VID_1234&PID_5678&REV_01000 = Headset", false},
      {"USB\\VID_1234&PID_5678&REV_0100 = ", false},
      {"USB\\VID_1234&PID_5678&REV_0100 = Headset_with_a_section_name_that_is_longer_than_49", false},
  };
  for (const auto& c : cases) {
    kregistry::DeleteKeyTree(device.SettingsPath());
    // The file does contain a section with the long name, so that case fails through the name's
    // length and not for lack of a section.
    WriteFile(std::string("[VERSION]\nV=1\n[DRAVIN]\n") + c.mapping + "\n[Headset]\nPair=0x10\n" +
              "[Headset_with_a_section_name_that_is_longer_than_49]\nPair=0x10\n");
    const NTSTATUS status = ImportIniSettings(device.Fdo());
    EXPECT_EQ(device.HasSetting(u"Pair"), c.imported) << c.mapping;
    EXPECT_EQ(NT_SUCCESS(status), c.imported) << c.mapping;
    // With no version stored, a file of the same version can still be imported once its map names
    // the device.
    EXPECT_EQ(device.HasSetting(u"IniVersion"), c.imported) << c.mapping;
  }
}

TEST_F(IniImport, LinesThatBreakARuleAreRejected) {
  std::string numbers;
  for (int i = 0; i < 257; ++i) numbers += "1 ";
  std::string fits;
  // The text ends in a comma, which must not count as the start of a 257th number.
  for (int i = 0; i < 256; ++i) fits += "1,";
  // Several cases sit on either side of a limit. 4294967295 is the largest 32-bit number and one
  // more is refused. A value holds 256 numbers, a text item 79 characters and a name 127.
  const struct {
    std::string line;
    bool accepted;
  } cases[] = {
      {"Max = 4294967295", true},
      {"Big = 4294967296", false},
      {"BigHex = 0x100000000", false},
      {"Hex = 0x1G", false},
      {"Digits = 12x", false},
      {"Bare = 0x", false},
      {"Fits = " + fits, true},
      {"Over = " + numbers, false},
      {"NoEquals 5", false},
      {"Item = " + std::string(79, 'a'), true},
      {"Item80 = " + std::string(80, 'a'), false},
      {std::string(127, 'n') + " = 1", true},
      {std::string(128, 'n') + " = 1", false},
      {"Long = " + std::string(4100, 'a'), false},
  };
  for (const auto& c : cases) {
    kregistry::DeleteKeyTree(device.SettingsPath());
    WriteFile("[VERSION]\nV=1\n[DRAVIN]\nUSB\\VID_1234&PID_5678&REV_0100=S\n[S]\n" + c.line + "\nAfter=1\n");
    // A refused line does not fail the import: the status is success and the version is stored.
    ASSERT_EQ(ImportIniSettings(device.Fdo()), STATUS_SUCCESS);
    // A rejected line ends its block, so the line after it is not imported either.
    EXPECT_EQ(device.HasSetting(u"After"), c.accepted) << c.line.substr(0, 40);
    // An accepted line leaves its own value, After and IniVersion, which makes 3. A rejected one
    // leaves IniVersion alone.
    EXPECT_EQ(kregistry::ValueNames(device.SettingsPath()).size(), c.accepted ? 3u : 1u) << c.line.substr(0, 40);
  }
}

TEST_F(IniImport, ModuleNameChoosesTheFileInsideTheSystemFolder) {
  // The two files differ in the byte under From, so the stored value tells which of them was read.
  WriteFile("[VERSION]\nV=1\n[DRAVIN]\nUSB\\VID_1234&PID_5678&REV_0100=S\n[S]\nFrom=0x02\n", "A.INI");
  WriteFile("[VERSION]\nV=1\n[DRAVIN]\nUSB\\VID_1234&PID_5678&REV_0100=S\n[S]\nFrom=0x01\n");
  const struct {
    const char* module;
    Bytes from;
  } cases[] = {
      {"A.INI", {0x02}},  // shorter than the default: no stale characters behind it
      {"a.ini", {0x02}},
      {"..\\Corvane.INI", {}},
      {"sub/A.INI", {}},
      {"..", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    kregistry::DeleteKeyTree(device.SettingsPath());
    device.PutSetting(u"ModuleName", REG_SZ, Utf16(c.module));
    const NTSTATUS status = ImportIniSettings(device.Fdo());
    EXPECT_EQ(device.Setting(u"From"), c.from) << c.module;
    // Names with a path separator, a bare .. and an empty name are refused outright. Falling back
    // to the default file would show up as 0x01 in From.
    if (c.from.empty()) {
      EXPECT_EQ(status, STATUS_OBJECT_NAME_INVALID) << c.module;
    }
  }
}

TEST_F(IniImport, MissingPartsSkipTheImportAndLeaveTheVersion) {
  const struct {
    std::string text;
    const char* why;
  } cases[] = {
      {"[DRAVIN]\nUSB\\VID_1234&PID_5678&REV_0100=S\n[S]\nA=1\n", "no version section"},
      {"[VERSION]\n; none\n[DRAVIN]\nUSB\\VID_1234&PID_5678&REV_0100=S\n[S]\nA=1\n", "no version value"},
      {"[VERSION]\nV=1\n[S]\nA=1\n", "no device map"},
      {"[VERSION]\nV=1\n[DRAVIN]\nUSB\\VID_9999=S\n[S]\nA=1\n", "no mapping for the device"},
  };
  for (const auto& c : cases) {
    kregistry::DeleteKeyTree(device.SettingsPath());
    WriteFile(c.text);
    // The status is left open here; what matters is that neither the value nor a version gets
    // stored.
    ImportIniSettings(device.Fdo());
    EXPECT_FALSE(device.HasSetting(u"A")) << c.why;
    EXPECT_FALSE(device.HasSetting(u"IniVersion")) << c.why;
  }
  std::filesystem::remove(root / "Corvane.INI");
  EXPECT_EQ(ImportIniSettings(device.Fdo()), STATUS_SUCCESS) << "no file: version 0, nothing newer";
  EXPECT_FALSE(device.HasSetting(u"IniVersion"));
}

TEST_F(IniImport, AnIncompleteImportIsTriedAgainAtTheNextStart) {
  const std::string text = SampleIni();
  WriteFile(text);
  // Reads fail from the byte offset of Label onwards. Pair stands before that point and is stored
  // by then, which shows that values are written while the file is still being read.
  kfile::FailReadsFrom(static_cast<LONGLONG>(text.find("Label")), STATUS_IO_DEVICE_ERROR);
  EXPECT_EQ(ImportIniSettings(device.Fdo()), STATUS_IO_DEVICE_ERROR);
  EXPECT_TRUE(device.HasSetting(u"Pair"));
  EXPECT_FALSE(device.HasSetting(u"IniVersion"));
  kfile::ClearFailures();

  // With no version stored, this run starts over from the beginning and also brings in what the
  // first one missed.
  ASSERT_EQ(ImportIniSettings(device.Fdo()), STATUS_SUCCESS);
  EXPECT_TRUE(device.HasSetting(u"Rate"));
  EXPECT_EQ(StoredVersion(), 3u);
}

TEST_F(IniImport, AValueThatCannotBeWrittenIsLoggedAndTheImportIsNotRepeated) {
  const std::string text = SampleIni();
  WriteFile(text);
  // Makes the registry write of Rate fail. Unlike a read error this does not hold back the
  // version, since a repeated import would overwrite what the driver has stored in the meantime.
  kregistry::FailNext(kregistry::Operation::Set, u"Rate", STATUS_INSUFFICIENT_RESOURCES);
  kdbg::Clear();
  EXPECT_EQ(ImportIniSettings(device.Fdo()), STATUS_SUCCESS);
  EXPECT_TRUE(device.HasSetting(u"Last")) << "the other values are still written";
  EXPECT_FALSE(device.HasSetting(u"Rate"));
  EXPECT_EQ(StoredVersion(), 3u) << "the file was read whole";
  EXPECT_TRUE(kdbg::Contains("Rate not written"));

  // What the driver stores later is not overwritten at the next start.
  device.PutSetting(u"Last", REG_BINARY, {0x42});
  EXPECT_EQ(ImportIniSettings(device.Fdo()), STATUS_SUCCESS);
  EXPECT_EQ(device.Setting(u"Last"), Bytes{0x42});
}

TEST_F(IniImport, ANestedKeyThatCanNeverBeWrittenDoesNotRepeatTheImport) {
  // The part after the colon, A\B, asks for a key two levels down. Deep cannot be stored there,
  // yet version 4 is; otherwise the next start would import again and set Kept back to 1.
  WriteFile("[VERSION]\nVersion = 4\n[DRAVIN]\nUSB\\VID_1234&PID_5678&REV_0100 = S\n[S:A\\B]\nDeep = 1\n[S]\nKept = 1\n");
  EXPECT_EQ(ImportIniSettings(device.Fdo()), STATUS_SUCCESS);
  EXPECT_EQ(StoredVersion(), 4u);
  EXPECT_FALSE(device.HasSetting(u"Deep", u"A\\B"));
  device.PutSetting(u"Kept", REG_BINARY, {0x07});
  EXPECT_EQ(ImportIniSettings(device.Fdo()), STATUS_SUCCESS);
  EXPECT_EQ(device.Setting(u"Kept"), Bytes{0x07}) << "the driver's value stays";
}

TEST_F(IniImport, EveryAllocationFailureLeavesAVersionOnlyAfterAWholeRead) {
  WriteFile(SampleIni());
  // A clean run counts the allocations, so that the loop can fail them one after the other.
  const long long before = kpool::TotalAllocations();
  ASSERT_EQ(ImportIniSettings(device.Fdo()), STATUS_SUCCESS);
  const long long allocations = kpool::TotalAllocations() - before;
  // Taken after the clean run as the baseline: a higher count after a run with a failure would
  // mean a leaked block.
  const long long live = kpool::LiveBlocksAll();  // the device stack's objects
  for (long long n = 1; n <= allocations; ++n) {
    kregistry::DeleteKeyTree(device.SettingsPath());
    kpool::FailNthAllocation(n);
    const NTSTATUS status = ImportIniSettings(device.Fdo());
    kpool::ClearFailures();
    EXPECT_EQ(kpool::LiveBlocksAll(), live) << n;
    // A failed allocation may cost a single value and leave the import successful, or it may end
    // the import. In the second case a stored version would keep the next start from trying again.
    if (NT_SUCCESS(status)) {
      EXPECT_EQ(StoredVersion(), 3u) << n << ": read whole, values that failed to be written are skipped";
    } else {
      EXPECT_FALSE(device.HasSetting(u"IniVersion")) << n;
    }
  }
}

TEST(IniPrepare, HardwareIdAndModuleNameAreChecked) {
  // The first argument is the list of hardware ids, empty here.
  TestDeviceStack noIds({}, u"USB\\VID_0001\\1");
  auto* ini = new (PagedPool, IniFile::kPoolTag) IniFile(noIds.Fdo());
  EXPECT_EQ(ini->Prepare(), STATUS_INVALID_DEVICE_STATE) << "an empty id would match every line";
  delete ini;
  // The prefix of 4 characters and 120 more make an id of 124.
  TestDeviceStack longId({u"USB\\" + std::u16string(120, u'X')}, u"USB\\VID_0002\\1");
  ini = new (PagedPool, IniFile::kPoolTag) IniFile(longId.Fdo());
  // STATUS_BUFFER_OVERFLOW is a warning code, for which NT_SUCCESS is false, so a caller that
  // tests the result with that macro stops as well.
  EXPECT_EQ(ini->Prepare(), STATUS_BUFFER_OVERFLOW) << "a cut id would match other devices";
  delete ini;
  TestDeviceStack device;
  ini = new (PagedPool, IniFile::kPoolTag) IniFile(device.Fdo());
  ASSERT_EQ(ini->Prepare(), STATUS_SUCCESS);
  // The revision is part of the id that is kept, which is why a map line without REV_0100 does not
  // match this device.
  EXPECT_STREQ(ini->HardwareId(), "USB\\VID_1234&PID_5678&REV_0100");
  delete ini;
}

}  // namespace
