#include "dsp/DspPow.h"

#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr int kPowersOfTwo = 16;        // 2^0 ... 2^15
constexpr int kTenthSteps = 200;        // 10^(k/200), k = 0 ... 200

const std::array<double, kPowersOfTwo>& PowersOfTwo() {
  static const auto table = [] {
    std::array<double, kPowersOfTwo> t{};
    for (int k = 0; k < kPowersOfTwo; ++k) t[k] = std::ldexp(1.0, k);
    return t;
  }();
  return table;
}

const std::array<double, kTenthSteps + 1>& FractionalPowersOfTen() {
  static const auto table = [] {
    std::array<double, kTenthSteps + 1> t{};
    for (int k = 0; k <= kTenthSteps; ++k) t[k] = std::pow(10.0, static_cast<double>(k) / kTenthSteps);
    return t;
  }();
  return table;
}

// Rounds to nearest with halves away from zero.
double RoundHalfAway(double value) { return std::round(value); }

float PowerOfTwo(double exponent) {
  const double n = RoundHalfAway(exponent);
  if (n >= 0 && n < kPowersOfTwo) return static_cast<float>(PowersOfTwo()[static_cast<int>(n)]);
  // Outside the table the exact power is returned: 0 or infinity once beyond the float range.
  constexpr double kFloatExponentLimit = 160;
  if (n > kFloatExponentLimit) return std::numeric_limits<float>::infinity();
  if (n < -kFloatExponentLimit) return 0.0f;
  return static_cast<float>(std::ldexp(1.0, static_cast<int>(n)));
}

float PowerOfTen(double exponent) {
  const double whole = std::trunc(exponent);
  double result;
  double steps;  // whole powers of ten still to apply
  bool multiply;
  if (exponent >= 0) {
    result = FractionalPowersOfTen()[static_cast<int>(RoundHalfAway((exponent - whole) * kTenthSteps))];
    steps = whole;
    multiply = true;
  } else {
    result = FractionalPowersOfTen()[static_cast<int>(RoundHalfAway((exponent - whole + 1) * kTenthSteps))];
    steps = 1 - whole;
    multiply = false;
  }
  // Stops as soon as the result has left the float range, so huge exponents cost no long loop.
  constexpr double kFloatMax = std::numeric_limits<float>::max();
  for (; steps > 0 && result != 0 && result <= kFloatMax; --steps) result = multiply ? result * 10.0 : result / 10.0;
  if (result > kFloatMax) return std::numeric_limits<float>::infinity();
  if (steps > 0) result = 0;  // dividing on would only reach zero
  return static_cast<float>(result);
}

}  // namespace

float DspPow(double base, double exponent) {
  if (std::isnan(exponent)) return std::numeric_limits<float>::quiet_NaN();
  if (base == 2.0) return PowerOfTwo(exponent);
  if (base == 10.0) return PowerOfTen(exponent);
  return 0.0f;
}
