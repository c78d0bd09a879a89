/*
 * Pushes constants, impulses and a sine through the limiter and compares the delayed output and
 * the reported gain with predicted values. The fixture allocates and configures a limiter, then
 * Run feeds it a copy of the signal, whole or in pieces, and returns what Process wrote in place.
 * The limiter keeps its delay line and gains between Run calls, so some tests feed one block at a
 * time and read CurrentGain in between. The last tests count pool allocations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/DspLimiter.h"

namespace {

constexpr ULONG kBlock = CDspLimiter::kBlock;

// A limiter over `channels` channels of 48 kHz float audio, allocated and set up as its owners do.
struct LimiterFixture {
  // With the default gain of 1.0 quiet audio passes unchanged, and with the threshold at 1.0 a
  // block peaking at 2.0 needs a gain of 0.5.
  explicit LimiterFixture(WORD channels, float maxGain = 1.0f) : channelCount(channels) {
    EXPECT_TRUE(limiter.Allocate());
    limiter.SetMode(0);
    limiter.SetMaxGain(maxGain);
    limiter.SetThreshold(1.0f);
    const WAVEFORMATEXTENSIBLE format = MakeWaveFormat(WAVE_FORMAT_PCM, channels, 48000, 16);
    limiter.SetFormat(&format);
  }

  // Runs the signal through in pieces of `piece` frames; returns the processed channels.
  std::vector<std::vector<float>> Run(std::vector<std::vector<float>> signal, ULONG piece = 0) {
    // Channel 0 sets the length for all channels, so they must be equally long and at least
    // channelCount in number.
    const ULONG frames = static_cast<ULONG>(signal[0].size());
    // Zero means one call for everything; left at zero, the loop below would never advance.
    if (piece == 0) piece = frames;
    for (ULONG done = 0; done < frames;) {
      const ULONG count = std::min(piece, frames - done);
      float* table[CDspLimiter::kMaxChannels] = {};
      for (WORD ch = 0; ch < channelCount; ++ch) table[ch] = signal[ch].data() + done;
      limiter.Process(table, count);
      done += count;
    }
    return signal;
  }

  WORD channelCount;
  CDspLimiter limiter;
};

std::vector<std::vector<float>> Constant(WORD channels, ULONG frames, float value) {
  return std::vector<std::vector<float>>(channels, std::vector<float>(frames, value));
}

// Different positions and signs per channel show a swapped or shared delay line. Both impulses
// stay below the threshold, so they must come out bit-exact.
TEST(DspLimiter, DelaysByTwoBlocksAndStartsSilent) {
  LimiterFixture f(2);
  auto signal = Constant(2, 1024, 0.0f);
  signal[0][300] = 0.5f;
  signal[1][301] = -0.25f;
  const auto out = f.Run(signal);
  for (ULONG i = 0; i < 1024; ++i) {
    EXPECT_EQ(out[0][i], i == 300 + CDspLimiter::kDelay ? 0.5f : 0.0f) << i;
    EXPECT_EQ(out[1][i], i == 301 + CDspLimiter::kDelay ? -0.25f : 0.0f) << i;
  }
}

TEST(DspLimiter, LoudBlockIsBroughtToTheThresholdBeforeItLeaves) {
  LimiterFixture f(1);
  const ULONG loudBlock = 4;
  auto signal = Constant(1, 16 * kBlock, 0.25f);
  for (ULONG i = 0; i < kBlock; ++i) signal[0][loudBlock * kBlock + i] = 2.0f;
  const auto out = f.Run(signal);

  // Input block 4 leaves the limiter kDelay samples after it went in.
  const ULONG loudOut = loudBlock * kBlock + CDspLimiter::kDelay;
  for (ULONG i = 0; i < kBlock; ++i) EXPECT_FLOAT_EQ(out[0][loudOut + i], 1.0f) << "loud sample " << i;
  // The block before it carries the ramp from 1.0 down to 0.5.
  EXPECT_FLOAT_EQ(out[0][loudOut - kBlock], 0.25f);
  // A finished ramp would give 0.125; the margin lets the last sample sit slightly above a gain of
  // 0.5.
  EXPECT_LT(out[0][loudOut - 1], 0.25f * 0.51f);
  for (ULONG i = 1; i < kBlock; ++i) EXPECT_LE(out[0][loudOut - kBlock + i], out[0][loudOut - kBlock + i - 1]);
  for (const auto& channel : out)
    for (float v : channel) EXPECT_LE(std::fabs(v), 1.0f);
}

// Each Run is one block: the loud one is block 0, its gain shows at block 1, and block
// kWindowBlocks is the first without it.
TEST(DspLimiter, HoldsForTwentyBlocksThenRisesSlowlyUnlessRearmed) {
  for (const bool rearm : {false, true}) {
    LimiterFixture f(1);
    auto loud = Constant(1, kBlock, 2.0f);
    f.Run(loud);
    auto quiet = Constant(1, kBlock, 0.25f);
    f.Run(quiet);  // the loud block's gains are applied here
    EXPECT_FLOAT_EQ(f.limiter.CurrentGain(0), 0.5f);
    for (ULONG block = 2; block < CDspLimiter::kWindowBlocks; ++block) {
      f.Run(quiet);
      EXPECT_FLOAT_EQ(f.limiter.CurrentGain(0), 0.5f) << "block " << block << " still within the window";
    }
    // Setting the same threshold again is enough to re-arm.
    if (rearm) f.limiter.SetThreshold(1.0f);
    f.Run(quiet);  // the loud peak has left the 20-block window
    if (rearm) {
      EXPECT_FLOAT_EQ(f.limiter.CurrentGain(0), 1.0f) << "re-armed: back within one block";
      continue;
    }
    const float afterOne = f.limiter.CurrentGain(0);
    EXPECT_NEAR(afterOne, 0.5f + 0.5f * kBlock / 10240.0f, 1e-5f) << "rises over 10240 samples";
    // A slow rise moves by a fraction of the remaining distance each block; it must not jump.
    float previous = afterOne;
    for (int block = 0; block < 20; ++block) {
      f.Run(quiet);
      EXPECT_GT(f.limiter.CurrentGain(0), previous);
      // No later step may exceed the first, which had the full 0.5 still to climb.
      EXPECT_LT(f.limiter.CurrentGain(0) - previous, 0.5f * kBlock / 10240.0f + 1e-6f);
      previous = f.limiter.CurrentGain(0);
    }
  }
}

TEST(DspLimiter, MaximumGainRaisesQuietAudioAndChannelsShareOneGain) {
  LimiterFixture raised(2, 2.8183f);
  auto quiet = Constant(2, 8 * kBlock, 0.3f);
  const auto out = raised.Run(quiet);
  // 0.3 * 2.8183 is about 0.85, below the threshold, so only the maximum gain acts.
  EXPECT_FLOAT_EQ(out[0][6 * kBlock], 0.3f * 2.8183f);
  EXPECT_FLOAT_EQ(out[1][6 * kBlock], 0.3f * 2.8183f);

  LimiterFixture shared(2);
  auto signal = Constant(2, 8 * kBlock, 0.25f);
  // A peak of 4.0 needs a gain of 0.25, which takes the quiet channel from 0.25 to 0.0625.
  for (ULONG i = 0; i < kBlock; ++i) signal[1][2 * kBlock + i] = 4.0f;
  const auto limited = shared.Run(signal);
  const ULONG loudOut = 2 * kBlock + CDspLimiter::kDelay;
  EXPECT_FLOAT_EQ(limited[0][loudOut + 10], 0.25f * 0.25f) << "the quiet channel follows the loud one";
  EXPECT_FLOAT_EQ(limited[1][loudOut + 10], 1.0f);
}

// The level alternates between 1.8 and 0.36, so gain changes fall inside and across calls; results
// must match exactly.
TEST(DspLimiter, SplitCallsEqualOneCall) {
  std::vector<std::vector<float>> signal(3, std::vector<float>(5000));
  for (ULONG i = 0; i < 5000; ++i)
    for (int ch = 0; ch < 3; ++ch) signal[ch][i] = 1.8f * std::sin(0.013f * i * (ch + 1)) * (i % 1700 < 900 ? 1.0f : 0.2f);
  LimiterFixture whole(3);
  const auto expected = whole.Run(signal);
  for (const ULONG piece : {1u, 7u, 127u, 128u, 129u, 512u}) {
    LimiterFixture split(3);
    EXPECT_EQ(split.Run(signal, piece), expected) << "pieces of " << piece;
  }
}

TEST(DspLimiter, ResetClearsHistoryButKeepsGainsAndSetFormatLimitsChannels) {
  LimiterFixture f(1);
  f.Run(Constant(1, 4 * kBlock, 2.0f));
  f.limiter.Reset();
  EXPECT_FLOAT_EQ(f.limiter.CurrentGain(0), 0.5f);
  // Two blocks are as long as the delay, so everything coming out was in the line at Reset.
  const auto out = f.Run(Constant(1, 2 * kBlock, 0.1f));
  for (float v : out[0]) EXPECT_EQ(v, 0.0f) << "the delay line is cleared";

  CDspLimiter wide;
  ASSERT_TRUE(wide.Allocate());
  const WAVEFORMATEXTENSIBLE format = MakeWaveFormat(WAVE_FORMAT_PCM, 12, 48000, 16);
  wide.SetFormat(&format);
  EXPECT_EQ(wide.ChannelCount(), CDspLimiter::kMaxChannels);
}

TEST(DspLimiter, FailedAllocationLeavesAudioUntouchedAndCanBeRetried) {
  CDspLimiter limiter;
  kpool::FailNthAllocation(3);
  EXPECT_FALSE(limiter.Allocate());
  const WAVEFORMATEXTENSIBLE format = MakeWaveFormat(WAVE_FORMAT_PCM, 1, 48000, 16);
  limiter.SetFormat(&format);
  std::vector<float> samples(300, 0.7f);
  float* table[1] = {samples.data()};
  limiter.Process(table, 300);
  EXPECT_EQ(samples, std::vector<float>(300, 0.7f));
  EXPECT_TRUE(limiter.Allocate());
  // One block per channel: the failed attempt must leave no extra blocks behind.
  EXPECT_EQ(kpool::LiveBlocks(CDspLimiter::kPoolTag), static_cast<long long>(CDspLimiter::kMaxChannels));
}

TEST(DspLimiter, ProcessAllocatesNothing) {
  LimiterFixture f(8);
  auto signal = Constant(8, 2000, 1.5f);
  // Run copies vectors inside the measured span, so this counter must cover pool allocations only.
  // Pieces of 333 end in one of 2 frames.
  const long long before = kpool::TotalAllocations();
  f.Run(signal, 333);
  EXPECT_EQ(kpool::TotalAllocations(), before);
}

}  // namespace
