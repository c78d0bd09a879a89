// Single-rate FIR filter.

#include <climits>
#include <new>

#include "delay_line.h"
#include "internal.h"
#include "ipp/fir.h"

// Filters a float stream sample by sample: each input enters the delay line, and the output is the
// dot product of the line's window with the reversed taps. State, taps and ring share one buffer
// supplied by the caller, so nothing here allocates. The caller asks for the size, initialises the
// buffer, then filters. History stays in the state between calls, so a stream may be split into
// blocks of any length.
struct IppsFIRSRState_32f {
  std::uint32_t magic;
  int tapsLen;
  Ipp32f* reversedTaps;  // taps[tapsLen - 1] first, so they line up with the window, oldest first
  ipp_internal::DelayLine line;
};

namespace {

using ipp_internal::Carver;

struct Parts {
  IppsFIRSRState_32f* state;
  Ipp32f* reversedTaps;
  Ipp32f* ring;
  std::size_t bufferSize;  // with room to align an unaligned buffer
};

// A null base yields only the size. For 5 taps the parts start at 0, 64 and 128, the ring ends at
// 168, and 63 spare bytes make bufferSize 231.
Parts Carve(Ipp8u* alignedBase, int tapsLen) {
  Carver carver(alignedBase);
  Parts parts{};
  parts.state = carver.Take<IppsFIRSRState_32f>(1);
  parts.reversedTaps = carver.Take<Ipp32f>(static_cast<std::size_t>(tapsLen));
  parts.ring = carver.Take<Ipp32f>(2 * static_cast<std::size_t>(tapsLen));
  parts.bufferSize = carver.Size() + kIppAlignment - 1;
  return parts;
}

// The lower bound is tested first because a negative count would become a huge size_t in Carve.
// The upper bound keeps the size representable in the caller's int.
bool TapsFit(int tapsLen) { return tapsLen >= 1 && Carve(nullptr, tapsLen).bufferSize <= INT_MAX; }

IppStatus CheckState(const IppsFIRSRState_32f* state) {
  if (state == nullptr) return ippStsNullPtrErr;
  return state->magic == ipp_internal::kFirSrMagic ? ippStsNoErr : ippStsContextMatchErr;
}

// Four partial sums: shorter dependency chains than one running sum.
Ipp32f Dot(const Ipp32f* a, const Ipp32f* b, int n) {
  Ipp32f sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int i = 0;
  for (; i + 4 <= n; i += 4)
    for (int j = 0; j < 4; ++j) sums[j] += a[i + j] * b[i + j];
  // Leftover elements join the first sum: with n = 6 the loop above takes 0 to 3, this one 4 and
  // 5.
  for (; i < n; ++i) sums[0] += a[i] * b[i];
  return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

// Push must precede Window, so that x is the newest sample and meets taps[0].
Ipp32f FilterOne(IppsFIRSRState_32f* state, Ipp32f x) {
  state->line.Push(x);
  return Dot(state->line.Window(), state->reversedTaps, state->tapsLen);
}

}  // namespace

IppStatus ippsFIRSRGetStateSize_32f(int tapsLen, int* pStateSize) {
  if (pStateSize == nullptr) return ippStsNullPtrErr;
  if (!TapsFit(tapsLen)) return ippStsFIRLenErr;
  *pStateSize = static_cast<int>(Carve(nullptr, tapsLen).bufferSize);
  return ippStsNoErr;
}

IppStatus ippsFIRSRInit_32f(const Ipp32f* pTaps, int tapsLen, const Ipp32f* pDlyLine,
                            Ipp8u* pBuffer, IppsFIRSRState_32f** ppState) {
  if (pTaps == nullptr || pBuffer == nullptr || ppState == nullptr) return ippStsNullPtrErr;
  if (!TapsFit(tapsLen)) return ippStsFIRLenErr;
  // The state keeps pointers into pBuffer, so the buffer must stay in place while the filter is
  // used; pTaps is copied and may go.
  const Parts parts = Carve(ipp_internal::AlignPointer<Ipp8u>(pBuffer), tapsLen);
  for (int k = 0; k < tapsLen; ++k) parts.reversedTaps[k] = pTaps[tapsLen - 1 - k];
  auto* state = new (parts.state) IppsFIRSRState_32f{
      ipp_internal::kFirSrMagic, tapsLen, parts.reversedTaps, {parts.ring, tapsLen, 0}};
  // One sample short of the window, because the first filtered input completes it.
  state->line.Load(pDlyLine, tapsLen - 1);
  *ppState = state;
  return ippStsNoErr;
}

IppStatus ippsFIRSR_32f(const Ipp32f* pSrc, Ipp32f* pDst, int numIters, IppsFIRSRState_32f* pState) {
  if (const IppStatus status = CheckState(pState); status != ippStsNoErr) return status;
  if (const IppStatus status = ipp_internal::CheckArgs(numIters, pSrc, pDst); status != ippStsNoErr)
    return status;
  for (int n = 0; n < numIters; ++n) pDst[n] = FilterOne(pState, pSrc[n]);
  return ippStsNoErr;
}

IppStatus ippsFIRSROne_32f(Ipp32f src, Ipp32f* pDstVal, IppsFIRSRState_32f* pState) {
  if (const IppStatus status = CheckState(pState); status != ippStsNoErr) return status;
  if (pDstVal == nullptr) return ippStsNullPtrErr;
  *pDstVal = FilterOne(pState, src);
  return ippStsNoErr;
}

IppStatus ippsFIRSRSetDlyLine_32f(IppsFIRSRState_32f* pState, const Ipp32f* pDlyLine) {
  if (const IppStatus status = CheckState(pState); status != ippStsNoErr) return status;
  pState->line.Load(pDlyLine, pState->tapsLen - 1);
  return ippStsNoErr;
}
