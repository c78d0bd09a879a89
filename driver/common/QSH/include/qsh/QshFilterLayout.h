#pragma once
// Where each filter set of the headphone engine lies in the filter blob. Shared by the engine and by
// the program that writes the blob, so both agree on one layout. All offsets and lengths count floats.
//
// A filter set is chosen by room type (1, 2, 3) and speaker-angle code; it holds 10 head filters of
// 1024 taps (streams 0..4, each to the left then the right ear) and a left and a right tail.
// Blob order:
//   for variant 0 (codes 24, 29, 34, 39), then variant 1 (codes 25, 30, 35, 40),
//     for room types 3, 2, 1: the four head sets in code order, then the tail they share;
//   then for room types 3, 2, 1: the head set and the own tail of code 31;
//   then the crosstalk tables of codes 5, 10, 15, 20, 30 (256 direct taps, 256 cross taps each).

#include <cstddef>

namespace qsh_layout {

inline constexpr int kHeadTaps = 1024;
inline constexpr int kHeadFilters = 10;
inline constexpr std::size_t kHeadSetFloats = kHeadFilters * kHeadTaps;
inline constexpr int kCodesPerVariant = 4;
inline constexpr int kVariantCodes[2][kCodesPerVariant] = {{24, 29, 34, 39}, {25, 30, 35, 40}};
inline constexpr int kSoloCode = 31;  // the code with its own tail in every room
inline constexpr int kRoomOrder[3] = {3, 2, 1};

inline constexpr int kCtcTaps = 256;
inline constexpr std::size_t kCtcTableFloats = 2 * kCtcTaps;
inline constexpr int kCtcCodes[5] = {5, 10, 15, 20, 30};

// Tail length of one ear by room type and column (0 variant 0, 1 variant 1, 2 code 31).
constexpr int TailLength(int room, int column) {
  constexpr int kTails[3][3] = {{3072, 3072, 6144}, {3072, 5120, 6144}, {7168, 7168, 6144}};
  if (room < 1 || room > 3 || column < 0 || column > 2) return 0;
  return kTails[room - 1][column];
}

// Column of a speaker-angle code and its index within the column's code list; -1 when unknown.
constexpr int CodeColumn(int code) {
  if (code == kSoloCode) return 2;
  for (int v = 0; v < 2; ++v)
    for (int code2 : kVariantCodes[v])
      if (code2 == code) return v;
  return -1;
}

constexpr int CodeIndex(int code) {
  for (const auto& codes : kVariantCodes)
    for (int i = 0; i < kCodesPerVariant; ++i)
      if (codes[i] == code) return i;
  return 0;
}

constexpr int RoomPosition(int room) {
  for (int i = 0; i < 3; ++i)
    if (kRoomOrder[i] == room) return i;
  return -1;
}

struct SetLocation {
  std::size_t head = 0;       // first float of the 10 head filters
  std::size_t tailLeft = 0;   // first float of the left tail; the right tail follows it
  int tailLength = 0;         // floats per tail; 0 when the set does not exist
};

// Floats of one variant run: four head sets and their shared tail pair.
constexpr std::size_t RunFloats(int room, int column) {
  return kCodesPerVariant * kHeadSetFloats + 2 * static_cast<std::size_t>(TailLength(room, column));
}

constexpr SetLocation Locate(int room, int code) {
  const int column = CodeColumn(code);
  const int position = RoomPosition(room);
  if (column < 0 || position < 0) return {};
  std::size_t offset = 0;
  if (column == 2) {
    for (int v = 0; v < 2; ++v)
      for (int r : kRoomOrder) offset += RunFloats(r, v);
    for (int i = 0; i < position; ++i)
      offset += kHeadSetFloats + 2 * static_cast<std::size_t>(TailLength(kRoomOrder[i], 2));
    return {offset, offset + kHeadSetFloats, TailLength(room, 2)};
  }
  for (int v = 0; v < column; ++v)
    for (int r : kRoomOrder) offset += RunFloats(r, v);
  for (int i = 0; i < position; ++i) offset += RunFloats(kRoomOrder[i], column);
  return {offset + CodeIndex(code) * kHeadSetFloats, offset + kCodesPerVariant * kHeadSetFloats,
          TailLength(room, column)};
}

inline constexpr std::size_t kFilterSetFloats =
    Locate(1, kSoloCode).tailLeft + 2 * static_cast<std::size_t>(TailLength(1, 2));
static_assert(kFilterSetFloats * sizeof(float) == 1482752, "filter sets must fill 1,482,752 bytes");

constexpr int CtcIndex(int code) {
  for (int i = 0; i < 5; ++i)
    if (kCtcCodes[i] == code) return i;
  return -1;
}

inline constexpr std::size_t kBlobFloats = kFilterSetFloats + 5 * kCtcTableFloats;

}  // namespace qsh_layout
