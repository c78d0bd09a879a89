#include "kernel/thread.h"

#include <atomic>
#include <thread>

#include "internal.h"

struct KTHREAD {
  DISPATCHER_HEADER Header;
  KPRIORITY Priority;
  NTSTATUS ExitStatus;
  PKSTART_ROUTINE StartRoutine;
  PVOID StartContext;
};

namespace {

constexpr KPRIORITY kDefaultSystemPriority = 8;
std::atomic<long> g_runningSystemThreads{0};

// Thrown by PsTerminateSystemThread and caught where the thread began.
struct ThreadExit {
  NTSTATUS status;
};

thread_local KTHREAD* t_current = nullptr;

// Threads the kernel did not create (the test's main thread, a tool's threads) get an object of
// their own that is never deleted.
KTHREAD* ForeignThread() {
  thread_local KTHREAD foreign = [] {
    KTHREAD t{};
    KiInitializeDispatcherHeader(&t.Header, KObjectThread, FALSE, 0, nullptr);
    t.Priority = kDefaultSystemPriority;
    return t;
  }();
  return &foreign;
}

void DeleteThread(OBJECT_HEADER* object) { delete reinterpret_cast<KTHREAD*>(object); }

void RunThread(KTHREAD* thread) {
  t_current = thread;
  NTSTATUS status = STATUS_SUCCESS;
  try {
    thread->StartRoutine(thread->StartContext);
  } catch (const ThreadExit& exit) {
    status = exit.status;
  }
  if (KeGetCurrentIrql() != PASSIVE_LEVEL) KeBugCheckEx("system thread ended above PASSIVE_LEVEL");
  {
    // Signal the end and drop the thread's own reference under the dispatcher lock, so that a
    // waiter that wakes on the thread object finds the object count already settled.
    std::lock_guard<std::mutex> lock(kinternal::DispatcherLock());
    thread->ExitStatus = status;
    thread->Header.SignalState = 1;
    --g_runningSystemThreads;
    ObDereferenceObject(thread);
    kinternal::DispatcherCondition().notify_all();
  }
}

}  // namespace

NTSTATUS PsCreateSystemThread(HANDLE* threadHandle, ULONG, OBJECT_ATTRIBUTES*, HANDLE, CLIENT_ID*,
                              PKSTART_ROUTINE startRoutine, PVOID startContext) {
  KeAssertIrqlAtMost(PASSIVE_LEVEL, "PsCreateSystemThread");
  if (threadHandle == nullptr || startRoutine == nullptr) return STATUS_INVALID_PARAMETER;
  auto* thread = new KTHREAD{};
  KiInitializeDispatcherHeader(&thread->Header, KObjectThread, FALSE, 0, DeleteThread);
  thread->Priority = kDefaultSystemPriority;
  thread->ExitStatus = STATUS_PENDING;
  thread->StartRoutine = startRoutine;
  thread->StartContext = startContext;
  *threadHandle = ObCreateHandle(&thread->Header.Object);  // the caller's handle
  ++g_runningSystemThreads;
  std::thread(RunThread, thread).detach();  // the creation reference now belongs to the thread
  return STATUS_SUCCESS;
}

NTSTATUS PsTerminateSystemThread(NTSTATUS exitStatus) {
  if (t_current == nullptr) KeBugCheckEx("PsTerminateSystemThread outside a system thread");
  throw ThreadExit{exitStatus};
}

PKTHREAD KeGetCurrentThread() { return t_current != nullptr ? t_current : ForeignThread(); }

KPRIORITY KeSetPriorityThread(PKTHREAD thread, KPRIORITY priority) {
  std::lock_guard<std::mutex> lock(kinternal::DispatcherLock());
  const KPRIORITY old = thread->Priority;
  thread->Priority = priority;
  return old;
}

KPRIORITY KeQueryPriorityThread(PKTHREAD thread) {
  std::lock_guard<std::mutex> lock(kinternal::DispatcherLock());
  return thread->Priority;
}

namespace kthread {
long RunningSystemThreads() { return g_runningSystemThreads.load(); }
NTSTATUS ExitStatus(PKTHREAD thread) {
  std::lock_guard<std::mutex> lock(kinternal::DispatcherLock());
  return thread->ExitStatus;
}
}  // namespace kthread
