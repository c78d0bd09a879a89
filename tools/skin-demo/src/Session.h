#pragma once
// The scripted session of the demo: the dialog fades in, the pointer hovers over two probes, clicks
// one, drags the window by its background, and the panel zooms out before the window closes. Every
// present is captured from the screen (headless) as one frame.

#include <string>
#include <vector>

#include "gdiplus/png.h"

struct SessionResult {
  std::vector<wgdi::Picture> frames;
  std::vector<std::u16string> clicks;
  bool built = false;
};

SessionResult RunScriptedSession();
// frame-000.png, frame-001.png, ... in the folder (made when missing); false when one cannot be written.
bool WriteFrames(const std::vector<wgdi::Picture>& frames, const std::string& folder);
