#pragma once
// A desktop program for tests that tells it runs by owning an X selection (a compositing manager, an
// input-method server), on a test's private X server. Start returns once a connection of its own sees
// the selection owned (and the program's own further sign, where it gives one), Stop once the
// selection has no owner, each within a bound meant only for a loaded machine.

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "DesktopProgram.h"

class SelectionProgram {
 public:
  // What the program shows besides owning the selection before it serves (none: owning it is enough).
  using Answers = std::function<bool(Display*, Atom)>;

  SelectionProgram() = default;
  ~SelectionProgram() { Stop(); }
  SelectionProgram(const SelectionProgram&) = delete;
  SelectionProgram& operator=(const SelectionProgram&) = delete;

  // Starts `arguments` (the program first) on `display` and waits for it to own `selection` (the
  // screen's number appended where `perScreen`) and to answer; false with `error` set when it cannot
  // start, or with `silence` when it does not answer.
  bool Start(const std::string& display, const std::string& selection, bool perScreen,
             const std::vector<std::string>& arguments, const std::string& silence, std::string* error,
             Answers answers = {});
  void Stop();
  // Sends the program a signal; false when it does not run.
  bool Signal(int signal) { return program_.Signal(signal); }

 private:
  DesktopProgram program_;
  Display* watcher_ = nullptr;
  Atom selection_ = 0;
};
