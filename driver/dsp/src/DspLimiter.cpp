/*
 * Limits peaks by looking ahead: new samples fill one half of a double buffer while finished
 * output leaves from the other, so a sample comes out two blocks after it went in. When a block
 * fills, its peak and those of recent blocks set each channel's target gain, and the block before
 * it is scaled with a ramp towards the lowest target. Until Allocate has succeeded, Process leaves
 * the caller's samples unchanged.
 */
#include "dsp/DspLimiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ipp/ipps.h"

namespace {
constexpr ULONG kChannelFloats = 2 * CDspLimiter::kBlock + 2 * CDspLimiter::kBlock + CDspLimiter::kHistory;
constexpr float kMinimumStepFraction = 1.0f / 8388608.0f;  // 2^-23 of the gain: the ramp always moves
constexpr float kSlowRiseBlocks = 80.0f;                     // 10240 samples to recover without a re-arm
}  // namespace

CDspLimiter::CDspLimiter() = default;

CDspLimiter::~CDspLimiter() {
  // Output and history point into the block that starts at input, so one free releases all three.
  for (Channel& c : m_Channels)
    if (c.input != nullptr) ExFreePoolWithTag(c.input, kPoolTag);
}

BOOL CDspLimiter::Allocate() {
  if (m_Allocated) return TRUE;
  for (Channel& c : m_Channels) {
    if (c.input != nullptr) continue;
    auto* block = static_cast<float*>(ExAllocatePoolWithTag(NonPagedPool, kChannelFloats * sizeof(float), kPoolTag));
    if (block == nullptr) return FALSE;  // what was allocated stays for a later attempt or the destructor
    c.input = block;
    c.output = block + 2 * kBlock;
    c.history = block + 4 * kBlock;
  }
  // Set before ResetState, which returns at once while the flag is clear and would leave the new
  // pool memory unzeroed.
  m_Allocated = TRUE;
  ResetState();
  return TRUE;
}

void CDspLimiter::RearmAll() {
  for (Channel& c : m_Channels) c.rearm = 1;
}

void CDspLimiter::SetMode(ULONG mode) {
  m_Mode = mode;
  RearmAll();
}

void CDspLimiter::SetThreshold(float threshold) {
  m_Threshold = threshold;
  RearmAll();
}

void CDspLimiter::SetMaxGain(float maxGain) {
  for (Channel& c : m_Channels) {
    c.maxGain = maxGain;
    c.currentGain = maxGain;
  }
  if (m_Mode == 0) RearmAll();
}

void CDspLimiter::SetFormat(const WAVEFORMATEXTENSIBLE* format) {
  ResetState();
  if (format == nullptr) return;
  m_Format = *format;
  m_ChannelCount = std::min<ULONG>(format->Format.nChannels, kMaxChannels);
}

void CDspLimiter::Reset() { ResetState(); }

void CDspLimiter::ResetState() {
  if (!m_Allocated) return;
  for (Channel& c : m_Channels) {
    // Clears output and history too, since they follow input in the same allocation; the gains
    // survive a reset.
    ippsZero_32f(c.input, static_cast<int>(kChannelFloats));
    c.rearm = 1;
  }
  m_Parity = 0;
  m_Position = 0;
  m_HistoryIndex = 0;
}

// The largest magnitude of one block, with four running maxima that do not wait on one another.
static float BlockPeak(const float* block) {
  float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f, p3 = 0.0f;
  for (ULONG i = 0; i < CDspLimiter::kBlock; i += 4) {
    p0 = std::max(p0, std::fabs(block[i]));
    p1 = std::max(p1, std::fabs(block[i + 1]));
    p2 = std::max(p2, std::fabs(block[i + 2]));
    p3 = std::max(p3, std::fabs(block[i + 3]));
  }
  return std::max(std::max(p0, p1), std::max(p2, p3));
}

void CDspLimiter::ComputeTargets() {
  const ULONG filling = (1 - m_Parity) * kBlock;
  for (ULONG ch = 0; ch < m_ChannelCount; ++ch) {
    Channel& c = m_Channels[ch];
    const float peak = BlockPeak(c.input + filling);
    c.blockPeak = peak;
    float window = peak;
    for (ULONG back = 1; back < kWindowBlocks; ++back)
      window = std::max(window, c.history[(m_HistoryIndex + kHistory - back) % kHistory]);
    c.windowPeak = window;
    c.history[m_HistoryIndex] = peak;
    // With threshold 0.5, maximum gain 1 and window peak 0.8 the target is 0.5 / 0.8 = 0.625; at
    // peak 0.4 the maximum gain stands. With a threshold of zero or more, a silent window is never
    // used as divisor.
    float target = m_Threshold < window * c.maxGain ? m_Threshold / window : c.maxGain;
    c.targetGain = std::max(target, 0.0f);
  }
  m_HistoryIndex = (m_HistoryIndex + 1) % kHistory;
}

void CDspLimiter::ApplyGains() {
  // The channel with the lowest target decides for the others, so limiting one does not shift the
  // balance.
  float target = m_Channels[0].targetGain;
  for (ULONG ch = 1; ch < m_ChannelCount; ++ch) target = std::min(target, m_Channels[ch].targetGain);

  const ULONG source = m_Parity * kBlock;        // filled one block earlier
  const ULONG destination = (1 - m_Parity) * kBlock;
  for (ULONG ch = 0; ch < m_ChannelCount; ++ch) {
    Channel& c = m_Channels[ch];
    const float* in = c.input + source;
    float* out = c.output + destination;
    float g = c.currentGain;
    const float minimumStep = g * kMinimumStepFraction;
    if (target > g) {
      // After a re-arm the gap is closed within one block. Otherwise a block covers about 1/80 of
      // the gap still left, because the step is worked out afresh each time.
      const float divisor = c.rearm ? static_cast<float>(kBlock) : kSlowRiseBlocks * kBlock;
      const float step = std::max((target - g) / divisor, minimumStep);
      for (ULONG i = 0; i < kBlock; ++i) {
        out[i] = g * in[i];
        g = std::min(g + step, target);
      }
    } else if (target < g) {
      // A drop is spread over the block before the one whose peak caused it, so the gain is down
      // when the peak is scaled.
      const float step = std::max((g - target) / kBlock, minimumStep);
      for (ULONG i = 0; i < kBlock; ++i) {
        out[i] = g * in[i];
        g = std::max(g - step, target);
      }
    } else {
      ippsMulC_32f(in, g, out, static_cast<int>(kBlock));
    }
    c.currentGain = g;
    c.rearm = 0;
  }
}

void CDspLimiter::Process(float* const* channels, ULONG frames) {
  if (!m_Allocated) return;
  ULONG offset = 0;
  while (frames > 0) {
    // Stops at the block edge, so gains are computed once per full block: with 128-sample blocks,
    // position 100 and 300 frames, the passes take 28, 128, 128 and 16.
    const ULONG count = std::min(frames, kBlock - m_Position);
    const ULONG fill = (1 - m_Parity) * kBlock + m_Position;
    const ULONG read = m_Parity * kBlock + m_Position;
    // Must come before the copy back below, which overwrites the same span of the caller's
    // buffers.
    for (ULONG ch = 0; ch < m_ChannelCount; ++ch)
      ippsCopy_32f(channels[ch] + offset, m_Channels[ch].input + fill, static_cast<int>(count));
    if (m_Position + count == kBlock) {
      ComputeTargets();
      ApplyGains();
    }
    for (ULONG ch = 0; ch < m_ChannelCount; ++ch)
      ippsCopy_32f(m_Channels[ch].output + read, channels[ch] + offset, static_cast<int>(count));
    m_Position += count;
    if (m_Position == kBlock) {
      m_Position = 0;
      m_Parity ^= 1;
    }
    offset += count;
    frames -= count;
  }
}
