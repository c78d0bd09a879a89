// The helpers of the render effect nodes: fold, chunked conversion, cross-fade, carry set, formats.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effects/EffectChain.h"

namespace {

// Eight planar channels of `frames` samples with a table of pointers, as the nodes see them.
struct Planar {
  std::vector<std::vector<float>> data;
  float* table[kProcessingMaxChannels] = {};
  explicit Planar(ULONG frames, ULONG channels = kProcessingMaxChannels) : data(channels, std::vector<float>(frames)) {
    for (ULONG c = 0; c < channels; ++c) table[c] = data[c].data();
  }
};

// ---- DspDownmix ---------------------------------------------------------------------------------

struct DownmixCase {
  const char* name;
  ULONG inChannels, outChannels, frames;
  float left, right;  // channels 0 and 1 afterwards, from inputs ch[c] = c + 1
};

class Downmix : public testing::TestWithParam<DownmixCase> {};

TEST_P(Downmix, FoldsIntoTheFrontPairOnly) {
  const DownmixCase& t = GetParam();
  Planar p(4);
  for (ULONG c = 0; c < kProcessingMaxChannels; ++c)
    for (float& v : p.data[c]) v = static_cast<float>(c + 1);
  DspDownmix(p.table, t.inChannels, t.outChannels, t.frames);
  for (ULONG i = 0; i < 4; ++i) {
    const bool folded = i < t.frames;
    EXPECT_FLOAT_EQ(p.data[0][i], folded ? t.left : 1.0f) << i;
    EXPECT_FLOAT_EQ(p.data[1][i], folded ? t.right : 2.0f) << i;
    for (ULONG c = 2; c < kProcessingMaxChannels; ++c) EXPECT_EQ(p.data[c][i], static_cast<float>(c + 1));
  }
}

// Inputs 1..8: 0.707*3 + 4 = 6.121; left adds ch4 (5) and ch6 (7), right ch5 (6) and ch7 (8).
const DownmixCase kDownmixCases[] = {
    {"EightChannels", 8, 2, 3, 1 + 6.121f + 5 + 7, 2 + 6.121f + 6 + 8},
    {"SixChannels", 6, 2, 3, 1 + 6.121f + 5, 2 + 6.121f + 6},
    {"EqualCounts", 2, 2, 3, 1, 2},
    {"NoFrames", 8, 2, 0, 1, 2},
    {"FourChannelsUnchanged", 4, 2, 3, 1, 2},
};
INSTANTIATE_TEST_SUITE_P(Cases, Downmix, testing::ValuesIn(kDownmixCases),
                         [](const testing::TestParamInfo<DownmixCase>& info) { return std::string(info.param.name); });

// ---- DspResampleChunked -------------------------------------------------------------------------

struct ConverterDeleter {
  void operator()(CDspNonInterleaveSrc* c) const { delete c; }
};
using ConverterPtr = std::unique_ptr<CDspNonInterleaveSrc, ConverterDeleter>;

ConverterPtr MakeConverter(const WAVEFORMATEXTENSIBLE* in, const WAVEFORMATEXTENSIBLE* out) {
  ConverterPtr c(new (NonPagedPool, MakeTag("test")) CDspNonInterleaveSrc());
  EXPECT_TRUE(c->Initialize());
  if (in != nullptr) {
    EXPECT_TRUE(c->SetFormat(in, out));
  }
  return c;
}

WAVEFORMATEXTENSIBLE Float8(DWORD rate) { return MakeWaveFormat(WAVE_FORMAT_IEEE_FLOAT, 8, rate, 32); }

TEST(ResampleChunked, RefusesMissingInputRoomOrTablesAndLeavesTheCountAlone) {
  const auto in = Float8(96000), out = Float8(48000);
  ConverterPtr c = MakeConverter(&in, &out);
  Planar a(512), b(512);
  ULONG produced = 77;
  EXPECT_EQ(DspResampleChunked(c.get(), 0, &produced, &in, &out, a.table, b.table, 16384, FALSE), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(DspResampleChunked(c.get(), 512, &produced, &in, &out, a.table, b.table, 0, FALSE), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(DspResampleChunked(c.get(), 512, &produced, &in, &out, a.table, b.table, 31, FALSE), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(DspResampleChunked(c.get(), 512, &produced, &in, &out, nullptr, b.table, 16384, FALSE), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(DspResampleChunked(c.get(), 512, &produced, &in, &out, a.table, nullptr, 16384, FALSE), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(produced, 77u);
}

TEST(ResampleChunked, HalvesEveryNinetySixKilohertzChunkExactly) {
  const auto in = Float8(96000), out = Float8(48000);
  ConverterPtr c = MakeConverter(&in, &out);
  Planar a(512), b(512);
  ULONG total = 0;
  for (int chunk = 0; chunk < 8; ++chunk) {
    ULONG produced = 0;
    ASSERT_EQ(DspResampleChunked(c.get(), 512, &produced, &in, &out, a.table, b.table, 16384, FALSE), STATUS_SUCCESS);
    EXPECT_EQ(produced, 256u) << "chunk " << chunk;
    total += produced;
  }
  EXPECT_EQ(total, 8u * 256);
}

// A converter whose format was refused makes no progress; the loop ends instead of spinning.
TEST(ResampleChunked, EndsWhenTheConverterRefusedItsFormat) {
  ConverterPtr c = MakeConverter(nullptr, nullptr);
  const auto in = Float8(96000), out = Float8(48000);
  Planar a(512), b(512);
  ULONG produced = 5;
  EXPECT_EQ(DspResampleChunked(c.get(), 512, &produced, &in, &out, a.table, b.table, 16384, FALSE), STATUS_SUCCESS);
  EXPECT_EQ(produced, 0u);
}

// With room for fewer frames than the conversion makes, the writes start again at the front of
// the output; nothing is written past the capacity.
TEST(ResampleChunked, WrapsTheOutputAtTheCapacity) {
  const auto in = Float8(48000), out = Float8(48000);
  ConverterPtr c = MakeConverter(&in, &out);
  Planar a(300), b(200);
  for (ULONG i = 0; i < 300; ++i) a.data[0][i] = static_cast<float>(i);
  ULONG produced = 0;
  ASSERT_EQ(DspResampleChunked(c.get(), 300, &produced, &in, &out, a.table, b.table, 100 * 32, FALSE), STATUS_SUCCESS);
  EXPECT_EQ(produced, 300u);
  for (ULONG i = 0; i < 100; ++i) EXPECT_EQ(b.data[0][i], static_cast<float>(200 + i));
  EXPECT_EQ(b.data[0][100], 0.0f);
}

// ---- DspCrossFade -------------------------------------------------------------------------------

// Output 1.0 (the effect) against plain 2.0 in a chunk: the gain each sample ends with.
struct FadeCase {
  const char* name;
  LONG state;
  ULONG ramp, frames;
};

class CrossFade : public testing::TestWithParam<FadeCase> {};

TEST_P(CrossFade, RampsOverTwoRampLengths) {
  const FadeCase& t = GetParam();
  Planar out(t.frames), plain(t.frames);
  for (ULONG c = 0; c < kProcessingMaxChannels; ++c) {
    std::fill(out.data[c].begin(), out.data[c].end(), 1.0f);
    std::fill(plain.data[c].begin(), plain.data[c].end(), 2.0f);
  }
  DspCrossFade(out.table, plain.table, t.frames, t.ramp, t.state);
  const float range = static_cast<float>(t.ramp) - 1.0f;
  for (ULONG c = 0; c < 2; ++c) {
    for (ULONG i = 0; i < t.frames; ++i) {
      float expected;
      if (i < t.ramp) {
        expected = (t.state == kFadeToEffect ? 2.0f : 1.0f) * (1.0f - static_cast<float>(i) / range);
      } else if (i < 2 * t.ramp) {
        expected = (t.state == kFadeToEffect ? 1.0f : 2.0f) * (static_cast<float>(i - t.ramp) / range);
      } else {
        expected = t.state == kFadeToEffect ? 1.0f : 2.0f;
      }
      ASSERT_FLOAT_EQ(out.data[c][i], expected) << "channel " << c << " sample " << i;
    }
  }
  for (ULONG c = 2; c < kProcessingMaxChannels; ++c)
    for (float v : out.data[c]) ASSERT_EQ(v, 1.0f);
}

// 48 kHz: ramps of 96; 192 kHz: ramps of 384, unfinished at the end of 512 frames; a short chunk
// after switching on holds only the fading plain version.
const FadeCase kFadeCases[] = {
    {"OnAt48k", kFadeToEffect, 96, 512},
    {"OffAt48k", kFadeToPlain, 96, 512},
    {"OnAt192kEndsUnfinished", kFadeToEffect, 384, 512},
    {"OffAt192kEndsUnfinished", kFadeToPlain, 384, 512},
    {"ShortChunkAfterSwitchingOn", kFadeToEffect, 96, 64},
};
INSTANTIATE_TEST_SUITE_P(Cases, CrossFade, testing::ValuesIn(kFadeCases),
                         [](const testing::TestParamInfo<FadeCase>& info) { return std::string(info.param.name); });

TEST(CrossFade, SteadyChangesNothing) {
  Planar out(8), plain(8);
  std::fill(out.data[0].begin(), out.data[0].end(), 1.0f);
  DspCrossFade(out.table, plain.table, 8, 4, kFadeSteady);
  for (float v : out.data[0]) EXPECT_EQ(v, 1.0f);
}

// ---- DspCarryCorrect ----------------------------------------------------------------------------

// Channel samples numbered by position so that moves are visible.
Planar Numbered(ULONG frames, float base) {
  Planar p(frames, 2);
  for (ULONG c = 0; c < 2; ++c)
    for (ULONG i = 0; i < frames; ++i) p.data[c][i] = base + static_cast<float>(i);
  return p;
}

TEST(CarryCorrect, KeepsTheExtraFramesAndGivesThemBackFirst) {
  Planar carry(kProcessingChunkFrames, 2);
  ULONG count = 0;
  Planar a = Numbered(512, 0);  // 10 frames made beyond n = 502
  DspCarryCorrect(a.table, 2, 502, 512, 512, carry.table, &count);
  EXPECT_EQ(count, 10u);
  EXPECT_EQ(a.data[1][501], 501.0f);
  EXPECT_EQ(carry.data[1][0], 502.0f);
  EXPECT_EQ(carry.data[1][9], 511.0f);

  Planar b = Numbered(512, 1000);  // 4 frames short of n = 512: the carried 10 go first
  DspCarryCorrect(b.table, 2, 512, 508, 512, carry.table, &count);
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(b.data[0][0], 502.0f);
  EXPECT_EQ(b.data[0][9], 511.0f);
  EXPECT_EQ(b.data[0][10], 1000.0f);
  EXPECT_EQ(b.data[0][511], 1501.0f);
  EXPECT_EQ(carry.data[0][0], 1502.0f);  // the new frames beyond n wait
  EXPECT_EQ(carry.data[0][5], 1507.0f);
}

// A carried frame leaves before the new ones also when the conversion made exactly n frames:
// the frames leave in the order they were made.
TEST(CarryCorrect, KeepsTheOrderWhenTheConversionMadeExactlyN) {
  Planar carry(kProcessingChunkFrames, 2);
  carry.data[0][0] = -1.0f;
  ULONG count = 1;
  Planar a = Numbered(512, 0);
  DspCarryCorrect(a.table, 2, 512, 512, 512, carry.table, &count);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(a.data[0][0], -1.0f);
  EXPECT_EQ(a.data[0][1], 0.0f);
  EXPECT_EQ(a.data[0][511], 510.0f);
  EXPECT_EQ(carry.data[0][0], 511.0f);
}

// Frames numbered in the order they were made must leave in that order, whatever n and k do;
// the carry set never holds more than one chunk.
TEST(CarryCorrect, NeverHoldsMoreThanOneChunk) {
  Planar carry(kProcessingChunkFrames, 2);
  ULONG count = 0;
  float next = 0.0f;
  for (int round = 0; round < 6; ++round) {
    Planar a = Numbered(512, next);
    next += 512.0f;
    DspCarryCorrect(a.table, 2, 100, 512, 512, carry.table, &count);
    ASSERT_LE(count, kProcessingChunkFrames);
    for (ULONG i = 1; i < 100; ++i) ASSERT_EQ(a.data[0][i], a.data[0][i - 1] + 1.0f) << "round " << round;
  }
  EXPECT_EQ(count, 412u);
  Planar b = Numbered(512, 0);
  DspCarryCorrect(b.table, 2, 512, 900, 512, carry.table, &count);  // k beyond the buffers: taken as 512
  EXPECT_LE(count, kProcessingChunkFrames);
}

// Fewer frames than n: silence in front, then the carried and the new frames, in order.
TEST(CarryCorrect, FillsAShortfallWithSilenceInFront) {
  Planar carry(kProcessingChunkFrames, 2);
  for (ULONG c = 0; c < 2; ++c) std::fill(carry.data[c].begin(), carry.data[c].end(), 9.0f);
  ULONG count = 2;
  Planar a = Numbered(512, 100);
  DspCarryCorrect(a.table, 2, 512, 507, 512, carry.table, &count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(a.data[0][0], 0.0f);
  EXPECT_EQ(a.data[0][2], 0.0f);
  EXPECT_EQ(a.data[0][3], 9.0f);
  EXPECT_EQ(a.data[0][4], 9.0f);
  EXPECT_EQ(a.data[0][5], 100.0f);
  EXPECT_EQ(a.data[1][511], 606.0f);
}

// ---- DspFloatFormat -----------------------------------------------------------------------------

TEST(FloatFormat, ExtensibleGetsTheFloatSubFormatAndPlainTheFloatTag) {
  const auto pcm = MakeWaveFormat(WAVE_FORMAT_PCM, 8, 96000, 24, 24, KSAUDIO_SPEAKER_7POINT1_SURROUND);
  const WAVEFORMATEXTENSIBLE f = DspFloatFormat(pcm, 8, 48000);
  EXPECT_EQ(f.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
  EXPECT_EQ(f.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
  EXPECT_EQ(f.Samples.wValidBitsPerSample, 32);
  EXPECT_EQ(f.Format.nSamplesPerSec, 48000u);
  EXPECT_EQ(f.Format.nBlockAlign, 32);
  EXPECT_EQ(f.Format.nAvgBytesPerSec, 48000u * 32);
  EXPECT_EQ(f.dwChannelMask, KSAUDIO_SPEAKER_7POINT1_SURROUND);

  WAVEFORMATEXTENSIBLE plain{};
  plain.Format = {WAVE_FORMAT_PCM, 8, 44100, 44100 * 16, 16, 16, 0};
  const WAVEFORMATEXTENSIBLE g = DspFloatFormat(plain, 2, 44100);
  EXPECT_EQ(g.Format.wFormatTag, WAVE_FORMAT_IEEE_FLOAT);
  EXPECT_EQ(g.Format.nChannels, 2);
  EXPECT_EQ(g.Format.nBlockAlign, 8);
  EXPECT_EQ(g.Format.nAvgBytesPerSec, 44100u * 8);
}

}  // namespace
