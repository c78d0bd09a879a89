#pragma once
// What the tests' own X clients that serve on a connection and thread of their own (the minimal window
// manager, the system tray, the silent and the slow input-method servers) share, living in one process with the
// program under test: the connection, the thread that hands its events to the client, and their stop.
//
// The X error handler is the process's: a client of the tests ignores the errors of its own
// connection (requests about windows that go meanwhile) and hands every other connection's to the
// handler set before it, so that a program that opened its display first still hears of its own (the
// presenter learns there that the server refused a shared-memory segment).

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <functional>
#include <string>
#include <thread>

class OwnConnection {
 public:
  OwnConnection() = default;
  ~OwnConnection() { Close(); }
  OwnConnection(const OwnConnection&) = delete;
  OwnConnection& operator=(const OwnConnection&) = delete;

  // Opens `display`, whose errors are ignored from then on; null (with `error` set) when it cannot.
  Display* Open(const std::string& display, std::string* error);
  // Hands each event of the connection to `handle` on a thread of its own until Close; false (with
  // `error` set) when the thread cannot be woken to stop.
  bool Serve(std::function<void(const XEvent&)> handle, std::string* error);
  // The same for a client that reads the connection's events through XCB (XSetEventQueueOwner).
  bool ServeXcb(std::function<void(xcb_generic_event_t*)> handle, std::string* error);
  // Ends the thread, runs `last` on the connection (what the client leaves behind), and closes it.
  void Close(const std::function<void(Display*)>& last = {});

 private:
  bool Start(std::function<void()> drain, std::string* error);
  void Run(const std::function<void()>& drain);

  Display* display_ = nullptr;
  std::thread thread_;
  int wake_[2] = {-1, -1};
};
