#pragma once
// The held-drag table: every slider of every view pressed and held while, in one row each, the device
// the view shows goes away (unplugged), another device becomes the default of every role, or the main
// window shows another device panel; the hand then moves on and lets go. A write belongs to the device
// its control showed when the gesture began: what the drag writes after the change, of the keys it
// wrote before, goes to the devices it wrote before and to no other (none to a device that went).
// Each row puts the machine back as it was (the device plugged in again, the default and the panel
// back).

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Viewer.h"

namespace sweep {

class HeldDrag {
 public:
  HeldDrag(Program& program, std::string fixture);
  // The view's sliders, each with the three changes.
  void Walk(const View& view);
  // One line per failing row: fixture, view, slider, change, the write that went astray.
  const std::vector<std::string>& Failures() const { return failures_; }
  std::string Summary() const;

 private:
  enum class Change { Unplug, Default, Panel };
  // What the view shows and what stands in for it in the changes.
  struct Devices {
    std::string shown;        // the endpoint kind's name the view shows ("MicIn"; the default output's)
    std::string sameFlow;     // another active endpoint of its flow ("": none; no default row)
    std::string otherPanel;   // another active endpoint's volume panel ("": none; no panel row)
    std::string defaultKind;  // the default of that flow before the change
  };
  Devices DevicesOf(const View& view) const;
  // An effect's panel shown with its effects on (another program switched them on), so that its
  // sliders can be held.
  void SwitchEffectsOn(const View& view);
  // One row; false when it cannot be made or the slider wrote nothing before the change (not judged).
  bool Row(const View& view, const std::u16string& path, Change change, const Devices& devices);
  void Make(Change change, const Devices& devices);
  void Undo(Change change, const Devices& devices);

  std::vector<std::string> failures_;
  Viewer viewer_;
  int sliders_ = 0;
  int judged_ = 0;
};

}  // namespace sweep
