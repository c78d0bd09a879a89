/*
 * Exercises the pool allocator drivers call and the bookkeeping behind it: live blocks and bytes
 * per tag, the leak report, injected failures and the checks that stop the process on misuse.
 * Counters and armed failures outlive a single call, so a test frees what it allocates and uses up
 * or clears what it arms. The misuse cases run in child processes, which leaves the counters here
 * alone.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "kernel/kernel.h"

namespace {

constexpr ULONG kTagA = MakeTag("TstA");
constexpr ULONG kTagB = MakeTag("TstB");

TEST(Pool, CountsLiveBlocksAndBytesPerTag) {
  void* a1 = ExAllocatePoolWithTag(NonPagedPool, 100, kTagA);
  void* a2 = ExAllocatePoolWithTag(PagedPool, 28, kTagA);
  void* b = ExAllocatePoolWithTag(NonPagedPoolCacheAligned, 5, kTagB);
  ASSERT_NE(a1, nullptr);
  ASSERT_NE(a2, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(kpool::LiveBlocks(kTagA), 2);
  // The requested sizes are summed over both pool types without rounding: 100 + 28 = 128.
  EXPECT_EQ(kpool::LiveBytes(kTagA), 128);
  EXPECT_EQ(kpool::LiveBlocks(kTagB), 1);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % kpool::kCacheLine, 0u);
  EXPECT_NE(kpool::LeakReport().find("'TstA': 2 block(s), 128 byte(s)"), std::string::npos);
  ExFreePoolWithTag(a1, kTagA);
  ExFreePool(a2);
  ExFreePoolWithTag(b, kTagB);
  EXPECT_EQ(kpool::LiveBlocks(kTagA), 0);
  EXPECT_EQ(kpool::LiveBytes(kTagA), 0);
  EXPECT_TRUE(kpool::LeakReport().empty());
}

TEST(Pool, ShortTagIsPaddedWithZero) {
  constexpr ULONG tag = MakeTag("Lis");
  // The first character goes into the lowest byte: 'L' is 0x4C, 'i' 0x69, 's' 0x73, and the absent
  // fourth leaves the top byte zero.
  EXPECT_EQ(tag, 0x0073694Cu);
  void* p = ExAllocatePoolWithTag(NonPagedPool, 24, tag);
  EXPECT_EQ(kpool::LiveBlocks(tag), 1);
  ExFreePoolWithTag(p, tag);
}

TEST(Pool, FailsTheNthAllocation) {
  kpool::FailNthAllocation(2);
  void* first = ExAllocatePoolWithTag(NonPagedPool, 8, kTagA);
  void* second = ExAllocatePoolWithTag(NonPagedPool, 8, kTagA);
  void* third = ExAllocatePoolWithTag(NonPagedPool, 8, kTagA);
  EXPECT_NE(first, nullptr);
  // Counting starts at the call after arming, so 2 spares the first, and the failure is spent
  // after one hit.
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  ExFreePool(first);
  ExFreePool(third);
}

TEST(Pool, FailsByTagForACountOrForever) {
  kpool::FailTag(kTagA, 1);
  EXPECT_EQ(ExAllocatePoolWithTag(NonPagedPool, 8, kTagA), nullptr);
  void* again = ExAllocatePoolWithTag(NonPagedPool, 8, kTagA);
  EXPECT_NE(again, nullptr);
  ExFreePool(again);

  // With no count the failure outlasts the three tries of the loop, yet an allocation with another
  // tag passes.
  kpool::FailTag(kTagB);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ExAllocatePoolWithTag(NonPagedPool, 8, kTagB), nullptr);
  void* other = ExAllocatePoolWithTag(NonPagedPool, 8, kTagA);
  EXPECT_NE(other, nullptr);
  ExFreePool(other);
  kpool::ClearFailures();
  void* cleared = ExAllocatePoolWithTag(NonPagedPool, 8, kTagB);
  EXPECT_NE(cleared, nullptr);
  ExFreePool(cleared);
}

TEST(Pool, TotalAllocationsCountsOnlySuccesses) {
  const long long before = kpool::TotalAllocations();
  kpool::FailNthAllocation(1);
  EXPECT_EQ(ExAllocatePoolWithTag(NonPagedPool, 8, kTagA), nullptr);
  void* p = ExAllocatePoolWithTag(NonPagedPool, 8, kTagA);
  EXPECT_EQ(kpool::TotalAllocations(), before + 1);
  ExFreePool(p);
}

using PoolDeathTest = testing::Test;

TEST_F(PoolDeathTest, MisuseStopsWithAClearMessage) {
  EXPECT_DEATH(
      {
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        ExAllocatePoolWithTag(PagedPool, 8, kTagA);
      },
      "paged pool allocation at DISPATCH_LEVEL");
  EXPECT_DEATH(
      {
        void* p = ExAllocatePoolWithTag(NonPagedPool, 8, kTagA);
        ExFreePoolWithTag(p, kTagB);
      },
      "tag 'TstB' frees a block of tag 'TstA'");
  // The empty pattern matches whatever is printed, so only the death on the second free is
  // checked.
  EXPECT_DEATH(
      {
        void* p = ExAllocatePoolWithTag(NonPagedPool, 8, kTagA);
        ExFreePool(p);
        ExFreePool(p);
      },
      "");
}

}  // namespace
