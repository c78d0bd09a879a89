#pragma once
// What the adapter's tests share: a rig on a built-in headset model, registry reads and the manual
// clock run while a blocking call waits on a system thread.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "AdapterRig.h"
#include "headset/Models.h"

namespace adaptertest {

inline sim::HeadsetModel Model(const std::string& name) {
  sim::HeadsetModel model;
  EXPECT_TRUE(sim::FindModel(name, &model)) << name;
  return model;
}

// A rig on a model, set up as the model wants it, not yet started.
inline std::unique_ptr<CAdapterRig> RigFor(const sim::HeadsetModel& model) {
  auto rig = std::make_unique<CAdapterRig>(model.config);
  if (model.setUp) model.setUp(*rig->headset);
  return rig;
}

// A REG_SZ value as text; empty when absent.
inline std::u16string StringValue(const std::u16string& key, const std::u16string& name) {
  std::vector<UCHAR> data;
  if (!kregistry::GetValue(key, name, nullptr, &data)) return {};
  std::u16string text(reinterpret_cast<const char16_t*>(data.data()), data.size() / sizeof(char16_t));
  while (!text.empty() && text.back() == 0) text.pop_back();
  return text;
}

inline void Settle() {
  while (!kthread::Settled()) std::this_thread::yield();
}

// Runs `call` on a system thread of its own; while it runs, the manual clock moves one millisecond
// at a time whenever the driver has settled and some thread waits for a time. Returns its result.
template <typename Call>
auto WhileClockRuns(Call call) {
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
  while (!job.done) {
    if (kthread::WaitingForTime() && kthread::Settled()) kclock::AdvanceMs(1);
    else std::this_thread::yield();
  }
  KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, nullptr);
  ObDereferenceObject(thread);
  return job.result;
}

}  // namespace adaptertest
