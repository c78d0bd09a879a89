/*
 * Changes the sample rate by a whole factor around a linear-phase low-pass. Decimation filters
 * first and then drops samples; interpolation inserts zeros, filters them smooth and restores the
 * level. Init must run first, since it sets the factor and the coefficients. Single-channel calls
 * go through the lane versions with a count of one.
 */
#include "qsh/SRC.h"

#include <cmath>
#include <numbers>

#include "ipp/vector.h"
#include "qsh/QshCheck.h"

// Third-order Butterworth low-pass by the bilinear transform, with K = tan(pi * corner / 2) and
// the corner relative to the Nyquist rate.
SRC::Coefficients SRC::AntiAlias(int factor) {
  // The corner lies at 1 / (factor + 1) of Nyquist: factor 1 gives k = tan(pi / 4) = 1, factor 2
  // gives tan(pi / 6), about 0.577.
  const double k = std::tan(std::numbers::pi / (2.0 * (factor + 1)));
  const double k2 = k * k, k3 = k2 * k;
  const double norm = 1.0 + 2.0 * k + 2.0 * k2 + k3;
  const double b0 = k3 / norm;
  Coefficients c{};
  c.b[0] = c.b[3] = static_cast<float>(b0);
  // The 1, 3, 3, 1 pattern gives unity gain at DC. For k = 1, b sums to 4/3, and so does a with
  // its leading 1.
  c.b[1] = c.b[2] = static_cast<float>(3.0 * b0);
  c.a[0] = 1.0f;
  c.a[1] = static_cast<float>((-3.0 - 2.0 * k + 2.0 * k2 + 3.0 * k3) / norm);
  c.a[2] = static_cast<float>((3.0 - 2.0 * k - 2.0 * k2 + 3.0 * k3) / norm);
  c.a[3] = static_cast<float>((-1.0 + 2.0 * k - 2.0 * k2 + k3) / norm);
  return c;
}

void SRC::Init(int inRate, int internalRate) {
  inRate_ = inRate;
  internalRate_ = internalRate;
  if (inRate > internalRate) {
    direction_ = 1;
    // Integer division: 48000 against 44100 gives factor 1, which still filters but keeps the
    // sample count.
    m_nSrcFactor = inRate / internalRate;
  } else if (inRate < internalRate) {
    direction_ = -1;
    m_nSrcFactor = internalRate / inRate;
  } else {
    direction_ = 0;
    m_nSrcFactor = 1;
  }
  const Coefficients c = AntiAlias(m_nSrcFactor);
  decimator_.SetCoefficients(c.b, c.a, kFilterOrder + 1);
  interpolator_.SetCoefficients(c.b, c.a, kFilterOrder + 1);
}

int SRC::Decimate(const float* in, float* out, int len) {
  SRC* self = this;
  return DecimateLanes(&self, &in, &out, 1, len);
}

int SRC::Interpolate(const float* in, float* out, int len) {
  SRC* self = this;
  return InterpolateLanes(&self, &in, &out, 1, len);
}

int SRC::DecimateLanes(SRC* const* src, const float* const* in, float* const* out, int count, int len) {
  // The first converter's factor is used for the whole group, so the lanes must share the same
  // rates.
  const int factor = src[0]->m_nSrcFactor;
  const int outLen = len / factor;
  if (!QSH_CHECK((len % factor) == 0) || !QSH_CHECK(outLen <= (EachChannelSampleCntMax * 4)) ||
      !QSH_CHECK(len <= EachChannelSampleCntMax) || !QSH_CHECK(count >= 1 && count <= kLanes))
    return 0;
  LinearPhaseIIR* filters[kLanes];
  float* work[kLanes];
  for (int c = 0; c < count; ++c) filters[c] = &src[c]->decimator_, work[c] = src[c]->work_;
  LinearPhaseIIR::ProcessLanes(filters, in, work, count, len);
  // Filtering has already removed what would alias; factor 2 now keeps samples 0, 2, 4 and so on.
  for (int c = 0; c < count; ++c)
    for (int i = 0; i < outLen; ++i) out[c][i] = work[c][i * factor];
  return outLen;
}

int SRC::InterpolateLanes(SRC* const* src, const float* const* in, float* const* out, int count, int len) {
  const int factor = src[0]->m_nSrcFactor;
  const int outLen = len * factor;
  if (!QSH_CHECK(outLen <= (EachChannelSampleCntMax * 4)) || !QSH_CHECK(outLen <= EachChannelSampleCntMax) ||
      !QSH_CHECK(count >= 1 && count <= kLanes))
    return 0;
  LinearPhaseIIR* filters[kLanes];
  const float* work[kLanes];
  for (int c = 0; c < count; ++c) {
    float* stuffed = src[c]->work_;
    // work_ still holds an earlier block, and the gaps between samples must be zero. With factor 1
    // there are no gaps.
    if (factor > 1) ippsZero_32f(stuffed, outLen);
    for (int i = 0; i < len; ++i) stuffed[i * factor] = in[c][i];
    filters[c] = &src[c]->interpolator_;
    work[c] = stuffed;
  }
  LinearPhaseIIR::ProcessLanes(filters, work, out, count, outLen);
  // The inserted zeros divide the average level by the factor, so a constant 1.0 at factor 2
  // leaves the low-pass near 0.5 and is doubled here.
  for (int c = 0; c < count; ++c) ippsMulC_32f_I(static_cast<float>(factor), out[c], outLen);
  return outLen;
}
