#pragma once
// A silent test sound for the handlers' tests: a WAV file, mono, 16 bits, 48 kHz, `ms` milliseconds
// long, written at `hostPath` below the test's host folder (what the sound sequencer plays and times).

#include <cstdint>
#include <string>

#include "host_files.h"

inline void WriteSilentTestSound(const std::string& hostPath, std::uint32_t ms) {
  constexpr std::uint32_t kRate = 48000;
  const std::uint32_t dataBytes = kRate / 1000 * ms * 2;
  std::string bytes = "RIFF";
  const auto put = [&](auto value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
  put(std::uint32_t{36 + dataBytes});
  bytes += "WAVEfmt ";
  put(std::uint32_t{16});
  put(std::uint16_t{1});      // PCM
  put(std::uint16_t{1});      // mono
  put(kRate);
  put(std::uint32_t{kRate * 2});
  put(std::uint16_t{2});      // block alignment
  put(std::uint16_t{16});     // bits per sample
  bytes += "data";
  put(dataBytes);
  bytes.append(dataBytes, '\0');
  wtesting::HostWrite(hostPath, bytes);
}
