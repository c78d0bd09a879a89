#pragma once
// Shared between the kernel stand-in's own sources; not part of its interface.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "kernel/device.h"
#include "kernel/dispatcher.h"

namespace kinternal {

// Identity of the calling thread for lock ownership (never 0).
std::uintptr_t CurrentThreadToken();

// The dispatcher lock and the condition every waiter sleeps on.
std::mutex& DispatcherLock();
std::condition_variable& DispatcherCondition();
// Wakes the dispatcher's waiters (and runs the kernel timers) whenever the shared clock moves; added
// before the first wait begins.
void AddClockHooks();

// For kthread::Settled: system threads blocked in a wait that nothing satisfies yet (a time that
// has not come counts), with the count of waits begun and ended so far; whether the DPC and work
// queues are empty with nothing running; whether the caller is a system thread.
long BlockedSystemThreads(unsigned long long* changes);
bool DpcsIdle();
bool WorkItemsIdle();
bool OnSystemThread();

// Live kernel objects (threads, callback objects, ...) for the leak report.
void CountObject(KOBJECT_TYPE type, int delta);
long long LiveObjects();
std::string ObjectReport();

// The registry forgets the device binding of a deleted device object; the device interfaces
// registered on it go too.
void ForgetDeviceBinding(PDEVICE_OBJECT device);
void ForgetDeviceInterfaces(PDEVICE_OBJECT device);

// A paged-pool copy of `text` that RtlFreeUnicodeString frees.
NTSTATUS AllocateUnicodeString(const std::u16string& text, PUNICODE_STRING string);

// Handles of user processes are small numbers; kernel handles are addresses.
bool IsUserHandle(HANDLE handle);
NTSTATUS ReferenceUserHandle(HANDLE handle, ACCESS_MASK access, POBJECT_TYPE type, KPROCESSOR_MODE mode,
                             PVOID* object);

// Live user mappings (the leak check).
long long LiveMappingCount();
std::string MappingReport();

}  // namespace kinternal
