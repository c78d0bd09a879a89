#include "Compositor.h"

#include <chrono>
#include <string>

namespace {

constexpr const char* kCompositor = "picom";

// Waits until the selection's owner is there (or gone); false at the bound.
bool AwaitOwner(Display* display, Atom selection, bool owned) {
  return AwaitDesktop(std::chrono::steady_clock::now() + kDesktopPatience,
                      [&] { return (XGetSelectionOwner(display, selection) != None) == owned; });
}

}  // namespace

bool CompositorProcess::Start(const std::string& display, std::string* error) {
  watcher_ = XOpenDisplay(display.c_str());
  if (watcher_ == nullptr) {
    *error = "cannot open " + display;
    return false;
  }
  selection_ = XInternAtom(watcher_, ("_NET_WM_CM_S" + std::to_string(DefaultScreen(watcher_))).c_str(), False);
  // An empty configuration of its own: the system's would bring shadows and fading.
  if (!program_.Start(display, {kCompositor, "--backend", "xrender", "--config", "/dev/null"}, error)) return false;
  if (!AwaitOwner(watcher_, selection_, true)) {
    *error = "picom did not take the screen (is the picom package installed?)";
    Stop();
    return false;
  }
  return true;
}

void CompositorProcess::Stop() {
  program_.Stop();
  if (watcher_ == nullptr) return;
  AwaitOwner(watcher_, selection_, false);
  XCloseDisplay(watcher_);
  watcher_ = nullptr;
}
