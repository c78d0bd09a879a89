#pragma once
// An input-method server of the tests' own that answers every key it is sent after a delay (a slow
// server on a loaded machine), on its own connection and thread, through xcb-imdkit's server side (the
// protocol as the desktop input frameworks serve it). It asks its clients to forward keys
// synchronously, each waiting for its answer, as uim-xim does. Its method starts off; Shift+Space turns it on
// in an input context, and then the key "1" commits "ɨ" (as compound text); every other key it gives
// back as it is. Start returns once it owns its selection and XIM_SERVERS names it; stopped, its
// connection closes and its selection goes.

#include <chrono>
#include <memory>
#include <string>

#include "OwnConnection.h"

class SlowInputMethodServer {
 public:
  static constexpr const char* kModifiers = "@im=lumet";  // a program's XMODIFIERS that names it

  SlowInputMethodServer();
  ~SlowInputMethodServer();
  SlowInputMethodServer(const SlowInputMethodServer&) = delete;
  SlowInputMethodServer& operator=(const SlowInputMethodServer&) = delete;

  // False (with `error` set) when the display cannot be opened or the server cannot take its selection.
  bool Start(const std::string& display, std::chrono::milliseconds delay, std::string* error);
  void Stop();

  struct State;  // the server's method, on the connection's thread

 private:
  OwnConnection connection_;
  std::unique_ptr<State> state_;
};
