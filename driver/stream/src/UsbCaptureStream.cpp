/*
 * Records audio from a USB interface by keeping isochronous IN requests going and gathering their
 * packets in a ring. PlanCapture sizes the requests, SendStreamUrb gives each packet its own slot,
 * and OnUrbComplete delivers the data before the request is reused or a refill is asked for. On
 * delivery CopyPackets fills the ring and HandOn announces it in contiguous pieces. m_StreamLock
 * covers preparing a request, m_CaptureLock the ring.
 */
#include "stream/UsbCaptureStream.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr ULONG kFramesPerRequest = 10;
constexpr ULONG kMinimumFramesInFlight = 10;
constexpr ULONG kMillisecondsPerSecond = 1000;
}  // namespace

CUsbCaptureStream::CUsbCaptureStream(PUNKNOWN outerUnknown, ULONG interfaceNumber)
    : CUsbStreamEngine(outerUnknown, interfaceNumber) {
  m_FramesPerRequest = kFramesPerRequest;
}

NTSTATUS CUsbCaptureStream::PlanCapture(StreamClientRecord* record, ResourcePlan* plan, ULONG ringTag) {
  NTSTATUS status = PlanResources(record, plan);
  if (!NT_SUCCESS(status)) return status;
  // Rounds up so that at least 10 frames are in flight: at 4 frames per request, (10 + 4 - 1) / 4
  // = 3 requests.
  const ULONG needed = (kMinimumFramesInFlight + plan->framesPerRequest - 1) / plan->framesPerRequest;
  plan->requestsInFlight = std::max(plan->requestsInFlight, needed);
  record->requestsInFlight = plan->requestsInFlight;
  m_PacketsPerFrame = plan->packetsPerFrame;
  plan->samplesPerPacket = GetMaxSamplesPerPacket(plan->alternateSetting, &record->format);
  if (plan->samplesPerPacket == 0) return STATUS_INVALID_PARAMETER;  // the endpoint takes no whole sample
  plan->bufferBytes = record->format.Format.nBlockAlign * plan->framesPerRequest * plan->packetsPerFrame *
                      plan->samplesPerPacket;
  plan->ringTag = ringTag;
  return STATUS_SUCCESS;
}

NTSTATUS CUsbCaptureStream::AllocateResources(StreamClientRecord* record, ULONG* currentFrame) {
  CMutexGuard mutex(m_StreamMutex);
  ResourcePlan plan{};
  const NTSTATUS status = PlanCapture(record, &plan, kClass1RingTag);
  if (!NT_SUCCESS(status)) return status;
  return AllocateWithPlan(record, plan, currentFrame);
}

NTSTATUS CUsbCaptureStream::SelectInterface(UCHAR alternateSetting, StreamClientRecord* record) {
  const NTSTATUS status = SelectAlternate(alternateSetting, record);
  // Setting 0 carries no stream, so there is no rate to set. Otherwise the rate request follows
  // the selection, which is what makes the endpoint available.
  if (!NT_SUCCESS(status) || record == nullptr || alternateSetting == 0) return status;
  return SetEndpointRate(record->format.Format.nSamplesPerSec);
}

NTSTATUS CUsbCaptureStream::SendStreamUrb() {
  KIRQL irql;
  KeAcquireSpinLock(&m_StreamLock, &irql);
  CQueriedInterface<IUsbDeviceAccess> usb(m_Adapter, IID_IUsbDeviceAccess);
  NTSTATUS status;
  UsbStreamRequest* request = TakeRequestToSend(usb.Get(), irql, &status);
  // Returns without releasing the lock, so TakeRequestToSend must already have released it, using
  // the irql it was given, when it yields null.
  if (request == nullptr) return status;
  const ULONG packets = m_FramesPerRequest * m_PacketsPerFrame;
  // With the ASAP flag the USB stack picks the frame itself, and the StartFrame set below has no
  // effect.
  const ULONG flags = USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK |
                      (m_ExplicitStart ? 0 : USBD_START_ISO_TRANSFER_ASAP);
  PrepareUrb(request, DataPipe(), flags, packets);
  URB_ISOCH_TRANSFER& urb = request->urb->UrbIsochronousTransfer;
  const ULONG slot = SlotBytes();
  for (ULONG i = 0; i < packets; ++i) urb.IsoPacket[i].Offset = i * slot;
  urb.TransferBufferLength = packets * slot;
  request->length = urb.TransferBufferLength;
  urb.StartFrame = NextStartFrame();
  // Released before Submit, since the request can complete inside that call.
  KeReleaseSpinLock(&m_StreamLock, irql);
  return Submit(usb.Get(), request, IrpCompletion);
}

NTSTATUS CUsbCaptureStream::OnUrbComplete(PDEVICE_OBJECT, PIRP irp, UsbStreamRequest* request) {
  const NTSTATUS irpStatus = irp->IoStatus.Status;
  // The driver below did not mark the IRP pending, so this completion runs inside the submitting
  // call.
  const BOOLEAN insideCall = !irp->PendingReturned;
  const bool failed = !NT_SUCCESS(irpStatus) || USBD_ERROR(request->urb->UrbHeader.Status);
  if (NT_SUCCESS(irpStatus)) DeliverCapturedData(request);
  ReturnRequest(request);
  if (StreamState() == kStateRunning && irpStatus != STATUS_CANCELLED) {
    if (failed) SignalError();
    else RefillAfter(insideCall);
  }
  PendingDown();
  return STATUS_MORE_PROCESSING_REQUIRED;
}

ULONG CUsbCaptureStream::CopyPackets(UsbStreamRequest* request, ULONG silenceBytes) {
  URB_ISOCH_TRANSFER& urb = request->urb->UrbIsochronousTransfer;
  auto* buffer = static_cast<UCHAR*>(request->buffer);
  const ULONG slot = SlotBytes();
  ULONG written = 0;
  for (ULONG i = 0; i < urb.NumberOfPackets; ++i) {
    USBD_ISO_PACKET_DESCRIPTOR& packet = urb.IsoPacket[i];
    // An empty packet without an error becomes silence, which keeps the recording's timing; an
    // empty one with an error adds nothing. The memset has no bound of its own, so callers must
    // keep silenceBytes within a slot.
    if (packet.Length == 0 && !USBD_ERROR(packet.Status)) {
      packet.Length = silenceBytes;
      std::memset(buffer + packet.Offset, 0, silenceBytes);
    }
    // A length from the device never reaches past the packet's own slot of the buffer.
    const ULONG bytes = std::min(packet.Length, slot);
    CopyToCaptureRing(buffer + packet.Offset, bytes);
    written += bytes;
  }
  return written;
}

ULONG CUsbCaptureStream::HandOn(ULONG offset, ULONG bytes) {
  ULONG last = 0;
  while (bytes > 0) {
    // Stops at the ring's end: in a 1000-byte ring, 250 bytes from offset 900 go on as 100 and
    // then 150, and 150 is returned. The offset must be below the ring size, or a piece of 0 could
    // keep the loop from ending.
    const ULONG piece = std::min(bytes, m_CaptureRingBytes - offset);
    UCHAR* data = m_CaptureRing + offset;
    ProcessAll(data, piece);
    Notify(EngineCommandCapture, reinterpret_cast<ULONG_PTR>(data), piece);
    last = piece;
    offset = (offset + piece) % m_CaptureRingBytes;
    bytes -= piece;
  }
  return last;
}

void CUsbCaptureStream::DeliverCapturedData(UsbStreamRequest* request) {
  const ULONG blockAlign = m_CurrentWaveFormat.Format.nBlockAlign;
  // One packet's worth of silence at the packet rate, and never more than a packet's slot.
  const ULONG silence = std::min(
      blockAlign * (m_CurrentWaveFormat.Format.nSamplesPerSec / m_PacketsPerFrame / kMillisecondsPerSecond + 1),
      SlotBytes());
  KIRQL irql;
  KeAcquireSpinLock(&m_CaptureLock, &irql);
  CopyPackets(request, silence);
  // Adding the ring size first keeps the unsigned subtraction from wrapping: write 100, read 900
  // and ring 1000 give 200. Equal positions count as empty.
  const ULONG available = (m_CaptureWrite + m_CaptureRingBytes - m_CaptureRead) % m_CaptureRingBytes;
  // Only whole blocks go on: with 4-byte blocks, 203 bytes give 200, and the other 3 wait for the
  // next request.
  const ULONG whole = available - available % blockAlign;
  if (whole != 0) {
    const ULONG last = HandOn(m_CaptureRead, whole);
    Notify(EngineCommandAdvance, whole, last);
    m_CaptureRead = (m_CaptureRead + whole) % m_CaptureRingBytes;
  }
  KeReleaseSpinLock(&m_CaptureLock, irql);
}
