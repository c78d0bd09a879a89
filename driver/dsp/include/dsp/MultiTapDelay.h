#pragma once
// The multi-tap delay effect: turns the eight render channels (front left, front right, centre,
// low-frequency, back left, back right, side left, side right; full scale ±1.0) into a
// two-channel room presentation. Every channel is a virtual source with its own short filter; the
// sources are combined in mid/side pairs; a four-line feedback delay network, fed from all
// channels through high-pass sections, adds a room tail that returns into the front and back
// sources. Delays, filters, gains and matrices come from a preset chosen by the sample rate.
//
// The effect runs in blocks no longer than its shortest feedback delay, so that every tap of a
// block reads feedback from earlier blocks and each stage can run over the whole block at once. The
// histories the preset's delay line holds (feedback, high-pass, source filter and output filter
// histories) are kept per signal. The object is one pool allocation and never allocates again.

#include "dsp/MultiTapColumns.h"
#include "dsp/MultiTapPreset.h"
#include "kernel/kernel.h"
#include "kernel/poolnew.h"

class CMultiTapDelay : public PoolAllocated {
 public:
  static constexpr ULONG kPoolTag = MakeTag("DoHP");
  static constexpr ULONG kChannels = 8;
  static constexpr ULONG kInitialColumn = 0;
  static constexpr ULONG kInitialLineLength = 3588;
  // Channel indexes (channel count - 1) whose inputs the effect reads: 8 and 6 channels.
  static constexpr ULONG kIndexEightChannels = 7;
  static constexpr ULONG kIndexSixChannels = 5;
  // Frames one block holds at most (a multiple of 4; a preset with shorter delays gets shorter blocks).
  static constexpr ULONG kBlockFrames = 256;

  // Column 0, channel index 0 (silence until a format arrives), line length 3588, zeroed histories.
  void Init();
  // Records the preset wanted for a stream of this rate and channel index (channel count - 1);
  // the next Process switches to it.
  void SetFormat(ULONG sampleRate, ULONG channelIndex);
  // Switches to the pending column and index when the column has a preset and the index is 0 to
  // 7, with that column's line length, the read position at the start and zeroed histories;
  // otherwise the pending values fall back to the active ones.
  void ApplyPending();
  // At stream stop: switches to the pending preset as ApplyPending does and zeroes the histories,
  // so that column, line length, read position and channel index always belong together.
  void Clear();
  // Reads the input channels and writes the left and right room signal to out channels 0 and 1,
  // limited to [-1, 32767/32768] and rounded to multiples of 1/32768. The tables may be the same;
  // no other channel is changed.
  void Process(float* const* in, float* const* out, ULONG frames);

  // The output limit and rounding.
  static float LimitOutput(float value);

  ULONG ActiveColumn() const { return m_ActiveColumn; }
  ULONG ChannelIndex() const { return m_ActiveIndex; }
  ULONG PendingColumn() const { return m_PendingColumn; }
  ULONG PendingChannelIndex() const { return m_PendingIndex; }
  ULONG LineLength() const { return m_LineLength; }
  ULONG ReadPosition() const { return m_ReadPosition; }

 private:
  struct Inputs;

  // Where each history lies in m_Work, sized for the active preset at Activate. Every history
  // holds the values before the current block, then room for one block.
  struct Layout {
    ULONG block = 0;                               // frames per block
    ULONG tapHistory[multitap::kTaps] = {};        // d + m feedback values kept per tap
    float* feedback[multitap::kTaps] = {};         // R_k
    ULONG sourceHistory[multitap::kSourceFilters] = {};  // 2 L values kept per source filter
    float* source[multitap::kSourceFilters] = {};        // u_j
    float* outputLeft[multitap::kOutputSignals] = {};    // 2 kept values each
    float* outputRight[multitap::kOutputSignals] = {};
    float* scratch = nullptr;                            // kScratchRows blocks of working values
  };
  // The high-pass sections' last inputs and (doubled) outputs.
  struct HighPass {
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
  };

  static constexpr ULONG kOutputHistory = 2;
  static constexpr ULONG kScratchRows = 18;
  // Both the feedback and the source histories fit in a line length each.
  static constexpr ULONG kWorkFloats =
      2 * multitap::kMaxLineLength +
      (multitap::kTaps + multitap::kSourceFilters + 2 * multitap::kOutputSignals + kScratchRows) * kBlockFrames +
      2 * multitap::kOutputSignals * kOutputHistory;

  void Activate(const MultiTapPreset& preset, ULONG channelIndex);
  void ZeroLine();
  void ReadInputs(float* const* in, ULONG offset, ULONG frames, const Inputs& to) const;
  // The working rows of one block, cut from the layout's scratch.
  struct BlockRows;
  BlockRows CutRows() const;
  void ProcessBlock(float* const* in, float* const* out, ULONG offset, ULONG frames);
  // The stages of a block, in order.
  void ComputeTaps(const BlockRows& rows, ULONG span);
  void FilterInjections(const BlockRows& rows, ULONG frames);
  void WriteSources(const BlockRows& rows, ULONG span);
  void MixSources(const BlockRows& rows, ULONG span);
  void FilterOutputs(const BlockRows& rows, ULONG span);
  void WriteFeedback(const BlockRows& rows, ULONG span);
  void KeepHistories(ULONG frames);

  ULONG m_ActiveColumn = 0;
  ULONG m_ActiveIndex = 0;
  ULONG m_PendingColumn = 0;
  ULONG m_PendingIndex = 0;
  ULONG m_LineLength = 0;
  ULONG m_ReadPosition = 0;
  MultiTapPreset m_Preset{};
  Layout m_Layout{};
  HighPass m_HighPass[multitap::kTaps] = {};
  float m_Work[kWorkFloats] = {};
};
