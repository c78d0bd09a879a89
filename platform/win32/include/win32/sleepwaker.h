#pragma once
// For tools and tests on the manual clock whose code under test sleeps on the very thread that would
// move the clock (a Sleep or a timed wait inside the call): while a SleepWaker lives, its own thread
// moves the clock one millisecond at a time whenever some thread sleeps in a timed wait, so each such
// wait ends exactly at its deadline and the clock moves no further.

#include <atomic>
#include <thread>

namespace wwin {

class SleepWaker {
 public:
  SleepWaker();
  // Stops and joins the thread.
  ~SleepWaker();
  SleepWaker(const SleepWaker&) = delete;
  SleepWaker& operator=(const SleepWaker&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace wwin
