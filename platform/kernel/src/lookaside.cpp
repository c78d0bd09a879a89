/*
 * Caches freed blocks of one size in a last-in, first-out list up to a set depth. The allocate
 * routine is used only when the list is empty, the free routine only when it is full or being
 * deleted. The spin lock guards the list and its counters, and both routines run after it is
 * released.
 */
#include "kernel/lookaside.h"

namespace {
constexpr USHORT kDefaultDepth = 4;

PVOID Take(NPAGED_LOOKASIDE_LIST* list) {
  return list->Allocate != nullptr ? list->Allocate(list->Type, list->Size, list->Tag)
                                   : ExAllocatePoolWithTag(list->Type, list->Size, list->Tag);
}

// A custom allocate routine needs its own free routine: with Free null the block goes back to the
// pool under the list's tag.
void Give(NPAGED_LOOKASIDE_LIST* list, PVOID block) {
  if (list->Free != nullptr) list->Free(block);
  else ExFreePoolWithTag(block, list->Tag);
}
}  // namespace

void ExInitializeNPagedLookasideList(NPAGED_LOOKASIDE_LIST* list, PALLOCATE_FUNCTION allocate, PFREE_FUNCTION free,
                                     ULONG, SIZE_T size, ULONG tag, USHORT depth) {
  KeInitializeSpinLock(&list->Lock);
  list->Cached = nullptr;
  list->Depth = depth != 0 ? depth : kDefaultDepth;
  list->CachedCount = 0;
  list->Tag = tag;
  // A cached block stores the link to the next one in its first bytes, so a 4-byte request is
  // raised to pointer size (8 on a 64-bit build).
  list->Size = size < sizeof(PVOID) ? sizeof(PVOID) : size;
  list->Type = NonPagedPool;
  list->Allocate = allocate;
  list->Free = free;
  list->TotalAllocates = list->AllocateMisses = list->TotalFrees = 0;
  list->Initialized = TRUE;
}

void ExDeleteNPagedLookasideList(NPAGED_LOOKASIDE_LIST* list) {
  if (!list->Initialized) KeBugCheckEx("ExDeleteNPagedLookasideList on a list that is not initialised");
  KIRQL irql;
  KeAcquireSpinLock(&list->Lock, &irql);
  PVOID cached = list->Cached;
  list->Cached = nullptr;
  list->CachedCount = 0;
  list->Initialized = FALSE;
  KeReleaseSpinLock(&list->Lock, irql);
  while (cached != nullptr) {
    // Read the link before the block that holds it is freed.
    PVOID next = *static_cast<PVOID*>(cached);
    Give(list, cached);
    cached = next;
  }
}

PVOID ExAllocateFromNPagedLookasideList(NPAGED_LOOKASIDE_LIST* list) {
  if (!list->Initialized) KeBugCheckEx("allocation from a lookaside list that is not initialised");
  KIRQL irql;
  KeAcquireSpinLock(&list->Lock, &irql);
  ++list->TotalAllocates;
  PVOID block = list->Cached;
  if (block != nullptr) {
    list->Cached = *static_cast<PVOID*>(block);
    --list->CachedCount;
  } else {
    ++list->AllocateMisses;
  }
  KeReleaseSpinLock(&list->Lock, irql);
  return block != nullptr ? block : Take(list);
}

void ExFreeToNPagedLookasideList(NPAGED_LOOKASIDE_LIST* list, PVOID block) {
  if (!list->Initialized) KeBugCheckEx("free to a lookaside list that is not initialised");
  KIRQL irql;
  KeAcquireSpinLock(&list->Lock, &irql);
  ++list->TotalFrees;
  // With a depth of 4, the fifth block freed in a row onto an empty list goes to Give.
  const bool keep = list->CachedCount < list->Depth;
  if (keep) {
    *static_cast<PVOID*>(block) = list->Cached;
    list->Cached = block;
    ++list->CachedCount;
  }
  KeReleaseSpinLock(&list->Lock, irql);
  if (!keep) Give(list, block);
}
