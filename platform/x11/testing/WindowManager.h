#pragma once
// A window manager for tests: openbox, icewm (with its own taskbar) or fluxbox (which owns no
// WM_S<screen> selection) on a test's private X server, started with its own configuration folders
// (empty, or holding what keeps the manager from starting other programs, and fluxbox's Alt+Tab,
// which openbox and icewm bind of their own) and stopped by its process id. Start returns once it
// manages windows (it put a probe window into a frame of its own and listed it among its clients, and
// let it go when it was destroyed), within a bound meant only for a loaded machine.

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "DesktopProgram.h"

// The last two focus no window they map (icewm's focus on map off, fluxbox's focus of new windows off):
// a window a program opens has the focus only when the program asks for it.
enum class WindowManagerKind { Openbox, Icewm, Fluxbox, IcewmFocusingNoNewWindow, FluxboxFocusingNoNewWindow };

// The manager's program name ("openbox", ...).
const char* NameOf(WindowManagerKind kind);

// icewm's task buttons (the windows of its taskbar's task pane), left to right: a click on one activates
// its window, or iconifies it while the manager calls it active. None under another manager.
std::vector<Window> TaskButtons(Display* display);

class WindowManagerProcess {
 public:
  WindowManagerProcess() = default;
  ~WindowManagerProcess() { Stop(); }
  WindowManagerProcess(const WindowManagerProcess&) = delete;
  WindowManagerProcess& operator=(const WindowManagerProcess&) = delete;

  // False (with `error` set) when it cannot be started or does not take the screen.
  bool Start(const std::string& display, std::string* error, WindowManagerKind kind = WindowManagerKind::Openbox);
  void Stop();

 private:
  DesktopProgram program_;
  WindowManagerKind kind_ = WindowManagerKind::Openbox;
  Display* watcher_ = nullptr;  // holds the probe window's id while the manager runs
};
