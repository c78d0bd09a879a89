#pragma once
// The outside-change table: another program changes what a device panel shows. Every key the panel
// reads when it is shown anew is changed at once, each to another value the device takes; on an
// effect's panel the effect is off, and its switch and the device's format (which decides whether the
// panel shows the effect at all) keep their states. In one row the change poll has had
// its 600 ms while the device refuses the panel's own writes; in the next every key is changed again,
// to the highest value the device takes for it (one a choice may have no control for, after one it
// has); in another, on an effect's panel, the user then switches the effect on. Each time the window
// must show, state and picture, what it shows once the panel is shown anew.
//
// Last, every read the panel makes is refused and it is shown anew: each control whose value the
// changes above changed (a control that shows a device's value) must show no value.
//
// A panel that, shown anew, writes over another program's value a write the device refuses must show
// what the device keeps, not what it looks like with the device holding the value it wrote.
//
// The effect's switch is the first control of the panel, in the walk's order, whose press writes an
// "Enable..." key.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Viewer.h"

namespace sweep {

class Outside {
 public:
  Outside(Program& program, std::string fixture);
  // The panel's rows.
  void Walk(const View& view);
  // One line per failing row: fixture, panel, row, what differs.
  const std::vector<std::string>& Failures() const { return failures_; }
  std::string Summary() const;

 private:
  struct Key {
    std::int32_t device;
    std::u16string key;
  };
  struct Switch {
    std::u16string path;
    Key key;
  };
  // The keys the panel reads when it is shown anew.
  std::vector<Key> ShownKeys(const View& view);
  std::optional<Switch> FindSwitch(const View& view);
  // Another program changes every key but the switch to another value.
  void ChangeOutside(const std::vector<Key>& keys, const Key& except);
  // Another program changes every key but the switch to the highest value the device takes for it.
  void ChangeToHighest(const std::vector<Key>& keys, const Key& except);
  // After another program's change: the viewer's look is gone and the library's reports delivered.
  void Changed();
  // The window right after, against the panel shown anew (returned); a failing row is noted.
  Snapshot Judge(const View& view, const std::string& row);
  // With every read of the keys refused, the panel shown anew: the controls of those paths show no
  // value.
  void JudgeUnread(const View& view, const std::vector<Key>& keys, const std::set<std::u16string>& values);
  void JudgeOwnWrites(const View& view, const std::string& row, long sequence, const Snapshot& anew);

  std::vector<std::string> failures_;
  Viewer viewer_;
  int panels_ = 0;
  int effects_ = 0;
  int keys_ = 0;
  int unread_ = 0;
};

}  // namespace sweep
