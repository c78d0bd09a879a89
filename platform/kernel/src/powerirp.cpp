/*
 * Runs power requests asynchronously and records them. PoRequestPowerIrp packs a request and
 * starts a system thread for it; RunRequest then calls the handler registered for the device's
 * stack, passes the status to the completion routine and releases the request. inFlight covers a
 * request from before its thread starts until after its completion, and WaitIdle blocks until it
 * is zero. Timer resolution calls are only counted and logged, under the same mutex.
 */
#include "kernel/powerirp.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include "kernel/faults.h"
#include "kernel/irql.h"
#include "kernel/object.h"
#include "kernel/pool.h"
#include "kernel/thread.h"
#include "racecheck.h"

namespace {

constexpr ULONG kRequestTag = MakeTag("PoRq");
constexpr ULONG kFineResolution = 10000;     // 1 ms
constexpr ULONG kDefaultResolution = 156250;  // 15.625 ms

enum class PowerCall { Request };

struct PowerState {
  std::mutex lock;
  std::condition_variable idle;
  std::map<PDEVICE_OBJECT, kpower::StackHandler> handlers;  // by the stack's lowest device
  std::vector<kpower::Request> requests;
  long inFlight = 0;
  long resolutionBalance = 0;
  std::vector<bool> resolutionCalls;
};

PowerState& State() {
  static PowerState* state = new PowerState();
  return *state;
}

CFailureList<PowerCall>& Failures() {
  static auto* failures = new CFailureList<PowerCall>();
  return *failures;
}

using Guard = kinternal::Hidden<std::lock_guard<std::mutex>>;

// Devices of one stack share the lowest device, so a handler set through any of them serves them
// all, even ones attached on top later.
PDEVICE_OBJECT Lowest(PDEVICE_OBJECT device) {
  while (device != nullptr && device->LowerDevice != nullptr) device = device->LowerDevice;
  return device;
}

// What the request's thread carries.
struct PendingRequest {
  PDEVICE_OBJECT device;
  UCHAR minorFunction;
  POWER_STATE state;
  PREQUEST_POWER_COMPLETE completion;
  PVOID context;
};

void RunRequest(PVOID context) {
  auto* request = static_cast<PendingRequest*>(context);
  kinternal::HappensAfter(request);
  // Copied under the lock but called without it, since the handler may call back into functions
  // here that take the same mutex.
  kpower::StackHandler handler;
  {
    Guard guard(State().lock);
    auto it = State().handlers.find(Lowest(request->device));
    if (it != State().handlers.end()) handler = it->second;
  }
  IO_STATUS_BLOCK ioStatus{};
  // Only a set-power request reaches the handler; other requests, and stacks without a handler,
  // succeed.
  ioStatus.Status = handler && request->minorFunction == IRP_MN_SET_POWER ? handler(request->state.DeviceState)
                                                                            : STATUS_SUCCESS;
  if (request->completion != nullptr)
    request->completion(request->device, request->minorFunction, request->state, request->context, &ioStatus);
  ObDereferenceObject(request->device);
  ExFreePoolWithTag(request, kRequestTag);
  kinternal::HappensBefore(&State());
  Guard guard(State().lock);
  // Comes last, so that WaitIdle returns only after the completion routine has run and the device
  // reference is gone.
  if (--State().inFlight == 0) State().idle.notify_all();
}

void Record(PDEVICE_OBJECT device, UCHAR minorFunction, POWER_STATE state, NTSTATUS status) {
  Guard guard(State().lock);
  State().requests.push_back({device, minorFunction, state.DeviceState, status});
}

}  // namespace

NTSTATUS PoRequestPowerIrp(PDEVICE_OBJECT device, UCHAR minorFunction, POWER_STATE state,
                           PREQUEST_POWER_COMPLETE completion, PVOID context, PIRP* irp) {
  KeAssertIrqlAtMost(DISPATCH_LEVEL, "PoRequestPowerIrp");
  if (irp != nullptr) *irp = nullptr;
  if (device == nullptr) return STATUS_INVALID_PARAMETER;
  NTSTATUS status = Failures().Take(PowerCall::Request);
  auto* request = NT_SUCCESS(status) ? static_cast<PendingRequest*>(
                                           ExAllocatePoolWithTag(NonPagedPool, sizeof(PendingRequest), kRequestTag))
                                     : nullptr;
  if (NT_SUCCESS(status) && request == nullptr) status = STATUS_INSUFFICIENT_RESOURCES;
  if (!NT_SUCCESS(status)) {
    Record(device, minorFunction, state, status);
    return status;
  }
  *request = {device, minorFunction, state, completion, context};
  // Keeps the device alive until RunRequest has finished with it, even if the caller drops its own
  // reference.
  ObReferenceObject(device);
  {
    Guard guard(State().lock);
    // Counted before the thread exists; otherwise RunRequest could lower the count first, and
    // WaitIdle could see zero with a request under way.
    ++State().inFlight;
  }
  kinternal::HappensBefore(request);
  HANDLE thread = nullptr;
  status = PsCreateSystemThread(&thread, 0, nullptr, nullptr, nullptr, RunRequest, request);
  if (!NT_SUCCESS(status)) {
    // No thread will run, so the reference, the block and the count are undone here.
    ObDereferenceObject(device);
    ExFreePoolWithTag(request, kRequestTag);
    Guard guard(State().lock);
    if (--State().inFlight == 0) State().idle.notify_all();
  } else {
    // Closing the handle does not stop the thread, which runs on by itself.
    ZwClose(thread);
    status = STATUS_PENDING;
  }
  Record(device, minorFunction, state, status);
  return status;
}

ULONG ExSetTimerResolution(ULONG, BOOLEAN setResolution) {
  Guard guard(State().lock);
  // The requested value is ignored. Set, set, clear leaves a balance of 1 and returns the fine
  // value; one more clear gives 0 and the default.
  State().resolutionBalance += setResolution ? 1 : -1;
  State().resolutionCalls.push_back(setResolution != FALSE);
  return State().resolutionBalance > 0 ? kFineResolution : kDefaultResolution;
}

namespace kpower {

void SetStackHandler(PDEVICE_OBJECT device, StackHandler handler) {
  Guard guard(State().lock);
  if (handler)
    State().handlers[Lowest(device)] = std::move(handler);
  else
    State().handlers.erase(Lowest(device));
}

std::vector<Request> Requests() {
  Guard guard(State().lock);
  return State().requests;
}

void ClearRequests() {
  Guard guard(State().lock);
  State().requests.clear();
}

void FailRequests(NTSTATUS status, long count) { Failures().Arm(PowerCall::Request, status, count); }

void ClearFailures() { Failures().Clear(); }

void WaitIdle() {
  {
    kinternal::Hidden<std::unique_lock<std::mutex>> hidden(State().lock);
    // Waiting releases the mutex, which RunRequest needs to lower the count; the test is repeated
    // on each wake.
    State().idle.wait(hidden.lock, [] { return State().inFlight == 0; });
  }
  kinternal::HappensAfter(&State());
}

long TimerResolutionBalance() {
  Guard guard(State().lock);
  return State().resolutionBalance;
}

std::vector<bool> TimerResolutionCalls() {
  Guard guard(State().lock);
  return State().resolutionCalls;
}

void ResetTimerResolution() {
  Guard guard(State().lock);
  State().resolutionBalance = 0;
  State().resolutionCalls.clear();
}

}  // namespace kpower
