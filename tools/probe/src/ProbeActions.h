#pragma once
// What corvane-probe does to a started driver: a volume property sent to a node's channel through
// the topology filter, a jack plugged or unplugged on the simulated headset. Each result shows the
// control-change events the filter raised and the wave filters registered afterwards (a jack change
// re-installs them).

#include <string>

#include "ProbeReport.h"

namespace probe {

struct Action {
  enum Kind { kVolume, kPlug, kUnplug } kind;
  ULONG node = 0;     // volume: the topology node; jacks: the USB terminal id
  LONG channel = 0;   // volume
  double decibels = 0;
  ULONG mask = 1;     // jacks
};

// FALSE for text that is not "NODE:CHANNEL:DB" (volume) or "TERMINAL[:MASK]" (jacks).
bool ParseAction(Action::Kind kind, const std::string& text, Action* action);

// Enables the control-change event on every node of the topology filter that has it.
void WatchControlChanges(const CAdapterRig& rig);
ActionResult Perform(CAdapterRig& rig, const Action& action);

}  // namespace probe
