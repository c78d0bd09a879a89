#include "dsp/MultiTapDelay.h"

#include <cstddef>

namespace {

constexpr float kOutputSteps = 32768.0f;
constexpr float kOutputTop = 32767.0f / 32768.0f;
constexpr float kUpperLimit = 65535.0f / 65536.0f;
constexpr float kLowerLimit = -65535.0f / 65536.0f;
constexpr float kHighPassGain = 2.0f;  // the preset holds half of each coefficient

using multitap::kOutputSignals;
using multitap::kSourceFilters;
using multitap::kTaps;

// The line seen from the read position: value(d) is the value d positions back.
struct LineView {
  const float* newest;
  float value(ULONG distance) const { return newest[-static_cast<std::ptrdiff_t>(distance)]; }
  const float* from(ULONG distance) const { return newest - distance; }
};

// Sum of taps[k] * history[-Step * k]: a filter over values further and further back. Four
// running sums, so that the products do not wait on one another.
template <std::ptrdiff_t Step>
float Backward(const float* taps, ULONG count, const float* history) {
  float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
  ULONG k = 0;
  for (; k + 4 <= count; k += 4, taps += 4, history -= 4 * Step) {
    s0 += taps[0] * history[0];
    s1 += taps[1] * history[-Step];
    s2 += taps[2] * history[-2 * Step];
    s3 += taps[3] * history[-3 * Step];
  }
  for (; k < count; ++k, ++taps, history -= Step) s0 += taps[0] * history[0];
  return (s0 + s1) + (s2 + s3);
}

// Rounds down without a library call; `value` lies well within the int range here.
int FloorToInt(float value) {
  const int truncated = static_cast<int>(value);
  return static_cast<float>(truncated) > value ? truncated - 1 : truncated;
}

}  // namespace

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

  // Segments from the read position backwards: the four taps (d + m positions each; a row is
  // written on the last position of the segment before its own, so it reaches its tap d + 1
  // frames later), the high-pass sections, the source filters, the two output filters, and the
  // last position, where row 1 is written.
  ULONG start = 0;
  for (std::size_t k = 0; k < kTaps; ++k) {
    m_Layout.rowWrite[k] = k == 0 ? preset.lineLength - 1 : start - 1;
    m_Layout.tapRead[k] = start + preset.tapDelay[k];
    start += preset.tapDelay[k] + preset.coefficientsPerTap;
  }
  for (std::size_t k = 0; k < kTaps; ++k) {
    m_Layout.highPass[k] = start;
    start += multitap::kHighPassPositions;
  }
  for (std::size_t j = 0; j < kSourceFilters; ++j) {
    m_Layout.filter[j] = start;
    start += 2 * preset.filterLength[j] + 1;
  }
  m_Layout.output = start;
}

inline void CMultiTapDelay::Write(ULONG distance, float value) {
  ULONG position = m_ReadPosition + m_LineLength - distance;
  if (position >= m_LineLength) position -= m_LineLength;
  m_Line[position] = value;
  m_Line[position + m_LineLength] = value;
}

void CMultiTapDelay::ZeroLine() {
  m_ReadPosition = 0;
  for (ULONG i = 0; i < 2 * m_LineLength; ++i) m_Line[i] = 0.0f;
}

float CMultiTapDelay::LimitOutput(float value) {
  if (value >= kUpperLimit) return kOutputTop;
  if (value < kLowerLimit) return -1.0f;
  return static_cast<float>(FloorToInt(value * kOutputSteps + 0.5f)) / kOutputSteps;
}

CMultiTapDelay::Inputs CMultiTapDelay::ReadInputs(float* const* in, ULONG frame) const {
  Inputs inputs{};
  if (m_ActiveIndex != kIndexEightChannels && m_ActiveIndex != kIndexSixChannels) return inputs;
  const float lowFrequency = in[3][frame];
  inputs.left = in[0][frame] + lowFrequency;
  inputs.right = in[1][frame] + lowFrequency;
  inputs.centre = in[2][frame];
  inputs.backLeft = in[4][frame];
  inputs.backRight = in[5][frame];
  if (m_ActiveIndex == kIndexEightChannels) {
    inputs.sideLeft = in[6][frame];
    inputs.sideRight = in[7][frame];
  }
  return inputs;
}

void CMultiTapDelay::Process(float* const* in, float* const* out, ULONG frames) {
  if (m_PendingColumn != m_ActiveColumn || m_PendingIndex != m_ActiveIndex) ApplyPending();
  for (ULONG n = 0; n < frames; ++n) {
    const Inputs inputs = ReadInputs(in, n);
    float left = 0.0f;
    float right = 0.0f;
    if (m_Preset.lineLength != 0) ProcessFrame(inputs, &left, &right);
    out[0][n] = LimitOutput(left);
    out[1][n] = LimitOutput(right);
  }
}

// One frame: every value is read from the line first, then the new ones are written, then the
// read position moves on.
void CMultiTapDelay::ProcessFrame(const Inputs& in, float* left, float* right) {
  const MultiTapPreset& p = m_Preset;
  const Layout& at = m_Layout;
  const LineView line{m_Line + m_ReadPosition + m_LineLength};

  float tap[kTaps];
  for (std::size_t k = 0; k < kTaps; ++k)
    tap[k] = Backward<1>(p.tapCoefficients[k], p.coefficientsPerTap, line.from(at.tapRead[k]));

  const float* s = p.inputMatrix;
  const float injection[kTaps] = {s[0] * in.right + s[1] * in.backRight, s[2] * in.left + s[3] * in.backLeft,
                                  s[4] * in.sideLeft + s[5] * in.centre, s[6] * in.sideRight + s[7] * in.centre};
  const float* hp = p.highPass;
  float filtered[kTaps];
  for (std::size_t k = 0; k < kTaps; ++k) {
    const ULONG h = at.highPass[k];
    filtered[k] = kHighPassGain * (hp[0] * injection[k] + hp[1] * line.value(h) + hp[2] * line.value(h + 1) +
                                   hp[3] * line.value(h + 2) + hp[4] * line.value(h + 3));
  }

  const float* g = p.sourceGains;
  const float vC = g[0] * in.centre;
  const float vL = g[1] * in.left + g[2] * tap[3];
  const float vR = g[3] * in.right + g[4] * tap[0];
  const float vSL = g[5] * in.sideLeft;
  const float vSR = g[6] * in.sideRight;
  const float vBL = g[7] * in.backLeft + g[8] * tap[1];
  const float vBR = g[9] * in.backRight + g[10] * tap[2];

  const float* ms = p.midSide;
  const float source[kSourceFilters] = {vC,
                                        ms[0] * vL + ms[1] * vR, ms[2] * vL + ms[3] * vR,
                                        ms[4] * vSL + ms[5] * vSR, ms[6] * vSL + ms[7] * vSR,
                                        ms[8] * vBL + ms[9] * vBR, ms[10] * vBL + ms[11] * vBR};
  float mixLeft = 0.0f;
  float mixRight = 0.0f;
  for (std::size_t j = 0; j < kSourceFilters; ++j) {
    // Every other sample, starting two samples back.
    const float v = Backward<2>(p.filterTaps[j], p.filterLength[j], line.from(at.filter[j] + 1));
    mixLeft += p.mixLeft[j] * v;
    mixRight += p.mixRight[j] * v;
  }

  const float leftSignals[kOutputSignals] = {mixLeft, vC, vL, vSL, vBL};
  const float rightSignals[kOutputSignals] = {mixRight, vC, vR, vSR, vBR};
  const ULONG rightOutput = at.output + multitap::kOutputPositions;
  float sumLeft = 0.0f;
  float sumRight = 0.0f;
  for (std::size_t i = 0; i < kOutputSignals; ++i) {
    const float* cl = p.outputLeft + 3 * i;
    const float* cr = p.outputRight + 3 * i;
    const ULONG l = at.output + 2 * static_cast<ULONG>(i);
    const ULONG r = rightOutput + 2 * static_cast<ULONG>(i);
    sumLeft += cl[0] * leftSignals[i] + cl[1] * line.value(l) + cl[2] * line.value(l + 1);
    sumRight += cr[0] * rightSignals[i] + cr[1] * line.value(r) + cr[2] * line.value(r + 1);
  }
  *left = sumLeft;
  *right = sumRight;

  float node[kTaps];
  for (std::size_t k = 0; k < kTaps; ++k) node[k] = tap[k] + filtered[k];
  for (std::size_t k = 0; k < kTaps; ++k) {
    const float* row = p.feedbackRow[k];
    Write(at.rowWrite[k], row[0] * node[0] + row[1] * node[1] + row[2] * node[2] + row[3] * node[3]);
    Write(at.highPass[k] - 1, injection[k]);
    Write(at.highPass[k] + 1, filtered[k]);
  }
  for (std::size_t j = 0; j < kSourceFilters; ++j) Write(at.filter[j] - 1, source[j]);
  for (std::size_t i = 0; i < kOutputSignals; ++i) {
    Write(at.output + 2 * static_cast<ULONG>(i) - 1, leftSignals[i]);
    Write(rightOutput + 2 * static_cast<ULONG>(i) - 1, rightSignals[i]);
  }
  m_ReadPosition = m_ReadPosition + 1 == m_LineLength ? 0 : m_ReadPosition + 1;
}
