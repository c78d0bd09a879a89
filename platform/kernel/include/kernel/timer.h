#pragma once
// Deferred procedure calls and timers on the kernel clock.
//
// DPCs run one after another on the kernel's DPC thread at DISPATCH_LEVEL, never on the thread that
// queued them. Timers are dispatcher objects that expire on the injectable clock: in real time a
// timer thread expires them; in manual time kclock::Advance expires them and returns only after the
// DPCs they queued have run, so a test that steps the clock sees their effects at once.

#include "kernel/dispatcher.h"
#include "kernel/list.h"

struct KDPC;
using PKDPC = KDPC*;
using PKDEFERRED_ROUTINE = void (*)(PKDPC dpc, PVOID context, PVOID argument1, PVOID argument2);

struct KDPC {
  LIST_ENTRY DpcListEntry;
  PKDEFERRED_ROUTINE DeferredRoutine;
  PVOID DeferredContext;
  PVOID SystemArgument1;
  PVOID SystemArgument2;
  BOOLEAN Inserted;  // guarded by the DPC queue
};

void KeInitializeDpc(PKDPC dpc, PKDEFERRED_ROUTINE routine, PVOID context);
// FALSE when the DPC is already queued (its arguments then stay as they were).
BOOLEAN KeInsertQueueDpc(PKDPC dpc, PVOID argument1, PVOID argument2);
// TRUE when the DPC was queued and is now taken off the queue.
BOOLEAN KeRemoveQueueDpc(PKDPC dpc);
// Returns when every DPC queued before the call has run. PASSIVE_LEVEL only.
void KeFlushQueuedDpcs();

enum TIMER_TYPE { NotificationTimer = 0, SynchronizationTimer = 1 };

struct KTIMER {
  DISPATCHER_HEADER Header;
  LONGLONG DueTime;  // absolute, 100 ns units on the kernel clock
  LONG Period;       // milliseconds, 0 for a one-shot timer
  PKDPC Dpc;
  LIST_ENTRY TimerListEntry;
  BOOLEAN Inserted;  // guarded by the timer table
};
using PKTIMER = KTIMER*;

void KeInitializeTimer(PKTIMER timer);
void KeInitializeTimerEx(PKTIMER timer, TIMER_TYPE type);
// dueTime: negative relative, positive absolute, in 100 ns units. Returns TRUE when the timer was
// already set (it is set anew).
BOOLEAN KeSetTimer(PKTIMER timer, LARGE_INTEGER dueTime, PKDPC dpc);
BOOLEAN KeSetTimerEx(PKTIMER timer, LARGE_INTEGER dueTime, LONG periodMs, PKDPC dpc);
// TRUE when the timer was set. A DPC it already queued still runs.
BOOLEAN KeCancelTimer(PKTIMER timer);
BOOLEAN KeReadStateTimer(PKTIMER timer);

namespace kdpc {
// Returns when the DPC queue is empty and no DPC runs (at once on the DPC thread itself), ordered
// after what the DPCs did, as KeFlushQueuedDpcs is (and kclock::Advance, which calls it).
void WaitIdle();
// TRUE on the DPC thread.
bool OnDpcThread();
}  // namespace kdpc
