#include "Compositor.h"

#include <string>

namespace {

constexpr const char* kCompositor = "picom";

}  // namespace

bool CompositorProcess::Start(const std::string& display, std::string* error) {
  // An empty configuration of its own: the system's would bring shadows and fading.
  return program_.Start(display, "_NET_WM_CM_S", true, {kCompositor, "--backend", "xrender", "--config", "/dev/null"},
                        "picom did not take the screen (is the picom package installed?)", error);
}
