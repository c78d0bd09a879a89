#pragma once
// Block limiter: keeps float audio (full scale ±1.0) under a threshold with one smoothly moving gain
// for all channels. Works in blocks of 128 samples; the gain from the newest block is applied to the
// block before it, so the output is delayed by two blocks (256 samples).

#include "kernel/kernel.h"
#include "portcls/wavefmt.h"

class CDspLimiter {
 public:
  static constexpr ULONG kBlock = 128;
  static constexpr ULONG kDelay = 2 * kBlock;
  static constexpr ULONG kMaxChannels = 8;
  static constexpr ULONG kHistory = 200;
  static constexpr ULONG kWindowBlocks = 20;
  static constexpr ULONG kPoolTag = MakeTag("DSPs");

  CDspLimiter();
  ~CDspLimiter();
  CDspLimiter(const CDspLimiter&) = delete;
  CDspLimiter& operator=(const CDspLimiter&) = delete;

  // Allocates the channel buffers once; FALSE when the pool refuses.
  BOOL Allocate();
  void SetMode(ULONG mode);
  void SetThreshold(float threshold);
  void SetMaxGain(float maxGain);
  // Clears the state and keeps the format (its channel count, at most 8, is what Process touches).
  void SetFormat(const WAVEFORMATEXTENSIBLE* format);
  void Reset();
  void ResetState();
  // In place over the format's channels; any number of frames. An unallocated limiter leaves the
  // audio untouched.
  void Process(float* const* channels, ULONG frames);

  float CurrentGain(ULONG channel) const { return m_Channels[channel].currentGain; }
  float MaxGain() const { return m_Channels[0].maxGain; }
  float Threshold() const { return m_Threshold; }
  ULONG ChannelCount() const { return m_ChannelCount; }

 private:
  struct Channel {
    float* input = nullptr;   // 2 x 128: half (1 - parity) is being filled
    float* output = nullptr;  // 2 x 128: half parity is being read out
    float* history = nullptr; // block peaks
    float maxGain = 1.0f;
    float currentGain = 1.0f;
    float targetGain = 1.0f;
    float blockPeak = 0.0f;
    float windowPeak = 0.0f;
    LONG rearm = 1;
  };

  void RearmAll();
  void ComputeTargets();
  void ApplyGains();

  WAVEFORMATEXTENSIBLE m_Format{};
  ULONG m_ChannelCount = 0;
  float m_Threshold = 1.0f;
  ULONG m_Mode = 0;
  BOOL m_Allocated = FALSE;
  ULONG m_Parity = 0;
  ULONG m_Position = 0;  // input fill and output read position, always equal
  ULONG m_HistoryIndex = 0;
  Channel m_Channels[kMaxChannels];
};
