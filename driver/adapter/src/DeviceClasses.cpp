// The creator table of the device classes: the one place a device class joins the factory.

#include "adapter/DeviceClasses.h"

#include "uac/Uac1Device.h"
#include "uac/Uac1DeviceD.h"
#include "uac/Uac2Device.h"

namespace {

// Ties each device class to its display name and creator function, and creates devices through
// that table. Lookups by name and by creator both go through FindDeviceClass, so a new class needs
// only a row here.
constexpr DeviceClassRow kDeviceClasses[] = {
    {DeviceClass::kGeneric, "generic Class 1", CreateUac1Device},
    {DeviceClass::kVariantA, "variant A", nullptr},
    {DeviceClass::kVariantB, "variant B", nullptr},
    {DeviceClass::kVariantC, "variant C", nullptr},
    {DeviceClass::kVariantD, "variant D", CreateUac1DeviceD},
    {DeviceClass::kClass2, "Class 2", CreateUac2Device},
};

}  // namespace

// Returns NULL for a class without a row, such as kRefused, which DeviceClassName then reports as
// "refused".
const DeviceClassRow* FindDeviceClass(DeviceClass deviceClass) {
  for (const DeviceClassRow& row : kDeviceClasses)
    if (row.deviceClass == deviceClass) return &row;
  return nullptr;
}

const char* DeviceClassName(DeviceClass deviceClass) {
  const DeviceClassRow* row = FindDeviceClass(deviceClass);
  return row != nullptr ? row->name : "refused";
}

NTSTATUS CreateDeviceOfClass(DeviceClass deviceClass, PUNKNOWN* unknown, PUNKNOWN outer, USHORT vendorId,
                             USHORT productId) {
  if (unknown == nullptr) return STATUS_INVALID_PARAMETER;
  *unknown = nullptr;
  const DeviceClassRow* row = FindDeviceClass(deviceClass);
  if (row == nullptr) return STATUS_UNSUCCESSFUL;
  // A row with a null creator, as for variants A to C, is a known class that cannot be created; a
  // class with no row fails with STATUS_UNSUCCESSFUL instead.
  if (row->creator == nullptr) return STATUS_NOT_IMPLEMENTED;
  return row->creator(unknown, outer, vendorId, productId);
}
