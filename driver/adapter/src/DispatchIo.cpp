// Create, close, cleanup and device-control dispatch: requests on files opened through the
// low-latency interface go to the adapter's IAsioPrivate; all others to the port-class library.
// Every one of them first cancels a pending selective-suspend request.

#include "DispatchRoutes.h"
#include "adapter/AsioPrivate.h"
#include "adapter/DriverEntry.h"
#include "common/AdapterExtension.h"
#include "kernel/fileobject.h"
#include "kernel/rtlstring.h"
#include "portcls/adapter.h"

namespace {

// The adapter, when the request is one on a file of the low-latency interface; NULL otherwise.
IAudioHal* LowLatencyTarget(PDEVICE_OBJECT device, PIRP irp) {
  ADAPTER_EXTENSION* extension = GetAdapterExtension(device);
  if (extension == nullptr || extension->Adapter == nullptr || irp->CurrentLocation > irp->StackCount) return nullptr;
  extension->Adapter->CancelIdleRequest();
  auto* file = static_cast<PFILE_OBJECT>(IoGetCurrentIrpStackLocation(irp)->FileObject);
  if (file == nullptr) return nullptr;
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, asio::kFileName);
  return RtlEqualUnicodeString(&file->FileName, &name, TRUE) ? extension->Adapter : nullptr;
}

PFILE_OBJECT FileOf(PIRP irp) { return static_cast<PFILE_OBJECT>(IoGetCurrentIrpStackLocation(irp)->FileObject); }

NTSTATUS Complete(PIRP irp, NTSTATUS status) {
  irp->IoStatus.Status = status;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

// Create, close and cleanup of a low-latency file: the interface's call for it, or the port-class
// library for any other file.
template <typename Call>
NTSTATUS DispatchFileRequest(PDEVICE_OBJECT device, PIRP irp, Call call) {
  IAudioHal* adapter = LowLatencyTarget(device, irp);
  if (adapter == nullptr) return PcDispatchIrp(device, irp);
  CInterface<IAsioPrivate> asio(adapter, IID_IAsioPrivate);
  NTSTATUS status = asio ? call(asio.Get(), FileOf(irp)) : STATUS_UNSUCCESSFUL;
  if (!NT_SUCCESS(status)) status = STATUS_UNSUCCESSFUL;
  irp->IoStatus.Information = 0;
  return Complete(irp, status);
}

}  // namespace

NTSTATUS DispatchCreate(PDEVICE_OBJECT device, PIRP irp) {
  return DispatchFileRequest(device, irp, [](IAsioPrivate* asio, PFILE_OBJECT file) { return asio->Open(file); });
}

NTSTATUS DispatchClose(PDEVICE_OBJECT device, PIRP irp) {
  return DispatchFileRequest(device, irp, [](IAsioPrivate* asio, PFILE_OBJECT file) { return asio->Close(file); });
}

// CLEANUP runs in the process that made the handle, so the buffers it mapped are taken down there.
NTSTATUS DispatchCleanup(PDEVICE_OBJECT device, PIRP irp) {
  return DispatchFileRequest(device, irp, [](IAsioPrivate* asio, PFILE_OBJECT file) { return asio->Cleanup(file); });
}

NTSTATUS DispatchDeviceControl(PDEVICE_OBJECT device, PIRP irp) {
  IAudioHal* adapter = LowLatencyTarget(device, irp);
  if (adapter == nullptr) return PcDispatchIrp(device, irp);
  irp->IoStatus.Information = 0;
  CInterface<IAsioPrivate> asio(adapter, IID_IAsioPrivate);
  if (!asio) return Complete(irp, STATUS_INVALID_PARAMETER);
  const PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  dispatch::Request request{FileOf(irp),
                            irp->AssociatedIrp.SystemBuffer,
                            stack->Parameters.DeviceIoControl.InputBufferLength,
                            stack->Parameters.DeviceIoControl.OutputBufferLength,
                            irp,
                            0};
  const NTSTATUS status = dispatch::Route(asio.Get(), stack->Parameters.DeviceIoControl.IoControlCode, &request);
  // A Stop held while the device is powered down belongs to the adapter now, which completes it.
  if (status == STATUS_PENDING) return status;
  irp->IoStatus.Information = request.information;
  return Complete(irp, status);
}
