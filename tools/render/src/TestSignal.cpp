#include "render/TestSignal.h"

#include <algorithm>
#include <cmath>

namespace {

// Speakers in the order the sound visits them: clockwise from front left, then the low channel.
constexpr int kPath[] = {0, 2, 1, 7, 5, 4, 6, 3};
constexpr int kLowChannel = 3;
constexpr int kRounds = 2;
constexpr double kSoundSeconds = 0.35;
constexpr double kStepSeconds = 0.6;
constexpr double kLeadSeconds = 0.2;
constexpr double kTailSeconds = 0.4;
constexpr double kLevel = 0.3;            // peak, below full scale
constexpr double kAttackSeconds = 0.004;
constexpr double kDecaySeconds = 0.07;    // time constant of the burst's decay
constexpr double kLowDecaySeconds = 0.15; // the low sound rings longer
// The low channel's sound: noise through four one-pole stages (a rumble below about 150 Hz).
constexpr int kLowStages = 4;
constexpr double kLowSmoothing = 0.02;
constexpr double kLowGain = 8.0;
constexpr double kBrightness = 0.35;      // one-pole smoothing of the noise: a soft, broad burst
constexpr double kFullScale = 2147483647.0;

DWORD Frames(double seconds) { return static_cast<DWORD>(seconds * kTestSignalRate); }

// A burst that starts fast and dies away; its last tenth fades to zero.
double Envelope(DWORD i, DWORD length, double decay) {
  const double t = static_cast<double>(i) / kTestSignalRate;
  const double attack = std::min(1.0, t / kAttackSeconds);
  const double fade = std::min(1.0, 10.0 * static_cast<double>(length - i) / length);
  return attack * std::exp(-t / decay) * fade;
}

}  // namespace

std::vector<TestSignalEvent> TestSignalEvents() {
  std::vector<TestSignalEvent> events;
  DWORD start = Frames(kLeadSeconds);
  for (int round = 0; round < kRounds; ++round) {
    for (int channel : kPath) {
      events.push_back({channel, start, Frames(kSoundSeconds)});
      start += Frames(kStepSeconds);
    }
  }
  return events;
}

std::vector<int32_t> MakeTestSignal() {
  const std::vector<TestSignalEvent> events = TestSignalEvents();
  const DWORD frames = events.back().start + events.back().length + Frames(kTailSeconds);
  std::vector<int32_t> samples(static_cast<std::size_t>(frames) * kTestSignalChannels, 0);
  std::uint32_t seed = 0x2545F491u;
  for (const TestSignalEvent& e : events) {
    const double decay = e.channel == kLowChannel ? kLowDecaySeconds : kDecaySeconds;
    double smoothed = 0.0;
    double low[kLowStages] = {};
    for (DWORD i = 0; i < e.length; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const double white = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
      double value;
      if (e.channel == kLowChannel) {
        double input = white;
        for (double& stage : low) {
          stage += kLowSmoothing * (input - stage);
          input = stage;
        }
        value = kLowGain * input;
      } else {
        smoothed += kBrightness * (white - smoothed);
        value = 2.0 * smoothed;
      }
      const double sample = std::clamp(kLevel * Envelope(i, e.length, decay) * value, -1.0, 1.0);
      samples[static_cast<std::size_t>(e.start + i) * kTestSignalChannels + e.channel] =
          static_cast<int32_t>(std::lround(sample * kFullScale));
    }
  }
  return samples;
}
