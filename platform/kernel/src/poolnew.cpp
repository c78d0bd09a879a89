/*
 * Places objects in pool memory: new returns zeroed bytes, or null without running the
 * constructor, and the second delete serves a throwing constructor.
 */
#include "kernel/poolnew.h"

#include <cstring>

void* PoolAllocated::operator new(std::size_t bytes, POOL_TYPE type, ULONG tag) noexcept {
  void* block = ExAllocatePoolWithTag(type, bytes, tag);
  if (block != nullptr) std::memset(block, 0, bytes);
  return block;
}

void PoolAllocated::operator delete(void* block) noexcept {
  if (block != nullptr) ExFreePool(block);
}

void PoolAllocated::operator delete(void* block, POOL_TYPE, ULONG) noexcept {
  if (block != nullptr) ExFreePool(block);
}
