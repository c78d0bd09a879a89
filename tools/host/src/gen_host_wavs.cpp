// Writes a WAV file for the host's runs: every sample different from its neighbours (a counting ramp
// per channel with a pseudo-random low part), so that a lost, repeated or altered sample shows.
//
//   gen_host_wavs OUT.wav CHANNELS RATE BITS MILLISECONDS

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/AudioFiles.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: gen_host_wavs OUT.wav CHANNELS RATE BITS MILLISECONDS\n");
    return 2;
  }
  const int channels = std::atoi(argv[2]);
  const auto rate = static_cast<DWORD>(std::atol(argv[3]));
  const auto bits = static_cast<WORD>(std::atoi(argv[4]));
  const auto frames = static_cast<sf_count_t>(std::atol(argv[5])) * rate / 1000;
  std::vector<int32_t> samples(static_cast<size_t>(frames) * channels);
  uint32_t noise = 0x12345678;
  for (size_t i = 0; i < samples.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    const uint32_t ramp = static_cast<uint32_t>(i) << 20;
    samples[i] = static_cast<int32_t>(ramp ^ (noise >> 12));
  }
  WavSink sink;
  std::string error;
  if (!sink.Open(argv[1], rate, bits, channels, &error) || !sink.Write(samples.data(), frames, &error) ||
      !sink.Commit(&error)) {
    std::fprintf(stderr, "gen_host_wavs: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
