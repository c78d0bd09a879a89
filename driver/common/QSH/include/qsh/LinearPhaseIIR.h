#pragma once
// Forward-backward IIR filtering of a stream in blocks: the forward pass runs over the block, the
// backward pass over the block and the kLookAhead samples before it, in reverse. The result is the
// zero-phase filtered signal delayed by kLookAhead samples. Both passes keep their state.

#include "qsh/IIRFilter.h"

class LinearPhaseIIR {
 public:
  static constexpr int kLookAhead = 64;
  static constexpr int EachChannelSampleCntMax = 1024;
  static constexpr int kLanes = IIRFilter::kLanes;

  // Both passes take the same coefficients; the state is cleared.
  bool SetCoefficients(const float* b, const float* a, int count);
  void Clear();
  // len <= EachChannelSampleCntMax; a longer block is refused and leaves `out` untouched.
  void Process(float* out, const float* in, int len);
  // count (1 .. kLanes) filters side by side, filter c from in[c] to out[c]; each gives exactly
  // what its own Process would.
  static void ProcessLanes(LinearPhaseIIR* const* filters, const float* const* in, float* const* out, int count,
                           int len);

 private:
  static constexpr int kBufferLen = kLookAhead + EachChannelSampleCntMax;

  IIRFilter forward_;
  IIRFilter backward_;
  float forwardOut_[kBufferLen] = {};  // kLookAhead samples of history, then the block
  float reversed_[kBufferLen] = {};
  float backwardOut_[kBufferLen] = {};
};
