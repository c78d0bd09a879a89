/*
 * Supplies the planar float buffers and the steps from which the effect nodes build their render
 * path: folding to stereo, chunked rate conversion, fading between two versions and evening out
 * frame counts. The steps work on tables of channel pointers and allocate nothing. What must
 * outlast a call, namely the converter's history, the carried frames and their count, belongs to
 * the caller. DspCarryCorrect has to come after the conversion back to the stream rate, because it
 * needs the number of frames that conversion made.
 */
#include "effects/EffectChain.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr float kDownmixCentre = 0.707f;

void CopyFrames(float* to, const float* from, ULONG frames) {
  // The carry code moves frames within one buffer, so source and target may overlap, which memcpy
  // does not allow.
  if (frames != 0) std::memmove(to, from, frames * sizeof(float));
}

void ZeroFrames(float* to, ULONG frames) {
  if (frames != 0) std::memset(to, 0, frames * sizeof(float));
}

}  // namespace

// ---- CChannelSet --------------------------------------------------------------------------------

BOOL CChannelSet::Allocate() {
  if (m_Block != nullptr) return TRUE;
  m_Block = static_cast<float*>(ExAllocatePoolWithTag(NonPagedPool, kBytes, kPoolTag));
  if (m_Block == nullptr) return FALSE;
  std::memset(m_Block, 0, kBytes);
  // One block holds the channels back to back, so Free has a single pointer to release.
  for (ULONG c = 0; c < kProcessingMaxChannels; ++c) m_Channels[c] = m_Block + c * kProcessingChunkFrames;
  return TRUE;
}

void CChannelSet::Free() {
  if (m_Block == nullptr) return;
  ExFreePoolWithTag(m_Block, kPoolTag);
  m_Block = nullptr;
  std::fill(std::begin(m_Channels), std::end(m_Channels), nullptr);
}

// ---- the chain's helpers ------------------------------------------------------------------------

void DspDownmix(float* const* ch, ULONG inChannels, ULONG outChannels, ULONG frames) {
  if (inChannels == outChannels || frames == 0 || outChannels != kStereo) return;
  // The reads of ch[4] and ch[5] below need at least six channels; other layouts stay as they are.
  if (inChannels != 8 && inChannels != 6) return;
  float* left = ch[0];
  float* right = ch[1];
  const float* centre = ch[2];
  const float* lfe = ch[3];
  const float* backLeft = ch[4];
  const float* backRight = ch[5];
  if (inChannels == 8) {
    const float* sideLeft = ch[6];
    const float* sideRight = ch[7];
    for (ULONG i = 0; i < frames; ++i) {
      const float common = kDownmixCentre * centre[i] + lfe[i];
      left[i] += common + backLeft[i] + sideLeft[i];
      right[i] += common + backRight[i] + sideRight[i];
    }
    return;
  }
  for (ULONG i = 0; i < frames; ++i) {
    const float common = kDownmixCentre * centre[i] + lfe[i];
    left[i] += common + backLeft[i];
    right[i] += common + backRight[i];
  }
}

NTSTATUS DspResampleChunked(CDspNonInterleaveSrc* converter, ULONG inputFrames, ULONG* produced,
                            const WAVEFORMATEXTENSIBLE* inFormat, const WAVEFORMATEXTENSIBLE* outFormat,
                            float* const* input, float* const* output, ULONG outputCapacityBytes, BOOLEAN reset) {
  const ULONG blockAlign = outFormat->Format.nBlockAlign;
  // Room in frames per channel: 16384 bytes at a block of 32 (eight float channels) give 512. A
  // block of 0 gives no room and is refused below, before *produced is written.
  const ULONG capacity = blockAlign != 0 ? outputCapacityBytes / blockAlign : 0;
  if (inputFrames == 0 || capacity == 0 || input == nullptr || output == nullptr) return STATUS_INVALID_PARAMETER;
  *produced = 0;
  if (reset) converter->Reset();
  const ULONG inChannels = std::min<ULONG>(inFormat->Format.nChannels, kProcessingMaxChannels);
  const ULONG outChannels = std::min<ULONG>(outFormat->Format.nChannels, kProcessingMaxChannels);
  ULONG inOffset = 0;
  ULONG outOffset = 0;
  while (inOffset < inputFrames) {
    float* in[kProcessingMaxChannels] = {};
    float* out[kProcessingMaxChannels] = {};
    for (ULONG c = 0; c < inChannels; ++c) in[c] = input[c] + inOffset;
    for (ULONG c = 0; c < outChannels; ++c) out[c] = output[c] + outOffset;
    ULONG consumed = inputFrames - inOffset;
    ULONG made = capacity - outOffset;
    converter->Process(in, &consumed, out, &made);
    *produced += made;
    inOffset += consumed;
    outOffset += made;
    // The next pass starts over at the front while *produced goes on counting: 300 frames into
    // room for 100 leave the last 100 and a count of 300.
    if (outOffset >= capacity) outOffset = 0;
    if (consumed == 0 && made == 0) break;
  }
  return STATUS_SUCCESS;
}

void DspCrossFade(float* const* out, float* const* plain, ULONG frames, ULONG ramp, LONG fadeState, ULONG channels) {
  if (fadeState != kFadeToEffect && fadeState != kFadeToPlain) return;
  // The divisor is ramp - 1 so that the ramps meet their end values exactly: with a ramp of 96,
  // samples 95 and 96 have gain 0 and sample 191 has gain 1.
  const float range = static_cast<float>(ramp) - 1.0f;
  const ULONG firstEnd = std::min(frames, ramp);
  const ULONG secondEnd = std::min(frames, 2 * ramp);
  const bool toEffect = fadeState == kFadeToEffect;
  for (ULONG c = 0; c < channels; ++c) {
    float* o = out[c];
    const float* p = plain[c];
    for (ULONG i = 0; i < firstEnd; ++i) {
      const float gain = 1.0f - static_cast<float>(i) / range;
      o[i] = (toEffect ? p[i] : o[i]) * gain;
    }
    for (ULONG i = firstEnd; i < secondEnd; ++i) {
      const float gain = static_cast<float>(i - ramp) / range;
      o[i] = (toEffect ? o[i] : p[i]) * gain;
    }
    // Past both ramps the output still holds the effect, so a fade to plain must bring in the rest
    // of the chunk.
    if (!toEffect && secondEnd < frames) CopyFrames(o + secondEnd, p + secondEnd, frames - secondEnd);
  }
}

// The frames leave in order: the carried ones first, then the new ones. `held` frames wait in the
// carry set and `k` new ones in the channel; the first n of the two leave, the rest wait.
void DspCarryCorrect(float* const* channels, ULONG channelCount, ULONG n, ULONG k, ULONG capacity,
                     float* const* carry, ULONG* carryCount) {
  k = std::min(k, capacity);
  const ULONG held = std::min(*carryCount, kProcessingChunkFrames);
  const ULONG total = held + k;
  ULONG left = 0;
  for (ULONG c = 0; c < channelCount; ++c) {
    float* s = channels[c];
    float* w = carry[c];
    if (total < n) {
      // Too few: silence in front (the stream starts later), then everything there is.
      const ULONG pad = n - total;
      // The new frames move first, since the carried ones and the silence land on their old place.
      // With n = 512, held = 2 and k = 507, pad is 3 and the new frames start at 5.
      CopyFrames(s + pad + held, s, k);
      CopyFrames(s + pad, w, held);
      ZeroFrames(s, pad);
      left = 0;
    } else if (held <= n) {
      // All carried frames leave, then the new ones up to n; the rest of the new ones wait.
      const ULONG keep = std::min(total - n, kProcessingChunkFrames - held);
      // The surplus is saved before the shift overwrites it. With held = 10, n = 512 and k = 508,
      // keep is 6: s[502..507] go to w[10..15] and at the end to w[0..5]. New frames that do not
      // fit into the carry set are dropped.
      CopyFrames(w + held, s + (n - held), keep);
      CopyFrames(s + held, s, n - held);
      CopyFrames(s, w, held);
      CopyFrames(w, w + held, keep);
      left = keep;
    } else {
      // More carried than needed: n of them leave; the new frames queue behind the others.
      const ULONG keep = std::min(k, kProcessingChunkFrames - held);
      CopyFrames(w + held, s, keep);
      CopyFrames(s, w, n);
      // With n = 100, held = 412 and k = 512, keep is 100 and 412 frames wait again.
      CopyFrames(w, w + n, held + keep - n);
      left = held + keep - n;
    }
  }
  *carryCount = left;
}

WAVEFORMATEXTENSIBLE DspFloatFormat(const WAVEFORMATEXTENSIBLE& format, WORD channels, DWORD rate) {
  constexpr WORD kFloatBits = 32;
  WAVEFORMATEXTENSIBLE f = format;
  f.Format.nChannels = channels;
  f.Format.nSamplesPerSec = rate;
  f.Format.wBitsPerSample = kFloatBits;
  f.Format.nBlockAlign = static_cast<WORD>(channels * kFloatBits / 8);
  f.Format.nAvgBytesPerSec = rate * f.Format.nBlockAlign;
  if (f.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
    f.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    f.Samples.wValidBitsPerSample = kFloatBits;
  } else {
    f.Format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  }
  return f;
}
