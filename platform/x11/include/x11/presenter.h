#pragma once
// Shows the window layer's top-level windows on an X display. Each visible window with content becomes
// an X window with a 32-bit ARGB visual at the same place, its content uploaded on every present
// (premultiplied, with the window's constant alpha applied); without a compositing manager the fully
// transparent pixels are cut away with the shape extension, so that they show what lies below instead
// of black. Every X window is named after the window's caption, of class "lumet", with its
// _NET_WM_ properties; a window the Windows taskbar would list (the main window, an unowned message
// box) and a modal dialog are managed by the window manager, popups, menus and tooltips are
// override-redirect. The X windows follow the layer's stacking and the foreground window takes the
// input focus. Pointer and key events come back as the window layer's input injection, in screen
// coordinates; a key brings the text the keyboard layout (through an input method) gives for it.
// A press on the bare desktop or the focus going to another program deactivates the foreground
// window; the window manager's close request is SC_CLOSE. The pointer resting on a notification icon
// of the program's taskbar shows the icon's tip.

#include <memory>

#include "win32/desktop.h"

namespace wx11 {

class Presenter : public wwin::Presenter {
 public:
  // Connects to the display (null: $DISPLAY); null when it cannot be opened or has no 32-bit visual.
  // The window layer's screen (and work area) becomes the size of the display's screen.
  static std::unique_ptr<Presenter> Open(const char* display);
  // The presenter the environment asks for: LUMET_PRESENTER=x11 opens $DISPLAY; otherwise null.
  static std::unique_ptr<Presenter> FromEnvironment();
  ~Presenter() override;

  void WindowChanged(HWND window) override;
  void ForegroundChanged(HWND foreground) override;
  // The X window that shows `window` (0 when none), for tests.
  unsigned long XWindowOf(HWND window);
  // The X window of the notification icon's tip while it shows (0 when none), for tests.
  unsigned long TipWindow();

 private:
  struct State;
  explicit Presenter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace wx11
