// The IIR filter, forward-backward filtering, the integer-factor converters and the engine's block
// geometry per input rate.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "qsh/AudioApp.h"
#include "qsh/IIRFilter.h"
#include "qsh/LinearPhaseIIR.h"
#include "qsh/SRC.h"
#include "QshTestSignals.h"

namespace {

// The table pins factors 1 to 3 to within 1e-7, coefficient by coefficient. Its b and a rows have
// equal sums (for factor 2 both come to about 0.51085), so each listed filter passes a constant
// signal unchanged.
TEST(SrcAntiAlias, ReproducesTheDocumentedFilters) {
  struct Row {
    int factor;
    float b[4], a[4];
  };
  const Row rows[] = {
      {1, {0.166666672f, 0.5f, 0.5f, 0.166666672f}, {1.0f, 0.0f, 0.333333343f, 0.0f}},
      {2, {0.063855924f, 0.191567779f, 0.191567779f, 0.063855924f}, {1.0f, -0.965779722f, 0.582644165f, -0.106017053f}},
      {3, {0.031689342f, 0.09506803f, 0.09506803f, 0.031689342f}, {1.0f, -1.459029078f, 0.910368979f, -0.197825193f}},
  };
  for (const Row& r : rows) {
    const SRC::Coefficients c = SRC::AntiAlias(r.factor);
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(c.b[k], r.b[k], 1e-7) << "factor " << r.factor << " b" << k;
      EXPECT_NEAR(c.a[k], r.a[k], 1e-7) << "factor " << r.factor << " a" << k;
    }
  }
  // Other factors: unity gain at 0 Hz.
  for (int factor : {4, 8}) {
    const SRC::Coefficients c = SRC::AntiAlias(factor);
    // For a constant input every delayed sample is equal, so the filter's gain is the sum of b
    // over the sum of a. This checks the level of factors 4 and 8 without listing their
    // coefficients.
    EXPECT_NEAR((c.b[0] + c.b[1] + c.b[2] + c.b[3]) / (c.a[0] + c.a[1] + c.a[2] + c.a[3]), 1.0, 1e-4) << factor;
  }
}

// The difference equation, with state kept across calls of any length.
TEST(IIRFilterTest, IsTheDifferenceEquationAcrossCalls) {
  const float b[] = {0.2f, -0.3f, 0.1f, 0.05f};
  const float a[] = {1.0f, -0.5f, 0.25f, -0.1f};
  IIRFilter filter;
  ASSERT_TRUE(filter.SetCoefficients(b, 4, a, 4));
  std::vector<float> x(300);
  qsh_test::FillNoise(x, 9, 1.0f);
  std::vector<double> want(x.size(), 0.0);
  // The reference runs in double precision from zero history; the k <= n guards drop terms before
  // the first sample. Feedback is subtracted, so a[1] = -0.5 adds half of the previous output.
  for (int n = 0; n < static_cast<int>(x.size()); ++n) {
    for (int k = 0; k < 4 && k <= n; ++k) want[n] += b[k] * x[n - k];
    for (int k = 1; k < 4 && k <= n; ++k) want[n] -= a[k] * want[n - k];
  }
  std::vector<float> y(x.size());
  // The pieces are 7, 200 and 93 samples, 300 in all. Each later piece matches the reference only
  // if the filter carries its past inputs and outputs over the call boundary.
  filter.Process(x.data(), y.data(), 7);
  filter.Process(x.data() + 7, y.data() + 7, 200);
  std::vector<float> inPlace(x.begin() + 207, x.end());
  // A null output pointer makes the filter write its result over the input buffer, hence the copy
  // of the last 93 samples.
  filter.Process(inPlace.data(), nullptr, static_cast<int>(inPlace.size()));
  std::copy(inPlace.begin(), inPlace.end(), y.begin() + 207);
  for (std::size_t n = 0; n < x.size(); ++n) ASSERT_NEAR(y[n], want[n], 1e-5) << n;

  // Five numerator coefficients must be refused, where four were accepted above.
  EXPECT_FALSE(filter.SetCoefficients(b, 5, a, 4));
}

// Without a denominator only the feed-forward part runs, so the impulse gives 0.5, then 0. Without
// a numerator the input enters with weight 1 and each output adds half of the one before: 1, 0.5,
// 0.25.
TEST(IIRFilterTest, MissingPartsAreSkipped) {
  const float b[] = {0.5f};
  const float a[] = {1.0f, -0.5f};
  IIRFilter fir, pole;
  ASSERT_TRUE(fir.SetCoefficients(b, 1, nullptr, 0));
  ASSERT_TRUE(pole.SetCoefficients(nullptr, 0, a, 2));
  float x[3] = {1.0f, 0.0f, 0.0f}, y[3];
  fir.Process(x, y, 3);
  EXPECT_EQ(y[0], 0.5f);
  EXPECT_EQ(y[1], 0.0f);
  pole.Process(x, y, 3);
  EXPECT_EQ(y[0], 1.0f);
  EXPECT_EQ(y[1], 0.5f);
  EXPECT_EQ(y[2], 0.25f);
}

// Forward-backward filtering is zero-phase: an impulse comes out symmetric around its position
// plus the look-ahead, with unity gain at 0 Hz.
TEST(LinearPhaseIIRTest, ImpulseComesOutSymmetricAfterTheLookAhead) {
  auto filter = std::make_unique<LinearPhaseIIR>();
  const SRC::Coefficients c = SRC::AntiAlias(2);
  ASSERT_TRUE(filter->SetCoefficients(c.b, c.a, 4));
  constexpr int kBlock = 512, kAt = 300;
  std::vector<float> x(4 * kBlock, 0.0f), y(x.size());
  x[kAt] = 1.0f;
  // Process takes the output first and the input second, the reverse of IIRFilter::Process.
  for (int b = 0; b < 4; ++b) filter->Process(y.data() + b * kBlock, x.data() + b * kBlock, kBlock);
  const int centre = kAt + LinearPhaseIIR::kLookAhead;
  double sum = 0.0;
  // The sum of an impulse response is its gain at 0 Hz, and both passes together must keep it at
  // 1.
  for (float v : y) sum += v;
  EXPECT_NEAR(sum, 1.0, 1e-3);
  // The loop reads 199 samples either side of the centre. With the impulse at 300, the upper end
  // stays inside the 2048 samples only while kLookAhead is at most 1548.
  for (int k = 1; k < 200; ++k) {
    EXPECT_LT(std::abs(y[centre + k]), y[centre]);
    ASSERT_NEAR(y[centre + k], y[centre - k], 1e-4) << k;
  }
}

TEST(LinearPhaseIIRTest, RefusesBlocksAboveTheLimit) {
  auto filter = std::make_unique<LinearPhaseIIR>();
  const SRC::Coefficients c = SRC::AntiAlias(1);
  filter->SetCoefficients(c.b, c.a, 4);
  // The -7 is a marker: finding it still in y[0] shows that the refused call left that sample
  // unwritten.
  std::vector<float> x(1025, 1.0f), y(1025, -7.0f);
  filter->Process(y.data(), x.data(), 1025);
  EXPECT_EQ(y[0], -7.0f);
}

// A low tone survives conversion by 2 either way at unity gain, delayed by the look-ahead.
TEST(SrcTest, LowToneKeepsItsLevelThroughDecimationAndInterpolation) {
  constexpr double kCycles = 0.01;  // per input sample
  constexpr int kBlock = 512, kBlocks = 4;
  for (int direction : {1, -1}) {
    SCOPED_TRACE(direction);
    auto src = std::make_unique<SRC>();
    src->Init(direction > 0 ? 88200 : 22050, 44100);
    EXPECT_EQ(src->Factor(), 2);
    EXPECT_EQ(src->Direction(), direction);
    std::vector<float> x(kBlocks * kBlock);
    for (std::size_t n = 0; n < x.size(); ++n) x[n] = static_cast<float>(std::sin(2 * std::numbers::pi * kCycles * n));
    // A block of 512 becomes 256 samples when decimating and 1024 when interpolating; the
    // converter must return exactly this count.
    const int outBlock = direction > 0 ? kBlock / 2 : kBlock * 2;
    std::vector<float> y(kBlocks * outBlock);
    for (int b = 0; b < kBlocks; ++b) {
      const int made = direction > 0 ? src->Decimate(x.data() + b * kBlock, y.data() + b * outBlock, kBlock)
                                     : src->Interpolate(x.data() + b * kBlock, y.data() + b * outBlock, kBlock);
      ASSERT_EQ(made, outBlock);
    }
    const double step = direction > 0 ? 2.0 : 0.5;  // input samples per output sample
    // The look-ahead counts samples at the higher of the two rates. That is the input rate when
    // decimating, but the output rate when interpolating, where two samples span one input sample.
    const double delay = LinearPhaseIIR::kLookAhead * (direction > 0 ? 1.0 : 0.5);  // input samples
    // The first output block is skipped because it holds the delay and the onset of the tone.
    // Decimated sample 256 then stands for input position 512 minus the look-ahead.
    for (int m = outBlock; m < static_cast<int>(y.size()); ++m) {
      const double want = std::sin(2 * std::numbers::pi * kCycles * (m * step - delay));
      ASSERT_NEAR(y[m], want, 0.02) << m;
    }
  }
}

// 511 is odd, so it cannot be halved into whole output samples; the refusal shows as a count of 0.
TEST(SrcTest, DecimationRefusesALengthThatIsNoMultipleOfTheFactor) {
  auto src = std::make_unique<SRC>();
  src->Init(88200, 44100);
  std::vector<float> x(511, 0.0f), y(511);
  EXPECT_EQ(src->Decimate(x.data(), y.data(), 511), 0);
}

struct GeometryCase {
  int rate, inputs, outputs;
  // Direction is 1 above 44100 Hz, -1 below and 0 at it. In the accepted rows realLen is 512 times
  // the factor going down and 512 divided by it going up, so 11025 Hz with factor 4 gives 128. In
  // refused rows these three fields are unused zeros.
  int accepted, direction, factor, realLen;
};

// 14700 Hz is refused although it is exactly a third of 44100, so dividing evenly is not enough.
// The last four rows have a usable rate and fail on their channel counts.
constexpr GeometryCase kGeometry[] = {
    {44100, 8, 2, 1, 0, 1, 512},  {48000, 8, 8, 1, 1, 1, 512},   {88200, 8, 2, 1, 1, 2, 1024},
    {96000, 6, 2, 1, 1, 2, 1024}, {22050, 2, 2, 1, -1, 2, 256},  {11025, 8, 2, 1, -1, 4, 128},
    {32000, 8, 2, 1, -1, 1, 512}, {176400, 8, 2, 0, 0, 0, 0},    {192000, 8, 2, 0, 0, 0, 0},
    {14700, 8, 2, 0, 0, 0, 0},    {0, 8, 2, 0, 0, 0, 0},         {44100, 5, 2, 0, 0, 0, 0},
    {44100, 8, 9, 0, 0, 0, 0},    {44100, 2, 3, 0, 0, 0, 0},     {44100, 8, 0, 0, 0, 0, 0},
};

// Each input rate's block geometry; a refused format leaves the previous one in place.
TEST(AudioAppFormat, BlockGeometryPerRate) {
  struct Deleter {
    void operator()(AudioApp* a) const { delete a; }
  };
  std::unique_ptr<AudioApp, Deleter> app(AudioApp::Create());
  ASSERT_NE(app, nullptr);
  // These are the defaults of a new object, read before any SetFormat call.
  EXPECT_EQ(app->InputRate(), 44100);
  EXPECT_EQ(app->InputChannels(), 6);
  EXPECT_EQ(app->OutputChannels(), 2);
  for (const GeometryCase& g : kGeometry) {
    SCOPED_TRACE(testing::Message() << g.rate << " Hz, " << g.inputs << " in, " << g.outputs << " out");
    // Every row starts from the same accepted format, so rows do not depend on their order and a
    // refused one has a known state to fall back to.
    ASSERT_EQ(app->SetFormat(48000, 8, 2), 1);
    EXPECT_EQ(app->SetFormat(g.rate, g.inputs, g.outputs), g.accepted);
    if (g.accepted == 1) {
      EXPECT_EQ(app->Direction(), g.direction);
      EXPECT_EQ(app->SrcFactor(), g.factor);
      EXPECT_EQ(app->RealDataLen(), g.realLen);
      EXPECT_EQ(app->OutputChannels(), g.outputs);
    } else {
      // Several refused rows ask for 44100 Hz, so a rate stored before the channel check would
      // show up here.
      EXPECT_EQ(app->InputRate(), 48000);
      EXPECT_EQ(app->RealDataLen(), 512);
    }
  }
}

}  // namespace
