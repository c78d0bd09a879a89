#pragma once
// The equaliser's user-preset file, read from and written to bytes. No header; a sequence of records,
// each: the name's length in UTF-16 code units (4 bytes, unsigned little-endian; 0 ends the list),
// the name (UTF-16LE, no terminator), ten gains (IEEE-754 32-bit little-endian floats, 30 Hz first).
// The writer writes every entry in map order and no closing zero length.
//
// Nothing in a file is trusted: a length above kMaxEQPresetName, or a record that does not fit in the
// rest of the bytes, ends the list keeping the records before it; a name stops at its first NUL; a
// record with a gain that is not finite is skipped; of two records with one name the first is kept.

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace effects {

inline constexpr std::size_t kEQBandCount = 10;
// The longest name a record may carry (the reader's buffer holds one more code unit).
inline constexpr std::size_t kMaxEQPresetName = 255;
// A preset file larger than this is not read.
inline constexpr std::size_t kMaxEQPresetFileBytes = 1 << 20;

using EQGains = std::array<float, kEQBandCount>;
// Ordered by plain UTF-16 code-unit comparison, case-sensitive.
using EQPresetMap = std::map<std::u16string, EQGains>;

EQPresetMap ReadEQPresets(std::string_view bytes);
std::string WriteEQPresets(const EQPresetMap& presets);

}  // namespace effects
