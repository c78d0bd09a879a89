// Single-rate and multi-rate FIR filters against direct convolution, and the continuity of their
// delay lines across calls.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "ipp/fir.h"

namespace {

using Vec = std::vector<Ipp32f>;

// Values lie between -1 and 1 and depend only on the seed and length, so taps and signals with
// different seeds differ but stay the same from run to run.
Vec Noise(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<Ipp32f> dist(-1.0f, 1.0f);
  Vec v(n);
  for (Ipp32f& x : v) x = dist(rng);
  return v;
}

// A state buffer from the layer's own allocator, freed at scope end.
struct Buffer {
  // The size comes from a GetStateSize call for the same filter. The allocation is not checked
  // here; a null would show up as a failing Init.
  explicit Buffer(int bytes) : data(ippsMalloc_8u(bytes)) {}
  ~Buffer() { ippsFree(data); }
  // Copying is off because two owners would free the same memory.
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  Ipp8u* data;
};

// ---- single-rate ------------------------------------------------------------------------------

// y[n] = sum taps[k] x[n-k], with `history` (oldest first) before x[0].
std::vector<double> Convolve(const Vec& taps, const Vec& history, const Vec& x) {
  // History and input are joined into one signal, so that x[n] is all[n + offset]. With taps {1,
  // 2}, history {3} and x {4}, y[0] = 1 * 4 + 2 * 3 = 10.
  Vec all = history;
  all.insert(all.end(), x.begin(), x.end());
  const size_t offset = history.size();
  std::vector<double> y(x.size());
  // The bound k <= n + offset stops at the oldest known sample, which treats anything earlier as
  // silence and keeps the unsigned index from wrapping below zero.
  for (size_t n = 0; n < x.size(); ++n)
    for (size_t k = 0; k < taps.size() && k <= n + offset; ++k) y[n] += double(taps[k]) * all[n + offset - k];
  return y;
}

class FirSr {
 public:
  // The buffer must exist before Init runs in the body, so its size is queried in the initialiser
  // list. A null delay starts the filter from silence.
  FirSr(const Vec& taps, const Ipp32f* delay = nullptr) : buffer_(StateSize(taps)) {
    EXPECT_EQ(ippsFIRSRInit_32f(taps.data(), int(taps.size()), delay, buffer_.data, &state_), ippStsNoErr);
  }
  Vec Run(const Vec& x) {
    Vec y(x.size());
    EXPECT_EQ(ippsFIRSR_32f(x.data(), y.data(), int(x.size()), state_), ippStsNoErr);
    return y;
  }
  IppsFIRSRState_32f* state() { return state_; }

 private:
  // Static because it runs while the members are still being built, so it must not depend on the
  // object.
  static int StateSize(const Vec& taps) {
    int size = 0;
    EXPECT_EQ(ippsFIRSRGetStateSize_32f(int(taps.size()), &size), ippStsNoErr);
    return size;
  }
  // Holds the memory that Init turns into a state. state_ is not freed on its own; releasing the
  // buffer ends it.
  Buffer buffer_;
  IppsFIRSRState_32f* state_ = nullptr;
};

TEST(IppFirSr, BlockFilteringMatchesDirectConvolution) {
  // The lengths run from a single gain to 256 taps. The 700 samples outlast the longest filter, so
  // the later outputs depend on nothing but the given input.
  for (int tapsLen : {1, 2, 7, 66, 256}) {
    SCOPED_TRACE(tapsLen);
    const Vec taps = Noise(tapsLen, 1), x = Noise(700, 2);
    FirSr fir(taps);
    const Vec y = fir.Run(x);
    const std::vector<double> expected = Convolve(taps, {}, x);
    for (size_t n = 0; n < x.size(); ++n) ASSERT_NEAR(y[n], expected[n], 2e-5) << "sample " << n;
  }
}

TEST(IppFirSr, OneSampleAndSplitCallsEqualOneBlock) {
  const Vec taps = Noise(33, 3), x = Noise(500, 4);
  // Three filters share the taps but each has its own delay line, so none sees samples fed to
  // another.
  FirSr whole(taps), single(taps), split(taps);
  const Vec expected = whole.Run(x);

  Vec bySample(x.size());
  for (size_t n = 0; n < x.size(); ++n)
    ASSERT_EQ(ippsFIRSROne_32f(x[n], &bySample[n], single.state()), ippStsNoErr);
  // The match must be exact, which means the one-sample path has to give the same float results as
  // the block path, not just close ones.
  EXPECT_EQ(bySample, expected);

  Vec pieces;
  // The pieces hold 1, 31, 1, 267 and 200 samples, some shorter and some longer than the 33 taps.
  // Each begins where the last ended, so the delay line must carry the missing samples over. The
  // explicit pair in the first entry sets the type of the list.
  for (auto [begin, end] : {std::pair{0, 1}, {1, 32}, {32, 33}, {33, 300}, {300, 500}}) {
    const Vec part = split.Run(Vec(x.begin() + begin, x.begin() + end));
    pieces.insert(pieces.end(), part.begin(), part.end());
  }
  EXPECT_EQ(pieces, expected);
}

TEST(IppFirSr, DelayLineStandsForEarlierInput) {
  // Nine taps reach back eight samples, so the history holds tapsLen - 1 values, oldest first.
  const Vec taps = Noise(9, 5), history = Noise(8, 6), x = Noise(40, 7);
  FirSr fir(taps, history.data());
  const Vec y = fir.Run(x);
  const std::vector<double> expected = Convolve(taps, history, x);
  for (size_t n = 0; n < x.size(); ++n) EXPECT_NEAR(y[n], expected[n], 1e-5) << "sample " << n;

  // Clearing the delay line gives the output of a fresh filter.
  ASSERT_EQ(ippsFIRSRSetDlyLine_32f(fir.state(), nullptr), ippStsNoErr);
  // fir still carries the end of x from the run above. If the null delay line did not clear it,
  // its first eight outputs would differ from those of the fresh filter.
  FirSr fresh(taps);
  EXPECT_EQ(fir.Run(x), fresh.Run(x));
}

TEST(IppFirSr, InPlaceEqualsOutOfPlace) {
  const Vec taps = Noise(17, 8), x = Noise(100, 9);
  FirSr a(taps), b(taps);
  Vec inPlace = x;
  // Source and destination are the same buffer, so the filter must keep the inputs it still needs
  // before overwriting them.
  ASSERT_EQ(ippsFIRSR_32f(inPlace.data(), inPlace.data(), 100, b.state()), ippStsNoErr);
  EXPECT_EQ(inPlace, a.Run(x));
}

TEST(IppFirSr, BadArguments) {
  const Vec taps(4, 0.25f);
  int size = 0;
  EXPECT_EQ(ippsFIRSRGetStateSize_32f(0, &size), ippStsFIRLenErr);
  EXPECT_EQ(ippsFIRSRGetStateSize_32f(4, nullptr), ippStsNullPtrErr);
  ASSERT_EQ(ippsFIRSRGetStateSize_32f(4, &size), ippStsNoErr);
  Buffer buffer(size);
  IppsFIRSRState_32f* state = nullptr;
  EXPECT_EQ(ippsFIRSRInit_32f(nullptr, 4, nullptr, buffer.data, &state), ippStsNullPtrErr);
  EXPECT_EQ(ippsFIRSRInit_32f(taps.data(), -1, nullptr, buffer.data, &state), ippStsFIRLenErr);
  EXPECT_EQ(ippsFIRSRInit_32f(taps.data(), 4, nullptr, nullptr, &state), ippStsNullPtrErr);
  // state was passed to each failing Init and must not have been set by any of them.
  EXPECT_EQ(state, nullptr);

  // A buffer that was never initialised is not taken for a state.
  std::vector<Ipp8u> garbage(size, 0);
  auto* foreign = reinterpret_cast<IppsFIRSRState_32f*>(garbage.data());
  Ipp32f x = 1.0f, y = 0.0f;
  EXPECT_EQ(ippsFIRSR_32f(&x, &y, 1, foreign), ippStsContextMatchErr);
  EXPECT_EQ(ippsFIRSROne_32f(x, &y, nullptr), ippStsNullPtrErr);

  // A valid state is needed from here on, otherwise the calls below could fail because of the
  // state and not because of the argument under test.
  ASSERT_EQ(ippsFIRSRInit_32f(taps.data(), 4, nullptr, buffer.data, &state), ippStsNoErr);
  EXPECT_EQ(ippsFIRSR_32f(&x, &y, 0, state), ippStsSizeErr);
  EXPECT_EQ(ippsFIRSR_32f(nullptr, &y, 1, state), ippStsNullPtrErr);
  EXPECT_EQ(ippsFIRSROne_32f(x, nullptr, state), ippStsNullPtrErr);
  EXPECT_EQ(y, 0.0f);
}

// ---- multi-rate -------------------------------------------------------------------------------

struct MrGeometry {
  // up and down are the rate factors, at least 1. Each phase is an offset below its factor:
  // upPhase places the input sample within its group of up slots, downPhase picks which of each
  // down results is kept.
  int tapsLen, up, upPhase, down, downPhase;
};

// Zero-stuff x (with `history` before it) by up at upPhase, convolve, keep every down-th sample
// from downPhase: outputs 0 .. count-1.
std::vector<double> ZeroStuffConvolveDecimate(const Vec& taps, const MrGeometry& g, const Vec& history,
                                              const Vec& x, size_t count) {
  // Signed, because input indices below zero address the history and unsigned arithmetic would
  // wrap.
  const long long past = static_cast<long long>(history.size());
  auto input = [&](long long m) -> double {
    if (m < -past || m >= static_cast<long long>(x.size())) return 0.0;
    // Index -1 is the newest history sample, at history[past - 1], and -past the oldest. Anything
    // outside both ranges was already returned as zero.
    return m < 0 ? history[m + past] : x[m];
  };
  std::vector<double> y(count);
  for (size_t j = 0; j < count; ++j) {
    // Position of output j on the up-sampled time line, before decimation. With down 3 and
    // downPhase 2, outputs 0, 1, 2 sit at 2, 5, 8.
    const long long t = static_cast<long long>(j) * g.down + g.downPhase;
    for (long long k = 0; k < g.tapsLen; ++k) {
      // With up 2, upPhase 1 and t = 2, tap 0 gives 1 and is skipped, tap 1 gives 0 and meets
      // x[0], tap 2 gives -1 and is skipped. Negative multiples of up also leave remainder 0 and
      // divide exactly, so -2 leads to index -1, the newest history sample.
      const long long stuffed = t - k - g.upPhase;  // index into the zero-stuffed signal, less the phase
      if (stuffed % g.up != 0) continue;
      y[j] += taps[k] * input(stuffed / g.up);
    }
  }
  return y;
}

class FirMr {
 public:
  FirMr(const Vec& taps, const MrGeometry& g, const Ipp32f* delay = nullptr)
      : g_(g), buffer_(StateSize(g)) {
    EXPECT_EQ(ippsFIRMRInit_32f(taps.data(), g.tapsLen, g.up, g.upPhase, g.down, g.downPhase, delay,
                                buffer_.data, &state_),
              ippStsNoErr);
  }
  // numIters iterations over the next numIters * down samples of x from `pos`.
  Vec Run(const Vec& x, size_t pos, int numIters) {
    // An iteration consumes down inputs and produces up outputs: 150 iterations at up 3, down 2
    // read 300 samples and write 450. The caller must make sure x has numIters * down samples from
    // pos on; this is not checked.
    Vec y(static_cast<size_t>(numIters) * g_.up);
    EXPECT_EQ(ippsFIRMR_32f(x.data() + pos, y.data(), numIters, state_), ippStsNoErr);
    return y;
  }
  IppsFIRMRState_32f* state() { return state_; }

 private:
  // Phases do not enter the size, just the length and the two factors. As in FirSr, it is static
  // because it runs during member initialisation.
  static int StateSize(const MrGeometry& g) {
    int size = 0;
    EXPECT_EQ(ippsFIRMRGetStateSize_32f(g.tapsLen, g.up, g.down, &size), ippStsNoErr);
    return size;
  }
  MrGeometry g_;
  Buffer buffer_;
  IppsFIRMRState_32f* state_ = nullptr;
};

// Besides plain factors of 2 and 4, the list has nonzero phases, both factors above 1, and lengths
// that are no multiple of up. {3, 4, 2, 1, 0} has fewer taps than up, so one output in four meets
// no input and must be zero. {1, 1, 0, 1, 0} is a bare gain.
const MrGeometry kGeometries[] = {
    {66, 2, 0, 1, 0},  {66, 1, 0, 2, 0},  {132, 4, 0, 1, 0}, {132, 1, 0, 4, 0}, {66, 2, 1, 1, 0},
    {66, 1, 0, 2, 1},  {132, 4, 3, 1, 0}, {31, 3, 1, 2, 1},  {5, 2, 1, 3, 2},   {1, 1, 0, 1, 0},
    {7, 5, 4, 3, 0},   {3, 4, 2, 1, 0},
};

TEST(IppFirMr, MatchesZeroStuffConvolveAndDecimate) {
  constexpr int kIters = 150;
  for (const MrGeometry& g : kGeometries) {
    SCOPED_TRACE(testing::Message() << g.tapsLen << " taps, up " << g.up << "/" << g.upPhase << ", down "
                                    << g.down << "/" << g.downPhase);
    // The input is exactly as long as the iterations consume. The last output lies below position
    // kIters * up * down, so the reference needs no sample past the end of x either.
    const Vec taps = Noise(g.tapsLen, 10), x = Noise(kIters * g.down, 11);
    FirMr fir(taps, g);
    const Vec y = fir.Run(x, 0, kIters);
    const std::vector<double> expected = ZeroStuffConvolveDecimate(taps, g, {}, x, y.size());
    for (size_t j = 0; j < y.size(); ++j) ASSERT_NEAR(y[j], expected[j], 2e-5) << "output " << j;
  }
}

TEST(IppFirMr, SplitCallsEqualOneCall) {
  for (const MrGeometry& g : kGeometries) {
    SCOPED_TRACE(testing::Message() << g.tapsLen << " taps, " << g.up << "/" << g.down);
    const Vec taps = Noise(g.tapsLen, 12), x = Noise(100 * g.down, 13);
    FirMr whole(taps, g), split(taps, g);
    const Vec expected = whole.Run(x, 0, 100);
    Vec pieces;
    int done = 0;
    // The counts add up to the 100 iterations of the whole run, and done turns them into the input
    // offset by multiplying with down.
    for (int iters : {1, 2, 30, 1, 66}) {
      const Vec part = split.Run(x, static_cast<size_t>(done) * g.down, iters);
      pieces.insert(pieces.end(), part.begin(), part.end());
      done += iters;
    }
    EXPECT_EQ(pieces, expected);
  }
}

TEST(IppFirMr, DelayLineStandsForEarlierInput) {
  for (const MrGeometry& g : kGeometries) {
    SCOPED_TRACE(testing::Message() << g.tapsLen << " taps, " << g.up << "/" << g.down);
    const Vec taps = Noise(g.tapsLen, 14), x = Noise(20 * g.down, 15);
    // The history is counted in input samples, not up-sampled ones, so its length depends on up as
    // well as on tapsLen.
    const Vec history = Noise(ippsFIRMRDlyLineLen(g.tapsLen, g.up), 16);
    FirMr fir(taps, g, history.data());
    const Vec y = fir.Run(x, 0, 20);
    const std::vector<double> expected = ZeroStuffConvolveDecimate(taps, g, history, x, y.size());
    for (size_t j = 0; j < y.size(); ++j) ASSERT_NEAR(y[j], expected[j], 2e-5) << "output " << j;

    // The filter has already run over x, so equality with a fresh one shows that the null pointer
    // wiped what that run left behind.
    ASSERT_EQ(ippsFIRMRSetDlyLine_32f(fir.state(), nullptr), ippStsNoErr);
    FirMr fresh(taps, g);
    EXPECT_EQ(fir.Run(x, 0, 20), fresh.Run(x, 0, 20));
  }
}

// A filter with unity gain at 0 Hz passes a constant at unity after up-sampling by U when the
// output is multiplied by U, and after down-sampling as it is: the level rule of the converters.
TEST(IppFirMr, ConstantKeepsItsLevelOnceThePipelineIsFull) {
  const MrGeometry converterStages[] = {{66, 2, 0, 1, 0}, {66, 1, 0, 2, 0}, {132, 4, 0, 1, 0}, {132, 1, 0, 4, 0}};
  for (const MrGeometry& g : converterStages) {
    SCOPED_TRACE(testing::Message() << g.up << "/" << g.down);
    // Equal taps that add up to 1. With up 2, 33 of the 66 taps meet a sample, so 0.5 comes out as
    // 0.5 * 33 / 66 = 0.25 and the factor up restores it. With up 1 all taps meet one and the
    // level stays.
    const Vec taps(g.tapsLen, 1.0f / g.tapsLen);
    FirMr fir(taps, g);
    const Vec y = fir.Run(Vec(200 * g.down, 0.5f), 0, 200);
    // The first outputs are lower while the delay line still holds zeros, so just the last 20 are
    // compared.
    for (size_t j = y.size() - 20; j < y.size(); ++j) EXPECT_NEAR(y[j] * g.up, 0.5f, 1e-5);
  }
}

TEST(IppFirMr, BadArguments) {
  const Vec taps(8, 0.125f);
  int size = 0;
  EXPECT_EQ(ippsFIRMRGetStateSize_32f(0, 2, 1, &size), ippStsFIRLenErr);
  EXPECT_EQ(ippsFIRMRGetStateSize_32f(8, 0, 1, &size), ippStsFIRMRFactorErr);
  EXPECT_EQ(ippsFIRMRGetStateSize_32f(8, 1, 0, &size), ippStsFIRMRFactorErr);
  EXPECT_EQ(ippsFIRMRGetStateSize_32f(8, 2, 1, nullptr), ippStsNullPtrErr);
  // Sized for 8 taps, up 2, down 2, the geometry of the Init calls below that use this buffer.
  ASSERT_EQ(ippsFIRMRGetStateSize_32f(8, 2, 2, &size), ippStsNoErr);
  Buffer buffer(size);
  IppsFIRMRState_32f* state = nullptr;
  // A phase must be from 0 to its factor less one: here upPhase equals up, and in the next call
  // downPhase is negative.
  EXPECT_EQ(ippsFIRMRInit_32f(taps.data(), 8, 2, 2, 2, 0, nullptr, buffer.data, &state), ippStsFIRMRPhaseErr);
  EXPECT_EQ(ippsFIRMRInit_32f(taps.data(), 8, 2, 0, 2, -1, nullptr, buffer.data, &state), ippStsFIRMRPhaseErr);
  EXPECT_EQ(ippsFIRMRInit_32f(taps.data(), 8, 0, 0, 2, 0, nullptr, buffer.data, &state), ippStsFIRMRFactorErr);
  EXPECT_EQ(ippsFIRMRInit_32f(nullptr, 8, 2, 0, 2, 0, nullptr, buffer.data, &state), ippStsNullPtrErr);
  EXPECT_EQ(state, nullptr);

  std::vector<Ipp8u> garbage(size, 0);
  // Two inputs and two outputs are what one iteration with up 2 and down 2 reads and writes.
  Ipp32f x[2] = {1.0f, 1.0f}, y[2] = {0.0f, 0.0f};
  EXPECT_EQ(ippsFIRMR_32f(x, y, 1, reinterpret_cast<IppsFIRMRState_32f*>(garbage.data())),
            ippStsContextMatchErr);
  ASSERT_EQ(ippsFIRMRInit_32f(taps.data(), 8, 2, 1, 2, 1, nullptr, buffer.data, &state), ippStsNoErr);
  EXPECT_EQ(ippsFIRMR_32f(x, y, 0, state), ippStsSizeErr);
  EXPECT_EQ(ippsFIRMR_32f(x, nullptr, 1, state), ippStsNullPtrErr);
  EXPECT_EQ(ippsFIRMRSetDlyLine_32f(nullptr, nullptr), ippStsNullPtrErr);
  // y was handed to the calls that failed on the foreign state and on the zero count, and neither
  // may have written to it.
  EXPECT_EQ(y[0] + y[1], 0.0f);
}

}  // namespace
