#pragma once
// Shows the window layer's top-level windows on an X display. Each visible window with content becomes
// an X window with a 32-bit ARGB visual at the same place; what the messages a thread handled changed
// of its windows is shown once its queue is idle, as Windows paints only then, so no half-updated
// frame reaches the screen; and each picture reaches its window whole, in one request, the server
// painting it itself wherever it exposes the window. With a compositing manager the content is blended (premultiplied, with
// the window's constant alpha, the transparent pixels out of the pointer's reach); without one it
// shows opaque, cut by the shape extension to the pixels at least half covered (the window's own
// transparency cannot show there). Every X window is named after the window's caption, of class
// "lumet", "Lumet", with its _NET_WM_ properties; a window the Windows taskbar would list (the main
// window, an unowned message box) and a modal dialog are managed by the window manager, popups, menus
// and tooltips are override-redirect. A managed window that the window manager moves, iconifies or
// restores moves, minimises or restores in the layer as Windows reports it; the X windows follow the
// layer's stacking and the foreground window takes the input focus. Pointer events come back as the
// window layer's input in the window they arrive in; a key brings the text the keyboard layout
// (through an input method) gives for it. A press on the bare desktop or the focus going to another
// program deactivates the foreground window; the window manager's close request is SC_CLOSE. Where
// the desktop runs a system tray, the notification icons dock there (XEmbed) and the program's own
// taskbar does not show; the work area is the window manager's. The pointer resting on a
// notification icon shows the icon's tip.

#include <cstdint>
#include <memory>
#include <vector>

#include "win32/desktop.h"

namespace wx11 {

// What an X window shows of a layer window's content: with a compositing manager the premultiplied
// pixels with the window's constant alpha applied; without one the straight colours, opaque, of the
// pixels at least half covered, and 0 (cut away by the shape) for the others.
std::vector<std::uint32_t> ShownPixels(const wwin::WindowPicture& picture, bool compositor);

struct State;

class Presenter : public wwin::Presenter {
 public:
  // Connects to the display (null: $DISPLAY); null when it cannot be opened or has no 32-bit visual.
  // The window layer's screen becomes the size of the display's screen, its work area the window
  // manager's (else the whole screen).
  static std::unique_ptr<Presenter> Open(const char* display);
  // The presenter the environment asks for: LUMET_PRESENTER=x11 opens $DISPLAY; otherwise null.
  static std::unique_ptr<Presenter> FromEnvironment();
  ~Presenter() override;

  void WindowChanged(HWND window) override;
  void ForegroundChanged(HWND foreground) override;
  void QueueIdle() override;

  // For tests: the X window that shows `window` (0 when none); the X window of a notification icon's
  // tip while it shows (0 when none); how many new contents of `window` were put on the screen;
  // whether a window manager keeps `window` (the presenter heard it give the window a state, so that
  // a minimise iconifies it); whether keys go through the input method the user chose (XMODIFIERS: a
  // server's), not Xlib's own standing in for it; whether the event thread's last wait for the server
  // had no time-out; how many presses the input after them waited for (another client's grab held
  // them), and how many of those waits ended at their patience with the pointer still held.
  unsigned long XWindowOf(HWND window);
  unsigned long TipWindow();
  unsigned long FramesOf(HWND window);
  bool KeptByWindowManager(HWND window);
  bool UsesChosenInputMethod();
  bool SleepsWithoutTimeout();
  unsigned long PressesAwaited();
  unsigned long PressWaitsGivenUp();

 private:
  explicit Presenter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace wx11
