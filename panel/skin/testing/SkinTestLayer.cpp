// Adds the skin library to the panel test main: every test starts with the default screen metrics and
// no animation preset selected.

#include "skin/ItemAnimation.h"
#include "skin/ScreenMetrics.h"
#include "win32/testing.h"

namespace {

std::string NothingLive() { return {}; }
void ResetSkin() {
  ScreenMetrics() = ScreenMetricsRecord{};
  CItemAnimation::ResetPresets();
}

const bool registered = [] {
  wtesting::AddLayer({"skin", &NothingLive, &ResetSkin});
  return true;
}();

}  // namespace
