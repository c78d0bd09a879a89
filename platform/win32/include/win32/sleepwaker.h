#pragma once
// For tools and tests on the manual clock whose code under test sleeps on the very thread that would
// move the clock (a Sleep or a timed wait inside the call): while a SleepWaker lives, its own thread
// moves the clock one millisecond at a time whenever the thread that made it sleeps in a timed wait, so
// each such wait ends exactly at its deadline and the clock moves no further. Other threads' timed waits
// (a worker's period) do not move it: they end when that thread moves the clock. While the owner waits
// for anything else (its message queue), the thread sleeps: it takes no processor time.

#include <thread>

#include "win32/types.h"

namespace wwin {

class SleepWaker {
 public:
  SleepWaker();
  // Stops and joins the thread.
  ~SleepWaker();
  SleepWaker(const SleepWaker&) = delete;
  SleepWaker& operator=(const SleepWaker&) = delete;

 private:
  const DWORD owner_;  // the thread whose timed waits move the clock
  bool stop_ = false;  // under the window layer's lock
  std::thread thread_;
};

}  // namespace wwin
