// The 1024-point forward and inverse real FFT pair of the headphone filter engine, through the
// signal-processing layer and, beside it, on fftw3f directly (r2c and c2r, FFTW_ESTIMATE, the
// same 1/N inverse scaling), so that the cost of the layer's copies and packing reads as a ratio.
// Counter time_per_frame: time per audio sample carried through both transforms.

#include <fftw3.h>

#include <cmath>
#include <vector>

#include "bench_support.h"
#include "ipp/fft.h"

namespace {

constexpr int kOrder = 10;
constexpr int kPoints = 1 << kOrder;
constexpr float kInverseScale = 1.0f / kPoints;

std::vector<float> Signal() {
  std::vector<float> x(kPoints);
  for (int t = 0; t < kPoints; ++t) x[t] = 0.5f * std::sin(0.031f * t) + 0.25f * std::cos(0.57f * t);
  return x;
}

void ReportTimePerFrame(benchmark::State& state) {
  state.counters["time_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPoints,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_IppFftPair(benchmark::State& state) {
  IppsFFTSpec_R_32f* spec = nullptr;
  if (ippsFFTInitAlloc_R_32f(&spec, kOrder, IPP_FFT_DIV_INV_BY_N) != ippStsNoErr) {
    state.SkipWithError("no FFT description");
    return;
  }
  const std::vector<float> x = Signal();
  std::vector<float> spectrum(kPoints), y(kPoints);
  for (auto _ : state) {
    ippsFFTFwd_RToPerm_32f(x.data(), spectrum.data(), spec);
    ippsFFTInv_PermToR_32f(spectrum.data(), y.data(), spec);
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  ippsFFTFree_R_32f(spec);
  ReportTimePerFrame(state);
}
BENCHMARK(BM_IppFftPair);

void BM_FftwDirectPair(benchmark::State& state) {
  float* in = fftwf_alloc_real(kPoints);
  float* out = fftwf_alloc_real(kPoints);
  fftwf_complex* bins = fftwf_alloc_complex(kPoints / 2 + 1);
  fftwf_plan forward = fftwf_plan_dft_r2c_1d(kPoints, in, bins, FFTW_ESTIMATE);
  fftwf_plan inverse = fftwf_plan_dft_c2r_1d(kPoints, bins, out, FFTW_ESTIMATE);
  const std::vector<float> x = Signal();
  for (int t = 0; t < kPoints; ++t) in[t] = x[t];
  for (auto _ : state) {
    fftwf_execute(forward);
    fftwf_execute(inverse);
    for (int t = 0; t < kPoints; ++t) out[t] *= kInverseScale;
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(inverse);
  fftwf_free(bins);
  fftwf_free(out);
  fftwf_free(in);
  ReportTimePerFrame(state);
}
BENCHMARK(BM_FftwDirectPair);
CORVANE_BENCH_RATIO("1024-point FFT pair, ours over fftw3f", "BM_IppFftPair", "BM_FftwDirectPair");

}  // namespace
