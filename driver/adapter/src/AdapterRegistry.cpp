// What the adapter keeps in the device's hardware key: the friendly name and manufacturer from the
// device's strings, and the selective-suspend settings under "Device Parameters". The keys are found
// from the device's hardware ids and its instance name; paths are built with a bounded formatter and
// the hardware-id list is walked within its length.

#include <algorithm>
#include <cstring>

#include "adapter/AdapterCommon.h"
#include "usb/usbdlib.h"

namespace {

constexpr ULONG kTempTag = MakeTag("Temp");
constexpr ULONG kManufacturerTag = MakeTag("str ");
constexpr ULONG kStringBufferBytes = 256;
constexpr ULONG kStringAllocationBytes = 260;
constexpr ULONG kStringHeaderBytes = 2;
constexpr USHORT kEnglish = 0x0409;
constexpr ULONG kPathChars = 512;
constexpr ULONG kNameChars = 256;
constexpr ULONG kKeyInformationBytes = kKeyBasicHeaderBytes + kNameChars * sizeof(WCHAR);
constexpr WCHAR kIdSeparator = u',';

constexpr ULONG kValueDeviceDesc = 0;
constexpr ULONG kValueManufacturer = 8;
constexpr ULONG kValueFriendlyName = 9;
constexpr ULONG kSettingSuspended = 0;
constexpr ULONG kSettingEnabled = 1;

// Vendor whose manufacturer string is written only for two of its products.
constexpr USHORT kQuietVendor = 0xE4B6;
constexpr USHORT kQuietVendorProducts[] = {0x3A21, 0x3A22};

constexpr const WCHAR* kHardwarePaths[] = {u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Enum\\%s\\%s%s%s",
                                           u"\\Registry\\Machine\\Enum\\%s\\%s%s%s"};

const WCHAR* ValueName(ULONG code) {
  switch (code) {
    case kValueDeviceDesc: return u"DeviceDesc";
    case kValueManufacturer: return u"Mfg";
    case kValueFriendlyName: return u"FriendlyName";
    default: return nullptr;
  }
}

const WCHAR* SettingName(ULONG code) {
  switch (code) {
    case kSettingSuspended: return u"DeviceSelectiveSuspended";
    case kSettingEnabled: return u"SelectiveSuspendEnabled";
    default: return nullptr;
  }
}

// Pool text of `chars` characters plus a terminator, zeroed; freed by its owner.
struct PoolText {
  explicit PoolText(SIZE_T chars)
      : text(static_cast<WCHAR*>(ExAllocatePoolWithTag(PagedPool, (chars + 1) * sizeof(WCHAR), kTempTag))),
        capacity(chars) {
    if (text != nullptr) std::memset(text, 0, (chars + 1) * sizeof(WCHAR));
  }
  ~PoolText() {
    if (text != nullptr) ExFreePoolWithTag(text, kTempTag);
  }
  PoolText(const PoolText&) = delete;
  PoolText& operator=(const PoolText&) = delete;
  WCHAR* text;
  SIZE_T capacity;
};

// The device's hardware-id list (REG_MULTI_SZ) into `ids`, sized by `HardwareIdUnits`; *units: the
// code units that arrived.
NTSTATUS HardwareIdUnits(PDEVICE_OBJECT device, ULONG* units) {
  ULONG needed = 0;
  const NTSTATUS status = IoGetDeviceProperty(device, DevicePropertyHardwareID, 0, nullptr, &needed);
  *units = needed / sizeof(WCHAR);
  if (status == STATUS_BUFFER_TOO_SMALL) return STATUS_SUCCESS;
  return NT_SUCCESS(status) ? STATUS_OBJECT_NAME_NOT_FOUND : status;
}

NTSTATUS ReadHardwareIds(PDEVICE_OBJECT device, PoolText* ids, ULONG* units) {
  if (ids->text == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  ULONG bytes = 0;
  const NTSTATUS status =
      IoGetDeviceProperty(device, DevicePropertyHardwareID, static_cast<ULONG>(ids->capacity * sizeof(WCHAR)),
                          ids->text, &bytes);
  *units = std::min<ULONG>(bytes / sizeof(WCHAR), static_cast<ULONG>(ids->capacity));
  return status;
}

// The instance name: the name of the device's current-hardware-profile key.
NTSTATUS ReadInstanceName(PDEVICE_OBJECT device, PoolText* name) {
  HANDLE key = nullptr;
  NTSTATUS status = IoOpenDeviceRegistryKey(device, PLUGPLAY_REGKEY_DEVICE | PLUGPLAY_REGKEY_CURRENT_HWPROFILE,
                                            KEY_READ, &key);
  if (!NT_SUCCESS(status)) return status;
  auto* info = static_cast<KEY_BASIC_INFORMATION*>(ExAllocatePoolWithTag(PagedPool, kKeyInformationBytes, kTempTag));
  ULONG length = 0;
  status = info != nullptr ? ZwQueryKey(key, KeyBasicInformation, info, kKeyInformationBytes, &length)
                           : STATUS_INSUFFICIENT_RESOURCES;
  if (NT_SUCCESS(status)) {
    const SIZE_T chars = std::min<SIZE_T>(info->NameLength / sizeof(WCHAR), name->capacity);
    std::memcpy(name->text, info->Name, chars * sizeof(WCHAR));
  }
  if (info != nullptr) ExFreePoolWithTag(info, kTempTag);
  ZwClose(key);
  return status;
}

NTSTATUS OpenKey(const WCHAR* path, ACCESS_MASK access, HANDLE* key) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, path);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  return ZwOpenKey(key, access, &attributes);
}

// Calls `action` with the hardware key (or its `subkey`) of each hardware id of the device that
// opens, the newer path first. With `firstOnly` the walk ends at the first key the action succeeds
// with. The status: the last action's, or STATUS_OBJECT_NAME_NOT_FOUND when no key opened.
template <typename Action>
NTSTATUS ForEachHardwareKey(PDEVICE_OBJECT device, const WCHAR* subkey, ACCESS_MASK access, bool firstOnly,
                            Action action) {
  ULONG units = 0;
  NTSTATUS status = HardwareIdUnits(device, &units);
  if (!NT_SUCCESS(status)) return status;
  PoolText ids(units);
  status = ReadHardwareIds(device, &ids, &units);
  PoolText instance(kNameChars);
  PoolText id(kNameChars);
  PoolText path(kPathChars);
  if (NT_SUCCESS(status)) status = instance.text != nullptr && id.text != nullptr && path.text != nullptr
                                       ? ReadInstanceName(device, &instance)
                                       : STATUS_INSUFFICIENT_RESOURCES;
  if (!NT_SUCCESS(status)) return status;
  status = STATUS_OBJECT_NAME_NOT_FOUND;
  for (ULONG at = 0, index = 0; at < units && ids.text[at] != 0; ++index) {
    ULONG length = 0;
    while (at + length < units && ids.text[at + length] != 0) ++length;
    ULONG kept = std::min<ULONG>(length, static_cast<ULONG>(id.capacity));
    for (ULONG i = 0; index == 0 && i < kept; ++i)
      if (ids.text[at + i] == kIdSeparator) kept = i;
    std::memset(id.text, 0, (id.capacity + 1) * sizeof(WCHAR));
    std::memcpy(id.text, ids.text + at, kept * sizeof(WCHAR));
    at += length + 1;
    for (const WCHAR* format : kHardwarePaths) {
      const bool withSubkey = subkey != nullptr;
      if (!NT_SUCCESS(RtlStringCchPrintfW(path.text, path.capacity + 1, format, id.text, instance.text,
                                          withSubkey ? u"\\" : u"", withSubkey ? subkey : u"")))
        continue;
      HANDLE key = nullptr;
      if (!NT_SUCCESS(OpenKey(path.text, access, &key))) continue;
      status = action(key);
      ZwClose(key);
      if (firstOnly && NT_SUCCESS(status)) return status;
      break;
    }
  }
  return status;
}

}  // namespace

void CAdapterCommon::UpdateFriendlyName() {
  if (m_ProductIndex != 0) WriteStringValue(m_ProductIndex, kValueFriendlyName, kUsbTag);
  bool manufacturer = m_VendorId != kQuietVendor;
  for (USHORT product : kQuietVendorProducts)
    if (m_VendorId == kQuietVendor && m_ProductId == product) manufacturer = true;
  // String 0 is the language list, never a name.
  if (manufacturer && m_ManufacturerIndex != 0) WriteStringValue(m_ManufacturerIndex, kValueManufacturer, kManufacturerTag);
}

void CAdapterCommon::WriteStringValue(UCHAR index, ULONG code, ULONG tag) {
  WCHAR text[kFriendlyNameMaxChars + 1] = {};
  ULONG units = 0;
  if (NT_SUCCESS(ReadStringText(index, tag, kFriendlyNameMaxChars, text, &units)))
    WriteHardwareValue(code, text, (units + 1) * sizeof(WCHAR));
}

// String descriptor `index` (language 0x0409, a 256-byte reply) as text of at most `maxUnits` code
// units without trailing blanks, zero-terminated in `text` (maxUnits + 1 units). Only code units
// inside both the string's bLength and the reply count; below 2 bytes there is no string.
NTSTATUS CAdapterCommon::ReadStringText(UCHAR index, ULONG tag, ULONG maxUnits, WCHAR* text, ULONG* units) {
  *units = 0;
  text[0] = 0;
  auto* buffer = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, kStringAllocationBytes, tag));
  if (buffer == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  std::memset(buffer, 0, kStringAllocationBytes);
  URB urb{};
  UsbBuildGetDescriptorRequest(&urb, sizeof(URB_CONTROL_DESCRIPTOR_REQUEST), USB_STRING_DESCRIPTOR_TYPE, index,
                               kEnglish, buffer, nullptr, kStringBufferBytes, nullptr);
  NTSTATUS status = SubmitUrbSync(&urb);
  const ULONG bytes = std::min<ULONG>(std::min<ULONG>(urb.UrbControlDescriptorRequest.TransferBufferLength, buffer[0]),
                                      kStringBufferBytes);
  if (NT_SUCCESS(status) && bytes < kStringHeaderBytes) status = STATUS_UNSUCCESSFUL;
  if (NT_SUCCESS(status)) {
    ULONG count = std::min<ULONG>((bytes - kStringHeaderBytes) / sizeof(WCHAR), maxUnits);
    std::memcpy(text, buffer + kStringHeaderBytes, count * sizeof(WCHAR));
    while (count > 0 && text[count - 1] == u' ') --count;
    text[count] = 0;
    *units = count;
  }
  ExFreePoolWithTag(buffer, tag);
  return status;
}

NTSTATUS CAdapterCommon::WriteHardwareValue(ULONG code, const WCHAR* text, ULONG bytes) {
  const WCHAR* name = ValueName(code);
  if (name == nullptr) return STATUS_INVALID_PARAMETER;
  return ForEachHardwareKey(m_PhysicalDevice, nullptr, KEY_WRITE, false, [&](HANDLE key) {
    UNICODE_STRING valueName;
    RtlInitUnicodeString(&valueName, name);
    return ZwSetValueKey(key, &valueName, 0, REG_SZ, const_cast<WCHAR*>(text), bytes);
  });
}

NTSTATUS CAdapterCommon::ReadSelectiveSuspendSetting(ULONG code, ULONG size, PVOID buffer) {
  const WCHAR* name = SettingName(code);
  if (name == nullptr || buffer == nullptr) return STATUS_INVALID_PARAMETER;
  const ULONG infoBytes = kKeyValuePartialHeaderBytes + size;
  auto* info =
      static_cast<KEY_VALUE_PARTIAL_INFORMATION*>(ExAllocatePoolWithTag(PagedPool, infoBytes, kTempTag));
  if (info == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  const NTSTATUS status = ForEachHardwareKey(m_PhysicalDevice, u"Device Parameters", KEY_READ, true, [&](HANDLE key) {
    UNICODE_STRING valueName;
    RtlInitUnicodeString(&valueName, name);
    ULONG length = 0;
    NTSTATUS read = ZwQueryValueKey(key, &valueName, KeyValuePartialInformation, info, infoBytes, &length);
    if (read == STATUS_BUFFER_OVERFLOW || (NT_SUCCESS(read) && info->DataLength > size)) return STATUS_UNSUCCESSFUL;
    if (NT_SUCCESS(read)) std::memcpy(buffer, info->Data, info->DataLength);
    return read;
  });
  ExFreePoolWithTag(info, kTempTag);
  return status;
}
