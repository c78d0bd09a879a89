#pragma once
// I/O work items: routines queued by a driver (often from a DPC) that run on a system worker thread
// at PASSIVE_LEVEL. The device object stays referenced while its item is queued or running.

#include "kernel/device.h"
#include "kernel/list.h"

enum WORK_QUEUE_TYPE { CriticalWorkQueue = 0, DelayedWorkQueue = 1, HyperCriticalWorkQueue = 2 };
using PIO_WORKITEM_ROUTINE = void (*)(PDEVICE_OBJECT device, PVOID context);

struct IO_WORKITEM {
  LIST_ENTRY List;
  PDEVICE_OBJECT Device;
  PIO_WORKITEM_ROUTINE Routine;
  PVOID Context;
  BOOLEAN Queued;  // guarded by the work queue
};
using PIO_WORKITEM = IO_WORKITEM*;

// Non-paged pool, tag "IoWk"; NULL when the pool refuses.
PIO_WORKITEM IoAllocateWorkItem(PDEVICE_OBJECT device);
void IoFreeWorkItem(PIO_WORKITEM item);
// Queuing an item that is already queued stops with a bug check, as the real one corrupts the queue.
void IoQueueWorkItem(PIO_WORKITEM item, PIO_WORKITEM_ROUTINE routine, WORK_QUEUE_TYPE queueType, PVOID context);

namespace kwork {
// Returns when no work item is queued or running.
void WaitIdle();
}  // namespace kwork
