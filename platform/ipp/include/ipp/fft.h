#pragma once
// Real FFT of 2^order points in the packed ("Perm") spectrum layout:
//   [0] real part at 0 Hz, [1] real part at half the rate,
//   [2k], [2k+1] real and imaginary parts of bin k, for k = 1 .. N/2 - 1.
// The forward transform is X[k] = sum over n of x[n] * e^(-2*pi*i*k*n/N); the scaling flag of the
// description scales one direction or both. IPP_FFT_DIV_INV_BY_N gives an unscaled forward
// transform and an inverse scaled by 1/N, so inverse(forward(x)) == x.
//
// A description is created at set-up (it plans the transform and owns its work buffers, from the
// memory callbacks) and freed at tear-down, both below DISPATCH_LEVEL (a call above stops the
// system, as waiting there would). The transforms allocate nothing and may run on the
// audio path. They work out of place or in place (pSrc == pDst). A description's work buffers
// serve one transform at a time: callers on different threads use different descriptions.

#include "ipp/ippdefs.h"

inline constexpr int kIppFftMaxOrder = 16;

enum IppFftFlag : int {
  IPP_FFT_DIV_FWD_BY_N = 1,
  IPP_FFT_DIV_INV_BY_N = 2,
  IPP_FFT_DIV_BY_SQRTN = 4,
  IPP_FFT_NODIV_BY_ANY = 8,
};

struct IppsFFTSpec_R_32f;

// *ppSpec is null when the call fails.
IppStatus ippsFFTInitAlloc_R_32f(IppsFFTSpec_R_32f** ppSpec, int order, int flag);
IppStatus ippsFFTFree_R_32f(IppsFFTSpec_R_32f* pSpec);

// 2^order real samples in, 2^order floats of spectrum out, and back.
IppStatus ippsFFTFwd_RToPerm_32f(const Ipp32f* pSrc, Ipp32f* pDst, IppsFFTSpec_R_32f* pSpec);
IppStatus ippsFFTInv_PermToR_32f(const Ipp32f* pSrc, Ipp32f* pDst, IppsFFTSpec_R_32f* pSpec);
