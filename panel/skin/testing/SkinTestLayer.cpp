// Adds the skin library to the panel test main: every test starts with the default screen metrics.

#include "skin/ScreenMetrics.h"
#include "win32/testing.h"

namespace {

std::string NothingLive() { return {}; }
void ResetSkin() { ScreenMetrics() = ScreenMetricsRecord{}; }

const bool registered = [] {
  wtesting::AddLayer({"skin", &NothingLive, &ResetSkin});
  return true;
}();

}  // namespace
