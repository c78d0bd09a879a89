/*
 * Checks the registry as a driver uses it, through the Zw calls and the device key and property
 * calls, against the direct access that kregistry gives to tests. Keys and values are found by
 * path whatever the letter case, while rights belong to the handle and are fixed when it is
 * opened. The first tests work below one software key; the DeviceKeys tests build a small device
 * stack and bind it to an instance id, and only then do its hardware, driver and profile keys
 * open. Sizes are in bytes throughout, so 16-bit characters count double.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/kernel.h"

namespace {

const std::u16string kSoftware = u"\\Registry\\Machine\\SOFTWARE";

// Copies no characters: the result points at the caller's text, which has to outlive it. A null
// text gives an empty name, which Set uses for a key's unnamed value.
UNICODE_STRING Us(const WCHAR* text) {
  UNICODE_STRING s;
  RtlInitUnicodeString(&s, text);
  return s;
}

// With a root handle the path is relative to that key and has no leading backslash; without one it
// must be a full path. The attributes only point at the local name, so both have to stay alive
// until the call returns.
NTSTATUS Open(HANDLE* key, const WCHAR* path, ACCESS_MASK access = KEY_ALL_ACCESS, HANDLE root = nullptr) {
  UNICODE_STRING name = Us(path);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, root, nullptr);
  return ZwOpenKey(key, access, &attributes);
}

// Takes root before access, unlike Open. Only the last part of the path is created: a missing
// parent makes the call fail, which is why tests first lay the base with kregistry::CreateKeyPath.
NTSTATUS Create(HANDLE* key, const WCHAR* path, HANDLE root = nullptr, ULONG* disposition = nullptr,
                ACCESS_MASK access = KEY_ALL_ACCESS) {
  UNICODE_STRING name = Us(path);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, root, nullptr);
  return ZwCreateKey(key, access, &attributes, 0, nullptr, REG_OPTION_NON_VOLATILE, disposition);
}

NTSTATUS Set(HANDLE key, const WCHAR* name, ULONG type, const void* data, ULONG size) {
  UNICODE_STRING us = Us(name);
  return ZwSetValueKey(key, &us, 0, type, const_cast<void*>(data), size);
}

// Offers the whole buffer as the output length. The vector is never resized, so a pointer into it
// stays valid from one query to the next.
NTSTATUS Query(HANDLE key, const WCHAR* name, std::vector<UCHAR>& buffer, ULONG* result) {
  UNICODE_STRING us = Us(name);
  return ZwQueryValueKey(key, &us, KeyValuePartialInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                         result);
}

TEST(Registry, KeysAreFoundWhateverTheLetterCase) {
  kregistry::CreateKeyPath(kSoftware);
  HANDLE created = nullptr;
  ULONG disposition = 0;
  ASSERT_EQ(Create(&created, u"\\Registry\\Machine\\SOFTWARE\\Corvane", nullptr, &disposition), STATUS_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  HANDLE child = nullptr;
  ASSERT_EQ(Create(&child, u"Settings", created, &disposition), STATUS_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  ZwClose(child);
  // The same name in other letters must open the first key, and the disposition is what tells the
  // two outcomes apart.
  ASSERT_EQ(Create(&child, u"SETTINGS", created, &disposition), STATUS_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  ZwClose(child);

  HANDLE opened = nullptr;
  EXPECT_EQ(Open(&opened, u"\\REGISTRY\\machine\\software\\CORVANE\\settings"), STATUS_SUCCESS);
  ZwClose(opened);
  EXPECT_EQ(Open(&opened, u"settings", KEY_READ, created), STATUS_SUCCESS);
  ZwClose(opened);
  ZwClose(created);
  // Shows two things: the second create added no sibling, and the key keeps the spelling it was
  // first made with.
  EXPECT_EQ(kregistry::SubKeyNames(kSoftware + u"\\corvane"), std::vector<std::u16string>{u"Settings"});

  // Each path is opened first and created second, because creating Missing would make the open
  // succeed. NoParent\Child fails both ways since its parent does not exist. The doubled backslash
  // leaves an empty part in the path, and the last case has neither a leading backslash nor a
  // root; both are invalid names rather than missing ones.
  const struct {
    const WCHAR* path;
    NTSTATUS open;
    NTSTATUS create;
  } cases[] = {
      {u"\\Registry\\Machine\\SOFTWARE\\Missing", STATUS_OBJECT_NAME_NOT_FOUND, STATUS_SUCCESS},
      {u"\\Registry\\Machine\\SOFTWARE\\NoParent\\Child", STATUS_OBJECT_NAME_NOT_FOUND, STATUS_OBJECT_NAME_NOT_FOUND},
      {u"\\Registry\\Machine\\\\SOFTWARE", STATUS_OBJECT_NAME_INVALID, STATUS_OBJECT_NAME_INVALID},
      {u"Machine\\SOFTWARE", STATUS_OBJECT_NAME_INVALID, STATUS_OBJECT_NAME_INVALID},
  };
  for (const auto& c : cases) {
    HANDLE key = nullptr;
    EXPECT_EQ(Open(&key, c.path), c.open) << kdbg::ToUtf8(c.path, std::u16string(c.path).size());
    // A failed open must leave the handle null, or the check before ZwClose below would close a
    // handle that was never given out.
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(Create(&key, c.path), c.create);
    if (key != nullptr) ZwClose(key);
  }
}

TEST(Registry, ValuesKeepTypeAndBytesExactly) {
  kregistry::CreateKeyPath(kSoftware);
  HANDLE key = nullptr;
  ASSERT_EQ(Open(&key, kSoftware.c_str()), STATUS_SUCCESS);
  // A REG_SZ with no closing zero: three characters, 6 bytes. It has to come back as exactly those
  // 6 bytes, with no terminator added.
  const WCHAR unterminated[] = {u'I', u'N', u'I'};
  const ULONG dword = 0x01020304;
  ASSERT_EQ(Set(key, u"Text", REG_SZ, unterminated, sizeof unterminated), STATUS_SUCCESS);
  ASSERT_EQ(Set(key, u"Empty", REG_BINARY, nullptr, 0), STATUS_SUCCESS);
  ASSERT_EQ(Set(key, u"Number", REG_DWORD, &dword, 4), STATUS_SUCCESS);
  // Null data is fine for the empty value above, but not together with a size of 4.
  EXPECT_EQ(Set(key, u"Bad", REG_BINARY, nullptr, 4), STATUS_INVALID_PARAMETER);

  std::vector<UCHAR> buffer(64);
  ULONG result = 0;
  ASSERT_EQ(Query(key, u"TEXT", buffer, &result), STATUS_SUCCESS);
  // Points into the buffer, so after the next query it shows that query's answer; the check of the
  // empty value relies on this.
  const auto* info = reinterpret_cast<const KEY_VALUE_PARTIAL_INFORMATION*>(buffer.data());
  EXPECT_EQ(info->Type, REG_SZ);
  EXPECT_EQ(info->DataLength, 6u);
  EXPECT_EQ(std::memcmp(info->Data, unterminated, 6), 0);
  // The reported size covers header and data: 12 + 6 = 18 bytes.
  EXPECT_EQ(result, kKeyValuePartialHeaderBytes + 6);
  ASSERT_EQ(Query(key, u"empty", buffer, &result), STATUS_SUCCESS);
  EXPECT_EQ(info->DataLength, 0u);
  EXPECT_EQ(Query(key, u"Absent", buffer, &result), STATUS_OBJECT_NAME_NOT_FOUND);

  // Size rules of a partial query of the 4-byte value: the header is 12 bytes.
  const struct {
    // Below 12 bytes not even the header fits, and the buffer is too small. From 12 to 15 the
    // header is filled but the data does not fit, which is an overflow. At 16, 12 + 4, all of it
    // fits. The needed size is reported as 16 in every case.
    ULONG length;
    NTSTATUS status;
    bool headerFilled;
  } sizes[] = {{0, STATUS_BUFFER_TOO_SMALL, false},
               {11, STATUS_BUFFER_TOO_SMALL, false},
               {12, STATUS_BUFFER_OVERFLOW, true},
               {15, STATUS_BUFFER_OVERFLOW, true},
               {16, STATUS_SUCCESS, true}};
  for (const auto& c : sizes) {
    // One byte more than the call is told about, as a guard behind the buffer. It also gives
    // length 0 a real address to pass.
    std::vector<UCHAR> small(c.length + 1, 0xEE);
    UNICODE_STRING name = Us(u"Number");
    result = 0;
    EXPECT_EQ(ZwQueryValueKey(key, &name, KeyValuePartialInformation, small.data(), c.length, &result), c.status)
        << c.length;
    EXPECT_EQ(result, 16u) << c.length;
    auto* partial = reinterpret_cast<KEY_VALUE_PARTIAL_INFORMATION*>(small.data());
    if (c.headerFilled) {
      EXPECT_EQ(partial->DataLength, 4u);
    }
    EXPECT_EQ(small[c.length], 0xEE) << "nothing written past the buffer";
  }
  ZwClose(key);

  ULONG type = 0;
  std::vector<UCHAR> data;
  ASSERT_TRUE(kregistry::GetValue(kSoftware, u"number", &type, &data));
  EXPECT_EQ(type, REG_DWORD);
  // The bytes of 0x01020304 in little-endian order, lowest first.
  EXPECT_EQ(data, (std::vector<UCHAR>{4, 3, 2, 1}));
}

TEST(Registry, AccessRightsOfTheHandleAreChecked) {
  kregistry::CreateKeyPath(kSoftware);
  HANDLE readOnly = nullptr;
  ASSERT_EQ(Open(&readOnly, kSoftware.c_str(), KEY_READ), STATUS_SUCCESS);
  const UCHAR byte = 1;
  EXPECT_EQ(Set(readOnly, u"V", REG_BINARY, &byte, 1), STATUS_ACCESS_DENIED);
  HANDLE child = nullptr;
  // The right to create a subkey is taken from the root handle, so asking for full access to the
  // child does not help. The check after it shows that the refused call left no key behind.
  EXPECT_EQ(Create(&child, u"New", readOnly), STATUS_ACCESS_DENIED);
  EXPECT_FALSE(kregistry::KeyExists(kSoftware + u"\\New"));
  HANDLE writeOnly = nullptr;
  // The reverse case: this handle may set values but not read them, so the value it has just
  // written cannot be queried through it.
  ASSERT_EQ(Open(&writeOnly, kSoftware.c_str(), KEY_SET_VALUE), STATUS_SUCCESS);
  EXPECT_EQ(Set(writeOnly, u"V", REG_BINARY, &byte, 1), STATUS_SUCCESS);
  std::vector<UCHAR> buffer(32);
  ULONG result;
  EXPECT_EQ(Query(writeOnly, u"V", buffer, &result), STATUS_ACCESS_DENIED);
  ZwClose(readOnly);
  ZwClose(writeOnly);
}

TEST(Registry, InjectedFailuresHitTheNamedCallsOnly) {
  kregistry::CreateKeyPath(kSoftware + u"\\A");
  kregistry::CreateKeyPath(kSoftware + u"\\B");
  // Armed for two calls on a key named "a", matched without regard to case. Opening B neither
  // fails nor uses up the count. The open of A takes the first failure and the create of A the
  // second, as Create counts as an Open operation here, so the third call succeeds.
  kregistry::FailNext(kregistry::Operation::Open, u"a", STATUS_ACCESS_DENIED, 2);
  HANDLE key = nullptr;
  EXPECT_EQ(Open(&key, u"\\Registry\\Machine\\SOFTWARE\\B"), STATUS_SUCCESS);
  ZwClose(key);
  EXPECT_EQ(Open(&key, u"\\Registry\\Machine\\SOFTWARE\\A"), STATUS_ACCESS_DENIED);
  EXPECT_EQ(Create(&key, u"\\Registry\\Machine\\SOFTWARE\\A"), STATUS_ACCESS_DENIED);
  ASSERT_EQ(Open(&key, u"\\Registry\\Machine\\SOFTWARE\\A"), STATUS_SUCCESS) << "the count is used up";

  const UCHAR byte = 7;
  // A null name stands for any value, and with no count given the failure hits one call.
  kregistry::FailNext(kregistry::Operation::Set, nullptr, STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(Set(key, u"V", REG_BINARY, &byte, 1), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(Set(key, u"V", REG_BINARY, &byte, 1), STATUS_SUCCESS);
  // A count of -1 does not run out: the query keeps failing until ClearFailures.
  kregistry::FailNext(kregistry::Operation::Query, u"V", STATUS_UNSUCCESSFUL, -1);
  std::vector<UCHAR> buffer(32);
  ULONG result;
  EXPECT_EQ(Query(key, u"V", buffer, &result), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(Query(key, u"V", buffer, &result), STATUS_UNSUCCESSFUL);
  kregistry::ClearFailures();
  EXPECT_EQ(Query(key, u"V", buffer, &result), STATUS_SUCCESS);
  ZwClose(key);
}

class DeviceKeys : public testing::Test {
 protected:
  // Builds a two-level stack with fdo attached on top of pdo. It is left unbound on purpose, so a
  // test can look at the state before BindDevice.
  void SetUp() override {
    driver = kdevice::CreateDriverObject(u"\\Driver\\Test");
    ASSERT_EQ(IoCreateDevice(driver, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &pdo), STATUS_SUCCESS);
    ASSERT_EQ(IoCreateDevice(driver, 0, nullptr, FILE_DEVICE_KS, 0, FALSE, &fdo), STATUS_SUCCESS);
    IoAttachDeviceToDeviceStack(fdo, pdo);
  }
  void TearDown() override {
    // Either pointer may be null, because some tests delete the devices themselves and clear the
    // pointers. The driver object goes last, after the devices made from it.
    if (fdo != nullptr) IoDeleteDevice(fdo);
    if (pdo != nullptr) IoDeleteDevice(pdo);
    kdevice::DeleteDriverObject(driver);
  }
  PDRIVER_OBJECT driver = nullptr;
  PDEVICE_OBJECT pdo = nullptr;
  PDEVICE_OBJECT fdo = nullptr;
  const std::u16string instance = u"USB\\VID_1234&PID_5678\\6&2B&0&1";
  const std::vector<std::u16string> ids = {u"USB\\VID_1234&PID_5678&REV_0100", u"USB\\VID_1234&PID_5678"};
};

TEST_F(DeviceKeys, BoundStackHasHardwareDriverAndProfileKeys) {
  HANDLE key = nullptr;
  // Before the binding there is no key to open, and the call says so with an invalid request.
  EXPECT_EQ(IoOpenDeviceRegistryKey(fdo, PLUGPLAY_REGKEY_DRIVER, KEY_ALL_ACCESS, &key), STATUS_INVALID_DEVICE_REQUEST);
  ASSERT_EQ(kregistry::BindDevice(pdo, instance, ids), STATUS_SUCCESS);
  // The binding was made on pdo but is asked for through fdo, so the lookup has to reach the
  // bottom of the stack. The first device bound gets number 0000 in the media class.
  const std::u16string driverKey = kregistry::DriverKeyPath(fdo);
  EXPECT_EQ(driverKey, std::u16string(kregistry::kMediaClassPath) + u"\\0000");

  ASSERT_EQ(IoOpenDeviceRegistryKey(fdo, PLUGPLAY_REGKEY_DRIVER, KEY_ALL_ACCESS, &key), STATUS_SUCCESS);
  const ULONG one = 1;
  ASSERT_EQ(Set(key, u"Marker", REG_DWORD, &one, 4), STATUS_SUCCESS);
  ZwClose(key);
  // The value was written through a device handle and is read by full path, which proves that both
  // lead to the same key. The hardware key is checked the same way below.
  EXPECT_TRUE(kregistry::GetValue(driverKey, u"Marker", nullptr, nullptr));

  ASSERT_EQ(IoOpenDeviceRegistryKey(pdo, PLUGPLAY_REGKEY_DEVICE, KEY_ALL_ACCESS, &key), STATUS_SUCCESS);
  ASSERT_EQ(Set(key, u"SelectiveSuspendEnabled", REG_DWORD, &one, 4), STATUS_SUCCESS);
  ZwClose(key);
  EXPECT_TRUE(kregistry::GetValue(kregistry::kEnumPath + instance + u"\\Device Parameters",
                                  u"SelectiveSuspendEnabled", nullptr, nullptr));

  // The hardware-profile key's own name is the last part of the instance id.
  ASSERT_EQ(IoOpenDeviceRegistryKey(fdo, PLUGPLAY_REGKEY_DEVICE | PLUGPLAY_REGKEY_CURRENT_HWPROFILE, KEY_READ, &key),
            STATUS_SUCCESS);
  std::vector<UCHAR> buffer(128);
  ULONG result = 0;
  ASSERT_EQ(ZwQueryKey(key, KeyBasicInformation, buffer.data(), 128, &result), STATUS_SUCCESS);
  const auto* basic = reinterpret_cast<const KEY_BASIC_INFORMATION*>(buffer.data());
  // NameLength is in bytes and the name has no closing zero, so the length is halved and passed
  // along.
  EXPECT_EQ(std::u16string(basic->Name, basic->NameLength / 2), u"6&2B&0&1");
  // 20 bytes hold the fixed part but only some of the name, an overflow; 8 bytes do not even hold
  // the fixed part. The name's 8 characters make the 16 bytes in the size reported.
  EXPECT_EQ(ZwQueryKey(key, KeyBasicInformation, buffer.data(), 20, &result), STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(result, kKeyBasicHeaderBytes + 16);
  EXPECT_EQ(ZwQueryKey(key, KeyBasicInformation, buffer.data(), 8, &result), STATUS_BUFFER_TOO_SMALL);
  ZwClose(key);
}

TEST_F(DeviceKeys, HardwareIdPropertyFollowsTheSizeRules) {
  ASSERT_EQ(kregistry::BindDevice(pdo, instance, ids), STATUS_SUCCESS);
  // The ids form one list: each has its own closing zero and one more ends the list. Here that is
  // 30 + 1 + 21 + 1 + 1 = 54 characters, or 108 bytes.
  const ULONG needed = static_cast<ULONG>((ids[0].size() + 1 + ids[1].size() + 1 + 1) * sizeof(WCHAR));
  ULONG result = 0;
  EXPECT_EQ(IoGetDeviceProperty(fdo, DevicePropertyHardwareID, 0, nullptr, &result), STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(result, needed);
  std::vector<WCHAR> buffer(needed / 2);
  ASSERT_EQ(IoGetDeviceProperty(fdo, DevicePropertyHardwareID, needed, buffer.data(), &result), STATUS_SUCCESS);
  EXPECT_EQ(std::u16string(buffer.data()), ids[0]);
  // The second id starts right behind the first one's zero, at character 31.
  EXPECT_EQ(std::u16string(buffer.data() + ids[0].size() + 1), ids[1]);
  EXPECT_EQ(IoGetDeviceProperty(fdo, DevicePropertyDeviceDescription, needed, buffer.data(), &result),
            STATUS_OBJECT_NAME_NOT_FOUND);
}

TEST_F(DeviceKeys, RestartedDriverFindsItsValuesAfterSaveAndLoad) {
  ASSERT_EQ(kregistry::BindDevice(pdo, instance, ids), STATUS_SUCCESS);
  HANDLE key = nullptr;
  ASSERT_EQ(IoOpenDeviceRegistryKey(fdo, PLUGPLAY_REGKEY_DRIVER, KEY_ALL_ACCESS, &key), STATUS_SUCCESS);
  HANDLE settings = nullptr;
  ASSERT_EQ(Create(&settings, u"Settings", key), STATUS_SUCCESS);
  // Bytes that a text format could trip over: a percent sign, a line feed and a zero. The value
  // names below carry a space, a percent sign and a line feed for the same reason.
  const UCHAR odd[] = {0x25, 0x0A, 0x00};
  ASSERT_EQ(Set(settings, u"Unit05_ 1_0", REG_BINARY, odd, 3), STATUS_SUCCESS);
  ASSERT_EQ(Set(settings, u"Line%\nBreak", REG_SZ, odd, 0), STATUS_SUCCESS);
  // Sets the unnamed value, with two bytes under a four-byte type. The size is not held against
  // the type, and both bytes must survive the load.
  ASSERT_EQ(Set(settings, nullptr, REG_DWORD, odd, 2), STATUS_SUCCESS);
  ZwClose(settings);
  ZwClose(key);
  const std::string saved = kregistry::Save();

  // The device goes away and the registry with it; a new stack for the same instance comes back.
  IoDeleteDevice(fdo);
  IoDeleteDevice(pdo);
  // Keeps TearDown from deleting them a second time. Only pdo is made again, so fdo stays null to
  // the end.
  fdo = pdo = nullptr;
  // Empties the registry, so that whatever is found below can only have come from the saved text.
  kregistry::Reset();
  ASSERT_TRUE(kregistry::Load(saved));
  ASSERT_EQ(IoCreateDevice(driver, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &pdo), STATUS_SUCCESS);
  ASSERT_EQ(kregistry::BindDevice(pdo, instance, ids), STATUS_SUCCESS);
  // Binding the same instance again must lead back to its old driver key. With a fresh number the
  // settings would not be found under this path.
  const std::u16string settingsPath = kregistry::DriverKeyPath(pdo) + u"\\Settings";
  ULONG type = 0;
  std::vector<UCHAR> data;
  ASSERT_TRUE(kregistry::GetValue(settingsPath, u"UNIT05_ 1_0", &type, &data));
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(data, std::vector<UCHAR>(odd, odd + 3));
  ASSERT_TRUE(kregistry::GetValue(settingsPath, u"line%\nbreak", &type, &data));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_TRUE(data.empty());
  ASSERT_TRUE(kregistry::GetValue(settingsPath, u"", &type, &data));
  EXPECT_EQ(data.size(), 2u);
  // Saving once more gives the same text, so neither the load nor the second binding changed
  // anything.
  EXPECT_EQ(kregistry::Save(), saved);
  EXPECT_FALSE(kregistry::Load("not a registry"));
}

TEST_F(DeviceKeys, MachinePathsOpenWhereTheyExistOnly) {
  ASSERT_EQ(kregistry::BindDevice(pdo, instance, ids), STATUS_SUCCESS);
  HANDLE key = nullptr;
  ASSERT_EQ(IoOpenDeviceRegistryKey(pdo, PLUGPLAY_REGKEY_DEVICE, KEY_ALL_ACCESS, &key), STATUS_SUCCESS);
  ZwClose(key);
  const std::u16string current = kregistry::kEnumPath + instance + u"\\Device Parameters";
  // The older tree is a place of its own, not another name for the current one: it stays missing
  // until the test creates it.
  const std::u16string older = u"\\Registry\\Machine\\Enum\\" + instance + u"\\Device Parameters";
  EXPECT_EQ(Open(&key, current.c_str(), KEY_READ), STATUS_SUCCESS);
  ZwClose(key);
  EXPECT_EQ(Open(&key, older.c_str(), KEY_READ), STATUS_OBJECT_NAME_NOT_FOUND);
  kregistry::CreateKeyPath(older);
  EXPECT_EQ(Open(&key, older.c_str(), KEY_READ), STATUS_SUCCESS) << "the older tree, once a test makes it";
  ZwClose(key);
}

TEST_F(DeviceKeys, DeletedDeviceObjectIsNoLongerBound) {
  ASSERT_EQ(kregistry::BindDevice(pdo, instance, ids), STATUS_SUCCESS);
  // Deleting the devices must drop their binding too. The new pdo then answers like one that was
  // never bound, although the keys of the old instance were not removed by the test.
  IoDeleteDevice(fdo);
  IoDeleteDevice(pdo);
  fdo = pdo = nullptr;
  ASSERT_EQ(IoCreateDevice(driver, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &pdo), STATUS_SUCCESS);
  HANDLE key = nullptr;
  EXPECT_EQ(IoOpenDeviceRegistryKey(pdo, PLUGPLAY_REGKEY_DRIVER, KEY_READ, &key), STATUS_INVALID_DEVICE_REQUEST)
      << "a new object at the same address must not inherit the old binding";
}

}  // namespace
