// The headphone engine per 512-frame block of 8-channel audio, against the practical floor: the same
// 8-to-2 fold (five streams, 1024-tap head filters in two partitions, the room tail on the streams'
// sum) as an overlap-save convolution built directly on fftw3f with the same 1024-point partitions.
// The argument is the room type (2: the tail of the device's default set, 3: the longest tail).
// Also reports the pool bytes each object holds.

#include <fftw3.h>

#include <algorithm>
#include <complex>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "kernel/kernel.h"
#include "qsh/AudioApp.h"
#include "qsh/QshFilterData.h"
#include "qsh/QshSurround.h"

namespace {

constexpr int kBlock = 512;
constexpr int kFft = 1024;
// A real transform of 1024 points needs only 513 bins, because the rest are their conjugates.
constexpr int kBins = kFft / 2 + 1;
// Spectra that fftw writes directly keep the planned arrays' alignment: a stride of 64 bytes.
constexpr int kStride = (kBins + 7) / 8 * 8;
constexpr int kChannels = 8;
constexpr int kStreams = 5;
constexpr int kRate = 44100;

// The set each room type is measured with: the device's speaker angle (index 3) at variant 0.
constexpr int kCode = 39;

// `ptr` points into the inner vectors of `data`, so a copied Input would still refer to the
// buffers of the one it was copied from.
struct Input {
  std::vector<std::vector<float>> data;
  std::vector<const float*> ptr;
  Input() : data(kChannels, std::vector<float>(kBlock)) {
    unsigned seed = 1;
    for (auto& ch : data) {
      for (float& v : ch) {
        // The unsigned product wraps modulo 2^32, and the fixed starting seed gives every run the
        // same samples. The upper 24 bits scale to [-0.25, 0.25): 12582912 / 8388608 is 1.5, less
        // 1 is 0.5, times 0.25 is 0.125.
        seed = seed * 1664525u + 1013904223u;
        v = 0.25f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
      }
      ptr.push_back(ch.data());
    }
  }
};

// Reads the live bytes per pool tag, so the engine must still exist when this is called. The
// wrapper is created only to be counted and is deleted after its reading.
void SetPoolCounters(benchmark::State& state) {
  state.counters["pool_QSHP_bytes"] = static_cast<double>(kpool::LiveBytes(AudioApp::kPoolTag));
  state.counters["pool_IPP_bytes"] = static_cast<double>(kpool::LiveBytes(kIppPoolTag));
  auto* wrapper = new (NonPagedPool, CQshSurround::kPoolTag) CQshSurround();
  state.counters["pool_QUAV_bytes"] = static_cast<double>(kpool::LiveBytes(CQshSurround::kPoolTag));
  delete wrapper;
}

void RunEngine(benchmark::State& state, int rate) {
  AudioApp* app = AudioApp::Create();
  // The checks short-circuit in order: a null engine is never dereferenced, and the room is chosen
  // only once the format has been accepted.
  if (app == nullptr || app->SetFormat(rate, kChannels, 2) != 1 ||
      app->Filter().SetRoomAngle(static_cast<int>(state.range(0)), kCode) != 1) {
    state.SkipWithError("engine set-up failed");
    delete app;
    return;
  }
  const Input in;
  std::vector<float> left(kBlock), right(kBlock);
  float* out[2] = {left.data(), right.data()};
  for (auto _ : state) {
    app->Process(out, 2, in.ptr.data(), kChannels, kBlock);
    benchmark::DoNotOptimize(left.data());
  }
  SetPoolCounters(state);
  delete app;
  corvane_bench::SetAudioCounters(state, kBlock, rate);
}

void BM_QshEngine(benchmark::State& state) { RunEngine(state, kRate); }
BENCHMARK(BM_QshEngine)->Arg(2)->Arg(3);

// At 48000 Hz the blocks also pass the factor-1 anti-alias filters in and out.
void BM_QshEngine48k(benchmark::State& state) { RunEngine(state, 48000); }
BENCHMARK(BM_QshEngine48k)->Arg(2);

// ---- the floor: overlap-save on fftw3f ----------------------------------------------------

using Complex = std::complex<float>;

// Uniformly partitioned overlap-save convolution: each block is transformed once per stream, kept
// as a spectrum, and multiplied with every filter partition at the matching delay. Products are
// summed per ear in the frequency domain, so a block costs five forward and two inverse transforms
// whatever the tail length.
class FloorConvolver {
 public:
  explicit FloorConvolver(int room) {
    QshFilterSet set{};
    QshGetFilterSet(room, kCode, &set);
    // Only whole blocks of tail count. Process takes indices modulo this number, so the set must
    // supply at least one.
    tailParts_ = set.tailLength / kBlock;
    time_ = fftwf_alloc_real(kFft);
    spectrum_ = fftwf_alloc_complex(kBins);
    // FFTW_MEASURE overwrites both arrays while planning, so the plans have to exist before
    // Transform puts taps into them.
    forward_ = fftwf_plan_dft_r2c_1d(kFft, time_, spectrum_, FFTW_MEASURE);
    inverse_ = fftwf_plan_dft_c2r_1d(kFft, spectrum_, time_, FFTW_MEASURE);
    // Ten filters are five streams times two ears, left at 2k and right at 2k + 1, each with two
    // partitions. Stream 3, right ear, second partition is (7 * 2 + 1) * 513 = 7695.
    head_.assign(10 * 2 * kBins, {});
    tail_.assign(2 * tailParts_ * kBins, {});
    for (int f = 0; f < 10; ++f)
      for (int j = 0; j < 2; ++j) Transform(set.head + f * kFft + j * kBlock, &head_[(f * 2 + j) * kBins]);
    for (int ear = 0; ear < 2; ++ear) {
      const float* taps = ear == 0 ? set.tailLeft : set.tailRight;
      for (int j = 0; j < tailParts_; ++j) Transform(taps + j * kBlock, &tail_[(ear * tailParts_ + j) * kBins]);
    }
    fdl_ = fftwf_alloc_complex(kStreams * 2 * kStride);
    // Process reads slots before they have first been written, so they must start as silence.
    std::memset(fdl_, 0, sizeof(fftwf_complex) * kStreams * 2 * kStride);
    tailDl_.assign(tailParts_ * kBins, {});
    history_.assign(kStreams * kBlock, 0.0f);
  }
  ~FloorConvolver() {
    fftwf_destroy_plan(forward_);
    fftwf_destroy_plan(inverse_);
    fftwf_free(time_);
    fftwf_free(spectrum_);
    fftwf_free(fdl_);
  }
  // The object owns raw FFTW buffers and plans, which a copy would free a second time.
  FloorConvolver(const FloorConvolver&) = delete;
  FloorConvolver& operator=(const FloorConvolver&) = delete;

  void Process(const float* const* in, float* left, float* right) {
    // The slot about to be overwritten still holds the spectra from two blocks ago. Summing them
    // before the transforms below gives the tail its 1024-sample delay, so it continues where the
    // two head partitions end.
    Complex* tailIn = &tailDl_[tailIdx_ * kBins];
    std::copy(Slot(0, fdlIdx_), Slot(0, fdlIdx_) + kBins, tailIn);
    for (int k = 1; k < kStreams; ++k) {
      const Complex* s = Slot(k, fdlIdx_);
      for (int b = 0; b < kBins; ++b) tailIn[b] += s[b];
    }
    for (int k = 0; k < kStreams; ++k) TransformStream(in, k);
    Complex accL[kBins] = {}, accR[kBins] = {};
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < kStreams; ++k)
        MulAcc(&head_[(2 * k * 2 + j) * kBins], &head_[((2 * k + 1) * 2 + j) * kBins], Slot(k, (fdlIdx_ + j) % 2), accL, accR);
    for (int j = 0; j < tailParts_; ++j)
      MulAcc(&tail_[j * kBins], &tail_[(tailParts_ + j) * kBins], &tailDl_[((tailIdx_ + j) % tailParts_) * kBins], accL, accR);
    Inverse(accL, left);
    Inverse(accR, right);
    fdlIdx_ = (fdlIdx_ + 1) % 2;
    // Stepping backwards makes tailIdx_ + j the entry j blocks older. With four parts the index
    // goes 0, 3, 2: at 3, j = 1 wraps to 0, the preceding block. Adding tailParts_ - 1 keeps the
    // operand from going negative.
    tailIdx_ = (tailIdx_ + tailParts_ - 1) % tailParts_;
  }

 private:
  Complex* Slot(int stream, int slot) { return reinterpret_cast<Complex*>(fdl_) + (stream * 2 + slot) * kStride; }

  // Zeros fill the second half so that circular wrap-around spoils only the first 512 output
  // samples, which Inverse discards. The result is copied out because spectrum_ is reused by the
  // next call.
  void Transform(const float* taps, Complex* out) {
    std::memcpy(time_, taps, kBlock * sizeof(float));
    std::memset(time_ + kBlock, 0, kBlock * sizeof(float));
    fftwf_execute(forward_);
    const Complex* spectrum = reinterpret_cast<const Complex*>(spectrum_);
    std::copy(spectrum, spectrum + kBins, out);
  }

  // Stream sums: FL + LFE, FR + LFE, C, BL and BR with the sides folded in.
  void TransformStream(const float* const* in, int k) {
    float* now = time_ + kBlock;
    for (int i = 0; i < kBlock; ++i) {
      switch (k) {
        case 0: now[i] = in[0][i] + in[3][i]; break;
        case 1: now[i] = in[1][i] + in[3][i]; break;
        case 2: now[i] = in[2][i]; break;
        case 3: now[i] = 0.871f * in[4][i] + 0.49f * in[5][i] + in[6][i]; break;
        default: now[i] = 0.49f * in[4][i] + 0.871f * in[5][i] + in[7][i]; break;
      }
    }
    float* previous = &history_[k * kBlock];
    // The old block must be read before the new one replaces it; in the other order the window
    // would hold the current block twice.
    std::memcpy(time_, previous, kBlock * sizeof(float));
    std::memcpy(previous, now, kBlock * sizeof(float));
    fftwf_execute_dft_r2c(forward_, time_, reinterpret_cast<fftwf_complex*>(Slot(k, fdlIdx_)));
  }

  // Plain complex products (std::complex's operator* would add the checks of Annex G).
  static void MulAcc(const Complex* hl, const Complex* hr, const Complex* x, Complex* accL, Complex* accR) {
    // Values lie as real, imaginary pairs. __restrict promises that the accumulators overlap
    // neither each other nor the inputs, which callers must respect.
    const float* __restrict l = reinterpret_cast<const float*>(hl);
    const float* __restrict r = reinterpret_cast<const float*>(hr);
    const float* __restrict s = reinterpret_cast<const float*>(x);
    float* __restrict al = reinterpret_cast<float*>(accL);
    float* __restrict ar = reinterpret_cast<float*>(accR);
    for (int i = 0; i < 2 * kBins; i += 2) {
      al[i] += l[i] * s[i] - l[i + 1] * s[i + 1];
      al[i + 1] += l[i + 1] * s[i] + l[i] * s[i + 1];
      ar[i] += r[i] * s[i] - r[i + 1] * s[i + 1];
      ar[i + 1] += r[i + 1] * s[i] + r[i] * s[i + 1];
    }
  }

  void Inverse(const Complex* acc, float* out) {
    // A complex-to-real transform destroys its input, so it runs on the scratch copy.
    std::copy(acc, acc + kBins, reinterpret_cast<Complex*>(spectrum_));
    fftwf_execute(inverse_);
    // Only the second half is free of wrap-around. FFTW leaves a round trip scaled by 1024;
    // dividing by kFft removes that and the 2 remains as gain, so a raw 512 becomes 1.0.
    for (int i = 0; i < kBlock; ++i) out[i] = time_[kBlock + i] * (2.0f / kFft);
  }

  int tailParts_ = 0;
  int fdlIdx_ = 0;
  int tailIdx_ = 0;
  // Scratch shared by Transform, TransformStream and Inverse; each must finish with it before the
  // next starts, so one object cannot process two blocks at once.
  float* time_ = nullptr;
  fftwf_complex* spectrum_ = nullptr;
  fftwf_plan forward_ = nullptr;
  fftwf_plan inverse_ = nullptr;
  fftwf_complex* fdl_ = nullptr;
  std::vector<Complex> head_, tail_, tailDl_;
  std::vector<float> history_;
};

void BM_QshFloorFftw(benchmark::State& state) {
  // Built outside the timed loop, so planning and filter transforms do not count towards the block
  // time.
  FloorConvolver floor(static_cast<int>(state.range(0)));
  const Input in;
  std::vector<float> left(kBlock), right(kBlock);
  for (auto _ : state) {
    floor.Process(in.ptr.data(), left.data(), right.data());
    benchmark::DoNotOptimize(left.data());
  }
  corvane_bench::SetAudioCounters(state, kBlock, kRate);
}
BENCHMARK(BM_QshFloorFftw)->Arg(2)->Arg(3);

// The names must match the registered benchmarks including the argument suffix, here room type 2.
CORVANE_BENCH_RATIO("QSH engine per block, room 2, over the fftw3f overlap-save floor", "BM_QshEngine/2",
                    "BM_QshFloorFftw/2");
CORVANE_BENCH_RATIO("QSH engine per block, room 3, over the fftw3f overlap-save floor", "BM_QshEngine/3",
                    "BM_QshFloorFftw/3");

}  // namespace
