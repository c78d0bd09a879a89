// Real FFT: packed spectrum layout and scaling against a direct DFT in double, round trips, and
// the description's life cycle.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "ipp/fft.h"
#include "kernel/irql.h"

namespace {

using Vec = std::vector<Ipp32f>;

// Default transform size: order 10 gives 1024 samples.
constexpr int kOrder = 10;
constexpr int kN = 1 << kOrder;

// The seed fixes the sequence, so equal arguments give equal vectors within a run and a failure
// can be repeated.
Vec Noise(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<Ipp32f> dist(-1.0f, 1.0f);
  Vec v(n);
  for (Ipp32f& x : v) x = dist(rng);
  return v;
}

// Direct DFT, written out in the packed layout.
std::vector<double> ReferencePacked(const Vec& x) {
  // The length must be even and at least 2, because bin n / 2 is stored on its own below. The
  // callers pass powers of two.
  const int n = static_cast<int>(x.size());
  // Sums x[t] * e^(-2*pi*i*k*t/n) and returns one part of it. The minus sign in the angle is what
  // makes a positive sine come out with a negative imaginary part.
  auto bin = [&](int k, bool imaginary) {
    double sum = 0.0;
    for (int t = 0; t < n; ++t) {
      const double angle = -2.0 * std::numbers::pi * k * t / n;
      sum += x[t] * (imaginary ? std::sin(angle) : std::cos(angle));
    }
    return sum;
  };
  std::vector<double> packed(n);
  // For real input, bins 0 and n / 2 have no imaginary part, so their two real values share the
  // first two slots. The bins between follow as real and imaginary pairs. For n = 8 the order is
  // re0, re4, re1, im1, re2, im2, re3, im3.
  packed[0] = bin(0, false);
  packed[1] = bin(n / 2, false);
  for (int k = 1; k < n / 2; ++k) {
    packed[2 * k] = bin(k, false);
    packed[2 * k + 1] = bin(k, true);
  }
  return packed;
}

// Owns a description for the length of a test.
class Spec {
 public:
  // EXPECT is used because gtest's ASSERT macros return from the function and cannot be used in a
  // constructor. A failed creation is therefore reported but does not stop the test.
  explicit Spec(int order = kOrder, int flag = IPP_FFT_DIV_INV_BY_N) {
    EXPECT_EQ(ippsFFTInitAlloc_R_32f(&spec_, order, flag), ippStsNoErr);
  }
  ~Spec() { EXPECT_EQ(ippsFFTFree_R_32f(spec_), ippStsNoErr); }
  // A copy would hold the same pointer, and both destructors would free it.
  Spec(const Spec&) = delete;
  Spec& operator=(const Spec&) = delete;

  // The output is sized from the input, so x must hold exactly 2^order values for the order this
  // object was made with.
  Vec Forward(const Vec& x) {
    Vec y(x.size());
    EXPECT_EQ(ippsFFTFwd_RToPerm_32f(x.data(), y.data(), spec_), ippStsNoErr);
    return y;
  }
  Vec Inverse(const Vec& x) {
    Vec y(x.size());
    EXPECT_EQ(ippsFFTInv_PermToR_32f(x.data(), y.data(), spec_), ippStsNoErr);
    return y;
  }
  // Lends the pointer for direct calls; the object still frees it, so callers must not.
  IppsFFTSpec_R_32f* get() { return spec_; }

 private:
  IppsFFTSpec_R_32f* spec_ = nullptr;
};

TEST(IppFft, ForwardMatchesDirectDftInPackedLayout) {
  // Order 1 is the edge case: two samples, and a spectrum of just the two real slots with no
  // pairs.
  for (int order : {1, 2, 3, 6, kOrder}) {
    SCOPED_TRACE(order);
    const Vec x = Noise(1 << order, order);
    Spec spec(order);
    const Vec y = spec.Forward(x);
    const std::vector<double> expected = ReferencePacked(x);
    for (size_t i = 0; i < y.size(); ++i) ASSERT_NEAR(y[i], expected[i], 1e-3) << "index " << i;
  }
}

struct ToneCase {
  const char* name;
  std::function<double(int t)> signal;
  int index;     // the one non-zero entry of the packed spectrum
  double value;  // its value
};

TEST(IppFft, PureTonesLandInTheirSlots) {
  const double w = 2.0 * std::numbers::pi / kN;
  // A cosine at bin k lands in slot 2k and a sine in slot 2k + 1, each with magnitude N / 2 = 512.
  // The constant and the alternating signal add up in full to N = 1024. Bin 511 is the last one
  // with a pair, so its sine reaches the last slot, 1023.
  const std::vector<ToneCase> cases = {
      {"constant", [](int) { return 1.0; }, 0, kN},
      {"half the rate", [](int t) { return t % 2 == 0 ? 1.0 : -1.0; }, 1, kN},
      {"cosine bin 1", [&](int t) { return std::cos(w * t); }, 2, kN / 2},
      {"cosine bin 5", [&](int t) { return std::cos(5 * w * t); }, 10, kN / 2},
      {"sine bin 3", [&](int t) { return std::sin(3 * w * t); }, 7, -kN / 2},
      {"sine bin 511", [&](int t) { return std::sin(511 * w * t); }, 1023, -kN / 2},
  };
  Spec spec;
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(c.name);
    Vec x(kN);
    for (int t = 0; t < kN; ++t) x[t] = static_cast<Ipp32f>(c.signal(t));
    const Vec y = spec.Forward(x);
    for (int i = 0; i < kN; ++i) ASSERT_NEAR(y[i], i == c.index ? c.value : 0.0, 2e-3) << "index " << i;
    // The inverse brings the tone back at its own level: scaled by 1/N.
    const Vec back = spec.Inverse(y);
    for (int t = 0; t < kN; ++t) ASSERT_NEAR(back[t], x[t], 1e-5) << "sample " << t;
  }
}

TEST(IppFft, InverseMatchesDirectInverseDft) {
  const Vec packed = Noise(kN, 20);
  Spec spec;
  const Vec x = spec.Inverse(packed);
  // Checking each seventh sample shortens the slow direct sum. The step is odd, so both even and
  // odd t are visited, which the alternating term below depends on.
  for (int t = 0; t < kN; t += 7) {
    // Slot 1 holds bin N / 2, whose wave is +1 at even and -1 at odd samples. Like bin 0 it has no
    // mirrored partner and counts once.
    double sum = packed[0] + packed[1] * (t % 2 == 0 ? 1.0 : -1.0);
    for (int k = 1; k < kN / 2; ++k) {
      const double angle = 2.0 * std::numbers::pi * k * t / kN;
      // Each of these bins stands for itself and its conjugate at N - k. Their sum is twice the
      // real part, re * cos - im * sin.
      sum += 2.0 * (packed[2 * k] * std::cos(angle) - packed[2 * k + 1] * std::sin(angle));
    }
    ASSERT_NEAR(x[t], sum / kN, 1e-5) << "sample " << t;
  }
}

TEST(IppFft, InPlaceEqualsOutOfPlace) {
  const Vec x = Noise(kN, 21);
  Spec spec;
  const Vec spectrum = spec.Forward(x);
  Vec buffer = x;
  ASSERT_EQ(ippsFFTFwd_RToPerm_32f(buffer.data(), buffer.data(), spec.get()), ippStsNoErr);
  // Exact equality is asked for: sharing one buffer must not change a single value. The round trip
  // back to x is lossy and gets a tolerance instead.
  EXPECT_EQ(buffer, spectrum);
  ASSERT_EQ(ippsFFTInv_PermToR_32f(buffer.data(), buffer.data(), spec.get()), ippStsNoErr);
  EXPECT_EQ(buffer, spec.Inverse(spectrum));
  for (int t = 0; t < kN; ++t) ASSERT_NEAR(buffer[t], x[t], 1e-5);
}

struct FlagCase {
  int flag;
  double forwardScale;
  double inverseScale;
};

TEST(IppFft, FlagsChooseTheScaling) {
  const double n = kN;
  const FlagCase cases[] = {
      {IPP_FFT_DIV_INV_BY_N, 1.0, 1.0 / n},
      {IPP_FFT_DIV_FWD_BY_N, 1.0 / n, 1.0},
      {IPP_FFT_DIV_BY_SQRTN, 1.0 / std::sqrt(n), 1.0 / std::sqrt(n)},
      {IPP_FFT_NODIV_BY_ANY, 1.0, 1.0},
  };
  const Vec x = Noise(kN, 22);
  // The unscaled transform is the reference; the other flags must differ from it by a constant
  // factor alone.
  Spec plain(kOrder, IPP_FFT_NODIV_BY_ANY);
  // The same noise is used as a signal and as a packed spectrum. Any real values form a valid
  // packed spectrum, so the inverse needs no matching forward pass.
  const Vec forward = plain.Forward(x), inverse = plain.Inverse(x);
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.flag);
    Spec spec(kOrder, c.flag);
    const Vec f = spec.Forward(x), i = spec.Inverse(x);
    for (int k = 0; k < kN; ++k) {
      ASSERT_NEAR(f[k], forward[k] * c.forwardScale, 1e-4);
      ASSERT_NEAR(i[k], inverse[k] * c.inverseScale, 1e-4);
    }
  }
}

TEST(IppFft, BadArguments) {
  // The pointer starts as its own address, simply a value that is not null, so that the check
  // after the first failing call proves it was cleared.
  IppsFFTSpec_R_32f* spec = reinterpret_cast<IppsFFTSpec_R_32f*>(&spec);
  EXPECT_EQ(ippsFFTInitAlloc_R_32f(&spec, 0, IPP_FFT_DIV_INV_BY_N), ippStsFftOrderErr);
  EXPECT_EQ(spec, nullptr);
  // With order 0 above and kIppFftMaxOrder + 1 below, this covers both sides of the accepted
  // range.
  EXPECT_EQ(ippsFFTInitAlloc_R_32f(&spec, -1, IPP_FFT_DIV_INV_BY_N), ippStsFftOrderErr);
  EXPECT_EQ(ippsFFTInitAlloc_R_32f(&spec, kIppFftMaxOrder + 1, IPP_FFT_DIV_INV_BY_N), ippStsFftOrderErr);
  EXPECT_EQ(ippsFFTInitAlloc_R_32f(&spec, kOrder, 3), ippStsFftFlagErr);
  EXPECT_EQ(ippsFFTInitAlloc_R_32f(nullptr, kOrder, IPP_FFT_DIV_INV_BY_N), ippStsNullPtrErr);
  EXPECT_EQ(ippsFFTFree_R_32f(nullptr), ippStsNullPtrErr);

  Spec good;
  Vec x(kN, 1.0f), y(kN, 7.0f);
  EXPECT_EQ(ippsFFTFwd_RToPerm_32f(nullptr, y.data(), good.get()), ippStsNullPtrErr);
  EXPECT_EQ(ippsFFTFwd_RToPerm_32f(x.data(), nullptr, good.get()), ippStsNullPtrErr);
  EXPECT_EQ(ippsFFTInv_PermToR_32f(x.data(), y.data(), nullptr), ippStsNullPtrErr);
  // A zero-filled block is passed off as a description. Both transform and free must answer
  // ippStsContextMatchErr; the vector still owns the memory.
  std::vector<Ipp8u> garbage(4096, 0);
  auto* foreign = reinterpret_cast<IppsFFTSpec_R_32f*>(garbage.data());
  EXPECT_EQ(ippsFFTFwd_RToPerm_32f(x.data(), y.data(), foreign), ippStsContextMatchErr);
  EXPECT_EQ(ippsFFTFree_R_32f(foreign), ippStsContextMatchErr);
  // The forward calls above were given y, so its untouched 7.0 shows that they failed before
  // writing.
  EXPECT_EQ(y, Vec(kN, 7.0f));
}

using IppFftDeathTest = testing::Test;

// Planning waits on a lock and allocates outside the pool: never on the audio path.
TEST_F(IppFftDeathTest, DescriptionsAreNotMadeAtDispatchLevel) {
  // The block runs in a child process that is expected to die, so the raised IRQL does not reach
  // the other tests. The text is matched against the child's error output. gtest runs suites whose
  // names end in DeathTest first, before other tests start threads.
  EXPECT_DEATH(
      {
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        IppsFFTSpec_R_32f* spec = nullptr;
        ippsFFTInitAlloc_R_32f(&spec, kOrder, IPP_FFT_DIV_INV_BY_N);
      },
      "ippsFFTInitAlloc_R_32f at DISPATCH_LEVEL");
}

// Descriptions made and freed on several threads at once: the planner is shared.
TEST(IppFft, DescriptionsCanBeMadeOnSeveralThreadsAtOnce) {
  constexpr int kThreads = 4, kRounds = 25;
  const Vec x = Noise(kN, 23);
  Vec expected;
  {
    Spec spec;
    expected = spec.Forward(x);
  }
  // Each thread writes its own element, so the counts need no lock. They are read after the joins.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it. The rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // Even threads use order 10 and odd ones order 9, so two sizes are planned at the same
        // time. Odd threads just make and free: x has 1024 samples, which does not suit their
        // 512-point description.
        Spec spec(kOrder - t % 2);
        if (t % 2 == 0 && spec.Forward(x) != expected) ++mismatches[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

}  // namespace
