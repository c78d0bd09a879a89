#pragma once
// FIR filters, single-rate and multi-rate, with their delay lines kept from call to call.
//
// A state lives in a buffer the caller provides: ask for its size, take a buffer of that size
// (ippsMalloc_8u serves), then initialise. Initialisation copies the taps; the buffer may be
// freed once the filter is no longer used. Filtering never allocates.
//
// Delay lines given to Init and SetDlyLine hold earlier input samples, oldest first, as if they
// had been filtered just before the first sample of the next call; null stands for silence.

#include "ipp/ippdefs.h"

// ---- single-rate ------------------------------------------------------------------------------
// y[n] = sum over k = 0 .. tapsLen-1 of taps[k] * x[n-k]. The delay line holds tapsLen - 1
// samples. pSrc and pDst may be the same vector.

struct IppsFIRSRState_32f;

IppStatus ippsFIRSRGetStateSize_32f(int tapsLen, int* pStateSize);
IppStatus ippsFIRSRInit_32f(const Ipp32f* pTaps, int tapsLen, const Ipp32f* pDlyLine,
                            Ipp8u* pBuffer, IppsFIRSRState_32f** ppState);
IppStatus ippsFIRSR_32f(const Ipp32f* pSrc, Ipp32f* pDst, int numIters, IppsFIRSRState_32f* pState);
IppStatus ippsFIRSROne_32f(Ipp32f src, Ipp32f* pDstVal, IppsFIRSRState_32f* pState);
IppStatus ippsFIRSRSetDlyLine_32f(IppsFIRSRState_32f* pState, const Ipp32f* pDlyLine);

// ---- multi-rate -------------------------------------------------------------------------------
// Up-sample by upFactor U, filter, down-sample by downFactor D, as one polyphase filter:
// - the input is zero-stuffed: xu[m * U + upPhase] = x[m], every other xu is 0;
// - it is filtered: v[t] = sum over k = 0 .. tapsLen-1 of taps[k] * xu[t-k];
// - output j is v[j * D + downPhase].
// One iteration takes D input samples and gives U output samples, so numIters iterations read
// numIters * D samples and write numIters * U. Iterations continue the time line of earlier calls:
// splitting a run into several calls gives the same output as one call.
// Typical uses: U = 2, D = 1 doubles the rate (multiply the result by 2 to keep the level of a
// filter with unity gain at 0 Hz); U = 1, D = 2 halves it. No gain is applied here.
// The delay line holds ippsFIRMRDlyLineLen(tapsLen, U) input samples. pSrc and pDst must not overlap.

struct IppsFIRMRState_32f;

constexpr int ippsFIRMRDlyLineLen(int tapsLen, int upFactor) {
  return (tapsLen + upFactor - 1) / upFactor;
}

IppStatus ippsFIRMRGetStateSize_32f(int tapsLen, int upFactor, int downFactor, int* pStateSize);
IppStatus ippsFIRMRInit_32f(const Ipp32f* pTaps, int tapsLen, int upFactor, int upPhase,
                            int downFactor, int downPhase, const Ipp32f* pDlyLine, Ipp8u* pBuffer,
                            IppsFIRMRState_32f** ppState);
IppStatus ippsFIRMR_32f(const Ipp32f* pSrc, Ipp32f* pDst, int numIters, IppsFIRMRState_32f* pState);
IppStatus ippsFIRMRSetDlyLine_32f(IppsFIRMRState_32f* pState, const Ipp32f* pDlyLine);
