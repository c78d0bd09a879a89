/*
 * Feeds a USB isochronous OUT endpoint from a ring of reusable requests. AllocateResources
 * completes the engine's plan with the nominal samples per packet and the buffer size.
 * SendRenderUrb then takes a free request, sizes its packets, lets the clients fill the buffer and
 * submits it. CompleteRender gets the finished request, returns it to the ring and either refills
 * or signals an error. Allocation must come before the first send, because the packet sizes rest
 * on values that AllocateWithPlan stores.
 */
#include "stream/UsbRenderStream.h"

#include <cstring>

namespace {
constexpr ULONG kFramesPerRequest = 10;
constexpr LONG kMillisecondsPerSecond = 1000;
}  // namespace

CUsbRenderStream::CUsbRenderStream(PUNKNOWN outerUnknown, ULONG interfaceNumber)
    : CUsbStreamEngine(outerUnknown, interfaceNumber) {
  m_FramesPerRequest = kFramesPerRequest;
}

ULONG CUsbRenderStream::RenderBufferBytes(const ResourcePlan& plan, WORD blockAlign) const {
  // The extra sample leaves room for packets longer than nominal. At 44100 Hz, one packet per
  // frame, 4-byte blocks and 10 frames this gives 45 * 4 * 10 = 1800 bytes, while ten packets
  // carry 441 samples, or 1764 bytes.
  const ULONG samplesPerBufferPacket = plan.sampleRate / kMillisecondsPerSecond / plan.packetsPerFrame + 1;
  return blockAlign * samplesPerBufferPacket * plan.framesPerRequest * plan.packetsPerFrame;
}

NTSTATUS CUsbRenderStream::AllocateResources(StreamClientRecord* record, ULONG* currentFrame) {
  CMutexGuard mutex(m_StreamMutex);
  ResourcePlan plan{};
  const NTSTATUS status = PlanResources(record, &plan);
  if (!NT_SUCCESS(status)) return status;
  plan.samplesPerPacket = plan.sampleRate / (plan.packetsPerFrame * kMillisecondsPerSecond);
  plan.bufferBytes = RenderBufferBytes(plan, record->format.Format.nBlockAlign);
  return AllocateWithPlan(record, plan, currentFrame);
}

NTSTATUS CUsbRenderStream::SelectInterface(UCHAR alternateSetting, StreamClientRecord* record) {
  // The selection comes first because SetEndpointRate addresses the endpoint found in the
  // interface information that it stores.
  const NTSTATUS status = SelectAlternate(alternateSetting, record);
  // The render stream does not depend on the endpoint taking the rate.
  if (NT_SUCCESS(status) && record != nullptr && alternateSetting != 0)
    SetEndpointRate(record->format.Format.nSamplesPerSec);
  return status;
}

ULONG CUsbRenderStream::SizePackets(URB_ISOCH_TRANSFER& urb, LONG rate) {
  const LONG packetsPerSecond = static_cast<LONG>(m_PacketsPerFrame) * kMillisecondsPerSecond;
  const LONG whole = static_cast<LONG>(m_SamplesPerPacket);
  const ULONG blockAlign = m_CurrentWaveFormat.Format.nBlockAlign;
  ULONG offset = 0;
  for (ULONG i = 0; i < urb.NumberOfPackets; ++i) {
    // m_Fraction carries the remainder from packet to packet and across requests. At 44100 Hz with
    // 1000 packets per second, whole is 44 and each packet adds 100, so every tenth packet gets 45
    // samples.
    m_Fraction += rate - whole * packetsPerSecond;
    const LONG extra = m_Fraction / packetsPerSecond;
    m_Fraction %= packetsPerSecond;
    const LONG samples = whole + extra;
    urb.IsoPacket[i].Offset = offset;
    urb.IsoPacket[i].Length = static_cast<ULONG>(samples > 0 ? samples : 0) * blockAlign;
    offset += urb.IsoPacket[i].Length;
  }
  return offset;
}

NTSTATUS CUsbRenderStream::SendStreamUrb() { return SendRenderUrb(static_cast<LONG>(m_SampleRate)); }

NTSTATUS CUsbRenderStream::SendRenderUrb(LONG rate) {
  KIRQL irql;
  KeAcquireSpinLock(&m_StreamLock, &irql);
  CQueriedInterface<IUsbDeviceAccess> usb(m_Adapter, IID_IUsbDeviceAccess);
  NTSTATUS status;
  UsbStreamRequest* request = TakeRequestToSend(usb.Get(), irql, &status);
  // TakeRequestToSend has already released m_StreamLock when it returns null.
  if (request == nullptr) return status;
  const ULONG flags = USBD_TRANSFER_DIRECTION_OUT | (m_ExplicitStart ? 0 : USBD_START_ISO_TRANSFER_ASAP);
  PrepareUrb(request, DataPipe(), flags, m_FramesPerRequest * m_PacketsPerFrame);
  URB_ISOCH_TRANSFER& urb = request->urb->UrbIsochronousTransfer;
  const ULONG length = SizePackets(urb, rate);
  urb.TransferBufferLength = length;
  // Whatever the clients leave unwritten goes out as zeros instead of data from the buffer's
  // previous transfer.
  std::memset(request->buffer, 0, length);
  Notify(EngineCommandRender, reinterpret_cast<ULONG_PTR>(request->buffer), length);
  ProcessAll(request->buffer, length);
  request->length = length;
  FinishRequest(request);
  // Taken under the lock, because the call also advances the shared frame counter.
  urb.StartFrame = NextStartFrame();
  // Released before the call down: a lower driver may complete inside the call.
  KeReleaseSpinLock(&m_StreamLock, irql);
  return Submit(usb.Get(), request, IrpCompletion);
}

NTSTATUS CUsbRenderStream::OnUrbComplete(PDEVICE_OBJECT, PIRP irp, UsbStreamRequest* request) {
  return CompleteRender(irp, request, TRUE);
}

NTSTATUS CUsbRenderStream::CompleteRender(PIRP irp, UsbStreamRequest* request, BOOLEAN scanPackets) {
  // The status and PendingReturned are read now because ReturnRequest reuses the IRP and resets
  // its status.
  const NTSTATUS irpStatus = irp->IoStatus.Status;
  const BOOLEAN insideCall = !irp->PendingReturned;
  URB_ISOCH_TRANSFER& urb = request->urb->UrbIsochronousTransfer;
  const ULONG moved = ClientBytes(request->length);
  if (StreamState() != kStateRunning || irpStatus == STATUS_CANCELLED) {
    Notify(EngineCommandAdvance, moved, 0);
    ReturnRequest(request);
  } else {
    if (irpStatus == STATUS_DEVICE_NOT_CONNECTED || irpStatus == STATUS_NO_SUCH_DEVICE)
      WriteUCharRelease(&m_DeviceGone, TRUE);
    Notify(EngineCommandAdvance, moved, 0);
    for (ULONG i = 0; scanPackets && i < urb.NumberOfPackets; ++i) {
      if (!USBD_ERROR(urb.IsoPacket[i].Status)) continue;
      if (m_LogTransferErrors) DbgPrint("Idx = %d, Status = %x\n", i, urb.IsoPacket[i].Status);
      // The first bad packet's status replaces the header's, so one bad packet makes the whole
      // request count as failed.
      urb.Hdr.Status = urb.IsoPacket[i].Status;
      break;
    }
    const bool failed = !NT_SUCCESS(irpStatus) || USBD_ERROR(urb.Hdr.Status);
    if (failed && m_LogTransferErrors)
      DbgPrint("Transfer Error ntStatus = %x, URB Status = %x\n", irpStatus, urb.Hdr.Status);
    // The URB must not be touched after this, as another path may take the request at once. It
    // precedes the refill so that its slot is free again.
    ReturnRequest(request);
    if (failed) SignalError();
    else RefillAfter(insideCall);
  }
  // Comes last: a refill above has already counted its own request, so the idle event is not set
  // between the two.
  PendingDown();
  return STATUS_MORE_PROCESSING_REQUIRED;
}
