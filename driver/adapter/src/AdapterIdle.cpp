// Selective suspend: the five-second idle poll, the idle notification request, the hub's callback
// (the device goes to D2), the request's completion (back to D0), its cancellation, and the end of
// all of it before the adapter goes.

#include "adapter/AdapterCommon.h"
#include "AdapterInternal.h"

using adapter_internal::RelativeMs;

namespace {


struct IdleWorkContext {
  PIO_WORKITEM item;
  CAdapterCommon* adapter;
};

void SignalPowerDone(PDEVICE_OBJECT, UCHAR, POWER_STATE, PVOID context, PIO_STATUS_BLOCK) {
  KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
}

class IdleLock {
 public:
  explicit IdleLock(KSPIN_LOCK* lock) : m_Lock(lock) { KeAcquireSpinLock(m_Lock, &m_Irql); }
  ~IdleLock() { KeReleaseSpinLock(m_Lock, m_Irql); }
  IdleLock(const IdleLock&) = delete;
  IdleLock& operator=(const IdleLock&) = delete;

 private:
  KSPIN_LOCK* m_Lock;
  KIRQL m_Irql;
};

}  // namespace

bool CAdapterCommon::IsIdleAllowed() const {
  return ReadAcquire(&m_IdleHold) == 1 && ReadAcquire(&m_ActiveStreams) == 0;
}

bool CAdapterCommon::InD0() const { return ReadAcquire(&m_CurrentPower) == PowerDeviceD0; }

bool CAdapterCommon::Stopping() const { return ReadAcquire(&m_Stopping) != 0; }

void CAdapterCommon::StartIdleTimer() {
  if (Stopping()) return;
  KeSetTimerEx(&m_IdleTimer, RelativeMs(kIdlePeriodMs), kIdlePeriodMs, &m_IdleDpc);
}

void CAdapterCommon::OnIdleTimer(PKDPC, PVOID context, PVOID, PVOID) {
  auto* adapter = static_cast<CAdapterCommon*>(context);
  if (adapter->Stopping() || !adapter->IsIdleAllowed()) return;
  auto* work = static_cast<IdleWorkContext*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(IdleWorkContext), kUsbTag));
  if (work == nullptr) return;
  work->adapter = adapter;
  work->item = IoAllocateWorkItem(adapter->m_FunctionDevice);
  if (work->item == nullptr) {
    ExFreePoolWithTag(work, kUsbTag);
    return;
  }
  InterlockedIncrement(&adapter->m_WorkItems);
  IoQueueWorkItem(work->item, OnIdleWork, DelayedWorkQueue, work);
}

void CAdapterCommon::OnIdleWork(PDEVICE_OBJECT, PVOID context) {
  auto* work = static_cast<IdleWorkContext*>(context);
  CAdapterCommon* adapter = work->adapter;
  IoFreeWorkItem(work->item);
  ExFreePoolWithTag(work, kUsbTag);
  if (!adapter->Stopping() && adapter->IsIdleAllowed()) adapter->SubmitIdleIrp();
  adapter->WorkItemDone();
}

// The last thing a work item does with the adapter.
void CAdapterCommon::WorkItemDone() {
  if (InterlockedDecrement(&m_WorkItems) == 0) KeSetEvent(&m_WorkItemsDone, IO_NO_INCREMENT, FALSE);
}

NTSTATUS CAdapterCommon::SubmitIdleIrp() {
  if (!InD0()) return STATUS_POWER_STATE_INVALID;
  PIRP irp = nullptr;
  {
    IdleLock lock(&m_IdleLock);
    if (m_IdlePending != 0) return STATUS_DEVICE_BUSY;
    auto* info = static_cast<PUSB_IDLE_CALLBACK_INFO>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(USB_IDLE_CALLBACK_INFO), kUsbTag));
    irp = info != nullptr ? IoAllocateIrp(static_cast<CHAR>(m_LowerDevice->StackSize + 1), FALSE) : nullptr;
    if (irp == nullptr) {
      if (info != nullptr) ExFreePoolWithTag(info, kUsbTag);
      return STATUS_INSUFFICIENT_RESOURCES;
    }
    m_IdlePending = 1;
    KeClearEvent(&m_IdleDone);
    *info = {OnIdleCallback, this};
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_IDLE_NOTIFICATION;
    next->Parameters.DeviceIoControl.InputBufferLength = sizeof(USB_IDLE_CALLBACK_INFO);
    next->Parameters.DeviceIoControl.Type3InputBuffer = info;
    IoSetCompletionRoutine(irp, OnIdleIrpComplete, this, TRUE, TRUE, TRUE);
    m_IdleCallbackInfo = info;
    m_IdleIrp = irp;
    m_IdleIrpReferences = 2;  // the completion's and the canceller's
  }
  if (IsIdleAllowed() && InD0() && !Stopping()) {
    KeCancelTimer(&m_IdleTimer);
    return IoCallDriver(m_LowerDevice, irp);
  }
  ReleaseIdleIrp(irp);
  return STATUS_UNSUCCESSFUL;
}

// The request has ended (completed, or never sent): its record goes, and the IRP with the last of
// its two references. Nothing touches the adapter after the idle-done event is set.
void CAdapterCommon::ReleaseIdleIrp(PIRP irp) {
  PUSB_IDLE_CALLBACK_INFO info = nullptr;
  PIRP untaken = nullptr;
  {
    IdleLock lock(&m_IdleLock);
    info = m_IdleCallbackInfo;
    m_IdleCallbackInfo = nullptr;
    untaken = m_IdleIrp;
    m_IdleIrp = nullptr;
    m_IdlePending = 0;
  }
  if (info != nullptr) ExFreePoolWithTag(info, kUsbTag);
  if (untaken == nullptr) {
    DropIdleIrpReference(irp);  // a canceller holds the other reference
    return;
  }
  IoFreeIrp(irp);
  KeSetEvent(&m_IdleDone, IO_NO_INCREMENT, FALSE);
}

void CAdapterCommon::DropIdleIrpReference(PIRP irp) {
  if (InterlockedDecrement(&m_IdleIrpReferences) != 0) return;
  IoFreeIrp(irp);
  KeSetEvent(&m_IdleDone, IO_NO_INCREMENT, FALSE);
}

void CAdapterCommon::OnIdleCallback(PVOID context) {
  auto* adapter = static_cast<CAdapterCommon*>(context);
  if (adapter->Stopping()) return;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  POWER_STATE state{};
  state.DeviceState = PowerDeviceD2;
  // The event lives here until the request's completion has set it.
  if (PoRequestPowerIrp(adapter->m_PhysicalDevice, IRP_MN_SET_POWER, state, SignalPowerDone, &done, nullptr) ==
      STATUS_PENDING)
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
}

NTSTATUS CAdapterCommon::OnIdleIrpComplete(PDEVICE_OBJECT, PIRP irp, PVOID context) {
  auto* adapter = static_cast<CAdapterCommon*>(context);
  const NTSTATUS status = irp->IoStatus.Status;
  if (!NT_SUCCESS(status) && status != STATUS_NOT_SUPPORTED && !adapter->InD0()) adapter->RequestD0();
  adapter->StartIdleTimer();
  adapter->ReleaseIdleIrp(irp);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

void CAdapterCommon::RequestD0() {
  KeClearEvent(&m_D0Done);
  POWER_STATE state{};
  state.DeviceState = PowerDeviceD0;
  if (PoRequestPowerIrp(m_PhysicalDevice, IRP_MN_SET_POWER, state, SignalPowerDone, &m_D0Done, nullptr) !=
      STATUS_PENDING)
    KeSetEvent(&m_D0Done, IO_NO_INCREMENT, FALSE);
}

void CAdapterCommon::CancelIdleIrp() {
  PIRP irp = nullptr;
  {
    IdleLock lock(&m_IdleLock);
    irp = m_IdleIrp;
    m_IdleIrp = nullptr;
  }
  if (irp == nullptr) return;
  IoCancelIrp(irp);
  DropIdleIrpReference(irp);
}

NTSTATUS CAdapterCommon::CancelIdleRequest() {
  InterlockedIncrement(&m_IdleHold);
  CancelIdleIrp();
  LARGE_INTEGER timeout = RelativeMs(kSyncTimeoutMs);
  KeWaitForSingleObject(&m_IdleDone, Executive, KernelMode, FALSE, &timeout);
  timeout = RelativeMs(kSyncTimeoutMs);
  KeWaitForSingleObject(&m_D0Done, Executive, KernelMode, FALSE, &timeout);
  InterlockedDecrement(&m_IdleHold);
  return STATUS_SUCCESS;
}

void CAdapterCommon::StopIdleMachinery() {
  InterlockedExchange(&m_Stopping, 1);
  KeCancelTimer(&m_IdleTimer);
  KeFlushQueuedDpcs();
  // Work items are counted (several may be queued or running at once). The stop gives up the
  // machinery's own count; the work item that ends after it sets the event, which is then the last
  // thing it touches: a work item that saw the count reach 0 without the stop waiting could touch
  // the adapter after it was gone.
  if (InterlockedDecrement(&m_WorkItems) != 0)
    KeWaitForSingleObject(&m_WorkItemsDone, Executive, KernelMode, FALSE, nullptr);
  CancelIdleIrp();
  KeWaitForSingleObject(&m_IdleDone, Executive, KernelMode, FALSE, nullptr);
  // The completion may have set the timer again before it saw the flag.
  KeCancelTimer(&m_IdleTimer);
  KeFlushQueuedDpcs();
  KeWaitForSingleObject(&m_D0Done, Executive, KernelMode, FALSE, nullptr);
}
