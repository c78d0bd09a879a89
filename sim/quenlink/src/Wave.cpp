// The test-sound files the library plays: RIFF/WAVE with a PCM format chunk and a data chunk.

#include <cstring>

#include "Library.h"
#include "clock/clock.h"

namespace simql::detail {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr std::uint32_t kMinFormatBytes = 16;
constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kRiffHeaderBytes = 12;
constexpr int kMaxChannels = 8;
constexpr std::uint32_t kMinRate = 8000;
constexpr std::uint32_t kMaxRate = 192000;

// Copies the bytes because a chunk field may sit at an unaligned address. The caller must have
// made sure that the whole value lies inside bytes.
template <typename T>
T Read(std::string_view bytes, size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// Fills wave even when it refuses the format, so the fields count only after true. The block size
// must agree with the rest: 2 channels of 16 bits need 4.
bool ValidFormat(std::string_view chunk, WaveInfo* wave) {
  if (chunk.size() < kMinFormatBytes) return false;
  const auto tag = Read<std::uint16_t>(chunk, 0);
  wave->channels = Read<std::uint16_t>(chunk, 2);
  wave->sampleRate = Read<std::uint32_t>(chunk, 4);
  const auto blockAlign = Read<std::uint16_t>(chunk, 12);
  wave->bitsPerSample = Read<std::uint16_t>(chunk, 14);
  const bool bits = wave->bitsPerSample == 8 || wave->bitsPerSample == 16 || wave->bitsPerSample == 24 ||
                    wave->bitsPerSample == 32;
  return (tag == kFormatPcm || tag == kFormatExtensible) && wave->channels >= 1 && wave->channels <= kMaxChannels &&
         wave->sampleRate >= kMinRate && wave->sampleRate <= kMaxRate && bits &&
         blockAlign == wave->channels * wave->bitsPerSample / 8;
}

}  // namespace

bool ParseWave(std::string_view bytes, WaveInfo* wave) {
  if (bytes.size() < kRiffHeaderBytes || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") return false;
  bool format = false;
  // The subtraction cannot wrap, because the check at the loop's end keeps at within the size.
  for (size_t at = kRiffHeaderBytes; bytes.size() - at >= kChunkHeaderBytes;) {
    const std::string_view id = bytes.substr(at, 4);
    const std::uint32_t length = Read<std::uint32_t>(bytes, at + 4);
    at += kChunkHeaderBytes;
    // Compared with what is left, not as at + length, so a huge claimed length cannot overflow the
    // sum.
    if (length > bytes.size() - at) return false;
    const std::string_view chunk = bytes.substr(at, length);
    if (id == "fmt ") format = ValidFormat(chunk, wave);
    if (id == "data") {
      if (!format) return false;
      // A partial last frame is dropped: 961 bytes of 16-bit mono give 480 frames.
      wave->frames = length / static_cast<std::uint32_t>(wave->channels * wave->bitsPerSample / 8);
      return wave->frames > 0;
    }
    at += length + (length & 1);  // chunks are padded to even lengths
    if (at > bytes.size()) return false;
  }
  return false;
}

// Multiplies before dividing, in 64 bits, to keep fractions of a second: 480 frames at 48000 Hz
// are a hundredth of a second's ticks. The rate must not be zero, which ValidFormat ensures.
std::int64_t WaveDuration(const WaveInfo& wave) {
  return static_cast<std::int64_t>(wave.frames) * sysclock::kTicksPerSecond / wave.sampleRate;
}

}  // namespace simql::detail
