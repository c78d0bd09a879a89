/*
 * Plays audio to a device that reports how fast it consumes samples, and sizes outgoing data to
 * match. Each send first queues a small feedback read, if the interface has two pipes, and then a
 * data request sized from m_MeasuredRate. Completed feedback is filtered and averaged into that
 * field, which starts at the nominal rate, so later requests follow the device's clock. Separate
 * rings hold the two kinds of request. Recovery waits for idle, resets the pipes and sends a few
 * requests to start again.
 */
#include "stream/Usb2RenderStream.h"

#include <algorithm>

namespace {

constexpr LONG kMillisecondsPerSecond = 1000;
constexpr ULONG kFullSpeedFeedbackBytes = 3;  // 10.14 samples per frame
constexpr ULONG kHighSpeedFeedbackBytes = 4;  // 16.16 samples per packet interval
constexpr ULONG kFeedbackTransferFlags =
    USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK | USBD_START_ISO_TRANSFER_ASAP;
constexpr ULONG kTenFourteenShift = 2;  // 10.14 to 16.16
// This is 1000 x 65536, so a shift down by 32 leaves fraction x packets per frame x 1000 / 65536.
// The product outgrows 32 bits and needs a ULONGLONG.
constexpr ULONGLONG kFractionScale = 65'536'000;  // fraction x packets per second / 65536, in one product
constexpr ULONG kFractionShift = 32;
constexpr LONG kAcceptedDeviation = 1000;
constexpr LONG kRoundingWindow = 500;
constexpr ULONG kRecoveryRequests = 3;
constexpr ULONG kPipesWithFeedback = 2;
constexpr ULONG kRestartLeadFrames = 2;
constexpr ULONG kWholeShift = 16;  // 16.16: whole samples above, the fraction below
constexpr ULONG kFractionMask = 0xFFFF;

// Values that devices report with their low bits lost, and their corrections.
struct FeedbackCorrection {
  bool fourBytes;
  ULONG reported;
  LONG delta;
};
// Reported values are matched after the shift to 16.16, so three-byte entries are scaled too:
// 722496 in 10.14 is listed as 2889984. The search does not stop at a match, so a corrected value
// must not equal a later entry of the same width.
constexpr FeedbackCorrection kCorrections[] = {
    {false, 2857216, 160},   {false, 2889984, 154},  {false, 2922752, 160},  {false, 5747456, 56},
    {false, 5780224, 56},    {false, 5812992, 56},   {false, 11527680, 104}, {false, 11560448, 104},
    {false, 11593216, 104},  {true, 357248, -76},    {true, 361344, -76},    {true, 365440, -76},
    {true, 718400, 39},      {true, 722496, 39},     {true, 726592, 39},     {true, 1440864, 109},
    {true, 1444960, 109},    {true, 1449056, 109},
};

ULONG ReadLittleEndian(const UCHAR* p, ULONG bytes) {
  ULONG value = 0;
  for (ULONG i = 0; i < bytes; ++i) value |= static_cast<ULONG>(p[i]) << (8 * i);
  return value;
}

}  // namespace

CUsb2RenderStream::CUsb2RenderStream(PUNKNOWN outerUnknown, ULONG interfaceNumber, ULONG clockSourceId)
    : CUsbRenderStream(outerUnknown, interfaceNumber), m_ClockSourceId(clockSourceId) {
  KeInitializeSpinLock(&m_FeedbackRing.lock);
}

// ---- resources ---------------------------------------------------------------------------------------

NTSTATUS CUsb2RenderStream::AllocateResources(StreamClientRecord* record, ULONG* currentFrame) {
  CMutexGuard mutex(m_StreamMutex);
  ResourcePlan plan{};
  const NTSTATUS status = PlanResources(record, &plan);
  if (!NT_SUCCESS(status)) return status;
  // Rounds down: 44100 Hz at 8 packets per frame gives 44100 / 8000 = 5.
  plan.samplesPerPacket = plan.sampleRate / (plan.packetsPerFrame * kMillisecondsPerSecond);
  plan.bufferBytes = RenderBufferBytes(plan, record->format.Format.nBlockAlign);
  plan.ringTag = kClass2RingTag;
  // No feedback has come in yet, so the first requests are sized from the nominal rate, not from
  // one left by an earlier format.
  WriteNoFence(&m_MeasuredRate, static_cast<LONG>(plan.sampleRate));
  return AllocateWithPlan(record, plan, currentFrame);
}

NTSTATUS CUsb2RenderStream::PrepareDevice(StreamClientRecord* record) {
  return SetClockRate(m_ClockSourceId, record->format.Format.nSamplesPerSec);
}

NTSTATUS CUsb2RenderStream::AllocateRequests() {
  const NTSTATUS status = AllocateRing(m_Ring);
  return NT_SUCCESS(status) ? AllocateRing(m_FeedbackRing) : status;
}

NTSTATUS CUsb2RenderStream::FreeRequests() {
  FreeRing(m_Ring);
  FreeRing(m_FeedbackRing);
  return STATUS_SUCCESS;
}

// The clock source carries the rate: no endpoint request. The last IN pipe is the feedback pipe.
NTSTATUS CUsb2RenderStream::SelectInterface(UCHAR alternateSetting, StreamClientRecord* record) {
  const NTSTATUS status = SelectAlternate(alternateSetting, record);
  // Cleared even when the selection fails, so an index from an earlier setting is not used with
  // the new pipes. AbortPipe reads 0 as no feedback pipe.
  m_FeedbackPipeIndex = 0;
  for (ULONG p = 0; NT_SUCCESS(status) && p < PipeCount(); ++p)
    if (USB_ENDPOINT_DIRECTION_IN(InterfaceInfo()->Pipes[p].EndpointAddress)) m_FeedbackPipeIndex = static_cast<UCHAR>(p);
  return status;
}

BOOLEAN CUsb2RenderStream::IsAlternateSettingValid(UCHAR alternateSetting, ULONG) {
  return QueryValidAlternate(alternateSetting);
}

USBD_PIPE_HANDLE CUsb2RenderStream::FeedbackPipe() const {
  // With index 0 and at least one pipe this yields the first pipe, so callers test the pipe count
  // or the index beforehand.
  if (m_FeedbackPipeIndex >= PipeCount()) return nullptr;
  return InterfaceInfo()->Pipes[m_FeedbackPipeIndex].PipeHandle;
}

// ---- requests ----------------------------------------------------------------------------------------

LONG CUsb2RenderStream::SizingRate() const {
  const LONG packetsPerSecond = static_cast<LONG>(m_PacketsPerFrame) * kMillisecondsPerSecond;
  const LONG whole = static_cast<LONG>(m_SamplesPerPacket);
  const LONG measured = ReadNoFence(&m_MeasuredRate);
  // Keeps the rate within one sample per packet of the planned size, whatever the feedback says.
  // With 5 whole samples at 8 packets per frame the range is 4 x 8000 = 32000 to 6 x 8000 = 48000.
  return std::clamp<LONG>(measured, std::max<LONG>(whole - 1, 0) * packetsPerSecond,
                          (whole + 1) * packetsPerSecond);
}

NTSTATUS CUsb2RenderStream::SendStreamUrb() {
  if (PipeCount() == kPipesWithFeedback) {
    const NTSTATUS status = SendFeedbackUrb();
    // Only a vanished device stops the data here. After other feedback failures the stream plays
    // on at the last measured rate.
    if (status == STATUS_DEVICE_NOT_CONNECTED || status == STATUS_NO_SUCH_DEVICE) return status;
  }
  return SendRenderUrb(SizingRate());
}

NTSTATUS CUsb2RenderStream::SendFeedbackUrb() {
  CQueriedInterface<IUsbDeviceAccess> usb(m_Adapter, IID_IUsbDeviceAccess);
  if (!usb) return STATUS_UNSUCCESSFUL;
  if (DeviceGone() || StreamState() != kStateRunning) return STATUS_SUCCESS;
  UsbStreamRequest* request = TakeRequest(m_FeedbackRing);
  if (request == nullptr) return STATUS_SUCCESS;
  const ULONG size = usb->IsHighSpeed() ? kHighSpeedFeedbackBytes : kFullSpeedFeedbackBytes;
  PrepareUrb(request, FeedbackPipe(), kFeedbackTransferFlags, m_FramesPerRequest);
  URB_ISOCH_TRANSFER& urb = request->urb->UrbIsochronousTransfer;
  // The packets lie end to end: 10 of 4 bytes sit at offsets 0 to 36 in a 40-byte transfer.
  for (ULONG i = 0; i < m_FramesPerRequest; ++i) {
    urb.IsoPacket[i].Offset = i * size;
    urb.IsoPacket[i].Length = size;
  }
  urb.TransferBufferLength = m_FramesPerRequest * size;
  request->length = urb.TransferBufferLength;
  return Submit(usb.Get(), request, FeedbackIrpCompletion);
}

NTSTATUS CUsb2RenderStream::OnUrbComplete(PDEVICE_OBJECT, PIRP irp, UsbStreamRequest* request) {
  return CompleteRender(irp, request, FALSE);
}

NTSTATUS CUsb2RenderStream::FeedbackIrpCompletion(PDEVICE_OBJECT, PIRP irp, PVOID context) {
  auto* request = static_cast<UsbStreamRequest*>(context);
  return static_cast<CUsb2RenderStream*>(request->owner)->OnFeedbackComplete(irp, request);
}

NTSTATUS CUsb2RenderStream::OnFeedbackComplete(PIRP irp, UsbStreamRequest* request) {
  const NTSTATUS status = irp->IoStatus.Status;
  const URB_ISOCH_TRANSFER& urb = request->urb->UrbIsochronousTransfer;
  if (StreamState() == kStateRunning && status != STATUS_CANCELLED) {
    // The values are read from the request's buffer before it goes back to the ring, where the
    // next send may take it.
    if (NT_SUCCESS(status) && !USBD_ERROR(urb.Hdr.Status)) ParseFeedback(urb);
    else SignalError();
  }
  ReturnRequest(m_FeedbackRing, request);
  PendingDown();
  // Stops the I/O manager from completing the IRP any further, so the ring can keep and reuse it.
  return STATUS_MORE_PROCESSING_REQUIRED;
}

// ---- feedback ----------------------------------------------------------------------------------------

LONG CUsb2RenderStream::FeedbackRate(ULONG value, bool fourBytes) const {
  // For example, with four bytes and 8 packets per frame, a reported 361344 is corrected to
  // 361268. Its whole part 5 gives 5 x 8000 = 40000, its fraction 33588 x 8000 / 65536 gives 4100,
  // and the sum is 44100. Uncorrected, the result would be 44109.
  ULONG v = fourBytes ? value : value << kTenFourteenShift;
  for (const FeedbackCorrection& c : kCorrections)
    if (c.fourBytes == fourBytes && c.reported == v) v = static_cast<ULONG>(static_cast<LONG>(v) + c.delta);
  const LONG packetsPerSecond = static_cast<LONG>(m_PacketsPerFrame) * kMillisecondsPerSecond;
  const ULONGLONG fraction = (static_cast<ULONGLONG>(v & kFractionMask) * m_PacketsPerFrame * kFractionScale) >> kFractionShift;
  return static_cast<LONG>(v >> kWholeShift) * packetsPerSecond + static_cast<LONG>(fraction);
}

void CUsb2RenderStream::ParseFeedback(const URB_ISOCH_TRANSFER& urb) {
  const bool fourBytes = urb.TransferBufferLength == m_FramesPerRequest * kHighSpeedFeedbackBytes;
  const ULONG size = fourBytes ? kHighSpeedFeedbackBytes : kFullSpeedFeedbackBytes;
  const LONG nominal = static_cast<LONG>(m_CurrentWaveFormat.Format.nSamplesPerSec);
  const auto* buffer = static_cast<const UCHAR*>(urb.TransferBuffer);
  LONGLONG sum = 0;
  LONG kept = 0;
  for (ULONG i = 0; i < std::min(urb.NumberOfPackets, m_FramesPerRequest); ++i) {
    const USBD_ISO_PACKET_DESCRIPTOR& packet = urb.IsoPacket[i];
    if (packet.Length < size || USBD_ERROR(packet.Status)) continue;  // no value in this packet
    const LONG rate = FeedbackRate(ReadLittleEndian(buffer + packet.Offset, size), fourBytes);
    // Drops readings more than 1000 Hz from nominal, so a wild value cannot pull the average. At
    // 48000, both 47000 and 49000 still count.
    if (nominal - rate < -kAcceptedDeviation || nominal - rate > kAcceptedDeviation) continue;
    sum += rate;
    ++kept;
  }
  // Without a usable packet the last rate stands, and the division below cannot meet a zero.
  if (kept == 0) return;
  LONG average = static_cast<LONG>(sum / kept);
  const LONG difference = average - nominal;
  const LONG window = kRoundingWindow / static_cast<LONG>(m_FramesPerRequest);
  // An average exactly on the window's edge has its difference doubled. With 10 frames per request
  // the window is 500 / 10 = 50, so 48050 against 48000 becomes 48100, while 48049 stays.
  if (difference == window || difference == -window) average += difference;
  WriteNoFence(&m_MeasuredRate, average);
}

// ---- recovery ----------------------------------------------------------------------------------------

NTSTATUS CUsb2RenderStream::ResetPipe(IUsbDeviceAccess* usb, USBD_PIPE_HANDLE pipe) {
  URB urb{};
  urb.UrbHeader.Length = sizeof(URB_PIPE_REQUEST);
  urb.UrbHeader.Function = URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL;
  urb.UrbPipeRequest.PipeHandle = pipe;
  return usb->SubmitUrbSync(&urb);
}

// Resets the pipes and goes on at a fresh frame: no delay, no zero-bandwidth selection, no
// format notification.
NTSTATUS CUsb2RenderStream::RecoverFromError() {
  CQueriedInterface<IUsbDeviceAccess> usb(m_Adapter, IID_IUsbDeviceAccess);
  if (!usb) return STATUS_UNSUCCESSFUL;
  WaitForIdle();
  // Drops a refill noted before the error, as the loop below sends afresh.
  InterlockedExchange(&m_RefillFlag, kRefillNone);
  WriteUCharRelease(&m_DeviceGone, usb->CheckPortStatus());
  if (DeviceGone()) return STATUS_DEVICE_NOT_CONNECTED;
  NTSTATUS status = ResetPipe(usb.Get(), DataPipe());
  if (NT_SUCCESS(status) && PipeCount() == kPipesWithFeedback) status = ResetPipe(usb.Get(), FeedbackPipe());
  // Read after the resets, which take time: a start frame worked out earlier could already have
  // passed.
  m_NextStartFrame = GetCurrentFrameNumber() + kRestartLeadFrames;
  for (ULONG i = 0; NT_SUCCESS(status) && i < kRecoveryRequests; ++i) {
    const NTSTATUS sent = SendStreamUrb();
    // Ends the restart loop early but still reports success, unlike the other failures.
    if (sent == STATUS_BUFFER_TOO_SMALL) break;
    if (!NT_SUCCESS(sent)) return sent;
  }
  return status;
}

NTSTATUS CUsb2RenderStream::AbortPipe() {
  NTSTATUS status = CUsbStreamEngine::AbortPipe();
  // The feedback pipe is aborted only after the base class call succeeds, and only if
  // SelectInterface found one.
  if (NT_SUCCESS(status) && m_FeedbackPipeIndex != 0) {
    CQueriedInterface<IUsbDeviceAccess> usb(m_Adapter, IID_IUsbDeviceAccess);
    if (!usb) return STATUS_UNSUCCESSFUL;
    URB urb{};
    urb.UrbHeader.Length = sizeof(URB_PIPE_REQUEST);
    urb.UrbHeader.Function = URB_FUNCTION_ABORT_PIPE;
    urb.UrbPipeRequest.PipeHandle = FeedbackPipe();
    status = usb->SubmitUrbSync(&urb);
  }
  return status;
}
