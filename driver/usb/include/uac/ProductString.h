#pragma once
// The product string of a Class 1 headset, as the device factory and the device classes read it:
// string descriptor 0x50, else 0x32, in English. The device classes are chosen and configured by its
// first code units, and a variant-D headset carries its one-byte sub-model code in it.

#include "common/UsbDeviceAccess.h"

constexpr ULONG kProductStringBytes = 104;  // the buffer the string is read into
constexpr ULONG kProductStringUnits = (kProductStringBytes - 2) / sizeof(WCHAR) - 1;

struct ProductString {
  WCHAR text[kProductStringUnits + 1];  // zero-terminated
  ULONG units;                           // code units before the terminator
};

// Reads string 0x50, else 0x32, into `product` (zeroed first). Only the code units inside both the
// string's bLength and the bytes that arrived count; a bLength below 2 gives an empty string. The
// status of the last read: a failure means neither string exists.
NTSTATUS ReadProductString(IUsbDeviceAccess* usb, ProductString* product);

bool ProductStartsWith(const ProductString& product, const char16_t* prefix);

// The sub-model code of a variant-D headset: the decimal digit after its "DVR845" prefix; 0 when
// the string does not begin with that prefix or no digit follows it.
UCHAR ProductSubModel(const ProductString& product);
