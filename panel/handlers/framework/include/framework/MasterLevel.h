#pragma once
// The master level of the four outputs (speaker, headphone, S/PDIF out, quarter speaker), one rule for
// the main window's volume slider and the tray's volume popup: the loudest output is the master level,
// and a new master level moves every output by the same step, so that the loudest lands on it and the
// others keep their distance to it where they can.

#include <array>
#include <cstdint>
#include <optional>

#include "framework/MasterMute.h"

class IDriverInstance;

struct MasterLevels {
  std::array<float, kMasterOutputKinds.size()> level{};  // 0 for an output whose level was not read
  std::array<bool, kMasterOutputKinds.size()> read{};
  float loudest = 0;  // the master level: the largest level read, 0 when none was
  // The master level as a slider shows it: none when no level was read.
  std::optional<float> Master() const {
    for (const bool answered : read)
      if (answered) return loudest;
    return std::nullopt;
  }
};

// "VolumeScalarControl" (all channels) of every output kind, in kMasterOutputKinds' order, from the
// device (the value cache updated). A level that is not a finite number counts as not read.
MasterLevels ReadMasterLevels(IDriverInstance* driver);

// Every output's level moved by `step` and held within 0..1, written in kMasterOutputKinds' order, an
// output whose level was not read too (from 0). Whether every output whose level was read took its new
// one. A step that is not a finite number moves nothing.
bool MoveMasterLevels(IDriverInstance* driver, const MasterLevels& levels, float step);
