#pragma once
// Float vector arithmetic. None of these allocates; all may run on the audio path.

#include "ipp/ippdefs.h"

IppStatus ippsZero_32f(Ipp32f* pDst, int len);
IppStatus ippsSet_32f(Ipp32f val, Ipp32f* pDst, int len);
// Copy needs distinct vectors; Move allows them to overlap.
IppStatus ippsCopy_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
IppStatus ippsMove_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);

// pDst = pSrc1 + pSrc2; the _I form: pSrcDst += pSrc.
IppStatus ippsAdd_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len);
IppStatus ippsAdd_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len);
// pSrcDst += val.
IppStatus ippsAddC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len);
// pDst = pSrc * val; pSrcDst *= val.
IppStatus ippsMulC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len);
IppStatus ippsMulC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len);
// pSrcDst /= val; val 0 is ippStsDivByZeroErr.
IppStatus ippsDivC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len);

IppStatus ippsAbs_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
IppStatus ippsAbs_32f_I(Ipp32f* pSrcDst, int len);

// Largest / smallest element; the Indx forms also give the index of its first occurrence.
IppStatus ippsMax_32f(const Ipp32f* pSrc, int len, Ipp32f* pMax);
IppStatus ippsMaxIndx_32f(const Ipp32f* pSrc, int len, Ipp32f* pMax, int* pIndx);
IppStatus ippsMin_32f(const Ipp32f* pSrc, int len, Ipp32f* pMin);
IppStatus ippsMinIndx_32f(const Ipp32f* pSrc, int len, Ipp32f* pMin, int* pIndx);

// pDst[i] = pSrc1[i] raised to the power pSrc2[i].
IppStatus ippsPow_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len);

// Channel vectors to frames and back: frame f holds channel c at pDst[f * numChannels + c].
// len counts frames.
IppStatus ippsInterleave_32f(const Ipp32f* const* pSrc, int numChannels, int len, Ipp32f* pDst);
IppStatus ippsDeinterleave_32f(const Ipp32f* pSrc, int numChannels, int len, Ipp32f* const* pDst);
