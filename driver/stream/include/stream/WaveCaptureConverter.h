#pragma once
// Turns captured frames of the device's format into the capture pin's format for the wave-cyclic
// stream, with the interface of the software converters (Initialize, SetFormat, Reset, Process).
// This converter moves frames whose layout and rate already match; for a pair of formats that needs
// a sample-format, channel or rate conversion SetFormat answers FALSE and Process produces nothing,
// so a pin whose device runs another format stays silent rather than receiving wrong data.

#include "kernel/kernel.h"
#include "portcls/wavefmt.h"

class CWaveCaptureConverter : public PoolAllocated {
 public:
  BOOL Initialize() { return TRUE; }
  // FALSE for formats it does not take; it then processes nothing until a later SetFormat succeeds.
  BOOL SetFormat(const WAVEFORMATEXTENSIBLE* inFormat, const WAVEFORMATEXTENSIBLE* outFormat);
  void Reset() {}
  // On entry the counts hold the frames available and the room; on return the frames consumed and
  // produced. FALSE (and both counts 0) when no format is set.
  BOOL Process(const void* input, ULONG* inputFrames, void* output, ULONG* outputFrames);

 private:
  ULONG m_FrameBytes = 0;  // 0 while no format is set
};
