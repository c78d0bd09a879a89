#pragma once
// Turns captured frames of the device's format into the capture pin's format for the wave-cyclic
// stream: sample format and rate through a CDspInterleaveSrc, and, when the channel counts differ,
// a channel map after it (output channels the device lacks are silent, device channels the pin
// lacks are dropped). Initialize takes all memory; SetFormat and Process allocate nothing.

#include "dsp/DspSamples.h"
#include "dsp/DspSrc.h"

class CWaveCaptureConverter : public PoolAllocated {
 public:
  static constexpr ULONG kPoolTag = MakeTag("CCST");
  static constexpr ULONG kChunkFrames = 256;  // frames mapped per pass through the float scratch

  CWaveCaptureConverter() = default;
  ~CWaveCaptureConverter();
  CWaveCaptureConverter(const CWaveCaptureConverter&) = delete;
  CWaveCaptureConverter& operator=(const CWaveCaptureConverter&) = delete;

  BOOL Initialize();
  // FALSE for formats it does not take; it then processes nothing until a later SetFormat succeeds.
  BOOL SetFormat(const WAVEFORMATEXTENSIBLE* inFormat, const WAVEFORMATEXTENSIBLE* outFormat);
  void Reset();
  // On entry the counts hold the frames available and the room; on return the frames consumed and
  // produced. FALSE (and both counts 0) when no format is set.
  BOOL Process(const void* input, ULONG* inputFrames, void* output, ULONG* outputFrames);

 private:
  BOOL ProcessMapped(const UCHAR* input, ULONG* inputFrames, UCHAR* output, ULONG* outputFrames);

  CDspInterleaveSrc* m_Src = nullptr;
  float* m_Scratch = nullptr;  // kChunkFrames frames of up to 8 float channels
  BOOLEAN m_Ready = FALSE;
  BOOLEAN m_MapChannels = FALSE;
  ULONG m_InChannels = 0;
  ULONG m_OutChannels = 0;
  ULONG m_InBlock = 0;
  ULONG m_OutBlock = 0;
  DspSampleLayout m_OutLayout{};
};
