// The software rate converters, 44.1 to 48 kHz on 8 channels of float audio, 100 ms a call,
// beside two reference resamplers on the same work: libsoxr at its HQ setting and libsamplerate
// at SINC_MEDIUM (both interleaved float, their native layout). Ours run both ways the driver uses
// them: planar float tables (`CDspNonInterleaveSrc`, the effect chain) and interleaved frames
// (`CDspInterleaveSrc`, the capture path). Counters: time_per_frame and x_realtime per input
// frame; thdn_db, the quality beside the speed: THD+N of a 1 kHz sine at -6 dBFS through the same
// converter (a second of it, the first 200 ms of output left to settle), so each row says what its
// speed buys; pool_bytes, what one converter object holds from the pool.

#include <samplerate.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "SineFit.h"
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

// ---- quality ------------------------------------------------------------------------------------

constexpr double kToneHz = 1000.0;
constexpr double kToneAmplitude = 0.5;
constexpr ULONG kToneCalls = 10;            // one second
constexpr ULONG kToneSettle = kOutRate / 5;  // output frames left out of the fit

// One call of a converter: kInFrames interleaved frames in, at most kOutRoom out; frames made.
using ConvertCall = std::function<std::size_t(const float* in, float* out)>;

// THD+N (dB) of channel 0 of a 1 kHz sine on every channel, converted call by call.
double ToneThdnDb(const ConvertCall& convert) {
  std::vector<float> tone(kChannels * kInFrames * kToneCalls);
  for (std::size_t n = 0; n < tone.size() / kChannels; ++n)
    for (ULONG c = 0; c < kChannels; ++c)
      tone[n * kChannels + c] =
          static_cast<float>(kToneAmplitude * std::sin(2.0 * std::numbers::pi * kToneHz * static_cast<double>(n) / kInRate));
  std::vector<float> out(kChannels * kOutRoom * kToneCalls);
  std::size_t made = 0;
  for (ULONG call = 0; call < kToneCalls; ++call)
    made += convert(tone.data() + call * kChannels * kInFrames, out.data() + made * kChannels);
  if (made <= kToneSettle) return 0.0;
  return dsp_testing::FitSine(out.data() + kToneSettle * kChannels, made - kToneSettle, kChannels, kToneHz, kOutRate)
      .thdnDb;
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
  state.counters["thdn_db"] = ToneThdnDb([&](const float* tone, float* converted) {
    for (ULONG c = 0; c < kChannels; ++c)
      for (ULONG n = 0; n < kInFrames; ++n) in[c][n] = tone[n * kChannels + c];
    ULONG used = kInFrames, made = kOutRoom;
    src->Process(in, &used, out, &made);
    for (ULONG c = 0; c < kChannels; ++c)
      for (ULONG n = 0; n < made; ++n) converted[n * kChannels + c] = out[c][n];
    return static_cast<std::size_t>(made);
  });
  const std::vector<float> noise = Noise(kChannels * kInFrames);
  std::copy(noise.begin(), noise.end(), input.begin());  // in[] points into it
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
  state.counters["thdn_db"] = ToneThdnDb([&](const float* tone, float* converted) {
    ULONG used = kInFrames, made = kOutRoom;
    src->Process(tone, &used, converted, &made);
    return static_cast<std::size_t>(made);
  });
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
  state.counters["thdn_db"] = ToneThdnDb([&](const float* tone, float* converted) {
    std::size_t used = 0, made = 0;
    soxr_process(soxr, tone, kInFrames, &used, converted, kOutRoom, &made);
    return made;
  });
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
  state.counters["thdn_db"] = ToneThdnDb([&](const float* tone, float* converted) {
    SRC_DATA call{};
    call.data_in = tone;
    call.data_out = converted;
    call.input_frames = kInFrames;
    call.output_frames = kOutRoom;
    call.src_ratio = static_cast<double>(kOutRate) / kInRate;
    src_process(converter, &call);
    return static_cast<std::size_t>(call.output_frames_gen);
  });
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
