// Selective suspend (the idle notification request and its callback) and synchronous requests held
// until the driver cancels them.

#include "HeadsetInternal.h"

namespace sim {

namespace {

// Keeps chosen IRPs pending until they are cancelled, and plays the hub's part in selective
// suspend. HoldRequest parks control requests that match a hold fault. An idle request goes from
// SubmitIdle to CheckIdle, which queues IdleWork once the bus is quiet, and IdleWork calls the
// driver's callback. That callback does not end the request: it stays held until it is cancelled.
// State is guarded by the headset's spin lock, and the cancel routines release the cancel spin
// lock before taking it.
bool IsControlFunction(USHORT function) {
  switch (function) {
    case URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE:
    case URB_FUNCTION_CLASS_DEVICE:
    case URB_FUNCTION_CLASS_INTERFACE:
    case URB_FUNCTION_CLASS_ENDPOINT:
    case URB_FUNCTION_CLASS_OTHER:
    case URB_FUNCTION_VENDOR_DEVICE:
    case URB_FUNCTION_VENDOR_INTERFACE:
    case URB_FUNCTION_VENDOR_ENDPOINT:
    case URB_FUNCTION_VENDOR_OTHER: return true;
    default: return false;
  }
}

// The request a hold fault is matched against.
ControlRequest MatchKey(PURB urb) {
  // A descriptor request has its own URB layout, so it is converted separately; the remaining
  // control functions share the vendor and class layout read below.
  if (urb->UrbHeader.Function == URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE) return DescribeDescriptorRequest(urb);
  const auto& r = urb->UrbControlVendorClassRequest;
  return {urb->UrbHeader.Function, (r.TransferFlags & USBD_TRANSFER_DIRECTION_IN) != 0, r.Request, r.Value, r.Index,
          r.TransferBufferLength, {}};
}

// Sets only the IRP's status. A request that carries a URB needs its URB status set first, as
// CancelHeldRequest does; an idle request has none.
void CompleteCancelled(PIRP irp) {
  irp->IoStatus.Status = STATUS_CANCELLED;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
}

// Gives a request the headset keeps pending its cancel routine; FALSE when it was cancelled before (a
// cancel that found no routine to call), and the caller completes it as cancelled, as a bus driver
// must. Under the cancel spin lock, which orders the check with IoCancelIrp.
bool PendCancellable(PIRP irp, PDRIVER_CANCEL routine) {
  KIRQL irql;
  IoAcquireCancelSpinLock(&irql);
  const bool cancelled = irp->Cancel;
  if (!cancelled) IoSetCancelRoutine(irp, routine);
  IoReleaseCancelSpinLock(irql);
  // After true the routine may be called at any moment. SubmitIdle still holds the headset's lock
  // then, so CancelIdle cannot get ahead of it.
  return !cancelled;
}

}  // namespace

// ---- held synchronous requests ----------------------------------------------------------------------

bool Headset::HoldRequest(PIRP irp, PURB urb) {
  // Other functions are turned away before MatchKey, which would read their URB through the wrong
  // layout. False means the request was not taken and remains the caller's to handle.
  if (!IsControlFunction(urb->UrbHeader.Function)) return false;
  const ControlRequest key = MatchKey(urb);
  HeadsetLock lock(&m_Lock);
  if (!TakeRequestFault(key, RequestFault::kHold)) return false;
  IoMarkIrpPending(irp);
  IoSetCancelRoutine(irp, CancelHeldRequest);
  // Linked under the lock that CancelHeldRequest also takes, so a cancel arriving after the
  // routine is set finds the entry in the list.
  InsertTailList(&m_HeldRequests, &irp->Tail.Overlay.ListEntry);
  ++m_HeldCount;
  return true;
}

void Headset::CancelHeldRequest(PDEVICE_OBJECT device, PIRP irp) {
  IoReleaseCancelSpinLock(irp->CancelIrql);
  Headset* self = FromDevice(device);
  {
    HeadsetLock lock(&self->m_Lock);
    RemoveEntryList(&irp->Tail.Overlay.ListEntry);
    --self->m_HeldCount;
  }
  UrbOf(irp)->UrbHeader.Status = USBD_STATUS_CANCELED;
  CompleteCancelled(irp);
}

// Only adds a fault for later requests to match; requests already submitted are not held back.
void Headset::HoldRequests(const RequestMatch& match, long count) {
  HeadsetLock lock(&m_Lock);
  m_RequestFaults.push_back({RequestFault::kHold, match, 0, {}, count});
}

ULONG Headset::HeldRequests() {
  HeadsetLock lock(&m_Lock);
  return m_HeldCount;
}

std::vector<ControlRequest> Headset::DescriptorRequests() {
  HeadsetLock lock(&m_Lock);
  return m_Descriptors;
}

// ---- selective suspend ------------------------------------------------------------------------------

NTSTATUS Headset::SubmitIdle(PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  auto* info = static_cast<PUSB_IDLE_CALLBACK_INFO>(stack->Parameters.DeviceIoControl.Type3InputBuffer);
  IdleHook arriving;
  {
    HeadsetLock lock(&m_Lock);
    // The hook is copied under the lock and called outside it, so at this stage it may cancel the
    // IRP or call back into the headset.
    arriving = IdleHookAt(IdleStage::kArriving);
  }
  if (arriving) arriving(irp);
  bool cancelled = false;
  {
    HeadsetLock lock(&m_Lock);
    // Refused requests are counted too.
    ++m_IdleRequests;
    NTSTATUS status = STATUS_SUCCESS;
    if (m_IdleMode == IdleMode::kNotSupported) status = STATUS_NOT_SUPPORTED;
    else if (info == nullptr || info->IdleCallback == nullptr) status = STATUS_INVALID_PARAMETER;
    else if (m_IdleIrp != nullptr) status = STATUS_DEVICE_BUSY;
    if (!NT_SUCCESS(status)) {
      irp->IoStatus.Status = status;
      IoCompleteRequest(irp, IO_NO_INCREMENT);
      return status;
    }
    // The callback is copied: the record belongs to the driver, which frees it when the request ends.
    m_IdleCallback = *info;
    // From here until it is cleared, a second idle request is answered with STATUS_DEVICE_BUSY.
    m_IdleIrp = irp;
    m_IdleCalled = false;
    m_IdleCancelled = false;
    IoMarkIrpPending(irp);
    // Unlike the arriving hook, this one runs with the lock held and must not call methods that
    // take it. A cancel made here finds no cancel routine, which is the case PendCancellable
    // detects.
    if (IdleHook taken = IdleHookAt(IdleStage::kTaken)) taken(irp);
    cancelled = !PendCancellable(irp, CancelIdle);
    if (cancelled) m_IdleIrp = nullptr;
  }
  if (cancelled) CompleteCancelled(irp);
  return STATUS_PENDING;
}

void Headset::CancelIdle(PDEVICE_OBJECT device, PIRP irp) {
  // Released first to keep the lock order: SubmitIdle takes the cancel spin lock while holding the
  // headset's lock, so holding them the other way round here could deadlock.
  IoReleaseCancelSpinLock(irp->CancelIrql);
  Headset* self = FromDevice(device);
  {
    HeadsetLock lock(&self->m_Lock);
    if (self->m_IdleCallbackRunning) {
      // A hub completes the request only once the callback has returned.
      self->m_IdleCancelled = true;
      return;
    }
    self->m_IdleIrp = nullptr;
  }
  CompleteCancelled(irp);
}

// Needs the lock; FrameDpc calls it on each run, so the conditions are looked at again as time
// passes. Each request gets one callback at most, and pending interrupt or bulk transfers do not
// delay it.
void Headset::CheckIdle() {
  if (m_IdleIrp == nullptr || m_IdleCalled || m_BusBusy) return;
  for (auto& pipe : m_Pipes)
    if (pipe->Isochronous() && pipe->pending != 0) return;
  PIO_WORKITEM item = IoAllocateWorkItem(m_Device);
  // Nothing has been marked yet, so a failed allocation is simply tried again on the next run.
  if (item == nullptr) return;
  m_IdleCalled = true;
  // Set before the work item is queued, so a cancel that arrives before IdleWork starts is also
  // deferred until the callback has returned.
  m_IdleCallbackRunning = true;
  ++m_IdleCallbacks;
  // A work item is used because this runs at DISPATCH_LEVEL, while the driver's callback expects
  // PASSIVE_LEVEL. The item is passed as its own context so that IdleWork can free it.
  IoQueueWorkItem(item, IdleWork, DelayedWorkQueue, item);
}

void Headset::IdleWork(PDEVICE_OBJECT device, PVOID context) {
  IoFreeWorkItem(static_cast<PIO_WORKITEM>(context));
  Headset* self = FromDevice(device);
  USB_IDLE_CALLBACK_INFO callback;
  IdleHook hook;
  PIRP request = nullptr;
  {
    HeadsetLock lock(&self->m_Lock);
    callback = self->m_IdleCallback;
    hook = self->IdleHookAt(IdleStage::kCallback);
    request = self->m_IdleIrp;
  }
  if (hook) hook(request);
  // Called without the lock, so the driver may submit requests or cancel the idle request from
  // inside it.
  callback.IdleCallback(callback.IdleContext);
  PIRP cancelled = nullptr;
  {
    HeadsetLock lock(&self->m_Lock);
    // Clearing the running flag and checking for a deferred cancel happen under one lock.
    // CancelIdle therefore either saw the flag set and left the request to this method, or sees it
    // clear and completes the request itself.
    self->m_IdleCallbackRunning = false;
    if (self->m_IdleCancelled) {
      cancelled = self->m_IdleIrp;
      self->m_IdleIrp = nullptr;
      self->m_IdleCancelled = false;
    }
  }
  if (cancelled != nullptr) CompleteCancelled(cancelled);
}

// Read when a request is submitted, so a request already held is not affected.
void Headset::SetIdleMode(IdleMode mode) {
  HeadsetLock lock(&m_Lock);
  m_IdleMode = mode;
}

// There is one slot: a new hook replaces the previous one, even if that was for another stage.
void Headset::SetIdleHook(IdleStage stage, IdleHook hook) {
  HeadsetLock lock(&m_Lock);
  m_IdleHookStage = stage;
  m_IdleHook = std::move(hook);
}

// Call with the lock held. Returns a copy, so the hook stays valid if SetIdleHook replaces it
// meanwhile, or an empty hook if another stage is set.
Headset::IdleHook Headset::IdleHookAt(IdleStage stage) const {
  return m_IdleHookStage == stage ? m_IdleHook : IdleHook{};
}

// Holds back the callback but not the request, which is still accepted; once cleared, the next
// CheckIdle can go ahead.
void Headset::KeepBusBusy(bool busy) {
  HeadsetLock lock(&m_Lock);
  m_BusBusy = busy;
}

bool Headset::IdleRequestHeld() {
  HeadsetLock lock(&m_Lock);
  // Stays true while the callback runs and after it returns, until the request is cancelled.
  return m_IdleIrp != nullptr;
}

ULONG Headset::IdleRequests() {
  HeadsetLock lock(&m_Lock);
  return m_IdleRequests;
}

ULONG Headset::IdleCallbacks() {
  HeadsetLock lock(&m_Lock);
  return m_IdleCallbacks;
}

// A driver that is gone leaves nothing pending; what is left goes back cancelled once no callback runs.
void Headset::CancelLeftovers() {
  // Waits before taking the lock, because IdleWork needs the same lock to finish.
  kwork::WaitIdle();
  LIST_ENTRY leftovers;
  InitializeListHead(&leftovers);
  {
    HeadsetLock lock(&m_Lock);
    while (!IsListEmpty(&m_HeldRequests)) {
      PIRP irp = CONTAINING_RECORD(RemoveHeadList(&m_HeldRequests), IRP, Tail.Overlay.ListEntry);
      if (IoSetCancelRoutine(irp, nullptr) == nullptr) continue;
      --m_HeldCount;
      InsertTailList(&leftovers, &irp->Tail.Overlay.ListEntry);
    }
    // If the routine was already claimed, CancelIdle completes the request and clears m_IdleIrp,
    // so it is left alone here.
    if (m_IdleIrp != nullptr && IoSetCancelRoutine(m_IdleIrp, nullptr) != nullptr) {
      InsertTailList(&leftovers, &m_IdleIrp->Tail.Overlay.ListEntry);
      m_IdleIrp = nullptr;
    }
  }
  // Completed after the lock is released, since completion routines may call back into the
  // headset.
  while (!IsListEmpty(&leftovers))
    CompleteCancelled(CONTAINING_RECORD(RemoveHeadList(&leftovers), IRP, Tail.Overlay.ListEntry));
}

}  // namespace sim
