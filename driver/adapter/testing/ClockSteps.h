#pragma once
// Running the driver in manual time: waiting until it has settled, and running a blocking call on a
// system thread of its own while the clock moves one millisecond at a time whenever the driver has
// settled and something waits for time (a stream stopping waits for its requests to come back).

#include <thread>

#include "kernel/kernel.h"
#include "system_thread_call.h"

namespace clocksteps {

inline void Settle() {
  while (!kthread::Settled()) std::this_thread::yield();
}

// Runs `call` on a system thread; while it runs the clock moves one millisecond at a time whenever
// the driver has settled and `step()` says time matters.
template <typename Call, typename Step>
auto WhileStepping(Call call, Step step) {
  return ktest::CallWhileTicking(call, [&step] {
    if (step() && kthread::Settled()) kclock::AdvanceMs(1);
    else std::this_thread::yield();
  });
}


// Time moves only for something that waits for a time (a time-out, a delay).
template <typename Call>
auto WhileClockRuns(Call call) {
  return WhileStepping(call, [] { return kthread::WaitingForTime(); });
}

// Time moves whenever the driver has settled: the device's frames pass too (a stream that stops
// waits for its requests to come back).
template <typename Call>
auto WhileTimePasses(Call call) {
  return WhileStepping(call, [] { return true; });
}

}  // namespace clocksteps
