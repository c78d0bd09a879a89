#pragma once
// The status panel's watch: every picture of the panel's window that the window layer is given while
// the panel is shown is recorded, cut to the panel (each update of a layered window, which Windows
// shows at once; the picture a presenter shows when the queue is idle is the last of them). Between two
// lines of the watch each of them must show the panel as it was at the first line or as it is at the
// second: a picture of anything else shows parts of two moments (an endpoint's name beside another's
// tags). At each line the panel must also show what its own refresh shows, so that a panel left behind
// by a change (its tags never following a switch) fails as well.
//
// The panel is shown while it and the layers above it are visible and its window runs no animation
// (the flip or the fade that switches the side panels, during which the window's input is locked): the
// frames of a switch to the profiles and back are no pictures of it.
//
// User-interface thread only; the caller makes it the window layer's presenter.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "skin/SkinCtrl.h"
#include "win32/desktop.h"

namespace lumet {

class StatusWatch : public wwin::Presenter {
 public:
  // One line of the watch over `panel` (a panel with a handler): "" when every picture since the last
  // line showed the panel as it was then or as it is now, and the panel, shown now, shows what a
  // refresh by its handler shows; else why not. Then watches on from the present picture.
  std::string Line(CxSkinCtrl* panel);

  void WindowChanged(HWND window) override;

 private:
  using Picture = std::vector<std::uint32_t>;
  // The part of the window's content under the watched area, rows one after another; none when the
  // window has no content covering it.
  std::optional<Picture> Cut() const;
  // The pictures since the last line that are neither the one at that line nor the present one.
  std::size_t Mixed() const;
  // Whether the window's picture shows the watched panel now.
  bool Shown() const;

  CxSkinCtrl* panel_ = nullptr;
  HWND window_ = nullptr;
  RECT area_{};
  std::optional<Picture> settled_;
  std::vector<Picture> seen_;
};

}  // namespace lumet
