/*
 * Checks PcNewRegistryKey and PcGetDeviceProperty against a two-device stack made anew for each
 * test. The registry binding is placed on pdo while calls pass fdo, so a lookup has to get from
 * the attached device to the one beneath it. Bind is left to the test bodies because the unbound
 * state is itself checked. Keys are used through IRegistryKey, and one test reads the stored bytes
 * back through kregistry.
 */
#include <gtest/gtest.h>

#include <vector>

#include "portcls/registry.h"

namespace {

class PortClsRegistry : public testing::Test {
 protected:
  void SetUp() override {
    driver = kdevice::CreateDriverObject(u"\\Driver\\Test");
    ASSERT_EQ(IoCreateDevice(driver, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &pdo), STATUS_SUCCESS);
    ASSERT_EQ(IoCreateDevice(driver, 0, nullptr, FILE_DEVICE_KS, 0, FALSE, &fdo), STATUS_SUCCESS);
    IoAttachDeviceToDeviceStack(fdo, pdo);
  }
  void TearDown() override {
    IoDeleteDevice(fdo);
    IoDeleteDevice(pdo);
    kdevice::DeleteDriverObject(driver);
  }
  // Ties pdo to its instance path and hardware id list; until this has run, opening the driver key
  // gives STATUS_INVALID_DEVICE_REQUEST.
  void Bind() { ASSERT_EQ(kregistry::BindDevice(pdo, instance, {u"USB\\VID_1234&PID_5678&REV_0100"}), STATUS_SUCCESS); }

  PDRIVER_OBJECT driver = nullptr;
  PDEVICE_OBJECT pdo = nullptr;
  PDEVICE_OBJECT fdo = nullptr;
  const std::u16string instance = u"USB\\VID_1234&PID_5678\\7&1&0&2";
};

TEST_F(PortClsRegistry, DriverKeySubKeysHoldValues) {
  IRegistryKey* key = nullptr;
  EXPECT_EQ(PcNewRegistryKey(&key, nullptr, DriverRegistryKey, KEY_ALL_ACCESS, fdo, nullptr, nullptr, 0, nullptr),
            STATUS_INVALID_DEVICE_REQUEST);
  EXPECT_EQ(key, nullptr);
  Bind();
  ASSERT_EQ(PcNewRegistryKey(&key, nullptr, DriverRegistryKey, KEY_ALL_ACCESS, fdo, nullptr, nullptr, 0, nullptr),
            STATUS_SUCCESS);
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, u"Settings");
  IRegistryKey* settings = nullptr;
  ULONG disposition = 0;
  ASSERT_EQ(key->NewSubKey(&settings, nullptr, KEY_ALL_ACCESS, &name, REG_OPTION_NON_VOLATILE, &disposition),
            STATUS_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RtlInitUnicodeString(&name, u"IniVersion");
  ULONG version = 3;
  ASSERT_EQ(settings->SetValueKey(&name, REG_BINARY, &version, 4), STATUS_SUCCESS);
  // The partial-information header is 12 bytes, so with the 4-byte value 16 are needed. A length
  // of 15 is one short and gives STATUS_BUFFER_OVERFLOW, with result still reporting the full 16.
  std::vector<UCHAR> answer(kKeyValuePartialHeaderBytes + 4);
  ULONG result = 0;
  ASSERT_EQ(settings->QueryValueKey(&name, KeyValuePartialInformation, answer.data(), 15, &result),
            STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(result, kKeyValuePartialHeaderBytes + 4);
  ASSERT_EQ(settings->QueryValueKey(&name, KeyValuePartialInformation, answer.data(), 16, &result), STATUS_SUCCESS);
  settings->Release();
  key->Release();
  // Read after both key objects are released, so the value must outlive them; the ULONG 3 is
  // stored low byte first.
  std::vector<UCHAR> stored;
  ASSERT_TRUE(kregistry::GetValue(kregistry::DriverKeyPath(pdo) + u"\\Settings", u"IniVersion", nullptr, &stored));
  EXPECT_EQ(stored, (std::vector<UCHAR>{3, 0, 0, 0}));
}

TEST_F(PortClsRegistry, EachKeyTypeOpensItsKey) {
  Bind();
  // Only the parent key is made here; opening the general key has to create the last component of
  // path.
  kregistry::CreateKeyPath(u"\\Registry\\Machine\\SOFTWARE");
  UNICODE_STRING path;
  RtlInitUnicodeString(&path, u"\\Registry\\Machine\\SOFTWARE\\Corvane");
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &path, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  // Each key type with the last path component expected of the key it opens. Only the general type
  // needs the path in attributes, but every round passes it.
  const struct {
    ULONG type;
    const WCHAR* name;
  } cases[] = {
      {DeviceRegistryKey, u"Device Parameters"},
      {DriverRegistryKey, u"0000"},
      {HwProfileRegistryKey, u"7&1&0&2"},
      {GeneralRegistryKey, u"Corvane"},
  };
  for (const auto& c : cases) {
    IRegistryKey* key = nullptr;
    ASSERT_EQ(PcNewRegistryKey(&key, nullptr, c.type, KEY_ALL_ACCESS, fdo, nullptr, &attributes, 0, nullptr),
              STATUS_SUCCESS);
    std::vector<UCHAR> buffer(128);
    ULONG result = 0;
    ASSERT_EQ(key->QueryKey(KeyBasicInformation, buffer.data(), 128, &result), STATUS_SUCCESS);
    const auto* basic = reinterpret_cast<const KEY_BASIC_INFORMATION*>(buffer.data());
    // NameLength counts bytes and Name has no terminator, so "0000" arrives as 8 bytes and is read
    // as 4 characters.
    EXPECT_EQ(std::u16string(basic->Name, basic->NameLength / 2), c.name) << c.type;
    key->Release();
  }
  IRegistryKey* key = nullptr;
  EXPECT_EQ(PcNewRegistryKey(&key, nullptr, 9, KEY_ALL_ACCESS, fdo, nullptr, nullptr, 0, nullptr),
            STATUS_INVALID_PARAMETER);
}

TEST_F(PortClsRegistry, KeyObjectThatCannotBeMadeClosesItsHandle) {
  Bind();
  // Makes an allocation with this tag fail, so the call runs out of resources although the device
  // is bound.
  kpool::FailTag(MakeTag("PcRk"), 1);
  IRegistryKey* key = nullptr;
  EXPECT_EQ(PcNewRegistryKey(&key, nullptr, DriverRegistryKey, KEY_ALL_ACCESS, fdo, nullptr, nullptr, 0, nullptr),
            STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(key, nullptr);  // the leak check sees an unclosed handle
}

TEST_F(PortClsRegistry, HardwareIdComesFromTheDeviceStack) {
  Bind();
  WCHAR ids[100];
  ULONG result = 0;
  ASSERT_EQ(PcGetDeviceProperty(fdo, DevicePropertyHardwareID, sizeof ids, ids, &result), STATUS_SUCCESS);
  EXPECT_EQ(std::u16string(ids), u"USB\\VID_1234&PID_5678&REV_0100");
  // The size is in bytes, so 8 holds just four characters. The next check measures ids again and
  // so relies on this failed call leaving the earlier text in place.
  EXPECT_EQ(PcGetDeviceProperty(fdo, DevicePropertyHardwareID, 8, ids, &result), STATUS_BUFFER_TOO_SMALL);
  // The id has 30 characters; two more zeros make 32, or 64 bytes.
  EXPECT_EQ(result, (std::u16string(ids).size() + 2) * sizeof(WCHAR)) << "the id, its zero and the list end";
}

}  // namespace
