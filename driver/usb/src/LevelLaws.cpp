// The level laws: one function per law and direction, reading the unit's row.

#include "uac/LevelLaws.h"

namespace level_law {

// The loop expects rows from the highest device value down, and a value between two rows takes the
// upper one: with devices 10, 5 and 0, a 7 is above row 1 and gives row 0's reported value. A
// value not above the last row comes back as it is.
LONG TableReported(const LevelTable& table, LONG device) {
  for (ULONG k = 1; k < table.count; ++k)
    if (device > table.rows[k].device) return table.rows[k - 1].reported;
  return device;
}

LONG TableDevice(const LevelTable& table, LONG reported) {
  for (ULONG k = 0; k < table.count; ++k)
    if (reported >= table.rows[k].reported) return table.rows[k].device;
  return ToDevice(reported);
}

// Counterpart of TableReported that rounds down: with the same rows, 7 gives row 1.
LONG TableReportedMinimum(const LevelTable& table, LONG device) {
  for (ULONG k = 1; k < table.count; ++k)
    if (device > table.rows[k].device) return table.rows[k].reported;
  return device;
}

namespace {

LONGLONG Scale(LONGLONG value, LONG numerator, LONG denominator) { return value * numerator / denominator; }

}  // namespace

// kLevelSilence is a marker and not an amount, so it skips the scaling.
LONG ScaleToNode(const ScaleLaw& law, LONG level) {
  if (level == kLevelSilence) return level;
  return ToLevel(level >= 0 ? Scale(level, law.positiveNumerator, law.positiveDenominator)
                            : Scale(level, law.negativeNumerator, law.negativeDenominator));
}

// Inverse of ScaleToNode, with each ratio turned over and the result held within the device's
// range.
LONG ScaleToDevice(const ScaleLaw& law, LONG level) {
  if (level == kLevelSilence) return level;
  const LONGLONG device = level >= 0 ? Scale(level, law.positiveDenominator, law.positiveNumerator)
                                     : Scale(level, law.negativeDenominator, law.negativeNumerator);
  return Clamp(device, LONGLONG{-kDeviceMaximum} << kDeviceShift, LONGLONG{kDeviceMaximum} << kDeviceShift);
}

LONG ScaleMaximum(const ScaleLaw& law, SHORT raw) {
  return ScaleMinimum(law, static_cast<SHORT>(raw & law.maximumMask));
}

LONG ScaleMinimum(const ScaleLaw& law, SHORT raw) {
  return ToLevel(LONGLONG{ScaleToNode(law, raw)} << kDeviceShift);
}

namespace {

// C++ division drops the fraction toward zero; this rounds down instead, so -7 / 2 gives -4, not
// -3.
LONGLONG FloorDivide(LONGLONG numerator, LONGLONG denominator) {
  const LONGLONG quotient = numerator / denominator;
  return numerator % denominator != 0 && (numerator < 0) != (denominator < 0) ? quotient - 1 : quotient;
}

}  // namespace

LONG LinearToLevel(const LinearLaw& law, LONG device) {
  const LONGLONG steps = ((LONGLONG{device} >> law.deviceShift) - law.deviceBase) / law.deviceStep;
  return ToLevel(law.levelBase + steps * law.levelStep);
}

// Clamps first, then floors to a whole step: with a level base of -100 and steps of 10, -75 is 25
// above the base and gives 2 steps.
LONG LinearToDevice(const LinearLaw& law, LONG level, LONG minimum, LONG maximum) {
  const LONGLONG steps = FloorDivide(LONGLONG{Clamp(level, minimum, maximum)} - law.levelBase, law.levelStep);
  return ToDevice((law.deviceBase + steps * law.deviceStep) * (LONGLONG{1} << law.deviceShift));
}

}  // namespace level_law
