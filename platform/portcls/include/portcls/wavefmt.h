#pragma once
// Wave format records as they cross the kernel-streaming boundary: WAVEFORMATEX (18 bytes) and
// WAVEFORMATEXTENSIBLE (40 bytes), packed, with the format tags, sub-formats and speaker masks the
// driver uses.

#include "kernel/ntdef.h"

#pragma pack(push, 1)
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};

struct WAVEFORMATEXTENSIBLE {
  WAVEFORMATEX Format;
  union {
    WORD wValidBitsPerSample;
    WORD wSamplesPerBlock;
    WORD wReserved;
  } Samples;
  DWORD dwChannelMask;
  GUID SubFormat;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);

using PWAVEFORMATEX = WAVEFORMATEX*;
using PWAVEFORMATEXTENSIBLE = WAVEFORMATEXTENSIBLE*;

constexpr WORD WAVE_FORMAT_PCM = 0x0001;
constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 0x0003;
constexpr WORD WAVE_FORMAT_DOLBY_AC3_SPDIF = 0x0092;
constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
constexpr WORD kWaveFormatExtensibleExtraBytes = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);  // 22

// Sub-formats: the format tag in the first 16 bits, then the fixed tail {0000-0010-8000-00AA00389B71}.
constexpr GUID MakeWaveSubFormat(WORD tag) {
  return GUID{tag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
inline constexpr GUID KSDATAFORMAT_SUBTYPE_PCM = MakeWaveSubFormat(WAVE_FORMAT_PCM);
inline constexpr GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = MakeWaveSubFormat(WAVE_FORMAT_IEEE_FLOAT);

// The format's sample kind: its tag, or for an extensible format the first 16 bits of the sub-format.
inline WORD WaveFormatKind(const WAVEFORMATEX& format) {
  if (format.wFormatTag != WAVE_FORMAT_EXTENSIBLE) return format.wFormatTag;
  const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
  return static_cast<WORD>(extensible.SubFormat.Data1 & 0xFFFF);
}

constexpr DWORD SPEAKER_FRONT_LEFT = 0x1;
constexpr DWORD SPEAKER_FRONT_RIGHT = 0x2;
constexpr DWORD SPEAKER_FRONT_CENTER = 0x4;
constexpr DWORD SPEAKER_LOW_FREQUENCY = 0x8;
constexpr DWORD SPEAKER_BACK_LEFT = 0x10;
constexpr DWORD SPEAKER_BACK_RIGHT = 0x20;
constexpr DWORD SPEAKER_SIDE_LEFT = 0x200;
constexpr DWORD SPEAKER_SIDE_RIGHT = 0x400;
constexpr DWORD KSAUDIO_SPEAKER_MONO = SPEAKER_FRONT_CENTER;
constexpr DWORD KSAUDIO_SPEAKER_STEREO = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
constexpr DWORD KSAUDIO_SPEAKER_QUAD = 0x33;     // front and back left and right
constexpr DWORD KSAUDIO_SPEAKER_5POINT1 = 0x3F;
constexpr DWORD KSAUDIO_SPEAKER_7POINT1_SURROUND = 0x63F;  // the driver's eight-channel order

// A filled-in PCM or float format (extensible), for set-up code and tests.
inline WAVEFORMATEXTENSIBLE MakeWaveFormat(WORD kind, WORD channels, DWORD rate, WORD containerBits,
                                           WORD validBits = 0, DWORD channelMask = 0) {
  WAVEFORMATEXTENSIBLE f{};
  f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  f.Format.nChannels = channels;
  f.Format.nSamplesPerSec = rate;
  f.Format.wBitsPerSample = containerBits;
  f.Format.nBlockAlign = static_cast<WORD>(channels * containerBits / 8);
  f.Format.nAvgBytesPerSec = rate * f.Format.nBlockAlign;
  f.Format.cbSize = kWaveFormatExtensibleExtraBytes;
  f.Samples.wValidBitsPerSample = validBits != 0 ? validBits : containerBits;
  f.dwChannelMask = channelMask;
  f.SubFormat = MakeWaveSubFormat(kind);
  return f;
}
