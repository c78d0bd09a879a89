#pragma once
// Objects that live in the kernel pool: `new (NonPagedPool, tag) CThing(...)` takes zeroed, tagged
// pool memory (NULL, not an exception, when the pool refuses) and `delete` gives it back.

#include <new>

#include "kernel/pool.h"

class PoolAllocated {
 public:
  static void* operator new(std::size_t bytes, POOL_TYPE type, ULONG tag) noexcept;
  static void operator delete(void* block) noexcept;
  // Used only when a constructor throws.
  static void operator delete(void* block, POOL_TYPE type, ULONG tag) noexcept;

  // Arrays and plain `new` are not meant for these objects: every allocation names its pool and tag.
  static void* operator new(std::size_t) = delete;
  static void* operator new[](std::size_t) = delete;
};
