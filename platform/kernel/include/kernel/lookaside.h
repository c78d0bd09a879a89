#pragma once
// Non-paged lookaside lists: fixed-size blocks from the pool with a small cache of freed blocks,
// usable at DISPATCH_LEVEL. Every block is a tagged pool block, so leak reports name its owner.

#include "kernel/irql.h"
#include "kernel/pool.h"

using PALLOCATE_FUNCTION = PVOID (*)(POOL_TYPE type, SIZE_T bytes, ULONG tag);
using PFREE_FUNCTION = void (*)(PVOID block);

struct NPAGED_LOOKASIDE_LIST {
  KSPIN_LOCK Lock;
  PVOID Cached;  // singly linked through the first pointer of each cached block
  USHORT Depth;
  USHORT CachedCount;
  ULONG Tag;
  SIZE_T Size;
  POOL_TYPE Type;
  PALLOCATE_FUNCTION Allocate;
  PFREE_FUNCTION Free;
  ULONG TotalAllocates;
  ULONG AllocateMisses;
  ULONG TotalFrees;
  BOOLEAN Initialized;
};
using PNPAGED_LOOKASIDE_LIST = NPAGED_LOOKASIDE_LIST*;

// `allocate` and `free` may be NULL (the pool is used); `depth` 0 chooses a small default.
void ExInitializeNPagedLookasideList(NPAGED_LOOKASIDE_LIST* list, PALLOCATE_FUNCTION allocate, PFREE_FUNCTION free,
                                     ULONG flags, SIZE_T size, ULONG tag, USHORT depth);
// Frees the cached blocks. Blocks still out must be given back to the pool by their holders first.
void ExDeleteNPagedLookasideList(NPAGED_LOOKASIDE_LIST* list);
// NULL when the pool refuses.
PVOID ExAllocateFromNPagedLookasideList(NPAGED_LOOKASIDE_LIST* list);
void ExFreeToNPagedLookasideList(NPAGED_LOOKASIDE_LIST* list, PVOID block);
