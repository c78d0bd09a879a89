/*
 * Reads the level of each master output kind through the driver into one snapshot, and moves the
 * outputs by a step counted from that snapshot, not from what the device holds at that moment.
 */
#include "framework/MasterLevel.h"

#include <algorithm>
#include <cmath>

#include "framework/DriverInstance.h"

namespace {
constexpr const char16_t* kLevelKey = u"VolumeScalarControl";
constexpr std::int32_t kAllChannels = -1;
}  // namespace

MasterLevels ReadMasterLevels(IDriverInstance* driver) {
  MasterLevels levels;
  for (std::size_t i = 0; i < kMasterOutputKinds.size(); ++i) {
    float level = 0;
    std::int32_t channel = kAllChannels;
    void* value = &level;
    void* args = &channel;
    // A refused read or a non-finite number leaves this kind's entry untouched, so it cannot
    // distort the loudest level.
    if (driver->GetPropertyOfKind(kMasterOutputKinds[i], kLevelKey, &value, kPropertyFloat, 0, &args, 0, 0, 1, 0) != 0 ||
        !std::isfinite(level))
      continue;
    levels.level[i] = level;
    levels.read[i] = true;
    levels.loudest = std::max(levels.loudest, level);
  }
  return levels;
}

bool MoveMasterLevels(IDriverInstance* driver, const MasterLevels& levels, float step) {
  if (!std::isfinite(step)) return true;
  bool taken = true;
  for (std::size_t i = 0; i < kMasterOutputKinds.size(); ++i) {
    // The sum is kept within 0 to 1: a level of 0.95 moved by 0.1 is written as 1.0.
    float level = std::clamp(levels.level[i] + step, 0.0f, 1.0f);
    std::int32_t channel = kAllChannels;
    const std::int32_t written =
        driver->SetPropertyOfKind(kMasterOutputKinds[i], kLevelKey, &level, kPropertyFloat, 0, &channel, 0, 0);
    // A refusal counts only for an output the snapshot could read, and the remaining outputs are
    // still written.
    if (written != 0 && levels.read[i]) taken = false;
  }
  return taken;
}
