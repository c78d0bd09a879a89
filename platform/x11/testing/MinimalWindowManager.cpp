/*
 * Manages top-level windows from an event loop. Start claims the root's redirection, adopts the
 * windows already shown and then hands events to Handle, which runs on the connection's thread.
 * Manage, SetState and Withdraw keep clients_ and each window's WM_STATE in step, and Stop undoes
 * that state after the thread has ended.
 */
#include "MinimalWindowManager.h"

#include <X11/Xutil.h>

#include <thread>
#include <vector>

namespace {

// The top-level windows shown when the manager starts (not override-redirect): it takes them over.
std::vector<Window> ShownWindows(Display* display, Window root) {
  Window rootOfTree = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  std::vector<Window> shown;
  if (XQueryTree(display, root, &rootOfTree, &parent, &children, &count) == 0) return shown;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a{};
    // A window that went after the tree was read fails the attribute query and is left out.
    if (XGetWindowAttributes(display, children[i], &a) != 0 && a.map_state == IsViewable && !a.override_redirect)
      shown.push_back(children[i]);
  }
  if (children != nullptr) XFree(children);
  return shown;
}

}  // namespace

bool MinimalWindowManager::Start(const std::string& display, std::string* error, std::chrono::milliseconds stateDelay) {
  stateDelay_ = stateDelay;
  display_ = connection_.Open(display, error);  // requests about windows that go meanwhile fail harmlessly
  if (display_ == nullptr) return false;
  root_ = DefaultRootWindow(display_);
  XWindowAttributes a{};
  // The server lets one client at a time select redirection on a window. The error for a second
  // one would be ignored on this connection, so the root's combined masks are checked first.
  if (XGetWindowAttributes(display_, root_, &a) == 0 || (a.all_event_masks & SubstructureRedirectMask)) {
    *error = "another window manager runs";
    Stop();
    return false;
  }
  // Selected before the windows are listed, so that one mapped in between arrives as a MapRequest
  // instead of being missed.
  XSelectInput(display_, root_, SubstructureRedirectMask | SubstructureNotifyMask);
  for (const Window window : ShownWindows(display_, root_)) Manage(window);
  XSync(display_, False);
  // Serving starts last: until then clients_ is filled by this thread alone and needs no lock.
  if (!connection_.Serve([this](const XEvent& e) { Handle(e); }, error)) {
    Stop();
    return false;
  }
  return true;
}

// Its windows given back: the iconified ones shown again, and no WM_STATE left.
void MinimalWindowManager::Stop() {
  // Close joins the event thread before it runs this, so clients_ can be read here without a lock.
  connection_.Close([this](Display* display) {
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    for (const auto& [window, client] : clients_) {
      if (client.iconic) XMapWindow(display, window);
      XDeleteProperty(display, window, wmState);
    }
    XSync(display, False);
  });
  display_ = nullptr;
  clients_.clear();
}

void MinimalWindowManager::Handle(const XEvent& e) {
  switch (e.type) {
    case MapRequest: {
      const Window window = e.xmaprequest.window;
      XMapWindow(display_, window);
      if (stateDelay_.count() > 0) {
        // Without the flush the map request would sit in Xlib's buffer through the sleep and reach
        // the server together with the state.
        XFlush(display_);  // mapped now, its state told later
        std::this_thread::sleep_for(stateDelay_);
      }
      Manage(window);
      return;
    }
    case ConfigureRequest: {
      const XConfigureRequestEvent& r = e.xconfigurerequest;
      // All fields are copied, but value_mask makes the server apply just those the program asked
      // for.
      XWindowChanges changes{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
      XConfigureWindow(display_, r.window, static_cast<unsigned>(r.value_mask), &changes);
      return;
    }
    case ClientMessage: {
      const XClientMessageEvent& m = e.xclient;
      const auto it = clients_.find(m.window);
      if (it == clients_.end()) return;
      Client& client = it->second;
      if (m.message_type == XInternAtom(display_, "WM_CHANGE_STATE", False) && m.data.l[0] == IconicState) {
        if (client.iconic) return;
        client.iconic = true;
        // The unmap below comes back as an UnmapNotify. Counting it first, 0 to 1, lets that event
        // take it back to 0 and keep the client; a further unmap finds 0 and withdraws the window.
        ++client.ownUnmaps;
        XUnmapWindow(display_, m.window);
        SetState(m.window, IconicState);
      } else if (m.message_type == XInternAtom(display_, "_NET_ACTIVE_WINDOW", False)) {
        if (client.iconic) {
          client.iconic = false;
          XMapRaised(display_, m.window);
          SetState(m.window, NormalState);
        } else {
          XRaiseWindow(display_, m.window);
        }
        XSetInputFocus(display_, m.window, RevertToPointerRoot, CurrentTime);
      }
      return;
    }
    case UnmapNotify: {
      const XUnmapEvent& u = e.xunmap;
      const auto it = clients_.find(u.window);
      if (it == clients_.end()) return;
      // An iconified window is already unmapped, so its program can withdraw it only by a sent
      // event, which must never be taken for the manager's own unmap.
      if (!u.send_event && it->second.ownUnmaps > 0) {
        --it->second.ownUnmaps;
        return;
      }
      Withdraw(u.window);  // its program unmapped it (or, iconified, said so by a synthetic event)
      return;
    }
    case DestroyNotify: clients_.erase(e.xdestroywindow.window); return;
    default: return;
  }
}

void MinimalWindowManager::Manage(Window window) {
  // A window mapped again starts afresh, neither iconic nor with unmaps pending.
  clients_[window] = Client{};
  SetState(window, NormalState);
}

void MinimalWindowManager::SetState(Window window, long state) {
  const Atom wmState = XInternAtom(display_, "WM_STATE", False);
  // The property holds the state and the icon window, here none. Xlib takes format 32 data as
  // longs, even where a long has 64 bits.
  const long value[2] = {state, None};
  XChangeProperty(display_, window, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(value), 2);
}

void MinimalWindowManager::Withdraw(Window window) {
  XDeleteProperty(display_, window, XInternAtom(display_, "WM_STATE", False));
  XDeleteProperty(display_, window, XInternAtom(display_, "_NET_WM_STATE", False));
  clients_.erase(window);
}
