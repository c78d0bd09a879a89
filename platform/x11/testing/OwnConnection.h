#pragma once
// What the tests' own X clients that serve on a connection and thread of their own (the minimal window
// manager, the system tray) share, living in one process with the program under test.
//
// The X error handler is the process's: a client of the tests ignores the errors of its own
// connection (requests about windows that go meanwhile) and hands every other connection's to the
// handler set before it, so that a program that opened its display first still hears of its own (the
// presenter learns there that the server refused a shared-memory segment).

#include <X11/Xlib.h>

#include <functional>

// From now on the errors of `display` are ignored, the others go on to the handler set before.
void IgnoreErrorsOf(Display* display);
// Once the connection is closed: its errors are no longer told apart.
void ForgetErrorsOf(Display* display);

// Hands each event of the connection to `handle` until `wake` (a pipe's reading end) can be read. It
// sleeps in poll only while Xlib's queue is empty: an event read into the queue meanwhile (XFlush reads
// too) no longer makes the connection readable, and would wait there for the next one.
void ServeEvents(Display* display, int wake, const std::function<void(const XEvent&)>& handle);
