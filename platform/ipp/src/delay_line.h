#pragma once
// Input history of the FIR filters: a ring in which every sample is written twice, so that the
// newest `length` samples always lie contiguous, oldest first, at Window(), without copying.

#include <cstring>

#include "ipp/ippdefs.h"

namespace ipp_internal {

struct DelayLine {
  Ipp32f* ring;  // 2 * length floats
  int length;
  int pos;

  static std::size_t RingBytes(int length) { return 2 * static_cast<std::size_t>(length) * sizeof(Ipp32f); }

  void Push(Ipp32f x) {
    ring[pos] = x;
    ring[pos + length] = x;
    if (++pos == length) pos = 0;
  }

  // Window()[length - 1] is the newest sample.
  const Ipp32f* Window() const { return ring + pos; }

  // Silence, then `count` earlier samples (oldest first) when given.
  void Load(const Ipp32f* samples, int count) {
    std::memset(ring, 0, RingBytes(length));
    pos = 0;
    if (samples == nullptr) return;
    for (int i = 0; i < count; ++i) Push(samples[i]);
  }
};

}  // namespace ipp_internal
