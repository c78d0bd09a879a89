#pragma once
// What the panel test main checks and resets around every test. Each layer of the desktop stand-in
// (and later layers: drawing, windows) adds itself once with its live objects and its reset; the
// test main fails a test that leaves any live object behind and then resets every layer.

#include <string>

namespace wtesting {

struct Layer {
  const char* name;
  // One line per kind of object still alive ("2 file handle(s)"); empty when none is.
  std::string (*liveReport)();
  // Drops what a test left and puts every setting back to its default.
  void (*reset)();
};

// Adds a layer (a second add of the same name replaces it). The desktop stand-in's own layer is
// always there.
void AddLayer(const Layer& layer);
std::string LiveReport();
void ResetAll();

}  // namespace wtesting
