#pragma once
// Signals and a time-domain model of the headphone engine for the tests.

#include <cstdint>
#include <vector>

#include "qsh/QshFilterData.h"

namespace qsh_test {

// Eight (or fewer) channel buffers with a pointer table, as the engine takes them.
struct Channels {
  Channels(int count, int frames) : data(count, std::vector<float>(frames, 0.0f)) {
    for (auto& c : data) ptr.push_back(c.data());
  }
  int frames() const { return static_cast<int>(data[0].size()); }
  std::vector<std::vector<float>> data;
  std::vector<float*> ptr;
};

// Deterministic white noise in [-amplitude, amplitude).
inline void FillNoise(std::vector<float>& x, std::uint32_t seed, float amplitude = 0.25f) {
  for (float& v : x) {
    seed = seed * 1664525u + 1013904223u;
    v = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
}

inline void AddConvolved(std::vector<double>& out, const std::vector<float>& x, const float* h, int taps, int delay) {
  for (int n = 0; n < static_cast<int>(out.size()); ++n) {
    double acc = 0.0;
    for (int k = 0; k < taps && k <= n - delay; ++k) acc += static_cast<double>(h[k]) * x[n - delay - k];
    out[n] += acc;
  }
}

// The ear signals the engine's filters should give for `in` (2, 6 or 8 channels), without the
// engine's block lag: 2 x (head filters on the streams + tail, from sample 1024, on their sum).
struct Ears {
  std::vector<double> left, right;
};

inline Ears ReferenceEars(const std::vector<std::vector<float>>& in, const QshFilterSet& set) {
  const int n = static_cast<int>(in[0].size());
  std::vector<std::vector<float>> streams;
  if (in.size() == 2) {
    streams = {in[0], in[1]};
  } else {
    std::vector<float> s0(n), s1(n), back(in[4]), backRight(in[5]);
    for (int i = 0; i < n; ++i) {
      s0[i] = in[0][i] + in[3][i];
      s1[i] = in[1][i] + in[3][i];
      if (in.size() == 8) {
        back[i] = 0.871f * in[4][i] + 0.49f * in[5][i] + in[6][i];
        backRight[i] = 0.49f * in[4][i] + 0.871f * in[5][i] + in[7][i];
      }
    }
    streams = {s0, s1, in[2], back, backRight};
  }
  std::vector<float> tailInput(n, 0.0f);
  for (const auto& s : streams)
    for (int i = 0; i < n; ++i) tailInput[i] += s[i];
  Ears ears{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
  for (std::size_t k = 0; k < streams.size(); ++k) {
    AddConvolved(ears.left, streams[k], set.head + (2 * k) * 1024, 1024, 0);
    AddConvolved(ears.right, streams[k], set.head + (2 * k + 1) * 1024, 1024, 0);
  }
  AddConvolved(ears.left, tailInput, set.tailLeft, set.tailLength, 1024);
  AddConvolved(ears.right, tailInput, set.tailRight, set.tailLength, 1024);
  for (int i = 0; i < n; ++i) ears.left[i] *= 2.0, ears.right[i] *= 2.0;
  return ears;
}

}  // namespace qsh_test
