// corvane-host: loads the driver on a simulated headset the way the operating system does, prints
// its filters, plays a WAV file through its render pin, records from its capture pin, and can pull
// the headset out part way.

#include <cstdio>
#include <string>

#include "ClockSteps.h"
#include "host/FilterTopology.h"
#include "host/HostOptions.h"
#include "host/Playback.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "corvane-host: %s\n", message.c_str());
  return host::kExitFailure;
}

// The text takes 11 of the 16 bytes with its null: 5 becomes 0x00000005.
std::string Hex(ULONG value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

int PlayFile(CAdapterRig& rig, const host::HostOptions& o) {
  std::string error;
  std::unique_ptr<AudioSource> source = OpenWavSource(o.play, &error);
  if (source == nullptr) return Fail(error);
  host::PlayOptions play;
  // The class is known only after the adapter has started, so this runs after rig.Start().
  const bool softwareChain = rig.Adapter()->DeviceClassChosen() == DeviceClass::kVariantD;
  // A negative tail means that none was given, and only then does the class decide; an explicit 0
  // is kept. Play adds the tail to the file's length, so 100 ms at 48000 Hz lets 4800 more frames
  // through.
  play.tailMs = o.tailMs >= 0 ? static_cast<ULONG>(o.tailMs) : softwareChain ? host::kSoftwareChainTailMs : 0;
  // A negative value passes through unchanged and means that the headset stays plugged in.
  play.unplugAfterMs = o.unplugAfterMs;
  host::PlayResult result;
  if (host::Play(rig, *source, play, o.out, &result, &error) != host::kExitOk) return Fail(error);
  // The format printed is the one worked out from the OUT packets, which can have more channels
  // than the file. An unplugged run also gets here, with the shorter frame count that was really
  // written.
  std::printf("played %s through %s: %llu frames of %u channels, %u-bit, %u Hz written to %s%s\n", o.play.c_str(),
              result.filter.c_str(), static_cast<unsigned long long>(result.outFrames),
              static_cast<unsigned>(result.deviceFormat.channels), static_cast<unsigned>(result.deviceFormat.bits),
              static_cast<unsigned>(result.deviceFormat.rate), o.out.c_str(),
              result.unplugged ? " (the headset was unplugged)" : "");
  return host::kExitOk;
}

int RecordFile(CAdapterRig& rig, const host::HostOptions& o) {
  std::string error;
  host::PcmFormat format;
  // Record fills the format with each one it tries, so it describes the recording only after
  // success.
  if (host::Record(rig, o.seconds, o.record, &format, &error) != host::kExitOk) return Fail(error);
  std::printf("recorded %u s of %u channels, %u-bit, %u Hz to %s\n", o.seconds, static_cast<unsigned>(format.channels),
              static_cast<unsigned>(format.bits), static_cast<unsigned>(format.rate), o.record.c_str());
  return host::kExitOk;
}

// The device as the bus names it, then its filters as a user-mode program reads them.
int PrintTopology(CAdapterRig& rig) {
  std::string text, error;
  if (!host::FilterTopologyText(rig, &text, &error)) return Fail(error);
  CAdapterCommon* adapter = rig.Adapter();
  std::printf("device\n  vendor %04X  product %04X  class %s  high speed %s\n%s", adapter->VendorId(),
              adapter->ProductId(), DeviceClassName(adapter->DeviceClassChosen()),
              adapter->IsHighSpeed() != 0 ? "yes" : "no", text.c_str());
  return host::kExitOk;
}

int Run(const host::HostOptions& o, sim::HeadsetModel& model) {
  // Set before the rig exists, so that simulated time moves only when the host steps it and no
  // part of the start runs on another clock.
  kclock::SetMode(kclock::Mode::Manual);
  CAdapterRig rig(model.config);
  // The model's own preparation has to be in place before Start, when the driver first talks to
  // the headset.
  if (model.setUp) model.setUp(*rig.headset);
  // In manual time: a start that waits (a chip's reset pulse) moves the clock.
  const NTSTATUS status = clocksteps::WhileClockRuns([&rig] { return rig.Start(); });
  if (!NT_SUCCESS(status)) return Fail("the driver refused the headset: status " + Hex(static_cast<ULONG>(status)));
  if (o.topology) {
    // A topology that cannot be read ends the run before any audio is played or recorded.
    const int printed = PrintTopology(rig);
    if (printed != host::kExitOk) return printed;
  }
  int result = host::kExitOk;
  if (!o.play.empty()) result = PlayFile(rig, o);
  // One run can play and then record on the same rig; a failed playback skips the recording and
  // its exit code is kept.
  if (result == host::kExitOk && !o.record.empty()) result = RecordFile(rig, o);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  host::HostOptions options;
  std::string error;
  // Parsing comes before every other choice, so a bad option fails even next to a help request.
  // Usage goes to stderr here and to stdout when it was asked for.
  if (!host::ParseHostOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "corvane-host: %s\n%s", error.c_str(), host::HostUsage());
    return host::kExitFailure;
  }
  if (options.help) {
    std::fputs(host::HostUsage(), stdout);
    return host::kExitOk;
  }
  // Answered before a headset is built, so the list needs no valid model choice.
  if (options.listModels) {
    for (const std::string& name : sim::ModelNames()) std::printf("%s\n", name.c_str());
    return host::kExitOk;
  }
  sim::HeadsetModel model;
  if (!host::MakeHeadset(options, &model, &error)) return Fail(error);
  return Run(options, model);
}
