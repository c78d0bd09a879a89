// What both effect nodes share: untouched pass-through where they cannot work, and no allocation
// while processing.

#include <gtest/gtest.h>

#include "EffectNodeSupport.h"
#include "effects/MultiTapEffectNode.h"
#include "effects/QshEffectNode.h"

namespace {

using effects_test::Chunk;
using effects_test::NodeHolder;
using effects_test::NoiseChunk;
using effects_test::ProcessAtDispatch;
using effects_test::RenderFormat;

template <class Node>
class EffectNodes : public testing::Test {};
using NodeTypes = testing::Types<CMultiTapEffectNode, CQshEffectNode>;
TYPED_TEST_SUITE(EffectNodes, NodeTypes);

void ExpectUntouched(const Chunk& out, const Chunk& in) {
  for (int c = 0; c < 8; ++c) EXPECT_EQ(out.data[c], in.data[c]) << "channel " << c;
}

TYPED_TEST(EffectNodes, PassAFloatStreamUntouched) {
  NodeHolder<TypeParam> node(1);
  const auto format = MakeWaveFormat(WAVE_FORMAT_IEEE_FLOAT, 8, 48000, 32, 32, KSAUDIO_SPEAKER_7POINT1_SURROUND);
  node->SetFormat(&format);
  const Chunk in = NoiseChunk(5);
  Chunk out = in;
  EXPECT_EQ(ProcessAtDispatch(node.get(), format, out), STATUS_SUCCESS);
  ExpectUntouched(out, in);
}

// A node whose buffers the pool refused passes the audio on instead of using what it lacks.
TYPED_TEST(EffectNodes, PassAudioUntouchedWithoutTheirEffectObjects) {
  kpool::FailTag(CChannelSet::kPoolTag);
  NodeHolder<TypeParam> node(1);
  kpool::ClearFailures();
  EXPECT_FALSE(node.created());
  const auto format = RenderFormat(48000);
  node->SetFormat(&format);
  const Chunk in = NoiseChunk(6);
  Chunk out = in;
  EXPECT_EQ(ProcessAtDispatch(node.get(), format, out), STATUS_SUCCESS);
  ExpectUntouched(out, in);
}

// Every buffer, converter, limiter and filter exists before the stream runs: processing, switching
// included, takes nothing from the pool.
TYPED_TEST(EffectNodes, TakeNothingFromThePoolWhileProcessing) {
  for (DWORD rate : {48000u, 96000u, 44100u}) {
    NodeHolder<TypeParam> node(0);
    const auto format = RenderFormat(rate);
    node->SetFormat(&format);
    for (unsigned n = 0; n < 24; ++n) {
      if (n % 6 == 3) node->SetEnable(n % 12 == 3 ? 1 : 0);
      Chunk chunk = NoiseChunk(n);
      const long long before = kpool::TotalAllocations();
      ProcessAtDispatch(node.get(), format, chunk, n % 5 == 4 ? 300 : 512);
      ASSERT_EQ(kpool::TotalAllocations(), before) << rate << " Hz, chunk " << n;
    }
  }
}

}  // namespace
