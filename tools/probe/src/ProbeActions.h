#pragma once
// What corvane-probe does to a started driver: a volume property sent to a node's channel through
// the topology filter; on the simulated headset, a volume changed on the device (its status word makes
// the driver re-read the unit and raise control-change events) or a jack plugged or unplugged. Each result shows the
// control-change events the filter raised and the wave filters registered afterwards (a jack change
// re-installs them).

#include <string>

#include "ProbeReport.h"

namespace probe {

struct Action {
  enum Kind { kVolume, kDeviceVolume, kPlug, kUnplug } kind;
  ULONG node = 0;     // volume: the topology node; device volume: the feature unit; jacks: the terminal
  LONG channel = 0;   // volumes
  double decibels = 0;
  ULONG mask = 1;     // jacks
};

// FALSE for text that is not "NODE:CHANNEL:DB" (volumes) or "TERMINAL[:MASK]" (jacks).
bool ParseAction(Action::Kind kind, const std::string& text, Action* action);

// Enables the control-change event on every node of the topology filter that has it.
void WatchControlChanges(const CAdapterRig& rig);
ActionResult Perform(CAdapterRig& rig, const Action& action);

}  // namespace probe
