// Writes the headphone engine's filter blob from a measured HRTF set (SOFA file, 44.1 kHz):
// head filters (direct sound and first-order room reflections) per room type and speaker-angle
// code, a decorrelated room tail per room type, and the crosstalk-cancel tables. The output
// depends only on the SOFA file: every random choice comes from a fixed seed.
//
//   gen_qsh_filters <hrtf.sofa> <output.bin>

#include <mysofa.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "qsh/QshFilterLayout.h"

namespace {

using Signal = std::vector<double>;

constexpr double kRate = 44100.0;
constexpr int kHrirTaps = 512;
constexpr double kSpeedOfSound = 343.0;
constexpr double kEarHeight = 1.2;
constexpr double kPi = std::numbers::pi;

// The engine doubles its convolution output, so the head and tail filters are stored at half gain.
constexpr double kEngineOutputGain = 2.0;
// Reflections use the first part of the measured responses, faded out, so that a later
// reflection still fits into the 1024-tap head filter.
constexpr int kReflectionTaps = 256;
constexpr int kReflectionFade = 64;

// ---- measured responses ----------------------------------------------------------------------

struct EarPair {
  Signal left, right;
};

class Hrtf {
 public:
  ~Hrtf() {
    if (hrtf_ != nullptr) mysofa_free(hrtf_);
  }

  bool Load(const char* path) {
    int err = 0;
    hrtf_ = mysofa_load(path, &err);
    if (hrtf_ == nullptr || err != MYSOFA_OK) {
      std::fprintf(stderr, "gen_qsh_filters: cannot read %s (libmysofa error %d)\n", path, err);
      return false;
    }
    mysofa_tospherical(hrtf_);
    if (hrtf_->R != 2 || hrtf_->N != kHrirTaps || hrtf_->DataSamplingRate.elements < 1 ||
        hrtf_->DataSamplingRate.values[0] != kRate) {
      std::fprintf(stderr, "gen_qsh_filters: %s is not a two-ear set of %d taps at 44100 Hz\n", path,
                   kHrirTaps);
      return false;
    }
    return true;
  }

  // The measured pair nearest to the direction (degrees; azimuth counter-clockwise from the front,
  // so positive azimuths are on the left).
  EarPair Nearest(double azimuth, double elevation) const {
    unsigned best = 0;
    double bestCos = -2.0;
    const auto target = UnitVector(azimuth, elevation);
    for (unsigned m = 0; m < hrtf_->M; ++m) {
      const float* p = hrtf_->SourcePosition.values + 3 * m;
      const auto v = UnitVector(p[0], p[1]);
      const double c = v[0] * target[0] + v[1] * target[1] + v[2] * target[2];
      if (c > bestCos) bestCos = c, best = m;
    }
    const float* ir = hrtf_->DataIR.values + static_cast<std::size_t>(best) * 2 * kHrirTaps;
    return {Signal(ir, ir + kHrirTaps), Signal(ir + kHrirTaps, ir + 2 * kHrirTaps)};
  }

 private:
  static std::array<double, 3> UnitVector(double azimuth, double elevation) {
    const double a = azimuth * kPi / 180.0, e = elevation * kPi / 180.0;
    return {std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
  }

  MYSOFA_HRTF* hrtf_ = nullptr;
};

double Energy(const Signal& s) {
  double e = 0.0;
  for (double v : s) e += v * v;
  return e;
}

// ---- speaker layouts --------------------------------------------------------------------------

// Azimuths of the front pair and the surround pair (left side; the right side mirrors them).
struct Layout {
  double front;
  double surround;
};

constexpr double kSurroundVariant0 = 110.0;
constexpr double kSurroundVariant1 = 135.0;
constexpr double kSurroundSolo = 150.0;

Layout LayoutOf(int code) {
  if (code == qsh_layout::kSoloCode) return {30.0, kSurroundSolo};
  const int column = qsh_layout::CodeColumn(code);
  const double front = 25.0 + 5.0 * qsh_layout::CodeIndex(code);
  return {front, column == 0 ? kSurroundVariant0 : kSurroundVariant1};
}

// Stream azimuths in engine order: front left, front right, centre, surround left, surround right.
std::array<double, 5> StreamAzimuths(int code) {
  const Layout l = LayoutOf(code);
  return {l.front, -l.front, 0.0, l.surround, -l.surround};
}

// ---- rooms ------------------------------------------------------------------------------------

// A box around the listener (metres; x to the front, y to the left, z up from the floor), the
// speakers' distance from the listener and the walls' reflection factor.
struct Room {
  double back, front, right, left, height;
  double speakerDistance;
  double reflection;
  double tailEnergy;                // tail energy per ear, relative to the front speaker's direct sound
  std::array<double, 3> decaySec;   // reverberation time (60 dB) per column
};

const Room& RoomOf(int type) {
  static const Room kRooms[3] = {
      {-1.8, 2.2, -1.75, 1.75, 2.6, 1.2, 0.60, 0.10, {0.25, 0.30, 0.35}},  // 1: small
      {-3.0, 3.5, -2.5, 2.5, 3.0, 2.0, 0.55, 0.18, {0.45, 0.65, 0.55}},    // 2: medium
      {-5.5, 6.5, -4.5, 4.5, 5.0, 3.0, 0.50, 0.28, {0.90, 1.00, 0.80}},    // 3: large
  };
  return kRooms[type - 1];
}

struct Point {
  double x, y, z;
};

std::array<Point, 6> Images(const Room& room, const Point& s) {
  return {Point{2 * room.front - s.x, s.y, s.z}, Point{2 * room.back - s.x, s.y, s.z},
          Point{s.x, 2 * room.left - s.y, s.z},  Point{s.x, 2 * room.right - s.y, s.z},
          Point{s.x, s.y, -s.z},                 Point{s.x, s.y, 2 * room.height - s.z}};
}

Signal Truncated(const Signal& ir) {
  Signal out(ir.begin(), ir.begin() + kReflectionTaps);
  for (int i = 0; i < kReflectionFade; ++i) {
    const double w = 0.5 * (1.0 + std::cos(kPi * (i + 1) / kReflectionFade));
    out[kReflectionTaps - kReflectionFade + i] *= w;
  }
  return out;
}

void AddAt(Signal& dst, const Signal& src, int delay, double gain) {
  for (std::size_t i = 0; i < src.size() && delay + i < dst.size(); ++i) dst[delay + i] += gain * src[i];
}

// The ear pair of one speaker: its direct sound and the wall reflections that arrive within the
// head filter's length.
EarPair SpeakerResponse(const Hrtf& hrtf, const Room& room, double azimuth) {
  EarPair out{Signal(qsh_layout::kHeadTaps), Signal(qsh_layout::kHeadTaps)};
  const EarPair direct = hrtf.Nearest(azimuth, 0.0);
  AddAt(out.left, direct.left, 0, 1.0);
  AddAt(out.right, direct.right, 0, 1.0);
  const double a = azimuth * kPi / 180.0, d = room.speakerDistance;
  const Point speaker{d * std::cos(a), d * std::sin(a), kEarHeight};
  for (const Point& image : Images(room, speaker)) {
    const double dx = image.x, dy = image.y, dz = image.z - kEarHeight;
    const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
    const int delay = static_cast<int>(std::lround((r - d) / kSpeedOfSound * kRate));
    if (delay + kReflectionTaps > qsh_layout::kHeadTaps) continue;
    const EarPair ir = hrtf.Nearest(std::atan2(dy, dx) * 180.0 / kPi,
                                    std::atan2(dz, std::hypot(dx, dy)) * 180.0 / kPi);
    AddAt(out.left, Truncated(ir.left), delay, room.reflection * d / r);
    AddAt(out.right, Truncated(ir.right), delay, room.reflection * d / r);
  }
  return out;
}

// ---- room tails -------------------------------------------------------------------------------

class Random {  // splitmix64
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  double Uniform() {  // in [-1, 1)
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  }

 private:
  std::uint64_t state_;
};

constexpr double kTailSplitHz = 2000.0;
constexpr double kHighDecayFactor = 0.5;  // high frequencies die out twice as fast
// Below this the room's sound is one deterministic pulse that both ears share (RoomBass): at low
// frequencies the two ears of a real room hear nearly the same sound (the wavelength is long
// against the head); above it each ear has its own noise.
constexpr double kRoomBassHz = 400.0;
constexpr int kTailFadeIn = 128;
constexpr double kTailFadeOutShare = 0.25;
constexpr double kDecayPerSecond = 6.907755;  // ln(1000): 60 dB over one reverberation time

Signal Noise(int length, std::uint64_t seed) {
  Random random(seed);
  Signal out(length);
  for (double& v : out) v = random.Uniform();
  return out;
}

double OnePoleCoefficient(double hz) { return 1.0 - std::exp(-2.0 * kPi * hz / kRate); }

Signal Lowpass(Signal x, double hz) {
  const double k = OnePoleCoefficient(hz);
  double state = 0.0;
  for (double& v : x) v = state += k * (v - state);
  return x;
}

// The one-pole low-pass run forwards and backwards: no phase shift, so subtracting it from the
// signal leaves an exact complement.
Signal ZeroPhaseLowpass(Signal x, double hz) {
  x = Lowpass(std::move(x), hz);
  std::reverse(x.begin(), x.end());
  x = Lowpass(std::move(x), hz);
  std::reverse(x.begin(), x.end());
  return x;
}

// Decaying noise in two bands, starting where the head filter ends (1024 samples after the
// direct sound), faded in briefly and faded out over its last quarter. The ear's own noise is
// removed below kRoomBassHz: the room's low band there is deterministic (RoomBass), shared by
// both ears.
Signal Tail(int length, double decaySec, std::uint64_t earSeed) {
  const Signal earLow = Lowpass(Noise(length, earSeed), kTailSplitHz);
  const Signal earLowest = ZeroPhaseLowpass(earLow, kRoomBassHz);
  const Signal white = Noise(length, ~earSeed);
  const Signal whiteLow = Lowpass(white, kTailSplitHz);
  Signal out(length);
  for (int n = 0; n < length; ++n) {
    const double low = earLow[n] - earLowest[n];
    const double t = (qsh_layout::kHeadTaps + n) / kRate;
    out[n] = low * std::exp(-kDecayPerSecond * t / decaySec) +
             (white[n] - whiteLow[n]) * std::exp(-kDecayPerSecond * t / (decaySec * kHighDecayFactor));
  }
  for (int n = 0; n < kTailFadeIn; ++n) out[n] *= 0.5 * (1.0 - std::cos(kPi * n / kTailFadeIn));
  const int fade = static_cast<int>(length * kTailFadeOutShare);
  for (int n = 0; n < fade; ++n) out[length - fade + n] *= 0.5 * (1.0 + std::cos(kPi * (n + 1) / fade));
  return out;
}

// The room's low band: one smooth pulse at the start of the tail, the impulse response of two
// one-pole low-passes at kRoomBassHz (unit gain at low frequencies, -0.6 dB at 150 Hz). A noise
// tail's spectrum is random: read in third octaves its bass swings by 20 dB from one room to the
// next. The pulse's spectrum is flat through the bass, so every speaker's bass is the pulse's level.
Signal RoomBass(int length, double level) {
  Signal impulse(length, 0.0);
  impulse[0] = level;
  return Lowpass(Lowpass(std::move(impulse), kRoomBassHz), kRoomBassHz);
}

// Makes the taps sum to zero (no DC through the filter) by taking away a Hann window over the
// whole filter, scaled to the sum. The window's spectrum ends at twice the rate over the length,
// so the change stays below 86 Hz for a head filter (whose own bass is negligible there) and below
// 29 Hz for the shortest tail.
void RemoveDc(Signal& x) {
  const double n = static_cast<double>(x.size());
  auto hann = [n](std::size_t i) { return 0.5 * (1.0 - std::cos(2.0 * kPi * (static_cast<double>(i) + 0.5) / n)); };
  double sum = 0.0, windowSum = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) sum += x[i], windowSum += hann(i);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] -= sum / windowSum * hann(i);
}

std::uint64_t TailSeed(int room, int column, int ear) {
  return 0x51534854ull * 1000003ull + static_cast<std::uint64_t>(room * 100 + column * 10 + ear);
}

// ---- levels -----------------------------------------------------------------------------------

// Power of x's spectrum at `hz`.
double PowerAt(const Signal& x, double hz) {
  const std::complex<double> step = std::polar(1.0, -2.0 * kPi * hz / kRate);
  std::complex<double> rotor = 1.0, sum = 0.0;
  for (double v : x) sum += v * rotor, rotor *= step;
  return std::norm(sum);
}

// Level in dB of x in the third octave around `hz`: its power averaged over the band.
double ThirdOctaveDb(const Signal& x, double hz) {
  constexpr int kPoints = 8;
  double power = 0.0;
  for (int i = 0; i < kPoints; ++i) power += PowerAt(x, hz * std::pow(2.0, ((i + 0.5) / kPoints - 0.5) / 3.0));
  return 10.0 * std::log10(power / kPoints);
}

// A speaker's level at an ear: the mean of its third-octave levels from 500 Hz to 2 kHz.
double MidLevelDb(const Signal& x) {
  constexpr double kCentres[] = {500.0, 630.0, 800.0, 1000.0, 1250.0, 1600.0, 2000.0};
  double sum = 0.0;
  for (double hz : kCentres) sum += ThirdOctaveDb(x, hz);
  return sum / std::size(kCentres);
}

// ---- crosstalk cancellation -------------------------------------------------------------------

using Spectrum = std::vector<std::complex<double>>;
constexpr int kCtcFft = 1024;
constexpr int kCtcModellingDelay = 64;
constexpr double kCtcRegularisation = 0.05;
constexpr int kCtcFadeOut = 64;
constexpr double kCtcNormLowHz = 300.0, kCtcNormHighHz = 4000.0;

Spectrum Dft(const Signal& x, int sign) {
  Spectrum out(kCtcFft);
  for (int k = 0; k < kCtcFft; ++k) {
    std::complex<double> sum = 0.0;
    for (int n = 0; n < static_cast<int>(x.size()); ++n)
      sum += x[n] * std::polar(1.0, sign * 2.0 * kPi * ((static_cast<long>(k) * n) % kCtcFft) / kCtcFft);
    out[k] = sum;
  }
  return out;
}

Signal InverseDftReal(const Spectrum& X) {
  Signal out(kCtcFft);
  for (int n = 0; n < kCtcFft; ++n) {
    std::complex<double> sum = 0.0;
    for (int k = 0; k < kCtcFft; ++k)
      sum += X[k] * std::polar(1.0, 2.0 * kPi * ((static_cast<long>(k) * n) % kCtcFft) / kCtcFft);
    out[n] = sum.real() / kCtcFft;
  }
  return out;
}

// Regularised inverse with a modelling delay, cut to the stage's tap count.
Signal Inverse(const Spectrum& X) {
  Spectrum inv(kCtcFft);
  for (int k = 0; k < kCtcFft; ++k) {
    const double phase = -2.0 * kPi * k * kCtcModellingDelay / kCtcFft;
    inv[k] = std::conj(X[k]) / (std::norm(X[k]) + kCtcRegularisation) * std::polar(1.0, phase);
  }
  Signal taps = InverseDftReal(inv);
  taps.resize(qsh_layout::kCtcTaps);
  for (int i = 0; i < kCtcFadeOut; ++i)
    taps[qsh_layout::kCtcTaps - kCtcFadeOut + i] *= 0.5 * (1.0 + std::cos(kPi * (i + 1) / kCtcFadeOut));
  return taps;
}

// Both ears' responses to the left speaker of a pair at +-halfAngle, with their common lead removed
// and normalised to unit mean ipsilateral gain in the mid band.
EarPair CtcPlant(const Hrtf& hrtf, int halfAngle) {
  EarPair p = hrtf.Nearest(halfAngle, 0.0);
  std::size_t onset = 0;
  double peak = 0.0;
  for (double v : p.left) peak = std::max(peak, std::abs(v));
  while (onset < p.left.size() && std::abs(p.left[onset]) < 0.1 * peak) ++onset;
  onset = onset > 8 ? onset - 8 : 0;
  p.left.erase(p.left.begin(), p.left.begin() + onset);
  p.right.erase(p.right.begin(), p.right.begin() + onset);
  const Spectrum H = Dft(p.left, -1);
  double sum = 0.0;
  int count = 0;
  for (int k = 1; k < kCtcFft / 2; ++k) {
    const double hz = k * kRate / kCtcFft;
    if (hz >= kCtcNormLowHz && hz <= kCtcNormHighHz) sum += std::abs(H[k]), ++count;
  }
  for (double& v : p.left) v /= sum / count;
  for (double& v : p.right) v /= sum / count;
  return p;
}

// Direct taps then cross taps: sum filter = direct + cross inverts ipsi + contra, difference
// filter = direct - cross inverts ipsi - contra.
Signal CtcTable(const Hrtf& hrtf, int halfAngle) {
  const EarPair p = CtcPlant(hrtf, halfAngle);
  const Spectrum Hi = Dft(p.left, -1), Hc = Dft(p.right, -1);
  Spectrum S(kCtcFft), D(kCtcFft);
  for (int k = 0; k < kCtcFft; ++k) S[k] = Hi[k] + Hc[k], D[k] = Hi[k] - Hc[k];
  const Signal sumTaps = Inverse(S), diffTaps = Inverse(D);
  Signal table(qsh_layout::kCtcTableFloats);
  for (int i = 0; i < qsh_layout::kCtcTaps; ++i) {
    table[i] = 0.5 * (sumTaps[i] + diffTaps[i]);
    table[qsh_layout::kCtcTaps + i] = 0.5 * (sumTaps[i] - diffTaps[i]);
  }
  return table;
}

// ---- the blob ---------------------------------------------------------------------------------

class Blob {
 public:
  Blob() : data_(qsh_layout::kBlobFloats, 0.0f) {}
  void Put(std::size_t offset, const Signal& s) {
    for (std::size_t i = 0; i < s.size(); ++i) data_.at(offset + i) = static_cast<float>(s[i]);
  }
  // Written beside the target and renamed over it, so a failed run leaves no partial blob.
  bool Write(const std::string& path) const {
    const std::string temporary = path + ".tmp";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(data_.data(), sizeof(float), data_.size(), f) == data_.size();
    const bool closed = std::fclose(f) == 0;
    if (written && closed && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    std::remove(temporary.c_str());
    return false;
  }

 private:
  std::vector<float> data_;
};

// The ear nearer to each stream's speaker (0 left, 1 right); the centre is near to both.
struct NearEar {
  int stream, ear;
};
constexpr NearEar kNearEars[] = {{0, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {4, 1}};

struct Generator {
  const Hrtf& hrtf;
  Blob& blob;
  double gain;  // from measured level to stored level

  // A stream's ear pair as stored: scaled, with no DC.
  EarPair Head(int room, int code, int stream) const {
    EarPair pair = SpeakerResponse(hrtf, RoomOf(room), StreamAzimuths(code)[stream]);
    for (Signal* ear : {&pair.left, &pair.right}) {
      for (double& v : *ear) v *= gain;
      RemoveDc(*ear);
    }
    return pair;
  }

  void HeadSet(int room, int code) {
    const std::size_t base = qsh_layout::Locate(room, code).head;
    for (int stream = 0; stream < 5; ++stream) {
      const EarPair pair = Head(room, code, stream);
      blob.Put(base + (2 * stream) * qsh_layout::kHeadTaps, pair.left);
      blob.Put(base + (2 * stream + 1) * qsh_layout::kHeadTaps, pair.right);
    }
  }

  // The mean level (dB, stored units) of every speaker at its near ear, head filter then tail,
  // over the codes that share the tails.
  double MeanNearLevelDb(int room, std::span<const int> codes, const EarPair& tails) const {
    double sum = 0.0;
    int count = 0;
    for (int code : codes) {
      for (const NearEar& near : kNearEars) {
        const EarPair head = Head(room, code, near.stream);
        Signal response = near.ear == 0 ? head.left : head.right;
        const Signal& tail = near.ear == 0 ? tails.left : tails.right;
        response.insert(response.end(), tail.begin(), tail.end());
        sum += MidLevelDb(response);
        ++count;
      }
    }
    return sum / count;
  }

  // Both ears' tails: the ear's noise at the room's tail energy, then the room's low band at the
  // speakers' mean level, shared by both ears.
  void TailPair(int room, std::span<const int> codes, double directEnergy) {
    const qsh_layout::SetLocation at = qsh_layout::Locate(room, codes[0]);
    const int column = qsh_layout::CodeColumn(codes[0]);
    const Room& r = RoomOf(room);
    EarPair tails;
    for (int ear = 0; ear < 2; ++ear) {
      Signal tail = Tail(at.tailLength, r.decaySec[column], TailSeed(room, column, ear));
      const double scale = std::sqrt(r.tailEnergy * directEnergy / Energy(tail)) * gain;
      for (double& v : tail) v *= scale;
      (ear == 0 ? tails.left : tails.right) = std::move(tail);
    }
    const Signal bass = RoomBass(at.tailLength, std::pow(10.0, MeanNearLevelDb(room, codes, tails) / 20.0));
    for (Signal* tail : {&tails.left, &tails.right}) {
      for (int n = 0; n < at.tailLength; ++n) (*tail)[n] += bass[n];
      RemoveDc(*tail);
    }
    blob.Put(at.tailLeft, tails.left);
    blob.Put(at.tailLeft + at.tailLength, tails.right);
  }
};

int Run(const char* sofaPath, const char* outPath) {
  Hrtf hrtf;
  if (!hrtf.Load(sofaPath)) return 1;
  // One level for every set: the front speaker at 30 degrees reaches its own ear at gain 0.5,
  // the level of the plain stereo fold-down.
  const double directEnergy = Energy(hrtf.Nearest(30.0, 0.0).left);
  const double gain = 0.5 / std::sqrt(directEnergy) / kEngineOutputGain;
  Blob blob;
  Generator gen{hrtf, blob, gain};
  for (int room : qsh_layout::kRoomOrder) {
    for (const auto& codes : qsh_layout::kVariantCodes) {
      for (int code : codes) gen.HeadSet(room, code);
      gen.TailPair(room, codes, directEnergy);
    }
    constexpr int kSolo[] = {qsh_layout::kSoloCode};
    gen.HeadSet(room, qsh_layout::kSoloCode);
    gen.TailPair(room, kSolo, directEnergy);
  }
  for (int i = 0; i < 5; ++i)
    blob.Put(qsh_layout::kFilterSetFloats + i * qsh_layout::kCtcTableFloats,
             CtcTable(hrtf, qsh_layout::kCtcCodes[i]));
  if (!blob.Write(outPath)) {
    std::fprintf(stderr, "gen_qsh_filters: cannot write %s\n", outPath);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen_qsh_filters <hrtf.sofa> <output.bin>\n");
    return 2;
  }
  return Run(argv[1], argv[2]);
}
