/*
 * Defines the pin states and the 64-byte header that begins both data formats and, through the
 * alias in ksmedia.h, data ranges.
 */
#pragma once
// Kernel-streaming records of a streaming pin: its state and its data format header.

#include "kernel/ntdef.h"

// Ordered from idle to streaming, so states can be compared by value.
enum KSSTATE {
  KSSTATE_STOP = 0,
  KSSTATE_ACQUIRE = 1,
  KSSTATE_PAUSE = 2,
  KSSTATE_RUN = 3,
};

struct KSDATAFORMAT {
  // Counts header and trailing data: 64 + 18 = 82 with a plain WAVEFORMATEX.
  ULONG FormatSize;
  ULONG Flags;
  ULONG SampleSize;
  ULONG Reserved;
  GUID MajorFormat;
  GUID SubFormat;
  GUID Specifier;
};
static_assert(sizeof(KSDATAFORMAT) == 64);
using PKSDATAFORMAT = KSDATAFORMAT*;

// {73647561-0000-0010-8000-00AA00389B71}
inline constexpr GUID KSDATAFORMAT_TYPE_AUDIO = {0x73647561, 0x0000, 0x0010,
                                                 {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// {05589F81-C356-11CE-BF01-00AA0055595A}
inline constexpr GUID KSDATAFORMAT_SPECIFIER_WAVEFORMATEX = {0x05589F81, 0xC356, 0x11CE,
                                                             {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
