#pragma once
// An input-method server for tests: uim-xim with its X-SAMPA method on a test's private X server, for
// a program whose XMODIFIERS is kModifiers. Its method starts off (keys pass as they are); Shift+Space
// turns it on in an input context, and then the key "1" commits "ɨ" where Xlib's own method gives "1".
// Start returns once the server answers (it owns its selection and XIM_SERVERS names it), Stop once
// its selection has no owner, each within a bound meant only for a loaded machine. A test may stop the
// server (SIGSTOP), let it continue, or kill it, and have it announce itself again.

#include <string>

#include "SelectionProgram.h"

class InputMethodServer {
 public:
  static constexpr const char* kModifiers = "@im=uim";

  InputMethodServer() = default;
  ~InputMethodServer() { Stop(); }
  InputMethodServer(const InputMethodServer&) = delete;
  InputMethodServer& operator=(const InputMethodServer&) = delete;

  // False (with `error` set) when it cannot be started or does not announce itself.
  bool Start(const std::string& display, std::string* error);
  void Stop();
  // Sends the server a signal; false when it does not run.
  bool Signal(int signal) { return program_.Signal(signal); }

 private:
  SelectionProgram program_;
  std::string locales_;  // its private locale folder
};
