/*
 * Implements waits and delays with one global lock and one condition variable shared by all
 * objects. A wait lists itself, tests its objects under the lock and sleeps; whoever signals an
 * object, frees a mutex or moves the clock wakes every sleeper, and each one tests its own objects
 * again. Testing and taking happen without releasing the lock, so a synchronization event lets one
 * wait through per signal. The list of waiters also answers which threads are blocked and whether
 * one is waiting for time.
 */
#include "kernel/dispatcher.h"

#include <chrono>

#include "internal.h"
#include "racecheck.h"
#include "kernel/clock.h"

namespace kinternal {
std::mutex& DispatcherLock() {
  // The initializer runs once even if several threads arrive first together. The lock is never
  // destroyed, so threads still waiting at exit keep a valid one.
  static std::mutex* lock = [] {
    AddClockHooks();  // before any waiter looks at the time
    return new std::mutex();
  }();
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

// Works only for objects that begin with their dispatcher header, since callers pass the object's
// own address.
DISPATCHER_HEADER* HeaderOf(PVOID object) { return static_cast<DISPATCHER_HEADER*>(object); }

bool IsSignaled(DISPATCHER_HEADER* header, std::uintptr_t me) {
  if (header->Object.ObjectType == KObjectMutex) {
    const auto* mutex = reinterpret_cast<KMUTEX*>(header);
    // An owner passes its own mutex again, which makes the mutex recursive; other threads need it
    // free.
    return mutex->OwnerThread == 0 || mutex->OwnerThread == me;
  }
  return header->SignalState > 0;
}

// Call only after IsSignaled said yes for the same thread, with the lock held since that test.
void Satisfy(DISPATCHER_HEADER* header, std::uintptr_t me) {
  if (header->Object.ObjectType == KObjectMutex) {
    auto* mutex = reinterpret_cast<KMUTEX*>(header);
    mutex->OwnerThread = me;
    // Counts nested acquisitions; KeReleaseMutex frees the mutex when this is back at 0.
    ++mutex->Recursion;
    mutex->Header.SignalState = 0;
    return;
  }
  // A synchronization object is used up by the wait it satisfies, while a notification object
  // stays signaled until it is reset.
  if (header->Synchronization) header->SignalState = 0;
}

// Absolute deadline on the kernel clock, or -1 for none.
LONGLONG Deadline(const LARGE_INTEGER* timeout) {
  if (timeout == nullptr) return -1;
  // Negative time-outs are relative: at time 1000, -500 gives 1000 + 500 = 1500. Positive ones are
  // already absolute, and 0 stays 0 rather than becoming the -1 that means no limit.
  if (timeout->QuadPart < 0) return kclock::Now() - timeout->QuadPart;
  return timeout->QuadPart;
}

// Polling with a zero time-out cannot block, so it is allowed at a higher IRQL, except on a mutex,
// which is limited to APC_LEVEL in either case.
void CheckLevel(ULONG count, PVOID objects[], const LARGE_INTEGER* timeout) {
  for (ULONG i = 0; i < count; ++i)
    if (HeaderOf(objects[i])->Object.ObjectType == KObjectMutex)
      KeAssertIrqlAtMost(APC_LEVEL, "waiting for a kernel mutex");
  if (timeout == nullptr || timeout->QuadPart != 0) KeAssertIrqlAtMost(APC_LEVEL, "a wait that can block");
}

// Sleeps on the dispatcher condition until woken or, on the real clock, until the deadline.
void Sleep(std::unique_lock<std::mutex>& lock, LONGLONG deadline) {
  // On the manual clock, real time says nothing about the deadline; the clock hooks wake the
  // sleeper when the clock moves. A return proves nothing, so callers must test again.
  if (deadline < 0 || kclock::GetMode() == kclock::Mode::Manual) {
    DispatcherCondition().wait(lock);
    return;
  }
  const LONGLONG remaining = deadline - kclock::Now();
  // Clock units are 100 ns: 10000 remaining units are 1000000 ns, or 1 ms. If the deadline has
  // just passed, this returns at once and the caller's loop notices it.
  if (remaining > 0) DispatcherCondition().wait_for(lock, std::chrono::nanoseconds(remaining * 100));
}

bool IsMutex(PVOID object) { return HeaderOf(object)->Object.ObjectType == KObjectMutex; }

// A thread blocked in a wait (count > 0) or a delay (count 0), listed under the dispatcher lock for
// kthread::Settled and kthread::WaitingForTime.
struct Waiter {
  ULONG count;
  PVOID* objects;
  WAIT_TYPE type;
  LONGLONG deadline;
  std::uintptr_t me;
  bool systemThread;
  Waiter* next;
  Waiter* previous;
};

// Dispatcher lock held throughout.
struct WaiterList {
  Waiter* head = nullptr;
  unsigned long long changes = 0;  // waits begun and ended

  void Add(Waiter* waiter) {
    waiter->previous = nullptr;
    waiter->next = head;
    if (head != nullptr) head->previous = waiter;
    head = waiter;
    // Together with the count in Remove, this lets a reader who sees the same number twice
    // conclude that no wait began or ended in between.
    ++changes;
  }
  void Remove(Waiter* waiter) {
    // The first waiter has no predecessor, so the head itself has to move on.
    if (waiter->previous != nullptr) waiter->previous->next = waiter->next;
    else head = waiter->next;
    if (waiter->next != nullptr) waiter->next->previous = waiter->previous;
    ++changes;
  }
};

WaiterList& Waiters() {
  static WaiterList* list = new WaiterList();
  return *list;
}

// Lists the waiter for one scope, under the dispatcher lock.
class ListedWaiter {
 public:
  explicit ListedWaiter(Waiter* waiter) : m_Waiter(waiter) { Waiters().Add(waiter); }
  ~ListedWaiter() { Waiters().Remove(m_Waiter); }
  ListedWaiter(const ListedWaiter&) = delete;
  ListedWaiter& operator=(const ListedWaiter&) = delete;

 private:
  Waiter* m_Waiter;
};

// Dispatcher lock held. What satisfies the wait now, without satisfying it: the index of the object
// (WaitAll: 0), or -1.
LONG Satisfiable(const Waiter& w) {
  if (w.type == WaitAny) {
    // The lowest signaled index wins when several objects are ready.
    for (ULONG i = 0; i < w.count; ++i)
      if (IsSignaled(HeaderOf(w.objects[i]), w.me)) return static_cast<LONG>(i);
    return -1;
  }
  // An empty set counts as unsatisfied, so a delay, which has no objects, can end only by time.
  bool all = w.count > 0;
  for (ULONG i = 0; i < w.count && all; ++i) all = IsSignaled(HeaderOf(w.objects[i]), w.me);
  return all ? 0 : -1;
}

bool TimeHasCome(const Waiter& w) { return w.deadline >= 0 && kclock::Now() >= w.deadline; }

// Index of the satisfied object (WaitAll: 0), or -1 on a time-out.
LONG WaitLocked(ULONG count, PVOID objects[], WAIT_TYPE type, LONGLONG deadline) {
  // Lives on this thread's stack, so it must leave the list before the function returns.
  Waiter waiter{count, objects, type, deadline, kinternal::CurrentThreadToken(), kinternal::OnSystemThread(),
                nullptr, nullptr};
  kinternal::Hidden<std::unique_lock<std::mutex>> hidden(DispatcherLock());
  // Declared after the lock and therefore destroyed before it, so the waiter is unlisted while the
  // lock is still held.
  ListedWaiter listed(&waiter);
  for (;;) {
    // Objects are tested before the time, so a ready object wins over an expired deadline and a
    // zero time-out still gets one try.
    const LONG index = Satisfiable(waiter);
    if (index >= 0) {
      // WaitAll takes its objects together once all are ready; until then it holds none of them,
      // so a waiting thread does not keep some from others.
      for (ULONG i = 0; i < count; ++i)
        if (type == WaitAll || static_cast<LONG>(i) == index) Satisfy(HeaderOf(objects[i]), waiter.me);
      return index;
    }
    if (TimeHasCome(waiter)) return -1;
    Sleep(hidden.lock, deadline);
  }
}

// What the satisfied wait tells the race detector: the mutexes it took and the signals it saw.
void AfterWait(ULONG count, PVOID objects[], WAIT_TYPE type, LONG satisfied, bool tryOnly) {
  for (ULONG i = 0; i < count; ++i) {
    const bool taken = satisfied >= 0 && (type == WaitAll || static_cast<LONG>(i) == satisfied);
    // Mutexes are reported even when not taken, so that each BeforeLock in Wait gets its
    // AfterLock. Other objects matter only if their signal ended the wait.
    if (IsMutex(objects[i])) kinternal::AfterLock(objects[i], taken, tryOnly);
    else if (taken) kinternal::HappensAfter(objects[i]);
  }
}

NTSTATUS Wait(ULONG count, PVOID objects[], WAIT_TYPE type, const LARGE_INTEGER* timeout) {
  CheckLevel(count, objects, timeout);
  // Fixed once before the loop, so being woken for other objects does not stretch a relative
  // time-out.
  const LONGLONG deadline = Deadline(timeout);
  const bool tryOnly = timeout != nullptr && timeout->QuadPart == 0;
  for (ULONG i = 0; i < count; ++i)
    if (IsMutex(objects[i])) kinternal::BeforeLock(objects[i], tryOnly);
  const LONG satisfied = WaitLocked(count, objects, type, deadline);
  AfterWait(count, objects, type, satisfied, tryOnly);
  // For WaitAny the status carries the index, so the third object gives STATUS_WAIT_0 + 2; WaitAll
  // gives plain STATUS_WAIT_0.
  return satisfied < 0 ? STATUS_TIMEOUT : STATUS_WAIT_0 + satisfied;
}

}  // namespace

void KiInitializeDispatcherHeader(DISPATCHER_HEADER* header, KOBJECT_TYPE type, BOOLEAN synchronization,
                                  LONG signalState, OB_DELETE_ROUTINE deleteRoutine) {
  ObInitializeObject(&header->Object, type, deleteRoutine);
  header->SignalState = signalState;
  header->Synchronization = synchronization;
}

LONG KiSetSignalState(DISPATCHER_HEADER* header, LONG state) {
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(DispatcherLock());
  const LONG old = header->SignalState;
  header->SignalState = state;
  // Waiters on different objects share the condition, so waking just one could pick a thread that
  // cannot use the signal. Clearing a signal satisfies nobody and needs no wake.
  if (state > 0) DispatcherCondition().notify_all();
  return old;
}

// Wakes without changing any object. Taking the lock closes the gap between a waiter's test and
// its sleep, where a notification would otherwise be lost.
void KiWakeWaiters() {
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(DispatcherLock());
  DispatcherCondition().notify_all();
}

void KeInitializeEvent(KEVENT* event, EVENT_TYPE type, BOOLEAN state) {
  KiInitializeDispatcherHeader(&event->Header, KObjectEvent, type == SynchronizationEvent, state ? 1 : 0, nullptr);
}

LONG KeSetEvent(KEVENT* event, KPRIORITY, BOOLEAN) {
  // Must come before the signal, because a waiter may return and look for this record as soon as
  // the state is set.
  kinternal::HappensBefore(event);
  return KiSetSignalState(&event->Header, 1);
}
LONG KeResetEvent(KEVENT* event) { return KiSetSignalState(&event->Header, 0); }
void KeClearEvent(KEVENT* event) { KiSetSignalState(&event->Header, 0); }

LONG KeReadStateEvent(KEVENT* event) {
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(DispatcherLock());
  return event->Header.SignalState;
}

void KeInitializeMutex(KMUTEX* mutex, ULONG) {
  // The state starts at 1 for a free mutex, but IsSignaled decides by OwnerThread.
  KiInitializeDispatcherHeader(&mutex->Header, KObjectMutex, FALSE, 1, nullptr);
  mutex->OwnerThread = 0;
  mutex->Recursion = 0;
  kinternal::LockCreated(mutex, true);
}

LONG KeReleaseMutex(KMUTEX* mutex, BOOLEAN) {
  kinternal::BeforeUnlock(mutex);
  LONG previous;
  {
    kinternal::Hidden<std::lock_guard<std::mutex>> hidden(DispatcherLock());
    if (mutex->OwnerThread != kinternal::CurrentThreadToken())
      KeBugCheckEx("KeReleaseMutex by a thread that does not own the mutex");
    // Returns the depth before this release: after two acquisitions the first release returns 2
    // and keeps ownership, the second returns 1 and wakes the waiters.
    previous = mutex->Recursion;
    if (--mutex->Recursion == 0) {
      mutex->OwnerThread = 0;
      mutex->Header.SignalState = 1;
      DispatcherCondition().notify_all();
    }
  }
  kinternal::AfterUnlock(mutex);
  return previous;
}

LONG KeReadStateMutex(KMUTEX* mutex) {
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(DispatcherLock());
  // Owned by the calling thread also reads as 0, although a wait by that thread would succeed.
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
  // With no objects, only the deadline matters. A null interval gives -1, and the loop below is
  // then skipped.
  Waiter waiter{0, nullptr, WaitAny, Deadline(interval), kinternal::CurrentThreadToken(),
                kinternal::OnSystemThread(), nullptr, nullptr};
  kinternal::Hidden<std::unique_lock<std::mutex>> hidden(DispatcherLock());
  ListedWaiter listed(&waiter);
  while (waiter.deadline >= 0 && !TimeHasCome(waiter)) Sleep(hidden.lock, waiter.deadline);
  return STATUS_SUCCESS;
}

namespace kinternal {

// A waiter whose object is signaled or whose time has come is still listed until it wakes, but it
// is about to run and is not counted. The change count is read under the same lock, so both values
// belong together.
long BlockedSystemThreads(unsigned long long* changes) {
  Hidden<std::lock_guard<std::mutex>> hidden(DispatcherLock());
  long blocked = 0;
  for (const Waiter* w = Waiters().head; w != nullptr; w = w->next)
    if (w->systemThread && Satisfiable(*w) < 0 && !TimeHasCome(*w)) ++blocked;
  *changes = Waiters().changes;
  return blocked;
}

}  // namespace kinternal

namespace kthread {

// Covers all listed threads, not just system threads, and ignores those that an object already
// satisfies.
bool WaitingForTime() {
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(DispatcherLock());
  for (const Waiter* w = Waiters().head; w != nullptr; w = w->next)
    if (w->deadline >= 0 && !TimeHasCome(*w) && Satisfiable(*w) < 0) return true;
  return false;
}

}  // namespace kthread
