// The whole render chain of the eight-channel headset per 512-frame chunk at 48 kHz: stream engine
// pass with the multi-tap node and the QSH node, the stream limiter and the packing of the two
// headset channels, on 16-bit PCM. The argument says which effects are on: 0 none (both nodes
// hand on their plain fold-down), 1 the QSH surround (the render tool's default), 2 both. Both
// nodes compute both versions in every chunk, so the three cost about the same. The ratio table
// gives the chunk's play time over the chain's time: the real-time factor on one core. Each node
// alone shows where the time goes. Also reports the pool bytes each object of the chain holds.

#include <cmath>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "effects/MultiTapEffectNode.h"
#include "effects/QshEffectNode.h"
#include "kernel/kernel.h"
#include "render/RenderChain.h"
#include "stream/StreamEngine.h"

namespace {

constexpr ULONG kFrames = 512;
constexpr DWORD kRate = 48000;
constexpr WORD kBits = 16;

long long PoolBytes() {
  long long bytes = 0;
  for (const kpool::TagStats& tag : kpool::Snapshot()) bytes += tag.liveBytes;
  return bytes;
}

std::vector<BYTE> TestPcm() {
  std::vector<int16_t> pcm(kFrames * RenderChain::kChannels);
  unsigned seed = 3;
  for (ULONG i = 0; i < kFrames; ++i)
    for (WORD ch = 0; ch < RenderChain::kChannels; ++ch) {
      seed = seed * 1664525u + 1013904223u;
      pcm[i * RenderChain::kChannels + ch] = static_cast<int16_t>(static_cast<int32_t>(seed) >> 19);
    }
  std::vector<BYTE> bytes(pcm.size() * sizeof(int16_t));
  std::memcpy(bytes.data(), pcm.data(), bytes.size());
  return bytes;
}

// Pool bytes one effect node holds once it can process a 48 kHz stream.
template <class Node>
double NodeBytes() {
  const long long before = PoolBytes();
  auto* node = new (NonPagedPool, Node::kPoolTag) Node(nullptr, 1);
  node->AddRef();
  node->CreateEffect();
  const auto format = MakeWaveFormat(WAVE_FORMAT_PCM, 8, kRate, kBits, kBits, KSAUDIO_SPEAKER_7POINT1_SURROUND);
  node->SetFormat(&format);
  const long long bytes = PoolBytes() - before;
  node->Release();
  return static_cast<double>(bytes);
}

double EngineBytes() {
  const long long before = PoolBytes();
  auto* engine = new (NonPagedPool, StreamEngine::kPoolTag) StreamEngine(nullptr, 0);
  engine->AddRef();
  engine->Initialize(0);
  engine->AllocateBuffers();
  const long long bytes = PoolBytes() - before;
  engine->Release();
  return static_cast<double>(bytes);
}

void SetPoolCounters(benchmark::State& state, long long chainBytes) {
  state.counters["pool_chain_bytes"] = static_cast<double>(chainBytes);
  state.counters["pool_multitap_node"] = NodeBytes<CMultiTapEffectNode>();
  state.counters["pool_qsh_node"] = NodeBytes<CQshEffectNode>();
  state.counters["pool_stream_engine"] = EngineBytes();
}

void BM_RenderChain(benchmark::State& state) {
  ChainSettings settings;
  settings.rate = kRate;
  settings.bits = kBits;
  settings.qsh = state.range(0) >= 1;
  settings.multiTap = state.range(0) >= 2;
  const long long before = PoolBytes();
  RenderChain chain;
  std::string error;
  if (!chain.Start(settings, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const long long chainBytes = PoolBytes() - before;
  const std::vector<BYTE> source = TestPcm();
  std::vector<BYTE> buffer = source;
  for (auto _ : state) {
    std::memcpy(buffer.data(), source.data(), source.size());
    chain.Render(buffer.data(), kFrames);
    benchmark::DoNotOptimize(buffer.data());
  }
  chain.Stop();
  SetPoolCounters(state, chainBytes);
  corvane_bench::SetAudioCounters(state, kFrames, kRate);
}
BENCHMARK(BM_RenderChain)->Arg(0)->Arg(1)->Arg(2);

// Each effect node alone on the float channel buffers (it computes both versions whether it is on
// or off): where the chain's time goes.
template <class Node>
void RunNode(benchmark::State& state) {
  auto* node = new (NonPagedPool, Node::kPoolTag) Node(nullptr, 1);
  node->AddRef();
  node->CreateEffect();
  const auto format = MakeWaveFormat(WAVE_FORMAT_PCM, 8, kRate, kBits, kBits, KSAUDIO_SPEAKER_7POINT1_SURROUND);
  node->SetFormat(&format);
  std::vector<std::vector<float>> channels(8, std::vector<float>(kFrames));
  float* table[8];
  unsigned seed = 5;
  for (int c = 0; c < 8; ++c) {
    table[c] = channels[c].data();
    for (float& v : channels[c]) {
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<float>(static_cast<int32_t>(seed)) / 8.6e9f;
    }
  }
  KIRQL irql;
  KeRaiseIrql(DISPATCH_LEVEL, &irql);
  for (auto _ : state) {
    node->Process(&format, table, kFrames);
    benchmark::DoNotOptimize(table[0]);
  }
  KeLowerIrql(irql);
  node->Release();
  corvane_bench::SetAudioCounters(state, kFrames, kRate);
}

void BM_MultiTapNode(benchmark::State& state) { RunNode<CMultiTapEffectNode>(state); }
BENCHMARK(BM_MultiTapNode);
void BM_QshNode(benchmark::State& state) { RunNode<CQshEffectNode>(state); }
BENCHMARK(BM_QshNode);

// The play time of one chunk, as the yardstick of the chain's ratio.
void BM_ChunkPlayTime48k(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(static_cast<double>(kFrames) / kRate);
}
BENCHMARK(BM_ChunkPlayTime48k)->UseManualTime();

// Play time over processing time: the real-time factor (target 100 or more on one core).
CORVANE_BENCH_RATIO("Chain real-time factor (512-frame chunks, 48 kHz, 8 ch), effects off",
                    "BM_ChunkPlayTime48k/manual_time", "BM_RenderChain/0");
CORVANE_BENCH_RATIO("Chain real-time factor (512-frame chunks, 48 kHz, 8 ch), QSH on",
                    "BM_ChunkPlayTime48k/manual_time", "BM_RenderChain/1");
CORVANE_BENCH_RATIO("Chain real-time factor (512-frame chunks, 48 kHz, 8 ch), both effects on",
                    "BM_ChunkPlayTime48k/manual_time", "BM_RenderChain/2");

}  // namespace
