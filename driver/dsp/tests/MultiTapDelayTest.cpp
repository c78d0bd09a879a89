/*
 * Checks the multi-tap delay effect and its preset table, from structural rules on the
 * coefficients to a frame-by-frame comparison with a plain model. Tests build an effect with
 * MakeDelay, feed it seeded noise through Apply and compare the processed copy with expected
 * samples or with a second effect. A format set through SetFormat stays pending until Process or
 * Clear takes it over, so several tests read the active state before and after those calls.
 * ReferenceEffect computes the same signals from full histories and needs one Step per frame, in
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "dsp/MultiTapDelay.h"

namespace {

// One 16-bit step. A power of two, so whole multiples such as 32767 * kStep are exact floats and
// can be compared with EXPECT_EQ.
constexpr float kStep = 1.0f / 32768.0f;

using Channels = std::vector<std::vector<float>>;

// Eight channels are made whatever the layout under test, because Apply fills a table of eight
// pointers. The generator runs through channel 0 first, then channel 1 and so on, so a given seed
// repeats its signal only for the same frame count and amplitude.
Channels Noise(ULONG frames, unsigned seed, float amplitude = 0.3f) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-amplitude, amplitude);
  Channels c(8, std::vector<float>(frames));
  for (auto& channel : c)
    for (float& v : channel) v = value(random);
  return c;
}

// The effect comes from the pool under its own tag, which the allocation test counts. Init must
// come first, as SetFormat only records a wish on top of the state that Init sets up: the effect
// returned here still has column 0 active, whatever the rate.
std::unique_ptr<CMultiTapDelay> MakeDelay(ULONG rate, ULONG channelIndex) {
  std::unique_ptr<CMultiTapDelay> delay(new (NonPagedPool, CMultiTapDelay::kPoolTag) CMultiTapDelay());
  delay->Init();
  delay->SetFormat(rate, channelIndex);
  return delay;
}

// Runs the effect in place over a copy of `input`, in pieces of the given sizes (cycled).
Channels Apply(CMultiTapDelay& delay, Channels input, const std::vector<ULONG>& pieces = {512}) {
  const ULONG frames = static_cast<ULONG>(input[0].size());
  for (ULONG done = 0, i = 0; done < frames; ++i) {
    // The last piece is cut to what is left, so Process never runs past the buffers. `pieces` must
    // not be empty and needs a nonzero size, or `done` would never reach `frames`.
    const ULONG count = std::min(pieces[i % pieces.size()], frames - done);
    float* table[8];
    for (int c = 0; c < 8; ++c) table[c] = input[c].data() + done;
    // Input and output are the same table, so the effect has to read a frame's channels 0 and 1
    // before it overwrites them.
    delay.Process(table, table, count);
    done += count;
  }
  return input;
}

// ---- presets ------------------------------------------------------------------------------------

TEST(MultiTapPresets, EveryColumnFollowsTheStructuralRules) {
  MultiTapPreset reference;
  ASSERT_TRUE(MultiTapFindPreset(0, &reference));
  // Rows follow the position in kPresetColumns, not the column number: those numbers jump from 2
  // to 16. A new or moved column needs its row at the same place.
  const std::vector<std::vector<ULONG>> lengths = {{16, 16, 16, 20, 20, 18, 18}, {15, 15, 15, 19, 19, 17, 17},
                                                   {10, 10, 10, 13, 13, 12, 12}, {34, 34, 34, 42, 42, 38, 38},
                                                   {32, 32, 32, 40, 40, 36, 36}};
  std::size_t totalFloats = 0;
  for (std::size_t i = 0; i < std::size(multitap::kPresetColumns); ++i) {
    const multitap::Column& column = multitap::kPresetColumns[i];
    SCOPED_TRACE(column.column);
    MultiTapPreset p;
    ASSERT_TRUE(MultiTapFindPreset(column.column, &p));
    const ULONG m = column.coefficientsPerTap;
    EXPECT_EQ(p.coefficientsPerTap, m);
    // The line must hold the histories laid end to end. For column 0: 1 + 4 * 2 + 24 + 20 = 53,
    // tap delays 599 + 871 + 778 + 1032 = 3280, filters 2 * 124 + 7 = 255, together 3588.
    ULONG line = 1 + 4 * m + 24 + 20;
    for (ULONG d : p.tapDelay) line += d;
    for (std::size_t j = 0; j < 7; ++j) {
      EXPECT_EQ(p.filterLength[j], lengths[i][j]);
      // The filters read every second sample, starting two frames back. With 16 taps the oldest is
      // 32 frames back, which with the current sample makes 33 places.
      line += 2 * p.filterLength[j] + 1;
      // Summing magnitudes catches a filter left at zero without being fooled by taps of opposite
      // sign that cancel.
      float sum = 0.0f;
      for (ULONG k = 0; k < p.filterLength[j]; ++k) {
        ASSERT_TRUE(std::isfinite(p.filterTaps[j][k]));
        sum += std::fabs(p.filterTaps[j][k]);
      }
      EXPECT_GT(sum, 0.05f) << "filter " << j;
    }
    EXPECT_EQ(line, column.lineLength);
    // The fifth value of the first three rows repeats the tap delay plus the taps' coefficient
    // count, stored as a float: 599 + 2 = 601 in column 0. The fourth row's fifth value is not
    // checked.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p.feedbackRow[k][4], static_cast<float>(p.tapDelay[k] + m));
    // Columns may spread a tap over a different number of coefficients, but its total gain must
    // stay the same. Column 0 has two equal ones, so twice the first is the target: 2 * 0.38037 =
    // 0.76074 for tap 0.
    for (int k = 0; k < 4; ++k) {
      float gain = 0.0f;
      for (ULONG j = 0; j < m; ++j) gain += p.tapCoefficients[k][j];
      EXPECT_NEAR(gain, 2.0f * reference.tapCoefficients[k][0], 1e-6f) << "tap " << k;
    }
    // Shared by every column.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(p.inputMatrix[k], reference.inputMatrix[k]);
    for (int k = 0; k < 11; ++k) EXPECT_EQ(p.sourceGains[k], reference.sourceGains[k]);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(p.midSide[k], reference.midSide[k]);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(p.mixLeft[k], reference.mixLeft[k]);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(p.mixRight[k], reference.mixRight[k]);
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) EXPECT_EQ(p.feedbackRow[r][k], reference.feedbackRow[r][k]);
    // The high-pass keeps unity gain at half the rate and, up to the rounding of column 0's values,
    // none at 0 Hz.
    const float* hp = p.highPass;
    // With column 0's values the sum is 2 * 0.00006 = 0.00012, just inside the tolerance.
    EXPECT_NEAR(2 * (hp[0] + hp[1] + hp[2]), 0.0f, 2e-4f);
    // The response at half the rate, where z = -1. The factor 2 scales the feedback terms too,
    // hence 2 * hp[3] and 2 * hp[4] below the line. Column 0 gives 3.92516 / 3.92524, nearly 1.
    EXPECT_NEAR(2 * (hp[0] - hp[1] + hp[2]) / (1 + 2 * hp[3] - 2 * hp[4]), 1.0f, 0.02f);
    // Distance from column 0's first tap coefficient to the end of this column's last feedback
    // row, plus one float. It is overwritten on each pass, so the check after the loop needs the
    // columns in one contiguous block with the last table entry at its end.
    totalFloats = static_cast<std::size_t>(p.feedbackRow[3] + 5 - reference.tapCoefficients[0] + 1);
  }
  EXPECT_EQ(totalFloats * sizeof(float), multitap::BlobBytes());
  for (ULONG column = 3; column < 16; ++column) EXPECT_FALSE(MultiTapFindPreset(column, &reference)) << column;
}

TEST(MultiTapPresets, The48kColumnHoldsTheProductValues) {
  MultiTapPreset p;
  ASSERT_TRUE(MultiTapFindPreset(0, &p));
  const ULONG delays[] = {599, 871, 778, 1032};
  const float taps[] = {0.38037f, 0.33606f, 0.35059f, 0.31226f};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(p.tapDelay[k], delays[k]);
    EXPECT_EQ(p.tapCoefficients[k][0], taps[k]);
    EXPECT_EQ(p.tapCoefficients[k][1], taps[k]);
  }
  const float matrix[] = {-0.5517f, 0.61895f, 0.5517f, 0.61895f, 0.56515f, 0.32965f, 0.56515f, 0.32965f};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(p.inputMatrix[k], matrix[k]);
  const float highPass[] = {0.49066f, -0.98126f, 0.49066f, 0.98102f, -0.4816f};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(p.highPass[k], highPass[k]);
  const float gains[] = {1.0f, 1.0f, 0.84066f, 1.0f, 0.84066f, 0.82001f, 0.82001f, 0.90997f, 1.0f, 0.90997f, 1.0f};
  for (int k = 0; k < 11; ++k) EXPECT_EQ(p.sourceGains[k], gains[k]);
  // The right mix subtracts filters 2, 4 and 6, the second of each pair that ReferenceEffect::Step
  // forms in `u`; the left mix adds all seven.
  const float right[] = {1, 1, -1, 1, -1, 1, -1};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(p.mixLeft[k], 1.0f);
  for (int k = 0; k < 7; ++k) EXPECT_EQ(p.mixRight[k], right[k]);
  // Only the first three of the output values are checked, the ones applied to the filter mix.
  // 0.5, 1, 0.5 gives a gain of 2 at 0 Hz and none at half the rate.
  for (const float* out : {p.outputLeft, p.outputRight}) {
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_EQ(out[2], 0.5f);
  }
  // The f suffix matters in these exact comparisons: a double -0.15247 would not equal the float
  // nearest to it.
  EXPECT_EQ(p.feedbackRow[0][0], -0.15247f);
  EXPECT_EQ(p.feedbackRow[3][3], -0.34564f);
  EXPECT_EQ(p.feedbackRow[0][4], 601.0f);
  EXPECT_EQ(p.feedbackRow[1][4], 873.0f);
  EXPECT_EQ(p.feedbackRow[2][4], 780.0f);
}

// ---- column and channel index -------------------------------------------------------------------

TEST(MultiTapDelay, ColumnFollowsTheSampleRate) {
  struct Case {
    ULONG rate, column, lineLength;
  };
  // The last three rates have no column of their own and must fall back to column 1, the one for
  // 44100 Hz.
  const Case cases[] = {{48000, 0, 3588}, {44100, 1, 3307}, {32000, 2, 2408}, {96000, 16, 7155},
                        {88200, 17, 6595}, {192000, 1, 3307}, {176400, 1, 3307}, {22050, 1, 3307}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    // Starting from 48000 Hz keeps column 0 active, so a SetFormat that switched at once would
    // show up below.
    auto delay = MakeDelay(48000, 7);
    delay->SetFormat(c.rate, 7);
    EXPECT_EQ(delay->PendingColumn(), c.column);
    EXPECT_EQ(delay->ActiveColumn(), 0u);  // SetFormat only records the wish
    float silence[8][4] = {};
    float* table[8];
    for (int ch = 0; ch < 8; ++ch) table[ch] = silence[ch];
    delay->Process(table, table, 4);
    EXPECT_EQ(delay->ActiveColumn(), c.column);
    EXPECT_EQ(delay->LineLength(), c.lineLength);
    EXPECT_EQ(delay->ChannelIndex(), 7u);
  }
}

TEST(MultiTapDelay, InitStartsSilentOnColumnZero) {
  auto delay = MakeDelay(48000, 0);
  EXPECT_EQ(delay->ActiveColumn(), 0u);
  EXPECT_EQ(delay->LineLength(), CMultiTapDelay::kInitialLineLength);
  delay->SetFormat(48000, 0);
  // Index 0 has no inputs, so the noise in channels 0 and 1 must be replaced by silence, not
  // passed through.
  const Channels out = Apply(*delay, Noise(600, 1));
  for (int ch = 0; ch < 2; ++ch)
    for (float v : out[ch]) ASSERT_EQ(v, 0.0f);
}

TEST(MultiTapDelay, OnlySixAndEightChannelStreamsHaveInputs) {
  // The channel index is the channel count minus one: 7 for eight channels, 5 for six. Eight
  // channels with silent sides must match six channels with loud ones, sample for sample.
  Channels noSides = Noise(2000, 2);
  std::fill(noSides[6].begin(), noSides[6].end(), 0.0f);
  std::fill(noSides[7].begin(), noSides[7].end(), 0.0f);
  Channels withSides = noSides;
  withSides[6] = Noise(2000, 3)[6];
  withSides[7] = Noise(2000, 4)[7];

  auto eight = MakeDelay(48000, 7);
  auto six = MakeDelay(48000, 5);
  auto two = MakeDelay(48000, 1);
  const Channels eightOut = Apply(*eight, noSides);
  const Channels sixOut = Apply(*six, withSides);
  const Channels twoOut = Apply(*two, withSides);
  EXPECT_EQ(sixOut[0], eightOut[0]);  // six channels ignore the side inputs
  EXPECT_EQ(sixOut[1], eightOut[1]);
  for (int ch = 0; ch < 2; ++ch)
    for (float v : twoOut[ch]) ASSERT_EQ(v, 0.0f);
}

TEST(MultiTapDelay, AnIndexBeyondEightChannelsKeepsTheActivePreset) {
  auto delay = MakeDelay(96000, 7);
  // Processing makes the 96 kHz format active before the refused one arrives.
  Apply(*delay, Noise(100, 5));
  delay->SetFormat(48000, 8);
  Apply(*delay, Noise(100, 6));
  EXPECT_EQ(delay->ActiveColumn(), 16u);
  EXPECT_EQ(delay->ChannelIndex(), 7u);
  // The refusal covers the rate as well: 48000 Hz alone would have made column 0 pending.
  EXPECT_EQ(delay->PendingColumn(), 16u);
  EXPECT_EQ(delay->PendingChannelIndex(), 7u);
}

// After a format change the first chunk starts from a zeroed line of the new length: the output
// is that of a fresh effect.
TEST(MultiTapDelay, AFormatChangeStartsFromAZeroedLine) {
  const Channels input = Noise(3000, 8);
  auto changed = MakeDelay(48000, 7);
  // 4000 frames go well beyond the longest tap delay of 1032, so old sound is circulating in the
  // feedback when the format changes and any leftover would show in `a`.
  Apply(*changed, Noise(4000, 9));
  changed->SetFormat(96000, 7);
  const Channels a = Apply(*changed, input);
  EXPECT_EQ(changed->LineLength(), 7155u);
  auto fresh = MakeDelay(96000, 7);
  EXPECT_EQ(Apply(*fresh, input), a);
}

// Clear at stream stop with a new format pending switches column, line length, read position and
// channel index together; the next stream plays as from a fresh effect.
TEST(MultiTapDelay, ClearKeepsColumnLineLengthAndIndexTogether) {
  const Channels input = Noise(3000, 10);
  auto delay = MakeDelay(48000, 7);
  Apply(*delay, Noise(2000, 11));
  delay->SetFormat(96000, 5);
  delay->Clear();
  EXPECT_EQ(delay->ActiveColumn(), 16u);
  EXPECT_EQ(delay->LineLength(), 7155u);
  EXPECT_EQ(delay->ChannelIndex(), 5u);
  EXPECT_EQ(delay->ReadPosition(), 0u);
  auto fresh = MakeDelay(96000, 5);
  EXPECT_EQ(Apply(*delay, input), Apply(*fresh, input));

  // Without a change pending, Clear only empties the line.
  delay->Clear();
  // A new effect is needed for comparison, since `fresh` has already played and still holds its
  // tail.
  auto again = MakeDelay(96000, 5);
  EXPECT_EQ(Apply(*delay, input), Apply(*again, input));
}

// ---- output -------------------------------------------------------------------------------------

TEST(MultiTapDelay, OutputIsLimitedAndRoundedTo16BitSteps) {
  struct Case {
    float in, out;
  };
  // The cases fix rounding to the nearest step with halves going up, then the limit. 65535/65536
  // is 32767.5 steps, rounds to 32768 and is held at 32767; its negative, -32767.5, goes up to
  // -32767; -0.5 goes to 0.
  const Case cases[] = {
      {1.2f, 32767 * kStep},          {-1.2f, -1.0f},
      {65535.0f / 65536.0f, 32767 * kStep}, {-65535.0f / 65536.0f, -32767 * kStep},
      {-65535.5f / 65536.0f, -1.0f},  {0.5f * kStep, kStep},
      {-0.5f * kStep, 0.0f},          {100.25f * kStep, 100 * kStep},
      {-100.75f * kStep, -101 * kStep},
  };
  for (const Case& c : cases) EXPECT_EQ(CMultiTapDelay::LimitOutput(c.in), c.out) << c.in;

  auto delay = MakeDelay(48000, 7);
  // Noise of amplitude 4 is meant to push the output against both limits.
  const Channels out = Apply(*delay, Noise(3000, 12, 4.0f));
  for (int ch = 0; ch < 2; ++ch) {
    for (float v : out[ch]) {
      ASSERT_GE(v, -1.0f);
      ASSERT_LE(v, 32767 * kStep);
      // Scaling by a power of two is exact, so equality with the floor means that the sample is a
      // whole number of steps.
      ASSERT_EQ(v * 32768.0f, std::floor(v * 32768.0f));
    }
  }
}

TEST(MultiTapDelay, ChannelsTwoToSevenLeaveUnchanged) {
  const Channels input = Noise(1000, 13);
  auto delay = MakeDelay(44100, 7);
  const Channels out = Apply(*delay, input);
  for (int ch = 2; ch < 8; ++ch) EXPECT_EQ(out[ch], input[ch]) << ch;
}

TEST(MultiTapDelay, SplitCallsEqualOneCall) {
  const Channels input = Noise(5000, 14);
  auto whole = MakeDelay(32000, 7);
  auto split = MakeDelay(32000, 7);
  // The sizes repeat every 623 frames and mix single frames with large blocks, so state carried
  // wrongly between calls shows as a difference. The comparison is exact: splitting may not even
  // change rounding.
  EXPECT_EQ(Apply(*split, input, {1, 7, 512, 100, 3}), Apply(*whole, input, {5000}));
}

TEST(MultiTapDelay, IsOnePoolBlockAndProcessAllocatesNothing) {
  const long long blocks = kpool::LiveBlocks(CMultiTapDelay::kPoolTag);
  auto delay = MakeDelay(48000, 7);
  EXPECT_EQ(kpool::LiveBlocks(CMultiTapDelay::kPoolTag), blocks + 1);
  Channels input = Noise(512, 15);
  // Taken after the effect and the noise exist. Apply still copies vectors in the loop, so the
  // check relies on the pool counter leaving ordinary heap allocations out.
  const long long before = kpool::TotalAllocations();
  for (ULONG rate : {48000u, 96000u, 44100u}) {
    delay->SetFormat(rate, 7);
    input = Apply(*delay, input);
    delay->Clear();
  }
  EXPECT_EQ(kpool::TotalAllocations(), before);
}

// ---- the effect against its equations -----------------------------------------------------------

// The effect written out plainly from its equations, every signal with its own history.
class ReferenceEffect {
 public:
  // EXPECT rather than ASSERT, because gtest's fatal assertions return from the function and
  // cannot be used in a constructor.
  ReferenceEffect(ULONG column, ULONG channelIndex) : m_Index(channelIndex) { EXPECT_TRUE(MultiTapFindPreset(column, &p)); }

  // Call once per frame with consecutive frames. On entry each history holds exactly n samples, so
  // reads must stay at n - 1 or older until this frame's value is pushed.
  void Step(const Channels& in, ULONG frame, float* left, float* right) {
    const long n = m_Frame++;
    // Inputs stay zero for an index other than 5 or 7, which makes the output silent; index 5
    // leaves just the sides at zero.
    float iL = 0, iR = 0, iC = 0, iBL = 0, iBR = 0, iSL = 0, iSR = 0;
    if (m_Index == 5 || m_Index == 7) {
      iL = in[0][frame] + in[3][frame];
      iR = in[1][frame] + in[3][frame];
      iC = in[2][frame];
      iBL = in[4][frame];
      iBR = in[5][frame];
      if (m_Index == 7) {
        iSL = in[6][frame];
        iSR = in[7][frame];
      }
    }
    // Taps read the feedback signal written by earlier frames. In column 0 tap 0 combines the
    // values from 600 and 601 frames back, so it stays silent for the first 600 frames.
    float T[4];
    for (int k = 0; k < 4; ++k) {
      T[k] = 0.0f;
      for (ULONG j = 0; j < p.coefficientsPerTap; ++j)
        T[k] += p.tapCoefficients[k][j] * Past(R[k], n - static_cast<long>(p.tapDelay[k] + 1 + j));
    }
    const float* s = p.inputMatrix;
    const float x[4] = {s[0] * iR + s[1] * iBR, s[2] * iL + s[3] * iBL, s[4] * iSL + s[5] * iC, s[6] * iSR + s[7] * iC};
    float y[4];
    for (int k = 0; k < 4; ++k) {
      const float* h = p.highPass;
      // The doubled result is what goes into Y, so the feedback works with 2 * h[3] and 2 * h[4].
      y[k] = 2.0f * (h[0] * x[k] + h[1] * Past(X[k], n - 1) + h[2] * Past(X[k], n - 2) + h[3] * Past(Y[k], n - 1) +
                     h[4] * Past(Y[k], n - 2));
      X[k].push_back(x[k]);
      Y[k].push_back(y[k]);
    }
    const float* g = p.sourceGains;
    // Each tap returns through one source: tap 3 with the front left, tap 0 with the front right,
    // tap 1 with the back left and tap 2 with the back right. The centre and sides get none.
    const float vC = g[0] * iC, vL = g[1] * iL + g[2] * T[3], vR = g[3] * iR + g[4] * T[0];
    const float vSL = g[5] * iSL, vSR = g[6] * iSR, vBL = g[7] * iBL + g[8] * T[1], vBR = g[9] * iBR + g[10] * T[2];
    const float* ms = p.midSide;
    const float u[7] = {vC, ms[0] * vL + ms[1] * vR, ms[2] * vL + ms[3] * vR, ms[4] * vSL + ms[5] * vSR,
                        ms[6] * vSL + ms[7] * vSR, ms[8] * vBL + ms[9] * vBR, ms[10] * vBL + ms[11] * vBR};
    float mL = 0.0f, mR = 0.0f;
    for (int j = 0; j < 7; ++j) {
      float v = 0.0f;
      for (ULONG k = 0; k < p.filterLength[j]; ++k) v += p.filterTaps[j][k] * Past(U[j], n - 2 - 2 * static_cast<long>(k));
      U[j].push_back(u[j]);
      mL += p.mixLeft[j] * v;
      mR += p.mixRight[j] * v;
    }
    // The filtered mix and four unfiltered sources, each weighted by its own three output values:
    // now, one frame back and two frames back.
    const float ls[5] = {mL, vC, vL, vSL, vBL};
    const float rs[5] = {mR, vC, vR, vSR, vBR};
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < 5; ++i) {
      l += p.outputLeft[3 * i] * ls[i] + p.outputLeft[3 * i + 1] * Past(SL[i], n - 1) + p.outputLeft[3 * i + 2] * Past(SL[i], n - 2);
      r += p.outputRight[3 * i] * rs[i] + p.outputRight[3 * i + 1] * Past(SR[i], n - 1) + p.outputRight[3 * i + 2] * Past(SR[i], n - 2);
      SL[i].push_back(ls[i]);
      SR[i].push_back(rs[i]);
    }
    for (int k = 0; k < 4; ++k) {
      const float* row = p.feedbackRow[k];
      // Pushed last, after the taps were read. The row's fifth value takes no part in this sum.
      R[k].push_back(row[0] * (T[0] + y[0]) + row[1] * (T[1] + y[1]) + row[2] * (T[2] + y[2]) + row[3] * (T[3] + y[3]));
    }
    *left = CMultiTapDelay::LimitOutput(l);
    *right = CMultiTapDelay::LimitOutput(r);
  }

 private:
  // Times before the first frame read as zero, like a freshly zeroed line. The upper end is not
  // checked: t must be below the history's size.
  static float Past(const std::vector<float>& history, long t) { return t < 0 ? 0.0f : history[static_cast<std::size_t>(t)]; }

  MultiTapPreset p;
  ULONG m_Index;
  long m_Frame = 0;
  // One entry is added per Step and none is dropped, which keeps the index equal to the frame
  // number.
  std::vector<float> R[4], X[4], Y[4], U[7], SL[5], SR[5];
};

TEST(MultiTapDelay, MatchesItsEquationsInEveryColumn) {
  for (const multitap::Column& column : multitap::kPresetColumns) {
    for (ULONG index : {7u, 5u}) {
      SCOPED_TRACE(std::to_string(column.sampleRate) + " Hz, index " + std::to_string(index));
      const ULONG frames = column.lineLength + 2000;  // long enough for every tap to come round twice
      const Channels input = Noise(frames, column.column + index);
      auto delay = MakeDelay(column.sampleRate, index);
      const Channels out = Apply(*delay, input, {512, 300});
      ReferenceEffect reference(column.column, index);
      int differences = 0;
      for (ULONG n = 0; n < frames; ++n) {
        float left, right;
        reference.Step(input, n, &left, &right);
        // The two sum in slightly different orders: a rounding step either way at most.
        ASSERT_NEAR(out[0][n], left, 1.5f * kStep) << n;
        // Both values lie on the 16-bit grid, so 1.5 steps admits a difference of one step and
        // rejects two.
        ASSERT_NEAR(out[1][n], right, 1.5f * kStep) << n;
        differences += (out[0][n] != left) + (out[1][n] != right);
      }
      // Left and right count separately. At 48 kHz, 5588 frames allow fewer than 111 differences
      // in 11176 samples, about 1 %, so a steady one-step offset fails although each sample
      // passes.
      EXPECT_LT(differences, static_cast<int>(frames / 50));
    }
  }
}

}  // namespace
