#include "kernel/thread.h"

#include <atomic>
#include <thread>

#include "internal.h"
#include "kernel/faults.h"
#include "racecheck.h"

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

enum class ThreadCall { Create };
CFailureList<ThreadCall>& CreationFailures() {
  static CFailureList<ThreadCall> failures;
  return failures;
}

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
  kinternal::HappensBefore(thread);  // a wait on the thread object sees all the thread did
  {
    // Signal the end and drop the thread's own reference under the dispatcher lock, so that a
    // waiter that wakes on the thread object finds the object count already settled.
    kinternal::Hidden<std::lock_guard<std::mutex>> hidden(kinternal::DispatcherLock());
    thread->ExitStatus = status;
    thread->Header.SignalState = 1;
    g_runningSystemThreads.fetch_sub(1, std::memory_order_relaxed);
    ObDereferenceObject(thread);
    kinternal::DispatcherCondition().notify_all();
  }
}

}  // namespace

NTSTATUS PsCreateSystemThread(HANDLE* threadHandle, ULONG, OBJECT_ATTRIBUTES*, HANDLE, CLIENT_ID*,
                              PKSTART_ROUTINE startRoutine, PVOID startContext) {
  KeAssertIrqlAtMost(PASSIVE_LEVEL, "PsCreateSystemThread");
  if (threadHandle == nullptr || startRoutine == nullptr) return STATUS_INVALID_PARAMETER;
  const NTSTATUS injected = CreationFailures().Take(ThreadCall::Create);
  if (!NT_SUCCESS(injected)) return injected;
  auto* thread = new KTHREAD{};
  KiInitializeDispatcherHeader(&thread->Header, KObjectThread, FALSE, 0, DeleteThread);
  thread->Priority = kDefaultSystemPriority;
  thread->ExitStatus = STATUS_PENDING;
  thread->StartRoutine = startRoutine;
  thread->StartContext = startContext;
  *threadHandle = ObCreateHandle(&thread->Header.Object);  // the caller's handle
  g_runningSystemThreads.fetch_add(1, std::memory_order_relaxed);  // a count, not an ordering
  std::thread(RunThread, thread).detach();  // the creation reference now belongs to the thread
  return STATUS_SUCCESS;
}

NTSTATUS PsTerminateSystemThread(NTSTATUS exitStatus) {
  if (t_current == nullptr) KeBugCheckEx("PsTerminateSystemThread outside a system thread");
  throw ThreadExit{exitStatus};
}

namespace kinternal {
bool OnSystemThread() { return t_current != nullptr; }
}  // namespace kinternal

PKTHREAD KeGetCurrentThread() { return t_current != nullptr ? t_current : ForeignThread(); }

KPRIORITY KeSetPriorityThread(PKTHREAD thread, KPRIORITY priority) {
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(kinternal::DispatcherLock());
  const KPRIORITY old = thread->Priority;
  thread->Priority = priority;
  return old;
}

KPRIORITY KeQueryPriorityThread(PKTHREAD thread) {
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(kinternal::DispatcherLock());
  return thread->Priority;
}

namespace kthread {
void FailCreation(NTSTATUS status, long count) {
  CreationFailures().Clear();
  if (!NT_SUCCESS(status)) CreationFailures().Arm(ThreadCall::Create, status, count);
}

long RunningSystemThreads() { return g_runningSystemThreads.load(std::memory_order_relaxed); }
bool Settled() {
  // The waits are counted before and after the queues are looked at: a thread that queued a DPC or
  // a work item and then began to wait in between shows as a change.
  unsigned long long before = 0, after = 0;
  if (kinternal::BlockedSystemThreads(&before) != RunningSystemThreads()) return false;
  if (!kinternal::DpcsIdle() || !kinternal::WorkItemsIdle()) return false;
  return kinternal::BlockedSystemThreads(&after) == RunningSystemThreads() && after == before;
}

NTSTATUS ExitStatus(PKTHREAD thread) {
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(kinternal::DispatcherLock());
  return thread->ExitStatus;
}
}  // namespace kthread
