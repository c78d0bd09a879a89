#pragma once
// A program of the desktop for tests (a window manager, a compositing manager): started on a test's
// private X server with its own empty home and configuration folders, its output discarded, and
// stopped by its process id.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

// How long a test waits for a desktop program to come to a state: a bound for a loaded machine, not
// a timing; and how often it looks.
inline constexpr auto kDesktopPatience = std::chrono::seconds(30);
inline constexpr auto kDesktopPoll = std::chrono::milliseconds(5);

// Looks every kDesktopPoll until `done` holds; false once `end` has passed without it.
template <typename Done>
bool AwaitDesktop(std::chrono::steady_clock::time_point end, Done done) {
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(kDesktopPoll);
  }
  return true;
}

class DesktopProgram {
 public:
  DesktopProgram() = default;
  ~DesktopProgram() { Stop(); }
  DesktopProgram(const DesktopProgram&) = delete;
  DesktopProgram& operator=(const DesktopProgram&) = delete;

  // A file of its configuration: the path within its home folder, and the text.
  struct File {
    std::string path;
    std::string text;
  };

  // Starts `arguments` (the program first) on `display`, its home holding `files`; false (with `error`
  // set) when it cannot.
  bool Start(const std::string& display, const std::vector<std::string>& arguments, std::string* error,
             const std::vector<File>& files = {});
  // Whether it still runs (it has not ended by itself).
  bool Running();
  // Sends it a signal (SIGSTOP, SIGCONT, SIGKILL...); false when it does not run.
  bool Signal(int signal);
  void Stop();
  // Its home folder (empty before it starts): where a test puts its configuration.
  const std::string& Home() const { return home_; }

 private:
  pid_t pid_ = -1;
  std::string home_;
};
