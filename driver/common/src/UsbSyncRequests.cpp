/*
 * Sends requests to the USB stack and blocks until they finish. SubmitUrbAndWait and
 * QueryUsbBusInterface each allocate an IRP, hook SignalEvent as its completion routine, wait on
 * an event on their own stack, then read the status and free the IRP. The descriptor readers build
 * on URB submission: ReadConfigurationDescriptor calls ReadDescriptorSync twice, first for the
 * header and then for the full length it announces.
 */
#include "common/UsbSyncRequests.h"

#include <algorithm>
#include <cstring>

#include "usb/usb.h"
#include "usb/usbdlib.h"

namespace {

// Relative timeouts are negative counts of 100 ns units, so 500 ms becomes -5,000,000.
constexpr LONGLONG kHundredNsPerMs = 10000;

// Completion routine of an IRP the caller waits for: sets the event and keeps the IRP.
NTSTATUS SignalEvent(PDEVICE_OBJECT, PIRP, PVOID context) {
  KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
  // Stops the I/O manager from completing the IRP any further, so the waiting caller can still
  // read its status and free it.
  return STATUS_MORE_PROCESSING_REQUIRED;
}

}  // namespace

NTSTATUS SubmitUrbAndWait(IUsbDeviceAccess& usb, PURB urb) {
  if (!usb.IsDevicePresent()) return STATUS_UNSUCCESSFUL;
  PIRP irp = usb.AllocateIrp();
  if (irp == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
  next->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
  next->Parameters.Others.Argument1 = urb;
  IoSetCompletionRoutine(irp, SignalEvent, &done, TRUE, TRUE, TRUE);
  // Without STATUS_PENDING the request has already completed and the status can be read straight
  // away.
  if (IoCallDriver(usb.GetLowerDeviceObject(), irp) == STATUS_PENDING) {
    LARGE_INTEGER timeout;
    timeout.QuadPart = -LONGLONG{kUsbSyncTimeoutMs} * kHundredNsPerMs;
    if (KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, &timeout) == STATUS_TIMEOUT) {
      IoCancelIrp(irp);
      // Cancelling only asks for completion. The IRP, the URB and the event on this stack stay in
      // use until the completion routine has run, so this wait has no time limit.
      KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    }
  }
  // Must be read before FreeIrp. After a timeout this is whatever status the IRP finished with,
  // which can be success if it completed just ahead of the cancel.
  const NTSTATUS status = irp->IoStatus.Status;
  if (status == STATUS_DEVICE_NOT_CONNECTED) usb.SetDevicePresent(0);
  usb.FreeIrp(irp);
  return status;
}

NTSTATUS ReadDescriptorSync(IUsbDeviceAccess& usb, ULONG tag, UCHAR type, PVOID buffer, ULONG length, ULONG* received) {
  *received = 0;
  std::memset(buffer, 0, length);
  auto* urb = static_cast<PURB>(ExAllocatePoolWithTag(NonPagedPool, sizeof(URB), tag));
  if (urb == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  std::memset(urb, 0, sizeof(URB));
  UsbBuildGetDescriptorRequest(urb, sizeof(URB_CONTROL_DESCRIPTOR_REQUEST), type, 0, 0, buffer, nullptr, length,
                               nullptr);
  const NTSTATUS status = usb.SubmitUrbSync(urb);
  // The length reported back is capped at the buffer: 300 reported for a 255-byte request counts
  // as 255. On failure *received stays 0.
  if (NT_SUCCESS(status)) *received = std::min(urb->UrbControlDescriptorRequest.TransferBufferLength, length);
  ExFreePoolWithTag(urb, tag);
  return status;
}

NTSTATUS ReadConfigurationDescriptor(IUsbDeviceAccess& usb, ULONG tag, PUSB_CONFIGURATION_DESCRIPTOR* configuration) {
  constexpr ULONG kHeaderBytes = sizeof(USB_CONFIGURATION_DESCRIPTOR);
  USB_CONFIGURATION_DESCRIPTOR header;
  ULONG received = 0;
  NTSTATUS status = ReadDescriptorSync(usb, tag, USB_CONFIGURATION_DESCRIPTOR_TYPE, &header, sizeof header, &received);
  if (!NT_SUCCESS(status)) return status;
  // The announced total sizes the next allocation and read, so it is checked first. A wTotalLength
  // of 8 is refused because the header alone takes 9 bytes.
  if (received != kHeaderBytes || header.bLength < kHeaderBytes ||
      header.bDescriptorType != USB_CONFIGURATION_DESCRIPTOR_TYPE || header.wTotalLength < kHeaderBytes)
    return STATUS_UNSUCCESSFUL;
  const USHORT total = header.wTotalLength;
  auto* whole = static_cast<PUSB_CONFIGURATION_DESCRIPTOR>(ExAllocatePoolWithTag(NonPagedPool, total, tag));
  if (whole == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  status = ReadDescriptorSync(usb, tag, USB_CONFIGURATION_DESCRIPTOR_TYPE, whole, total, &received);
  // The device answers twice and may answer differently. Without this check, a second wTotalLength
  // larger than the first would lead a parser past the end of the block.
  if (NT_SUCCESS(status) && (received != total || whole->wTotalLength != total)) status = STATUS_UNSUCCESSFUL;
  if (!NT_SUCCESS(status)) {
    ExFreePoolWithTag(whole, tag);
    return status;
  }
  *configuration = whole;
  return STATUS_SUCCESS;
}

NTSTATUS QueryUsbBusInterface(IUsbDeviceAccess& usb, USB_BUS_INTERFACE_USBDI_V1* bus) {
  std::memset(bus, 0, sizeof *bus);
  PIRP irp = usb.AllocateIrp();
  if (irp == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  // PnP IRPs must start out with this status. Drivers that don't handle the query pass it down
  // unchanged, so an unanswered query comes back as a failure.
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = IRP_MJ_PNP;
  next->MinorFunction = IRP_MN_QUERY_INTERFACE;
  next->Parameters.QueryInterface.InterfaceType = &USB_BUS_INTERFACE_USBDI_GUID;
  next->Parameters.QueryInterface.Size = sizeof *bus;
  next->Parameters.QueryInterface.Version = USB_BUSIF_USBDI_VERSION_1;
  next->Parameters.QueryInterface.Interface = reinterpret_cast<PINTERFACE>(bus);
  IoSetCompletionRoutine(irp, SignalEvent, &done, TRUE, TRUE, TRUE);
  if (IoCallDriver(usb.GetLowerDeviceObject(), irp) == STATUS_PENDING)
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  const NTSTATUS status = irp->IoStatus.Status;
  usb.FreeIrp(irp);
  // Success counts only with a bus context. Other outcomes of the query become STATUS_UNSUCCESSFUL
  // with the context cleared, so callers can test BusContext alone.
  if (NT_SUCCESS(status) && bus->BusContext != nullptr) return STATUS_SUCCESS;
  bus->BusContext = nullptr;
  return STATUS_UNSUCCESSFUL;
}

BOOLEAN BusIsHighSpeed(const USB_BUS_INTERFACE_USBDI_V1& bus) {
  return bus.IsDeviceHighSpeed != nullptr ? bus.IsDeviceHighSpeed(bus.BusContext) : FALSE;
}
