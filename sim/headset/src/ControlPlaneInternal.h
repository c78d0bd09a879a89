#pragma once
// Reply helpers both personalities of the control plane use.

#include <algorithm>
#include <cstring>
#include <vector>

#include "headset/ControlPlane.h"
#include "usb/usbaudio.h"

namespace sim {

// Defaults of the controls the plane models, by control selector (wire units).
inline ControlValue DefaultValue(UCHAR control) {
  switch (control) {
    case AUDIO_FU_VOLUME: return {0, -0x3C00, 0, 0x0100, 2};  // 0 dB in -60..0 dB, 1 dB steps
    case AUDIO_FU_BASS:
    case AUDIO_FU_MID:
    case AUDIO_FU_TREBLE: return {0, -48, 48, 4, 1};          // 0 dB in -12..+12 dB, 1 dB steps
    case AUDIO_FU_DELAY: return {0, 0, 0x7FFF, 1, 2};
    default: return {0, 0, 1, 1, 1};                           // switches
  }
}

inline bool Modelled(UCHAR control) { return control >= AUDIO_FU_MUTE && control <= AUDIO_FU_LOUDNESS && control != AUDIO_FU_GRAPHIC_EQ; }

inline void WriteLittleEndian(UCHAR* data, ULONG length, ULONG value, ULONG bytes, ULONG* answered) {
  *answered = std::min(length, bytes);
  for (ULONG i = 0; i < *answered; ++i) data[i] = static_cast<UCHAR>(value >> (8 * i));
}

inline LONG ReadSigned(const std::vector<UCHAR>& data, ULONG bytes) {
  ULONG value = 0;
  for (ULONG i = 0; i < bytes && i < data.size(); ++i) value |= static_cast<ULONG>(data[i]) << (8 * i);
  const ULONG sign = 1u << (8 * bytes - 1);
  return static_cast<LONG>((value ^ sign) - sign);
}

inline ULONG ReadUnsigned(const std::vector<UCHAR>& data, ULONG bytes) {
  ULONG value = 0;
  for (ULONG i = 0; i < bytes && i < data.size(); ++i) value |= static_cast<ULONG>(data[i]) << (8 * i);
  return value;
}

// `bytes` little-endian bytes of the value (zero beyond its four).
inline void Put(std::vector<UCHAR>& out, ULONG value, ULONG bytes) {
  for (ULONG i = 0; i < bytes; ++i) out.push_back(i < sizeof value ? static_cast<UCHAR>(value >> (8 * i)) : 0);
}

// Copies an answer into the host's buffer, as much as it has room for.
inline bool Reply(const std::vector<UCHAR>& answer, UCHAR* data, ULONG length, ULONG* answered) {
  *answered = std::min<ULONG>(length, static_cast<ULONG>(answer.size()));
  if (*answered != 0) std::memcpy(data, answer.data(), *answered);
  return true;
}

}  // namespace sim
