#pragma once
// Dispatcher objects (events, mutexes, threads, and timers from the timer layer) and waits on them.
// All waits share one dispatcher lock and condition, like the real dispatcher database; time-outs
// are measured on the injectable clock (kernel/clock.h).

#include <cstdint>

#include "kernel/irql.h"
#include "kernel/object.h"

struct DISPATCHER_HEADER {
  OBJECT_HEADER Object;
  LONG SignalState;
  BOOLEAN Synchronization;  // a satisfied wait resets the state (synchronization event or timer)
};

enum EVENT_TYPE { NotificationEvent = 0, SynchronizationEvent = 1 };
enum KWAIT_REASON { Executive = 0, UserRequest = 6, Suspended = 5 };
enum WAIT_TYPE { WaitAll = 0, WaitAny = 1 };
using KPRIORITY = LONG;

struct KEVENT {
  DISPATCHER_HEADER Header;
};
using PKEVENT = KEVENT*;

struct KMUTEX {
  DISPATCHER_HEADER Header;
  std::uintptr_t OwnerThread;  // id of the owning thread, 0 when free
  LONG Recursion;
};
using PKMUTEX = KMUTEX*;

void KeInitializeEvent(KEVENT* event, EVENT_TYPE type, BOOLEAN state);
// Returns the previous state.
LONG KeSetEvent(KEVENT* event, KPRIORITY increment, BOOLEAN wait);
LONG KeResetEvent(KEVENT* event);
void KeClearEvent(KEVENT* event);
LONG KeReadStateEvent(KEVENT* event);

// Kernel mutex: recursive for its owner; waiting for one at DISPATCH_LEVEL aborts.
void KeInitializeMutex(KMUTEX* mutex, ULONG level);
LONG KeReleaseMutex(KMUTEX* mutex, BOOLEAN wait);
LONG KeReadStateMutex(KMUTEX* mutex);

// Timeout: NULL waits forever; negative values are relative, positive absolute, in 100 ns units.
// A non-zero wait at DISPATCH_LEVEL aborts. Returns STATUS_WAIT_0 + index or STATUS_TIMEOUT.
NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON reason, KPROCESSOR_MODE mode,
                               BOOLEAN alertable, const LARGE_INTEGER* timeout);
constexpr ULONG THREAD_WAIT_OBJECTS = 3;
constexpr ULONG MAXIMUM_WAIT_OBJECTS = 64;
NTSTATUS KeWaitForMultipleObjects(ULONG count, PVOID objects[], WAIT_TYPE type, KWAIT_REASON reason,
                                  KPROCESSOR_MODE mode, BOOLEAN alertable,
                                  const LARGE_INTEGER* timeout, void* waitBlocks);
#define KeWaitForMutexObject KeWaitForSingleObject

NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE mode, BOOLEAN alertable, const LARGE_INTEGER* interval);

// For layers that add dispatcher objects (timers): initialise a header, change its signal state
// and wake waiters, all under the dispatcher lock.
void KiInitializeDispatcherHeader(DISPATCHER_HEADER* header, KOBJECT_TYPE type, BOOLEAN synchronization,
                                  LONG signalState, OB_DELETE_ROUTINE deleteRoutine);
LONG KiSetSignalState(DISPATCHER_HEADER* header, LONG state);
// Wakes every waiter so it re-reads states and the clock (the clock layer calls it when time moves).
void KiWakeWaiters();
