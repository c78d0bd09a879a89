/*
 * Checks that CMutexLock nests for the thread holding it and refuses other threads until each
 * acquisition is released.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/MutexLock.h"

namespace {

TEST(MutexLock, NestsForItsOwnerAndTryLockFailsForOthers) {
  CMutexLock lock;
  EXPECT_TRUE(lock.Lock());
  EXPECT_TRUE(lock.TryLock()) << "the owner may nest";
  // Starting at -1 distinguishes a refused TryLock from a thread that never stored a result.
  std::atomic<int> otherGot{-1};
  std::thread other([&] { otherGot = lock.TryLock(); });
  other.join();
  EXPECT_EQ(otherGot.load(), FALSE);
  EXPECT_TRUE(lock.UnlockTry());
  EXPECT_TRUE(lock.Unlock());
  EXPECT_FALSE(lock.LockAtRaisedLevel());
  EXPECT_FALSE(lock.UnlockAtRaisedLevel());
  std::thread again([&] {
    otherGot = lock.TryLock();
    // The mutex belongs to the acquiring thread, so this thread has to release it itself.
    if (otherGot) lock.Unlock();
  });
  again.join();
  EXPECT_EQ(otherGot.load(), TRUE);
}

}  // namespace
