#pragma once
// Level laws of the chips whose feature units do not speak plain 1/256 dB: the conversions between a
// node's 16.16 dB level and the value a unit's control carries. A law is one piece of code reading a
// row of data; a unit class names its row. Arithmetic is done in 64 bits, and a result is kept inside
// the range of what it is written to (a 16.16 level, or a 16-bit device value in 1/256 dB), so an
// extreme level never wraps round into another one or into the silence value.

#include "common/NodeInterfaces.h"

namespace level_law {

// The 16-bit device value of silence, and the largest device magnitude other than it.
constexpr LONG kDeviceSilence = -32768;
constexpr LONG kDeviceMaximum = 32767;
// Bits between 1/256 dB and 16.16 dB.
constexpr int kDeviceShift = 8;

// `value` kept inside [low, high].
constexpr LONG Clamp(LONGLONG value, LONGLONG low, LONGLONG high) {
  return static_cast<LONG>(value < low ? low : value > high ? high : value);
}
// A 16.16 level from a 64-bit intermediate; the silence value itself is not produced.
constexpr LONG ToLevel(LONGLONG value) { return Clamp(value, LONGLONG{kLevelSilence} + 1, 0x7FFFFFFF); }
// A device value (1/256 dB, 16 bits) from a 64-bit intermediate; silence is not produced.
constexpr LONG ToDevice(LONGLONG value) { return Clamp(value, -kDeviceMaximum, kDeviceMaximum); }

// ---- table law -----------------------------------------------------------------------------------
// Pairs {reported level, device level}, both in 1/256 dB, the device levels falling row by row. A
// device value reports the level of the row before the first row (from row 1) whose device level
// lies below it, so a value equal to a row's device level reports that row; a level is sent as the
// device level of the first row whose reported level it does not fall below. Values beyond the
// table pass unchanged.
struct LevelPair {
  SHORT reported;
  SHORT device;
};
struct LevelTable {
  const LevelPair* rows;
  ULONG count;
};

// Device value to reported level, both 1/256 dB.
LONG TableReported(const LevelTable& table, LONG device);
// Reported level (1/256 dB) to device value.
LONG TableDevice(const LevelTable& table, LONG reported);
// A device minimum to the reported minimum: the reported level of the first row (from row 1) whose
// device level lies below it.
LONG TableReportedMinimum(const LevelTable& table, LONG device);

// ---- scale law -----------------------------------------------------------------------------------
// The device's steps are a fraction of the node's: a level read is multiplied by one fraction when
// not negative and by another when negative; a level written is divided by them again (truncated
// toward zero). The range's maximum is first masked to the device's step.
struct ScaleLaw {
  LONG positiveNumerator;
  LONG positiveDenominator;
  LONG negativeNumerator;
  LONG negativeDenominator;
  USHORT maximumMask;
};

// A level read from the device (16.16) to the node's; silence unchanged.
LONG ScaleToNode(const ScaleLaw& law, LONG level);
// A node level to the level sent to the device (16.16, inside the 16-bit device range); silence
// unchanged.
LONG ScaleToDevice(const ScaleLaw& law, LONG level);
// The range the node reports from the device's raw 16-bit maximum and minimum.
LONG ScaleMaximum(const ScaleLaw& law, SHORT raw);
LONG ScaleMinimum(const ScaleLaw& law, SHORT raw);

// ---- linear law ----------------------------------------------------------------------------------
// The device counts steps: its value is (deviceBase + n x deviceStep) << deviceShift where the level
// is levelBase + n x levelStep (16.16). A device value counts its steps toward zero; a level is first
// kept inside the unit's range, then sent as the step at or below it (with a negative levelStep the
// steps count downwards, so that is the step at or above it in decibels).
struct LinearLaw {
  int deviceShift;   // where the step count sits in the value (8: its high byte)
  LONG deviceBase;   // the device's count at step 0
  LONG deviceStep;   // device counts per step
  LONG levelBase;    // 16.16 dB at step 0
  LONG levelStep;    // 16.16 dB per step
};

// A device value (16 bits, not silence) to a 16.16 level; silence is not produced.
LONG LinearToLevel(const LinearLaw& law, LONG device);
// A 16.16 level (not silence) inside [minimum, maximum] to a device value; silence is not produced.
LONG LinearToDevice(const LinearLaw& law, LONG level, LONG minimum, LONG maximum);

}  // namespace level_law
