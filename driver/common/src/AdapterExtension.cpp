/*
 * Finds the driver's own block inside a device extension, directly behind the part reserved for
 * PortCls. InitializeAdapterExtension zeroes the block and stamps it with a signature;
 * GetAdapterExtension hands it out only when that signature is present, so initialization has to
 * come first.
 */
#include "common/AdapterExtension.h"

#include <cstring>

namespace {
constexpr ULONG kSignature = MakeTag("CvAd");

// The driver's part, when the device's extension is large enough to hold it.
ADAPTER_EXTENSION* DriverPart(PDEVICE_OBJECT deviceObject) {
  if (deviceObject == nullptr || deviceObject->DeviceExtension == nullptr) return nullptr;
  const auto* start = static_cast<const UCHAR*>(static_cast<const void*>(deviceObject));
  const auto* extension = static_cast<UCHAR*>(deviceObject->DeviceExtension);
  // The extension shares one allocation with the device object. If it starts 336 bytes in, Size
  // must be at least 336 + kAdapterDeviceExtensionSize, otherwise the block would reach past the
  // allocation.
  const SIZE_T used = static_cast<SIZE_T>(extension - start) + kAdapterDeviceExtensionSize;
  if (deviceObject->Size < used) return nullptr;
  return reinterpret_cast<ADAPTER_EXTENSION*>(static_cast<UCHAR*>(deviceObject->DeviceExtension) +
                                              PORT_CLASS_DEVICE_EXTENSION_SIZE);
}
}  // namespace

NTSTATUS InitializeAdapterExtension(PDEVICE_OBJECT deviceObject) {
  ADAPTER_EXTENSION* extension = DriverPart(deviceObject);
  if (extension == nullptr) return STATUS_INVALID_PARAMETER;
  std::memset(extension, 0, sizeof(*extension));
  extension->Signature = kSignature;
  KeInitializeMutex(&extension->Mutex, 0);
  return STATUS_SUCCESS;
}

ADAPTER_EXTENSION* GetAdapterExtension(PDEVICE_OBJECT deviceObject) {
  ADAPTER_EXTENSION* extension = DriverPart(deviceObject);
  return extension != nullptr && extension->Signature == kSignature ? extension : nullptr;
}
