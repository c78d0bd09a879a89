#pragma once
// Client buffers built byte by byte, for tests of the filters.

#include <cstring>
#include <vector>

#include "kernel/ntdef.h"

inline std::vector<UCHAR> Bytes(const void* data, size_t size) {
  const auto* p = static_cast<const UCHAR*>(data);
  return std::vector<UCHAR>(p, p + size);
}

template <typename T>
void Append(std::vector<UCHAR>& bytes, const T& value) {
  const auto more = Bytes(&value, sizeof(value));
  bytes.insert(bytes.end(), more.begin(), more.end());
}

// The DWORD at `index` (in DWORDs) of a reply.
inline ULONG Dword(const std::vector<UCHAR>& bytes, size_t index) {
  ULONG value = 0;
  std::memcpy(&value, bytes.data() + index * sizeof(ULONG), sizeof(value));
  return value;
}
