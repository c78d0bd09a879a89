#pragma once
// Tagged kernel pool. Every block records its tag, size and pool type, so tests can count what each
// owner holds, find leaks, and make chosen allocations fail.

#include <string>
#include <vector>

#include "kernel/ntdef.h"

enum POOL_TYPE {
  NonPagedPool = 0,
  PagedPool = 1,
  NonPagedPoolCacheAligned = 4,
  PagedPoolCacheAligned = 5,
  NonPagedPoolNx = 512,
};

// Returns NULL on failure (real or injected). Paged pool at DISPATCH_LEVEL or above aborts.
PVOID ExAllocatePoolWithTag(POOL_TYPE type, SIZE_T bytes, ULONG tag);
void ExFreePoolWithTag(PVOID block, ULONG tag);
void ExFreePool(PVOID block);

// C++ objects on the pool: placement construction into tagged memory, as the driver's creator
// functions do with their overloaded operator new.
namespace kpool {

constexpr ULONG kCacheLine = 64;

struct TagStats {
  ULONG tag;
  long long liveBlocks;
  long long liveBytes;
  long long totalAllocations;
};

// Live and lifetime counts per tag.
std::vector<TagStats> Snapshot();
long long LiveBlocks(ULONG tag);
long long LiveBytes(ULONG tag);
long long LiveBlocksAll();
// Allocations made since the process started (successful ones only).
long long TotalAllocations();

// Text of every live block grouped by tag; empty when nothing is live.
std::string LeakReport();

// Failure injection. FailNthAllocation(n): the n-th allocation from now (1 = the next) fails.
// FailTag(tag, count): the next `count` allocations with this tag fail (-1: all of them).
void FailNthAllocation(long long n);
void FailTag(ULONG tag, long long count = -1);
void ClearFailures();

std::string TagName(ULONG tag);

}  // namespace kpool
