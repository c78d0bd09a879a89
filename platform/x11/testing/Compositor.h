#pragma once
// A compositing manager for tests: picom (X rendering, no shadows, fading or other effects) on a
// test's private X server. Start returns once it owns the screen's _NET_WM_CM_S selection, Stop once
// that selection has no owner, each within a bound meant only for a loaded machine.

#include <string>

#include "SelectionProgram.h"

class CompositorProcess {
 public:
  CompositorProcess() = default;

  // False (with `error` set) when it cannot be started or does not take the selection.
  bool Start(const std::string& display, std::string* error);
  void Stop() { program_.Stop(); }

 private:
  SelectionProgram program_;
};
