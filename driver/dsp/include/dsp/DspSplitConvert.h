#pragma once
// The format stage of the converters: turns the caller's samples (interleaved frames or one array
// per channel; 16-, 24- or 32-bit PCM or 32-bit float) into float channel FIFOs, at most 10 ms of
// input at a time, and maps the input's channels onto the output's.

#include "dsp/DspRateStage.h"
#include "dsp/DspSamples.h"
#include "portcls/wavefmt.h"

class CChannelConversion : public PoolAllocated {
 public:
  // Both formats must be 32-bit float with at most 8 channels; FALSE (with a debugger message)
  // otherwise.
  BOOL SetFormat(const WAVEFORMATEXTENSIBLE* input, const WAVEFORMATEXTENSIBLE* output);
  // `channels` holds `frames` new frames per output channel, of which the first input-channel
  // count were filled. Equal channel counts leave the data as it is; output channels the input
  // lacks become silent (the format stage never fills output channels beyond the input's).
  // Mode 0 is the only mode.
  void Convert(float* const* channels, ULONG frames, ULONG mode);

 private:
  BOOLEAN m_Initialized = FALSE;
  WAVEFORMATEXTENSIBLE m_InFormat{};
  WAVEFORMATEXTENSIBLE m_OutFormat{};
};

class CDspSplitConvert final : public CDspStage {
 public:
  static constexpr ULONG kPoolTag = MakeTag("DSPS");
  // Input taken per call: the rate / 100 (10 ms), less what the FIFOs still hold.
  static constexpr ULONG kInputRateDivisor = 100;

  ~CDspSplitConvert() override;

  // FIFOs and the channel conversion, once; FALSE when the pool refuses.
  BOOL Initialize();
  // Keeps both formats and gives the channel conversion their float copies. Formats must have been
  // validated by the converter (kinds, 1 to 8 channels, sample sizes).
  BOOL SetFormat(const WAVEFORMATEXTENSIBLE* input, const WAVEFORMATEXTENSIBLE* output);
  void Reset() { ClearFifos(); }

  // Channels the FIFOs carry on: the output's channel count.
  ULONG ChannelCount() const { return m_OutFormat.Format.nChannels; }

  // Takes up to `frames` interleaved frames into the FIFOs (through `work`, which holds at least
  // kFifoFrames floats per channel); returns the frames taken.
  ULONG TakeInterleaved(const void* input, ULONG frames, float* work);
  // The same from one array per input channel, starting `offset` frames into each.
  ULONG TakeChannels(const void* const* input, ULONG offset, ULONG frames);

 private:
  ULONG FramesToTake(ULONG frames) const;
  // The channel conversion over the `frames` frames just written behind the fill counts, then
  // commits them.
  void Finish(ULONG frames);

  CChannelConversion* m_pChannelConversion = nullptr;
  WAVEFORMATEXTENSIBLE m_InFormat{};
  WAVEFORMATEXTENSIBLE m_OutFormat{};
  DspSampleLayout m_InLayout{};
};
