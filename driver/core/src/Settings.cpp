/*
 * Reads and writes single registry values for the rest of the driver. Each access opens the driver
 * key, the Settings key and, if asked, a subkey, does its one operation and releases what it
 * opened, so no key stays open between calls. The two shorter forms only build their arguments and
 * pass through ReadWriteSetting with REG_BINARY.
 */
#include "core/Settings.h"

#include <cstring>

#include "portcls/registry.h"

namespace {

constexpr const WCHAR* kSettingsKey = u"Settings";
constexpr ULONG kQueryTag = MakeTag("hlep");
constexpr ULONG kQuerySlack = 16;  // room for the partial-information header
constexpr ULONG kIndexedNameChars = 50;

NTSTATUS OpenSubKey(IRegistryKey* parent, const WCHAR* name, IRegistryKey** key) {
  UNICODE_STRING keyName;
  RtlInitUnicodeString(&keyName, name);
  return parent->NewSubKey(key, nullptr, KEY_ALL_ACCESS, &keyName, REG_OPTION_NON_VOLATILE, nullptr);
}

// The Settings key, or the given subkey below it; both are created when missing.
NTSTATUS OpenSettingsKey(PDEVICE_OBJECT deviceObject, const WCHAR* subkey, IRegistryKey** key) {
  IRegistryKey* driverKey = nullptr;
  NTSTATUS status = PcNewRegistryKey(&driverKey, nullptr, DriverRegistryKey, KEY_ALL_ACCESS, deviceObject, nullptr,
                                     nullptr, 0, nullptr);
  if (!NT_SUCCESS(status)) return status;
  IRegistryKey* settings = nullptr;
  status = OpenSubKey(driverKey, kSettingsKey, &settings);
  // The parent is needed only for opening the key below it and is released on success and failure
  // alike.
  driverKey->Release();
  // On failure this hands back the pointer OpenSubKey left, together with the status; callers may
  // use the key only after success.
  if (!NT_SUCCESS(status) || subkey == nullptr) {
    *key = settings;
    return status;
  }
  status = OpenSubKey(settings, subkey, key);
  settings->Release();
  return status;
}

NTSTATUS ReadValue(IRegistryKey* key, UNICODE_STRING* name, PVOID buffer, ULONG size) {
  // The header before the data takes 12 bytes, so the 16 leave room for up to 4 data bytes more
  // than the caller asked for. With a size of 4 the query can thus succeed for 8 bytes of data,
  // which is why DataLength is tested again below.
  const ULONG answerBytes = size + kQuerySlack;
  auto* answer = static_cast<KEY_VALUE_PARTIAL_INFORMATION*>(ExAllocatePoolWithTag(PagedPool, answerBytes, kQueryTag));
  if (answer == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  ULONG result = 0;
  NTSTATUS status = key->QueryValueKey(name, KeyValuePartialInformation, answer, answerBytes, &result);
  if (NT_SUCCESS(status)) {
    if (answer->DataLength > size) {
      status = STATUS_UNSUCCESSFUL;
    } else {
      // Zero what the value does not cover, so a short value leaves no stale bytes behind it.
      std::memcpy(buffer, answer->Data, answer->DataLength);
      std::memset(static_cast<UCHAR*>(buffer) + answer->DataLength, 0, size - answer->DataLength);
    }
  }
  ExFreePoolWithTag(answer, kQueryTag);
  return status;
}

}  // namespace

NTSTATUS ReadWriteSetting(PDEVICE_OBJECT deviceObject, ULONG operation, const WCHAR* subkey, const WCHAR* valueName,
                          ULONG type, PVOID buffer, ULONG size) {
  // The type is checked for reads too, although only a write uses it.
  if (type != REG_SZ && type != REG_BINARY && type != REG_DWORD) return STATUS_UNSUCCESSFUL;
  if (buffer == nullptr && size != 0) return STATUS_INVALID_PARAMETER;
  IRegistryKey* key = nullptr;
  // The keys are opened before the operation is looked at, so a read can also create missing ones.
  NTSTATUS status = OpenSettingsKey(deviceObject, subkey, &key);
  if (!NT_SUCCESS(status)) return status;
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, valueName);
  if (operation == kSettingRead) status = ReadValue(key, &name, buffer, size);
  else if (operation == kSettingWrite) status = key->SetValueKey(&name, type, buffer, size);
  key->Release();
  return status;
}

NTSTATUS ReadWriteSettingByName(PDEVICE_OBJECT deviceObject, ULONG operation, PVOID buffer, ULONG size,
                                const WCHAR* valueName) {
  return ReadWriteSetting(deviceObject, operation, nullptr, valueName, REG_BINARY, buffer, size);
}

NTSTATUS ReadWriteSettingIndexed(PDEVICE_OBJECT deviceObject, ULONG operation, PVOID buffer, ULONG size,
                                 const WCHAR* prefix, ULONG index) {
  WCHAR name[kIndexedNameChars];
  // Prefix "Vol" and index 3 give "Vol3". A name that does not fit is refused, since a shortened
  // one could name a different value.
  if (!NT_SUCCESS(RtlStringCchPrintfW(name, kIndexedNameChars, u"%s%d", prefix, index)))
    return STATUS_INVALID_PARAMETER;
  return ReadWriteSetting(deviceObject, operation, nullptr, name, REG_BINARY, buffer, size);
}
