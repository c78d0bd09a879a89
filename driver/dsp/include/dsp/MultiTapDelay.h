#pragma once
// The multi-tap delay effect: turns the eight render channels (front left, front right, centre,
// low-frequency, back left, back right, side left, side right; full scale ±1.0) into a
// two-channel room presentation. Every channel is a virtual source with its own short filter; the
// sources are combined in mid/side pairs; a four-line feedback delay network, fed from all
// channels through high-pass sections, adds a room tail that returns into the front and back
// sources. Delays, filters, gains and matrices come from a preset chosen by the sample rate.
//
// All delays and histories live in one circular line of the preset's length. The object is one
// pool allocation and never allocates again.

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

  // Column 0, channel index 0 (silence until a format arrives), a zeroed line of 3588 floats.
  void Init();
  // Records the preset wanted for a stream of this rate and channel index (channel count - 1);
  // the next Process switches to it.
  void SetFormat(ULONG sampleRate, ULONG channelIndex);
  // Switches to the pending column and index when the column has a preset and the index is 0 to
  // 7, with that column's line length, the read position at the start and a zeroed line;
  // otherwise the pending values fall back to the active ones.
  void ApplyPending();
  // At stream stop: switches to the pending preset as ApplyPending does and zeroes the line, so
  // that column, line length, read position and channel index always belong together.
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
  // Distances back from the read position of everything the preset keeps in the line.
  struct Layout {
    ULONG tapRead[multitap::kTaps];   // tap k's first coefficient
    ULONG rowWrite[multitap::kTaps];  // where feedback row k is written
    ULONG highPass[multitap::kTaps];  // x[n-1], x[n-2], y[n-1], y[n-2] from here
    ULONG filter[multitap::kSourceFilters];  // u[n-2] from one past here, every other position
    ULONG output;                            // left output histories; the right ones follow
  };

  struct Inputs {
    float left, right, centre, backLeft, backRight, sideLeft, sideRight;
  };

  void Activate(const MultiTapPreset& preset, ULONG channelIndex);
  void ZeroLine();
  Inputs ReadInputs(float* const* in, ULONG frame) const;
  void ProcessFrame(const Inputs& in, float* left, float* right);
  void Write(ULONG distance, float value);

  ULONG m_ActiveColumn = 0;
  ULONG m_ActiveIndex = 0;
  ULONG m_PendingColumn = 0;
  ULONG m_PendingIndex = 0;
  ULONG m_LineLength = 0;
  ULONG m_ReadPosition = 0;
  MultiTapPreset m_Preset{};
  Layout m_Layout{};
  // The line, written twice (at p and p + length) so that every distance reads without wrapping.
  float m_Line[2 * multitap::kMaxLineLength] = {};
};
