// The status panel's verb: `watch status` checks the main window's status panel through the pictures
// of the window since the last such line (StatusWatch.h).

#include <array>
#include <string>

#include "StatusWatch.h"
#include "Verbs.h"
#include "uitest/Find.h"

namespace lumet {

namespace {

constexpr const char16_t* kWatchedPanel = u"MainWindow/PanelStatus";

StatusWatch& Watch() {
  static StatusWatch watch;
  return watch;
}

// watch status: checks the pictures since the last such line, then watches from the present one.
std::string WatchStatus(Session&, const uitest::ScriptLine& line) {
  if (line.words.size() != 1 || line.words[0] != "status") return "watch takes status";
  CxSkinCtrl* panel = uitest::FindControl(kWatchedPanel);
  if (panel == nullptr) return "no status panel in the main window";
  const std::string problem = Watch().Line(panel);
  wwin::SetPresenter(&Watch());
  return problem;
}

constexpr std::array<VerbRow, 1> kStatusRows = {{
    {"watch", "watch status", &WatchStatus},
}};

}  // namespace

VerbTable StatusVerbs() { return kStatusRows; }

}  // namespace lumet
