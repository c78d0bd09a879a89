#pragma once
// Layout of the rate-converter filter blob: four filters of 32-bit floats, back to back, in this
// order. The generator under tools/gen_src_filters writes it; the rate stages read it. Only
// standard types here, so that the generator can include this header without the kernel layer.
//
// - the factor-2 low-pass: kX2Taps taps, symmetric, sum 1.0;
// - the factor-4 low-pass: kX4Taps taps, symmetric, sum 1.0;
// - the 147:160 upward bank (44.1 kHz family to 48 kHz family): kUpPhases rows of kUpTaps;
// - the 160:147 downward bank: kDownPhases rows of kDownTaps.
// Each bank row sums to 1.0 and is stored oldest input first: row p, entry i multiplies the input
// sample (taps - 1 - i) places before the newest one.

#include <cstddef>

namespace srcfilters {

inline constexpr std::size_t kX2Taps = 66;
inline constexpr std::size_t kX4Taps = 132;
inline constexpr std::size_t kUpPhases = 160;
inline constexpr std::size_t kUpTaps = 20;
inline constexpr std::size_t kDownPhases = 147;
inline constexpr std::size_t kDownTaps = 24;

inline constexpr std::size_t kX2Offset = 0;
inline constexpr std::size_t kX4Offset = kX2Offset + kX2Taps;
inline constexpr std::size_t kUpOffset = kX4Offset + kX4Taps;
inline constexpr std::size_t kDownOffset = kUpOffset + kUpPhases * kUpTaps;
inline constexpr std::size_t kTotalFloats = kDownOffset + kDownPhases * kDownTaps;
inline constexpr std::size_t kTotalBytes = kTotalFloats * sizeof(float);

}  // namespace srcfilters
