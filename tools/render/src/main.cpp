// corvane-render: renders a WAV file, or the built-in 7.1 test signal, into binaural stereo through
// the headset's render effect chain. See --help.

#include <csignal>
#include <cstdio>
#include <string>

#include "render/Render.h"

namespace {
void OnSignal(int) { RequestRenderStop(); }
}  // namespace

int main(int argc, char** argv) {
  RenderOptions options;
  std::string error;
  if (!ParseRenderOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "error: %s\nTry '%s --help'.\n", error.c_str(), argv[0]);
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(RenderUsage(argv[0]).c_str(), stdout);
    return kExitOk;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  return RunRender(options, stdout, stderr);
}
