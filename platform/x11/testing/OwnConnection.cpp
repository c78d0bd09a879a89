#include "OwnConnection.h"

#include <X11/Xlib-xcb.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace {

std::mutex g_lock;
std::vector<Display*> g_own;         // the connections whose errors are ignored
XErrorHandler g_previous = nullptr;  // the handler set before ours

int OnError(Display* display, XErrorEvent* error) {
  XErrorHandler previous = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (std::find(g_own.begin(), g_own.end(), display) != g_own.end()) return 0;
    previous = g_previous;
  }
  return previous != nullptr ? previous(display, error) : 0;
}

}  // namespace

Display* OwnConnection::Open(const std::string& display, std::string* error) {
  display_ = XOpenDisplay(display.c_str());
  if (display_ == nullptr) {
    *error = "cannot open " + display;
    return nullptr;
  }
  const XErrorHandler replaced = XSetErrorHandler(&OnError);
  std::lock_guard<std::mutex> guard(g_lock);
  if (replaced != &OnError) g_previous = replaced;
  g_own.push_back(display_);
  return display_;
}

// XPending sends what the handlers asked for and reads what came; 0 only with the queue empty.
bool OwnConnection::Serve(std::function<void(const XEvent&)> handle, std::string* error) {
  return Start(
      [this, handle = std::move(handle)] {
        while (XPending(display_) > 0) {
          XEvent e;
          XNextEvent(display_, &e);
          handle(e);
        }
      },
      error);
}

bool OwnConnection::ServeXcb(std::function<void(xcb_generic_event_t*)> handle, std::string* error) {
  xcb_connection_t* connection = XGetXCBConnection(display_);
  return Start(
      [connection, handle = std::move(handle)] {
        while (xcb_generic_event_t* e = xcb_poll_for_event(connection)) {
          handle(e);
          std::free(e);
        }
        xcb_flush(connection);
      },
      error);
}

bool OwnConnection::Start(std::function<void()> drain, std::string* error) {
  if (pipe(wake_) != 0) {
    *error = "pipe failed";
    return false;
  }
  thread_ = std::thread([this, drain = std::move(drain)] { Run(drain); });
  return true;
}

void OwnConnection::Close(const std::function<void(Display*)>& last) {
  if (thread_.joinable()) {
    const char stop = 1;
    (void)!write(wake_[1], &stop, 1);
    thread_.join();
  }
  for (int& fd : wake_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  if (display_ == nullptr) return;
  if (last) last(display_);
  XCloseDisplay(display_);
  std::lock_guard<std::mutex> guard(g_lock);
  g_own.erase(std::remove(g_own.begin(), g_own.end(), display_), g_own.end());
  display_ = nullptr;
}

// It sleeps in poll only once `drain` emptied the queue: an event read into the queue meanwhile (a
// flush reads too) no longer makes the connection readable, and would wait there for the next one.
void OwnConnection::Run(const std::function<void()>& drain) {
  pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
  for (;;) {
    drain();
    const int ready = poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[1].revents & POLLIN)) return;
  }
}
