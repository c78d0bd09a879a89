// Working memory: the default callbacks take kernel pool under the layer's tag, replaced
// callbacks are used and honoured at free time, and allocation failures are reported.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "ipp/ipps.h"
#include "kernel/pool.h"

namespace {

// Live pool blocks under the layer's tag. The tests compare it with a count taken at their own
// start, so blocks that were already live do not disturb them.
long long IppBlocks() { return kpool::LiveBlocks(kIppPoolTag); }

TEST(IppMemory, DefaultCallbacksUseThePoolTagAndAlign) {
  const long long before = IppBlocks();
  Ipp32f* block = ippsMalloc_32f(1000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kIppAlignment, 0u);
  EXPECT_EQ(IppBlocks(), before + 1);
  // 1000 floats of 4 bytes. The bound is a minimum because the tag may also carry padding or other
  // live blocks.
  EXPECT_GE(kpool::LiveBytes(kIppPoolTag), 4000);
  block[999] = 1.0f;
  ippsFree(block);
  EXPECT_EQ(IppBlocks(), before);
  // Nothing to compare here: the null free passes by returning normally.
  ippsFree(nullptr);
  EXPECT_EQ(ippsMalloc_8u(0), nullptr);
  EXPECT_EQ(ippsMalloc_32f(-1), nullptr);
}

TEST(IppMemory, FftDescriptionLivesInThePoolUntilFreed) {
  const long long before = IppBlocks();
  IppsFFTSpec_R_32f* spec = nullptr;
  ASSERT_EQ(ippsFFTInitAlloc_R_32f(&spec, 10, IPP_FFT_DIV_INV_BY_N), ippStsNoErr);
  EXPECT_GT(IppBlocks(), before);
  ASSERT_EQ(ippsFFTFree_R_32f(spec), ippStsNoErr);
  EXPECT_EQ(IppBlocks(), before);
}

TEST(IppMemory, FailedAllocationsAreReported) {
  // The failure stays armed for both allocations below. ClearFailures has to run before the test
  // ends, or later tests would inherit it; the checks in between are EXPECT, which carry on after
  // a mismatch.
  kpool::FailTag(kIppPoolTag);
  IppsFFTSpec_R_32f* spec = nullptr;
  EXPECT_EQ(ippsFFTInitAlloc_R_32f(&spec, 10, IPP_FFT_DIV_INV_BY_N), ippStsMemAllocErr);
  EXPECT_EQ(spec, nullptr);
  EXPECT_EQ(ippsMalloc_8u(16), nullptr);
  kpool::ClearFailures();
}

struct Counter {
  int allocations = 0;
  int frees = 0;
};

void* CountingAlloc(std::size_t bytes, void* context) {
  ++static_cast<Counter*>(context)->allocations;
  return std::malloc(bytes);
}

void CountingFree(void* block, void* context) {
  ++static_cast<Counter*>(context)->frees;
  std::free(block);
}

TEST(IppMemory, InstalledCallbacksServeAllocationsAndTheirOwnFrees) {
  Counter counter;
  const long long before = IppBlocks();
  ASSERT_EQ(ippSetMemoryCallbacks(CountingAlloc, CountingFree, &counter), ippStsNoErr);
  IppsFFTSpec_R_32f* spec = nullptr;
  ASSERT_EQ(ippsFFTInitAlloc_R_32f(&spec, 8, IPP_FFT_DIV_INV_BY_N), ippStsNoErr);
  Ipp8u* block = ippsMalloc_8u(100);
  // One allocation for the whole FFT description and one for the byte block.
  EXPECT_EQ(counter.allocations, 2);
  EXPECT_EQ(IppBlocks(), before);

  // Restoring the defaults does not send these blocks to the pool.
  ASSERT_EQ(ippSetMemoryCallbacks(nullptr, nullptr, nullptr), ippStsNoErr);
  // Both blocks still go back through CountingFree with the old context, so `counter` must outlive
  // them even though the defaults are in force again.
  ippsFree(block);
  ASSERT_EQ(ippsFFTFree_R_32f(spec), ippStsNoErr);
  EXPECT_EQ(counter.frees, 2);

  Ipp8u* pooled = ippsMalloc_8u(100);
  EXPECT_EQ(IppBlocks(), before + 1);
  ippsFree(pooled);
  EXPECT_EQ(counter.allocations, 2);
}

TEST(IppMemory, HalfACallbackPairIsRefused) {
  Counter counter;
  EXPECT_EQ(ippSetMemoryCallbacks(CountingAlloc, nullptr, &counter), ippStsNullPtrErr);
  EXPECT_EQ(ippSetMemoryCallbacks(nullptr, CountingFree, &counter), ippStsNullPtrErr);
  // An allocation after the two refusals shows that neither half was installed: CountingAlloc
  // would have raised the count above 0.
  Ipp8u* block = ippsMalloc_8u(10);
  EXPECT_EQ(counter.allocations, 0);
  ippsFree(block);
}

}  // namespace
