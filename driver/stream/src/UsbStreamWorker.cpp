// The stream's life and its worker: construction, initialisation (callback object, worker thread,
// limiter), destruction, the worker's refills, error recovery and restart, and DRM forwarding.

#include <new>

#include "portcls/wavecyclic.h"
#include "stream/UsbStreamEngine.h"

namespace {

constexpr ULONG kCallbackNameChars = 50;
constexpr KPRIORITY kEventIncrement = 8;
constexpr LONGLONG kSettleDelay = -1'000'000;  // 100 ms, relative, in 100 ns units
constexpr ULONG kRestartFrames = 2;
constexpr float kLimiterUnity = 1.0f;

}  // namespace

// A constructor can't return a status, so a missing m_AlternateFormats is caught in Initialize.
// The idle event starts signalled because no request is out yet. Only the wake event resets itself
// when a wait is satisfied; stop and exit stay set, so a late waiter still sees them.
CUsbStreamEngine::CUsbStreamEngine(PUNKNOWN outerUnknown, ULONG interfaceNumber)
    : StreamEngine(outerUnknown, interfaceNumber) {
  m_AlternateFormats = new (NonPagedPool, kPoolTag) CLinkedList();
  KeInitializeEvent(&m_IdleEvent, NotificationEvent, TRUE);
  KeInitializeEvent(&m_WakeEvent, SynchronizationEvent, FALSE);
  KeInitializeEvent(&m_StopEvent, NotificationEvent, FALSE);
  KeInitializeEvent(&m_ThreadExitEvent, NotificationEvent, FALSE);
  KeInitializeSpinLock(&m_StreamLock);
  KeInitializeSpinLock(&m_Ring.lock);
  KeInitializeSpinLock(&m_PendingLock);
  KeInitializeSpinLock(&m_CaptureLock);
}

// The worker is stopped first because it uses the members released below. The list's entries are
// pool blocks of their own and are freed before it. The limiter was built by placement new in pool
// memory, so its destructor has to be called by hand before that memory is freed.
CUsbStreamEngine::~CUsbStreamEngine() {
  StopWorker();  // already done by the final release, unless the stream was deleted directly
  if (m_AlternateFormats != nullptr) {
    AlternateFormat* entry;
    while (m_AlternateFormats->RemoveHeadPointer(&entry)) ExFreePoolWithTag(entry, kPoolTag);
    delete m_AlternateFormats;
  }
  if (m_InterfaceInfo != nullptr) ExFreePoolWithTag(m_InterfaceInfo, kUrbTag);
  if (m_CyclicControl != nullptr) ObDereferenceObject(m_CyclicControl);
  if (m_Limiter != nullptr) {
    m_Limiter->~CDspLimiter();
    ExFreePoolWithTag(m_Limiter, kPoolTag);
  }
}

NTSTATUS CUsbStreamEngine::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IUnknown || iid == IID_IStreamEngine) return ReturnInterface(static_cast<IStreamEngine*>(this), object);
  if (iid == IID_IUsbStreamEngine) return ReturnInterface(static_cast<IUsbStreamEngine*>(this), object);
  if (iid == IID_IDrmForward) return ReturnInterface(static_cast<IDrmForward*>(this), object);
  *object = nullptr;
  return STATUS_INVALID_PARAMETER;
}

NTSTATUS CUsbStreamEngine::Initialize(ULONG isCapture, PUNKNOWN adapter) {
  NTSTATUS status = StreamEngine::Initialize(isCapture);
  if (!NT_SUCCESS(status)) return status;
  if (m_AlternateFormats == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  WCHAR name[kCallbackNameChars];
  // The object's own address in the name gives each live stream a separate callback object.
  RtlStringCchPrintfW(name, kCallbackNameChars, u"\\Callback\\CyclicControlAddr%p", this);
  UNICODE_STRING callbackName;
  RtlInitUnicodeString(&callbackName, name);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &callbackName, OBJ_CASE_INSENSITIVE | OBJ_PERMANENT, nullptr, nullptr);
  status = ExCreateCallback(&m_CyclicControl, &attributes, TRUE, TRUE);
  if (!NT_SUCCESS(status)) return status;
  HANDLE thread = nullptr;
  status = PsCreateSystemThread(&thread, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, ThreadStart, this);
  if (!NT_SUCCESS(status)) {
    // Clearing the pointer after the release keeps the destructor from dereferencing the callback
    // object a second time.
    ObDereferenceObject(m_CyclicControl);
    m_CyclicControl = nullptr;
    return status;
  }
  // The handle is exchanged for a referenced thread object, which outlives ZwClose; StopWorker
  // waits on it and releases it.
  ObReferenceObjectByHandle(thread, THREAD_ALL_ACCESS, PsThreadType, KernelMode, reinterpret_cast<PVOID*>(&m_Thread),
                            nullptr);
  KeSetPriorityThread(m_Thread, HIGH_PRIORITY);
  KeSetPriorityThread(m_Thread, kWorkerPriority);
  ZwClose(thread);
  m_Adapter = adapter;
  WriteUCharRelease(&m_DeviceGone, FALSE);
  CreateLimiter();  // the stream runs without one when it cannot be made
  return status;
}

NTSTATUS CUsbStreamEngine::CreateLimiter() {
  void* memory = ExAllocatePoolWithTag(NonPagedPool, sizeof(CDspLimiter), kPoolTag);
  if (memory == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  auto* limiter = new (memory) CDspLimiter();
  if (!limiter->Allocate()) {
    limiter->~CDspLimiter();
    ExFreePoolWithTag(memory, kPoolTag);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  limiter->SetMode(0);
  limiter->SetMaxGain(kLimiterUnity);
  limiter->SetThreshold(kLimiterUnity);
  // Stored only after Allocate has succeeded and the gains are set, so a non-null m_Limiter is a
  // configured one.
  m_Limiter = limiter;
  return STATUS_SUCCESS;
}

void CUsbStreamEngine::ThreadStart(PVOID context) { static_cast<CUsbStreamEngine*>(context)->WorkerThread(); }

// A null m_Thread makes a second call return at once. If the worker already ended by itself after
// losing the device, the exit event is still set and the waits finish. The worker must not call
// this, since it would wait for its own end.
void CUsbStreamEngine::StopWorker() {
  if (m_Thread == nullptr) return;
  KeSetEvent(&m_StopEvent, kEventIncrement, FALSE);
  KeWaitForSingleObject(&m_ThreadExitEvent, Executive, KernelMode, FALSE, nullptr);
  KeWaitForSingleObject(m_Thread, Executive, KernelMode, FALSE, nullptr);  // the thread itself has ended
  ObDereferenceObject(m_Thread);
  m_Thread = nullptr;
}

void CUsbStreamEngine::WorkerThread() {
  // With both events signalled, WaitAny reports the lower index, so the wake is served first and
  // the stop is seen on the next pass.
  PVOID objects[2] = {&m_WakeEvent, &m_StopEvent};
  for (;;) {
    const NTSTATUS woken =
        KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode, FALSE, nullptr, nullptr);
    {
      CMutexGuard mutex(m_StreamMutex);
      if (woken == STATUS_WAIT_0 && m_StreamState == kStateRunning) ServiceWake();
    }
    if (woken == STATUS_WAIT_0 + 1) {
      KeSetEvent(&m_ThreadExitEvent, kEventIncrement, FALSE);
      return;
    }
  }
}

// Mutex held. A wake without an error is a refill: completions wake the worker when they leave the
// refill to it, and by the time it runs the flag may already be back at 0.
void CUsbStreamEngine::ServiceWake() {
  // Only an idle flag is claimed for the worker. An error value is left in place until
  // RecoverFromError has waited for the requests and clears it.
  const LONG old = InterlockedCompareExchange(&m_RefillFlag, kRefillNone, kRefillWorker);
  if (old != kRefillError) {
    FillRing();
    return;
  }
  DbgPrint("Error_ErrorOccur, m_StreamState = %d\n", m_StreamState);
  if (m_StreamState != kStateRunning) return;
  const NTSTATUS status = RecoverFromError();
  // With the device gone there is nothing to restart; the worker's next wait picks up this event
  // and ends the thread.
  if (status == STATUS_DEVICE_NOT_CONNECTED) KeSetEvent(&m_StopEvent, kEventIncrement, FALSE);
  DbgPrint("Error_ErrorOccur ntStatus = %x\n", status);
}

// Drains the requests, checks the port, gives the device 100 ms to settle, then goes through zero
// bandwidth before Restart selects a streaming setting again. If either of the last two steps
// fails, the port is cycled; a missing device returns without that.
NTSTATUS CUsbStreamEngine::RecoverFromError() {
  PDEVICE_OBJECT device = nullptr;
  {
    CQueriedInterface<IAudioHal> hal(m_Adapter, IID_IAudioHal);
    if (hal) device = hal->GetDeviceObject();
  }
  // Keeps the device object alive for the whole recovery, including a port cycle.
  if (device != nullptr) ObReferenceObject(device);
  CQueriedInterface<IUsbDeviceAccess> usb(m_Adapter, IID_IUsbDeviceAccess);
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  if (usb) {
    WaitForIdle();  // every request is back; with the error flag set none was resubmitted
    InterlockedExchange(&m_RefillFlag, kRefillNone);
    WriteUCharRelease(&m_DeviceGone, usb->CheckPortStatus());
    if (DeviceGone()) {
      status = STATUS_DEVICE_NOT_CONNECTED;
    } else {
      LARGE_INTEGER settle;
      settle.QuadPart = kSettleDelay;
      KeDelayExecutionThread(KernelMode, FALSE, &settle);
      status = SelectZeroBandwidth();
      if (NT_SUCCESS(status)) {
        NotifyFormat(m_RunningClient, TRUE);
        status = Restart();
      }
      if (!NT_SUCCESS(status)) usb->CyclePort();
    }
  }
  if (device != nullptr) ObDereferenceObject(device);
  return status;
}

// Brings the stream back for the client that was running. The interface is selected before the
// counters are cleared, so a failure there leaves them untouched. FillRing comes last because it
// must start from the cleared state and the new start frame.
NTSTATUS CUsbStreamEngine::Restart() {
  if (m_RunningClient == nullptr) return STATUS_UNSUCCESSFUL;
  UCHAR alternate = 0;
  NTSTATUS status = FindAlternateSetting(&m_RunningClient->format, &alternate);
  if (NT_SUCCESS(status)) status = SelectInterface(alternate, m_RunningClient);
  if (!NT_SUCCESS(status)) return status;
  m_CaptureRead = m_CaptureWrite = 0;
  m_Fraction = 0;
  // At bus frame 1000 the stream resumes at frame 1002, which leaves time to queue the first
  // requests.
  m_NextStartFrame = GetCurrentFrameNumber() + kRestartFrames;
  InterlockedExchange(&m_RefillFlag, kRefillNone);
  KeClearEvent(&m_WakeEvent);
  return FillRing();
}

// Reached from the wave stream's SetContentId through IDrmForward. The content is bound to the
// lower device object, with the data pipe as both file object and context.
NTSTATUS CUsbStreamEngine::ForwardDrmContent(ULONG contentId) {
  CQueriedInterface<IUsbDeviceAccess> usb(m_Adapter, IID_IUsbDeviceAccess);
  DRMFORWARD forward{};
  forward.DeviceObject = usb ? usb->GetLowerDeviceObject() : nullptr;
  forward.FileObject = DataPipe();
  forward.Context = DataPipe();
  return PcForwardContentToDeviceObject(contentId, nullptr, &forward);
}
