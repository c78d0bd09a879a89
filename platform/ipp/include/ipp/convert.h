#pragma once
// Sample conversions between integer PCM and float. None of these allocates.
//
// _Sfs forms scale by 2^-scaleFactor (see ippdefs.h): integer to float with 15 or 31 gives full
// scale +-1.0; float to integer with -15, -23 or -31 gives full scale 16, 24 or 32 bits. Float
// to integer rounds by the given mode and saturates at the type's limits; NaN gives 0.
// 24-bit samples are packed, 3 bytes a sample, little-endian, two's complement.

#include "ipp/ippdefs.h"

IppStatus ippsConvert_16s32f_Sfs(const Ipp16s* pSrc, Ipp32f* pDst, int len, int scaleFactor);
IppStatus ippsConvert_32s32f_Sfs(const Ipp32s* pSrc, Ipp32f* pDst, int len, int scaleFactor);
// Unscaled: integer values as floats (24-bit: -8388608 .. 8388607).
IppStatus ippsConvert_24s32f(const Ipp8u* pSrc, Ipp32f* pDst, int len);
IppStatus ippsConvert_32s32f(const Ipp32s* pSrc, Ipp32f* pDst, int len);

IppStatus ippsConvert_32f16s_Sfs(const Ipp32f* pSrc, Ipp16s* pDst, int len, IppRoundMode rndMode,
                                 int scaleFactor);
// pDst receives 3 * len bytes.
IppStatus ippsConvert_32f24s_Sfs(const Ipp32f* pSrc, Ipp8u* pDst, int len, IppRoundMode rndMode,
                                 int scaleFactor);
IppStatus ippsConvert_32f32s_Sfs(const Ipp32f* pSrc, Ipp32s* pDst, int len, IppRoundMode rndMode,
                                 int scaleFactor);
