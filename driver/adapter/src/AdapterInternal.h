#pragma once
// Small helpers the adapter's files share.

#include "kernel/kernel.h"

namespace adapter_internal {

constexpr LONGLONG kHundredNsPerMs = 10000;

// A relative due time or time-out of `ms` milliseconds.
inline LARGE_INTEGER RelativeMs(LONGLONG ms) {
  LARGE_INTEGER due;
  due.QuadPart = -ms * kHundredNsPerMs;
  return due;
}

}  // namespace adapter_internal
