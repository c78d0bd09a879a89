#pragma once
// Helpers shared by the sources of the layer; not part of its interface.

#include <cstddef>
#include <cstdint>

#include "ipp/ippdefs.h"

namespace ipp_internal {

// Null pointers first, then the length, as every vector call checks them.
inline bool IsNull(const void* pointer) { return pointer == nullptr; }

template <typename... Ptr>
IppStatus CheckArgs(int len, Ptr... pointers) {
  if ((IsNull(pointers) || ...)) return ippStsNullPtrErr;
  return len < 1 ? ippStsSizeErr : ippStsNoErr;
}

inline std::size_t AlignUp(std::size_t value, std::size_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

template <typename T>
T* AlignPointer(void* p) {
  auto address = reinterpret_cast<std::uintptr_t>(p);
  return reinterpret_cast<T*>(AlignUp(address, kIppAlignment));
}

// Lays out aligned parts one after another in one block. Run it once over a null base to learn
// the size, then over the real (aligned) block to get the parts.
class Carver {
 public:
  explicit Carver(Ipp8u* base) : base_(base) {}

  template <typename T>
  T* Take(std::size_t count) {
    offset_ = AlignUp(offset_, kIppAlignment);
    T* part = base_ == nullptr ? nullptr : reinterpret_cast<T*>(base_ + offset_);
    offset_ += count * sizeof(T);
    return part;
  }

  std::size_t Size() const { return offset_; }

 private:
  Ipp8u* base_;
  std::size_t offset_ = 0;
};

// Aligned block from the memory callbacks; release with ippsFree.
void* Allocate(std::size_t bytes);

// Marks that tell an initialised state or description from foreign memory.
inline constexpr std::uint32_t kFirSrMagic = 0x52534946;   // "FISR"
inline constexpr std::uint32_t kFirMrMagic = 0x524D4946;   // "FIMR"
inline constexpr std::uint32_t kFftSpecMagic = 0x52544646; // "FFTR"

}  // namespace ipp_internal
