// Multi-rate FIR filter: zero-stuffing, filtering and decimation in one polyphase pass, which
// computes only the outputs kept and skips the products with stuffed zeros.

#include <climits>
#include <new>

#include "delay_line.h"
#include "internal.h"
#include "ipp/fir.h"

struct IppsFIRMRState_32f {
  std::uint32_t magic;
  int tapsLen;
  int upFactor;
  int upPhase;
  int downFactor;
  int downPhase;
  Ipp32f* taps;
  // The delay line of one iteration's D inputs plus the earlier inputs any tap can reach.
  ipp_internal::DelayLine line;
};

namespace {

using ipp_internal::Carver;

int HistoryLength(int tapsLen, int upFactor, int downFactor) {
  return ippsFIRMRDlyLineLen(tapsLen, upFactor) + downFactor;
}

struct Parts {
  IppsFIRMRState_32f* state;
  Ipp32f* taps;
  Ipp32f* ring;
  std::size_t bufferSize;  // with room to align an unaligned buffer
};

Parts Carve(Ipp8u* alignedBase, int tapsLen, int upFactor, int downFactor) {
  const auto history = static_cast<std::size_t>(HistoryLength(tapsLen, upFactor, downFactor));
  Carver carver(alignedBase);
  Parts parts{};
  parts.state = carver.Take<IppsFIRMRState_32f>(1);
  parts.taps = carver.Take<Ipp32f>(static_cast<std::size_t>(tapsLen));
  parts.ring = carver.Take<Ipp32f>(2 * history);
  parts.bufferSize = carver.Size() + kIppAlignment - 1;
  return parts;
}

IppStatus CheckGeometry(int tapsLen, int upFactor, int downFactor) {
  if (tapsLen < 1) return ippStsFIRLenErr;
  if (upFactor < 1 || downFactor < 1) return ippStsFIRMRFactorErr;
  // Keeps the delay-line length (taps / U rounded up, plus D) within an int.
  if (upFactor > INT_MAX - tapsLen || downFactor > INT_MAX - tapsLen) return ippStsFIRMRFactorErr;
  return Carve(nullptr, tapsLen, upFactor, downFactor).bufferSize <= INT_MAX ? ippStsNoErr
                                                                             : ippStsFIRLenErr;
}

IppStatus CheckState(const IppsFIRMRState_32f* state) {
  if (state == nullptr) return ippStsNullPtrErr;
  return state->magic == ipp_internal::kFirMrMagic ? ippStsNoErr : ippStsContextMatchErr;
}

// Output `u` of the current iteration. In the iteration's up-sampled time, input d (0 .. D-1)
// sits at d*U + upPhase and output u at u*D + downPhase; an input `age` places before the newest
// meets tap k = k0 + age*U, where k0 belongs to the newest input.
Ipp32f Output(const IppsFIRMRState_32f& s, const Ipp32f* window, int u) {
  const long long U = s.upFactor;
  const long long k0 = static_cast<long long>(u) * s.downFactor + s.downPhase -
                       ((s.downFactor - 1) * U + s.upPhase);
  long long age = k0 >= 0 ? 0 : (-k0 + U - 1) / U;
  const Ipp32f* newest = window + s.line.length - 1;
  Ipp32f sum = 0.0f;
  for (long long k = k0 + age * U; k < s.tapsLen; k += U, ++age) sum += s.taps[k] * newest[-age];
  return sum;
}

}  // namespace

IppStatus ippsFIRMRGetStateSize_32f(int tapsLen, int upFactor, int downFactor, int* pStateSize) {
  if (pStateSize == nullptr) return ippStsNullPtrErr;
  if (const IppStatus status = CheckGeometry(tapsLen, upFactor, downFactor); status != ippStsNoErr)
    return status;
  *pStateSize = static_cast<int>(Carve(nullptr, tapsLen, upFactor, downFactor).bufferSize);
  return ippStsNoErr;
}

IppStatus ippsFIRMRInit_32f(const Ipp32f* pTaps, int tapsLen, int upFactor, int upPhase,
                            int downFactor, int downPhase, const Ipp32f* pDlyLine, Ipp8u* pBuffer,
                            IppsFIRMRState_32f** ppState) {
  if (pTaps == nullptr || pBuffer == nullptr || ppState == nullptr) return ippStsNullPtrErr;
  if (const IppStatus status = CheckGeometry(tapsLen, upFactor, downFactor); status != ippStsNoErr)
    return status;
  if (upPhase < 0 || upPhase >= upFactor || downPhase < 0 || downPhase >= downFactor)
    return ippStsFIRMRPhaseErr;
  const Parts parts =
      Carve(ipp_internal::AlignPointer<Ipp8u>(pBuffer), tapsLen, upFactor, downFactor);
  for (int k = 0; k < tapsLen; ++k) parts.taps[k] = pTaps[k];
  const int history = HistoryLength(tapsLen, upFactor, downFactor);
  auto* state = new (parts.state) IppsFIRMRState_32f{
      ipp_internal::kFirMrMagic, tapsLen,     upFactor,
      upPhase,                   downFactor,  downPhase,
      parts.taps,                {parts.ring, history, 0}};
  state->line.Load(pDlyLine, ippsFIRMRDlyLineLen(tapsLen, upFactor));
  *ppState = state;
  return ippStsNoErr;
}

IppStatus ippsFIRMR_32f(const Ipp32f* pSrc, Ipp32f* pDst, int numIters, IppsFIRMRState_32f* pState) {
  if (const IppStatus status = CheckState(pState); status != ippStsNoErr) return status;
  if (const IppStatus status = ipp_internal::CheckArgs(numIters, pSrc, pDst); status != ippStsNoErr)
    return status;
  for (int iter = 0; iter < numIters; ++iter) {
    for (int d = 0; d < pState->downFactor; ++d) pState->line.Push(*pSrc++);
    const Ipp32f* window = pState->line.Window();
    for (int u = 0; u < pState->upFactor; ++u) *pDst++ = Output(*pState, window, u);
  }
  return ippStsNoErr;
}

IppStatus ippsFIRMRSetDlyLine_32f(IppsFIRMRState_32f* pState, const Ipp32f* pDlyLine) {
  if (const IppStatus status = CheckState(pState); status != ippStsNoErr) return status;
  pState->line.Load(pDlyLine, ippsFIRMRDlyLineLen(pState->tapsLen, pState->upFactor));
  return ippStsNoErr;
}
