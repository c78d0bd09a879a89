#pragma once
// An input-method server of the tests' own that hangs as a client opens its method: on its own
// connection and thread it owns its selection, names it in the root's XIM_SERVERS and answers what a
// client asks of the selection before it connects (the locales it offers, then its transport: X), up
// to the request it leaves unanswered, as a server does that hangs at that moment. Stopped, its
// connection closes and its selection goes.

#include <X11/Xlib.h>

#include <string>

#include "OwnConnection.h"

class SilentInputMethodServer {
 public:
  static constexpr const char* kModifiers = "@im=silent";  // a program's XMODIFIERS that names it
  // The request it leaves unanswered: its transport's conversion, or the connection itself.
  enum class Hang { Transport, Connection };

  SilentInputMethodServer() = default;
  ~SilentInputMethodServer() { Stop(); }
  SilentInputMethodServer(const SilentInputMethodServer&) = delete;
  SilentInputMethodServer& operator=(const SilentInputMethodServer&) = delete;

  // False (with `error` set) when the display cannot be opened.
  bool Start(const std::string& display, Hang hang, std::string* error);
  void Stop();

 private:
  void Answer(const XSelectionRequestEvent& request);

  OwnConnection connection_;
  Display* display_ = nullptr;
  Window window_ = 0;
  Atom locales_ = 0;  // what a client asks of the selection (a client looks for these names only)
  Atom transport_ = 0;
  Hang hang_ = Hang::Connection;
};
