#pragma once
// One interrupt or bulk IN transfer that a device's status thread keeps out on a pipe of the
// AudioControl interface: its event (set by the completion routine, which only signals), URB, IRP and
// data buffer, all the thread's own. Whatever path the thread leaves by, Finish cancels the transfer
// when it is still out and waits for it before anything is freed.

#include "common/UsbDeviceAccess.h"
#include "usb/usb.h"

class CStatusTransfer {
 public:
  // Allocates from non-paged pool with `tag`; Ready() tells whether everything was had.
  CStatusTransfer(PUNKNOWN outer, ULONG tag, ULONG bufferBytes);
  ~CStatusTransfer();
  CStatusTransfer(const CStatusTransfer&) = delete;
  CStatusTransfer& operator=(const CStatusTransfer&) = delete;

  bool Ready() const { return m_Event != nullptr && m_Urb != nullptr && m_Irp != nullptr && m_Buffer != nullptr; }
  PKEVENT Event() const { return m_Event; }
  // Builds the transfer (IN, short transfers allowed) and sends it down; the IRP is reused when it
  // went down before.
  NTSTATUS Send(USBD_PIPE_HANDLE pipe);
  // After its event: the transfer is back; its IRP status.
  NTSTATUS Complete();
  const UCHAR* Data() const { return m_Buffer; }
  // The bytes that arrived (within the buffer).
  ULONG Received() const;
  // Cancels a transfer still out and waits until it is back.
  void Finish();

 private:
  static NTSTATUS Signal(PDEVICE_OBJECT, PIRP, PVOID context);

  PUNKNOWN m_Outer;
  ULONG m_Tag;
  ULONG m_Bytes;
  PKEVENT m_Event = nullptr;
  PURB m_Urb = nullptr;
  PIRP m_Irp = nullptr;
  UCHAR* m_Buffer = nullptr;
  bool m_Outstanding = false;  // sent and not yet seen back
  bool m_Used = false;         // sent at least once
};
