#pragma once
// A preset record of the multi-tap delay effect, found in the linked preset blob and checked
// against its column's line length. The pointers point into the blob.

#include "dsp/MultiTapColumns.h"
#include "kernel/kernel.h"

struct MultiTapPreset {
  ULONG column = 0;
  ULONG lineLength = 0;
  ULONG coefficientsPerTap = 0;
  ULONG tapDelay[multitap::kTaps] = {};
  const float* tapCoefficients[multitap::kTaps] = {};
  const float* inputMatrix = nullptr;  // s0..s7
  const float* highPass = nullptr;     // s8..s12
  const float* sourceGains = nullptr;  // s13..s23
  const float* midSide = nullptr;      // s24..s35
  ULONG filterLength[multitap::kSourceFilters] = {};
  const float* filterTaps[multitap::kSourceFilters] = {};
  const float* mixLeft = nullptr;
  const float* mixRight = nullptr;
  const float* outputLeft = nullptr;
  const float* outputRight = nullptr;
  // Row k feeds tap k; rows 1 to 3 are followed by their offset (the row's write position
  // relative to the previous row's), which equals the previous tap's d + m.
  const float* feedbackRow[multitap::kTaps] = {};
};

// The column for a stream's sample rate (the 44100 Hz column for every rate without its own).
ULONG MultiTapColumnForRate(ULONG sampleRate);
// TRUE and the record when the column has a preset that fits its line; FALSE otherwise.
BOOL MultiTapFindPreset(ULONG column, MultiTapPreset* preset);

namespace multitap {
std::size_t BlobBytes();
}  // namespace multitap
