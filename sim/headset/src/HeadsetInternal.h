#pragma once
// The headset's records of its alternate settings, pipes and endpoints.

#include <deque>

#include "headset/Headset.h"

namespace sim {

// Streaming state and faults of one endpoint address, kept across alternate settings.
struct Headset::Endpoint {
  UCHAR address = 0;
  ULONG rate = 0;              // samples per second an IN endpoint produces and feedback reports
  ULONG rateOverride = 0;      // SetDeviceRate
  ULONG setRate = 0;           // the last Class 1 sampling-frequency request
  ULONG rateAccumulator = 0;   // sample remainder of IN packet sizing
  ULONGLONG sampleFrame = 0;   // frames of the IN pattern produced so far
  ULONG emptyPackets = 0;
  bool feedbackOverride = false;
  ULONG feedbackValue = 0;
  LONG failPacket = -1;
  USBD_STATUS failPacketStatus = USBD_STATUS_SUCCESS;
  ULONG failTransfers = 0;
  NTSTATUS failIrpStatus = STATUS_SUCCESS;
  USBD_STATUS failUrbStatus = USBD_STATUS_SUCCESS;
  bool stalled = false;
  ULONGLONG completed = 0;
  ULONGLONG outPackets = 0;
  ULONGLONG outBytes = 0;
  ULONGLONG missedFrames = 0;
  std::deque<std::vector<UCHAR>> interruptData;  // posted and not yet read by an interrupt transfer
};

struct Headset::Alternate {
  UCHAR interfaceNumber = 0;
  UCHAR alternate = 0;
  UCHAR interfaceClass = 0;
  UCHAR subClass = 0;
  UCHAR protocol = 0;
  UCHAR channels = 0;
  UCHAR subframeBytes = 0;
  ULONG firstRate = 0;
  std::vector<Pipe*> pipes;
};

struct Headset::Pipe {
  Alternate* owner = nullptr;
  Endpoint* endpoint = nullptr;
  Pipe* dataPipe = nullptr;  // for a feedback pipe: the data pipe it reports on
  UCHAR address = 0;
  UCHAR attributes = 0;
  USHORT maxPacketField = 0;  // wMaxPacketSize as the descriptor has it
  UCHAR interval = 1;
  bool selected = false;
  ULONG pending = 0;
  ULONG nextFrame = 0;  // first frame after the last scheduled transfer; 0 when idle
  LIST_ENTRY queue;  // isochronous transfers, by frame
  LIST_ENTRY held;   // interrupt and bulk transfers, waiting for data

  bool In() const { return USB_ENDPOINT_DIRECTION_IN(address); }
  bool Isochronous() const { return (attributes & USB_ENDPOINT_TYPE_MASK) == USB_ENDPOINT_TYPE_ISOCHRONOUS; }
  bool Interrupt() const { return (attributes & USB_ENDPOINT_TYPE_MASK) == USB_ENDPOINT_TYPE_INTERRUPT; }
  bool Feedback() const { return (attributes & USB_ENDPOINT_USAGE_MASK) == USB_ENDPOINT_USAGE_FEEDBACK; }
};

inline Headset* FromDevice(PDEVICE_OBJECT device) { return *static_cast<Headset**>(device->DeviceExtension); }

// A descriptor request as the control request it is on the wire (for the log and for faults).
inline ControlRequest DescribeDescriptorRequest(PURB urb) {
  const auto& r = urb->UrbControlDescriptorRequest;
  return {URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE, true, USB_REQUEST_GET_DESCRIPTOR,
          static_cast<USHORT>(r.DescriptorType << 8 | r.Index), r.LanguageId, r.TransferBufferLength, {}};
}

inline PURB UrbOf(PIRP irp) {
  return static_cast<PURB>(IoGetCurrentIrpStackLocation(irp)->Parameters.Others.Argument1);
}

// Per-IRP state kept in the IRP's driver context while the headset owns it: its pipe, and for an
// isochronous transfer its frames.
enum IrpContext { kPipe = 0, kStartFrame = 1, kFrames = 2 };
inline ULONG ContextValue(PIRP irp, IrpContext c) {
  return static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(irp->Tail.Overlay.DriverContext[c]));
}
inline void SetContext(PIRP irp, IrpContext c, ULONG_PTR value) {
  irp->Tail.Overlay.DriverContext[c] = reinterpret_cast<PVOID>(value);
}

// Bytes of one packet at most: the size field times the transactions per microframe at high speed.
inline ULONG MaxPacketBytes(USHORT field, bool highSpeed) {
  const ULONG size = field & USB_ENDPOINT_MAX_PACKET_SIZE_MASK;
  if (!highSpeed) return size;
  return size * (1 + ((field >> USB_ENDPOINT_ADDITIONAL_TRANSACTIONS_SHIFT) & USB_ENDPOINT_ADDITIONAL_TRANSACTIONS_MASK));
}

// Holds the headset's spin lock for one scope.
class HeadsetLock {
 public:
  explicit HeadsetLock(KSPIN_LOCK* lock) : m_Lock(lock) { KeAcquireSpinLock(m_Lock, &m_Irql); }
  ~HeadsetLock() { KeReleaseSpinLock(m_Lock, m_Irql); }
  HeadsetLock(const HeadsetLock&) = delete;
  HeadsetLock& operator=(const HeadsetLock&) = delete;

 private:
  KSPIN_LOCK* m_Lock;
  KIRQL m_Irql;
};

}  // namespace sim
