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

std::string StatusWatch::Line(CxSkinCtrl* panel) {
  if (const std::size_t mixed = seen_.empty() ? 0 : Mixed(); mixed != 0)
    return std::to_string(mixed) + " of " + std::to_string(seen_.size()) +
           " pictures since the last watch showed the status panel half updated";
  CWnd* owner = panel != nullptr ? panel->GetOwnerWnd() : nullptr;
  if (owner == nullptr) return "no status panel in a window";
  window_ = owner->m_hWnd;
  panel->GetRectInRoot(&area_);
  seen_.clear();
  settled_ = Cut();
  if (!settled_) return "the window shows no picture of the status panel";
  return "";
}

void StatusWatch::WindowChanged(HWND window) {
  if (window != window_ || ::GetWindowThreadProcessId(window, nullptr) != ::GetCurrentThreadId()) return;
  std::optional<Picture> picture = Cut();
  if (picture && (seen_.empty() || seen_.back() != *picture)) seen_.push_back(std::move(*picture));
}

}  // namespace lumet
