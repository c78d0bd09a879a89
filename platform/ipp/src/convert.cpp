// Sample conversions between integer PCM and float.

#include "ipp/convert.h"

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "internal.h"

using ipp_internal::CheckArgs;

namespace {

constexpr int kPackedBytes = 3;
constexpr double kMin24 = -8388608.0;
constexpr double kMax24 = 8388607.0;

double ScaleOf(int scaleFactor) { return std::ldexp(1.0, -scaleFactor); }

bool IsRoundMode(IppRoundMode mode) { return mode == ippRndZero || mode == ippRndNear; }

// Rounding per mode. Ties go to the even neighbour; when the processor already rounds to nearest
// (the usual state, and what the processing pass sets) the hardware instruction does it.
enum class Rounding { Zero, NearestHardware, NearestSoftware };

Rounding RoundingFor(IppRoundMode mode) {
  if (mode == ippRndZero) return Rounding::Zero;
  return std::fegetround() == FE_TONEAREST ? Rounding::NearestHardware : Rounding::NearestSoftware;
}

// Callers convert the result to an integer type, and that conversion truncates; values are within
// the target's range by then.
template <Rounding R, typename Work>
Work Round(Work v) {
  if constexpr (R == Rounding::Zero) {
    return v;
  } else if constexpr (R == Rounding::NearestHardware) {
    // Adding and removing 1.5 * 2^(mantissa bits) leaves no fraction bits; the addition rounds to
    // nearest even. Valid while |v| < 2^(mantissa bits - 1), which the saturation guarantees.
    constexpr Work kShifter = std::is_same_v<Work, float> ? Work(12582912.0) : Work(6755399441055744.0);
    return (v + kShifter) - kShifter;  // not folded: floating-point addition is not associative
  } else {
    Work r = std::floor(v + Work(0.5));
    if (r - v == Work(0.5) && std::fmod(r, Work(2)) != 0) r -= 1;
    return r;
  }
}

// Scaled, saturated into [lo, hi], then rounded. `Work` holds every value of the target exactly:
// float for 16-bit samples (twice the vector width), double beyond. Selects rather than branches:
// audio is random to a branch predictor.
template <Rounding R, typename Work>
Work ToInteger(Ipp32f sample, Work scale, Work lo, Work hi) {
  Work v = static_cast<Work>(sample) * scale;
  v = v == v ? v : Work(0);  // NaN
  v = v < lo ? lo : v;
  v = v > hi ? hi : v;
  return Round<R>(v);
}

// Calls body.template operator()<R>() with the rounding chosen once for the whole vector.
template <typename Body>
void WithRounding(IppRoundMode mode, Body&& body) {
  switch (RoundingFor(mode)) {
    case Rounding::Zero: body.template operator()<Rounding::Zero>(); break;
    case Rounding::NearestHardware: body.template operator()<Rounding::NearestHardware>(); break;
    case Rounding::NearestSoftware: body.template operator()<Rounding::NearestSoftware>(); break;
  }
}

template <typename Int>
IppStatus FloatToInt(const Ipp32f* pSrc, Int* pDst, int len, IppRoundMode mode, int scaleFactor) {
  if (const IppStatus status = CheckArgs(len, pSrc, pDst); status != ippStsNoErr) return status;
  if (!IsRoundMode(mode)) return ippStsRoundModeErr;
  using Work = std::conditional_t<sizeof(Int) <= 2, float, double>;
  const Work scale = static_cast<Work>(ScaleOf(scaleFactor));
  constexpr Work lo = std::numeric_limits<Int>::min();
  constexpr Work hi = std::numeric_limits<Int>::max();
  WithRounding(mode, [&]<Rounding R>() {
    for (int i = 0; i < len; ++i) pDst[i] = static_cast<Int>(ToInteger<R, Work>(pSrc[i], scale, lo, hi));
  });
  return ippStsNoErr;
}

template <typename Int>
IppStatus IntToFloat(const Int* pSrc, Ipp32f* pDst, int len, double scale) {
  if (const IppStatus status = CheckArgs(len, pSrc, pDst); status != ippStsNoErr) return status;
  for (int i = 0; i < len; ++i) pDst[i] = static_cast<Ipp32f>(static_cast<double>(pSrc[i]) * scale);
  return ippStsNoErr;
}

std::size_t PackedOffset(int index) { return static_cast<std::size_t>(index) * kPackedBytes; }

std::int32_t Unpack24(const Ipp8u* p) {
  const std::uint32_t bits = p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
  constexpr std::uint32_t kSignBit = 0x800000;
  return static_cast<std::int32_t>(bits ^ kSignBit) - static_cast<std::int32_t>(kSignBit);
}

void Pack24(std::int32_t value, Ipp8u* p) {
  const auto bits = static_cast<std::uint32_t>(value);
  p[0] = static_cast<Ipp8u>(bits);
  p[1] = static_cast<Ipp8u>(bits >> 8);
  p[2] = static_cast<Ipp8u>(bits >> 16);
}

}  // namespace

IppStatus ippsConvert_16s32f_Sfs(const Ipp16s* pSrc, Ipp32f* pDst, int len, int scaleFactor) {
  return IntToFloat(pSrc, pDst, len, ScaleOf(scaleFactor));
}

IppStatus ippsConvert_32s32f_Sfs(const Ipp32s* pSrc, Ipp32f* pDst, int len, int scaleFactor) {
  return IntToFloat(pSrc, pDst, len, ScaleOf(scaleFactor));
}

IppStatus ippsConvert_32s32f(const Ipp32s* pSrc, Ipp32f* pDst, int len) {
  return IntToFloat(pSrc, pDst, len, 1.0);
}

IppStatus ippsConvert_24s32f(const Ipp8u* pSrc, Ipp32f* pDst, int len) {
  if (const IppStatus status = CheckArgs(len, pSrc, pDst); status != ippStsNoErr) return status;
  for (int i = 0; i < len; ++i) pDst[i] = static_cast<Ipp32f>(Unpack24(pSrc + PackedOffset(i)));
  return ippStsNoErr;
}

IppStatus ippsConvert_32f16s_Sfs(const Ipp32f* pSrc, Ipp16s* pDst, int len, IppRoundMode rndMode,
                                 int scaleFactor) {
  return FloatToInt(pSrc, pDst, len, rndMode, scaleFactor);
}

IppStatus ippsConvert_32f32s_Sfs(const Ipp32f* pSrc, Ipp32s* pDst, int len, IppRoundMode rndMode,
                                 int scaleFactor) {
  return FloatToInt(pSrc, pDst, len, rndMode, scaleFactor);
}

IppStatus ippsConvert_32f24s_Sfs(const Ipp32f* pSrc, Ipp8u* pDst, int len, IppRoundMode rndMode,
                                 int scaleFactor) {
  if (const IppStatus status = CheckArgs(len, pSrc, pDst); status != ippStsNoErr) return status;
  if (!IsRoundMode(rndMode)) return ippStsRoundModeErr;
  const double scale = ScaleOf(scaleFactor);
  WithRounding(rndMode, [&]<Rounding R>() {
    for (int i = 0; i < len; ++i)
      Pack24(static_cast<std::int32_t>(ToInteger<R, double>(pSrc[i], scale, kMin24, kMax24)), pDst + PackedOffset(i));
  });
  return ippStsNoErr;
}
