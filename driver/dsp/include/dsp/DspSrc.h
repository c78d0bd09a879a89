#pragma once
// Software format and rate converters for 1 to 8 channels at 44100, 48000, 88200, 96000, 176400
// and 192000 Hz, 16-, 24- or 32-bit PCM or 32-bit float. A converter is a chain of a format stage
// and up to two rate stages (factor 2, factor 4, 147:160). `CDspInterleaveSrc` works on
// interleaved frames, `CDspNonInterleaveSrc` on one array per channel.
//
// Initialize allocates everything once; SetFormat and Process allocate nothing. Process converts
// as much as fits and reports the frames it consumed and produced; what it could not hand out
// yet stays in the stages' FIFOs for the next call.

#include "dsp/DspRateStage.h"
#include "dsp/DspSplitConvert.h"
#include "portcls/wavefmt.h"

constexpr ULONG MAX_SOFTWARE_DSP_PROCESS_CHANNELS = 8;

// The three rate stages of a converter and the chain built from them.
class CDspRateChain {
 public:
  static constexpr ULONG kMaxRateStages = 2;
  static constexpr ULONG kPoolTag = MakeTag("DSPS");

  CDspRateChain() = default;
  ~CDspRateChain() { Uninitialize(); }
  CDspRateChain(const CDspRateChain&) = delete;
  CDspRateChain& operator=(const CDspRateChain&) = delete;

  BOOL Initialize();
  void Uninitialize();
  // Resets the three stages; the chain stays as built.
  void Reset();
  // Installs the stages that take `inRate` to `outRate` (both in the rate list) and resets them.
  void Build(ULONG inRate, ULONG outRate);
  // One pass over `channels` channels: every installed stage takes from the FIFOs before it.
  void Run(CDspStage* formatStage, ULONG channels);
  // The stage whose FIFOs hold the output.
  CDspStage* Last(CDspStage* formatStage) const;

  ULONG Length() const { return m_Length; }
  const CDspRateStage* Stage(ULONG index) const { return m_Chain[index]; }

 private:
  CDspRateStageX2* m_pX2 = nullptr;
  CDspRateStageX4* m_pX4 = nullptr;
  CDspRateStage441* m_p441 = nullptr;
  CDspRateStage* m_Chain[kMaxRateStages] = {};
  ULONG m_Length = 0;
};

class CDspInterleaveSrc : public PoolAllocated {
 public:
  // Room to interleave the last stage's FIFOs whole.
  static constexpr ULONG kWorkBufferBytes = CDspStage::kFifoFrames * CDspStage::kMaxChannels * sizeof(float);
  static constexpr ULONG kPoolTag = MakeTag("DSPS");

  CDspInterleaveSrc() = default;
  ~CDspInterleaveSrc() { Uninitialize(); }
  CDspInterleaveSrc(const CDspInterleaveSrc&) = delete;
  CDspInterleaveSrc& operator=(const CDspInterleaveSrc&) = delete;

  // FALSE when already initialised or the pool refuses.
  BOOL Initialize();
  void Uninitialize();
  // Input and output must have the same channel count. FALSE, with a debugger message, for formats
  // it does not take; the converter then processes nothing until a later SetFormat succeeds.
  BOOL SetFormat(const WAVEFORMATEXTENSIBLE* inFormat, const WAVEFORMATEXTENSIBLE* outFormat);
  void Reset();
  // On entry the counts hold the frames available and the room; on return the frames consumed
  // and produced. FALSE (and both counts 0) when no format is set.
  BOOL Process(const void* input, ULONG* inputFrames, void* output, ULONG* outputFrames);

  const CDspRateChain& Chain() const { return m_Rates; }

 private:
  ULONG WriteOutput(BYTE* output, ULONG room);

  BOOLEAN m_Initialized = FALSE;
  BOOLEAN m_Ready = FALSE;
  WAVEFORMATEXTENSIBLE m_InFormat{};
  WAVEFORMATEXTENSIBLE m_OutFormat{};
  DspSampleLayout m_OutLayout{};
  CDspSplitConvert* m_pSplit = nullptr;
  CDspRateChain m_Rates;
  float* m_WorkBuffer = nullptr;
};

class CDspNonInterleaveSrc : public PoolAllocated {
 public:
  CDspNonInterleaveSrc() = default;
  ~CDspNonInterleaveSrc() { Uninitialize(); }
  CDspNonInterleaveSrc(const CDspNonInterleaveSrc&) = delete;
  CDspNonInterleaveSrc& operator=(const CDspNonInterleaveSrc&) = delete;

  BOOL Initialize();
  void Uninitialize();
  // Channel counts may differ: output channels the input lacks are silent, input channels the
  // output lacks are dropped. Two identical formats make an empty chain that only copies.
  BOOL SetFormat(const WAVEFORMATEXTENSIBLE* inFormat, const WAVEFORMATEXTENSIBLE* outFormat);
  void Reset();
  // `input` holds one array per input channel, `output` one per output channel, in the formats'
  // sample types; counts as for CDspInterleaveSrc.
  BOOL Process(const void* const* input, ULONG* inputFrames, void* const* output, ULONG* outputFrames);
  // The same over float channel tables.
  BOOL Process(float* const* input, ULONG* inputFrames, float* const* output, ULONG* outputFrames);

  // Stages in the chain including the format stage; 0 when the formats are identical.
  ULONG StageCount() const { return m_StageCount; }
  const CDspRateChain& Chain() const { return m_Rates; }

 private:
  BOOL Copy(const void* const* input, ULONG* inputFrames, void* const* output, ULONG* outputFrames);
  ULONG WriteOutput(void* const* output, ULONG offset, ULONG room);

  BOOLEAN m_Initialized = FALSE;
  BOOLEAN m_Ready = FALSE;
  WAVEFORMATEXTENSIBLE m_InFormat{};
  WAVEFORMATEXTENSIBLE m_OutFormat{};
  DspSampleLayout m_OutLayout{};
  CDspSplitConvert* m_pBitDepthConvert = nullptr;
  CDspRateChain m_Rates;
  ULONG m_StageCount = 0;
};
