#include "kernel/timer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "internal.h"
#include "kernel/clock.h"
#include "racecheck.h"

namespace {

constexpr LONGLONG kHundredNsPerMs = 10'000;
// The timer thread looks at the clock at least this often, so it notices a change of clock mode.
constexpr auto kTimerThreadPoll = std::chrono::milliseconds(10);

thread_local bool t_onDpcThread = false;

// ---- DPC queue --------------------------------------------------------------------------------------

struct DpcQueue {
  std::mutex lock;
  std::condition_variable work;
  std::condition_variable idle;
  LIST_ENTRY head;
  bool running = false;
};

void RunDpcThread(DpcQueue* queue);

DpcQueue& Dpcs() {
  static DpcQueue* queue = [] {
    auto* q = new DpcQueue();
    InitializeListHead(&q->head);
    std::thread(RunDpcThread, q).detach();
    return q;
  }();
  return *queue;
}

// What the DPC thread runs next, taken from the queue under its lock: once it runs, the owner may
// queue the DPC again with new arguments.
struct DpcCall {
  KDPC* dpc;
  PKDEFERRED_ROUTINE routine;
  PVOID context;
  PVOID argument1;
  PVOID argument2;
};

DpcCall TakeNextDpc(DpcQueue* queue) {
  kinternal::Hidden<std::unique_lock<std::mutex>> hidden(queue->lock);
  queue->work.wait(hidden.lock, [&] { return !IsListEmpty(&queue->head); });
  KDPC* dpc = CONTAINING_RECORD(RemoveHeadList(&queue->head), KDPC, DpcListEntry);
  dpc->Inserted = FALSE;
  queue->running = true;
  return {dpc, dpc->DeferredRoutine, dpc->DeferredContext, dpc->SystemArgument1, dpc->SystemArgument2};
}

void RunDpcThread(DpcQueue* queue) {
  t_onDpcThread = true;
  for (;;) {
    const DpcCall call = TakeNextDpc(queue);
    kinternal::HappensAfter(call.dpc);  // what its queuer did before queuing it
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    call.routine(call.dpc, call.context, call.argument1, call.argument2);
    if (KeGetCurrentIrql() != DISPATCH_LEVEL) KeBugCheckEx("a DPC routine returned at another IRQL");
    KeLowerIrql(old);
    kinternal::HappensBefore(queue);  // a flush of the queue sees what the routine did
    kinternal::Hidden<std::lock_guard<std::mutex>> hidden(queue->lock);
    queue->running = false;
    if (IsListEmpty(&queue->head)) queue->idle.notify_all();
  }
}

// Queues the DPC; the caller says what its routine is ordered after (HappensBefore on the DPC).
BOOLEAN QueueDpc(PKDPC dpc, PVOID argument1, PVOID argument2) {
  DpcQueue& queue = Dpcs();
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(queue.lock);
  if (dpc->Inserted) return FALSE;
  dpc->SystemArgument1 = argument1;
  dpc->SystemArgument2 = argument2;
  dpc->Inserted = TRUE;
  InsertTailList(&queue.head, &dpc->DpcListEntry);
  queue.work.notify_one();
  return TRUE;
}

// ---- timer table ------------------------------------------------------------------------------------

struct TimerTable {
  std::mutex lock;
  std::condition_variable changed;
  LIST_ENTRY head;
};

void RunTimerThread(TimerTable* table);
void OnClockAdvance(LONGLONG now);

TimerTable& Timers() {
  static TimerTable* table = [] {
    auto* t = new TimerTable();
    InitializeListHead(&t->head);
    Dpcs();
    kclock::SetTickHook(OnClockAdvance);
    std::thread(RunTimerThread, t).detach();
    return t;
  }();
  return *table;
}

LONGLONG AbsoluteDue(LARGE_INTEGER dueTime) {
  return dueTime.QuadPart < 0 ? kclock::Now() - dueTime.QuadPart : dueTime.QuadPart;
}

void Unlink(KTIMER* timer) {
  RemoveEntryList(&timer->TimerListEntry);
  timer->Inserted = FALSE;
}

// Signals and re-arms (or removes) every timer that is due; table lock held.
void ExpireDue(TimerTable& table, LONGLONG now) {
  for (LIST_ENTRY* entry = table.head.Flink; entry != &table.head;) {
    KTIMER* timer = CONTAINING_RECORD(entry, KTIMER, TimerListEntry);
    entry = entry->Flink;
    if (timer->DueTime > now) continue;
    if (timer->Period == 0) {
      Unlink(timer);
    } else {
      const LONGLONG period = static_cast<LONGLONG>(timer->Period) * kHundredNsPerMs;
      timer->DueTime += period;
      if (timer->DueTime <= now) timer->DueTime = now + period;  // missed periods are not made up
    }
    // Ordered after the timer's setting (KeSetTimerEx), not after whoever moved the clock.
    if (timer->Dpc != nullptr) QueueDpc(timer->Dpc, nullptr, nullptr);
    // Last: a waiter woken by the signal may end the timer's life at once.
    KiSetSignalState(&timer->Header, 1);
  }
}

LONGLONG EarliestDue(TimerTable& table) {
  LONGLONG earliest = -1;
  for (LIST_ENTRY* entry = table.head.Flink; entry != &table.head; entry = entry->Flink) {
    const LONGLONG due = CONTAINING_RECORD(entry, KTIMER, TimerListEntry)->DueTime;
    if (earliest < 0 || due < earliest) earliest = due;
  }
  return earliest;
}

void RunTimerThread(TimerTable* table) {
  kinternal::Hidden<std::unique_lock<std::mutex>> hidden(table->lock);
  for (;;) {
    // In manual time only kclock::Advance expires timers, so a test decides when they fire.
    const bool realTime = kclock::GetMode() == kclock::Mode::Real;
    const LONGLONG now = kclock::Now();
    if (realTime) ExpireDue(*table, now);
    const LONGLONG earliest = EarliestDue(*table);
    auto wait = kTimerThreadPoll;
    if (earliest >= 0 && realTime) {
      const auto untilDue = std::chrono::milliseconds((earliest - now + kHundredNsPerMs - 1) / kHundredNsPerMs);
      if (untilDue < wait) wait = untilDue;
    }
    table->changed.wait_for(hidden.lock, wait);
  }
}

void OnClockAdvance(LONGLONG now) {
  TimerTable& table = Timers();
  {
    kinternal::Hidden<std::lock_guard<std::mutex>> hidden(table.lock);
    ExpireDue(table, now);
  }
  kdpc::WaitIdle();  // the caller sees what the DPCs it made due did
}

}  // namespace

void KeInitializeDpc(PKDPC dpc, PKDEFERRED_ROUTINE routine, PVOID context) {
  dpc->DpcListEntry.Flink = dpc->DpcListEntry.Blink = nullptr;
  dpc->DeferredRoutine = routine;
  dpc->DeferredContext = context;
  dpc->SystemArgument1 = dpc->SystemArgument2 = nullptr;
  dpc->Inserted = FALSE;
}

BOOLEAN KeInsertQueueDpc(PKDPC dpc, PVOID argument1, PVOID argument2) {
  kinternal::HappensBefore(dpc);
  return QueueDpc(dpc, argument1, argument2);
}

BOOLEAN KeRemoveQueueDpc(PKDPC dpc) {
  DpcQueue& queue = Dpcs();
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(queue.lock);
  if (!dpc->Inserted) return FALSE;
  RemoveEntryList(&dpc->DpcListEntry);
  dpc->Inserted = FALSE;
  return TRUE;
}

void KeFlushQueuedDpcs() {
  KeAssertIrqlAtMost(PASSIVE_LEVEL, "KeFlushQueuedDpcs");
  kdpc::WaitIdle();
}

void KeInitializeTimer(PKTIMER timer) { KeInitializeTimerEx(timer, NotificationTimer); }

void KeInitializeTimerEx(PKTIMER timer, TIMER_TYPE type) {
  KiInitializeDispatcherHeader(&timer->Header, KObjectTimer, type == SynchronizationTimer, 0, nullptr);
  timer->DueTime = 0;
  timer->Period = 0;
  timer->Dpc = nullptr;
  timer->TimerListEntry.Flink = timer->TimerListEntry.Blink = nullptr;
  timer->Inserted = FALSE;
}

BOOLEAN KeSetTimer(PKTIMER timer, LARGE_INTEGER dueTime, PKDPC dpc) { return KeSetTimerEx(timer, dueTime, 0, dpc); }

BOOLEAN KeSetTimerEx(PKTIMER timer, LARGE_INTEGER dueTime, LONG periodMs, PKDPC dpc) {
  KeAssertIrqlAtMost(DISPATCH_LEVEL, "KeSetTimerEx");
  TimerTable& table = Timers();
  // Its expiry (a wait on the timer, its DPC) sees what the setter did.
  kinternal::HappensBefore(timer);
  if (dpc != nullptr) kinternal::HappensBefore(dpc);
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(table.lock);
  const BOOLEAN wasSet = timer->Inserted;
  if (wasSet) Unlink(timer);
  KiSetSignalState(&timer->Header, 0);
  timer->DueTime = AbsoluteDue(dueTime);
  timer->Period = periodMs > 0 ? periodMs : 0;
  timer->Dpc = dpc;
  timer->Inserted = TRUE;
  InsertTailList(&table.head, &timer->TimerListEntry);
  table.changed.notify_all();
  return wasSet;
}

BOOLEAN KeCancelTimer(PKTIMER timer) {
  TimerTable& table = Timers();
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(table.lock);
  if (!timer->Inserted) return FALSE;
  Unlink(timer);
  return TRUE;
}

BOOLEAN KeReadStateTimer(PKTIMER timer) {
  // A timer starts with its dispatcher header, as an event does.
  return KeReadStateEvent(reinterpret_cast<PKEVENT>(timer)) > 0;
}

namespace kinternal {
bool DpcsIdle() {
  DpcQueue& queue = Dpcs();
  Hidden<std::lock_guard<std::mutex>> hidden(queue.lock);
  return IsListEmpty(&queue.head) && !queue.running;
}
}  // namespace kinternal

namespace kdpc {

void WaitIdle() {
  if (t_onDpcThread) return;
  DpcQueue& queue = Dpcs();
  {
    kinternal::Hidden<std::unique_lock<std::mutex>> hidden(queue.lock);
    queue.idle.wait(hidden.lock, [&] { return IsListEmpty(&queue.head) && !queue.running; });
  }
  kinternal::HappensAfter(&queue);
}

bool OnDpcThread() { return t_onDpcThread; }

}  // namespace kdpc
