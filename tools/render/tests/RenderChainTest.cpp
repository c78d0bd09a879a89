// The render chain as the headset runs it: n frames in, n frames of the two headset channels out,
// and where a sound ends up between the ears.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/RenderChain.h"

namespace {

// One request of 8-channel 16-bit PCM with a noise burst on `channel` only.
std::vector<BYTE> Burst(const RenderChain& chain, ULONG frames, int channel, unsigned seed) {
  const ULONG bytes = chain.BytesPerSample();
  const ULONG blockAlign = chain.Format().Format.nBlockAlign;
  std::vector<BYTE> buffer(static_cast<std::size_t>(frames) * blockAlign, 0);
  for (ULONG i = 0; i < frames; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const auto value = static_cast<int32_t>(static_cast<int32_t>(seed) / 8);  // about -18 dBFS
    std::memcpy(&buffer[i * blockAlign + channel * bytes], reinterpret_cast<const BYTE*>(&value) + (4 - bytes), bytes);
  }
  return buffer;
}

// Energy of the left and right headset channels after `requests` requests of the burst.
struct Ears {
  double left = 0.0, right = 0.0;
};

Ears Render(RenderChain& chain, int channel, int requests) {
  const ULONG frames = chain.Format().Format.nSamplesPerSec / 100;
  const ULONG bytes = chain.BytesPerSample();
  Ears ears;
  for (int r = 0; r < requests; ++r) {
    std::vector<BYTE> buffer = Burst(chain, frames, channel, 17u + r);
    chain.Render(buffer.data(), frames);
    for (ULONG i = 0; i < frames; ++i) {
      for (int ear = 0; ear < 2; ++ear) {
        int32_t value = 0;
        std::memcpy(reinterpret_cast<BYTE*>(&value) + (4 - bytes), &buffer[(i * 2 + ear) * bytes], bytes);
        const double v = static_cast<double>(value) / 2147483648.0;
        EXPECT_TRUE(std::isfinite(v));
        (ear == 0 ? ears.left : ears.right) += v * v;
      }
    }
  }
  return ears;
}

struct PlacementCase {
  const char* name;
  int channel;
  bool qsh;
  double minRatio, maxRatio;  // left energy over right energy
};

class Placement : public testing::TestWithParam<PlacementCase> {};

// The surround keeps a left speaker on the left and a right one on the right without silencing
// the far ear (both ears hear every speaker); the plain fold-down puts a side speaker in one
// channel only and the centre in both equally.
TEST_P(Placement, PutsEachSpeakerBetweenTheEars) {
  const PlacementCase& t = GetParam();
  RenderChain chain;
  ChainSettings settings;
  settings.qsh = t.qsh;
  std::string error;
  ASSERT_TRUE(chain.Start(settings, &error)) << error;
  const Ears ears = Render(chain, t.channel, 40);
  ASSERT_GT(ears.left + ears.right, 1.0) << "silent";
  const double ratio = ears.left / std::max(ears.right, 1e-12);
  EXPECT_GE(ratio, t.minRatio);
  EXPECT_LE(ratio, t.maxRatio);
}

const PlacementCase kPlacements[] = {
    {"SurroundSideLeft", 6, true, 2.0, 1000.0},   {"SurroundBackRight", 5, true, 0.001, 0.5},
    {"SurroundFrontLeft", 0, true, 2.0, 1000.0},  {"SurroundCentre", 2, true, 0.7, 1.4},
    {"SurroundLowFrequency", 3, true, 0.7, 1.4},
    {"PlainSideLeft", 6, false, 1e6, 1e300},       {"PlainCentre", 2, false, 0.999, 1.001},
};
INSTANTIATE_TEST_SUITE_P(Speakers, Placement, testing::ValuesIn(kPlacements),
                         [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

struct FormatCase {
  const char* name;
  DWORD rate;
  WORD bits;
};

class Formats : public testing::TestWithParam<FormatCase> {};

// Every rate and sample width the chain takes renders with both effects on; the limiters keep the
// result inside full scale.
TEST_P(Formats, RenderWithBothEffects) {
  RenderChain chain;
  ChainSettings settings;
  settings.rate = GetParam().rate;
  settings.bits = GetParam().bits;
  settings.multiTap = true;
  std::string error;
  ASSERT_TRUE(chain.Start(settings, &error)) << error;
  const Ears ears = Render(chain, 0, 30);
  EXPECT_GT(ears.left, 1.0);
  EXPECT_GT(ears.right, 0.01);
}

const FormatCase kFormats[] = {
    {"At44k1With16Bits", 44100, 16}, {"At48kWith24Bits", 48000, 24},   {"At88k2With32Bits", 88200, 32},
    {"At96kWith16Bits", 96000, 16},  {"At176k4With24Bits", 176400, 24}, {"At192kWith32Bits", 192000, 32},
};
INSTANTIATE_TEST_SUITE_P(Rates, Formats, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// Once started, rendering takes nothing from the pool: engine, nodes and limiters exist already.
TEST(RenderChain, TakesNothingFromThePoolWhileRendering) {
  RenderChain chain;
  ChainSettings settings;
  settings.rate = 96000;
  settings.multiTap = true;
  std::string error;
  ASSERT_TRUE(chain.Start(settings, &error)) << error;
  const long long before = kpool::TotalAllocations();
  const Ears ears = Render(chain, 4, 12);
  EXPECT_EQ(kpool::TotalAllocations(), before);
  EXPECT_GT(ears.left, 0.0);
}

TEST(RenderChain, RefusesFormatsOutsideTheChain) {
  RenderChain chain;
  ChainSettings settings;
  std::string error;
  settings.rate = 32000;
  EXPECT_FALSE(chain.Start(settings, &error));
  settings.rate = 48000;
  settings.bits = 8;
  EXPECT_FALSE(chain.Start(settings, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
