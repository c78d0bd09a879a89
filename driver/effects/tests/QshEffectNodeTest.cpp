// The QSH node: internal rates, n frames in and out with the carry set, cross-fade, parameters.

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "EffectNodeSupport.h"
#include "effects/QshEffectNode.h"

namespace {

using effects_test::Chunk;
using effects_test::NodeHolder;
using effects_test::NoiseChunk;
using effects_test::ProcessAtDispatch;
using effects_test::RenderFormat;
using Node = NodeHolder<CQshEffectNode>;

constexpr double kToneHz = 1000.0;
constexpr float kToneLevel = 0.25f;

// A tone on the front left channel from frame `start` on.
Chunk ToneChunk(DWORD rate, ULONG start) {
  Chunk chunk = NoiseChunk(0, 0.0f);
  for (ULONG i = 0; i < 512; ++i) {
    const double t = static_cast<double>(start + i) / rate;
    chunk.data[0][i] = kToneLevel * static_cast<float>(std::sin(2.0 * M_PI * kToneHz * t));
  }
  return chunk;
}

// Largest deviation of `x` from a pure tone of `hz`: a pure tone obeys x[i+1] + x[i-1] = 2 cos(w) x[i];
// a dropped or repeated frame leaves a step of about level x w.
double ToneDeviation(const std::vector<float>& x, DWORD rate, std::size_t from) {
  const double c = 2.0 * std::cos(2.0 * M_PI * kToneHz / rate);
  double worst = 0.0;
  for (std::size_t i = from + 1; i + 1 < x.size(); ++i) worst = std::max(worst, std::fabs(x[i + 1] + x[i - 1] - c * x[i]));
  return worst;
}

struct RateCase {
  const char* name;
  DWORD rate;
  DWORD internalRate;
  bool converts;  // a rate change in and out; otherwise the carry set stays empty
};

class QshRates : public testing::TestWithParam<RateCase> {};

// With the node switched off the tone passes the plain path: down to the internal rate, the fold
// (nothing to fold here), the plain limiter and back. Chunks of changing length (as the ends of
// requests give) make the two conversions differ by a frame now and then; exactly n frames still
// leave every chunk and the tone comes out without a dropped or repeated frame, because the carry
// set evens the conversions out.
TEST_P(QshRates, EveryChunkLeavesWithItsFramesAndTheToneStaysWhole) {
  const RateCase& r = GetParam();
  const auto format = RenderFormat(r.rate);
  Node node;
  node->SetFormat(&format);
  EXPECT_EQ(node->InternalRate(), r.internalRate);
  constexpr ULONG kLengths[] = {512, 448, 301, 512, 77, 263};
  std::vector<float> out;
  ULONG carryHigh = 0;
  for (ULONG n = 0; out.size() < 48 * 512; ++n) {
    const ULONG frames = kLengths[n % std::size(kLengths)];
    Chunk chunk = ToneChunk(r.rate, static_cast<ULONG>(out.size()));
    ASSERT_EQ(ProcessAtDispatch(node.get(), format, chunk, frames), STATUS_SUCCESS);
    out.insert(out.end(), chunk.data[0].begin(), chunk.data[0].begin() + frames);
    carryHigh = std::max(carryHigh, node->CarryCount());
  }
  EXPECT_LT(ToneDeviation(out, r.rate, 16 * 512), 2e-3) << "a frame was dropped or repeated";
  double energy = 0.0;
  for (std::size_t i = out.size() - 4096; i < out.size(); ++i) energy += out[i] * out[i];
  EXPECT_NEAR(std::sqrt(energy / 4096), kToneLevel / std::sqrt(2.0), 0.01);
  if (r.converts) {
    EXPECT_GT(carryHigh, 0u);
    EXPECT_LE(carryHigh, 16u);
  } else {
    EXPECT_EQ(carryHigh, 0u);
  }
}

const RateCase kRates[] = {
    {"At44k1", 44100, 44100, false}, {"At48k", 48000, 48000, false},  {"At88k2", 88200, 44100, true},
    {"At96k", 96000, 48000, true},   {"At176k4", 176400, 44100, true}, {"At192k", 192000, 48000, true},
};
INSTANTIATE_TEST_SUITE_P(Rates, QshRates, testing::ValuesIn(kRates),
                         [](const testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

// Same-rate streams need no rate stage: both converters only copy.
TEST(QshNode, SameRateStreamsOnlyCopyThroughTheConverters) {
  const auto format = RenderFormat(44100, 24);
  Node node;
  node->SetFormat(&format);
  EXPECT_EQ(node->InputConverter()->StageCount(), 0u);
  EXPECT_EQ(node->OutputConverter()->StageCount(), 0u);
  const auto fast = RenderFormat(96000);
  node->SetFormat(&fast);
  EXPECT_EQ(node->InputConverter()->Chain().Length(), 1u);
  EXPECT_EQ(node->OutputConverter()->Chain().Length(), 1u);
}

// Ramps of 2 x (512 / 5) = 204 samples at 48 kHz, against twins that stay plain and stay on.
TEST(QshNode, SwitchingOnCrossFadesOverTwoRampsOf204Samples) {
  const auto format = RenderFormat(48000);
  Node switched(0), plain(0), effect(1);
  for (CQshEffectNode* n : {switched.get(), plain.get(), effect.get()}) n->SetFormat(&format);
  auto run = [&](unsigned seed, Chunk* out, Chunk* p, Chunk* e) {
    ProcessAtDispatch(switched.get(), format, *out);
    ProcessAtDispatch(plain.get(), format, *p);
    ProcessAtDispatch(effect.get(), format, *e);
    (void)seed;
  };
  for (unsigned seed = 1; seed <= 3; ++seed) {
    Chunk a = NoiseChunk(seed), b = NoiseChunk(seed), c = NoiseChunk(seed);
    run(seed, &a, &b, &c);
  }
  switched->SetEnable(1);
  Chunk out = NoiseChunk(4), p = NoiseChunk(4), e = NoiseChunk(4);
  run(4, &out, &p, &e);
  constexpr ULONG kRamp = 204;
  const float range = kRamp - 1.0f;
  for (int ch = 0; ch < 2; ++ch) {
    for (ULONG i = 0; i < 512; ++i) {
      float expected = e.data[ch][i];
      if (i < kRamp) expected = p.data[ch][i] * (1.0f - static_cast<float>(i) / range);
      else if (i < 2 * kRamp) expected = e.data[ch][i] * (static_cast<float>(i - kRamp) / range);
      ASSERT_FLOAT_EQ(out.data[ch][i], expected) << "channel " << ch << " sample " << i;
    }
  }
  Chunk after = NoiseChunk(5), p2 = NoiseChunk(5), e2 = NoiseChunk(5);
  run(5, &after, &p2, &e2);
  EXPECT_EQ(after.data[0], e2.data[0]);
  EXPECT_EQ(after.data[1], e2.data[1]);
}

TEST(QshNode, StartsTheWrapperEnabledWithoutCrosstalkAtSpeakerAngleThree) {
  Node node;
  const CQshSurround* s = node->Surround();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetEnable(), 1);
  EXPECT_EQ(s->GetCtcMode(), 0);
  EXPECT_EQ(s->GetSpeakerAngle(), 3);
  EXPECT_EQ(s->GetCtcSpeakerAngle(), 3);
  EXPECT_EQ(s->GetCtcAngleCode(), 5);
  EXPECT_EQ(node->Parameter(CQshEffectNode::kParameterRoomSize), 1u);
  EXPECT_EQ(node->Parameter(CQshEffectNode::kParameterAngleVariant), 0u);
  EXPECT_EQ(s->Engine()->Filter().RoomType(), 2);
  EXPECT_EQ(s->Engine()->Filter().AngleCode(), 39);
  ULONG count = 0;
  node->GetParameterCount(&count);
  EXPECT_EQ(count, 2u);
}

struct ParameterCase {
  const char* name;
  ULONG room, variant;
  int roomType, code;  // the engine afterwards
};

class QshParameters : public testing::TestWithParam<ParameterCase> {};

TEST_P(QshParameters, ReachTheEngineThroughTheActiveSet) {
  const ParameterCase& t = GetParam();
  Node node;
  node->ApplyRoomSize(t.room);
  node->ApplyAngleVariant(t.variant);
  EXPECT_EQ(node->Parameter(CQshEffectNode::kParameterRoomSize), t.room);
  EXPECT_EQ(node->Parameter(CQshEffectNode::kParameterAngleVariant), t.variant);
  const CQshSurround* s = node->Surround();
  EXPECT_EQ(s->GetCtcAngleVariant(), t.variant != 0 ? 1 : 0);
  EXPECT_EQ(s->Engine()->Filter().RoomType(), t.roomType);
  EXPECT_EQ(s->Engine()->Filter().AngleCode(), t.code);
}

const ParameterCase kParameters[] = {
    {"LargeRoom", 0, 0, 3, 39},         {"SmallRoom", 2, 0, 1, 39},
    {"VariantOne", 1, 1, 2, 40},        {"AnyNonZeroVariantIsOne", 0, 7, 3, 40},
    {"RoomBeyondTheTableIsMedium", 5, 0, 2, 39},
};
INSTANTIATE_TEST_SUITE_P(Cases, QshParameters, testing::ValuesIn(kParameters),
                         [](const testing::TestParamInfo<ParameterCase>& info) { return std::string(info.param.name); });

// A stream rate the converters do not take leaves the audio as it is (and never spins).
TEST(QshNode, PassesARateTheConvertersRefuseUntouched) {
  const auto format = RenderFormat(32000);
  Node node(1);
  node->SetFormat(&format);
  const Chunk in = NoiseChunk(3);
  Chunk out = in;
  ASSERT_EQ(ProcessAtDispatch(node.get(), format, out), STATUS_SUCCESS);
  for (int c = 0; c < 8; ++c) EXPECT_EQ(out.data[c], in.data[c]);
}

}  // namespace
