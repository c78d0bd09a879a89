/*
 * Runs a recursive filter forward and then backward over the signal, so that the phase shifts of
 * the two passes cancel. The backward pass needs later samples, so the output lags the input by
 * kLookAhead samples, and forwardOut_ carries that many from call to call.
 */
#include "qsh/LinearPhaseIIR.h"

#include "ipp/vector.h"
#include "qsh/QshCheck.h"

bool LinearPhaseIIR::SetCoefficients(const float* b, const float* a, int count) {
  const bool ok = forward_.SetCoefficients(b, count, a, count) && backward_.SetCoefficients(b, count, a, count);
  Clear();
  return ok;
}

void LinearPhaseIIR::Clear() {
  forward_.Clear();
  backward_.Clear();
  ippsZero_32f(forwardOut_, kBufferLen);
}

void LinearPhaseIIR::Process(float* out, const float* in, int len) {
  LinearPhaseIIR* self = this;
  ProcessLanes(&self, &in, &out, 1, len);
}

void LinearPhaseIIR::ProcessLanes(LinearPhaseIIR* const* filters, const float* const* in, float* const* out,
                                  int count, int len) {
  if (!QSH_CHECK(len <= (EachChannelSampleCntMax)) || !QSH_CHECK(count >= 1 && count <= kLanes) || len < 1) return;
  const int total = kLookAhead + len;
  IIRFilter* passes[kLanes];
  const float* source[kLanes];
  float* target[kLanes];
  // Forward pass behind the history.
  for (int c = 0; c < count; ++c) {
    passes[c] = &filters[c]->forward_;
    source[c] = in[c];
    target[c] = filters[c]->forwardOut_ + kLookAhead;
  }
  IIRFilter::ProcessLanes(passes, source, target, count, len);
  // Backward pass over history and block, reversed.
  for (int c = 0; c < count; ++c) {
    LinearPhaseIIR& f = *filters[c];
    for (int i = 0; i < total; ++i) f.reversed_[i] = f.forwardOut_[total - 1 - i];
    passes[c] = &f.backward_;
    source[c] = f.reversed_;
    target[c] = f.backwardOut_;
  }
  IIRFilter::ProcessLanes(passes, source, target, count, total);
  for (int c = 0; c < count; ++c) {
    LinearPhaseIIR& f = *filters[c];
    // Undoes the reversal and starts at the oldest history sample. With a look-ahead of 64 and len
    // 512, forward positions 0 to 511 go out, and the newest 64 only lead the backward pass in.
    for (int i = 0; i < len; ++i) out[c][i] = f.backwardOut_[kLookAhead + len - 1 - i];
    // Those withheld samples become the history in front of the next block.
    ippsMove_32f(f.forwardOut_ + len, f.forwardOut_, kLookAhead);
  }
}
