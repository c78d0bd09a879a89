#include "stream/WaveCaptureConverter.h"

#include <algorithm>
#include <cstring>

BOOL CWaveCaptureConverter::SetFormat(const WAVEFORMATEXTENSIBLE* inFormat, const WAVEFORMATEXTENSIBLE* outFormat) {
  m_FrameBytes = 0;
  if (inFormat == nullptr || outFormat == nullptr) return FALSE;
  const WAVEFORMATEX& in = inFormat->Format;
  const WAVEFORMATEX& out = outFormat->Format;
  const bool same = in.nChannels == out.nChannels && in.nSamplesPerSec == out.nSamplesPerSec &&
                    in.wBitsPerSample == out.wBitsPerSample && in.nBlockAlign == out.nBlockAlign &&
                    WaveFormatKind(in) == WaveFormatKind(out) && in.nBlockAlign != 0;
  if (!same) return FALSE;
  m_FrameBytes = in.nBlockAlign;
  return TRUE;
}

BOOL CWaveCaptureConverter::Process(const void* input, ULONG* inputFrames, void* output, ULONG* outputFrames) {
  if (m_FrameBytes == 0) {
    *inputFrames = *outputFrames = 0;
    return FALSE;
  }
  const ULONG frames = std::min(*inputFrames, *outputFrames);
  std::memcpy(output, input, static_cast<SIZE_T>(frames) * m_FrameBytes);
  *inputFrames = *outputFrames = frames;
  return TRUE;
}
