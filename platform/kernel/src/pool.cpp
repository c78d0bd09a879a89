/*
 * Serves tagged pool allocations from the C heap and tracks each live block. A header in front of
 * the block holds its tag, type and size; freeing checks it, and a mismatch ends the process. One
 * mutex guards the block list, the totals per tag and the failure settings, which make chosen
 * allocations return null.
 */
#include "kernel/pool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "internal.h"
#include "kernel/irql.h"
#include "racecheck.h"

namespace {

constexpr ULONG kLiveMagic = 0x4C4F4F50;  // "POOL"
constexpr ULONG kFreedMagic = 0x45455246;  // "FREE"
// A whole cache line, so that the block behind the header starts on a cache line too.
constexpr SIZE_T kHeaderBytes = kpool::kCacheLine;
constexpr unsigned char kFreshFill = 0xA5;  // new blocks are not zeroed, as on the real pool

struct BlockHeader {
  ULONG magic;
  ULONG tag;
  POOL_TYPE type;
  SIZE_T bytes;
  BlockHeader* prev;
  BlockHeader* next;
};
static_assert(sizeof(BlockHeader) <= kHeaderBytes);

struct PoolState {
  std::mutex lock;
  std::map<ULONG, kpool::TagStats> tags;
  BlockHeader* live = nullptr;  // doubly linked list of live blocks
  long long totalAllocations = 0;
  long long failCountdown = 0;  // 0: off; n: the n-th allocation from now fails
  std::map<ULONG, long long> failTags;
};

PoolState& State() {
  static PoolState* state = new PoolState();  // never destroyed: used from atexit checks
  return *state;
}

bool IsPaged(POOL_TYPE type) { return type == PagedPool || type == PagedPoolCacheAligned; }

// Needs the lock held. Both settings are consulted each time, so one allocation can use up a step
// of the countdown and one of its tag's count.
bool ShouldFail(PoolState& s, ULONG tag) {
  bool fail = false;
  // With failCountdown at 3, two allocations of any tag pass, the third takes it to 0 and fails,
  // and then it is off.
  if (s.failCountdown > 0 && --s.failCountdown == 0) fail = true;
  auto it = s.failTags.find(tag);
  if (it != s.failTags.end() && it->second != 0) {
    fail = true;
    if (it->second > 0) --it->second;
  }
  return fail;
}

void Link(PoolState& s, BlockHeader* h) {
  h->prev = nullptr;
  h->next = s.live;
  if (s.live != nullptr) s.live->prev = h;
  s.live = h;
}

void Unlink(PoolState& s, BlockHeader* h) {
  if (h->prev != nullptr) h->prev->next = h->next;
  else s.live = h->next;
  if (h->next != nullptr) h->next->prev = h->prev;
}

BlockHeader* HeaderOf(PVOID block) {
  return reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(block) - kHeaderBytes);
}

}  // namespace

PVOID ExAllocatePoolWithTag(POOL_TYPE type, SIZE_T bytes, ULONG tag) {
  if (IsPaged(type)) KeAssertIrqlAtMost(APC_LEVEL, "paged pool allocation");
  PoolState& s = State();
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(s.lock);
  if (ShouldFail(s, tag)) return nullptr;
  // aligned_alloc wants a size that is a multiple of the alignment. With a 64-byte line, 100 bytes
  // round up to 128 and take 192 with the header; a request for 0 bytes still gets one line.
  const SIZE_T rounded = (bytes + kpool::kCacheLine - 1) / kpool::kCacheLine * kpool::kCacheLine;
  void* raw = std::aligned_alloc(kpool::kCacheLine, kHeaderBytes + (rounded == 0 ? kpool::kCacheLine : rounded));
  if (raw == nullptr) return nullptr;
  auto* h = static_cast<BlockHeader*>(raw);
  h->magic = kLiveMagic;
  h->tag = tag;
  h->type = type;
  // The requested size, not the rounded one, so that FreeBlock takes off exactly what is added to
  // liveBytes below.
  h->bytes = bytes;
  Link(s, h);
  auto& stats = s.tags[tag];
  stats.tag = tag;
  ++stats.liveBlocks;
  stats.liveBytes += static_cast<long long>(bytes);
  ++stats.totalAllocations;
  ++s.totalAllocations;
  unsigned char* block = static_cast<unsigned char*>(raw) + kHeaderBytes;
  std::memset(block, kFreshFill, bytes);
  return block;
}

PVOID ExAllocatePool(POOL_TYPE type, SIZE_T bytes) { return ExAllocatePoolWithTag(type, bytes, MakeTag("None")); }

// A null expectedTag skips the tag check, which is how ExFreePool accepts a block of any tag.
static void FreeBlock(PVOID block, const ULONG* expectedTag) {
  if (block == nullptr) KeBugCheckEx("ExFreePool: NULL block");
  BlockHeader* h = HeaderOf(block);
  PoolState& s = State();
  {
    kinternal::Hidden<std::lock_guard<std::mutex>> hidden(s.lock);
    if (h->magic == kFreedMagic) KeBugCheckEx("ExFreePool: block freed twice");
    if (h->magic != kLiveMagic) KeBugCheckEx("ExFreePool: block was not allocated from the pool");
    if (expectedTag != nullptr && *expectedTag != h->tag) {
      // TagName takes no lock, so it can be called while the mutex is held.
      std::string message = "ExFreePoolWithTag: tag " + kpool::TagName(*expectedTag) + " frees a block of tag " +
                            kpool::TagName(h->tag);
      KeBugCheckEx(message.c_str());
    }
    // The caller does not name the pool type, so the level can be checked only once the header is
    // read.
    if (IsPaged(h->type)) KeAssertIrqlAtMost(APC_LEVEL, "paged pool free");
    Unlink(s, h);
    // The tag's entry stays in the map at zero blocks, so Snapshot still lists it with its
    // allocation total.
    auto& stats = s.tags[h->tag];
    --stats.liveBlocks;
    stats.liveBytes -= static_cast<long long>(h->bytes);
    h->magic = kFreedMagic;
  }
  std::free(h);
}

void ExFreePoolWithTag(PVOID block, ULONG tag) { FreeBlock(block, &tag); }
void ExFreePool(PVOID block) { FreeBlock(block, nullptr); }

namespace kpool {

std::string TagName(ULONG tag) {
  std::string name;
  for (int i = 0; i < 4; ++i) {
    // Takes the lowest byte first: 0x4C4F4F50 gives 'POOL'. Bytes outside printable ASCII become
    // dots.
    const char c = static_cast<char>((tag >> (8 * i)) & 0xFF);
    name += (c >= 0x20 && c < 0x7F) ? c : '.';
  }
  return "'" + name + "'";
}

std::vector<TagStats> Snapshot() {
  PoolState& s = State();
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(s.lock);
  std::vector<TagStats> out;
  for (const auto& [tag, stats] : s.tags) out.push_back(stats);
  return out;
}

long long LiveBlocks(ULONG tag) {
  PoolState& s = State();
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(s.lock);
  auto it = s.tags.find(tag);
  return it == s.tags.end() ? 0 : it->second.liveBlocks;
}

long long LiveBytes(ULONG tag) {
  PoolState& s = State();
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(s.lock);
  auto it = s.tags.find(tag);
  return it == s.tags.end() ? 0 : it->second.liveBytes;
}

long long LiveBlocksAll() {
  PoolState& s = State();
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(s.lock);
  long long total = 0;
  for (const auto& [tag, stats] : s.tags) total += stats.liveBlocks;
  return total;
}

long long TotalAllocations() {
  PoolState& s = State();
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(s.lock);
  return s.totalAllocations;
}

std::string LeakReport() {
  std::string report;
  {
    PoolState& s = State();
    kinternal::Hidden<std::lock_guard<std::mutex>> hidden(s.lock);
    for (const auto& [tag, stats] : s.tags) {
      if (stats.liveBlocks == 0) continue;
      // Large enough: the fixed text, a quoted tag of 6 characters and two numbers of up to 20
      // each stay under 90.
      char line[128];
      std::snprintf(line, sizeof line, "pool tag %s: %lld block(s), %lld byte(s) not freed\n", TagName(tag).c_str(),
                    stats.liveBlocks, stats.liveBytes);
      report += line;
    }
  }
  report += kinternal::ObjectReport();
  return report;
}

void FailNthAllocation(long long n) {
  PoolState& s = State();
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(s.lock);
  // 1 fails the very next allocation, and 0 turns the countdown off.
  s.failCountdown = n;
}

void FailTag(ULONG tag, long long count) {
  PoolState& s = State();
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(s.lock);
  // Replaces any earlier count for the tag. A negative count is never decremented, so it fails
  // every allocation of the tag until it is changed or cleared.
  s.failTags[tag] = count;
}

void ClearFailures() {
  PoolState& s = State();
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(s.lock);
  s.failCountdown = 0;
  s.failTags.clear();
}

}  // namespace kpool
