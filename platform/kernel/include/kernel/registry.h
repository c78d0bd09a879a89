#pragma once
// The registry: one tree of keys under "\Registry", with case-insensitive key and value names and
// typed values kept byte for byte (zero-length and unterminated strings included). Devices are bound
// to an instance of the "Enum" tree, which gives them a hardware key, a "Device Parameters" key, a
// hardware-profile key and a driver (software) key under the media class. Tests inject failures per
// open, query and set, and save and reload the whole tree so that a restarted driver finds its values.

#include <string>
#include <vector>

#include "kernel/callback.h"
#include "kernel/device.h"

constexpr ULONG REG_NONE = 0;
constexpr ULONG REG_SZ = 1;
constexpr ULONG REG_EXPAND_SZ = 2;
constexpr ULONG REG_BINARY = 3;
constexpr ULONG REG_DWORD = 4;
constexpr ULONG REG_MULTI_SZ = 7;

constexpr ACCESS_MASK KEY_QUERY_VALUE = 0x0001;
constexpr ACCESS_MASK KEY_SET_VALUE = 0x0002;
constexpr ACCESS_MASK KEY_CREATE_SUB_KEY = 0x0004;
constexpr ACCESS_MASK KEY_READ = 0x20019;
constexpr ACCESS_MASK KEY_WRITE = 0x20006;
constexpr ACCESS_MASK KEY_ALL_ACCESS = 0xF003F;

constexpr ULONG REG_OPTION_NON_VOLATILE = 0;
constexpr ULONG REG_CREATED_NEW_KEY = 1;
constexpr ULONG REG_OPENED_EXISTING_KEY = 2;

enum KEY_VALUE_INFORMATION_CLASS {
  KeyValueBasicInformation = 0,
  KeyValueFullInformation = 1,
  KeyValuePartialInformation = 2,
};

// Only the partial form is answered.
struct KEY_VALUE_PARTIAL_INFORMATION {
  ULONG TitleIndex;
  ULONG Type;
  ULONG DataLength;
  UCHAR Data[1];
};
constexpr ULONG kKeyValuePartialHeaderBytes = 12;  // up to Data

enum KEY_INFORMATION_CLASS {
  KeyBasicInformation = 0,
  KeyNodeInformation = 1,
  KeyFullInformation = 2,
};

// Only the basic form is answered; Name is the key's own name (its last path component).
struct KEY_BASIC_INFORMATION {
  LARGE_INTEGER LastWriteTime;
  ULONG TitleIndex;
  ULONG NameLength;  // bytes
  WCHAR Name[1];
};
constexpr ULONG kKeyBasicHeaderBytes = 16;  // up to Name

// Absolute names begin with "\Registry\"; with a RootDirectory key handle the name is relative.
// Both need PASSIVE_LEVEL. A key opened without the access a call needs gets STATUS_ACCESS_DENIED.
NTSTATUS ZwOpenKey(HANDLE* key, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes);
// Creates the last component when missing (its parent must exist).
NTSTATUS ZwCreateKey(HANDLE* key, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes, ULONG titleIndex,
                     PUNICODE_STRING keyClass, ULONG createOptions, ULONG* disposition);
// Missing value: STATUS_OBJECT_NAME_NOT_FOUND. A buffer smaller than the fixed part:
// STATUS_BUFFER_TOO_SMALL; one that holds the fixed part but not the data: the fixed part and
// STATUS_BUFFER_OVERFLOW. *resultLength is the size the whole answer needs in both cases.
NTSTATUS ZwQueryValueKey(HANDLE key, PUNICODE_STRING valueName, KEY_VALUE_INFORMATION_CLASS infoClass,
                         PVOID information, ULONG length, ULONG* resultLength);
NTSTATUS ZwSetValueKey(HANDLE key, PUNICODE_STRING valueName, ULONG titleIndex, ULONG type, PVOID data,
                       ULONG dataSize);
// The same size rules as ZwQueryValueKey.
NTSTATUS ZwQueryKey(HANDLE key, KEY_INFORMATION_CLASS infoClass, PVOID information, ULONG length,
                    ULONG* resultLength);

constexpr ULONG PLUGPLAY_REGKEY_DEVICE = 1;   // the hardware key's "Device Parameters"
constexpr ULONG PLUGPLAY_REGKEY_DRIVER = 2;   // the driver (software) key
constexpr ULONG PLUGPLAY_REGKEY_CURRENT_HWPROFILE = 4;

// For any device object of a bound device stack. An unbound stack: STATUS_INVALID_DEVICE_REQUEST.
NTSTATUS IoOpenDeviceRegistryKey(PDEVICE_OBJECT device, ULONG keyType, ACCESS_MASK access, HANDLE* key);

enum DEVICE_REGISTRY_PROPERTY {
  DevicePropertyDeviceDescription = 0,
  DevicePropertyHardwareID = 1,
  DevicePropertyCompatibleIDs = 2,
};

// Reads the property from the device's hardware key. Too small: STATUS_BUFFER_TOO_SMALL with the
// needed size in *resultLength.
NTSTATUS IoGetDeviceProperty(PDEVICE_OBJECT device, DEVICE_REGISTRY_PROPERTY property, ULONG bufferLength,
                             PVOID buffer, ULONG* resultLength);

namespace kregistry {

// "\Registry\Machine\SYSTEM\CurrentControlSet\Enum\" and the media class key the driver keys live in.
extern const WCHAR* const kEnumPath;
extern const WCHAR* const kMediaClassPath;

// Binds the stack of `device` (its lowest device object) to the instance `instanceId` (for example
// "USB\VID_1234&PID_5678\6&1A2B3C&0&1"): creates its hardware key with "HardwareID" (REG_MULTI_SZ)
// and its driver key, reusing the driver key the instance's "Driver" value names when there is one.
// Deleting the lowest device object ends the binding.
NTSTATUS BindDevice(PDEVICE_OBJECT device, const std::u16string& instanceId,
                    const std::vector<std::u16string>& hardwareIds);
// The instance id the stack of `device` is bound to; empty when unbound.
std::u16string InstanceId(PDEVICE_OBJECT device);
// Full path of the stack's driver key; empty when unbound.
std::u16string DriverKeyPath(PDEVICE_OBJECT device);

// Test access without handles. Paths are absolute; CreateKeyPath makes every missing key.
void CreateKeyPath(const std::u16string& path);
void SetValue(const std::u16string& keyPath, const std::u16string& name, ULONG type,
              const std::vector<UCHAR>& data);
// FALSE when the key or the value does not exist.
bool GetValue(const std::u16string& keyPath, const std::u16string& name, ULONG* type, std::vector<UCHAR>* data);
bool KeyExists(const std::u16string& path);
// Names of the values of a key, in name order; empty when the key does not exist.
std::vector<std::u16string> ValueNames(const std::u16string& keyPath);
// Names of the subkeys of a key, in name order.
std::vector<std::u16string> SubKeyNames(const std::u16string& keyPath);
// Removes a key and everything below it.
void DeleteKeyTree(const std::u16string& path);

// Failure injection. `name` (case-insensitive) is the last component of the key being opened or
// created, or the value name queried or set; nullptr matches every call. count -1: until cleared.
enum class Operation { Open, Query, Set };
void FailNext(Operation operation, const WCHAR* name, NTSTATUS status, long count = 1);
void ClearFailures();

// The whole tree as text, and back. Load replaces the tree (device bindings stay).
std::string Save();
bool Load(const std::string& text);
// Empties the tree and forgets every binding.
void Reset();

}  // namespace kregistry
