// The PnP dispatch routine: every request but start first cancels a pending selective-suspend
// request; surprise removal stops the entities, uninstalls the wave filters and disables the
// interfaces; removal also frees the interface links, lets the port-class library drop the device's
// registrations, dereferences the lower device and releases the adapter.

#include "adapter/AdapterCommon.h"
#include "adapter/DriverEntry.h"
#include "adapter/AsioPrivate.h"
#include "common/AdapterExtension.h"
#include "common/StreamEngineInterface.h"
#include "portcls/adapter.h"

namespace {

// The low-latency interface stops streaming and completes a held Stop.
void LowLatencyDeviceRemoved(IAudioHal* hal) {
  CInterface<IAsioPrivate> asio(hal, IID_IAsioPrivate);
  if (asio) asio->DeviceRemoved();
}

// Stops the entities and uninstalls every engine in order until one fails.
void UninstallEngines(PDEVICE_OBJECT device, IAudioHal* hal) {
  CInterface<IUnknown> unknown(hal, IID_IUnknown);
  hal->StopEntities();
  for (ULONG i = 0; i < hal->GetEngineCount(); ++i) {
    IStreamEngine* engine = nullptr;
    NTSTATUS status = hal->GetEngine(i, &engine);
    if (NT_SUCCESS(status)) status = engine->Uninstall(device, nullptr, unknown.Get());
    if (!NT_SUCCESS(status)) {
      DbgPrint("Remove Miniport Failed StreamEngine ulIdx = %d\n", i);
      break;
    }
  }
}

void DisableInterfaces(ADAPTER_EXTENSION* extension) {
  if (extension->LowLatencyEnabled) {
    IoSetDeviceInterfaceState(&extension->LowLatencyLink, FALSE);
    extension->LowLatencyEnabled = FALSE;
  }
  if (extension->EnumerationEnabled) {
    IoSetDeviceInterfaceState(&extension->EnumerationLink, FALSE);
    extension->EnumerationEnabled = FALSE;
  }
}

void FreeLinks(ADAPTER_EXTENSION* extension) {
  if (extension->LowLatencyLinkRegistered) {
    RtlFreeUnicodeString(&extension->LowLatencyLink);
    extension->LowLatencyLinkRegistered = FALSE;
  }
  if (extension->EnumerationLinkRegistered) {
    RtlFreeUnicodeString(&extension->EnumerationLink);
    extension->EnumerationLinkRegistered = FALSE;
  }
}

NTSTATUS Remove(PDEVICE_OBJECT device, PIRP irp, ADAPTER_EXTENSION* extension) {
  DisableInterfaces(extension);
  FreeLinks(extension);
  IAudioHal* hal = extension->Adapter;
  if (hal != nullptr) {
    LowLatencyDeviceRemoved(hal);
    UninstallEngines(device, hal);
  }
  // The port-class library deletes the adapter device with its extension: what the removal still
  // needs is taken out first, and the adapter pointer is cleared before its reference goes.
  PDEVICE_OBJECT lowerDevice = extension->LowerDevice;
  extension->Adapter = nullptr;
  const NTSTATUS status = PcDispatchIrp(device, irp);
  if (!NT_SUCCESS(status)) {
    extension->Adapter = hal;
    return status;
  }
  if (lowerDevice != nullptr) ObDereferenceObject(lowerDevice);
  if (hal != nullptr) hal->Release();
  return status;
}

NTSTATUS SurpriseRemoval(PDEVICE_OBJECT device, PIRP irp, ADAPTER_EXTENSION* extension) {
  if (extension->Adapter != nullptr) {
    LowLatencyDeviceRemoved(extension->Adapter);
    UninstallEngines(device, extension->Adapter);
    // No property request may install a filter on a device that has left.
    CInterface<IUsbDeviceAccess> usb(extension->Adapter, IID_IUsbDeviceAccess);
    if (usb) usb->SetDevicePresent(FALSE);
  }
  const NTSTATUS status = PcDispatchIrp(device, irp);
  DisableInterfaces(extension);
  return status;
}

}  // namespace

NTSTATUS DispatchPnp(PDEVICE_OBJECT device, PIRP irp) {
  ADAPTER_EXTENSION* extension = GetAdapterExtension(device);
  if (extension == nullptr) return PcDispatchIrp(device, irp);
  const UCHAR minor = IoGetCurrentIrpStackLocation(irp)->MinorFunction;
  if (minor != IRP_MN_START_DEVICE && extension->Adapter != nullptr) extension->Adapter->CancelIdleRequest();
  switch (minor) {
    case IRP_MN_REMOVE_DEVICE:
      return Remove(device, irp, extension);
    case IRP_MN_SURPRISE_REMOVAL:
      return SurpriseRemoval(device, irp, extension);
    default:
      return PcDispatchIrp(device, irp);
  }
}
