#pragma once
// What the rate converters' tests and the converter benchmark measure a converter's quality with:
// a sine of known frequency fitted by least squares to a converter's output, and THD+N, everything
// but the fitted sine (images, aliases, noise, DC) against it, over the whole band.

#include <cmath>
#include <cstddef>
#include <numbers>

namespace dsp_testing {

struct SineFit {
  double amplitude;  // of the fitted sine
  double thdnDb;     // residual power over the sine's power
};

// Fits a sine at `hz` to `count` samples at `rate`, taken `stride` floats apart.
inline SineFit FitSine(const float* x, std::size_t count, std::size_t stride, double hz, double rate) {
  auto phase = [&](std::size_t n) { return 2.0 * std::numbers::pi * hz * static_cast<double>(n) / rate; };
  double ss = 0.0, cc = 0.0, sc = 0.0, ys = 0.0, yc = 0.0;
  for (std::size_t n = 0; n < count; ++n) {
    const double s = std::sin(phase(n)), c = std::cos(phase(n)), y = x[n * stride];
    ss += s * s, cc += c * c, sc += s * c, ys += y * s, yc += y * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  double residual = 0.0, fitted = 0.0;
  for (std::size_t n = 0; n < count; ++n) {
    const double fit = a * std::sin(phase(n)) + b * std::cos(phase(n));
    residual += (x[n * stride] - fit) * (x[n * stride] - fit);
    fitted += fit * fit;
  }
  return {std::hypot(a, b), 10.0 * std::log10(residual / fitted)};
}

}  // namespace dsp_testing
