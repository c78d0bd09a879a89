#pragma once
// Types, status codes and working memory of the signal-processing layer.
//
// Conventions of every call:
// - Vectors are contiguous; lengths count elements and must be at least 1.
// - The result is an IppStatus: ippStsNoErr (0) on success, a negative code on an error. A call
//   that fails on its arguments writes nothing.
// - Names follow one pattern: ipps<Operation>_<types>[_I][_Sfs]. _I works in place on the last
//   vector argument; _Sfs takes an integer scale factor s and multiplies the result by 2^-s
//   (s = 15 turns 16-bit samples into +-1.0; s = -15 turns +-1.0 into 16-bit samples).

#include <cstddef>
#include <cstdint>

#include "kernel/ntdef.h"

using Ipp8u = std::uint8_t;
using Ipp16s = std::int16_t;
using Ipp32s = std::int32_t;
using Ipp32f = float;
using Ipp64f = double;

enum IppStatus : int {
  ippStsNoErr = 0,
  ippStsNullPtrErr = -1,        // a required pointer is null
  ippStsSizeErr = -2,           // a length or count is below 1, or a size does not fit an int
  ippStsDivByZeroErr = -3,      // division by a zero constant
  ippStsRoundModeErr = -4,      // not one of IppRoundMode
  ippStsNumChannelsErr = -5,    // a channel count below 1
  ippStsMemAllocErr = -6,       // the memory callbacks returned no memory
  ippStsContextMatchErr = -7,   // a state or description that this layer did not initialise
  ippStsFIRLenErr = -8,         // a tap count below 1 or too large
  ippStsFIRMRFactorErr = -9,    // an up- or down-factor below 1
  ippStsFIRMRPhaseErr = -10,    // a phase outside 0 .. factor - 1
  ippStsFftOrderErr = -11,      // a transform order outside 1 .. kIppFftMaxOrder
  ippStsFftFlagErr = -12,       // not one of the IPP_FFT_* scaling flags
  ippStsFftPlanErr = -13,       // the transform back end could not plan the transform
};

// Rounding of float-to-integer conversions.
enum IppRoundMode : int {
  ippRndZero = 0,  // toward zero (truncation)
  ippRndNear = 1,  // to the nearest integer, halves to the even one
};

// ---- working memory ---------------------------------------------------------------------------
// Every block the layer allocates (descriptions it creates, and blocks callers take through
// ippsMalloc_*) comes from the memory callbacks. The default callbacks take non-paged kernel pool
// with the tag kIppPoolTag. Blocks are aligned to kIppAlignment bytes. A block remembers the
// callbacks that made it and goes back to them, so callbacks may be replaced while blocks live.

inline constexpr ULONG kIppPoolTag = MakeTag("IPP ");
inline constexpr std::size_t kIppAlignment = 64;

using IppAllocFn = void* (*)(std::size_t bytes, void* context);
using IppFreeFn = void (*)(void* block, void* context);

// Installs the callbacks for later allocations. Both null restores the defaults; one of them
// null alone is ippStsNullPtrErr. Meant for set-up, before the layer allocates.
IppStatus ippSetMemoryCallbacks(IppAllocFn alloc, IppFreeFn free, void* context);

// len elements, aligned; null when len < 1 or no memory. Free with ippsFree (null is ignored).
Ipp8u* ippsMalloc_8u(int len);
Ipp32f* ippsMalloc_32f(int len);
void ippsFree(void* block);
