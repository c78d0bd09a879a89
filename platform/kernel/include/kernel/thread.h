#pragma once
// System threads on std::thread. A thread object is a dispatcher object, signalled when the thread
// ends; the priority a driver sets is recorded for tests to read.

#include "kernel/dispatcher.h"

struct KTHREAD;
using PKTHREAD = KTHREAD*;
using PETHREAD = KTHREAD*;
using KSTART_ROUTINE = void (*)(PVOID context);
using PKSTART_ROUTINE = KSTART_ROUTINE;

struct OBJECT_ATTRIBUTES;
struct CLIENT_ID {
  HANDLE UniqueProcess;
  HANDLE UniqueThread;
};

NTSTATUS PsCreateSystemThread(HANDLE* threadHandle, ULONG desiredAccess, OBJECT_ATTRIBUTES* attributes,
                              HANDLE processHandle, CLIENT_ID* clientId, PKSTART_ROUTINE startRoutine,
                              PVOID startContext);
// Ends the calling system thread; does not return.
[[noreturn]] NTSTATUS PsTerminateSystemThread(NTSTATUS exitStatus);

PKTHREAD KeGetCurrentThread();
#define PsGetCurrentThread KeGetCurrentThread
KPRIORITY KeSetPriorityThread(PKTHREAD thread, KPRIORITY priority);
KPRIORITY KeQueryPriorityThread(PKTHREAD thread);

constexpr KPRIORITY LOW_REALTIME_PRIORITY = 16;
constexpr KPRIORITY HIGH_PRIORITY = 31;

namespace kthread {
// Number of system threads created and not yet ended.
long RunningSystemThreads();
// Status a thread ended with (PsTerminateSystemThread or STATUS_SUCCESS on return).
NTSTATUS ExitStatus(PKTHREAD thread);
// TRUE when nothing runs in the kernel's view: every system thread waits for something that has not
// happened (a time that has not come counts) and no DPC or work item is queued or running. Helpers
// that step the manual clock step only then, so that what they test does not depend on the speed
// of the machine.
bool Settled();
// The next `count` PsCreateSystemThread calls fail with `status` (count -1: until cleared; a status of
// STATUS_SUCCESS clears it).
void FailCreation(NTSTATUS status, long count = 1);
// TRUE when some thread waits for a time that has not come (a timed wait or a delay): on the manual
// clock only moving it ends that wait.
bool WaitingForTime();
}  // namespace kthread
