// The stream engine's processing pass over one 512-frame request of 8-channel 16-bit 48 kHz PCM
// with a limiter client, and the limiter alone over the same audio in float.

#include <cmath>
#include <vector>

#include "bench_support.h"
#include "dsp/DspLimiter.h"
#include "stream/StreamEngine.h"

namespace {

// Two benchmarks run sines in 512-frame blocks. One sends 16-bit PCM through a whole engine pass,
// with a limiter attached as a processing client; the other calls the limiter directly on float
// channel buffers. The engine must have its buffers, format and client in place before the timed
// loop starts.
constexpr ULONG kFrames = 512;
constexpr WORD kChannels = 8;
constexpr double kRate = 48000;

// A processing client that runs a limiter, as the effect nodes do.
class LimiterClient : public IProcessingClient, public CUnknown {
 public:
  // A CUnknown starts with a reference count of zero, so whoever creates the client calls AddRef
  // first and Release last.
  DECLARE_STD_UNKNOWN()
  LimiterClient() : CUnknown(nullptr) {
    limiter.Allocate();
    limiter.SetMode(0);
    limiter.SetMaxGain(1.0f);
    limiter.SetThreshold(1.0f);
  }
  NTSTATUS Reserved1(ULONG, ULONG, ULONG) override { return STATUS_SUCCESS; }
  NTSTATUS Reserved2(ULONG, ULONG, ULONG) override { return STATUS_SUCCESS; }
  NTSTATUS SetFormat(const WAVEFORMATEXTENSIBLE* format) override {
    limiter.SetFormat(format);
    return STATUS_SUCCESS;
  }
  NTSTATUS Reset() override { return STATUS_SUCCESS; }
  NTSTATUS Stop() override { return STATUS_SUCCESS; }
  // The data pointer is really a table of float pointers, one per channel, not a block of samples.
  NTSTATUS Process(const WAVEFORMATEXTENSIBLE*, PVOID data, ULONG frames) override {
    limiter.Process(static_cast<float* const*>(data), frames);
    return STATUS_SUCCESS;
  }

  CDspLimiter limiter;
};

std::vector<int16_t> TestPcm() {
  std::vector<int16_t> pcm(kFrames * kChannels);
  // Channel 0 advances 0.01 radians a frame, about 76 Hz at 48 kHz, and channel 7 eight times
  // that. The peak of 30000 stays inside the int16_t range.
  for (ULONG i = 0; i < kFrames; ++i)
    for (WORD ch = 0; ch < kChannels; ++ch)
      pcm[i * kChannels + ch] = static_cast<int16_t>(30000 * std::sin(0.01 * i * (ch + 1)));
  return pcm;
}

void BM_ProcessAllWithLimiter(benchmark::State& state) {
  auto* engine = new (NonPagedPool, StreamEngine::kPoolTag) StreamEngine(nullptr, 0);
  engine->AddRef();
  engine->Initialize(0);
  engine->AllocateBuffers();
  engine->m_CurrentWaveFormat = MakeWaveFormat(WAVE_FORMAT_PCM, kChannels, 48000, 16);
  auto* client = new (NonPagedPool, MakeTag("Bnch")) LimiterClient();
  client->AddRef();
  // The client's limiter gets the same format the engine was just given, before it joins the
  // engine.
  client->SetFormat(&engine->m_CurrentWaveFormat);
  engine->AddProcessingClient(client);
  const std::vector<int16_t> source = TestPcm();
  std::vector<int16_t> buffer = source;
  KIRQL irql;
  KeRaiseIrql(DISPATCH_LEVEL, &irql);
  for (auto _ : state) {
    // Every pass starts from the same samples, whatever the last one wrote. The copy of 8192 bytes
    // is part of the measured time.
    buffer = source;
    // The length is in bytes: 512 * 8 * 2 = 8192.
    engine->ProcessAll(buffer.data(), kFrames * kChannels * sizeof(int16_t));
    benchmark::DoNotOptimize(buffer.data());
  }
  KeLowerIrql(irql);
  client->Release();
  engine->Release();
  corvane_bench::SetAudioCounters(state, kFrames, kRate);
}
BENCHMARK(BM_ProcessAllWithLimiter);

void BM_LimiterAlone(benchmark::State& state) {
  CDspLimiter limiter;
  limiter.Allocate();
  const WAVEFORMATEXTENSIBLE format = MakeWaveFormat(WAVE_FORMAT_PCM, kChannels, 48000, 16);
  limiter.SetFormat(&format);
  std::vector<std::vector<float>> channels(kChannels, std::vector<float>(kFrames));
  float* table[kChannels];
  for (WORD ch = 0; ch < kChannels; ++ch) {
    // The peak of 1.5 lies above float full scale of 1.0; channel 0 reaches it near frame 157.
    for (ULONG i = 0; i < kFrames; ++i) channels[ch][i] = 1.5f * std::sin(0.01f * i * (ch + 1));
    table[ch] = channels[ch].data();
  }
  for (auto _ : state) {
    limiter.Process(table, kFrames);
    benchmark::DoNotOptimize(table[0]);
  }
  // A frame covers all eight channels, so time_per_frame is not per sample.
  corvane_bench::SetAudioCounters(state, kFrames, kRate);
}
BENCHMARK(BM_LimiterAlone);

}  // namespace
