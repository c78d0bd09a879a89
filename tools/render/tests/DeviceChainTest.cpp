// The chain the variant-D device builds: the same output as the chain wired by hand, and each
// speaker heard once, from its own place, in every on/off combination of the two effects.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "HandWiredChain.h"
#include "render/RenderChain.h"

namespace {

using render_test::HandWiredChain;

constexpr double kPi = 3.14159265358979323846;

// `requests` requests of deterministic 8-channel noise in the chain's format.
std::vector<BYTE> Noise(const WAVEFORMATEXTENSIBLE& format, ULONG frames, unsigned seed) {
  const ULONG bytes = format.Format.wBitsPerSample / 8u;
  std::vector<BYTE> buffer(static_cast<std::size_t>(frames) * format.Format.nBlockAlign);
  for (std::size_t i = 0; i < buffer.size() / bytes; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const int32_t value = static_cast<int32_t>(seed) / 4;
    std::memcpy(&buffer[i * bytes], reinterpret_cast<const BYTE*>(&value) + (4 - bytes), bytes);
  }
  return buffer;
}

struct EqualityCase {
  const char* name;
  ChainSettings settings;
};

ChainSettings Settings(DWORD rate, WORD bits, bool multiTap, bool qsh, ULONG room, ULONG variant) {
  ChainSettings s;
  s.rate = rate;
  s.bits = bits;
  s.multiTap = multiTap;
  s.qsh = qsh;
  s.roomSize = room;
  s.angleVariant = variant;
  return s;
}

class DeviceBuilt : public testing::TestWithParam<EqualityCase> {};

TEST_P(DeviceBuilt, RendersExactlyAsTheHandWiredChain) {
  const ChainSettings& settings = GetParam().settings;
  RenderChain device;
  std::string error;
  ASSERT_TRUE(device.Start(settings, &error)) << error;
  HandWiredChain hand(settings);
  ASSERT_TRUE(hand.ok());
  const ULONG frames = settings.rate / 100;
  for (unsigned r = 0; r < 25; ++r) {
    std::vector<BYTE> a = Noise(device.Format(), frames, 5u + r);
    std::vector<BYTE> b = a;
    device.Render(a.data(), frames);
    hand.Render(b.data(), frames);
    const std::size_t packed = static_cast<std::size_t>(frames) * RenderChain::kOutputChannels * device.BytesPerSample();
    ASSERT_EQ(std::memcmp(a.data(), b.data(), packed), 0) << "request " << r;
  }
}

const EqualityCase kEqualityCases[] = {
    {"SurroundOnly", Settings(48000, 16, false, true, 1, 0)},
    {"BothOn", Settings(48000, 24, true, true, 2, 1)},
    {"BothOff", Settings(44100, 16, false, false, 1, 0)},
    {"RoomOnlyAt96k", Settings(96000, 32, true, false, 0, 0)},
};
INSTANTIATE_TEST_SUITE_P(Settings, DeviceBuilt, testing::ValuesIn(kEqualityCases),
                         [](const testing::TestParamInfo<EqualityCase>& info) { return std::string(info.param.name); });

// ---- each speaker heard once ---------------------------------------------------------------------

constexpr DWORD kRate = 44100;
constexpr ULONG kResponseFrames = 16384;
constexpr ULONG kSettleFrames = 3 * kRate / 100;

// The two ears' responses to an impulse on one channel (32-bit samples, 10 ms requests), sent once
// the fades of the stream's start are over.
std::vector<std::vector<double>> ImpulseResponse(RenderChain& chain, int channel) {
  const ULONG frames = kRate / 100;
  const ULONG blockAlign = chain.Format().Format.nBlockAlign;
  std::vector<std::vector<double>> ears(2);
  for (ULONG done = 0; done < kResponseFrames + kSettleFrames; done += frames) {
    std::vector<BYTE> buffer(static_cast<std::size_t>(frames) * blockAlign, 0);
    if (done == kSettleFrames) {
      const int32_t impulse = 1 << 30;
      std::memcpy(&buffer[channel * 4], &impulse, 4);
    }
    chain.Render(buffer.data(), frames);
    if (done < kSettleFrames) continue;
    for (ULONG i = 0; i < frames; ++i)
      for (int ear = 0; ear < 2; ++ear) {
        int32_t value = 0;
        std::memcpy(&value, &buffer[(i * 2 + ear) * 4], 4);
        ears[ear].push_back(value / 2147483648.0);
      }
  }
  return ears;
}

// Power of both ears' responses at `hz`, averaged over a third of a semitone around it, in dB.
double LevelDb(const std::vector<std::vector<double>>& ears, double hz) {
  double power = 0.0;
  int bands = 0;
  for (double f = hz * 0.99; f <= hz * 1.01; f += hz * 0.005, ++bands)
    for (const std::vector<double>& ear : ears) {
      std::complex<double> sum = 0.0;
      for (std::size_t n = 0; n < ear.size(); ++n) sum += ear[n] * std::polar(1.0, -2.0 * kPi * f * n / kRate);
      power += std::norm(sum);
    }
  return 10.0 * std::log10(power / bands + 1e-30);
}

// Left ear's energy over the right ear's, in dB.
double BalanceDb(const std::vector<std::vector<double>>& ears) {
  double energy[2] = {};
  for (int ear = 0; ear < 2; ++ear)
    for (double v : ears[ear]) energy[ear] += v * v;
  return 10.0 * std::log10((energy[0] + 1e-30) / (energy[1] + 1e-30));
}

struct ListenCase {
  const char* name;
  int channel;
  double minBalance, maxBalance;  // with the surround on: where the speaker is heard (left over right, dB)
};

class EachSpeaker : public testing::TestWithParam<ListenCase> {};

// The fault this guards against: a fold-down of the speaker in front of the surround node, which then
// renders it twice, at its place and late from the front pair; the two copies cancel at 86, 258 and
// 947 Hz (a comb) and pull the speaker towards the front.
TEST_P(EachSpeaker, HasNoCombNotchesInAnyCombination) {
  for (bool multiTap : {false, true})
    for (bool qsh : {false, true}) {
      SCOPED_TRACE(testing::Message() << "multi-tap " << multiTap << ", QSH " << qsh);
      RenderChain chain;
      std::string error;
      ASSERT_TRUE(chain.Start(Settings(kRate, 32, multiTap, qsh, 1, 0), &error)) << error;
      const auto ears = ImpulseResponse(chain, GetParam().channel);
      for (double hz : {86.0, 258.0, 947.0}) {
        const double level = LevelDb(ears, hz);
        const double neighbours = 0.5 * (LevelDb(ears, hz * 0.8) + LevelDb(ears, hz * 1.25));
        EXPECT_GT(level, neighbours - 6.0) << hz << " Hz";
      }
      if (qsh && !multiTap) {
        EXPECT_GE(BalanceDb(ears), GetParam().minBalance);
        EXPECT_LE(BalanceDb(ears), GetParam().maxBalance);
      }
    }
}

const ListenCase kSpeakers[] = {
    {"Centre", 2, -1.5, 1.5}, {"LowFrequency", 3, -1.5, 1.5}, {"BackLeft", 4, 2.0, 60.0}, {"SideRight", 7, -60.0, -2.0}};
INSTANTIATE_TEST_SUITE_P(Speakers, EachSpeaker, testing::ValuesIn(kSpeakers),
                         [](const testing::TestParamInfo<ListenCase>& info) { return std::string(info.param.name); });

}  // namespace
