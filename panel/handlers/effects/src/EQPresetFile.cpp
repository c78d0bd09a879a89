// The equaliser's user-preset records.

#include "effects/EQPresetFile.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace effects {
namespace {

// Converts the equaliser's user presets between a map and one flat run of bytes. A record is a
// 4-byte little-endian name length counted in UTF-16 units, the name's units low byte first, then
// one 32-bit float per band. There is no header and no record count, so the reader walks on from
// each record's own length. A record it cannot delimit ends the walk, and the presets gathered
// before it are still returned.
constexpr std::size_t kLengthBytes = 4;
constexpr std::size_t kGainBytes = kEQBandCount * sizeof(float);

std::uint32_t Le32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  // The step through unsigned char matters where char is signed: a byte of 0x80 or more would
  // otherwise be sign-extended and set all the higher bits.
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

void PutLe32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

float FloatOf(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::uint32_t BitsOf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace

EQPresetMap ReadEQPresets(std::string_view bytes) {
  EQPresetMap presets;
  std::size_t at = 0;
  while (bytes.size() - at >= kLengthBytes) {
    const std::uint32_t length = Le32(bytes, at);
    if (length == 0 || length > kMaxEQPresetName) break;
    const std::size_t nameBytes = 2 * static_cast<std::size_t>(length);
    // The loop condition guarantees the 4 length bytes, so this subtraction cannot wrap.
    if (bytes.size() - at - kLengthBytes < nameBytes + kGainBytes) break;  // cut short
    at += kLengthBytes;
    std::u16string name;
    for (std::size_t i = 0; i < length; ++i) {
      const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[at + 2 * i]) |
                                                  static_cast<unsigned char>(bytes[at + 2 * i + 1]) << 8);
      if (unit == 0) break;
      name.push_back(unit);
    }
    // Skips the name's full stored size even when a NUL cut it short, so that the gains are read
    // from the right place.
    at += nameBytes;
    EQGains gains{};
    bool finite = true;
    for (std::size_t band = 0; band < kEQBandCount; ++band) {
      gains[band] = FloatOf(Le32(bytes, at + 4 * band));
      finite = finite && std::isfinite(gains[band]);
    }
    at += kGainBytes;
    // A name that is empty once cut at its NUL could not be written back (a length of 0 ends the
    // list) nor chosen in the list: the record is skipped like one with a bad gain.
    if (finite && !name.empty()) presets.emplace(std::move(name), gains);
  }
  return presets;
}

// Names must hold 1 to kMaxEQPresetName units, because ReadEQPresets stops at any other length and
// loses the records after it.
std::string WriteEQPresets(const EQPresetMap& presets) {
  std::string out;
  for (const auto& [name, gains] : presets) {
    PutLe32(out, static_cast<std::uint32_t>(name.size()));
    for (char16_t unit : name) {
      out.push_back(static_cast<char>(unit & 0xFF));
      out.push_back(static_cast<char>(unit >> 8));
    }
    for (float gain : gains) PutLe32(out, BitsOf(gain));
  }
  return out;
}

}  // namespace effects
