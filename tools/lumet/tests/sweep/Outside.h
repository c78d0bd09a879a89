#pragma once
// The outside-change table: another program changes what a device panel shows while the panel's effect
// is off. Every key the panel reads when it is shown anew is changed at once (each to another value
// the device takes), except the switch of the effect; then, in one row, the user switches the effect
// on, and in another the change poll has had its 600 ms. Either way the window must show, state and
// picture, what it shows once the panel is shown anew.
//
// The effect's switch is the first control of the panel, in the walk's order, whose press writes an
// "Enable..." key; a panel without one has no rows.

#include <cstdint>
#include <optional>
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
  // The window right after, against the panel shown anew; a failing row is noted.
  void Judge(const View& view, const std::string& row);

  std::vector<std::string> failures_;
  Viewer viewer_;
  int panels_ = 0;
  int keys_ = 0;
};

}  // namespace sweep
