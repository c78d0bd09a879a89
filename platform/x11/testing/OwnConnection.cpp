#include "OwnConnection.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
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

void IgnoreErrorsOf(Display* display) {
  const XErrorHandler replaced = XSetErrorHandler(&OnError);
  std::lock_guard<std::mutex> guard(g_lock);
  if (replaced != &OnError) g_previous = replaced;
  g_own.push_back(display);
}

void ForgetErrorsOf(Display* display) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_own.erase(std::remove(g_own.begin(), g_own.end(), display), g_own.end());
}

void ServeEvents(Display* display, int wake, const std::function<void(const XEvent&)>& handle) {
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake, POLLIN, 0}};
  for (;;) {
    // XPending sends what the handlers asked for and reads what came; 0 only with the queue empty.
    while (XPending(display) > 0) {
      XEvent e;
      XNextEvent(display, &e);
      handle(e);
    }
    const int ready = poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[1].revents & POLLIN)) return;
  }
}
