/*
 * Converts between packed PCM or float samples and the 32-bit floats the stages work on, with PCM
 * full scale mapped to ±1.0. DspDescribeSamples checks a format and fills the layout that both
 * conversion directions then rely on without checking it again.
 */
#include "dsp/DspSamples.h"

#include "ipp/ipps.h"

namespace {
constexpr int kScale16 = 15;
constexpr int kScale32 = 31;
constexpr int kScale24 = 23;
constexpr float kInverse24 = 1.0f / 8388608.0f;
constexpr WORD kFloatBits = 32;
}  // namespace

bool DspIsPcmOrFloat(const WAVEFORMATEXTENSIBLE& format) {
  const WORD kind = WaveFormatKind(format.Format);
  return kind == WAVE_FORMAT_PCM || kind == WAVE_FORMAT_IEEE_FLOAT;
}

bool DspDescribeSamples(const WAVEFORMATEXTENSIBLE& format, DspSampleLayout* layout) {
  const WORD kind = WaveFormatKind(format.Format);
  const WORD bits = format.Format.wBitsPerSample;
  // Only the container size counts here; the valid bits of an extensible format are not looked at.
  // On failure the layout keeps its former contents.
  const bool valid = kind == WAVE_FORMAT_IEEE_FLOAT ? bits == kFloatBits
                                                    : kind == WAVE_FORMAT_PCM && (bits == 16 || bits == 24 || bits == 32);
  if (!valid) return false;
  layout->kind = kind;
  layout->bytes = bits / 8u;
  return true;
}

void DspSamplesToFloat(const void* input, float* output, ULONG count, const DspSampleLayout& layout) {
  if (count == 0) return;
  const int n = static_cast<int>(count);
  if (layout.kind == WAVE_FORMAT_IEEE_FLOAT) {
    ippsCopy_32f(static_cast<const float*>(input), output, n);
    return;
  }
  switch (layout.bytes) {
    case 2:
      ippsConvert_16s32f_Sfs(static_cast<const Ipp16s*>(input), output, n, kScale16);
      break;
    case 3:
      ippsConvert_24s32f(static_cast<const Ipp8u*>(input), output, n);
      // The 24-bit conversion takes no scale factor, so the scaling is a second step: 4194304 /
      // 8388608 = 0.5.
      ippsMulC_32f_I(kInverse24, output, n);
      break;
    default:
      ippsConvert_32s32f_Sfs(static_cast<const Ipp32s*>(input), output, n, kScale32);
      break;
  }
}

void DspFloatToSamples(const float* input, void* output, ULONG count, const DspSampleLayout& layout) {
  if (count == 0) return;
  const int n = static_cast<int>(count);
  if (layout.kind == WAVE_FORMAT_IEEE_FLOAT) {
    ippsCopy_32f(input, static_cast<float*>(output), n);
    return;
  }
  switch (layout.bytes) {
    case 2:
      // The negative scale factor multiplies by 2^15, and the result is cut towards zero and
      // saturated: 0.5 gives 16384, while 1.0 would be 32768 and becomes 32767.
      ippsConvert_32f16s_Sfs(input, static_cast<Ipp16s*>(output), n, ippRndZero, -kScale16);
      break;
    case 3:
      ippsConvert_32f24s_Sfs(input, static_cast<Ipp8u*>(output), n, ippRndZero, -kScale24);
      break;
    default:
      ippsConvert_32f32s_Sfs(input, static_cast<Ipp32s*>(output), n, ippRndZero, -kScale32);
      break;
  }
}

WAVEFORMATEXTENSIBLE DspFloatCopy(const WAVEFORMATEXTENSIBLE& format) {
  WAVEFORMATEXTENSIBLE copy = format;
  if (copy.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
    copy.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    copy.Samples.wValidBitsPerSample = kFloatBits;
  } else {
    copy.Format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  }
  copy.Format.wBitsPerSample = kFloatBits;
  copy.Format.nBlockAlign = static_cast<WORD>(copy.Format.nChannels * sizeof(float));
  // Needs the new block alignment from the line above: 48000 Hz stereo gives 8 bytes per frame and
  // 384000 bytes per second.
  copy.Format.nAvgBytesPerSec = copy.Format.nSamplesPerSec * copy.Format.nBlockAlign;
  return copy;
}
