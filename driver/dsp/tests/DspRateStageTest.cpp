#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <random>
#include <vector>

#include "dsp/DspRateStage.h"
#include "dsp/SrcFilterLayout.h"
#include "SineFit.h"

namespace {

using Signal = std::vector<float>;

Signal Noise(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-0.9f, 0.9f);
  Signal s(count);
  for (float& v : s) v = value(random);
  return s;
}

// Feeds `input` to channel 0 in pieces of the given sizes (cycled), taking the output out of the
// FIFO after every call, as a converter does. Stops at a remainder the stage cannot use alone.
Signal Feed(CDspRateStage& stage, const Signal& input, const std::vector<ULONG>& pieces) {
  Signal output;
  ULONG offset = 0;
  for (std::size_t i = 0; offset < input.size(); ++i) {
    const ULONG piece = std::min<ULONG>(pieces[i % pieces.size()], static_cast<ULONG>(input.size()) - offset);
    const ULONG consumed = stage.ProcessChannel(0, input.data() + offset, piece);
    offset += consumed;
    const ULONG produced = stage.FifoCount(0);
    output.insert(output.end(), stage.Fifo(0), stage.Fifo(0) + produced);
    stage.Consume(0, produced);
    if (consumed == 0 && produced == 0 && piece == input.size() - offset) break;  // a remainder it cannot use
  }
  return output;
}

double Sum(const float* taps, std::size_t count, std::size_t stride = 1) {
  double sum = 0.0;
  for (std::size_t i = 0; i < count; i += stride) sum += taps[i];
  return sum;
}

// ---- the filter blob ----------------------------------------------------------------------------

TEST(SrcFilters, BlobHasTheLayoutSize) { EXPECT_EQ(srcfilters::BlobBytes(), srcfilters::kTotalBytes); }

TEST(SrcFilters, IntegerFiltersAreSymmetricWithUnityGainOnEveryBranch) {
  struct Case {
    std::size_t offset, taps, factor;
  };
  for (const Case c : {Case{srcfilters::kX2Offset, srcfilters::kX2Taps, 2}, Case{srcfilters::kX4Offset, srcfilters::kX4Taps, 4}}) {
    SCOPED_TRACE(c.taps);
    const float* h = srcfilters::Data() + c.offset;
    for (std::size_t i = 0; i < c.taps; ++i) {
      ASSERT_TRUE(std::isfinite(h[i]));
      EXPECT_EQ(h[i], h[c.taps - 1 - i]);
    }
    EXPECT_NEAR(Sum(h, c.taps), 1.0, 1e-5);
    // Up-sampling multiplies by the factor, so each branch must carry 1/factor of the gain.
    for (std::size_t branch = 0; branch < c.factor; ++branch)
      EXPECT_NEAR(Sum(h + branch, c.taps - branch, c.factor), 1.0 / static_cast<double>(c.factor), 1e-5);
  }
}

TEST(SrcFilters, EveryBankPhaseSumsToOne) {
  struct Case {
    std::size_t offset, phases, taps;
  };
  for (const Case c : {Case{srcfilters::kUpOffset, srcfilters::kUpPhases, srcfilters::kUpTaps},
                       Case{srcfilters::kDownOffset, srcfilters::kDownPhases, srcfilters::kDownTaps}}) {
    for (std::size_t p = 0; p < c.phases; ++p) {
      const float* row = srcfilters::Data() + c.offset + p * c.taps;
      EXPECT_NEAR(Sum(row, c.taps), 1.0, 1e-5) << "phase " << p;
    }
  }
}

// ---- 147:160 stage ------------------------------------------------------------------------------

struct Stage441 : testing::Test {
  void SetUp() override { ASSERT_TRUE(stage.Allocate()); }
  CDspRateStage441 stage;
};

TEST_F(Stage441, UpwardGives160OutputsPer147InputsAndKeepsDc) {
  stage.SetDirection(TRUE);
  const Signal out = Feed(stage, Signal(147 * 4, 0.5f), {147 * 4});
  ASSERT_EQ(out.size(), 160u * 4);
  for (std::size_t i = srcfilters::kUpTaps * 2; i < out.size(); ++i) EXPECT_NEAR(out[i], 0.5f, 1e-6f) << i;
}

TEST_F(Stage441, DownwardGives147OutputsPer160InputsAndKeepsDc) {
  stage.SetDirection(FALSE);
  const Signal out = Feed(stage, Signal(160 * 4, -0.25f), {160 * 4});
  ASSERT_EQ(out.size(), 147u * 4);
  for (std::size_t i = srcfilters::kDownTaps; i < out.size(); ++i) EXPECT_NEAR(out[i], -0.25f, 1e-6f) << i;
}

// Odd piece sizes end the input everywhere, including between an upward output pair that shares
// one sample and between the two pushes of a downward skip.
TEST_F(Stage441, SplitCallsEqualOneCallInBothDirections) {
  const Signal input = Noise(3000, 7);
  for (BOOLEAN upward : {TRUE, FALSE}) {
    SCOPED_TRACE(upward ? "up" : "down");
    stage.SetDirection(upward);
    stage.Reset();
    const Signal whole = Feed(stage, input, {3000});
    stage.Reset();
    const Signal split = Feed(stage, input, {1, 2, 3, 5, 8, 13, 1, 1, 147, 160, 11});
    EXPECT_EQ(split, whole);
  }
}

TEST_F(Stage441, ResetClearsHistoryAndPhase) {
  stage.SetDirection(TRUE);
  const Signal input = Noise(500, 3);
  const Signal first = Feed(stage, input, {500});
  Feed(stage, Noise(77, 4), {77});
  stage.Reset();
  EXPECT_EQ(Feed(stage, input, {500}), first);
}

// A FIFO with little room stops the stage instead of running past the FIFO's end; the input it
// did not take is taken later and the stream is the same.
TEST_F(Stage441, StopsAtAFullFifoAndResumesWithoutLoss) {
  const Signal input = Noise(2000, 11);
  for (BOOLEAN upward : {TRUE, FALSE}) {
    SCOPED_TRACE(upward ? "up" : "down");
    stage.SetDirection(upward);
    stage.Reset();
    const Signal reference = Feed(stage, input, {2000});

    stage.Reset();
    Signal filler(CDspStage::kFifoFrames - 5, 0.0f);
    std::copy(filler.begin(), filler.end(), stage.Fifo(0));
    stage.Commit(0, static_cast<ULONG>(filler.size()));
    const ULONG consumed = stage.ProcessChannel(0, input.data(), static_cast<ULONG>(input.size()));
    EXPECT_EQ(stage.FifoCount(0), CDspStage::kFifoFrames);
    EXPECT_LT(consumed, 10u);
    Signal out(stage.Fifo(0) + filler.size(), stage.Fifo(0) + stage.FifoCount(0));
    stage.Consume(0, stage.FifoCount(0));
    const Signal rest = Feed(stage, Signal(input.begin() + consumed, input.end()), {2000});
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(out, reference);
  }
}

// ---- 147:160 stage: what a listener gets ---------------------------------------------------------

// A sine at -6 dBFS through the stage, in 10 ms calls as the converters feed it: its gain and THD+N
// on the settled output.
struct SineThrough {
  double gainDb, thdnDb;
};

SineThrough MeasureSine(CDspRateStage441& stage, BOOLEAN upward, double hz) {
  constexpr double kAmplitude = 0.5;
  constexpr std::size_t kSettle = 4 * srcfilters::kDownTaps;
  const double inRate = upward ? 44100.0 : 48000.0, outRate = upward ? 48000.0 : 44100.0;
  Signal input(static_cast<std::size_t>(inRate / 4));
  for (std::size_t n = 0; n < input.size(); ++n)
    input[n] = static_cast<float>(kAmplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / inRate));
  stage.SetDirection(upward);
  stage.Reset();
  const Signal out = Feed(stage, input, {static_cast<ULONG>(inRate / 100)});
  const dsp_testing::SineFit fit = dsp_testing::FitSine(out.data() + kSettle, out.size() - kSettle, 1, hz, outRate);
  return {20.0 * std::log10(fit.amplitude / kAmplitude), fit.thdnDb};
}

// Both directions: the pass band reaches 16 kHz within 1 dB, and the images (upward) or aliases
// (downward) of tones through the audible band stay 95 dB down, 100 dB for the 1 kHz tone.
TEST_F(Stage441, SinesPassCleanlyInBothDirections) {
  struct Case {
    BOOLEAN upward;
    double hz, leastGainDb, mostThdnDb;
  };
  constexpr Case kCases[] = {
      {TRUE, 1000.0, -0.1, -100.0},  {TRUE, 10000.0, -0.1, -95.0},  {TRUE, 16000.0, -1.0, -95.0},
      {FALSE, 1000.0, -0.1, -100.0}, {FALSE, 10000.0, -0.1, -95.0}, {FALSE, 16000.0, -1.0, -95.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << (c.upward ? "up " : "down ") << c.hz << " Hz");
    const SineThrough sine = MeasureSine(stage, c.upward, c.hz);
    EXPECT_GE(sine.gainDb, c.leastGainDb);
    EXPECT_LE(sine.gainDb, 0.1);
    EXPECT_LE(sine.thdnDb, c.mostThdnDb);
  }
}

// ---- integer stages -----------------------------------------------------------------------------

template <class Stage>
struct IntegerStage : testing::Test {
  void SetUp() override { ASSERT_TRUE(stage.Allocate()); }
  Stage stage;
};
using IntegerStages = testing::Types<CDspRateStageX2, CDspRateStageX4>;
TYPED_TEST_SUITE(IntegerStage, IntegerStages);

TYPED_TEST(IntegerStage, UpAndDownKeepDcAndCounts) {
  const ULONG factor = this->stage.Factor();
  this->stage.SetDirection(TRUE);
  const Signal up = Feed(this->stage, Signal(400, 0.5f), {400});
  ASSERT_EQ(up.size(), 400u * factor);
  for (std::size_t i = 200; i < up.size(); ++i) EXPECT_NEAR(up[i], 0.5f, 1e-5f) << i;

  this->stage.SetDirection(FALSE);
  this->stage.Reset();
  const Signal down = Feed(this->stage, Signal(400 * factor + factor - 1, 0.5f), {400 * factor + factor - 1});
  ASSERT_EQ(down.size(), 400u);
  for (std::size_t i = 100; i < down.size(); ++i) EXPECT_NEAR(down[i], 0.5f, 1e-5f) << i;
}

// Up then down again returns the signal, delayed by the two filters' group delays.
TYPED_TEST(IntegerStage, DownAfterUpRestoresABandLimitedSignal) {
  const ULONG factor = this->stage.Factor();
  auto wave = [](double t) { return 0.7 * std::sin(0.05 * t); };
  Signal sine(2000);
  for (std::size_t i = 0; i < sine.size(); ++i) sine[i] = static_cast<float>(wave(static_cast<double>(i)));
  this->stage.SetDirection(TRUE);
  const Signal up = Feed(this->stage, sine, {2000});
  this->stage.SetDirection(FALSE);
  this->stage.Reset();
  const Signal back = Feed(this->stage, up, {static_cast<ULONG>(up.size())});
  const std::size_t taps = factor == 2 ? srcfilters::kX2Taps : srcfilters::kX4Taps;
  // (taps - 1) / 2 high-rate samples in each filter.
  const double delay = static_cast<double>(taps - 1) / factor;
  ASSERT_EQ(back.size(), sine.size());
  for (std::size_t i = 200; i < back.size(); ++i) EXPECT_NEAR(back[i], wave(static_cast<double>(i) - delay), 2e-3) << i;
}

TYPED_TEST(IntegerStage, UpwardTakesOnlyWhatTheFifoRoomHolds) {
  const ULONG factor = this->stage.Factor();
  this->stage.SetDirection(TRUE);
  this->stage.Commit(0, CDspStage::kFifoFrames - 3 * factor - 1);
  EXPECT_EQ(this->stage.ProcessChannel(0, Signal(100, 0.1f).data(), 100), 3u);
  EXPECT_EQ(this->stage.FifoCount(0), CDspStage::kFifoFrames - 1);
}

TYPED_TEST(IntegerStage, DownwardLeavesAnIncompleteGroupUntaken) {
  const ULONG factor = this->stage.Factor();
  this->stage.SetDirection(FALSE);
  EXPECT_EQ(this->stage.ProcessChannel(0, Signal(10 * factor + 1, 0.1f).data(), 10 * factor + 1), 10 * factor);
  EXPECT_EQ(this->stage.FifoCount(0), 10u);
}

}  // namespace
