#pragma once
// Runs a blocking driver call on a system thread of its own while the calling thread keeps calling
// `tick` (which moves manual time or yields), so that a call waiting for time or for the device can
// end. Returns the call's result, or a value-initialised one when no thread could be made.

#include <atomic>

#include "kernel/kernel.h"

namespace ktest {

template <typename Call, typename Tick>
auto CallWhileTicking(Call call, Tick tick) {
  using Result = decltype(call());
  struct Job {
    Call* call;
    Result result;
    std::atomic<bool> done;
  } job{&call, Result{}, false};
  auto run = [](PVOID context) {
    auto* self = static_cast<Job*>(context);
    self->result = (*self->call)();
    self->done = true;
  };
  HANDLE handle = nullptr;
  PVOID thread = nullptr;
  if (!NT_SUCCESS(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, run, &job)))
    return Result{};
  ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, PsThreadType, KernelMode, &thread, nullptr);
  ZwClose(handle);
  while (!job.done) tick();
  KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, nullptr);
  ObDereferenceObject(thread);
  return job.result;
}

}  // namespace ktest
