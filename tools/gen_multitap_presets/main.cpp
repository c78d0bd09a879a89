// Writes the multi-tap delay effect's preset records (layout in dsp/MultiTapColumns.h) as one
// binary file of 32-bit floats, the records of every preset column back to back.
//
//   gen_multitap_presets <output file>
//
// The 48 kHz column carries the product's own values; the other columns derive from it at
// their own rates, and every column's source filters are designed here. See README.md.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "dsp/MultiTapColumns.h"

namespace {

using Floats = std::vector<double>;

// ---- the 48 kHz column, and what every column shares ----------------------------------------------

constexpr double kReferenceRate = 48000.0;
const double kReferenceDelays[multitap::kTaps] = {599, 871, 778, 1032};
const double kReferenceTapCoefficient[multitap::kTaps] = {0.38037, 0.33606, 0.35059, 0.31226};  // m = 2, both equal
const Floats kReferenceHighPass = {0.49066, -0.98126, 0.49066, 0.98102, -0.4816};
const Floats kInputMatrix = {-0.5517, 0.61895, 0.5517, 0.61895, 0.56515, 0.32965, 0.56515, 0.32965};
const Floats kSourceGains = {1.0, 1.0, 0.84066, 1.0, 0.84066, 0.82001, 0.82001, 0.90997, 1.0, 0.90997, 1.0};
const Floats kMidSide = {0.5, 0.5, 0.5, -0.5, 0.5, 0.5, 0.5, -0.5, 0.5, 0.5, 0.5, -0.5};
const Floats kMixLeft = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
const Floats kMixRight = {1.0, 1.0, -1.0, 1.0, -1.0, 1.0, -1.0};
const double kFeedbackRows[multitap::kTaps][multitap::kTaps] = {
    {-0.15247, -0.10034, 0.2981, 0.93689},
    {-0.90576, 0.21106, -0.36743, -0.00787},
    {0.0163, 0.8822, 0.46771, -0.0517},
    {-0.39508, -0.40875, 0.74658, -0.34564},
};

// Source filter lengths per column, in the order of multitap::kPresetColumns.
const std::vector<std::vector<std::size_t>> kFilterLengths = {
    {16, 16, 16, 20, 20, 18, 18},  // 48000
    {15, 15, 15, 19, 19, 17, 17},  // 44100
    {10, 10, 10, 13, 13, 12, 12},  // 32000
    {34, 34, 34, 42, 42, 38, 38},  // 96000
    {32, 32, 32, 40, 40, 36, 36},  // 88200
};

// Output filters, three coefficients per signal (now, one back, two back). The mixed signal gets
// the product's smoothing 0.5, 1, 0.5; the direct signals pass one sample late, aligned with its
// centre, the centre at -3 dB as in a plain fold-down.
const Floats kMixedOutput = {0.5, 1.0, 0.5};
const Floats kDirectOutput = {0.0, 1.0, 0.0};
const Floats kCentreOutput = {0.0, std::numbers::sqrt2 / 2.0, 0.0};

// ---- source filters -------------------------------------------------------------------------------
// A source filter is a sum of band-limited pulses, each a Gaussian centred at a delay, scaled so
// that its taps sum to the pulse's gain. Taps sit at 2, 4, ... 2L samples back.

struct Pulse {
  double gain;
  double delayMs;
  double widthMs;  // Gaussian sigma; -3 dB at about 0.1325 / sigma
};

// A mid/side pair: the crossfeed from the other side (c) and an early reflection on the same
// side (e); the mid filter is e + c and the side filter e - c, so that left = L e + R c.
struct PairDesign {
  Pulse crossfeed;
  Pulse reflection;
};

const Pulse kCentreReflection{0.10, 0.40, 0.033};
const PairDesign kFrontPair{{0.22, 0.26, 0.053}, {0.10, 0.55, 0.033}};
const PairDesign kSidePair{{0.16, 0.62, 0.088}, {0.08, 0.30, 0.033}};
const PairDesign kBackPair{{0.20, 0.50, 0.110}, {0.12, 0.62, 0.044}};

Floats PulseTaps(const Pulse& pulse, std::size_t length, double rate) {
  Floats taps(length);
  for (std::size_t k = 0; k < length; ++k) {
    const double ms = 1000.0 * static_cast<double>(2 * (k + 1)) / rate;
    const double z = (ms - pulse.delayMs) / pulse.widthMs;
    taps[k] = std::exp(-0.5 * z * z);
  }
  const double sum = std::accumulate(taps.begin(), taps.end(), 0.0);
  for (double& t : taps) t *= pulse.gain / sum;
  return taps;
}

Floats Combine(const Floats& a, const Floats& b, double sign) {
  Floats out(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] + sign * b[i];
  return out;
}

std::vector<Floats> SourceFilters(const std::vector<std::size_t>& lengths, double rate) {
  std::vector<Floats> filters{PulseTaps(kCentreReflection, lengths[0], rate)};
  const PairDesign* pairs[] = {&kFrontPair, &kSidePair, &kBackPair};
  for (std::size_t p = 0; p < 3; ++p) {
    const std::size_t length = lengths[1 + 2 * p];
    const Floats cross = PulseTaps(pairs[p]->crossfeed, length, rate);
    const Floats reflection = PulseTaps(pairs[p]->reflection, length, rate);
    filters.push_back(Combine(reflection, cross, +1.0));  // mid
    filters.push_back(Combine(reflection, cross, -1.0));  // side
  }
  return filters;
}

// ---- per-rate derivations -------------------------------------------------------------------------

// The 48 kHz high-pass is a second-order Butterworth-like section (RBJ form); its corner and Q are
// recovered from column 0's values and the same section is designed at the column's rate.
Floats HighPass(double rate) {
  if (rate == kReferenceRate) return kReferenceHighPass;
  const double a1 = 2.0 * kReferenceHighPass[3];
  const double a2 = 2.0 * kReferenceHighPass[4];
  const double alpha = (1.0 + a2) / (1.0 - a2);
  const double w0 = std::acos(a1 * (1.0 + alpha) / 2.0);
  const double corner = w0 * kReferenceRate / (2.0 * std::numbers::pi);
  const double q = std::sin(w0) / (2.0 * alpha);

  const double w = 2.0 * std::numbers::pi * corner / rate;
  const double al = std::sin(w) / (2.0 * q);
  const double a0 = 1.0 + al;
  const double b0 = (1.0 + std::cos(w)) / 2.0 / a0;
  return {b0 / 2.0, -2.0 * b0 / 2.0, b0 / 2.0, std::cos(w) / a0, -(1.0 - al) / a0 / 2.0};
}

// Tap delays scaled to the rate, rounded so that they total exactly `target`: rounded down first,
// then the largest fractions gain one (or the smallest lose one) until the total matches.
std::vector<long> TapDelays(double rate, long target) {
  std::vector<double> exact(multitap::kTaps);
  std::vector<long> delay(multitap::kTaps);
  for (std::size_t k = 0; k < multitap::kTaps; ++k) {
    exact[k] = kReferenceDelays[k] * rate / kReferenceRate;
    delay[k] = static_cast<long>(std::floor(exact[k]));
  }
  std::vector<std::size_t> order(multitap::kTaps);
  std::iota(order.begin(), order.end(), 0);
  auto fraction = [&](std::size_t k) { return exact[k] - static_cast<double>(delay[k]); };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return fraction(a) > fraction(b); });
  long missing = target - std::accumulate(delay.begin(), delay.end(), 0L);
  for (std::size_t i = 0; missing > 0; ++i, --missing) ++delay[order[i % order.size()]];
  for (std::size_t i = 0; missing < 0; ++i, ++missing) --delay[order[order.size() - 1 - i % order.size()]];
  return delay;
}

long DelayTotal(const multitap::Column& column, const std::vector<std::size_t>& lengths) {
  long fixed = 1 + static_cast<long>(multitap::kTaps * column.coefficientsPerTap) +
               static_cast<long>(multitap::kTaps * multitap::kHighPassPositions) + 2 * multitap::kOutputPositions;
  for (std::size_t length : lengths) fixed += static_cast<long>(2 * length + 1);
  return static_cast<long>(column.lineLength) - fixed;
}

// ---- the record -----------------------------------------------------------------------------------

Floats Record(const multitap::Column& column, const std::vector<std::size_t>& lengths) {
  const double rate = column.sampleRate;
  const std::size_t m = column.coefficientsPerTap;
  const std::vector<long> delays = TapDelays(rate, DelayTotal(column, lengths));
  Floats r;
  auto append = [&r](const Floats& values) { r.insert(r.end(), values.begin(), values.end()); };
  for (std::size_t k = 0; k < multitap::kTaps; ++k) {
    r.push_back(static_cast<double>(delays[k]));
    // The tap's total gain (2 x the 48 kHz coefficient) spread evenly over its m coefficients.
    for (std::size_t j = 0; j < m; ++j) r.push_back(2.0 * kReferenceTapCoefficient[k] / static_cast<double>(m));
  }
  append(kInputMatrix);
  append(HighPass(rate));
  append(kSourceGains);
  append(kMidSide);
  for (const Floats& taps : SourceFilters(lengths, rate)) {
    r.push_back(static_cast<double>(taps.size()));
    append(taps);
  }
  append(kMixLeft);
  append(kMixRight);
  for (int side = 0; side < 2; ++side) {
    append(kMixedOutput);
    append(kCentreOutput);
    for (int direct = 0; direct < 3; ++direct) append(kDirectOutput);
  }
  for (std::size_t k = 0; k < multitap::kTaps; ++k) {
    append(Floats(kFeedbackRows[k], kFeedbackRows[k] + multitap::kTaps));
    // The offset of the next row: this tap's d + m. After the last row the same value again,
    // which the effect does not read.
    r.push_back(static_cast<double>(delays[k] + static_cast<long>(m)));
  }
  return r;
}

bool Write(const char* path, const std::vector<float>& blob) {
  const std::string temp = std::string(path) + ".tmp";
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  bool ok = file != nullptr && std::fwrite(blob.data(), sizeof(float), blob.size(), file) == blob.size();
  if (file != nullptr) ok = std::fclose(file) == 0 && ok;
  if (ok) ok = std::rename(temp.c_str(), path) == 0;
  if (!ok) {
    std::fprintf(stderr, "gen_multitap_presets: cannot write %s\n", path);
    std::remove(temp.c_str());
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_multitap_presets <output file>\n");
    return 2;
  }
  std::vector<float> blob;
  std::size_t index = 0;
  for (const multitap::Column& column : multitap::kPresetColumns) {
    const Floats record = Record(column, kFilterLengths[index++]);
    for (double v : record) blob.push_back(static_cast<float>(v));
  }
  return Write(argv[1], blob) ? 0 : 1;
}
