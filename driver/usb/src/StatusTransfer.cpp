/*
 * Wraps one IN transfer that is sent again and again with the same IRP, URB, buffer and event. The
 * owner calls Send, waits on the event, calls Complete and reads the data before the next Send
 * clears it. Finish, also run by the destructor, brings back a transfer that is still out.
 */
#include "uac/StatusTransfer.h"

#include <algorithm>
#include <cstring>

#include "usb/usbdlib.h"

CStatusTransfer::CStatusTransfer(PUNKNOWN outer, ULONG tag, ULONG bufferBytes)
    : m_Outer(outer), m_Tag(tag), m_Bytes(bufferBytes) {
  m_Event = static_cast<PKEVENT>(ExAllocatePoolWithTag(NonPagedPool, sizeof(KEVENT), tag));
  m_Urb = static_cast<PURB>(ExAllocatePoolWithTag(NonPagedPool, sizeof(URB), tag));
  m_Buffer = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, bufferBytes, tag));
  CInterface<IUsbDeviceAccess> usb(outer, IID_IUsbDeviceAccess);
  m_Irp = usb ? usb->AllocateIrp() : nullptr;
  // A notification event stays set after a wait, so Finish can wait on it once more after the
  // owner already has.
  if (m_Event != nullptr) KeInitializeEvent(m_Event, NotificationEvent, TRUE);
}

CStatusTransfer::~CStatusTransfer() {
  // The lower driver may still write to the buffer and URB, so the transfer has to be back before
  // anything is freed.
  Finish();
  if (m_Irp != nullptr) {
    CInterface<IUsbDeviceAccess> usb(m_Outer, IID_IUsbDeviceAccess);
    if (usb) usb->FreeIrp(m_Irp);
  }
  for (void* block : {static_cast<void*>(m_Buffer), static_cast<void*>(m_Urb), static_cast<void*>(m_Event)})
    if (block != nullptr) ExFreePoolWithTag(block, m_Tag);
}

NTSTATUS CStatusTransfer::Signal(PDEVICE_OBJECT, PIRP, PVOID context) {
  KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
  // Stops the I/O manager from completing the IRP further, which leaves it here for reuse or
  // FreeIrp.
  return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS CStatusTransfer::Send(USBD_PIPE_HANDLE pipe) {
  CInterface<IUsbDeviceAccess> usb(m_Outer, IID_IUsbDeviceAccess);
  if (!usb) return usb.Status();
  if (m_Used) IoReuseIrp(m_Irp, STATUS_NOT_SUPPORTED);
  std::memset(m_Urb, 0, sizeof(URB));
  std::memset(m_Buffer, 0, m_Bytes);
  UsbBuildInterruptOrBulkTransferRequest(m_Urb, sizeof(URB_BULK_OR_INTERRUPT_TRANSFER), pipe, m_Buffer, nullptr,
                                         m_Bytes, USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK, nullptr);
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(m_Irp);
  next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
  next->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
  next->Parameters.Others.Argument1 = m_Urb;
  IoSetCompletionRoutine(m_Irp, Signal, m_Event, TRUE, TRUE, TRUE);
  // Cleared before the call, because the completion routine may set it before CallLowerDriver
  // returns.
  KeClearEvent(m_Event);
  m_Used = true;
  m_Outstanding = true;  // the completion routine runs whatever the lower driver answers
  return usb->CallLowerDriver(m_Irp);
}

// To be called once the event is set; IoStatus has no final value before that.
NTSTATUS CStatusTransfer::Complete() {
  m_Outstanding = false;
  return m_Irp->IoStatus.Status;
}

ULONG CStatusTransfer::Received() const {
  return std::min(m_Urb->UrbBulkOrInterruptTransfer.TransferBufferLength, m_Bytes);
}

void CStatusTransfer::Finish() {
  if (!m_Outstanding) return;
  if (KeReadStateEvent(m_Event) == 0) IoCancelIrp(m_Irp);  // one that is back is only waited for
  KeWaitForSingleObject(m_Event, Executive, KernelMode, FALSE, nullptr);
  m_Outstanding = false;
}
