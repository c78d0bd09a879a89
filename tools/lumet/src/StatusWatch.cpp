/*
 * Detects half-updated pictures by comparing pixels cut from the window. Line checks what was
 * recorded, then takes a new reference picture into settled_; from then on WindowChanged appends
 * to seen_ until the next Line. Without a reference nothing is recorded, which is why Mixed may
 * dereference settled_ for each recorded picture.
 */
#include "StatusWatch.h"

#include "skin/LayerWnd.h"

namespace lumet {

std::optional<StatusWatch::Picture> StatusWatch::Cut() const {
  wwin::WindowPicture whole;
  if (window_ == nullptr || !wwin::PictureOf(window_, &whole) || area_.left < 0 || area_.top < 0 ||
      area_.right > whole.width || area_.bottom > whole.height)
    return std::nullopt;
  Picture part;
  for (LONG y = area_.top; y < area_.bottom; ++y) {
    // Row y starts y * width pixels in: with width 240, top 10 and left 10, the first copied pixel
    // is 2410.
    const auto row = whole.pixels.begin() + static_cast<std::ptrdiff_t>(y) * whole.width;
    part.insert(part.end(), row + area_.left, row + area_.right);
  }
  return part;
}

std::size_t StatusWatch::Mixed() const {
  const std::optional<Picture> now = Cut();
  std::size_t mixed = 0;
  for (const Picture& picture : seen_)
    if (picture != *settled_ && (!now || picture != *now)) ++mixed;
  return mixed;
}

bool StatusWatch::Shown() const {
  // Checked before panel_ is followed, since the panel may be gone by now.
  if (!CLayerWnd::IsLive(panel_)) return false;
  const CLayerWnd* layer = panel_;
  // The loop stops at the topmost layer, whose own visibility and input lock the return tests.
  for (; layer->GetParent() != nullptr; layer = layer->GetParent())
    if (!layer->IsVisible()) return false;
  return layer->IsVisible() && !layer->m_bInputLocked;
}

std::string StatusWatch::Line(CxSkinCtrl* panel) {
  // Mixed cuts with the old window_ and area_, so it must run before they are replaced below.
  if (const std::size_t mixed = seen_.empty() ? 0 : Mixed(); mixed != 0)
    return std::to_string(mixed) + " of " + std::to_string(seen_.size()) +
           " pictures since the last watch showed the status panel half updated";
  settled_.reset();  // nothing is recorded until the watch starts again
  seen_.clear();
  CWnd* owner = panel != nullptr ? panel->GetOwnerWnd() : nullptr;
  if (owner == nullptr || panel->m_pEventSink == nullptr) return "no status panel with a handler in a window";
  panel_ = panel;
  window_ = owner->m_hWnd;
  panel->GetRectInRoot(&area_);
  if (!Shown()) return "the status panel is not shown";
  const std::optional<Picture> before = Cut();
  if (!before) return "the window shows no picture of the status panel";
  panel->m_pEventSink->Refresh();
  if (Cut() != before) return "the status panel differs from its own refresh";
  settled_ = before;
  return "";
}

void StatusWatch::WindowChanged(HWND window) {
  if (!settled_ || window != window_ || ::GetWindowThreadProcessId(window, nullptr) != ::GetCurrentThreadId() ||
      !Shown())
    return;
  std::optional<Picture> picture = Cut();
  // Only neighbouring repeats collapse: A, A, B, A is kept as A, B, A.
  if (picture && (seen_.empty() || seen_.back() != *picture)) seen_.push_back(std::move(*picture));
}

}  // namespace lumet
