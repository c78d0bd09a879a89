#pragma once
// The device factory's choice: which USB audio device class parses a headset, from its AudioControl
// interface's protocol and its product string. The choice is a pure function; the classes are made
// through one creator table, in which a class not built yet answers STATUS_NOT_IMPLEMENTED.

#include "uac/ProductString.h"

enum class DeviceClass {
  kGeneric,   // the generic Audio Class 1 device
  kVariantA,
  kVariantB,
  kVariantC,
  kVariantD,
  kClass2,    // Audio Class 2.0
  kRefused,   // another protocol: no class parses it
};

// `product` NULL: neither product string could be read (a Class 1 device is then the generic one).
// A Class 2 protocol never looks at the string.
DeviceClass ChooseDeviceClass(UCHAR protocol, const ProductString* product);

// Makes the device aggregated into `outer` (the adapter) with one reference on its non-delegating
// IUnknown.
using DeviceCreator = NTSTATUS (*)(PUNKNOWN* unknown, PUNKNOWN outer, USHORT vendorId, USHORT productId);

struct DeviceClassRow {
  DeviceClass deviceClass;
  const char* name;        // as tools print it
  DeviceCreator creator;   // NULL: not built yet
};

// The row of a class; NULL for kRefused.
const DeviceClassRow* FindDeviceClass(DeviceClass deviceClass);
const char* DeviceClassName(DeviceClass deviceClass);
// STATUS_NOT_IMPLEMENTED for a class without a creator, STATUS_UNSUCCESSFUL for kRefused.
NTSTATUS CreateDeviceOfClass(DeviceClass deviceClass, PUNKNOWN* unknown, PUNKNOWN outer, USHORT vendorId,
                             USHORT productId);
