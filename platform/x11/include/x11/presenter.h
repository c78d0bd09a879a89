#pragma once
// Shows the window layer's top-level windows on an X display: each visible layered window becomes an
// override-redirect X window with a 32-bit ARGB visual at the same place, its content uploaded on
// every present (premultiplied, with the window's constant alpha applied). Pointer and key events of
// those X windows come back as the window layer's input injection, in screen coordinates.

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
  // The X window that shows `window` (0 when none), for tests.
  unsigned long XWindowOf(HWND window);

 private:
  struct State;
  explicit Presenter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace wx11
