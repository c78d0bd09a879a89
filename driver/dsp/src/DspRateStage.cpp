#include "dsp/DspRateStage.h"

#include <algorithm>

#include "dsp/SrcFilterLayout.h"

extern "C" const unsigned char cv_src_filters[];
extern "C" const unsigned char cv_src_filters_end[];

namespace srcfilters {

const float* Data() { return reinterpret_cast<const float*>(cv_src_filters); }

std::size_t BlobBytes() { return static_cast<std::size_t>(cv_src_filters_end - cv_src_filters); }

}  // namespace srcfilters

namespace {

constexpr ULONG kStateAlignment = 64;

constexpr ULONG AlignUp(ULONG bytes) { return (bytes + kStateAlignment - 1) / kStateAlignment * kStateAlignment; }

// Phase steps of the 147:160 stage: upward each output advances 147 of 160 phases, downward each
// output takes one input and 13 of 147 phases (160 = 147 + 13).
constexpr ULONG kUpPhases = srcfilters::kUpPhases;
constexpr ULONG kUpStep = srcfilters::kDownPhases;
constexpr ULONG kDownPhases = srcfilters::kDownPhases;
constexpr ULONG kDownStep = srcfilters::kUpPhases - srcfilters::kDownPhases;

static_assert(srcfilters::kUpTaps <= srcfilters::kDownTaps, "the kept samples serve the longest phase");

// Four running sums, so that the products do not wait on one another.
template <std::size_t Taps>
float Dot(const float* taps, const float* window) {
  static_assert(Taps % 4 == 0);
  float sum[4] = {};
  for (std::size_t i = 0; i < Taps; i += 4)
    for (std::size_t lane = 0; lane < 4; ++lane) sum[lane] += taps[i + lane] * window[i + lane];
  return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

}  // namespace

// ---- CDspStage ----------------------------------------------------------------------------------

CDspStage::~CDspStage() {
  if (m_Fifo[0] != nullptr) ExFreePoolWithTag(m_Fifo[0], kPoolTag);
  if (m_State != nullptr) ExFreePoolWithTag(m_State, kPoolTag);
}

BOOL CDspStage::AllocateFifos(ULONG stateBytes) {
  if (m_Allocated) return TRUE;
  if (m_Fifo[0] == nullptr) {
    auto* block = static_cast<float*>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(float) * kFifoFrames * kMaxChannels, kPoolTag));
    if (block == nullptr) return FALSE;
    for (ULONG c = 0; c < kMaxChannels; ++c) m_Fifo[c] = block + c * kFifoFrames;
  }
  if (stateBytes != 0 && m_State == nullptr) {
    m_StateStride = AlignUp(stateBytes);
    m_State = static_cast<Ipp8u*>(ExAllocatePoolWithTag(NonPagedPool, m_StateStride * kMaxChannels, kPoolTag));
    if (m_State == nullptr) return FALSE;
  }
  m_Allocated = TRUE;
  ClearFifos();
  return TRUE;
}

void CDspStage::Consume(ULONG channel, ULONG count) {
  const ULONG rest = m_FifoCount[channel] - count;
  if (rest != 0) ippsMove_32f(m_Fifo[channel] + count, m_Fifo[channel], static_cast<int>(rest));
  m_FifoCount[channel] = rest;
}

void CDspStage::ClearFifos() {
  for (ULONG& count : m_FifoCount) count = 0;
}

// ---- CDspRateStage ------------------------------------------------------------------------------

BOOL CDspRateStage::Allocate() {
  if (!AllocateFifos(AlignUp(FilterStateSize()) + AlignUp(SecondStateSize()))) return FALSE;
  Reset();
  return TRUE;
}

Ipp8u* CDspRateStage::SecondState(ULONG channel) const {
  Ipp8u* first = ChannelState(channel);
  return first == nullptr ? nullptr : first + AlignUp(FilterStateSize());
}

// ---- integer stages -----------------------------------------------------------------------------

CDspRateStageInteger::CDspRateStageInteger(DspRateKind kind, ULONG factor, const float* taps, ULONG tapCount)
    : CDspRateStage(kind), m_Factor(factor), m_Taps(taps), m_TapCount(tapCount) {}

ULONG CDspRateStageInteger::FilterStateSize() const {
  int bytes = 0;
  ippsFIRMRGetStateSize_32f(static_cast<int>(m_TapCount), static_cast<int>(m_Factor), 1, &bytes);
  return static_cast<ULONG>(bytes);
}

ULONG CDspRateStageInteger::SecondStateSize() const {
  int bytes = 0;
  ippsFIRMRGetStateSize_32f(static_cast<int>(m_TapCount), 1, static_cast<int>(m_Factor), &bytes);
  return static_cast<ULONG>(bytes);
}

void CDspRateStageInteger::Reset() {
  ClearFifos();
  if (!IsAllocated()) return;
  const int taps = static_cast<int>(m_TapCount);
  const int factor = static_cast<int>(m_Factor);
  // Initialising copies the taps into the state and empties its delay line; it allocates nothing.
  for (ULONG c = 0; c < kMaxChannels; ++c) {
    ippsFIRMRInit_32f(m_Taps, taps, factor, 0, 1, 0, nullptr, FirstState(c), &m_Up[c]);
    ippsFIRMRInit_32f(m_Taps, taps, 1, 0, factor, 0, nullptr, SecondState(c), &m_Down[c]);
  }
}

ULONG CDspRateStageInteger::ProcessChannel(ULONG channel, const float* input, ULONG count) {
  float* out = Fifo(channel) + FifoCount(channel);
  const ULONG room = FifoRoom(channel);
  if (IsUpward()) {
    const ULONG inputs = std::min(count, room / m_Factor);
    if (inputs == 0) return 0;
    const ULONG outputs = inputs * m_Factor;
    ippsFIRMR_32f(input, out, static_cast<int>(inputs), m_Up[channel]);
    ippsMulC_32f_I(static_cast<float>(m_Factor), out, static_cast<int>(outputs));
    Commit(channel, outputs);
    return inputs;
  }
  const ULONG outputs = std::min(count / m_Factor, room);
  if (outputs == 0) return 0;
  ippsFIRMR_32f(input, out, static_cast<int>(outputs), m_Down[channel]);
  Commit(channel, outputs);
  return outputs * m_Factor;
}

CDspRateStageX2::CDspRateStageX2()
    : CDspRateStageInteger(DspRateKind::X2, 2, srcfilters::Data() + srcfilters::kX2Offset, srcfilters::kX2Taps) {}

CDspRateStageX4::CDspRateStageX4()
    : CDspRateStageInteger(DspRateKind::X4, 4, srcfilters::Data() + srcfilters::kX4Offset, srcfilters::kX4Taps) {}

// ---- 147:160 stage ------------------------------------------------------------------------------

class CDspRateStage441::Window {
 public:
  // Copies the first inputs behind the kept samples, so that windows starting before the input
  // are contiguous too.
  Window(Channel& state, const float* input, ULONG count)
      : m_Line(state.line), m_Input(input), m_Lead(std::min<ULONG>(count, kLineLength - kHistory)) {
    for (ULONG i = 0; i < m_Lead; ++i) m_Line[kHistory + i] = input[i];
  }

  // The `taps` samples that end with input sample `newest`, oldest first.
  const float* Ending(ULONG newest, ULONG taps) const {
    return newest + 1 >= taps ? m_Input + newest + 1 - taps : m_Line + kHistory + newest + 1 - taps;
  }

  // Keeps the kHistory samples before input sample `consumed` for the next call.
  void Keep(ULONG consumed) const {
    // Forward copy: every source lies at or after its destination.
    for (ULONG j = 0; j < kHistory; ++j) {
      const ULONG source = consumed + j;  // index into [kept samples, input]
      m_Line[j] = source < kHistory + m_Lead ? m_Line[source] : m_Input[source - kHistory];
    }
  }

 private:
  float* m_Line;
  const float* m_Input;
  ULONG m_Lead;
};

void CDspRateStage441::Reset() {
  ClearFifos();
  if (!IsAllocated()) return;
  for (ULONG c = 0; c < kMaxChannels; ++c) State(c) = Channel{};
}

ULONG CDspRateStage441::ProcessChannel(ULONG channel, const float* input, ULONG count) {
  if (count == 0) return 0;
  Channel& state = State(channel);
  const Window window(state, input, count);
  ULONG filled = FifoCount(channel);
  const ULONG before = filled;
  const ULONG consumed = IsUpward() ? ProcessUp(state, window, Fifo(channel), &filled, count)
                                    : ProcessDown(state, window, Fifo(channel), &filled, count);
  window.Keep(consumed);
  Commit(channel, filled - before);
  return consumed;
}

// Each input sample serves one or two outputs: it is consumed when the phase wraps. An input that
// ends before the wrap leaves its last sample unconsumed, and the next call starts with it again.
ULONG CDspRateStage441::ProcessUp(Channel& state, const Window& window, float* fifo, ULONG* filled, ULONG count) {
  const float* bank = srcfilters::Data() + srcfilters::kUpOffset;
  ULONG current = 0;
  while (current < count && *filled < kFifoFrames) {
    fifo[(*filled)++] = Dot<srcfilters::kUpTaps>(bank + state.phase * srcfilters::kUpTaps,
                                                 window.Ending(current, srcfilters::kUpTaps));
    state.phase += kUpStep;
    if (state.phase >= kUpPhases) {
      state.phase -= kUpPhases;
      ++current;
    }
  }
  return current;
}

// Each output takes the next input sample; when the phase passes 147 one more sample is taken
// without an output, first thing in the next call when the input ended in between.
ULONG CDspRateStage441::ProcessDown(Channel& state, const Window& window, float* fifo, ULONG* filled, ULONG count) {
  const float* bank = srcfilters::Data() + srcfilters::kDownOffset;
  ULONG next = 0;
  while (next < count) {
    if (state.phase >= kDownPhases) {
      ++next;
      state.phase -= kDownPhases;
      continue;
    }
    if (*filled >= kFifoFrames) break;
    fifo[(*filled)++] = Dot<srcfilters::kDownTaps>(bank + state.phase * srcfilters::kDownTaps,
                                                   window.Ending(next, srcfilters::kDownTaps));
    ++next;
    state.phase += kDownStep;
  }
  return next;
}
