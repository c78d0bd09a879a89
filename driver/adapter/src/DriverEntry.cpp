// The driver entry and the add-device routine.

#include "adapter/DriverEntry.h"

#include "adapter/AsioPrivate.h"
#include "common/AdapterExtension.h"
#include "kernel/version.h"
#include "portcls/adapter.h"

namespace {

// Registers one private interface on the physical device; TRUE in *registered when the link exists.
NTSTATUS RegisterInterface(PDEVICE_OBJECT physicalDevice, const GUID& interfaceClass, const WCHAR* reference,
                           UNICODE_STRING* link, UCHAR* registered) {
  UNICODE_STRING referenceString;
  RtlInitUnicodeString(&referenceString, reference);
  const NTSTATUS status = IoRegisterDeviceInterface(physicalDevice, &interfaceClass, &referenceString, link);
  if (NT_SUCCESS(status)) *registered = TRUE;
  return status;
}

// Takes back what a failed add-device made: the interface links, the adapter device and the
// reference on the lower device.
void UndoAddDevice(PDEVICE_OBJECT device, ADAPTER_EXTENSION* extension, PDEVICE_OBJECT lowerDevice) {
  if (extension != nullptr && extension->EnumerationLinkRegistered) {
    RtlFreeUnicodeString(&extension->EnumerationLink);
    extension->EnumerationLinkRegistered = FALSE;
  }
  if (device != nullptr) {
    IoDetachDevice(lowerDevice);
    IoDeleteDevice(device);
  }
  ObDereferenceObject(lowerDevice);
}

}  // namespace

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
  if (!RtlIsNtDdiVersionAvailable(NTDDI_WINXP)) return STATUS_UNSUCCESSFUL;
  const NTSTATUS status = PcInitializeAdapterDriver(driver, registryPath, AddDevice);
  if (NT_SUCCESS(status)) {
    driver->MajorFunction[IRP_MJ_PNP] = DispatchPnp;
    driver->MajorFunction[IRP_MJ_CREATE] = DispatchCreate;
    driver->MajorFunction[IRP_MJ_CLOSE] = DispatchClose;
    driver->MajorFunction[IRP_MJ_CLEANUP] = DispatchCleanup;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchDeviceControl;
  }
  return status;
}

NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT physicalDevice) {
  // The device below ours, taken before the adapter device is attached on top of it.
  PDEVICE_OBJECT lowerDevice = IoGetAttachedDeviceReference(physicalDevice);
  NTSTATUS status = PcAddAdapterDevice(driver, physicalDevice, StartDevice, kMaxSubdevices, kAdapterDeviceExtensionSize);
  if (!NT_SUCCESS(status)) {
    ObDereferenceObject(lowerDevice);
    return status;
  }
  // The adapter device is the driver's newest device.
  PDEVICE_OBJECT device = driver->DeviceObject;
  status = InitializeAdapterExtension(device);
  ADAPTER_EXTENSION* extension = NT_SUCCESS(status) ? GetAdapterExtension(device) : nullptr;
  if (extension != nullptr) {
    extension->FunctionDevice = device;
    extension->LowerDevice = lowerDevice;
    extension->PhysicalDevice = physicalDevice;
    // A missing enumeration interface does not stop the device; a missing low-latency one does.
    RegisterInterface(physicalDevice, GUID_DVENUM_PRIVATE_INTERFACE, kEnumerationReference,
                      &extension->EnumerationLink, &extension->EnumerationLinkRegistered);
    status = RegisterInterface(physicalDevice, asio::kInterfaceClass, asio::kReferenceString,
                               &extension->LowLatencyLink, &extension->LowLatencyLinkRegistered);
  }
  if (!NT_SUCCESS(status)) UndoAddDevice(device, extension, lowerDevice);
  return status;
}
