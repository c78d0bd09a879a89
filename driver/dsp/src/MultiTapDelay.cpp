#include "dsp/MultiTapDelay.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr float kOutputSteps = 32768.0f;
constexpr float kOutputStep = 1.0f / kOutputSteps;
constexpr float kOutputHighest = 32767.0f;  // in steps
constexpr float kOutputLowest = -32768.0f;
constexpr float kHighPassGain = 2.0f;  // the preset holds half of each coefficient
constexpr ULONG kLanes = 4;            // the block loops run over whole groups of four
constexpr ULONG kOutputFilterTaps = 3;

using multitap::kOutputSignals;
using multitap::kSourceFilters;
using multitap::kTaps;

// Frames a loop over `frames` covers: whole groups of four, so that it runs in vector registers.
// The frames beyond `frames` compute values that are never kept.
ULONG Span(ULONG frames) { return (frames + kLanes - 1) / kLanes * kLanes; }

// to[i] += gain * from[i] over a span.
void AddScaled(float* __restrict to, const float* __restrict from, float gain, ULONG span) {
  for (ULONG i = 0; i < span / kLanes * kLanes; ++i) to[i] += gain * from[i];
}

// out[i] = sum over k < count of taps[k] * from[i - stride k], for i < span: four outputs at a
// time, their sums held in registers over all taps.
void Fir(float* __restrict out, const float* __restrict from, const float* __restrict taps, ULONG count, ULONG stride,
         ULONG span) {
  for (ULONG q = 0; q < span / kLanes * kLanes; q += kLanes) {
    float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    const float* h = from + q;
    for (ULONG k = 0; k < count; ++k, h -= stride) {
      const float t = taps[k];
      a0 += t * h[0];
      a1 += t * h[1];
      a2 += t * h[2];
      a3 += t * h[3];
    }
    out[q] = a0;
    out[q + 1] = a1;
    out[q + 2] = a2;
    out[q + 3] = a3;
  }
}

// One output: three taps on each of the five signals, the coefficients three per signal.
void OutputFilter(float* __restrict out, float* const* signals, const float* __restrict coefficients, ULONG span) {
  for (ULONG q = 0; q < span / kLanes * kLanes; q += kLanes) {
    float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    for (ULONG s = 0; s < kOutputSignals; ++s) {
      for (ULONG t = 0; t < kOutputFilterTaps; ++t) {
        const float c = coefficients[kOutputFilterTaps * s + t];
        const float* h = signals[s] + q - t;
        a0 += c * h[0];
        a1 += c * h[1];
        a2 += c * h[2];
        a3 += c * h[3];
      }
    }
    out[q] = a0;
    out[q + 1] = a1;
    out[q + 2] = a2;
    out[q + 3] = a3;
  }
}

// The limit and rounding of one output value, in steps of 1/32768 (see LimitOutput).
float LimitSteps(float value) {
  float t = value * kOutputSteps + 0.5f;
  t = std::min(std::max(t, kOutputLowest), kOutputHighest);
  const float truncated = static_cast<float>(static_cast<int>(t));
  return (truncated > t ? truncated - 1.0f : truncated) * kOutputStep;
}

// The output limit and rounding over a span, in place.
void LimitSpan(float* __restrict values, ULONG span) {
  for (ULONG i = 0; i < span / kLanes * kLanes; ++i) values[i] = LimitSteps(values[i]);
}

}  // namespace

// The block's input signals, each a row of the scratch area.
struct CMultiTapDelay::Inputs {
  float* left;
  float* right;
  float* centre;
  float* backLeft;
  float* backRight;
  float* sideLeft;
  float* sideRight;
};

void CMultiTapDelay::Init() {
  m_ActiveColumn = m_PendingColumn = kInitialColumn;
  m_ActiveIndex = m_PendingIndex = 0;
  m_Preset = MultiTapPreset{};
  MultiTapPreset preset;
  if (MultiTapFindPreset(kInitialColumn, &preset)) Activate(preset, 0);
  m_LineLength = kInitialLineLength;
  ZeroLine();
}

void CMultiTapDelay::SetFormat(ULONG sampleRate, ULONG channelIndex) {
  m_PendingColumn = MultiTapColumnForRate(sampleRate);
  m_PendingIndex = channelIndex;
}

void CMultiTapDelay::ApplyPending() {
  MultiTapPreset preset;
  if (m_PendingIndex < kChannels && MultiTapFindPreset(m_PendingColumn, &preset)) {
    Activate(preset, m_PendingIndex);
    ZeroLine();
    return;
  }
  m_PendingColumn = m_ActiveColumn;
  m_PendingIndex = m_ActiveIndex;
}

void CMultiTapDelay::Clear() {
  ApplyPending();
  ZeroLine();
}

void CMultiTapDelay::Activate(const MultiTapPreset& preset, ULONG channelIndex) {
  m_Preset = preset;
  m_ActiveColumn = preset.column;
  m_ActiveIndex = channelIndex;
  m_LineLength = preset.lineLength;

  // A row written now reaches its tap d + 1 frames later: a block must not be longer.
  ULONG block = kBlockFrames;
  for (ULONG d : preset.tapDelay) block = std::min(block, d + 1);
  Layout& at = m_Layout;
  at = Layout{};
  at.block = block;
  float* next = m_Work;
  for (std::size_t k = 0; k < kTaps; ++k) {
    at.tapHistory[k] = preset.tapDelay[k] + preset.coefficientsPerTap;
    at.feedback[k] = next;
    next += at.tapHistory[k] + kBlockFrames;
  }
  for (std::size_t j = 0; j < kSourceFilters; ++j) {
    at.sourceHistory[j] = 2 * preset.filterLength[j];
    at.source[j] = next;
    next += at.sourceHistory[j] + kBlockFrames;
  }
  for (std::size_t i = 0; i < kOutputSignals; ++i) {
    at.outputLeft[i] = next;
    next += kOutputHistory + kBlockFrames;
    at.outputRight[i] = next;
    next += kOutputHistory + kBlockFrames;
  }
  at.scratch = next;
}

void CMultiTapDelay::ZeroLine() {
  m_ReadPosition = 0;
  for (float& v : m_Work) v = 0.0f;
  for (HighPass& h : m_HighPass) h = HighPass{};
}

float CMultiTapDelay::LimitOutput(float value) { return LimitSteps(value); }

void CMultiTapDelay::ReadInputs(float* const* in, ULONG offset, ULONG frames, const Inputs& to) const {
  float* const rows[] = {to.left, to.right, to.centre, to.backLeft, to.backRight, to.sideLeft, to.sideRight};
  const bool reads = m_ActiveIndex == kIndexEightChannels || m_ActiveIndex == kIndexSixChannels;
  if (!reads) {
    for (float* row : rows) std::fill_n(row, frames, 0.0f);
    return;
  }
  const float* lowFrequency = in[3] + offset;
  for (ULONG i = 0; i < frames; ++i) {
    to.left[i] = in[0][offset + i] + lowFrequency[i];
    to.right[i] = in[1][offset + i] + lowFrequency[i];
  }
  std::memcpy(to.centre, in[2] + offset, frames * sizeof(float));
  std::memcpy(to.backLeft, in[4] + offset, frames * sizeof(float));
  std::memcpy(to.backRight, in[5] + offset, frames * sizeof(float));
  if (m_ActiveIndex == kIndexEightChannels) {
    std::memcpy(to.sideLeft, in[6] + offset, frames * sizeof(float));
    std::memcpy(to.sideRight, in[7] + offset, frames * sizeof(float));
  } else {
    std::fill_n(to.sideLeft, frames, 0.0f);
    std::fill_n(to.sideRight, frames, 0.0f);
  }
}

void CMultiTapDelay::Process(float* const* in, float* const* out, ULONG frames) {
  if (m_PendingColumn != m_ActiveColumn || m_PendingIndex != m_ActiveIndex) ApplyPending();
  if (m_Preset.lineLength == 0) {
    for (ULONG n = 0; n < frames; ++n) out[0][n] = out[1][n] = LimitSteps(0.0f);
    return;
  }
  for (ULONG done = 0; done < frames;) {
    const ULONG count = std::min(m_Layout.block, frames - done);
    ProcessBlock(in, out, done, count);
    done += count;
  }
}

// One block, stage by stage over all its frames. Taps read feedback of earlier blocks only; the
// high-pass sections are the one recursion and run frame by frame.
struct CMultiTapDelay::BlockRows {
  Inputs input;
  float* tap[kTaps];
  float* filtered[kTaps];
  float* filterOut;
  float* left;
  float* right;
};

CMultiTapDelay::BlockRows CMultiTapDelay::CutRows() const {
  float* row = m_Layout.scratch;
  auto take = [&row]() {
    float* r = row;
    row += kBlockFrames;
    return r;
  };
  BlockRows rows{};
  rows.input = Inputs{take(), take(), take(), take(), take(), take(), take()};
  for (float*& t : rows.tap) t = take();
  for (float*& f : rows.filtered) f = take();
  rows.filterOut = take();
  rows.left = take();
  rows.right = take();
  return rows;
}

void CMultiTapDelay::ProcessBlock(float* const* in, float* const* out, ULONG offset, ULONG frames) {
  const ULONG span = Span(frames);
  const BlockRows rows = CutRows();
  ReadInputs(in, offset, frames, rows.input);
  ComputeTaps(rows, span);
  FilterInjections(rows, frames);
  WriteSources(rows, span);
  MixSources(rows, span);
  FilterOutputs(rows, span);
  WriteFeedback(rows, span);
  LimitSpan(rows.left, span);
  LimitSpan(rows.right, span);
  std::memcpy(out[0] + offset, rows.left, frames * sizeof(float));
  std::memcpy(out[1] + offset, rows.right, frames * sizeof(float));
  KeepHistories(frames);
}

void CMultiTapDelay::ComputeTaps(const BlockRows& rows, ULONG span) {
  const MultiTapPreset& p = m_Preset;
  const Layout& at = m_Layout;
  // Taps: T_k[n] = sum of a_kj R_k[n - d_k - 1 - j].
  for (std::size_t k = 0; k < kTaps; ++k) {
    const float* history = at.feedback[k] + at.tapHistory[k] - p.tapDelay[k] - 1;
    Fir(rows.tap[k], history, p.tapCoefficients[k], p.coefficientsPerTap, 1, span);
  }
}

void CMultiTapDelay::FilterInjections(const BlockRows& rows, ULONG frames) {
  const MultiTapPreset& p = m_Preset;
  // Injections through their high-pass sections (x and the doubled y are the kept histories). The
  // four sections are the one recursion; they run side by side, frame by frame.
  const float* s = p.inputMatrix;
  const float* hp = p.highPass;
  const float* injectionFrom[kTaps][2] = {{rows.input.right, rows.input.backRight}, {rows.input.left, rows.input.backLeft},
                                          {rows.input.sideLeft, rows.input.centre}, {rows.input.sideRight, rows.input.centre}};
  float x1[kTaps], x2[kTaps], y1[kTaps], y2[kTaps];
  for (std::size_t k = 0; k < kTaps; ++k) {
    x1[k] = m_HighPass[k].x1;
    x2[k] = m_HighPass[k].x2;
    y1[k] = m_HighPass[k].y1;
    y2[k] = m_HighPass[k].y2;
  }
  for (ULONG i = 0; i < frames; ++i) {
    for (std::size_t k = 0; k < kTaps; ++k) {
      const float x = s[2 * k] * injectionFrom[k][0][i] + s[2 * k + 1] * injectionFrom[k][1][i];
      const float y = kHighPassGain * (hp[0] * x + hp[1] * x1[k] + hp[2] * x2[k] + hp[3] * y1[k] + hp[4] * y2[k]);
      x2[k] = x1[k];
      x1[k] = x;
      y2[k] = y1[k];
      y1[k] = y;
      rows.filtered[k][i] = y;
    }
  }
  for (std::size_t k = 0; k < kTaps; ++k) m_HighPass[k] = {x1[k], x2[k], y1[k], y2[k]};
}

void CMultiTapDelay::WriteSources(const BlockRows& rows, ULONG span) {
  const MultiTapPreset& p = m_Preset;
  const Layout& at = m_Layout;
  // Sources, straight into the output filters' signal rows: mix, centre, front, side, back.
  const float* g = p.sourceGains;
  float* const vC = at.outputLeft[1] + kOutputHistory;
  float* const vL = at.outputLeft[2] + kOutputHistory;
  float* const vSL = at.outputLeft[3] + kOutputHistory;
  float* const vBL = at.outputLeft[4] + kOutputHistory;
  float* const vR = at.outputRight[2] + kOutputHistory;
  float* const vSR = at.outputRight[3] + kOutputHistory;
  float* const vBR = at.outputRight[4] + kOutputHistory;
  float* const centreRight = at.outputRight[1] + kOutputHistory;
  for (ULONG i = 0; i < span; ++i) {
    vC[i] = g[0] * rows.input.centre[i];
    centreRight[i] = vC[i];
    vL[i] = g[1] * rows.input.left[i] + g[2] * rows.tap[3][i];
    vR[i] = g[3] * rows.input.right[i] + g[4] * rows.tap[0][i];
    vSL[i] = g[5] * rows.input.sideLeft[i];
    vSR[i] = g[6] * rows.input.sideRight[i];
    vBL[i] = g[7] * rows.input.backLeft[i] + g[8] * rows.tap[1][i];
    vBR[i] = g[9] * rows.input.backRight[i] + g[10] * rows.tap[2][i];
  }
  const float* ms = p.midSide;
  const float* pairs[kSourceFilters][2] = {{vC, vC}, {vL, vR}, {vL, vR}, {vSL, vSR}, {vSL, vSR}, {vBL, vBR}, {vBL, vBR}};
  for (std::size_t j = 0; j < kSourceFilters; ++j) {
    float* u = at.source[j] + at.sourceHistory[j];
    const float a = j == 0 ? 1.0f : ms[2 * (j - 1)];
    const float b = j == 0 ? 0.0f : ms[2 * (j - 1) + 1];
    for (ULONG i = 0; i < span; ++i) u[i] = a * pairs[j][0][i] + b * pairs[j][1][i];
  }
}

void CMultiTapDelay::MixSources(const BlockRows& rows, ULONG span) {
  const MultiTapPreset& p = m_Preset;
  const Layout& at = m_Layout;
  // Source filters over every other past value, starting two back; mixed into both sums.
  float* const mixLeft = at.outputLeft[0] + kOutputHistory;
  float* const mixRight = at.outputRight[0] + kOutputHistory;
  std::fill_n(mixLeft, span, 0.0f);
  std::fill_n(mixRight, span, 0.0f);
  for (std::size_t j = 0; j < kSourceFilters; ++j) {
    const float* u = at.source[j] + at.sourceHistory[j];
    Fir(rows.filterOut, u - 2, p.filterTaps[j], p.filterLength[j], 2, span);
    AddScaled(mixLeft, rows.filterOut, p.mixLeft[j], span);
    AddScaled(mixRight, rows.filterOut, p.mixRight[j], span);
  }
}

void CMultiTapDelay::FilterOutputs(const BlockRows& rows, ULONG span) {
  const MultiTapPreset& p = m_Preset;
  const Layout& at = m_Layout;
  // Output filters: three taps on each of the five signals per side.
  float* leftSignals[kOutputSignals];
  float* rightSignals[kOutputSignals];
  for (std::size_t i = 0; i < kOutputSignals; ++i) {
    leftSignals[i] = at.outputLeft[i] + kOutputHistory;
    rightSignals[i] = at.outputRight[i] + kOutputHistory;
  }
  OutputFilter(rows.left, leftSignals, p.outputLeft, span);
  OutputFilter(rows.right, rightSignals, p.outputRight, span);
}

void CMultiTapDelay::WriteFeedback(const BlockRows& rows, ULONG span) {
  const MultiTapPreset& p = m_Preset;
  const Layout& at = m_Layout;
  // Feedback: R_k = row k over the taps plus their filtered injections.
  for (std::size_t k = 0; k < kTaps; ++k) {
    float* r = at.feedback[k] + at.tapHistory[k];
    const float* m = p.feedbackRow[k];
    for (ULONG i = 0; i < span; ++i)
      r[i] = m[0] * (rows.tap[0][i] + rows.filtered[0][i]) + m[1] * (rows.tap[1][i] + rows.filtered[1][i]) +
             m[2] * (rows.tap[2][i] + rows.filtered[2][i]) + m[3] * (rows.tap[3][i] + rows.filtered[3][i]);
  }
}

// Moves the newest values of every history to its front for the next block.
void CMultiTapDelay::KeepHistories(ULONG frames) {
  const Layout& at = m_Layout;
  for (std::size_t k = 0; k < kTaps; ++k)
    std::memmove(at.feedback[k], at.feedback[k] + frames, at.tapHistory[k] * sizeof(float));
  for (std::size_t j = 0; j < kSourceFilters; ++j)
    std::memmove(at.source[j], at.source[j] + frames, at.sourceHistory[j] * sizeof(float));
  for (std::size_t i = 0; i < kOutputSignals; ++i) {
    std::memmove(at.outputLeft[i], at.outputLeft[i] + frames, kOutputHistory * sizeof(float));
    std::memmove(at.outputRight[i], at.outputRight[i] + frames, kOutputHistory * sizeof(float));
  }
  m_ReadPosition = (m_ReadPosition + frames) % m_LineLength;
}
