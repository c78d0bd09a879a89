#pragma once
// Zeroed arrays from the kernel pool under a tag, and their release, for the nodes and miniports.

#include <cstring>

#include "kernel/kernel.h"

// NULL when the pool refuses.
template <typename T>
T* AllocateArray(POOL_TYPE pool, ULONG count, ULONG tag) {
  auto* items = static_cast<T*>(ExAllocatePoolWithTag(pool, SIZE_T{count} * sizeof(T), tag));
  if (items != nullptr) std::memset(static_cast<void*>(items), 0, SIZE_T{count} * sizeof(T));
  return items;
}

// Frees the array (if any) and clears the pointer, so that it is freed once.
template <typename T>
void FreeArray(T*& items, ULONG tag) {
  if (items != nullptr) ExFreePoolWithTag(items, tag);
  items = nullptr;
}
