/*
 * Exercises the kernel layer's waits on events, mutexes and threads, together with the clock that
 * times them out. The tests steer a wait by its timeout: zero polls, a null pointer waits without
 * limit, and a positive value is an absolute time on the clock. Where time matters, the clock is
 * switched to manual and moved by the test, while the short real sleeps only give another thread
 * the chance to run too early. The death tests cover calls that must stop the process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kernel/kernel.h"

namespace {

// A negative time is relative to now, in units of 100 ns, so Relative(10'000) means one
// millisecond from now.
LARGE_INTEGER Relative(LONGLONG hundredNs) {
  LARGE_INTEGER t;
  t.QuadPart = -hundredNs;
  return t;
}

// A wait with this timeout returns at once, with STATUS_TIMEOUT when the object is not signalled.
LARGE_INTEGER Zero() { return Relative(0); }

TEST(Events, NotificationStaysSetSynchronizationResetsOnWait) {
  KEVENT notification, synchronization;
  KeInitializeEvent(&notification, NotificationEvent, FALSE);
  KeInitializeEvent(&synchronization, SynchronizationEvent, FALSE);
  const LARGE_INTEGER poll = Zero();
  EXPECT_EQ(KeWaitForSingleObject(&notification, Executive, KernelMode, FALSE, &poll), STATUS_TIMEOUT);

  KeSetEvent(&notification, 0, FALSE);
  KeSetEvent(&synchronization, 0, FALSE);
  // The second pass shows that a satisfied wait leaves a notification event set.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(KeWaitForSingleObject(&notification, Executive, KernelMode, FALSE, &poll), STATUS_WAIT_0);
  // The first wait consumes the signal of a synchronization event, so the second finds it clear.
  EXPECT_EQ(KeWaitForSingleObject(&synchronization, Executive, KernelMode, FALSE, &poll), STATUS_WAIT_0);
  EXPECT_EQ(KeWaitForSingleObject(&synchronization, Executive, KernelMode, FALSE, &poll), STATUS_TIMEOUT);
  EXPECT_EQ(KeReadStateEvent(&notification), 1);
  // KeResetEvent answers the state before the reset, hence 1 here and 0 from the read that
  // follows.
  EXPECT_EQ(KeResetEvent(&notification), 1);
  EXPECT_EQ(KeReadStateEvent(&notification), 0);
}

TEST(Events, WaitAnyReturnsTheFirstSignalledIndexWaitAllNeedsAll) {
  KEVENT events[3];
  for (auto& e : events) KeInitializeEvent(&e, SynchronizationEvent, FALSE);
  PVOID objects[3] = {&events[0], &events[1], &events[2]};
  const LARGE_INTEGER poll = Zero();
  // Event 2 is set before event 1, so the result 1 shows that the position in the array decides,
  // not the order of signalling.
  KeSetEvent(&events[2], 0, FALSE);
  KeSetEvent(&events[1], 0, FALSE);
  EXPECT_EQ(KeWaitForMultipleObjects(3, objects, WaitAny, Executive, KernelMode, FALSE, &poll, nullptr),
            STATUS_WAIT_0 + 1);
  // The wait-any consumed event 1 and event 0 was never set, so only event 2 is signalled here.
  EXPECT_EQ(KeWaitForMultipleObjects(3, objects, WaitAll, Executive, KernelMode, FALSE, &poll, nullptr),
            STATUS_TIMEOUT);
  EXPECT_EQ(KeReadStateEvent(&events[2]), 1) << "a failed wait-all consumes nothing";
  // Event 2 is still set from before; setting 0 and 1 completes the group.
  KeSetEvent(&events[0], 0, FALSE);
  KeSetEvent(&events[1], 0, FALSE);
  EXPECT_EQ(KeWaitForMultipleObjects(3, objects, WaitAll, Executive, KernelMode, FALSE, &poll, nullptr),
            STATUS_WAIT_0);
  // A successful wait-all resets all the synchronization events it waited for.
  for (auto& e : events) EXPECT_EQ(KeReadStateEvent(&e), 0);
}

TEST(Events, SetFromAnotherThreadWakesAnInfiniteWait) {
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  // Either thread may come first: a notification event set before the wait begins stays set and
  // satisfies it.
  std::thread setter([&] { KeSetEvent(&event, 0, FALSE); });
  EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr), STATUS_WAIT_0);
  setter.join();
}

TEST(Clock, ManualTimeoutExpiresOnlyWhenTheClockIsAdvanced) {
  kclock::SetMode(kclock::Mode::Manual);
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  // STATUS_PENDING marks a wait that has not returned, as the waiter overwrites it with the
  // result.
  std::atomic<NTSTATUS> result{STATUS_PENDING};
  LARGE_INTEGER timeout;
  timeout.QuadPart = kclock::Now() + 50 * 10'000;  // absolute, so a late start of the thread changes nothing
  std::thread waiter([&] { result = KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &timeout); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The due time is 500,000 units ahead, which is 50 ms. After 49 ms, 10,000 units remain, so the
  // waiter must still be blocked.
  kclock::AdvanceMs(49);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(result.load(), STATUS_PENDING);
  // Reaching the due time exactly is enough to expire the wait.
  kclock::AdvanceMs(1);
  waiter.join();
  EXPECT_EQ(result.load(), STATUS_TIMEOUT);
}

TEST(Clock, PerformanceCounterFollowsTheClock) {
  kclock::SetMode(kclock::Mode::Manual);
  LARGE_INTEGER frequency;
  const LONGLONG start = KeQueryPerformanceCounter(&frequency).QuadPart;
  EXPECT_EQ(frequency.QuadPart, 10'000'000);
  kclock::AdvanceMs(3);
  // At 10,000,000 ticks a second, 3 ms are 30,000 ticks.
  EXPECT_EQ(KeQueryPerformanceCounter(nullptr).QuadPart - start, 30'000);
}

TEST(Mutex, IsRecursiveForItsOwnerAndExcludesOthers) {
  KMUTEX mutex;
  KeInitializeMutex(&mutex, 0);
  // Two acquisitions by the same thread need two releases before another thread can get the mutex.
  ASSERT_EQ(KeWaitForMutexObject(&mutex, Executive, KernelMode, FALSE, nullptr), STATUS_WAIT_0);
  ASSERT_EQ(KeWaitForMutexObject(&mutex, Executive, KernelMode, FALSE, nullptr), STATUS_WAIT_0);
  std::atomic<bool> acquired{false};
  std::thread other([&] {
    KeWaitForMutexObject(&mutex, Executive, KernelMode, FALSE, nullptr);
    acquired = true;
    KeReleaseMutex(&mutex, FALSE);
  });
  KeReleaseMutex(&mutex, FALSE);
  // Gives the other thread time to take the mutex if the first release had wrongly freed it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(acquired.load()) << "still held once";
  KeReleaseMutex(&mutex, FALSE);
  other.join();
  EXPECT_TRUE(acquired.load());
  // State 1 means free. The join comes first because the other thread releases the mutex after
  // setting its flag.
  EXPECT_EQ(KeReadStateMutex(&mutex), 1);
}

// Shared by the test and its system thread. The event holds the thread back so that the test can
// observe it while it is still running.
struct ThreadContext {
  KEVENT go;
  std::atomic<int> ran{0};
};

void ThreadThatTerminates(PVOID context) {
  auto* c = static_cast<ThreadContext*>(context);
  KeSetPriorityThread(KeGetCurrentThread(), 24);
  KeWaitForSingleObject(&c->go, Executive, KernelMode, FALSE, nullptr);
  c->ran = 1;
  // Ends the thread here with a status of its own, which the test later reads back from the thread
  // object.
  PsTerminateSystemThread(STATUS_CANCELLED);
}

TEST(SystemThreads, RecordPriorityAndExitStatusAndSignalWhenDone) {
  ThreadContext context;
  KeInitializeEvent(&context.go, NotificationEvent, FALSE);
  HANDLE handle = nullptr;
  ASSERT_EQ(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, ThreadThatTerminates,
                                 &context),
            STATUS_SUCCESS);
  PVOID thread = nullptr;
  // The wait takes an object, not a handle. The reference obtained here keeps the thread object
  // valid after the handle is closed and until ObDereferenceObject.
  ASSERT_EQ(ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, PsThreadType, KernelMode, &thread, nullptr),
            STATUS_SUCCESS);
  ZwClose(handle);
  const LARGE_INTEGER poll = Zero();
  EXPECT_EQ(KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, &poll), STATUS_TIMEOUT);
  KeSetEvent(&context.go, 0, FALSE);
  // A thread object becomes signalled when its thread ends. The context lives on this stack, so
  // the test must not return before then.
  EXPECT_EQ(KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, nullptr), STATUS_WAIT_0);
  EXPECT_EQ(context.ran.load(), 1);
  EXPECT_EQ(KeQueryPriorityThread(static_cast<PKTHREAD>(thread)), 24);
  EXPECT_EQ(kthread::ExitStatus(static_cast<PKTHREAD>(thread)), STATUS_CANCELLED);
  ObDereferenceObject(thread);
}

TEST(SystemThreads, DelayWaitsForTheManualClock) {
  kclock::SetMode(kclock::Mode::Manual);
  std::atomic<bool> done{false};
  LARGE_INTEGER until;
  until.QuadPart = kclock::Now() + 10 * 10'000;  // absolute: the thread may start late
  std::thread sleeper([&] {
    KeDelayExecutionThread(KernelMode, FALSE, &until);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(done.load());
  // If the thread has not begun its delay by now, the absolute time has already been reached and
  // the delay ends at once.
  kclock::AdvanceMs(10);
  sleeper.join();
  EXPECT_TRUE(done.load());
}

using SyncDeathTest = testing::Test;

// EXPECT_DEATH runs each block in a child process and matches its error output, so the raised IRQL
// does not carry over to this one.
TEST_F(SyncDeathTest, BlockingAtDispatchLevelStops) {
  EXPECT_DEATH(
      {
        KEVENT e;
        KeInitializeEvent(&e, NotificationEvent, FALSE);
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        KeWaitForSingleObject(&e, Executive, KernelMode, FALSE, nullptr);
      },
      "a wait that can block at DISPATCH_LEVEL");
  // Unlike an event, a mutex is refused at this level even with a zero timeout and even though it
  // is free.
  EXPECT_DEATH(
      {
        KMUTEX m;
        KeInitializeMutex(&m, 0);
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        const LARGE_INTEGER poll = Zero();
        KeWaitForSingleObject(&m, Executive, KernelMode, FALSE, &poll);
      },
      "waiting for a kernel mutex at DISPATCH_LEVEL");
  EXPECT_DEATH(
      {
        KMUTEX m;
        KeInitializeMutex(&m, 0);
        KeReleaseMutex(&m, FALSE);
      },
      "does not own the mutex");
}

// The counterpart to the death test: a zero timeout cannot block, so the same wait is accepted at
// DISPATCH_LEVEL.
TEST(Waits, PollAtDispatchLevelIsAllowed) {
  KEVENT e;
  KeInitializeEvent(&e, NotificationEvent, TRUE);
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  const LARGE_INTEGER poll = Zero();
  EXPECT_EQ(KeWaitForSingleObject(&e, Executive, KernelMode, FALSE, &poll), STATUS_WAIT_0);
  // Restores the level, which would otherwise stay raised for later code on this thread.
  KeLowerIrql(old);
}

}  // namespace
