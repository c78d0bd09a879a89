// corvane-lowlatency-peer: loads the driver on a simulated low-latency headset, opens its private
// low-latency interface as a user-mode peer, negotiates, streams for a number of simulated seconds
// and reports what the headset received and what the peer captured.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "headset/Models.h"
#include "peer/Session.h"

namespace {

struct Options {
  std::string model = "lowlatency";
  peer::Settings settings;
  ULONG seconds = 5;
};

void Usage(FILE* out) {
  std::fprintf(out,
               "usage: corvane-lowlatency-peer [--model NAME] [--rate HZ] [--dsd] [--latency INDEX] [--seconds N]\n"
               "  Loads the driver on a simulated headset (lowlatency, lowlatency2, dsd), streams a counting\n"
               "  ramp through the private low-latency interface for N simulated seconds (default 5) and\n"
               "  checks the headset's OUT packets against it and the captured data against the headset's\n"
               "  pattern. Exit status 0: all as sent; 1: a failure or a mismatch; 2: bad arguments.\n");
}

// Accepts a whole decimal number that fits 32 bits. Text without digits or with anything behind
// them, such as "48k", is refused and *value stays as it was.
bool ParseNumber(const char* text, ULONG* value) {
  char* end = nullptr;
  const unsigned long parsed = std::strtoul(text, &end, 10);
  if (end == text || *end != 0 || parsed > 0xFFFFFFFFul) return false;
  *value = static_cast<ULONG>(parsed);
  return true;
}

// FALSE with a message for arguments it does not understand.
bool Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but comes last matches no branch and is refused by the final
    // else.
    const bool hasValue = i + 1 < argc;
    if (arg == "--dsd") {
      o->settings.ioFormat = asio::kIoFormatDsd;
      // The order of arguments matters: a rate given before --dsd is kept if it reaches
      // kLowestDsdRate, and one given after it replaces this default unchecked.
      if (o->settings.sampleRate < asio::kLowestDsdRate) o->settings.sampleRate = 3072000;
    } else if (arg == "--model" && hasValue) {
      o->model = argv[++i];
    } else if (arg == "--rate" && hasValue) {
      if (!ParseNumber(argv[++i], &o->settings.sampleRate)) return false;
    } else if (arg == "--latency" && hasValue) {
      if (!ParseNumber(argv[++i], &o->settings.latencyIndex)) return false;
    } else if (arg == "--seconds" && hasValue) {
      // The upper limit also keeps the session's millisecond count, at most 3,600,000, well within
      // a ULONG.
      if (!ParseNumber(argv[++i], &o->seconds) || o->seconds == 0 || o->seconds > 3600) return false;
    } else {
      return false;
    }
  }
  return true;
}

int Fail(const char* what, NTSTATUS status) {
  std::fprintf(stderr, "corvane-lowlatency-peer: %s failed: status 0x%08X\n", what, static_cast<unsigned>(status));
  return 1;
}

int Report(const peer::SessionResult& r, const Options& o) {
  const peer::Device& d = r.device;
  // The name is empty when the session failed before reading it. Otherwise these lines are printed
  // even if a later step failed.
  if (!d.name.empty())
    std::printf("device: %s\nchannels: %u in, %u out on %u engines\nsample type %u, rate %u, buffer %u frames\n",
                d.name.c_str(), d.channels.inputs, d.channels.outputs, d.channels.engines, d.sampleType,
                o.settings.sampleRate, d.bufferFrames);
  if (r.failedStep != nullptr) return Fail(r.failedStep, r.status);
  std::printf("switches: %lu, underruns: %lu\n", r.stats.switches, r.stats.underruns);
  std::printf("ramp: %lu samples, %s\n", r.rampSamples, r.rampErrors == 0 ? "no gap, no repeat" : "BROKEN");
  std::printf("capture: %lu samples, %lu not the headset's pattern\n", r.stats.captureSamples,
              r.stats.captureMismatches);
  // An underrun alone is enough for exit status 1.
  return r.rampErrors == 0 && r.stats.captureMismatches == 0 && r.stats.underruns == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // Help is recognised only as the first argument; further along, Parse refuses it and the exit
  // status is 2.
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Usage(stdout);
    return 0;
  }
  if (!Parse(argc, argv, &options)) {
    Usage(stderr);
    return 2;
  }
  sim::HeadsetModel model;
  if (!sim::FindModel(options.model, &model)) {
    std::fprintf(stderr, "corvane-lowlatency-peer: no model '%s'\n", options.model.c_str());
    return 2;
  }
  // Set before the rig exists, so that the driver loads and streams on the manual clock, which the
  // session then advances frame by frame.
  kclock::SetMode(kclock::Mode::Manual);
  CAdapterRig rig(model.config);
  // Not every model has a setup step. It runs before rig.Start, so the driver meets the headset
  // already prepared.
  if (model.setUp) model.setUp(*rig.headset);
  const NTSTATUS status = rig.Start();
  if (!NT_SUCCESS(status)) return Fail("loading the driver", status);
  return Report(peer::StreamOnRig(rig, options.settings, options.seconds), options);
}
