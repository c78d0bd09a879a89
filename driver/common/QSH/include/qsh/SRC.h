#pragma once
// Integer-factor rate conversion between an input rate and the engine's internal rate, with a
// third-order Butterworth anti-alias filter applied forward and backward (linear phase).

#include "qsh/LinearPhaseIIR.h"

class SRC {
 public:
  static constexpr int EachChannelSampleCntMax = LinearPhaseIIR::EachChannelSampleCntMax;
  static constexpr int kWorkLen = EachChannelSampleCntMax * 4;
  static constexpr int kFilterOrder = 3;

  // The anti-alias filter for a factor: Butterworth with its corner at 1/(factor + 1) of the
  // Nyquist rate of the higher rate (factor 1 at half of it).
  struct Coefficients {
    float b[kFilterOrder + 1];
    float a[kFilterOrder + 1];
  };
  static Coefficients AntiAlias(int factor);

  // factor = larger rate / smaller rate; direction +1 when the input rate is the larger, -1 when
  // it is the smaller, 0 when they are equal (factor 1). Clears both filters.
  void Init(int inRate, int internalRate);
  int Factor() const { return m_nSrcFactor; }
  int Direction() const { return direction_; }

  // len in, len / factor out; len must be a multiple of the factor. Returns the samples written
  // (0 when a limit is violated).
  int Decimate(const float* in, float* out, int len);
  // len in, len * factor out. Returns the samples written (0 when a limit is violated).
  int Interpolate(const float* in, float* out, int len);
  // The same for count (1 .. kLanes) converters of one format side by side, converter c from in[c]
  // to out[c]; each gives exactly what its own call would.
  static int DecimateLanes(SRC* const* src, const float* const* in, float* const* out, int count, int len);
  static int InterpolateLanes(SRC* const* src, const float* const* in, float* const* out, int count, int len);

  static constexpr int kLanes = LinearPhaseIIR::kLanes;

 private:
  int inRate_ = 0;
  int internalRate_ = 0;
  int m_nSrcFactor = 1;
  int direction_ = 0;
  LinearPhaseIIR decimator_;
  LinearPhaseIIR interpolator_;
  float work_[kWorkLen] = {};
};
