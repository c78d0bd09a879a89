#pragma once
// The wire units of the feature units' levels, the same in both device families: bass, mid and
// treble are one signed byte in 1/4 dB; every other level a signed 16-bit value in 1/256 dB, with
// 0x8000 for silence. The driver holds levels as 16.16 fixed-point dB.

#include "common/NodeInterfaces.h"
#include "uac/Uac1Descriptors.h"

namespace level_units {

constexpr ULONG kToneShift = 14;   // a signed byte in 1/4 dB to and from 16.16 dB
constexpr ULONG kLevelShift = 8;   // a signed 16-bit value in 1/256 dB to and from 16.16 dB
constexpr USHORT kWireSilence = 0x8000;

inline bool IsTone(ULONG control) { return control >= kControlBass && control <= kControlTreble; }
inline ULONG LevelBytes(ULONG control) { return IsTone(control) ? 1 : 2; }

inline LONG ToLevel(ULONG control, const UCHAR* raw) {
  if (IsTone(control)) return static_cast<LONG>(static_cast<signed char>(raw[0])) * (1 << kToneShift);
  return static_cast<LONG>(static_cast<SHORT>(ReadLittle16(raw))) * (1 << kLevelShift);
}

inline USHORT ToWire(ULONG control, LONG level) {
  if (IsTone(control)) return static_cast<UCHAR>(level >> kToneShift);
  return level == kLevelSilence ? kWireSilence : static_cast<USHORT>(level >> kLevelShift);
}

}  // namespace level_units
