#include "WindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// How each manager is started (its command line and the files of its home folder) and asked to end:
// by a signal, or by the root property of its own remote actions that takes "Exit".
struct Manager {
  WindowManagerKind kind;
  std::vector<std::string> arguments;
  std::vector<DesktopProgram::File> files;
  const char* exitProperty = nullptr;
};

// fluxbox: its own first start would bring its configuration up to date with another program, and
// its style's wallpaper would run a program that may report, in a window of its own, that it found
// no way to set it. Its keys are its usual ones: Alt+Tab goes to the next window, a press on the
// desktop closes its menus. Its handler of a signal makes X requests, so a signal that comes while
// one of its own requests waits for its reply deadlocks it: it is asked to end through its remote
// actions. icewm takes focus settings of its own only in its custom focus mode.
const Manager kManagers[] = {
    {WindowManagerKind::Openbox, {"openbox", "--sm-disable"}, {}},
    {WindowManagerKind::Icewm, {"icewm"}, {}},
    {WindowManagerKind::Fluxbox,
     {"fluxbox"},
     {{".fluxbox/init", "session.configVersion: 13\nsession.screen0.allowRemoteActions: true\n"},
      {".fluxbox/overlay", "background: unset\n"},
      {".fluxbox/keys", "OnDesktop Mouse1 :HideMenus\nMod1 Tab :NextWindow (workspace=[current])\n"}},
     "_FLUXBOX_ACTION"},
    {WindowManagerKind::IcewmFocusingNoNewWindow,
     {"icewm"},
     {{".icewm/focus_mode", "FocusMode=0\n"},
      {".icewm/preferences", "FocusOnMap=0\nFocusOnMapTransient=0\nFocusOnMapTransientActive=0\n"}}},
    {WindowManagerKind::FluxboxFocusingNoNewWindow,
     {"fluxbox"},
     {{".fluxbox/init",
       "session.configVersion: 13\nsession.screen0.allowRemoteActions: true\nsession.screen0.focusNewWindows: false\n"},
      {".fluxbox/overlay", "background: unset\n"},
      {".fluxbox/keys", "OnDesktop Mouse1 :HideMenus\nMod1 Tab :NextWindow (workspace=[current])\n"}},
     "_FLUXBOX_ACTION"},
};
constexpr char kExit[] = "Exit";

const Manager& ManagerOf(WindowManagerKind kind) {
  return *std::find_if(std::begin(kManagers), std::end(kManagers), [&](const Manager& m) { return m.kind == kind; });
}

constexpr long kMaxClients = 1024;  // of _NET_CLIENT_LIST read
constexpr int kPollsPerMap = 20;  // the first probe is replaced after these, each next one after twice as many

// The window the manager framed the probe in (0 while it has not).
Window FrameOf(Display* display, Window probe) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, probe, &root, &parent, &children, &count) == 0) return 0;
  if (children != nullptr) XFree(children);
  return parent != root ? parent : 0;
}

// Whether a client (the manager) has taken the redirection of the root's children: from then on a map
// is its request, which it handles once ready.
bool Redirected(Display* display) {
  XWindowAttributes a{};
  return XGetWindowAttributes(display, DefaultRootWindow(display), &a) != 0 &&
         (a.all_event_masks & SubstructureRedirectMask) != 0;
}

// Whether the manager lists the window among the clients it manages (_NET_CLIENT_LIST on the root).
bool Listed(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST", False), 0,
                         kMaxClients, False, XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
      data != nullptr && format == 32) {
    const long* clients = reinterpret_cast<const long*>(data);
    found = std::find(clients, clients + items, static_cast<long>(window)) != clients + items;
  }
  if (data != nullptr) XFree(data);
  return found;
}

// The window named `name` at or below `window` (0 when none is).
Window Named(Display* display, Window window, const char* name) {
  char* own = nullptr;
  const bool found = XFetchName(display, window, &own) != 0 && own != nullptr && std::string(own) == name;
  if (own != nullptr) XFree(own);
  if (found) return window;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window below = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) != 0)
    for (unsigned i = 0; i < count && below == 0; ++i) below = Named(display, children[i], name);
  if (children != nullptr) XFree(children);
  return below;
}

}  // namespace

const char* NameOf(WindowManagerKind kind) { return ManagerOf(kind).arguments[0].c_str(); }

std::vector<Window> TaskButtons(Display* display) {
  std::vector<std::pair<int, Window>> buttons;
  const Window pane = Named(display, DefaultRootWindow(display), "TaskPane");
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (pane != 0 && XQueryTree(display, pane, &root, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(display, children[i], &a) != 0 && a.map_state == IsViewable)
        buttons.emplace_back(a.x, children[i]);
    }
  }
  if (children != nullptr) XFree(children);
  std::sort(buttons.begin(), buttons.end());
  std::vector<Window> ordered;
  for (const auto& [x, button] : buttons) ordered.push_back(button);
  return ordered;
}

bool WindowManagerProcess::Start(const std::string& display, std::string* error, WindowManagerKind kind) {
  const Manager& manager = ManagerOf(kind);
  kind_ = kind;
  if (!program_.Start(display, manager.arguments, error, manager.files)) return false;
  watcher_ = XOpenDisplay(display.c_str());
  if (watcher_ == nullptr) {
    *error = "cannot open " + display;
    Stop();
    return false;
  }
  // It manages the screen once it has put a window of ours into a frame. The probe is mapped once the
  // manager has taken the redirection of the root's children (before, a map would just show it). One
  // that starts may still drop a map request that came before it was ready, so the probe is replaced
  // by a new one now and then, less often as it goes on (a loaded manager may take a while to frame
  // it); each is mapped once, as the manager could count an unmap against the ones its own reparenting
  // causes.
  const auto end = std::chrono::steady_clock::now() + kDesktopPatience;
  AwaitDesktop(end, [&] { return !program_.Running() || Redirected(watcher_); });
  Window probe = 0, frame = 0;
  for (int poll = 0, next = 0; program_.Running() && std::chrono::steady_clock::now() < end; ++poll) {
    if (poll == next) {
      if (probe != 0) XDestroyWindow(watcher_, probe);
      probe = XCreateSimpleWindow(watcher_, DefaultRootWindow(watcher_), 0, 0, 1, 1, 0, 0, 0);
      XMapWindow(watcher_, probe);
      XSync(watcher_, False);
      next = std::max(kPollsPerMap, 2 * next);
    }
    if ((frame = FrameOf(watcher_, probe)) != 0) break;
    std::this_thread::sleep_for(kDesktopPoll);
  }
  const bool managed = frame != 0;
  // The manager has taken the probe once it lists it among its clients. Destroyed then, it is let go
  // (no longer listed, its frame gone with it): nothing of it is left for the next client to meet. The
  // frame itself is not waited for: fluxbox at times leaves an empty one on the screen while it runs.
  // (An unmap would not do: the manager may count it against the unmaps its own reparenting caused and
  // keep the probe.) The connection stays open while the manager runs: closed, its window ids would go
  // to the next client.
  if (managed) AwaitDesktop(end, [&] { return Listed(watcher_, probe); });
  if (probe != 0) XDestroyWindow(watcher_, probe);
  XSync(watcher_, False);
  if (managed) AwaitDesktop(end, [&] { return !Listed(watcher_, probe); });
  if (!managed) {
    *error = std::string(NameOf(kind)) + " did not take the screen (is the " + NameOf(kind) + " package installed?)";
    Stop();
  }
  return managed;
}

void WindowManagerProcess::Stop() {
  const char* exitProperty = ManagerOf(kind_).exitProperty;
  if (watcher_ != nullptr && exitProperty != nullptr && program_.Running()) {
    XChangeProperty(watcher_, DefaultRootWindow(watcher_), XInternAtom(watcher_, exitProperty, False), XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(kExit), static_cast<int>(sizeof kExit - 1));
    XSync(watcher_, False);
    AwaitDesktop(std::chrono::steady_clock::now() + kDesktopPatience, [&] { return !program_.Running(); });
  }
  program_.Stop();
  if (watcher_ != nullptr) XCloseDisplay(watcher_);
  watcher_ = nullptr;
}
