#include "WindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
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
// no way to set it. Its handler of a signal makes X requests, so a signal that comes while one of its
// own requests waits for its reply deadlocks it: it is asked to end through its remote actions.
const Manager kManagers[] = {
    {WindowManagerKind::Openbox, {"openbox", "--sm-disable"}, {}},
    {WindowManagerKind::Icewm, {"icewm"}, {}},
    {WindowManagerKind::Fluxbox,
     {"fluxbox"},
     {{".fluxbox/init", "session.configVersion: 13\nsession.screen0.allowRemoteActions: true\n"},
      {".fluxbox/overlay", "background: unset\n"}},
     "_FLUXBOX_ACTION"},
};
constexpr char kExit[] = "Exit";

const Manager& ManagerOf(WindowManagerKind kind) {
  return *std::find_if(std::begin(kManagers), std::end(kManagers), [&](const Manager& m) { return m.kind == kind; });
}

constexpr int kPollsPerMap = 20;  // a map request the manager drops while it starts is made again

// The window the manager framed the probe in (0 while it has not).
Window FrameOf(Display* display, Window probe) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, probe, &root, &parent, &children, &count) == 0) return 0;
  if (children != nullptr) XFree(children);
  return parent != root ? parent : 0;
}

// Whether a window is still a child of the root (a frame the manager has not destroyed yet).
bool OnRoot(Display* display, Window window) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return false;
  const bool found = std::find(children, children + count, window) != children + count;
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

const char* NameOf(WindowManagerKind kind) { return ManagerOf(kind).arguments[0].c_str(); }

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
  // It manages the screen once it has put a window of ours into a frame: until then, one that starts
  // may drop a map request that came before it was ready, so the probe is mapped again now and then.
  const Window probe = XCreateSimpleWindow(watcher_, DefaultRootWindow(watcher_), 0, 0, 1, 1, 0, 0, 0);
  const auto end = std::chrono::steady_clock::now() + kDesktopPatience;
  Window frame = 0;
  for (int poll = 0; (frame = FrameOf(watcher_, probe)) == 0 && std::chrono::steady_clock::now() < end; ++poll) {
    if (!program_.Running()) break;
    if (poll % kPollsPerMap == 0) {
      XUnmapWindow(watcher_, probe);
      XMapWindow(watcher_, probe);
      XSync(watcher_, False);
    }
    std::this_thread::sleep_for(kDesktopPoll);
  }
  const bool managed = frame != 0;
  // The probe destroyed, the manager drops the frame it made for it: then nothing of the probe is left
  // for the next client to meet. (An unmap would not do: the manager may count it against the unmaps
  // its own reparenting caused and keep the probe.) The connection stays open while the manager runs:
  // closed, its window ids would go to the next client.
  XDestroyWindow(watcher_, probe);
  XSync(watcher_, False);
  if (managed) AwaitDesktop(end, [&] { return !OnRoot(watcher_, frame); });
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
