// Float vector arithmetic.

#include "ipp/vector.h"

#include <cmath>
#include <cstring>

#include "internal.h"

using ipp_internal::CheckArgs;

namespace {

// Index of the first element that `better` prefers to all others.
template <typename Better>
IppStatus Extreme(const Ipp32f* pSrc, int len, Ipp32f* pValue, int* pIndx, Better better) {
  // The arguments are checked before pSrc[0] is read, since the search starts from that element.
  // pIndx is left out of the check because null there means the caller does not want the index.
  if (const IppStatus status = CheckArgs(len, pSrc, pValue); status != ippStsNoErr) return status;
  int best = 0;
  // The comparisons passed in are strict, so equal values keep the earlier index: {3, 7, 7} with
  // Greater gives index 1. With len 1 the loop does not run and element 0 wins. A comparison with
  // NaN is false, so a NaN at index 0 stays the result and a later one is passed over.
  for (int i = 1; i < len; ++i)
    if (better(pSrc[i], pSrc[best])) best = i;
  *pValue = pSrc[best];
  if (pIndx != nullptr) *pIndx = best;
  return ippStsNoErr;
}

// Offset of frame f in an interleaved vector.
std::size_t Frame(int f, int numChannels) {
  // Both factors are widened before the multiplication, so the product is not formed in int, where
  // a long vector with many channels could overflow. Frame 3 of a 2-channel vector starts at 6.
  return static_cast<std::size_t>(f) * static_cast<std::size_t>(numChannels);
}

bool Greater(Ipp32f a, Ipp32f b) { return a > b; }
bool Less(Ipp32f a, Ipp32f b) { return a < b; }

// Callers pass their channel table twice, as table for the null test and as channels for the walk
// over its entries. The order matters: the table and numChannels must be good before channels[c]
// is read. len comes last, so a null channel is reported even when len is 0.
IppStatus CheckChannels(const void* table, const void* frames, int numChannels, int len,
                        const Ipp32f* const* channels) {
  if (table == nullptr || frames == nullptr) return ippStsNullPtrErr;
  if (numChannels < 1) return ippStsNumChannelsErr;
  for (int c = 0; c < numChannels; ++c)
    if (channels[c] == nullptr) return ippStsNullPtrErr;
  return len < 1 ? ippStsSizeErr : ippStsNoErr;
}

}  // namespace

IppStatus ippsZero_32f(Ipp32f* pDst, int len) { return ippsSet_32f(0.0f, pDst, len); }

IppStatus ippsSet_32f(Ipp32f val, Ipp32f* pDst, int len) {
  if (const IppStatus status = CheckArgs(len, pDst); status != ippStsNoErr) return status;
  for (int i = 0; i < len; ++i) pDst[i] = val;
  return ippStsNoErr;
}

IppStatus ippsCopy_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len) {
  if (const IppStatus status = CheckArgs(len, pSrc, pDst); status != ippStsNoErr) return status;
  // memcpy requires that the two ranges do not overlap; callers with overlapping ranges need
  // ippsMove_32f.
  std::memcpy(pDst, pSrc, static_cast<std::size_t>(len) * sizeof(Ipp32f));
  return ippStsNoErr;
}

IppStatus ippsMove_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len) {
  if (const IppStatus status = CheckArgs(len, pSrc, pDst); status != ippStsNoErr) return status;
  // memmove copes with overlap in either direction, so shifting samples within one buffer works.
  std::memmove(pDst, pSrc, static_cast<std::size_t>(len) * sizeof(Ipp32f));
  return ippStsNoErr;
}

IppStatus ippsAdd_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len) {
  if (const IppStatus status = CheckArgs(len, pSrc1, pSrc2, pDst); status != ippStsNoErr) return status;
  for (int i = 0; i < len; ++i) pDst[i] = pSrc1[i] + pSrc2[i];
  return ippStsNoErr;
}

IppStatus ippsAdd_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len) {
  // pSrcDst serves as both second source and destination. That works because the loop reads index
  // i before it writes index i and does not return to it.
  return ippsAdd_32f(pSrc, pSrcDst, pSrcDst, len);
}

IppStatus ippsAddC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len) {
  if (const IppStatus status = CheckArgs(len, pSrcDst); status != ippStsNoErr) return status;
  for (int i = 0; i < len; ++i) pSrcDst[i] += val;
  return ippStsNoErr;
}

IppStatus ippsMulC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len) {
  if (const IppStatus status = CheckArgs(len, pSrc, pDst); status != ippStsNoErr) return status;
  for (int i = 0; i < len; ++i) pDst[i] = pSrc[i] * val;
  return ippStsNoErr;
}

IppStatus ippsMulC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len) {
  return ippsMulC_32f(pSrcDst, val, pSrcDst, len);
}

IppStatus ippsDivC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len) {
  if (const IppStatus status = CheckArgs(len, pSrcDst); status != ippStsNoErr) return status;
  // The divisor is tested before the loop, so a zero leaves the vector unchanged. Negative zero
  // compares equal to 0.0f and is refused too.
  if (val == 0.0f) return ippStsDivByZeroErr;
  for (int i = 0; i < len; ++i) pSrcDst[i] /= val;
  return ippStsNoErr;
}

IppStatus ippsAbs_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len) {
  if (const IppStatus status = CheckArgs(len, pSrc, pDst); status != ippStsNoErr) return status;
  for (int i = 0; i < len; ++i) pDst[i] = std::fabs(pSrc[i]);
  return ippStsNoErr;
}

IppStatus ippsAbs_32f_I(Ipp32f* pSrcDst, int len) { return ippsAbs_32f(pSrcDst, pSrcDst, len); }

IppStatus ippsMax_32f(const Ipp32f* pSrc, int len, Ipp32f* pMax) {
  return Extreme(pSrc, len, pMax, nullptr, Greater);
}

IppStatus ippsMaxIndx_32f(const Ipp32f* pSrc, int len, Ipp32f* pMax, int* pIndx) {
  // Extreme takes a null pIndx as "index not wanted" and would succeed, so the pointer has to be
  // refused here.
  if (pIndx == nullptr) return ippStsNullPtrErr;
  return Extreme(pSrc, len, pMax, pIndx, Greater);
}

IppStatus ippsMin_32f(const Ipp32f* pSrc, int len, Ipp32f* pMin) {
  return Extreme(pSrc, len, pMin, nullptr, Less);
}

IppStatus ippsMinIndx_32f(const Ipp32f* pSrc, int len, Ipp32f* pMin, int* pIndx) {
  if (pIndx == nullptr) return ippStsNullPtrErr;
  return Extreme(pSrc, len, pMin, pIndx, Less);
}

IppStatus ippsPow_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len) {
  if (const IppStatus status = CheckArgs(len, pSrc1, pSrc2, pDst); status != ippStsNoErr) return status;
  // Results follow std::pow per element: a negative finite base with a non-integer finite exponent
  // gives NaN, and the status is still ippStsNoErr.
  for (int i = 0; i < len; ++i) pDst[i] = std::pow(pSrc1[i], pSrc2[i]);
  return ippStsNoErr;
}

IppStatus ippsInterleave_32f(const Ipp32f* const* pSrc, int numChannels, int len, Ipp32f* pDst) {
  if (const IppStatus status = CheckChannels(pSrc, pDst, numChannels, len, pSrc); status != ippStsNoErr)
    return status;
  // Sample f of channel c goes to f * numChannels + c. With 2 channels, channel 1 fills entries 1,
  // 3, 5 and so on. pDst needs room for len * numChannels values.
  for (int c = 0; c < numChannels; ++c)
    for (int f = 0; f < len; ++f) pDst[Frame(f, numChannels) + c] = pSrc[c][f];
  return ippStsNoErr;
}

IppStatus ippsDeinterleave_32f(const Ipp32f* pSrc, int numChannels, int len, Ipp32f* const* pDst) {
  // The channel table is the destination here, so pDst takes the table's place and the interleaved
  // pSrc is checked as the frames.
  if (const IppStatus status = CheckChannels(pDst, pSrc, numChannels, len, pDst); status != ippStsNoErr)
    return status;
  for (int c = 0; c < numChannels; ++c)
    for (int f = 0; f < len; ++f) pDst[c][f] = pSrc[Frame(f, numChannels) + c];
  return ippStsNoErr;
}
