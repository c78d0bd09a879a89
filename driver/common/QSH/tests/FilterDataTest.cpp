// The linked filter blob: its size, where each set lies, and that the data is usable sound.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ipp/fft.h"
#include "qsh/QshFilterData.h"
#include "qsh/QshFilterLayout.h"

namespace {

constexpr std::size_t kFilterSetBytes = 1482752;
constexpr std::size_t kCtcBytes = 5 * 512 * sizeof(float);
constexpr int kAllCodes[] = {24, 25, 29, 30, 31, 34, 35, 39, 40};

double Energy(const float* x, int n) {
  double e = 0.0;
  for (int i = 0; i < n; ++i) e += static_cast<double>(x[i]) * x[i];
  return e;
}

bool AllFinite(const float* x, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(x[i])) return false;
  return true;
}

TEST(QshFilterData, BlobHoldsTheFilterSetsThenTheCrosstalkTables) {
  EXPECT_EQ(QshFilterBlobBytes(), kFilterSetBytes + kCtcBytes);
  EXPECT_EQ(qsh_layout::kFilterSetFloats * sizeof(float), kFilterSetBytes);
  EXPECT_EQ(QshGetCtcTable(5), QshFilterBlob() + kFilterSetBytes / sizeof(float));
  EXPECT_EQ(QshGetCtcTable(30), QshFilterBlob() + kFilterSetBytes / sizeof(float) + 4 * 512);
}

struct Expected {
  int room, code;
  std::size_t head, tail;
  int tailLength;
};

// Offsets in floats, worked out by hand from the run order.
constexpr Expected kLayout[] = {
    {3, 24, 0, 40960, 7168},           {3, 39, 30720, 40960, 7168},
    {2, 24, 55296, 96256, 3072},       {2, 34, 75776, 96256, 3072},
    {1, 29, 112640, 143360, 3072},     {3, 25, 149504, 190464, 7168},
    {2, 30, 215040, 245760, 5120},     {2, 40, 235520, 245760, 5120},
    {1, 35, 276480, 296960, 3072},     {3, 31, 303104, 313344, 6144},
    {2, 31, 325632, 335872, 6144},     {1, 31, 348160, 358400, 6144},
};

TEST(QshFilterData, SetsLieWhereTheLayoutSays) {
  for (const Expected& e : kLayout) {
    SCOPED_TRACE(testing::Message() << "room " << e.room << " code " << e.code);
    QshFilterSet set{};
    ASSERT_TRUE(QshGetFilterSet(e.room, e.code, &set));
    EXPECT_EQ(set.head, QshFilterBlob() + e.head);
    EXPECT_EQ(set.tailLeft, QshFilterBlob() + e.tail);
    EXPECT_EQ(set.tailRight, set.tailLeft + e.tailLength);
    EXPECT_EQ(set.tailLength, e.tailLength);
  }
  EXPECT_EQ(qsh_layout::Locate(1, 31).tailLeft + 2 * 6144, qsh_layout::kFilterSetFloats);
}

TEST(QshFilterData, UnknownRoomOrCodeHasNoSet) {
  QshFilterSet set{};
  EXPECT_FALSE(QshGetFilterSet(0, 29, &set));
  EXPECT_FALSE(QshGetFilterSet(4, 29, &set));
  EXPECT_FALSE(QshGetFilterSet(2, 26, &set));
  EXPECT_FALSE(QshGetFilterSet(2, -1, &set));
  EXPECT_EQ(QshGetCtcTable(0), nullptr);
  EXPECT_EQ(QshGetCtcTable(25), nullptr);
}

TEST(QshFilterData, EverySetIsFiniteAndAudible) {
  for (int room = 1; room <= 3; ++room) {
    for (int code : kAllCodes) {
      SCOPED_TRACE(testing::Message() << "room " << room << " code " << code);
      QshFilterSet set{};
      ASSERT_TRUE(QshGetFilterSet(room, code, &set));
      for (int f = 0; f < 10; ++f) {
        EXPECT_TRUE(AllFinite(set.head + f * 1024, 1024));
        EXPECT_GT(Energy(set.head + f * 1024, 1024), 1e-4) << "head filter " << f;
      }
      EXPECT_TRUE(AllFinite(set.tailLeft, 2 * set.tailLength));
      EXPECT_GT(Energy(set.tailLeft, set.tailLength), 1e-4);
      EXPECT_GT(Energy(set.tailRight, set.tailLength), 1e-4);
    }
  }
  for (int code : qsh_layout::kCtcCodes) {
    const float* table = QshGetCtcTable(code);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(AllFinite(table, 512)) << code;
    EXPECT_GT(Energy(table, 256), 1e-2) << "direct " << code;
    EXPECT_GT(Energy(table + 256, 256), 1e-3) << "cross " << code;
  }
}

// Speakers on the left (streams 0 and 3) reach the left ear louder, those on the right the right.
TEST(QshFilterData, SpeakersSitOnTheirSide) {
  for (int code : kAllCodes) {
    QshFilterSet set{};
    ASSERT_TRUE(QshGetFilterSet(2, code, &set));
    for (int stream : {0, 3}) {
      const float* left = set.head + 2 * stream * 1024;
      EXPECT_GT(Energy(left, 1024), 2.0 * Energy(left + 1024, 1024)) << code << " stream " << stream;
    }
    for (int stream : {1, 4}) {
      const float* left = set.head + 2 * stream * 1024;
      EXPECT_GT(Energy(left + 1024, 1024), 2.0 * Energy(left, 1024)) << code << " stream " << stream;
    }
  }
}

// Share of a tail's energy in [from, from + len) relative to [0, len).
double Decay(const float* tail, int from, int len) { return Energy(tail + from, len) / Energy(tail, len); }

TEST(QshFilterData, SmallRoomTailsDieFasterAndEarsAreDecorrelated) {
  constexpr int kWindow = 1024;
  for (int code : {24, 25, 31}) {
    QshFilterSet small{}, large{};
    ASSERT_TRUE(QshGetFilterSet(1, code, &small));
    ASSERT_TRUE(QshGetFilterSet(3, code, &large));
    EXPECT_LT(Decay(small.tailLeft, kWindow, kWindow), Decay(large.tailLeft, kWindow, kWindow)) << code;
  }
  for (int room = 1; room <= 3; ++room) {
    for (int code : {24, 25, 31}) {
      QshFilterSet set{};
      ASSERT_TRUE(QshGetFilterSet(room, code, &set));
      double cross = 0.0;
      for (int i = 0; i < set.tailLength; ++i) cross += static_cast<double>(set.tailLeft[i]) * set.tailRight[i];
      const double norm = std::sqrt(Energy(set.tailLeft, set.tailLength) * Energy(set.tailRight, set.tailLength));
      EXPECT_LT(std::abs(cross / norm), 0.2) << "room " << room << " code " << code;
    }
  }
}

// The tail through a one-pole low-pass at `hz` (44.1 kHz), run forwards and backwards.
std::vector<double> LowBand(const float* tail, int length, double hz) {
  const double k = 1.0 - std::exp(-2.0 * 3.141592653589793 * hz / 44100.0);
  std::vector<double> out(tail, tail + length);
  for (int pass = 0; pass < 2; ++pass) {
    double state = 0.0;
    for (double& v : out) v = state += k * (v - state);
    std::reverse(out.begin(), out.end());
  }
  return out;
}

TEST(QshFilterData, EarsShareTheTailsLowestBand) {
  // Deep notes are heard alike at both ears in a room; a tail that differs there puts a centred
  // bass note on one side.
  for (int room = 1; room <= 3; ++room) {
    QshFilterSet set{};
    ASSERT_TRUE(QshGetFilterSet(room, 24, &set));
    const auto left = LowBand(set.tailLeft, set.tailLength, 80.0);
    const auto right = LowBand(set.tailRight, set.tailLength, 80.0);
    double cross = 0.0, l2 = 0.0, r2 = 0.0;
    for (size_t i = 0; i < left.size(); ++i) {
      cross += left[i] * right[i];
      l2 += left[i] * left[i];
      r2 += right[i] * right[i];
    }
    EXPECT_GT(cross / std::sqrt(l2 * r2), 0.9) << "room " << room;
  }
}

// ---- the bass each speaker gets ----------------------------------------------------------------

// Power spectrum of one speaker's response at one ear as the engine applies it: twice (the engine
// doubles its output) the head filter, then the tail from sample 1024.
class NearEarSpectrum {
 public:
  static constexpr int kOrder = 14;
  static constexpr int kPoints = 1 << kOrder;
  static constexpr double kBinHz = 44100.0 / kPoints;

  NearEarSpectrum() { ippsFFTInitAlloc_R_32f(&spec_, kOrder, IPP_FFT_NODIV_BY_ANY); }
  ~NearEarSpectrum() { ippsFFTFree_R_32f(spec_); }
  bool ok() const { return spec_ != nullptr; }

  void Load(const float* head, const float* tail, int tailLength) {
    std::vector<float> x(kPoints, 0.0f), perm(kPoints);
    for (int i = 0; i < 1024; ++i) x[i] = 2.0f * head[i];
    for (int i = 0; i < tailLength; ++i) x[1024 + i] = 2.0f * tail[i];
    ippsFFTFwd_RToPerm_32f(x.data(), perm.data(), spec_);
    power_.assign(kPoints / 2, 0.0);
    for (int k = 1; k < kPoints / 2; ++k)
      power_[k] = static_cast<double>(perm[2 * k]) * perm[2 * k] + static_cast<double>(perm[2 * k + 1]) * perm[2 * k + 1];
  }

  // Level in dB of the third octave around `hz`: the bins' power averaged over the band.
  double ThirdOctaveDb(double hz) const {
    const int from = static_cast<int>(std::ceil(hz * std::pow(2.0, -1.0 / 6.0) / kBinHz));
    const int to = static_cast<int>(std::floor(hz * std::pow(2.0, 1.0 / 6.0) / kBinHz));
    double sum = 0.0;
    for (int k = from; k <= to; ++k) sum += power_[k];
    return 10.0 * std::log10(sum / (to - from + 1));
  }

  // The mean of the third-octave levels from 500 Hz to 2 kHz.
  double MidLevelDb() const {
    constexpr double kCentres[] = {500.0, 630.0, 800.0, 1000.0, 1250.0, 1600.0, 2000.0};
    double sum = 0.0;
    for (double hz : kCentres) sum += ThirdOctaveDb(hz);
    return sum / std::size(kCentres);
  }

 private:
  IppsFFTSpec_R_32f* spec_ = nullptr;
  std::vector<double> power_;
};

// The measured head filters carry almost no bass, so below 150 Hz a speaker is heard through the
// room's low band. Smoothed to third octaves, every speaker's response at its near ear (both ears
// for the centre) stays within 6 dB of its 500 Hz - 2 kHz level from 40 to 150 Hz: no holes, no
// boom, in every room and layout.
TEST(QshFilterData, EverySpeakersBassStaysNearItsMidLevel) {
  struct NearEar {
    int stream, ear;
  };
  constexpr NearEar kNearEars[] = {{0, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {4, 1}};
  constexpr double kSpanDb = 6.0;
  constexpr double kLowHz = 40.0, kHighHz = 150.0;
  constexpr int kSteps = 24;  // about 1/12 octave apart
  NearEarSpectrum spectrum;
  ASSERT_TRUE(spectrum.ok());
  for (int room = 1; room <= 3; ++room) {
    for (int code : kAllCodes) {
      QshFilterSet set{};
      ASSERT_TRUE(QshGetFilterSet(room, code, &set));
      for (const NearEar& near : kNearEars) {
        SCOPED_TRACE(testing::Message() << "room " << room << " code " << code << " stream " << near.stream
                                        << " ear " << near.ear);
        spectrum.Load(set.head + (2 * near.stream + near.ear) * 1024, near.ear == 0 ? set.tailLeft : set.tailRight,
                      set.tailLength);
        const double mid = spectrum.MidLevelDb();
        for (int step = 0; step <= kSteps; ++step) {
          const double hz = kLowHz * std::pow(kHighHz / kLowHz, static_cast<double>(step) / kSteps);
          EXPECT_NEAR(spectrum.ThirdOctaveDb(hz), mid, kSpanDb) << hz << " Hz";
        }
      }
    }
  }
}

}  // namespace
