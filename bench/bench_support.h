#pragma once
// Shared pieces of the benchmark suite: audio counters and the ratio table printed after the run.

#include <benchmark/benchmark.h>

#include <string>

namespace corvane_bench {

// Adds "time_per_frame" (time per audio frame) and "x_realtime" (audio seconds processed per second
// of run time) to a benchmark that processes `framesPerIteration` frames at `sampleRate`.
void SetAudioCounters(benchmark::State& state, double framesPerIteration, double sampleRate);

// After the run, "label: numerator / denominator = r" is printed from the two benchmarks' real times.
struct Ratio {
  Ratio(const char* label, const char* numerator, const char* denominator);
};

}  // namespace corvane_bench

#define CORVANE_BENCH_CONCAT2(a, b) a##b
#define CORVANE_BENCH_CONCAT(a, b) CORVANE_BENCH_CONCAT2(a, b)
// CORVANE_BENCH_RATIO("FFT pair, ours over fftw3f", "BM_IppFftPair", "BM_FftwDirectPair");
#define CORVANE_BENCH_RATIO(label, numerator, denominator) \
  static const corvane_bench::Ratio CORVANE_BENCH_CONCAT(ratio_, __LINE__)(label, numerator, denominator)
