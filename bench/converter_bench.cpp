// The software rate converters, 44.1 to 48 kHz on 8 channels of float audio, 100 ms a call,
// beside two reference resamplers on the same work: libsoxr at its HQ setting and libsamplerate
// at SINC_MEDIUM (both interleaved float, their native layout). Ours run both ways the driver uses
// them: planar float tables (`CDspNonInterleaveSrc`, the effect chain) and interleaved frames
// (`CDspInterleaveSrc`, the capture path). Counters: time_per_frame and x_realtime per input
// frame; pool_bytes, what one converter object holds from the pool.

#include <samplerate.h>
#include <soxr.h>

#include <memory>
#include <vector>

#include "bench_support.h"
#include "dsp/DspSrc.h"
#include "kernel/kernel.h"

namespace {

constexpr ULONG kChannels = 8;
constexpr ULONG kInRate = 44100;
constexpr ULONG kOutRate = 48000;
constexpr ULONG kInFrames = kInRate / 10;
constexpr ULONG kOutRoom = kOutRate / 10 + 64;
constexpr ULONG kPoolTag = MakeTag("Bnch");

std::vector<float> Noise(std::size_t count) {
  std::vector<float> v(count);
  unsigned seed = 7;
  for (float& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = 0.25f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
  return v;
}

long long PoolBytes() {
  long long bytes = 0;
  for (const kpool::TagStats& tag : kpool::Snapshot()) bytes += tag.liveBytes;
  return bytes;
}

// A converter of ours, set up for 44.1 to 48 kHz float; reports the pool bytes it took.
template <class Converter>
std::unique_ptr<Converter> MakeConverter(benchmark::State& state) {
  const long long before = PoolBytes();
  std::unique_ptr<Converter> src(new (NonPagedPool, kPoolTag) Converter());
  const auto in = MakeWaveFormat(WAVE_FORMAT_IEEE_FLOAT, kChannels, kInRate, 32);
  const auto out = MakeWaveFormat(WAVE_FORMAT_IEEE_FLOAT, kChannels, kOutRate, 32);
  if (!src || !src->Initialize() || !src->SetFormat(&in, &out)) {
    state.SkipWithError("converter set-up failed");
    return nullptr;
  }
  state.counters["pool_bytes"] = static_cast<double>(PoolBytes() - before);
  return src;
}

void BM_ConverterPlanar(benchmark::State& state) {
  auto src = MakeConverter<CDspNonInterleaveSrc>(state);
  if (!src) return;
  std::vector<float> input = Noise(kChannels * kInFrames);
  std::vector<float> output(kChannels * kOutRoom);
  float* in[kChannels];
  float* out[kChannels];
  for (ULONG c = 0; c < kChannels; ++c) {
    in[c] = input.data() + c * kInFrames;
    out[c] = output.data() + c * kOutRoom;
  }
  for (auto _ : state) {
    ULONG used = kInFrames, made = kOutRoom;
    src->Process(in, &used, out, &made);
    benchmark::DoNotOptimize(output.data());
  }
  corvane_bench::SetAudioCounters(state, kInFrames, kInRate);
}
BENCHMARK(BM_ConverterPlanar);

void BM_ConverterInterleaved(benchmark::State& state) {
  auto src = MakeConverter<CDspInterleaveSrc>(state);
  if (!src) return;
  const std::vector<float> input = Noise(kChannels * kInFrames);
  std::vector<float> output(kChannels * kOutRoom);
  for (auto _ : state) {
    ULONG used = kInFrames, made = kOutRoom;
    src->Process(input.data(), &used, output.data(), &made);
    benchmark::DoNotOptimize(output.data());
  }
  corvane_bench::SetAudioCounters(state, kInFrames, kInRate);
}
BENCHMARK(BM_ConverterInterleaved);

void BM_SoxrHq(benchmark::State& state) {
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_error_t error = nullptr;
  soxr_t soxr = soxr_create(kInRate, kOutRate, kChannels, &error, &io, &quality, nullptr);
  if (error != nullptr) {
    state.SkipWithError(error);
    return;
  }
  const std::vector<float> input = Noise(kChannels * kInFrames);
  std::vector<float> output(kChannels * kOutRoom);
  for (auto _ : state) {
    std::size_t used = 0, made = 0;
    soxr_process(soxr, input.data(), kInFrames, &used, output.data(), kOutRoom, &made);
    benchmark::DoNotOptimize(output.data());
  }
  soxr_delete(soxr);
  corvane_bench::SetAudioCounters(state, kInFrames, kInRate);
}
BENCHMARK(BM_SoxrHq);

void BM_SamplerateSincMedium(benchmark::State& state) {
  int error = 0;
  SRC_STATE* converter = src_new(SRC_SINC_MEDIUM_QUALITY, kChannels, &error);
  if (converter == nullptr) {
    state.SkipWithError(src_strerror(error));
    return;
  }
  const std::vector<float> input = Noise(kChannels * kInFrames);
  std::vector<float> output(kChannels * kOutRoom);
  SRC_DATA data{};
  data.data_in = input.data();
  data.data_out = output.data();
  data.input_frames = kInFrames;
  data.output_frames = kOutRoom;
  data.src_ratio = static_cast<double>(kOutRate) / kInRate;
  for (auto _ : state) {
    src_process(converter, &data);
    benchmark::DoNotOptimize(output.data());
  }
  src_delete(converter);
  corvane_bench::SetAudioCounters(state, kInFrames, kInRate);
}
BENCHMARK(BM_SamplerateSincMedium);

CORVANE_BENCH_RATIO("Converter 44.1->48 kHz 8 ch (planar), ours over libsoxr HQ", "BM_ConverterPlanar", "BM_SoxrHq");
CORVANE_BENCH_RATIO("Converter 44.1->48 kHz 8 ch (planar), ours over libsamplerate SINC_MEDIUM", "BM_ConverterPlanar",
                    "BM_SamplerateSincMedium");
CORVANE_BENCH_RATIO("Converter 44.1->48 kHz 8 ch (interleaved), ours over libsoxr HQ", "BM_ConverterInterleaved",
                    "BM_SoxrHq");
CORVANE_BENCH_RATIO("Converter 44.1->48 kHz 8 ch (interleaved), ours over libsamplerate SINC_MEDIUM",
                    "BM_ConverterInterleaved", "BM_SamplerateSincMedium");

}  // namespace
