// Adds the skin library to the panel test main: every test starts with the default screen metrics, no
// animation preset selected and the controls' default font read anew.

#include "skin/ItemAnimation.h"
#include "skin/ScreenMetrics.h"
#include "skin/SkinCtrl.h"
#include "win32/testing.h"

namespace {

std::string NothingLive() { return {}; }
void ResetSkin() {
  ScreenMetrics() = ScreenMetricsRecord{};
  CItemAnimation::ResetPresets();
  ResetDefaultFontName();  // the next control reads the registry's font substitute again
}

const bool registered = [] {
  wtesting::AddLayer({"skin", &NothingLive, &ResetSkin});
  return true;
}();

}  // namespace
