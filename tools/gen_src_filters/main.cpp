// Designs the rate converters' low-pass filters and writes them as one binary file of 32-bit
// floats in the layout of dsp/SrcFilterLayout.h.
//
//   gen_src_filters <output file>      writes the filters
//   gen_src_filters --report           prints the measured responses instead
//
// Every filter is a Kaiser-windowed sinc. See README.md for the cut-off and window choices.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/SrcFilterLayout.h"

namespace {

using Taps = std::vector<double>;

// One design: its length, its cut-off in Hz at the given prototype rate, and the window shape.
struct Design {
  const char* name;
  std::size_t taps;
  std::size_t phases;     // polyphase rows (the interpolation factor of the prototype)
  double prototypeRate;   // Hz, for the 44.1 kHz family
  double cutoffHz;        // centre of the transition band
  double kaiserBeta;
  double lowNyquistHz;    // the lower of the two rates' Nyquist frequencies
};

constexpr double kNyquist441 = 22050.0;
// Integer stages: cut-off at 96% of the lower rate's Nyquist frequency, beta 6 (about 60 dB).
constexpr double kIntegerCutoff = 0.96;
constexpr double kIntegerBeta = 6.0;

// 147:160 banks, a Kaiser design from a stop-band edge and an attenuation. Only 20 or 24 taps a
// phase: at 100 dB the transition band is 12.8 to 14.1 kHz wide, so it cannot end below 22.05 kHz
// without giving up most of the rejection. It ends at 28 kHz instead: upward, the images of tones
// up to 16.1 kHz (at 44.1 kHz - f) are the ones that fold back below 20 kHz (to f + 3.9 kHz), and
// they lie above 28 kHz; downward, every tone up to 20 kHz has its image (at 48 kHz - f) above
// 28 kHz. What the transition band lets through lands above 20 kHz, or comes from tones above it.
constexpr double kBankStopHz = 28000.0;
constexpr double kBankAttenuationDb = 100.0;

// Kaiser's formulas: the window's beta for an attenuation, and the transition width that
// `tapsPerPhase` taps at `inputRate` allow for it.
constexpr double KaiserBeta(double attenuationDb) { return 0.1102 * (attenuationDb - 8.7); }

constexpr double KaiserTransitionHz(double attenuationDb, std::size_t tapsPerPhase, double inputRate) {
  return (attenuationDb - 7.95) / (2.285 * 2.0 * std::numbers::pi * static_cast<double>(tapsPerPhase)) * inputRate;
}

// The cut-off (centre of the transition band) of a bank whose stop band starts at kBankStopHz.
constexpr double BankCutoffHz(std::size_t tapsPerPhase, double inputRate) {
  return kBankStopHz - 0.5 * KaiserTransitionHz(kBankAttenuationDb, tapsPerPhase, inputRate);
}

const Design kX2{"factor 2", srcfilters::kX2Taps, 2, 2 * 44100.0, kIntegerCutoff * kNyquist441,
                 kIntegerBeta, kNyquist441};
const Design kX4{"factor 4", srcfilters::kX4Taps, 4, 4 * 44100.0, kIntegerCutoff * kNyquist441,
                 kIntegerBeta, kNyquist441};
const Design kUp{"147:160 up", srcfilters::kUpPhases * srcfilters::kUpTaps, srcfilters::kUpPhases,
                 srcfilters::kUpPhases * 44100.0, BankCutoffHz(srcfilters::kUpTaps, 44100.0),
                 KaiserBeta(kBankAttenuationDb), kNyquist441};
const Design kDown{"160:147 down", srcfilters::kDownPhases * srcfilters::kDownTaps, srcfilters::kDownPhases,
                   srcfilters::kDownPhases * 48000.0, BankCutoffHz(srcfilters::kDownTaps, 48000.0),
                   KaiserBeta(kBankAttenuationDb), kNyquist441};

// Zeroth-order modified Bessel function of the first kind, by its power series.
double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 64 && term > 1e-17 * sum; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

double Sinc(double x) {
  if (std::fabs(x) < 1e-12) return 1.0;
  return std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

Taps Prototype(const Design& d) {
  const double fc = d.cutoffHz / d.prototypeRate;  // cycles per prototype sample
  const double centre = 0.5 * static_cast<double>(d.taps - 1);
  const double norm = BesselI0(d.kaiserBeta);
  Taps h(d.taps);
  for (std::size_t n = 0; n < d.taps; ++n) {
    const double t = (static_cast<double>(n) - centre) / centre;  // -1 .. 1
    const double window = BesselI0(d.kaiserBeta * std::sqrt(std::max(0.0, 1.0 - t * t))) / norm;
    h[n] = 2.0 * fc * Sinc(2.0 * fc * (static_cast<double>(n) - centre)) * window;
  }
  return h;
}

// Scales every polyphase branch (taps p, p + phases, ...) to sum `branchSum`, so that the DC
// level is exact whichever phase an output falls on. Mirror branches get the same scale, so a
// symmetric prototype stays symmetric.
void NormaliseBranches(Taps& h, std::size_t phases, double branchSum) {
  for (std::size_t p = 0; p < phases; ++p) {
    double sum = 0.0;
    for (std::size_t n = p; n < h.size(); n += phases) sum += h[n];
    for (std::size_t n = p; n < h.size(); n += phases) h[n] *= branchSum / sum;
  }
}

// The integer stages' filter: branches sum to 1/factor, the whole filter to 1.0.
Taps IntegerFilter(const Design& d) {
  Taps h = Prototype(d);
  NormaliseBranches(h, d.phases, 1.0 / static_cast<double>(d.phases));
  return h;
}

// A bank in stored order: row p holds prototype taps p + phases*k, oldest input first.
Taps Bank(const Design& d) {
  Taps h = Prototype(d);
  NormaliseBranches(h, d.phases, 1.0);
  const std::size_t perPhase = d.taps / d.phases;
  Taps rows(d.taps);
  for (std::size_t p = 0; p < d.phases; ++p)
    for (std::size_t i = 0; i < perPhase; ++i) rows[p * perPhase + i] = h[p + d.phases * (perPhase - 1 - i)];
  return rows;
}

// ---- report ------------------------------------------------------------------------------------

double GainDb(const Taps& h, double cyclesPerSample, double dcGain) {
  double re = 0.0, im = 0.0;
  for (std::size_t n = 0; n < h.size(); ++n) {
    const double w = -2.0 * std::numbers::pi * cyclesPerSample * static_cast<double>(n);
    re += h[n] * std::cos(w);
    im += h[n] * std::sin(w);
  }
  return 20.0 * std::log10(std::max(1e-30, std::hypot(re, im) / dcGain));
}

void Report(const Design& d) {
  Taps h = Prototype(d);
  NormaliseBranches(h, d.phases, 1.0);
  double dc = 0.0;
  for (double v : h) dc += v;
  auto gain = [&](double hz) { return GainDb(h, hz / d.prototypeRate, dc); };
  double pass = 0.0, oneDb = 0.0, half = 0.0;
  for (double hz = 10.0; half == 0.0; hz += 10.0) {
    const double g = gain(hz);
    if (pass == 0.0 && g < -0.1) pass = hz;
    if (oneDb == 0.0 && g < -1.0) oneDb = hz;
    if (g < -3.0) half = hz;
  }
  auto worstFrom = [&](double fromHz) {
    double worst = -300.0;
    for (double hz = fromHz; hz < 0.5 * d.prototypeRate; hz += 25.0) worst = std::max(worst, gain(hz));
    return worst;
  };
  std::printf("%-13s %4zu taps, %3zu phases, cut-off %.0f Hz, beta %.2f: -0.1 dB at %.0f Hz, -1 dB at %.0f Hz, "
              "-3 dB at %.0f Hz, worst gain from 24 kHz %.1f dB, from 28 kHz %.1f dB\n",
              d.name, d.taps, d.phases, d.cutoffHz, d.kaiserBeta, pass, oneDb, half, worstFrom(24000.0),
              worstFrom(28000.0));
}

bool Write(const char* path) {
  std::vector<float> blob;
  blob.reserve(srcfilters::kTotalFloats);
  for (const Taps& part : {IntegerFilter(kX2), IntegerFilter(kX4), Bank(kUp), Bank(kDown)})
    for (double v : part) blob.push_back(static_cast<float>(v));
  if (blob.size() != srcfilters::kTotalFloats) {
    std::fprintf(stderr, "gen_src_filters: layout mismatch (%zu floats)\n", blob.size());
    return false;
  }
  const std::string temp = std::string(path) + ".tmp";
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "gen_src_filters: cannot write %s\n", temp.c_str());
    return false;
  }
  const bool written = std::fwrite(blob.data(), sizeof(float), blob.size(), file) == blob.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || std::rename(temp.c_str(), path) != 0) {
    std::fprintf(stderr, "gen_src_filters: cannot write %s\n", path);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--report") == 0) {
    for (const Design* d : {&kX2, &kX4, &kUp, &kDown}) Report(*d);
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_src_filters <output file> | --report\n");
    return 2;
  }
  return Write(argv[1]) ? 0 : 1;
}
