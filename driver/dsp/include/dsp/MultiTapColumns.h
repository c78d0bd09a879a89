#pragma once
// Preset columns of the multi-tap delay effect and the shape of a preset record. The generator
// under tools/gen_multitap_presets writes the records; the effect reads them. Only standard types
// here, so that the generator can include this header without the kernel layer.
//
// A record is a run of 32-bit floats, in this order:
//   four taps, each: delay d (a whole number) and m tap coefficients;
//   input matrix s0..s7; high-pass s8..s12 (half of b0, b1, b2, a1, a2); source gains s13..s23;
//   mid/side coefficients s24..s35;
//   seven source filters, each: length L (a whole number) and L taps;
//   mix: 7 for the left sum, 7 for the right sum;
//   output filters: 15 for the left output, 15 for the right;
//   feedback: row 1 (4), offset, row 2 (4), offset, row 3 (4), offset, row 4 (4), one unused float.
// The blob holds the records of kPresetColumns back to back, in that order.
//
// Every record fits the effect's delay line, whose length is fixed per column:
//   line length = 1 + sum of d + 4 m + 4 x kHighPassPositions + sum of (2 L + 1) + 2 x kOutputPositions
// and each feedback offset equals the preceding tap's d + m.

#include <cstddef>
#include <cstdint>

namespace multitap {

struct Column {
  std::uint32_t column;
  std::uint32_t sampleRate;
  std::uint32_t lineLength;
  std::uint32_t coefficientsPerTap;  // m
};

inline constexpr Column kPresetColumns[] = {
    {0, 48000, 3588, 2}, {1, 44100, 3307, 2}, {2, 32000, 2408, 3}, {16, 96000, 7155, 4}, {17, 88200, 6595, 4},
};
inline constexpr std::uint32_t kColumnCount = 18;      // columns 3 to 15 have no preset
inline constexpr std::uint32_t kFallbackColumn = 1;    // every rate without its own column
inline constexpr std::uint32_t kMaxLineLength = 7155;

inline constexpr std::size_t kTaps = 4;
inline constexpr std::size_t kInputMatrix = 8;
inline constexpr std::size_t kHighPass = 5;
inline constexpr std::size_t kSourceGains = 11;
inline constexpr std::size_t kMidSide = 12;
inline constexpr std::size_t kSourceFilters = 7;
inline constexpr std::size_t kMixPerSide = 7;
inline constexpr std::size_t kOutputSignals = 5;
inline constexpr std::size_t kOutputPerSide = 3 * kOutputSignals;
inline constexpr std::size_t kFeedbackStride = kTaps + 1;  // a row and the offset after it
inline constexpr std::size_t kFeedbackFloats = kTaps * kFeedbackStride;

// Line positions of one high-pass section and of one output filter.
inline constexpr std::uint32_t kHighPassPositions = 6;
inline constexpr std::uint32_t kOutputPositions = 2 * kOutputSignals;

}  // namespace multitap
