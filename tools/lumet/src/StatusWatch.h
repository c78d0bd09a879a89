#pragma once
// The status panel's watch: every picture of the panel's window that the window layer is given is
// recorded, cut to the panel (each update of a layered window, which Windows shows at once; the picture
// a presenter shows when the queue is idle is the last of them). Between two lines of the watch each of
// them must show the panel as it was at the first line or as it is at the second: a picture of
// anything else shows parts of two moments (an endpoint's name beside another's tags).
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
  // One line of the watch over `panel`: "" when every picture since the last line showed the panel as
  // it was then or as it is now, else why not. Then watches on from the present picture.
  std::string Line(CxSkinCtrl* panel);

  void WindowChanged(HWND window) override;

 private:
  using Picture = std::vector<std::uint32_t>;
  // The part of the window's content under the watched area, rows one after another; none when the
  // window has no content covering it.
  std::optional<Picture> Cut() const;
  // The pictures since the last line that are neither the one at that line nor the present one.
  std::size_t Mixed() const;

  HWND window_ = nullptr;
  RECT area_{};
  std::optional<Picture> settled_;
  std::vector<Picture> seen_;
};

}  // namespace lumet
