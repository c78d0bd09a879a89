#pragma once
// Shared between the kernel stand-in's own sources; not part of its interface.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "kernel/device.h"
#include "kernel/dispatcher.h"

namespace kinternal {

// Identity of the calling thread for lock ownership (never 0).
std::uintptr_t CurrentThreadToken();

// The dispatcher lock and the condition every waiter sleeps on.
std::mutex& DispatcherLock();
std::condition_variable& DispatcherCondition();

// Live kernel objects (threads, callback objects, ...) for the leak report.
void CountObject(KOBJECT_TYPE type, int delta);
long long LiveObjects();
std::string ObjectReport();

// The registry forgets the device binding of a deleted device object.
void ForgetDeviceBinding(PDEVICE_OBJECT device);

}  // namespace kinternal
