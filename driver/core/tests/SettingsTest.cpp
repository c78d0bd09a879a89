/*
 * Checks the registry settings helpers against a simulated registry: which value types they take,
 * how a read fills the caller's buffer, how names are built and which status a failing step
 * returns. Tests store values through the helpers or directly with PutSetting, then compare
 * statuses and bytes. Later checks often rely on what an earlier call left in the registry or the
 * buffer, so their order matters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/Settings.h"
#include "device_stack.h"

namespace {

class Settings : public testing::Test {
 protected:
  TestDeviceStack device;
};

// The accepted types come first and all cases share one value name, so the refused writes run
// against a stored REG_DWORD. If one got through, the type check at the end would see it.
TEST_F(Settings, OnlyStringBinaryAndDwordTypesAreAccepted) {
  const struct {
    ULONG type;
    NTSTATUS status;
  } cases[] = {{REG_SZ, STATUS_SUCCESS},       {REG_BINARY, STATUS_SUCCESS},       {REG_DWORD, STATUS_SUCCESS},
               {REG_NONE, STATUS_UNSUCCESSFUL}, {REG_EXPAND_SZ, STATUS_UNSUCCESSFUL}, {REG_MULTI_SZ, STATUS_UNSUCCESSFUL}};
  ULONG value = 0x11223344;
  for (const auto& c : cases) {
    EXPECT_EQ(ReadWriteSetting(device.Fdo(), kSettingWrite, nullptr, u"Typed", c.type, &value, 4), c.status) << c.type;
    EXPECT_EQ(ReadWriteSetting(device.Fdo(), kSettingRead, nullptr, u"Typed", c.type, &value, 4),
              c.status == STATUS_SUCCESS ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL);
  }
  ULONG type = 0;
  device.Setting(u"Typed", &type);
  EXPECT_EQ(type, REG_DWORD) << "the last accepted write";
}

TEST_F(Settings, ReadCopiesShortDataAndZeroesTheRestOfTheBuffer) {
  ULONG value = 0xAAAAAAAA;
  EXPECT_EQ(ReadWriteSettingByName(device.Fdo(), kSettingRead, &value, 4, u"Absent"), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(value, 0xAAAAAAAAu) << "a failed read leaves the caller's default";

  // The failed read left 0xAAAAAAAA in place, so getting 5 proves that the three bytes after 0x05
  // were zeroed.
  device.PutSetting(u"OneByte", REG_BINARY, {0x05});
  ASSERT_EQ(ReadWriteSettingByName(device.Fdo(), kSettingRead, &value, 4, u"OneByte"), STATUS_SUCCESS);
  EXPECT_EQ(value, 5u);
  device.PutSetting(u"TwoBytes", REG_BINARY, {0x34, 0x12});
  // Refilled because the last read cleared the upper bytes, which would hide a missing zero fill.
  value = 0xAAAAAAAA;
  ASSERT_EQ(ReadWriteSettingByName(device.Fdo(), kSettingRead, &value, 4, u"TwoBytes"), STATUS_SUCCESS);
  EXPECT_EQ(value, 0x1234u);
  device.PutSetting(u"Dword", REG_DWORD, {1, 0, 0, 0});
  ASSERT_EQ(ReadWriteSettingByName(device.Fdo(), kSettingRead, &value, 4, u"Dword"), STATUS_SUCCESS);
  EXPECT_EQ(value, 1u) << "a REG_DWORD of the same length reads as well";
  // Values of 5 and 64 bytes both fail for a 4-byte buffer, but with different statuses. The 1
  // from the REG_DWORD read must survive both; copying the first four bytes here would leave
  // 0x04030201.
  device.PutSetting(u"Long", REG_BINARY, {1, 2, 3, 4, 5});
  EXPECT_EQ(ReadWriteSettingByName(device.Fdo(), kSettingRead, &value, 4, u"Long"), STATUS_UNSUCCESSFUL);
  device.PutSetting(u"Longer", REG_BINARY, std::vector<UCHAR>(64, 1));
  EXPECT_EQ(ReadWriteSettingByName(device.Fdo(), kSettingRead, &value, 4, u"Longer"), STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(value, 1u);
}

TEST_F(Settings, WrappersWriteBinaryValuesUnderTheirNames) {
  ULONG level = 0xFFF56000;
  ASSERT_EQ(ReadWriteSettingIndexed(device.Fdo(), kSettingWrite, &level, 4, u"Unit05_ 1_", 0), STATUS_SUCCESS);
  ULONG type = 0;
  EXPECT_EQ(device.Setting(u"Unit05_ 1_0", &type), (std::vector<UCHAR>{0x00, 0x60, 0xF5, 0xFF}));
  EXPECT_EQ(type, REG_BINARY);
  // 48 characters plus the digit 1 make 49, which fits; index 10 adds two digits and makes 50,
  // which does not.
  const std::u16string prefix(48, u'x');
  EXPECT_EQ(ReadWriteSettingIndexed(device.Fdo(), kSettingWrite, &level, 4, prefix.c_str(), 1), STATUS_SUCCESS);
  EXPECT_EQ(ReadWriteSettingIndexed(device.Fdo(), kSettingWrite, &level, 4, prefix.c_str(), 10),
            STATUS_INVALID_PARAMETER)
      << "a name that does not fit is refused, not cut short";

  // No terminator: the length is in bytes, so three 16-bit characters are 6, and exactly 6 are
  // stored.
  const WCHAR text[] = {u'S', u'P', u'K'};
  ASSERT_EQ(ReadWriteSetting(device.Fdo(), kSettingWrite, u"Speaker", u"Name", REG_SZ, const_cast<WCHAR*>(text), 6),
            STATUS_SUCCESS);
  EXPECT_EQ(device.Setting(u"Name", &type, u"Speaker").size(), 6u);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_FALSE(device.HasSetting(u"Name"));
  // An operation code that is neither read nor write stores nothing yet returns success, so the
  // status alone does not prove a write.
  EXPECT_EQ(ReadWriteSetting(device.Fdo(), 3, nullptr, u"Other", REG_BINARY, &level, 4), STATUS_SUCCESS);
  EXPECT_FALSE(device.HasSetting(u"Other"));
}

TEST_F(Settings, RegistryFailuresAreReturnedAndReleaseEveryKey) {
  ULONG value = 1;
  const struct {
    kregistry::Operation operation;
    const WCHAR* name;
  } cases[] = {{kregistry::Operation::Open, u"0000"},
               {kregistry::Operation::Open, u"Settings"},
               {kregistry::Operation::Open, u"Speaker"},
               {kregistry::Operation::Set, u"Value"},
               {kregistry::Operation::Query, u"Value"}};
  ASSERT_EQ(ReadWriteSetting(device.Fdo(), kSettingWrite, u"Speaker", u"Value", REG_BINARY, &value, 4), STATUS_SUCCESS);
  for (const auto& c : cases) {
    // The opens and the set are reached through a write; only the query needs a read.
    const ULONG operation = c.operation == kregistry::Operation::Query ? kSettingRead : kSettingWrite;
    kregistry::FailNext(c.operation, c.name, STATUS_ACCESS_DENIED);
    EXPECT_EQ(ReadWriteSetting(device.Fdo(), operation, u"Speaker", u"Value", REG_BINARY, &value, 4),
              STATUS_ACCESS_DENIED);
  }
  kpool::FailTag(MakeTag("hlep"), 1);
  EXPECT_EQ(ReadWriteSetting(device.Fdo(), kSettingRead, u"Speaker", u"Value", REG_BINARY, &value, 4),
            STATUS_INSUFFICIENT_RESOURCES);
  kregistry::Reset();  // the device is no longer bound
  EXPECT_EQ(ReadWriteSettingByName(device.Fdo(), kSettingRead, &value, 4, u"Value"), STATUS_INVALID_DEVICE_REQUEST);
}

}  // namespace
