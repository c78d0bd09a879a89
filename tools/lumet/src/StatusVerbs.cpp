// The status panel's verb: every picture of the main window that the window layer is given is
// recorded, cut to the status panel (each update of a layered window, which Windows shows at once; the
// picture a presenter shows when the queue is idle is the last of them). Between two `watch status`
// lines each of them must show the panel as it was at the first line or as it is at the second: a
// picture of anything else shows parts of two moments (an endpoint's name beside another's tags).

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "Verbs.h"
#include "mfc/afxwnd.h"
#include "uitest/Find.h"
#include "win32/desktop.h"

namespace lumet {

namespace {

constexpr const char16_t* kWatchedPanel = u"MainWindow/PanelStatus";
using PanelPicture = std::vector<std::uint32_t>;

HWND MainWindowOfProgram() {
  CWinApp* app = AfxGetApp();
  return app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd->m_hWnd : nullptr;
}

// The part of the window's content under `area` (client coordinates), rows one after another; none
// when the window has no content covering it.
std::optional<PanelPicture> CutPanel(HWND window, const RECT& area) {
  wwin::WindowPicture whole;
  if (window == nullptr || !wwin::PictureOf(window, &whole) || area.left < 0 || area.top < 0 ||
      area.right > whole.width || area.bottom > whole.height)
    return std::nullopt;
  PanelPicture part;
  for (LONG y = area.top; y < area.bottom; ++y) {
    const auto row = whole.pixels.begin() + static_cast<std::ptrdiff_t>(y) * whole.width;
    part.insert(part.end(), row + area.left, row + area.right);
  }
  return part;
}

// Records the status panel of every picture of the main window it hears of.
class StatusWatch : public wwin::Presenter {
 public:
  // Starts watching the panel at `area` of `window` in its picture now.
  bool Start(HWND window, const RECT& area) {
    window_ = window;
    area_ = area;
    seen_.clear();
    settled_ = CutPanel(window, area);
    return settled_.has_value();
  }
  // The pictures since the last start that are neither the settled one nor the present one.
  std::size_t Mixed() const {
    const std::optional<PanelPicture> now = CutPanel(window_, area_);
    std::size_t mixed = 0;
    for (const PanelPicture& picture : seen_)
      if (picture != *settled_ && (!now || picture != *now)) ++mixed;
    return mixed;
  }
  std::size_t Seen() const { return seen_.size(); }

  void WindowChanged(HWND window) override {
    if (window == window_ && ::GetWindowThreadProcessId(window, nullptr) == ::GetCurrentThreadId()) Record();
  }

 private:
  void Record() {
    std::optional<PanelPicture> picture = CutPanel(window_, area_);
    if (picture && (seen_.empty() || seen_.back() != *picture)) seen_.push_back(std::move(*picture));
  }

  HWND window_ = nullptr;
  RECT area_{};
  std::optional<PanelPicture> settled_;
  std::vector<PanelPicture> seen_;
};

StatusWatch& Watch() {
  static StatusWatch watch;
  return watch;
}

// watch status: checks the pictures since the last such line, then watches from the present one.
std::string WatchStatus(Session&, const uitest::ScriptLine& line) {
  if (line.words.size() != 1 || line.words[0] != "status") return "watch takes status";
  StatusWatch& watch = Watch();
  if (const std::size_t mixed = watch.Seen() != 0 ? watch.Mixed() : 0; mixed != 0)
    return std::to_string(mixed) + " of " + std::to_string(watch.Seen()) +
           " pictures since the last watch showed the status panel half updated";
  CxSkinCtrl* panel = uitest::FindControl(kWatchedPanel);
  const HWND window = MainWindowOfProgram();
  if (panel == nullptr || window == nullptr) return "no status panel in the main window";
  RECT area{};
  panel->GetRectInRoot(&area);
  if (!watch.Start(window, area)) return "the main window shows no picture of the status panel";
  wwin::SetPresenter(&watch);
  return "";
}

constexpr std::array<VerbRow, 1> kStatusRows = {{
    {"watch", "watch status", &WatchStatus},
}};

}  // namespace

VerbTable StatusVerbs() { return kStatusRows; }

}  // namespace lumet
