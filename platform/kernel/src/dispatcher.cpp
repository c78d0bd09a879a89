#include "kernel/dispatcher.h"

#include <chrono>

#include "internal.h"
#include "kernel/clock.h"

namespace kinternal {
std::mutex& DispatcherLock() {
  static std::mutex* lock = new std::mutex();
  return *lock;
}
std::condition_variable& DispatcherCondition() {
  static std::condition_variable* condition = new std::condition_variable();
  return *condition;
}
}  // namespace kinternal

namespace {

using kinternal::DispatcherCondition;
using kinternal::DispatcherLock;

DISPATCHER_HEADER* HeaderOf(PVOID object) { return static_cast<DISPATCHER_HEADER*>(object); }

bool IsSignaled(DISPATCHER_HEADER* header, std::uintptr_t me) {
  if (header->Object.ObjectType == KObjectMutex) {
    const auto* mutex = reinterpret_cast<KMUTEX*>(header);
    return mutex->OwnerThread == 0 || mutex->OwnerThread == me;
  }
  return header->SignalState > 0;
}

void Satisfy(DISPATCHER_HEADER* header, std::uintptr_t me) {
  if (header->Object.ObjectType == KObjectMutex) {
    auto* mutex = reinterpret_cast<KMUTEX*>(header);
    mutex->OwnerThread = me;
    ++mutex->Recursion;
    mutex->Header.SignalState = 0;
    return;
  }
  if (header->Synchronization) header->SignalState = 0;
}

// Absolute deadline on the kernel clock, or -1 for none.
LONGLONG Deadline(const LARGE_INTEGER* timeout) {
  if (timeout == nullptr) return -1;
  if (timeout->QuadPart < 0) return kclock::Now() - timeout->QuadPart;
  return timeout->QuadPart;
}

void CheckLevel(ULONG count, PVOID objects[], const LARGE_INTEGER* timeout) {
  for (ULONG i = 0; i < count; ++i)
    if (HeaderOf(objects[i])->Object.ObjectType == KObjectMutex)
      KeAssertIrqlAtMost(APC_LEVEL, "waiting for a kernel mutex");
  if (timeout == nullptr || timeout->QuadPart != 0) KeAssertIrqlAtMost(APC_LEVEL, "a wait that can block");
}

// Sleeps on the dispatcher condition until woken or, on the real clock, until the deadline.
void Sleep(std::unique_lock<std::mutex>& lock, LONGLONG deadline) {
  if (deadline < 0 || kclock::GetMode() == kclock::Mode::Manual) {
    DispatcherCondition().wait(lock);
    return;
  }
  const LONGLONG remaining = deadline - kclock::Now();
  if (remaining > 0) DispatcherCondition().wait_for(lock, std::chrono::nanoseconds(remaining * 100));
}

NTSTATUS Wait(ULONG count, PVOID objects[], WAIT_TYPE type, const LARGE_INTEGER* timeout) {
  CheckLevel(count, objects, timeout);
  const LONGLONG deadline = Deadline(timeout);
  const std::uintptr_t me = kinternal::CurrentThreadToken();
  std::unique_lock<std::mutex> lock(DispatcherLock());
  for (;;) {
    if (type == WaitAny) {
      for (ULONG i = 0; i < count; ++i) {
        if (IsSignaled(HeaderOf(objects[i]), me)) {
          Satisfy(HeaderOf(objects[i]), me);
          return STATUS_WAIT_0 + static_cast<NTSTATUS>(i);
        }
      }
    } else {
      bool all = count > 0;
      for (ULONG i = 0; i < count && all; ++i) all = IsSignaled(HeaderOf(objects[i]), me);
      if (all) {
        for (ULONG i = 0; i < count; ++i) Satisfy(HeaderOf(objects[i]), me);
        return STATUS_WAIT_0;
      }
    }
    if (deadline >= 0 && kclock::Now() >= deadline) return STATUS_TIMEOUT;
    Sleep(lock, deadline);
  }
}

}  // namespace

void KiInitializeDispatcherHeader(DISPATCHER_HEADER* header, KOBJECT_TYPE type, BOOLEAN synchronization,
                                  LONG signalState, OB_DELETE_ROUTINE deleteRoutine) {
  ObInitializeObject(&header->Object, type, deleteRoutine);
  header->SignalState = signalState;
  header->Synchronization = synchronization;
}

LONG KiSetSignalState(DISPATCHER_HEADER* header, LONG state) {
  std::lock_guard<std::mutex> lock(DispatcherLock());
  const LONG old = header->SignalState;
  header->SignalState = state;
  if (state > 0) DispatcherCondition().notify_all();
  return old;
}

void KiWakeWaiters() {
  std::lock_guard<std::mutex> lock(DispatcherLock());
  DispatcherCondition().notify_all();
}

void KeInitializeEvent(KEVENT* event, EVENT_TYPE type, BOOLEAN state) {
  KiInitializeDispatcherHeader(&event->Header, KObjectEvent, type == SynchronizationEvent, state ? 1 : 0, nullptr);
}

LONG KeSetEvent(KEVENT* event, KPRIORITY, BOOLEAN) { return KiSetSignalState(&event->Header, 1); }
LONG KeResetEvent(KEVENT* event) { return KiSetSignalState(&event->Header, 0); }
void KeClearEvent(KEVENT* event) { KiSetSignalState(&event->Header, 0); }

LONG KeReadStateEvent(KEVENT* event) {
  std::lock_guard<std::mutex> lock(DispatcherLock());
  return event->Header.SignalState;
}

void KeInitializeMutex(KMUTEX* mutex, ULONG) {
  KiInitializeDispatcherHeader(&mutex->Header, KObjectMutex, FALSE, 1, nullptr);
  mutex->OwnerThread = 0;
  mutex->Recursion = 0;
}

LONG KeReleaseMutex(KMUTEX* mutex, BOOLEAN) {
  std::lock_guard<std::mutex> lock(DispatcherLock());
  if (mutex->OwnerThread != kinternal::CurrentThreadToken())
    KeBugCheckEx("KeReleaseMutex by a thread that does not own the mutex");
  const LONG previous = mutex->Recursion;
  if (--mutex->Recursion == 0) {
    mutex->OwnerThread = 0;
    mutex->Header.SignalState = 1;
    DispatcherCondition().notify_all();
  }
  return previous;
}

LONG KeReadStateMutex(KMUTEX* mutex) {
  std::lock_guard<std::mutex> lock(DispatcherLock());
  return mutex->OwnerThread == 0 ? 1 : 0;
}

NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON, KPROCESSOR_MODE, BOOLEAN, const LARGE_INTEGER* timeout) {
  PVOID objects[1] = {object};
  return Wait(1, objects, WaitAny, timeout);
}

NTSTATUS KeWaitForMultipleObjects(ULONG count, PVOID objects[], WAIT_TYPE type, KWAIT_REASON, KPROCESSOR_MODE,
                                  BOOLEAN, const LARGE_INTEGER* timeout, void* waitBlocks) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS) KeBugCheckEx("KeWaitForMultipleObjects: bad object count");
  if (count > THREAD_WAIT_OBJECTS && waitBlocks == nullptr)
    KeBugCheckEx("KeWaitForMultipleObjects: more than three objects need wait blocks");
  return Wait(count, objects, type, timeout);
}

NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE, BOOLEAN, const LARGE_INTEGER* interval) {
  KeAssertIrqlAtMost(APC_LEVEL, "KeDelayExecutionThread");
  const LONGLONG deadline = Deadline(interval);
  std::unique_lock<std::mutex> lock(DispatcherLock());
  while (deadline >= 0 && kclock::Now() < deadline) Sleep(lock, deadline);
  return STATUS_SUCCESS;
}
