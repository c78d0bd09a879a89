#pragma once
// Sample layouts of the converters' formats and the conversions between them and float.

#include "kernel/kernel.h"
#include "portcls/wavefmt.h"

struct DspSampleLayout {
  WORD kind = 0;    // WAVE_FORMAT_PCM or WAVE_FORMAT_IEEE_FLOAT
  ULONG bytes = 0;  // 2, 3 or 4 per sample
};

bool DspIsPcmOrFloat(const WAVEFORMATEXTENSIBLE& format);
// PCM of 16, 24 or 32 bits, or 32-bit float; false for anything else.
bool DspDescribeSamples(const WAVEFORMATEXTENSIBLE& format, DspSampleLayout* layout);

// PCM to full scale +-1.0 (16-bit x 2^-15, 24-bit packed / 8388608, 32-bit x 2^-31); float copied.
void DspSamplesToFloat(const void* input, float* output, ULONG count, const DspSampleLayout& layout);
// Back: x 2^15, 2^23 or 2^31, rounded toward zero and saturated; float copied.
void DspFloatToSamples(const float* input, void* output, ULONG count, const DspSampleLayout& layout);

// The same format as 32-bit float: float tag or sub-format, 32 bits, block and byte rate to match.
WAVEFORMATEXTENSIBLE DspFloatCopy(const WAVEFORMATEXTENSIBLE& format);
