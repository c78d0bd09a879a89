#pragma once
// The filter sets and crosstalk tables linked into the driver (layout in QshFilterLayout.h).

#include <cstddef>

struct QshFilterSet {
  const float* head;       // 10 filters of 1024 taps
  const float* tailLeft;   // tailLength taps
  const float* tailRight;  // tailLength taps
  int tailLength;
};

// FALSE when no set exists for the room type and speaker-angle code.
bool QshGetFilterSet(int room, int code, QshFilterSet* set);
// 256 direct taps then 256 cross taps; null for a code without a table.
const float* QshGetCtcTable(int code);
// The linked blob, whole.
const float* QshFilterBlob();
std::size_t QshFilterBlobBytes();
