// The headset's control side: the control plane's state and device-side changes, interrupt
// transfers held until the device posts data, and the faults of class and vendor requests.

#include <algorithm>
#include <cstring>

#include "HeadsetInternal.h"
#include "usb/usbaudio.h"

namespace sim {

// ---- interrupt transfers ---------------------------------------------------------------------------

NTSTATUS Headset::SubmitInterrupt(PIRP irp, PURB urb) {
  HeadsetLock lock(&m_Lock);
  auto& transfer = urb->UrbBulkOrInterruptTransfer;
  Pipe* pipe = urb->UrbHeader.Length >= sizeof(URB_BULK_OR_INTERRUPT_TRANSFER) ? FindPipe(transfer.PipeHandle) : nullptr;
  const bool in = (transfer.TransferFlags & USBD_TRANSFER_DIRECTION_IN) != 0;
  // Refused transfers take the same queue as finished ones, so the caller gets STATUS_PENDING in
  // every case and learns the result from the completion.
  if (!m_Present) {
    QueueImmediate(irp, STATUS_DEVICE_NOT_CONNECTED, USBD_STATUS_DEVICE_GONE);
  } else if (pipe == nullptr || !pipe->selected || pipe->Isochronous() || !in || !pipe->In() ||
             (transfer.TransferBuffer == nullptr && transfer.TransferBufferLength != 0)) {
    QueueImmediate(irp, STATUS_INVALID_PARAMETER, USBD_STATUS_INVALID_PARAMETER);
  } else {
    SetContext(irp, kPipe, reinterpret_cast<ULONG_PTR>(pipe));
    // The IRP has to be marked pending before it is placed on the list, because from then on
    // another path can complete it.
    IoMarkIrpPending(irp);
    IoSetCancelRoutine(irp, CancelTransfer);
    InsertTailList(&pipe->held, &irp->Tail.Overlay.ListEntry);
    ++pipe->pending;
    // Failures go first: on a stalled endpoint the posted data stays queued for after the stall.
    // Otherwise data posted before this transfer arrived completes it right away.
    if (!FailInterrupt(*pipe)) CompleteInterrupt(*pipe);
  }
  return STATUS_PENDING;
}

// The oldest held transfer of the pipe that is not being cancelled, taken off the list. Lock held.
static PIRP TakeHeld(LIST_ENTRY* held, ULONG* pending) {
  // Transfers are added at the tail, so searching from the head finds the oldest. An IRP whose
  // cancel routine has already been taken stays on the list for that routine to remove; completing
  // it here as well would complete it twice.
  for (LIST_ENTRY* entry = held->Flink; entry != held; entry = entry->Flink) {
    PIRP irp = CONTAINING_RECORD(entry, IRP, Tail.Overlay.ListEntry);
    if (IoSetCancelRoutine(irp, nullptr) == nullptr) continue;  // its cancel routine takes it
    RemoveEntryList(entry);
    --*pending;
    return irp;
  }
  return nullptr;
}

// Fails held transfers while a stall or an armed failure lasts; TRUE when one was failed. Lock held.
bool Headset::FailInterrupt(Pipe& pipe) {
  Endpoint& ep = *pipe.endpoint;
  bool failed = false;
  while (ep.stalled || ep.failTransfers > 0) {
    PIRP irp = TakeHeld(&pipe.held, &pipe.pending);
    // With nothing held, the stall or the remaining count stays in force for the next submission.
    if (irp == nullptr) break;
    // A stall wins over an armed failure and does not use up its count. With two failures armed on
    // a stalled endpoint, both are still there once the stall is cleared.
    if (ep.stalled) {
      QueueImmediate(irp, STATUS_UNSUCCESSFUL, USBD_STATUS_STALL_PID);
    } else {
      --ep.failTransfers;
      QueueImmediate(irp, ep.failIrpStatus, ep.failUrbStatus);
    }
    failed = true;
  }
  return failed;
}

// Hands posted data to held transfers, one posting each, completed from the DPC. Lock held.
void Headset::CompleteInterrupt(Pipe& pipe) {
  Endpoint& ep = *pipe.endpoint;
  while (!ep.interruptData.empty()) {
    // A transfer is taken before the data is touched, so a posting that finds no taker stays at
    // the front of the queue.
    PIRP irp = TakeHeld(&pipe.held, &pipe.pending);
    if (irp == nullptr) return;
    auto& transfer = UrbOf(irp)->UrbBulkOrInterruptTransfer;
    const std::vector<UCHAR>& data = ep.interruptData.front();
    // A posting larger than the buffer is cut and its rest is lost: 6 bytes posted into a 2-byte
    // buffer deliver 2, and the whole posting is then removed.
    const ULONG bytes = std::min<ULONG>(transfer.TransferBufferLength, static_cast<ULONG>(data.size()));
    // Submission allows a null buffer when the length is 0, so nothing may be copied in that case.
    if (bytes != 0) std::memcpy(transfer.TransferBuffer, data.data(), bytes);
    transfer.TransferBufferLength = bytes;
    ep.interruptData.pop_front();
    ++ep.completed;
    QueueImmediate(irp, STATUS_SUCCESS, USBD_STATUS_SUCCESS);
  }
}

// Data is queued even when no transfer is waiting, and the next SubmitInterrupt picks it up in
// posting order. There is no stall check here because a stalled endpoint holds no transfers that
// could take the data.
void Headset::PostInterrupt(UCHAR endpoint, const std::vector<UCHAR>& data) {
  HeadsetLock lock(&m_Lock);
  EndpointOf(endpoint).interruptData.push_back(data);
  for (auto& pipe : m_Pipes)
    if (pipe->address == endpoint && pipe->selected && !pipe->Isochronous()) CompleteInterrupt(*pipe);
}

// Finds the first interrupt IN endpoint on an audio control interface. The result 0 can mean none,
// because address 0 is the default control pipe and has no endpoint descriptor.
UCHAR Headset::StatusEndpoint() {
  HeadsetLock lock(&m_Lock);
  for (auto& pipe : m_Pipes) {
    const Alternate* alt = pipe->owner;
    if (alt->interfaceClass == USB_CLASS_AUDIO && alt->subClass == AUDIO_SUBCLASS_CONTROL && pipe->Interrupt() &&
        pipe->In())
      return pipe->address;
  }
  return 0;
}

// Both calls take the lock themselves, so this must be called without it. On a device with no
// status endpoint the message is dropped.
void Headset::PostStatus(UCHAR statusType, UCHAR originator) {
  const UCHAR endpoint = StatusEndpoint();
  if (endpoint != 0) PostInterrupt(endpoint, {statusType, originator});
}

// ---- the control plane's state --------------------------------------------------------------------------

LONG Headset::Control(UCHAR unit, UCHAR control, UCHAR channel) {
  HeadsetLock lock(&m_Lock);
  const ControlValue* value = m_Plane->Control(unit, control, channel);
  // An unknown control reads as 0, the same as a control whose value is 0.
  return value != nullptr ? value->current : 0;
}

// Changes the value silently and ignores an unknown control. ChangeControl makes the same change
// and also notifies the host.
void Headset::SetControl(UCHAR unit, UCHAR control, UCHAR channel, LONG value) {
  HeadsetLock lock(&m_Lock);
  if (ControlValue* v = m_Plane->Control(unit, control, channel)) v->current = value;
}

void Headset::SetControlRange(UCHAR unit, UCHAR control, LONG minimum, LONG maximum, LONG resolution,
                              ULONG bytes) {
  HeadsetLock lock(&m_Lock);
  m_Plane->SetRange(unit, control, minimum, maximum, resolution, bytes);
}

ULONG Headset::SelectorInput(UCHAR unit) {
  HeadsetLock lock(&m_Lock);
  return m_Plane->SelectorInput(unit);
}

void Headset::SetJacks(UCHAR terminal, const std::vector<JackEntry>& jacks, USHORT outputType) {
  HeadsetLock lock(&m_Lock);
  m_Plane->SetJacks(terminal, jacks, outputType);
}

void Headset::SetLiveJacks(UCHAR terminal, ULONG mask) {
  HeadsetLock lock(&m_Lock);
  m_Plane->SetLiveJacks(terminal, mask);
}

void Headset::SetOutputTypes(UCHAR terminal, const std::vector<USHORT>& types, USHORT current) {
  HeadsetLock lock(&m_Lock);
  m_Plane->SetOutputTypes(terminal, types, current);
}

USHORT Headset::OutputType(UCHAR terminal) {
  HeadsetLock lock(&m_Lock);
  return m_Plane->OutputType(terminal);
}

void Headset::SetVendorControls(UCHAR unit, const std::vector<USHORT>& bitmaps) {
  HeadsetLock lock(&m_Lock);
  m_Plane->SetVendorControls(unit, bitmaps);
}

void Headset::SetChipRegister(UCHAR request, USHORT address, UCHAR value) {
  HeadsetLock lock(&m_Lock);
  m_Plane->SetChipRegister(request, address, value);
}

// ---- device-side changes -----------------------------------------------------------------------------

void Headset::PlugJacks(UCHAR terminal, ULONG mask) {
  {
    HeadsetLock lock(&m_Lock);
    // Reading, merging and writing happen under one lock, so two changes cannot lose each other's
    // bits. With jack 0 live, a mask of 0x4 turns 0x1 into 0x5.
    m_Plane->SetLiveJacks(terminal, m_Plane->LiveJacks(terminal) | mask);
  }
  // Sent after the block has released the lock, because NotifyChange takes it again.
  NotifyChange(terminal, AUDIO2_TE_CONNECTOR, 0);
}

void Headset::UnplugJacks(UCHAR terminal, ULONG mask) {
  {
    HeadsetLock lock(&m_Lock);
    // Clears just the bits in the mask: 0x7 with a mask of 0x2 becomes 0x5, and jacks that were
    // not live stay so.
    m_Plane->SetLiveJacks(terminal, m_Plane->LiveJacks(terminal) & ~mask);
  }
  NotifyChange(terminal, AUDIO2_TE_CONNECTOR, 0);
}

// The value changes before the notice goes out, so a host that reads the control on receiving the
// interrupt finds the new value.
void Headset::ChangeControl(UCHAR unit, UCHAR control, UCHAR channel, LONG value) {
  SetControl(unit, control, channel, value);
  NotifyChange(unit, control, channel);
}

void Headset::SwitchOutputType(UCHAR terminal, USHORT type) {
  {
    HeadsetLock lock(&m_Lock);
    m_Plane->SelectOutputType(terminal, type);
  }
  NotifyChange(terminal, AUDIO2_TE_TYPE, 0);
}

// Picks the message format by device class. The Class 1 message names only the entity, so the host
// has to find out by itself which control changed; the Class 2 message carries control and channel
// too.
void Headset::NotifyChange(UCHAR entity, UCHAR control, UCHAR channel) {
  bool class2 = false;
  {
    HeadsetLock lock(&m_Lock);
    class2 = m_Plane->Class2();
  }
  if (class2) PostInterrupt2(0, AUDIO2_INTERRUPT_CUR, control, channel, entity);
  else PostStatus(AUDIO_STATUS_INTERRUPT_PENDING | AUDIO_STATUS_ORIGINATOR_AC, entity);
}

void Headset::PostInterrupt2(UCHAR info, UCHAR attribute, UCHAR control, UCHAR channel, UCHAR entity,
                             UCHAR interfaceNumber) {
  UCHAR target = interfaceNumber;
  // The value 0xFF stands for the audio control interface, which is looked up under its own short
  // lock because the calls below lock again.
  if (target == 0xFF) {
    HeadsetLock lock(&m_Lock);
    target = m_Plane->ControlInterface();
  }
  const UCHAR endpoint = StatusEndpoint();
  // Channel goes before control and interface before entity, since the message holds two 16-bit
  // fields with the low byte first. The order differs from this method's parameters.
  if (endpoint != 0) PostInterrupt(endpoint, {info, attribute, channel, control, target, entity});
}

// ---- Class 2 state ------------------------------------------------------------------------------------

void Headset::SetClockRanges(UCHAR clock, const std::vector<RateRange>& ranges) {
  HeadsetLock lock(&m_Lock);
  m_Plane->SetClockRanges(clock, ranges);
}

ULONG Headset::ClockRate(UCHAR clock) {
  HeadsetLock lock(&m_Lock);
  return m_Plane->ClockRate(clock);
}

void Headset::SetClockValid(UCHAR clock, bool valid) {
  HeadsetLock lock(&m_Lock);
  m_Plane->SetClockValid(clock, valid);
}

void Headset::SetVendorMap(UCHAR unit, const std::vector<ULONG>& fields) {
  HeadsetLock lock(&m_Lock);
  m_Plane->SetVendorMap(unit, fields);
}

// Applies the new rate to every Class 2 streaming alternate, selected or not. Storing it as the
// first rate makes a later selection start with it. Feedback pipes and endpoints with a forced
// rate are left out. AnswerRequest calls this with the lock held.
void Headset::FollowClock(ULONG rate) {
  for (auto& alt : m_Alternates) {
    if (alt->protocol != AUDIO_PROTOCOL_CLASS_2 || alt->subClass != AUDIO_SUBCLASS_STREAMING) continue;
    alt->firstRate = rate;
    for (Pipe* pipe : alt->pipes)
      if (!pipe->Feedback() && pipe->endpoint->rateOverride == 0) pipe->endpoint->rate = rate;
  }
}

// ---- request faults --------------------------------------------------------------------------------------

std::optional<Headset::RequestFault> Headset::TakeRequestFault(const ControlRequest& request, RequestFault::Kind kind) {
  // Faults are searched in the order they were armed, and the first match is used. A function of 0
  // and a value or index of kAny match anything, but the request code must be equal. Lock held.
  for (auto it = m_RequestFaults.begin(); it != m_RequestFaults.end(); ++it) {
    const RequestMatch& m = it->match;
    if (it->kind != kind || (m.function != 0 && m.function != request.function) || m.request != request.request ||
        (m.value != kAny && m.value != request.value) || (m.index != kAny && m.index != request.index))
      continue;
    // The copy is needed because erasing the entry below would destroy the fault being returned.
    RequestFault fault = *it;
    // A count of 2 serves two requests and is then removed. A count of zero or less is not
    // reduced, so such a fault lasts until ClearRequestFaults.
    if (it->count > 0 && --it->count == 0) m_RequestFaults.erase(it);
    return fault;
  }
  return std::nullopt;
}

// Asking also uses up one count of the fault, so call it once per request.
bool Headset::StallRequested(const ControlRequest& request) {
  return TakeRequestFault(request, RequestFault::kStall).has_value();
}

// False means that no replacement is armed and the normal answer is needed. An empty reply still
// returns true, and the request then succeeds with zero bytes.
bool Headset::ReplaceReply(const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered) {
  auto fault = TakeRequestFault(request, RequestFault::kReplace);
  if (!fault) return false;
  *answered = data != nullptr ? std::min<ULONG>(length, static_cast<ULONG>(fault->reply.size())) : 0;
  if (*answered != 0) std::memcpy(data, fault->reply.data(), *answered);
  return true;
}

void Headset::ShortenReply(const ControlRequest& request, ULONG* answered) {
  // The limit can only reduce: 100 leaves a 26-byte reply at 26. The fault's count is spent even
  // then.
  if (auto fault = TakeRequestFault(request, RequestFault::kShorten)) *answered = std::min(*answered, fault->bytes);
}

// New faults go to the end of the list, so an earlier one of the same kind that matches the same
// request is used up first.
void Headset::FailRequests(const RequestMatch& match, long count) {
  HeadsetLock lock(&m_Lock);
  m_RequestFaults.push_back({RequestFault::kStall, match, 0, {}, count});
}

void Headset::ShortenReplies(const RequestMatch& match, ULONG bytes, long count) {
  HeadsetLock lock(&m_Lock);
  m_RequestFaults.push_back({RequestFault::kShorten, match, bytes, {}, count});
}

// For class and vendor requests this affects reads only, since ClassOrVendorRequest does not look
// for replacements on writes.
void Headset::ReplaceReplies(const RequestMatch& match, const std::vector<UCHAR>& reply, long count) {
  HeadsetLock lock(&m_Lock);
  m_RequestFaults.push_back({RequestFault::kReplace, match, 0, reply, count});
}

void Headset::ClearRequestFaults() {
  HeadsetLock lock(&m_Lock);
  m_RequestFaults.clear();
}

}  // namespace sim
