// The multi-tap node: enable latch and cross-fade, channels 2 to 7, stop.

#include <gtest/gtest.h>

#include <string>

#include "EffectNodeSupport.h"
#include "effects/MultiTapEffectNode.h"

namespace {

using effects_test::Chunk;
using effects_test::NodeHolder;
using effects_test::NoiseChunk;
using effects_test::ProcessAtDispatch;
using effects_test::RenderFormat;
using Node = NodeHolder<CMultiTapEffectNode>;

// Three nodes fed the same audio: one that is switched, one that stays plain, one that stays on.
// Plain and effect versions are computed in every chunk, so the twins hold the versions the
// switched node fades between.
struct Twins {
  explicit Twins(const WAVEFORMATEXTENSIBLE& f) : format(f) {
    for (CMultiTapEffectNode* n : {switched.get(), plain.get(), effect.get()}) n->SetFormat(&format);
  }
  // Runs one chunk through all three; the outputs stay in the chunks.
  void Run(unsigned seed) {
    out = NoiseChunk(seed);
    p = NoiseChunk(seed);
    e = NoiseChunk(seed);
    ProcessAtDispatch(switched.get(), format, out);
    ProcessAtDispatch(plain.get(), format, p);
    ProcessAtDispatch(effect.get(), format, e);
  }

  WAVEFORMATEXTENSIBLE format;
  Node switched{0}, plain{0}, effect{1};
  Chunk out, p, e;
};

struct FadeCase {
  const char* name;
  DWORD rate;
  ULONG ramp;  // 2 x rate / 1000
};

class MultiTapFade : public testing::TestWithParam<FadeCase> {};

// The gain ramp of the fade over one chunk: `from` fades out over the first ramp, `to` fades in
// over the second (unfinished when the chunk ends first), then `to` stands alone.
void ExpectFade(const Chunk& out, const Chunk& from, const Chunk& to, ULONG ramp) {
  const float range = static_cast<float>(ramp) - 1.0f;
  for (int c = 0; c < 2; ++c) {
    for (ULONG i = 0; i < 512; ++i) {
      float expected = to.data[c][i];
      if (i < ramp) expected = from.data[c][i] * (1.0f - static_cast<float>(i) / range);
      else if (i < 2 * ramp) expected = to.data[c][i] * (static_cast<float>(i - ramp) / range);
      ASSERT_FLOAT_EQ(out.data[c][i], expected) << "channel " << c << " sample " << i;
    }
  }
}

void ExpectSame(const Chunk& a, const Chunk& b) {
  for (int c = 0; c < 8; ++c)
    for (ULONG i = 0; i < 512; ++i) ASSERT_EQ(a.data[c][i], b.data[c][i]) << "channel " << c << " sample " << i;
}

TEST_P(MultiTapFade, SwitchingCrossFadesInsideTheNextChunkOnly) {
  Twins t(RenderFormat(GetParam().rate));
  const ULONG ramp = GetParam().ramp;
  for (unsigned seed = 1; seed <= 3; ++seed) t.Run(seed);
  ExpectSame(t.out, t.p);

  t.switched->SetEnable(1);
  t.Run(4);
  EXPECT_EQ(t.switched->ActiveEnable(), 1);
  ExpectFade(t.out, t.p, t.e, ramp);
  t.Run(5);
  ExpectSame(t.out, t.e);

  t.switched->SetEnable(0);
  t.Run(6);
  ExpectFade(t.out, t.e, t.p, ramp);
  for (int c = 2; c < 8; ++c) EXPECT_EQ(t.out.data[c], t.e.data[c]) << "the effect set's channel " << c;
  t.Run(7);
  ExpectSame(t.out, t.p);
}

// At 192 kHz the second ramp would need 768 samples; the chunk ends first and the next is steady.
const FadeCase kFadeCases[] = {{"At48k", 48000, 96}, {"At192k", 192000, 384}};
INSTANTIATE_TEST_SUITE_P(Rates, MultiTapFade, testing::ValuesIn(kFadeCases),
                         [](const testing::TestParamInfo<FadeCase>& info) { return std::string(info.param.name); });

// The effect writes channels 0 and 1; the stream's other channels leave at full scale 1.0, so the
// QSH node after this one folds the real surround channels.
TEST(MultiTapNode, LeavesTheSurroundChannelsAtFullScale) {
  const auto format = RenderFormat(48000);
  Node node(1);
  node->SetFormat(&format);
  for (unsigned seed = 1; seed <= 4; ++seed) {
    const Chunk in = NoiseChunk(seed, 0.9f);
    Chunk out = in;
    ProcessAtDispatch(node.get(), format, out);
    for (int c = 0; c < 8; ++c) {
      for (ULONG i = 0; i < 512; ++i) {
        if (c >= 2) ASSERT_FLOAT_EQ(out.data[c][i], in.data[c][i]) << "channel " << c;
        else ASSERT_LE(std::fabs(out.data[c][i]), 1.001f) << "channel " << c;
      }
    }
  }
  EXPECT_EQ(node->Delay()->ChannelIndex(), CMultiTapDelay::kIndexEightChannels);
}

TEST(MultiTapNode, GivesBothLimitersTheStereoFloatFormat) {
  const auto format = RenderFormat(96000, 24);
  Node node;
  node->SetFormat(&format);
  EXPECT_EQ(node->EffectLimiter().ChannelCount(), 2u);
  EXPECT_EQ(node->PlainLimiter().ChannelCount(), 2u);
  EXPECT_FLOAT_EQ(node->EffectLimiter().MaxGain(), CMultiTapEffectNode::kEffectMaxGain);
  EXPECT_FLOAT_EQ(node->PlainLimiter().MaxGain(), CMultiTapEffectNode::kPlainMaxGain);
  EXPECT_EQ(node->Delay()->PendingColumn(), 16u);
}

// After a stop and a new start, silence in gives silence out: no old room tail comes back.
TEST(MultiTapNode, StopClearsTheRoomTail) {
  const auto format = RenderFormat(48000);
  Node node(1);
  node->SetFormat(&format);
  for (unsigned seed = 1; seed <= 4; ++seed) {
    Chunk loud = NoiseChunk(seed, 0.5f);
    ProcessAtDispatch(node.get(), format, loud);
  }
  Chunk tail = NoiseChunk(0, 0.0f);
  ProcessAtDispatch(node.get(), format, tail);
  float ringing = 0.0f;
  for (float v : tail.data[0]) ringing = std::max(ringing, std::fabs(v));
  ASSERT_GT(ringing, 1e-3f) << "without a stop the room still rings";

  node->Stop();
  node->SetFormat(&format);
  for (int round = 0; round < 3; ++round) {
    Chunk quiet = NoiseChunk(0, 0.0f);
    ProcessAtDispatch(node.get(), format, quiet);
    for (int c = 0; c < 2; ++c)
      for (float v : quiet.data[c]) ASSERT_LT(std::fabs(v), 1e-6f);
  }
}

}  // namespace

// ---- with the surround node after it -------------------------------------------------------------

// Switched off, the node hands on its input on every channel: no fold-down that the surround node
// would render a second time, late, from the front pair.
TEST(MultiTapNodeBeforeSurround, SwitchedOffHandsOnItsInputUnchanged) {
  const auto format = RenderFormat(48000);
  Node node(0);
  node->SetSurroundFollows(true);
  node->SetFormat(&format);
  Chunk warm = NoiseChunk(1, 0.5f);  // takes the enable the holder sent
  ProcessAtDispatch(node.get(), format, warm);
  for (unsigned seed = 2; seed <= 4; ++seed) {
    const Chunk in = NoiseChunk(seed, 0.9f);
    Chunk out = in;
    ProcessAtDispatch(node.get(), format, out);
    for (int c = 0; c < 8; ++c)
      for (ULONG i = 0; i < 512; ++i) ASSERT_NEAR(out.data[c][i], in.data[c][i], 1e-6f) << "channel " << c << " frame " << i;
  }
}

// Switched on, the room stereo leaves in channels 0 and 1 and the other channels are silent; the
// switch fades every channel, so the surround channels ramp out over the fade.
TEST(MultiTapNodeBeforeSurround, SwitchedOnLeavesTheRoomStereoAloneAndFadesEveryChannel) {
  const auto format = RenderFormat(48000);
  Node node(0);
  node->SetSurroundFollows(true);
  node->SetFormat(&format);
  Chunk warm = NoiseChunk(1, 0.5f);
  ProcessAtDispatch(node.get(), format, warm);
  node->SetEnable(1);
  const Chunk in = NoiseChunk(2, 0.5f);
  Chunk fading = in;
  ProcessAtDispatch(node.get(), format, fading);
  const ULONG ramp = 96;
  for (int c = 2; c < 8; ++c) {
    EXPECT_NEAR(fading.data[c][0], in.data[c][0], 1e-6f) << "the fade starts from the input, channel " << c;
    EXPECT_NEAR(fading.data[c][ramp / 2], in.data[c][ramp / 2] * (1.0f - 48.0f / 95.0f), 1e-5f) << "channel " << c;
    for (ULONG i = ramp; i < 512; ++i) ASSERT_EQ(fading.data[c][i], 0.0f) << "channel " << c << " frame " << i;
  }
  Chunk steady = NoiseChunk(3, 0.5f);
  ProcessAtDispatch(node.get(), format, steady);
  float room = 0.0f;
  for (int c = 0; c < 2; ++c)
    for (float v : steady.data[c]) room = std::max(room, std::fabs(v));
  EXPECT_GT(room, 0.01f) << "the room stereo plays in channels 0 and 1";
  for (int c = 2; c < 8; ++c)
    for (float v : steady.data[c]) ASSERT_EQ(v, 0.0f) << "channel " << c;
}
