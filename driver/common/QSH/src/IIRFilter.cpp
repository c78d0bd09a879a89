#include "qsh/IIRFilter.h"

#include "qsh/QshCheck.h"

namespace {

// Four floats in one register; lanes that no filter uses stay zero.
typedef float Lanes __attribute__((vector_size(16)));
static_assert(sizeof(Lanes) == IIRFilter::kLanes * sizeof(float));

// Sample i of N signals into lanes, and back; written out so that the lanes stay in registers.
template <int N>
Lanes Gather(const float* const* in, int i) {
  return Lanes{in[0][i], N > 1 ? in[1][i] : 0.0f, N > 2 ? in[2][i] : 0.0f, N > 3 ? in[3][i] : 0.0f};
}

template <int N>
void Scatter(Lanes y, float* const* out, int i) {
  out[0][i] = y[0];
  if constexpr (N > 1) out[1][i] = y[1];
  if constexpr (N > 2) out[2][i] = y[2];
  if constexpr (N > 3) out[3][i] = y[3];
}

}  // namespace

bool IIRFilter::SetCoefficients(const float* b, int nb, const float* a, int na) {
  if (!QSH_CHECK(nb >= 0 && nb <= kMaxCoefficients && na >= 0 && na <= kMaxCoefficients)) return false;
  for (int k = 0; k < kMaxCoefficients; ++k) {
    b_[k] = k < nb ? b[k] : 0.0f;
    a_[k] = k < na ? a[k] : 0.0f;
  }
  if (nb == 0) b_[0] = 1.0f;
  a_[0] = 0.0f;
  Clear();
  return true;
}

void IIRFilter::Clear() {
  for (int k = 0; k < kMaxCoefficients - 1; ++k) xHistory_[k] = yHistory_[k] = 0.0f;
}

void IIRFilter::Process(float* in, float* out, int len) {
  IIRFilter* self = this;
  const float* source = in;
  float* target = out != nullptr ? out : in;
  ProcessLanes(&self, &source, &target, 1, len);
}

// Every lane computes the full four-term sums in the same order as a single filter would. The
// feedback sum adds the newest output last, which keeps the sample-to-sample dependency to one
// multiply and one subtraction.
template <int N>
void IIRFilter::Run(IIRFilter* const* filters, const float* const* in, float* const* out, int len) {
  Lanes b[kMaxCoefficients] = {}, a[kMaxCoefficients] = {};
  Lanes x1 = {}, x2 = {}, x3 = {}, y1 = {}, y2 = {}, y3 = {};
  for (int c = 0; c < N; ++c) {
    const IIRFilter& f = *filters[c];
    for (int k = 0; k < kMaxCoefficients; ++k) b[k][c] = f.b_[k], a[k][c] = f.a_[k];
    x1[c] = f.xHistory_[0], x2[c] = f.xHistory_[1], x3[c] = f.xHistory_[2];
    y1[c] = f.yHistory_[0], y2[c] = f.yHistory_[1], y3[c] = f.yHistory_[2];
  }
  for (int i = 0; i < len; ++i) {
    const Lanes x0 = Gather<N>(in, i);
    const Lanes forward = b[0] * x0 + b[1] * x1 + b[2] * x2 + b[3] * x3;
    const Lanes y = forward - a[3] * y3 - a[2] * y2 - a[1] * y1;
    x3 = x2, x2 = x1, x1 = x0;
    y3 = y2, y2 = y1, y1 = y;
    Scatter<N>(y, out, i);
  }
  for (int c = 0; c < N; ++c) {
    IIRFilter& f = *filters[c];
    f.xHistory_[0] = x1[c], f.xHistory_[1] = x2[c], f.xHistory_[2] = x3[c];
    f.yHistory_[0] = y1[c], f.yHistory_[1] = y2[c], f.yHistory_[2] = y3[c];
  }
}

void IIRFilter::ProcessLanes(IIRFilter* const* filters, const float* const* in, float* const* out, int count,
                             int len) {
  static_assert(kMaxCoefficients == 4 && kLanes == 4, "the kernel is written for four coefficients and lanes");
  switch (count) {
    case 1: Run<1>(filters, in, out, len); break;
    case 2: Run<2>(filters, in, out, len); break;
    case 3: Run<3>(filters, in, out, len); break;
    case 4: Run<4>(filters, in, out, len); break;
    default: QSH_CHECK(count >= 1 && count <= kLanes); break;
  }
}
