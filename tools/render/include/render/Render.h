#pragma once
// The render tool: options, help text and the run that renders a file (or the built-in test
// signal) through the headset's render chain into a binaural stereo WAV file.

#include <cstdio>
#include <string>

#include "render/RenderChain.h"

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

struct RenderOptions {
  std::string input;   // empty: the built-in test signal
  std::string output;  // empty: DefaultOutputPath
  ChainSettings chain; // rate and sample width come from the input
  bool quiet = false;
  bool help = false;
};

// Parses the command line (argv[0] is the program). false, with a message, on a usage error.
bool ParseRenderOptions(int argc, const char* const* argv, RenderOptions* options, std::string* error);
std::string RenderUsage(const char* program);
// "out/corvane-default-binaural.wav" for the test signal; "<input without .wav>-binaural.wav" else.
std::string DefaultOutputPath(const RenderOptions& options);

// Renders as the options say; messages go to `messages` (progress and the result) and `errors`.
// Returns one of the exit codes above.
int RunRender(const RenderOptions& options, std::FILE* messages, std::FILE* errors);
// Asks a running render to stop (from a signal handler); it then removes its partial output.
void RequestRenderStop();
