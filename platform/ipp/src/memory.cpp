// Working memory of the layer: aligned blocks from replaceable callbacks, kernel pool by default.

#include <mutex>

#include "internal.h"
#include "kernel/pool.h"

namespace {

// Hands out aligned blocks obtained through a replaceable pair of callbacks. Allocation takes a
// snapshot of the current pair, requests extra room and records the pair in a header below the
// aligned address. Freeing relies on that header alone, so it takes no lock and ignores later
// replacements.
void* PoolAlloc(std::size_t bytes, void*) {
  return ExAllocatePoolWithTag(NonPagedPool, bytes, kIppPoolTag);
}

void PoolFree(void* block, void*) { ExFreePoolWithTag(block, kIppPoolTag); }

struct Callbacks {
  IppAllocFn alloc;
  IppFreeFn free;
  void* context;
};

std::mutex gCallbacksLock;
Callbacks gCallbacks{PoolAlloc, PoolFree, nullptr};

// Returns a copy, so the callback runs outside the lock and its function and context come from the
// same installation.
Callbacks CurrentCallbacks() {
  std::lock_guard<std::mutex> hold(gCallbacksLock);
  return gCallbacks;
}

// Stored just below every block handed out, so the block goes back to the callbacks that made it.
struct BlockHeader {
  void* raw;
  IppFreeFn free;
  void* context;
};
static_assert(sizeof(BlockHeader) <= kIppAlignment);

BlockHeader* HeaderOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

}  // namespace

namespace ipp_internal {

void* Allocate(std::size_t bytes) {
  const Callbacks callbacks = CurrentCallbacks();
  void* raw = callbacks.alloc(bytes + sizeof(BlockHeader) + kIppAlignment - 1, callbacks.context);
  if (raw == nullptr) return nullptr;
  // Skipping one header before aligning leaves room for it below the block. With a 24-byte header,
  // raw 1008 gives 1032, aligned to 1088, and the header sits at 1064.
  void* block = AlignPointer<Ipp8u>(static_cast<BlockHeader*>(raw) + 1);
  *HeaderOf(block) = BlockHeader{raw, callbacks.free, callbacks.context};
  return block;
}

}  // namespace ipp_internal

IppStatus ippSetMemoryCallbacks(IppAllocFn alloc, IppFreeFn free, void* context) {
  if (alloc == nullptr && free == nullptr) {
    alloc = PoolAlloc;
    free = PoolFree;
    context = nullptr;
  } else if (alloc == nullptr || free == nullptr) {
    return ippStsNullPtrErr;
  }
  std::lock_guard<std::mutex> hold(gCallbacksLock);
  gCallbacks = Callbacks{alloc, free, context};
  return ippStsNoErr;
}

Ipp8u* ippsMalloc_8u(int len) {
  if (len < 1) return nullptr;
  return static_cast<Ipp8u*>(ipp_internal::Allocate(static_cast<std::size_t>(len)));
}

Ipp32f* ippsMalloc_32f(int len) {
  if (len < 1) return nullptr;
  return static_cast<Ipp32f*>(ipp_internal::Allocate(static_cast<std::size_t>(len) * sizeof(Ipp32f)));
}

void ippsFree(void* block) {
  if (block == nullptr) return;
  // Copied out first, since the header lies inside the memory being released.
  const BlockHeader header = *HeaderOf(block);
  header.free(header.raw, header.context);
}
