#pragma once
// Stages of the software format and rate converters. Every stage owns one FIFO of 32-bit float
// samples per channel; a converter runs its stages as a chain, each taking from the FIFO of the
// stage before it. The format stage (`CDspSplitConvert`) fills the first FIFOs from the caller's
// samples; the rate stages change the rate by 2, by 4 or by 147:160, upward or downward.
// All memory comes from Allocate; nothing after it allocates.

#include "dsp/SrcFilterLayout.h"
#include "ipp/ipps.h"
#include "kernel/kernel.h"
#include "kernel/poolnew.h"

// FIFOs, their fill counts and the allocated flag, shared by the format stage and the rate stages.
class CDspStage : public PoolAllocated {
 public:
  static constexpr ULONG kMaxChannels = 8;
  // Four times the 10 ms input limit at the highest rate (1920 samples at 192 kHz).
  static constexpr ULONG kFifoFrames = 7680;
  static constexpr ULONG kPoolTag = MakeTag("SRCX");

  CDspStage() = default;
  virtual ~CDspStage();
  CDspStage(const CDspStage&) = delete;
  CDspStage& operator=(const CDspStage&) = delete;

  BOOLEAN IsAllocated() const { return m_Allocated; }

  float* Fifo(ULONG channel) const { return m_Fifo[channel]; }
  // The channels' FIFOs as one table, for interleaving.
  const float* const* FifoTable() const { return m_Fifo; }
  ULONG FifoCount(ULONG channel) const { return m_FifoCount[channel]; }
  ULONG FifoRoom(ULONG channel) const { return kFifoFrames - m_FifoCount[channel]; }
  // Appends `count` samples that were written behind the fill count.
  void Commit(ULONG channel, ULONG count) { m_FifoCount[channel] += count; }
  // Removes `count` samples from the front; the rest moves to the front.
  void Consume(ULONG channel, ULONG count);
  // Empties every FIFO.
  void ClearFifos();

 protected:
  // The FIFOs, and per channel a block of `stateBytes` for the stage's filter state. Once; FALSE
  // when the pool refuses (what was taken is freed by the destructor).
  BOOL AllocateFifos(ULONG stateBytes);
  Ipp8u* ChannelState(ULONG channel) const { return m_State == nullptr ? nullptr : m_State + channel * m_StateStride; }

 private:
  BOOLEAN m_Allocated = FALSE;
  float* m_Fifo[kMaxChannels] = {};
  ULONG m_FifoCount[kMaxChannels] = {};
  Ipp8u* m_State = nullptr;
  ULONG m_StateStride = 0;
};

enum class DspRateKind : UCHAR { X2, X4, R441 };

// A rate stage: a direction and the four operations of every rate stage.
class CDspRateStage : public CDspStage {
 public:
  explicit CDspRateStage(DspRateKind kind) : m_Kind(kind) {}

  DspRateKind Kind() const { return m_Kind; }
  void SetDirection(BOOLEAN upward) { m_Upward = upward; }
  BOOLEAN IsUpward() const { return m_Upward; }

  // FIFOs and filter states; FALSE when the pool refuses.
  BOOL Allocate();

  // Bytes of one channel's filter state for the upward direction, and of its second state (the
  // downward direction's), each 0 when the stage needs none.
  virtual ULONG FilterStateSize() const = 0;
  virtual ULONG SecondStateSize() const = 0;
  // Filters as many of the `count` input samples as the channel's FIFO has room for, appends the
  // output to that FIFO and returns the input samples consumed.
  virtual ULONG ProcessChannel(ULONG channel, const float* input, ULONG count) = 0;
  // Clears the FIFOs, the filter histories and the phases.
  virtual void Reset() = 0;

 protected:
  Ipp8u* FirstState(ULONG channel) const { return ChannelState(channel); }
  Ipp8u* SecondState(ULONG channel) const;

 private:
  DspRateKind m_Kind;
  BOOLEAN m_Upward = TRUE;
};

// Factor-2 and factor-4 stages: a symmetric low-pass as a multi-rate FIR, up U/1 with the output
// multiplied by U, or down 1/U.
class CDspRateStageInteger : public CDspRateStage {
 public:
  ULONG FilterStateSize() const override;
  ULONG SecondStateSize() const override;
  ULONG ProcessChannel(ULONG channel, const float* input, ULONG count) override;
  void Reset() override;

  ULONG Factor() const { return m_Factor; }

 protected:
  CDspRateStageInteger(DspRateKind kind, ULONG factor, const float* taps, ULONG tapCount);

 private:
  ULONG m_Factor;
  const float* m_Taps;
  ULONG m_TapCount;
  IppsFIRMRState_32f* m_Up[kMaxChannels] = {};
  IppsFIRMRState_32f* m_Down[kMaxChannels] = {};
};

class CDspRateStageX2 final : public CDspRateStageInteger {
 public:
  CDspRateStageX2();
};

class CDspRateStageX4 final : public CDspRateStageInteger {
 public:
  CDspRateStageX4();
};

// The 147:160 stage: upward 160 outputs per 147 inputs (44.1 kHz family to 48 kHz family) with a
// bank of 160 phases of 20 taps, downward 147 outputs per 160 inputs with 147 phases of 24 taps.
// A phase's window is read straight from the input; only windows that reach back before the
// input's first sample are read from the channel's line, which holds the samples taken last.
class CDspRateStage441 final : public CDspRateStage {
 public:
  // Twice the longest phase: the samples taken last (one fewer than the longest phase), then the
  // first samples of the current input.
  static constexpr ULONG kLineLength = 2 * srcfilters::kDownTaps;
  static constexpr ULONG kHistory = srcfilters::kDownTaps - 1;

  CDspRateStage441() : CDspRateStage(DspRateKind::R441) {}

  ULONG FilterStateSize() const override { return sizeof(Channel); }
  ULONG SecondStateSize() const override { return 0; }
  ULONG ProcessChannel(ULONG channel, const float* input, ULONG count) override;
  void Reset() override;

 private:
  struct Channel {
    float line[kLineLength];
    ULONG phase;
  };

  // A contiguous view of the samples taken before this input (negative indexes) and the input.
  class Window;

  Channel& State(ULONG channel) const { return *reinterpret_cast<Channel*>(FirstState(channel)); }
  ULONG ProcessUp(Channel& state, const Window& window, float* fifo, ULONG* filled, ULONG count);
  ULONG ProcessDown(Channel& state, const Window& window, float* fifo, ULONG* filled, ULONG count);
};

// The filter blob linked into the driver (layout in dsp/SrcFilterLayout.h).
namespace srcfilters {
const float* Data();
std::size_t BlobBytes();
}  // namespace srcfilters
