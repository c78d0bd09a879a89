#pragma once
// Port-class registry access: a registry key object over the kernel's key handles, the keys of a
// device (driver, hardware, hardware profile) and the device-property query.

#include "portcls/unknown.h"

// {B8359B55-B1F3-42BC-9A3E-999C181FCB17}
inline constexpr GUID IID_IRegistryKey = {0xB8359B55, 0xB1F3, 0x42BC, {0x9A, 0x3E, 0x99, 0x9C, 0x18, 0x1F, 0xCB, 0x17}};

// An open registry key; released, it closes its handle. The queries follow the kernel's size rules.
struct IRegistryKey : IUnknown {
  virtual NTSTATUS QueryKey(KEY_INFORMATION_CLASS infoClass, PVOID information, ULONG length,
                            ULONG* resultLength) = 0;
  virtual NTSTATUS QueryValueKey(PUNICODE_STRING valueName, KEY_VALUE_INFORMATION_CLASS infoClass,
                                 PVOID information, ULONG length, ULONG* resultLength) = 0;
  virtual NTSTATUS SetValueKey(PUNICODE_STRING valueName, ULONG type, PVOID data, ULONG dataSize) = 0;
  // Opens the subkey, creating it when missing.
  virtual NTSTATUS NewSubKey(IRegistryKey** subKey, PUNKNOWN outerUnknown, ACCESS_MASK access,
                             PUNICODE_STRING subKeyName, ULONG createOptions, ULONG* disposition) = 0;
};
using PREGISTRYKEY = IRegistryKey*;

enum : ULONG {
  GeneralRegistryKey = 0,    // the key the object attributes name, created when missing
  DeviceRegistryKey = 1,     // the device's "Device Parameters"
  DriverRegistryKey = 2,     // the driver (software) key
  HwProfileRegistryKey = 3,  // the device's key in the current hardware profile
};

// `deviceObject` is any device object of the device's stack (the adapter's device object).
NTSTATUS PcNewRegistryKey(IRegistryKey** registryKey, PUNKNOWN outerUnknown, ULONG keyType, ACCESS_MASK access,
                          PVOID deviceObject, PVOID subDevice, OBJECT_ATTRIBUTES* attributes, ULONG createOptions,
                          ULONG* disposition);

NTSTATUS PcGetDeviceProperty(PVOID deviceObject, DEVICE_REGISTRY_PROPERTY property, ULONG bufferLength, PVOID buffer,
                             ULONG* resultLength);
