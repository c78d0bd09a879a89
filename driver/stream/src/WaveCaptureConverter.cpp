/*
 * Converts captured device audio into the pin's format, in rate, sample type and channel count.
 * SetFormat picks the path that Process then takes: with equal channel counts the rate converter
 * writes straight to the output, otherwise it writes float chunks to a scratch buffer and
 * ProcessMapped fits them to the pin's channels. Initialize has to succeed before SetFormat can,
 * and Process refuses data until SetFormat has succeeded. Frame counts go in as limits and come
 * back as the frames really used and written.
 */
#include "stream/WaveCaptureConverter.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr ULONG kScratchBytes =
    CWaveCaptureConverter::kChunkFrames * MAX_SOFTWARE_DSP_PROCESS_CHANNELS * sizeof(float);
}  // namespace

CWaveCaptureConverter::~CWaveCaptureConverter() {
  delete m_Src;
  if (m_Scratch != nullptr) ExFreePoolWithTag(m_Scratch, kPoolTag);
}

// A second call is refused once m_Src exists. Whatever a failed call did allocate is left to the
// destructor.
BOOL CWaveCaptureConverter::Initialize() {
  if (m_Src != nullptr) return FALSE;
  m_Src = new (NonPagedPool, kPoolTag) CDspInterleaveSrc();
  m_Scratch = static_cast<float*>(ExAllocatePoolWithTag(NonPagedPool, kScratchBytes, kPoolTag));
  return m_Src != nullptr && m_Scratch != nullptr && m_Src->Initialize();
}

BOOL CWaveCaptureConverter::SetFormat(const WAVEFORMATEXTENSIBLE* inFormat, const WAVEFORMATEXTENSIBLE* outFormat) {
  // Cleared first, so that every early return leaves Process refusing data instead of running on
  // half-set sizes.
  m_Ready = FALSE;
  if (m_Src == nullptr || m_Scratch == nullptr || inFormat == nullptr || outFormat == nullptr) return FALSE;
  m_InChannels = inFormat->Format.nChannels;
  m_OutChannels = outFormat->Format.nChannels;
  m_InBlock = inFormat->Format.nBlockAlign;
  m_OutBlock = outFormat->Format.nBlockAlign;
  m_MapChannels = m_InChannels != m_OutChannels;
  if (!m_MapChannels) return m_Ready = m_Src->SetFormat(inFormat, outFormat);
  // The rate and sample conversion runs at the device's channel count into float; the map follows.
  if (m_OutChannels == 0 || m_OutChannels > MAX_SOFTWARE_DSP_PROCESS_CHANNELS ||
      !DspDescribeSamples(*outFormat, &m_OutLayout) || m_OutBlock < m_OutChannels * m_OutLayout.bytes)
    return FALSE;
  // Six device channels into a 48000 Hz 16-bit stereo pin give a middle format of 6 channels, 12
  // bytes a frame and 576000 bytes a second, which DspFloatCopy then turns into float.
  WAVEFORMATEXTENSIBLE middle = *outFormat;
  middle.Format.nChannels = inFormat->Format.nChannels;
  middle.Format.nBlockAlign = static_cast<WORD>(middle.Format.nChannels * middle.Format.wBitsPerSample / 8);
  middle.Format.nAvgBytesPerSec = middle.Format.nSamplesPerSec * middle.Format.nBlockAlign;
  middle.dwChannelMask = inFormat->dwChannelMask;
  middle = DspFloatCopy(middle);
  return m_Ready = m_Src->SetFormat(inFormat, &middle);
}

void CWaveCaptureConverter::Reset() {
  if (m_Src != nullptr) m_Src->Reset();
}

BOOL CWaveCaptureConverter::Process(const void* input, ULONG* inputFrames, void* output, ULONG* outputFrames) {
  if (!m_Ready) {
    *inputFrames = *outputFrames = 0;
    return FALSE;
  }
  if (!m_MapChannels) return m_Src->Process(input, inputFrames, output, outputFrames);
  return ProcessMapped(static_cast<const UCHAR*>(input), inputFrames, static_cast<UCHAR*>(output), outputFrames);
}

// Chunks of float frames at the device's channel count, mapped frame by frame into the pin's.
BOOL CWaveCaptureConverter::ProcessMapped(const UCHAR* input, ULONG* inputFrames, UCHAR* output, ULONG* outputFrames) {
  ULONG consumed = 0;
  ULONG produced = 0;
  // Zeroed once; only the shared channels are overwritten later, so extra pin channels stay
  // silent. A mono device on a stereo pin fills the first channel and leaves the second at 0.
  float frame[MAX_SOFTWARE_DSP_PROCESS_CHANNELS] = {};
  const ULONG shared = std::min(m_InChannels, m_OutChannels);
  while (produced < *outputFrames) {
    ULONG in = *inputFrames - consumed;
    ULONG out = std::min(*outputFrames - produced, kChunkFrames);
    if (!m_Src->Process(input + consumed * m_InBlock, &in, m_Scratch, &out)) break;
    for (ULONG f = 0; f < out; ++f) {
      std::memcpy(frame, m_Scratch + f * m_InChannels, shared * sizeof(float));
      DspFloatToSamples(frame, output + (produced + f) * m_OutBlock, m_OutChannels, m_OutLayout);
    }
    consumed += in;
    produced += out;
    // Running out of input alone does not end the loop, since the converter may still have frames
    // to deliver.
    if (in == 0 && out == 0) break;  // no progress
  }
  *inputFrames = consumed;
  *outputFrames = produced;
  return TRUE;
}
