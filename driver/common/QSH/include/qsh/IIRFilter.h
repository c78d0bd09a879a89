#pragma once
// Plain IIR filter with numerator b[0..nb) and denominator a[0..na) (a[0] is taken as 1):
//   y[n] = sum b[k] x[n-k] - sum(k >= 1) a[k] y[n-k].
// The input and output histories stay from call to call. A missing part (count 0) is skipped:
// without a numerator the input passes to the denominator unchanged.
// Up to kLanes filters can run side by side over their own signals (ProcessLanes); each gives
// exactly what its own Process would.

class IIRFilter {
 public:
  static constexpr int kMaxCoefficients = 4;
  static constexpr int kLanes = 4;

  // Counts above kMaxCoefficients are refused (the filter keeps its coefficients). Clears the state.
  bool SetCoefficients(const float* b, int nb, const float* a, int na);
  void Clear();
  // len samples from `in` to `out`; with a null `out` the result replaces the input.
  void Process(float* in, float* out, int len);
  // count (1 .. kLanes) filters, filter c from in[c] to out[c] (which may equal in[c]).
  static void ProcessLanes(IIRFilter* const* filters, const float* const* in, float* const* out, int count,
                           int len);

 private:
  template <int N>
  static void Run(IIRFilter* const* filters, const float* const* in, float* const* out, int len);

  // Unused coefficients are zero; a missing numerator is b = {1, 0, 0, 0}.
  float b_[kMaxCoefficients] = {1.0f};
  float a_[kMaxCoefficients] = {};
  // Newest first: xHistory_[k] = x[n-1-k] and yHistory_[k] = y[n-1-k] before sample n.
  float xHistory_[kMaxCoefficients - 1] = {};
  float yHistory_[kMaxCoefficients - 1] = {};
};
