// The headset's isochronous side: scheduling transfers on the frame clock, completing them from a
// DPC with recorded OUT data, patterned IN data and feedback values, and the injected faults.

#include <algorithm>
#include <cstring>

#include "HeadsetInternal.h"

namespace sim {

namespace {

// Runs isochronous transfers against a frame counter that follows the clock. A submitted transfer
// is checked and given a range of frames, then waits on its pipe's queue until RunFramesUpTo has
// counted past its last frame; FinishTransfer then moves the data and applies faults, and the IRP
// is completed. Refused and failed transfers leave by another way, through m_Immediate and
// CompletionDpc. One spin lock guards the queues, counters and endpoint state, and it is released
// before an IRP from either path is completed, so that a completion routine can submit again.
constexpr ULONG kMaxPackets = 1024;
constexpr ULONG kMaxFramesAhead = 1024;
constexpr ULONG kMicroframesPerFrame = 8;
constexpr LONGLONG kFrameHundredNs = 10'000;
constexpr ULONG kFullSpeedFeedbackBytes = 3;   // 10.14 samples per frame
constexpr ULONG kHighSpeedFeedbackBytes = 4;   // 16.16 samples per packet interval
constexpr ULONG kFullSpeedFeedbackShift = 14;
constexpr ULONG kHighSpeedFeedbackShift = 16;


// Widening to 64 bits makes the shifts for bytes 4 to 7 legal, and the cap at 63 covers byte 8
// onwards, where a shift by 64 would be undefined. With fewer than four bytes only the low part is
// stored: 0x0C0000 in 3 bytes gives 00 00 0C.
void WriteLittleEndian(UCHAR* p, ULONG value, ULONG bytes) {
  // Containers wider than the value (8-byte DSD frames) get zeros above it.
  for (ULONG i = 0; i < bytes; ++i) p[i] = static_cast<UCHAR>(static_cast<ULONGLONG>(value) >> std::min<ULONG>(8 * i, 63));
}

// Bytes the lower driver may write for IN packet `i`: up to the next packet's offset or the end.
ULONG PacketRoom(const URB_ISOCH_TRANSFER& urb, ULONG i) {
  // With offsets 0, 192 and 384 in a 500-byte buffer, the first two packets have 192 bytes of room
  // and the last has 116.
  const ULONG end = i + 1 < urb.NumberOfPackets ? urb.IsoPacket[i + 1].Offset : urb.TransferBufferLength;
  return end > urb.IsoPacket[i].Offset ? end - urb.IsoPacket[i].Offset : 0;
}

// Offsets must not decrease and must stay within the buffer, which lets PacketRoom take the next
// offset as a packet's end. Lengths are checked for OUT only, because for IN the length is a
// result that FillIn writes. An offset equal to the buffer length passes and leaves an IN packet
// no room.
bool PacketsValid(const URB_ISOCH_TRANSFER& urb, bool in, ULONG maxPacket) {
  ULONG previous = 0;
  for (ULONG i = 0; i < urb.NumberOfPackets; ++i) {
    const USBD_ISO_PACKET_DESCRIPTOR& p = urb.IsoPacket[i];
    if (p.Offset < previous || p.Offset > urb.TransferBufferLength) return false;
    if (!in && (p.Length > maxPacket || p.Offset + p.Length > urb.TransferBufferLength)) return false;
    previous = p.Offset;
  }
  return true;
}

}  // namespace

// TRUE when a transfer still pending on the pipe uses one of the frames [start, start + frames).
bool Headset::Overlaps(Pipe& pipe, ULONG start, ULONG frames) {
  for (LIST_ENTRY* entry = pipe.queue.Flink; entry != &pipe.queue; entry = entry->Flink) {
    PIRP irp = CONTAINING_RECORD(entry, IRP, Tail.Overlay.ListEntry);
    const ULONG begin = ContextValue(irp, kStartFrame);
    // Both ranges are half-open, so back-to-back transfers do not collide: with frames 100 to 109
    // pending, a start at 110 is free, while 5 frames from 98 reach 102 and overlap.
    if (start < begin + ContextValue(irp, kFrames) && begin < start + frames) return true;
  }
  return false;
}

// The handle is the address of a Pipe, but it is only compared, not dereferenced, so a stale or
// invented handle ends as nullptr.
Headset::Pipe* Headset::FindPipe(USBD_PIPE_HANDLE handle) {
  for (auto& pipe : m_Pipes)
    if (pipe.get() == handle) return pipe.get();
  return nullptr;
}

ULONG Headset::FramesOf(const Pipe& pipe, ULONG packets) const {
  // An interval of n means one packet every 2^(n-1) units: interval 4 at high speed is 8
  // microframes, one whole frame.
  const ULONG period = 1u << (std::clamp<int>(pipe.interval, 1, 16) - 1);  // in (micro)frames
  const ULONG units = m_Config.highSpeed ? kMicroframesPerFrame : 1;
  // Rounded up, so that a transfer using part of a frame owns all of it: 10 packets at high speed
  // with interval 1 take (10 + 7) / 8 = 2 frames.
  return (packets * period + units - 1) / units;
}

NTSTATUS Headset::SubmitIsochronous(PIRP irp, PURB urb) {
  {
    HeadsetLock lock(&m_Lock);
    // STATUS_PENDING is right for a refusal too, because QueueImmediate has marked the IRP pending
    // and stored the real error in it.
    if (!ScheduleTransfer(irp, urb)) return STATUS_PENDING;  // refused: it completes from the DPC
    // While m_InsideCall is nonzero, each accepted transfer uses up one count and skips the queue.
    // It is not marked pending, so its final status is what the caller gets back.
    if (m_InsideCall == 0) {
      IoMarkIrpPending(irp);
      // The routine is set before the IRP is on the queue, but the lock is still held, so a cancel
      // that arrives now waits in CancelTransfer until the entry is linked and counted.
      IoSetCancelRoutine(irp, CancelTransfer);
      auto* pipe = reinterpret_cast<Pipe*>(irp->Tail.Overlay.DriverContext[kPipe]);
      InsertTailList(&pipe->queue, &irp->Tail.Overlay.ListEntry);
      ++pipe->pending;
      return STATUS_PENDING;
    }
    --m_InsideCall;
    FinishTransfer(irp);
  }
  // Fault: the transfer completes inside the call, as if its frames had passed.
  KIRQL irql;
  // Completion routines see DISPATCH_LEVEL here, as they do when a DPC completes the transfer.
  KeRaiseIrql(DISPATCH_LEVEL, &irql);
  // Read before completion, since the IRP may be freed as soon as IoCompleteRequest is called.
  const NTSTATUS status = irp->IoStatus.Status;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  KeLowerIrql(irql);
  return status;
}

// Checks the transfer and gives it its frames; a refused one goes to the completion DPC. Lock held.
bool Headset::ScheduleTransfer(PIRP irp, PURB urb) {
  auto& iso = urb->UrbIsochronousTransfer;
  if (!m_Present) {
    QueueImmediate(irp, STATUS_DEVICE_NOT_CONNECTED, USBD_STATUS_DEVICE_GONE);
    return false;
  }
  Pipe* pipe = FindPipe(iso.PipeHandle);
  if (pipe == nullptr || !pipe->selected || !pipe->Isochronous()) {
    QueueImmediate(irp, STATUS_INVALID_PARAMETER, USBD_STATUS_INVALID_PIPE_HANDLE);
    return false;
  }
  const ULONG packets = iso.NumberOfPackets;
  const bool in = (iso.TransferFlags & USBD_TRANSFER_DIRECTION_IN) != 0;
  // The order of these tests matters: the packet count is bounded before the URB size is computed
  // from it, and the URB must be long enough for that many descriptors before PacketsValid reads
  // them.
  if (packets == 0 || packets > kMaxPackets || urb->UrbHeader.Length < GET_ISO_URB_SIZE(packets) ||
      iso.TransferBuffer == nullptr || in != pipe->In() ||
      !PacketsValid(iso, in, MaxPacketBytes(pipe->maxPacketField, m_Config.highSpeed))) {
    QueueImmediate(irp, STATUS_INVALID_PARAMETER, USBD_STATUS_INVALID_PARAMETER);
    return false;
  }
  const ULONG frames = FramesOf(*pipe, packets);
  const bool asap = (iso.TransferFlags & USBD_START_ISO_TRANSFER_ASAP) != 0;
  // ASAP continues right behind the last transfer, or at the next frame if the stream has fallen
  // behind. With nextFrame 110, the start is 110 at frame 105 but 121 at frame 120.
  const ULONG start = asap ? std::max(pipe->nextFrame, m_Frame + 1) : iso.StartFrame;
  // The current frame counts as gone. At frame 100, starts from 101 to 1124 are accepted, so an
  // ASAP transfer is refused as well when the queue already reaches too far ahead.
  if (start <= m_Frame || start > m_Frame + kMaxFramesAhead || Overlaps(*pipe, start, frames)) {
    QueueImmediate(irp, STATUS_UNSUCCESSFUL, USBD_STATUS_BAD_START_FRAME);
    return false;
  }
  // A start beyond nextFrame leaves a gap in the stream: 121 after 110 adds 11 missed frames. A
  // nextFrame of 0 means there is nothing to continue, so the first transfer adds none.
  if (pipe->nextFrame != 0 && start > pipe->nextFrame) pipe->endpoint->missedFrames += start - pipe->nextFrame;
  pipe->nextFrame = start + frames;
  // Written back so that the submitter learns which frame an ASAP transfer was given.
  iso.StartFrame = start;
  // The pipe and frame range travel with the IRP; Overlaps, RunFramesUpTo, FinishTransfer and
  // CancelTransfer read them from there.
  SetContext(irp, kPipe, reinterpret_cast<ULONG_PTR>(pipe));
  SetContext(irp, kStartFrame, start);
  SetContext(irp, kFrames, frames);
  return true;
}

void Headset::CancelTransfer(PDEVICE_OBJECT device, PIRP irp) {
  // The cancel spin lock is dropped before the headset's lock is taken, so this path does not hold
  // both. The IRP is still linked, because RunFramesUpTo and FailPending leave an IRP alone once
  // its cancel routine has been claimed.
  IoReleaseCancelSpinLock(irp->CancelIrql);
  Headset* self = FromDevice(device);
  {
    HeadsetLock lock(&self->m_Lock);
    RemoveEntryList(&irp->Tail.Overlay.ListEntry);
    --reinterpret_cast<Pipe*>(irp->Tail.Overlay.DriverContext[kPipe])->pending;
  }
  UrbOf(irp)->UrbHeader.Status = USBD_STATUS_CANCELED;
  irp->IoStatus.Status = STATUS_CANCELLED;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
}

// Call with the lock held, since m_Immediate is shared with CompletionDpc. The IRP is completed
// later from the DPC, so a submitter does not see its completion routine run inside its own call.
void Headset::QueueImmediate(PIRP irp, NTSTATUS status, USBD_STATUS urbStatus) {
  PURB urb = UrbOf(irp);
  IoMarkIrpPending(irp);
  irp->IoStatus.Status = status;
  urb->UrbHeader.Status = urbStatus;
  if (urb->UrbHeader.Function == URB_FUNCTION_ISOCH_TRANSFER && !NT_SUCCESS(status)) {
    auto& iso = urb->UrbIsochronousTransfer;
    // The packet count may be the very thing that was refused, so the loop is limited to the
    // descriptors that fit in the URB's stated length.
    const ULONG packets = std::min(iso.NumberOfPackets, ISO_URB_PACKET_CAPACITY(urb->UrbHeader.Length));
    for (ULONG i = 0; i < packets; ++i) {
      iso.IsoPacket[i].Status = urbStatus;
      if (iso.TransferFlags & USBD_TRANSFER_DIRECTION_IN) iso.IsoPacket[i].Length = 0;
    }
    iso.ErrorCount = packets;
  }
  InsertTailList(&m_Immediate, &irp->Tail.Overlay.ListEntry);
  // Queuing a DPC that is already queued does nothing, which is harmless because one run drains
  // the whole list.
  KeInsertQueueDpc(&m_CompletionDpc, nullptr, nullptr);
}

// Needs the lock. Both lists are emptied except for IRPs whose cancel routine is already under
// way; those stay linked and counted until that routine removes them.
void Headset::FailPending(Pipe& pipe, NTSTATUS status, USBD_STATUS urbStatus) {
  for (LIST_ENTRY* list : {&pipe.queue, &pipe.held}) {
    for (LIST_ENTRY* entry = list->Flink; entry != list;) {
      PIRP irp = CONTAINING_RECORD(entry, IRP, Tail.Overlay.ListEntry);
      // The next entry is read first, because QueueImmediate links this one into another list.
      entry = entry->Flink;
      if (IoSetCancelRoutine(irp, nullptr) == nullptr) continue;  // its cancel routine takes it
      RemoveEntryList(&irp->Tail.Overlay.ListEntry);
      --pipe.pending;
      QueueImmediate(irp, status, urbStatus);
    }
  }
  // The stream starts afresh: the next ASAP transfer begins at the coming frame, and the pause is
  // not counted as missed.
  pipe.nextFrame = 0;
}

void Headset::CompletionDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* self = static_cast<Headset*>(context);
  for (;;) {
    PIRP irp;
    {
      HeadsetLock lock(&self->m_Lock);
      if (IsListEmpty(&self->m_Immediate)) return;
      irp = CONTAINING_RECORD(RemoveHeadList(&self->m_Immediate), IRP, Tail.Overlay.ListEntry);
    }
    IoCompleteRequest(irp, IO_NO_INCREMENT);
  }
}

void Headset::FrameDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* self = static_cast<Headset*>(context);
  // The target comes from elapsed time rather than from a count of DPC runs, so a late run catches
  // up: 250,000 units of 100 ns since the epoch are 25 frames past firstFrame.
  const LONGLONG elapsed = (kclock::Now() - self->m_Epoch) / kFrameHundredNs;
  self->RunFramesUpTo(self->m_Config.firstFrame + static_cast<ULONG>(elapsed));
  HeadsetLock lock(&self->m_Lock);
  self->CheckIdle();
}

// Frame by frame, so that transfers submitted by the completions land after the frame just passed.
void Headset::RunFramesUpTo(ULONG target) {
  for (;;) {
    LIST_ENTRY done;
    InitializeListHead(&done);
    {
      HeadsetLock lock(&m_Lock);
      // The signed difference keeps working when the frame number wraps: from 0xFFFFFFFE to 1 is
      // +3. While m_Hold is set the counter stands still and queued transfers stay pending.
      if (m_Hold || static_cast<LONG>(target - m_Frame) <= 0) return;
      ++m_Frame;
      for (auto& pipe : m_Pipes) {
        for (LIST_ENTRY* entry = pipe->queue.Flink; entry != &pipe->queue;) {
          PIRP irp = CONTAINING_RECORD(entry, IRP, Tail.Overlay.ListEntry);
          entry = entry->Flink;
          // A transfer is due once its last frame has passed: start 100 with 10 frames covers 100
          // to 109 and finishes when m_Frame becomes 110.
          if (ContextValue(irp, kStartFrame) + ContextValue(irp, kFrames) > m_Frame) continue;
          if (IoSetCancelRoutine(irp, nullptr) == nullptr) continue;  // being cancelled
          RemoveEntryList(&irp->Tail.Overlay.ListEntry);
          --pipe->pending;
          FinishTransfer(irp);
          InsertTailList(&done, &irp->Tail.Overlay.ListEntry);
        }
      }
    }
    // The done list is local and its IRPs have no cancel routine any more, so they can be
    // completed without the lock.
    while (!IsListEmpty(&done))
      IoCompleteRequest(CONTAINING_RECORD(RemoveHeadList(&done), IRP, Tail.Overlay.ListEntry), IO_NO_INCREMENT);
  }
}

// The transfer's frames have passed: data in or out, faults, statuses. Lock held.
void Headset::FinishTransfer(PIRP irp) {
  auto* pipe = reinterpret_cast<Pipe*>(irp->Tail.Overlay.DriverContext[kPipe]);
  auto& iso = UrbOf(irp)->UrbIsochronousTransfer;
  iso.ErrorCount = 0;
  // Success is the starting point; FillIn may then mark single packets as overrun, and ApplyFaults
  // has the last word.
  for (ULONG i = 0; i < iso.NumberOfPackets; ++i) iso.IsoPacket[i].Status = USBD_STATUS_SUCCESS;
  irp->IoStatus.Status = STATUS_SUCCESS;
  iso.Hdr.Status = USBD_STATUS_SUCCESS;
  if (pipe->In()) FillIn(*pipe, iso);
  else RecordOut(*pipe, iso, ContextValue(irp, kStartFrame));
  // Faults come after the data step, so a failed OUT transfer is still recorded and a failed IN
  // transfer still advances the sample pattern. The completed count includes both.
  ApplyFaults(*pipe, irp, iso);
  ++pipe->endpoint->completed;
}

ULONG Headset::FeedbackValue(const Pipe& pipe) {
  if (pipe.endpoint->feedbackOverride) return pipe.endpoint->feedbackValue;
  const ULONG rate = pipe.dataPipe != nullptr ? pipe.dataPipe->endpoint->rate : 0;
  // Samples per frame in 10.14 format: 48000 << 14 / 1000 = 786432, which is 48 * 16384. The
  // 64-bit product keeps high rates from overflowing.
  if (!m_Config.highSpeed) return static_cast<ULONG>((static_cast<ULONGLONG>(rate) << kFullSpeedFeedbackShift) / 1000);
  const ULONG packetsPerSecond = 1000 * kMicroframesPerFrame / (1u << (std::clamp<int>(pipe.dataPipe->interval, 1, 4) - 1));
  return static_cast<ULONG>((static_cast<ULONGLONG>(rate) << kHighSpeedFeedbackShift) / packetsPerSecond);
}

void Headset::FillIn(Pipe& pipe, URB_ISOCH_TRANSFER& iso) {
  auto* buffer = static_cast<UCHAR*>(iso.TransferBuffer);
  Endpoint& ep = *pipe.endpoint;
  const ULONG frameBytes = static_cast<ULONG>(pipe.owner->channels) * pipe.owner->subframeBytes;
  const ULONG period = 1u << (std::clamp<int>(pipe.interval, 1, 16) - 1);
  const ULONG packetsPerSecond = (m_Config.highSpeed ? 1000 * kMicroframesPerFrame : 1000) / period;
  for (ULONG i = 0; i < iso.NumberOfPackets; ++i) {
    USBD_ISO_PACKET_DESCRIPTOR& packet = iso.IsoPacket[i];
    const ULONG room = PacketRoom(iso, i);
    UCHAR* out = buffer + packet.Offset;
    if (pipe.Feedback()) {
      const ULONG size = m_Config.highSpeed ? kHighSpeedFeedbackBytes : kFullSpeedFeedbackBytes;
      // If the packet has too little room, only the low bytes of the value are written and the
      // packet is marked as overrun.
      packet.Length = std::min(size, room);
      WriteLittleEndian(out, FeedbackValue(pipe), packet.Length);
      if (packet.Length < size) packet.Status = USBD_STATUS_DATA_OVERRUN;
      continue;
    }
    // An injected empty packet leaves the rate remainder and the pattern position alone, so the
    // samples resume without a gap in the pattern.
    if (ep.emptyPackets > 0) {
      --ep.emptyPackets;
      packet.Length = 0;
      continue;
    }
    // The remainder carries fractional rates from packet to packet. At 44100 samples and 1000
    // packets per second, nine packets hold 44 samples and the tenth holds 45, as the accumulator
    // reaches 900 + 44100.
    ep.rateAccumulator += ep.rate;
    const ULONG samples = ep.rateAccumulator / packetsPerSecond;
    ep.rateAccumulator %= packetsPerSecond;
    const ULONG fits = frameBytes != 0 ? std::min(samples, room / frameBytes) : 0;
    for (ULONG s = 0; s < fits; ++s, ++ep.sampleFrame)
      for (ULONG c = 0; c < pipe.owner->channels; ++c)
        WriteLittleEndian(out + s * frameBytes + c * pipe.owner->subframeBytes, PatternSample(ep.sampleFrame, c),
                          pipe.owner->subframeBytes);
    // Samples that did not fit are skipped rather than delayed, so the loss shows as a jump in the
    // pattern.
    ep.sampleFrame += samples - fits;
    packet.Length = fits * frameBytes;
    if (fits < samples) packet.Status = USBD_STATUS_DATA_OVERRUN;
  }
}

void Headset::RecordOut(Pipe& pipe, URB_ISOCH_TRANSFER& iso, ULONG startFrame) {
  const auto* buffer = static_cast<const UCHAR*>(iso.TransferBuffer);
  const ULONG period = 1u << (std::clamp<int>(pipe.interval, 1, 16) - 1);
  const ULONG units = m_Config.highSpeed ? kMicroframesPerFrame : 1;
  for (ULONG i = 0; i < iso.NumberOfPackets; ++i) {
    const USBD_ISO_PACKET_DESCRIPTOR& packet = iso.IsoPacket[i];
    // At high speed with interval 1, packets 0 to 7 belong to startFrame and packet 8 to the frame
    // after it.
    const ULONG frame = startFrame + i * period / units;
    OutPacket& record = m_OutRing[m_OutNext];
    record.endpoint = pipe.address;
    record.frame = frame;
    record.length = packet.Length;
    // Only the first kRecordBytes are kept, while record.length holds the full length, so it can
    // exceed the data stored.
    std::memcpy(record.data, buffer + packet.Offset, std::min(packet.Length, OutPacket::kRecordBytes));
    m_OutNext = (m_OutNext + 1) % m_OutRing.size();
    m_OutCount = std::min<ULONG>(m_OutCount + 1, static_cast<ULONG>(m_OutRing.size()));
    ++pipe.endpoint->outPackets;
    pipe.endpoint->outBytes += packet.Length;
    // The sink runs with the spin lock held and must not call a method that takes it, such as
    // OutBytes, or it deadlocks.
    if (m_OutSink) m_OutSink(pipe.address, frame, buffer + packet.Offset, packet.Length);
  }
}

void Headset::ApplyFaults(Pipe& pipe, PIRP irp, URB_ISOCH_TRANSFER& iso) {
  Endpoint& ep = *pipe.endpoint;
  NTSTATUS irpStatus = STATUS_SUCCESS;
  USBD_STATUS urbStatus = USBD_STATUS_SUCCESS;
  // A stall takes precedence and does not use up the failTransfers count.
  if (ep.stalled) {
    irpStatus = STATUS_UNSUCCESSFUL;
    urbStatus = USBD_STATUS_STALL_PID;
  } else if (ep.failTransfers > 0) {
    --ep.failTransfers;
    irpStatus = ep.failIrpStatus;
    urbStatus = ep.failUrbStatus;
  }
  // Either failing status fails the whole transfer. The early return below leaves a pending
  // failPacket armed for a later transfer.
  if (urbStatus != USBD_STATUS_SUCCESS || !NT_SUCCESS(irpStatus)) {
    irp->IoStatus.Status = irpStatus;
    iso.Hdr.Status = urbStatus;
    for (ULONG i = 0; i < iso.NumberOfPackets; ++i) {
      iso.IsoPacket[i].Status = USBD_ERROR(urbStatus) ? urbStatus : USBD_STATUS_ISO_NOT_ACCESSED_BY_HW;
      if (pipe.In()) iso.IsoPacket[i].Length = 0;
    }
    iso.ErrorCount = iso.NumberOfPackets;
    return;
  }
  // This fault fires once and waits for a transfer long enough to contain the packet: index 12
  // survives a 10-packet transfer. The IRP and URB still report success.
  if (ep.failPacket >= 0 && static_cast<ULONG>(ep.failPacket) < iso.NumberOfPackets) {
    USBD_ISO_PACKET_DESCRIPTOR& packet = iso.IsoPacket[ep.failPacket];
    packet.Status = ep.failPacketStatus;
    if (pipe.In()) packet.Length = 0;
    ++iso.ErrorCount;
    ep.failPacket = -1;
  }
}

// ---- records ------------------------------------------------------------------------------------------

ULONG Headset::PendingTransfers(UCHAR endpoint) {
  HeadsetLock lock(&m_Lock);
  ULONG pending = 0;
  // The same address can occur in several alternate settings, each with its own pipe, so their
  // counts are added.
  for (auto& pipe : m_Pipes)
    if (pipe->address == endpoint) pending += pipe->pending;
  return pending;
}

ULONGLONG Headset::CompletedTransfers(UCHAR endpoint) {
  HeadsetLock lock(&m_Lock);
  return EndpointOf(endpoint).completed;
}

ULONGLONG Headset::OutPacketCount(UCHAR endpoint) {
  HeadsetLock lock(&m_Lock);
  return EndpointOf(endpoint).outPackets;
}

ULONGLONG Headset::OutBytes(UCHAR endpoint) {
  HeadsetLock lock(&m_Lock);
  return EndpointOf(endpoint).outBytes;
}

ULONGLONG Headset::MissedFrames(UCHAR endpoint) {
  HeadsetLock lock(&m_Lock);
  return EndpointOf(endpoint).missedFrames;
}

std::vector<OutPacket> Headset::OutPackets(UCHAR endpoint) {
  HeadsetLock lock(&m_Lock);
  std::vector<OutPacket> packets;
  const ULONG size = static_cast<ULONG>(m_OutRing.size());
  for (ULONG i = 0; i < m_OutCount; ++i) {
    // Yields the oldest record first. Adding size before subtracting avoids going below zero: with
    // size 8, m_OutNext 2 and 5 records, the slots are 5, 6, 7, 0, 1.
    const OutPacket& p = m_OutRing[(m_OutNext + size - m_OutCount + i) % size];
    if (p.endpoint == endpoint) packets.push_back(p);
  }
  return packets;
}

void Headset::ClearRecords() {
  HeadsetLock lock(&m_Lock);
  m_OutCount = 0;
  m_OutNext = 0;
  m_Control.clear();
  m_Descriptors.clear();
  // Only the counters are reset; rates, sample position and armed faults stay, so a running stream
  // is not disturbed.
  for (auto& [address, ep] : m_Endpoints) ep->outPackets = ep->outBytes = ep->completed = ep->missedFrames = 0;
}

// An empty sink turns delivery off. Because calls are made under the same lock, the old sink is
// not running once this returns.
void Headset::SetOutSink(OutSink sink) {
  HeadsetLock lock(&m_Lock);
  m_OutSink = std::move(sink);
}

}  // namespace sim
