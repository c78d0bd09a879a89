/*
 * Checks timers, DPCs, work items and lookaside lists. RecordDpc notes how it was called in the
 * DpcRecord passed as its context, and the tests compare that with what they expect. Tests on the
 * manual clock can read the record right after AdvanceMs, since it returns only once the DPCs it
 * caused have run. Elsewhere the test has to flush the DPC queue, wait on the timer or wait for
 * the workers to go idle before it looks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kernel/kernel.h"

namespace {

// The callback writes this on the DPC thread while the test reads it from its own. The plain
// argument1 may be read only after the run is known to be over.
struct DpcRecord {
  std::atomic<int> runs{0};
  std::atomic<KIRQL> irql{PASSIVE_LEVEL};
  std::atomic<bool> onDpcThread{false};
  PVOID argument1 = nullptr;
};

void RecordDpc(PKDPC, PVOID context, PVOID argument1, PVOID) {
  auto* record = static_cast<DpcRecord*>(context);
  record->irql = KeGetCurrentIrql();
  record->onDpcThread = kdpc::OnDpcThread();
  record->argument1 = argument1;
  // Counted last, so whoever sees the new count also sees the fields written before it.
  ++record->runs;
}

// Negative means relative to now, in 100 ns units: RelativeMs(5) is -50,000.
LARGE_INTEGER RelativeMs(LONGLONG ms) {
  LARGE_INTEGER t;
  t.QuadPart = -ms * 10'000;
  return t;
}

class ManualClock : public testing::Test {
 protected:
  void SetUp() override { kclock::SetMode(kclock::Mode::Manual); }
};

TEST_F(ManualClock, OneShotTimerFiresItsDpcOnceWhenTheClockPassesItsDueTime) {
  DpcRecord record;
  KDPC dpc;
  KTIMER timer;
  KeInitializeDpc(&dpc, RecordDpc, &record);
  KeInitializeTimer(&timer);
  // The answer tells whether the timer was already set, so a first call gives FALSE.
  EXPECT_FALSE(KeSetTimer(&timer, RelativeMs(5), &dpc));
  kclock::AdvanceMs(4);
  EXPECT_EQ(record.runs, 0);
  EXPECT_FALSE(KeReadStateTimer(&timer));
  kclock::AdvanceMs(1);
  EXPECT_EQ(record.runs, 1) << "Advance returns after the DPCs it caused";
  EXPECT_EQ(record.irql, DISPATCH_LEVEL);
  EXPECT_TRUE(record.onDpcThread);
  EXPECT_TRUE(KeReadStateTimer(&timer));
  // A zeroed timeout makes this a poll. It succeeds because the expired timer stays signalled.
  const LARGE_INTEGER poll{};
  EXPECT_EQ(KeWaitForSingleObject(&timer, Executive, KernelMode, FALSE, &poll), STATUS_WAIT_0);
  kclock::AdvanceMs(20);
  EXPECT_EQ(record.runs, 1);
  EXPECT_FALSE(KeCancelTimer(&timer)) << "an expired one-shot timer is no longer set";
}

TEST_F(ManualClock, PeriodicTimerFiresEveryPeriodUntilCancelledAndSkipsMissedPeriods) {
  DpcRecord record;
  KDPC dpc;
  KTIMER timer;
  KeInitializeDpc(&dpc, RecordDpc, &record);
  KeInitializeTimerEx(&timer, SynchronizationTimer);
  KeSetTimerEx(&timer, RelativeMs(1), 1, &dpc);
  // Ten separate steps give each period its own expiry; one step of 10 ms would count as a single
  // jump.
  for (int i = 0; i < 10; ++i) kclock::AdvanceMs(1);
  EXPECT_EQ(record.runs, 10);
  kclock::AdvanceMs(50);
  EXPECT_EQ(record.runs, 11) << "a jump of many periods fires once";
  // After the jump the timer keeps its one-millisecond rhythm, so the next step fires again.
  kclock::AdvanceMs(1);
  EXPECT_EQ(record.runs, 12);
  // A periodic timer remains set after it fires, so cancelling it answers TRUE, unlike an expired
  // one-shot.
  EXPECT_TRUE(KeCancelTimer(&timer));
  kclock::AdvanceMs(5);
  EXPECT_EQ(record.runs, 12);
}

TEST_F(ManualClock, SettingATimerAgainReplacesItsDueTime) {
  DpcRecord record;
  KDPC dpc;
  KTIMER timer;
  KeInitializeDpc(&dpc, RecordDpc, &record);
  KeInitializeTimer(&timer);
  KeSetTimer(&timer, RelativeMs(2), &dpc);
  // TRUE because the first setting was still pending. Its 2 ms no longer count: nothing runs at 5
  // ms, and the DPC runs once at 10 ms.
  EXPECT_TRUE(KeSetTimer(&timer, RelativeMs(10), &dpc));
  kclock::AdvanceMs(5);
  EXPECT_EQ(record.runs, 0);
  kclock::AdvanceMs(5);
  EXPECT_EQ(record.runs, 1);
}

TEST(Dpcs, QueuedOnceRunOnTheDpcThreadAndCanBeRemovedBeforeTheyRun) {
  DpcRecord record;
  KDPC dpc;
  KeInitializeDpc(&dpc, RecordDpc, &record);
  int marker = 0;
  EXPECT_TRUE(KeInsertQueueDpc(&dpc, &marker, nullptr));
  // Returns once the queued DPC has run, so the record can be read without a race.
  KeFlushQueuedDpcs();
  EXPECT_EQ(record.runs, 1);
  EXPECT_EQ(record.argument1, &marker);
  EXPECT_EQ(record.irql, DISPATCH_LEVEL);
  EXPECT_TRUE(record.onDpcThread);
  // The test's own thread must not be taken for the DPC thread.
  EXPECT_FALSE(kdpc::OnDpcThread());

  // Hold the DPC thread in a DPC so that the next one stays queued.
  std::atomic<bool> release{false};
  KDPC blocker;
  KeInitializeDpc(
      &blocker,
      [](PKDPC, PVOID context, PVOID, PVOID) {
        while (!static_cast<std::atomic<bool>*>(context)->load()) std::this_thread::yield();
      },
      &release);
  KeInsertQueueDpc(&blocker, nullptr, nullptr);
  // Queued behind the blocker, this DPC cannot start until release is set, which makes the
  // following answers predictable.
  EXPECT_TRUE(KeInsertQueueDpc(&dpc, nullptr, nullptr));
  EXPECT_FALSE(KeInsertQueueDpc(&dpc, nullptr, nullptr)) << "already queued";
  EXPECT_TRUE(KeRemoveQueueDpc(&dpc));
  EXPECT_FALSE(KeRemoveQueueDpc(&dpc));
  // Must come before the flush, which would otherwise wait forever for the spinning blocker.
  release = true;
  KeFlushQueuedDpcs();
  // Still the one run from the first half: the removed DPC never ran.
  EXPECT_EQ(record.runs, 1);
}

TEST(RealTimeTimers, ExpireOnTheirOwnAndSatisfyAWait) {
  KTIMER timer;
  KeInitializeTimer(&timer);
  KeSetTimer(&timer, RelativeMs(5), nullptr);
  // A generous limit turns a timer that never fires into a failed check rather than a hang.
  const LARGE_INTEGER limit = RelativeMs(5000);
  EXPECT_EQ(KeWaitForSingleObject(&timer, Executive, KernelMode, FALSE, &limit), STATUS_WAIT_0);
}

TEST(WorkItems, RunAtPassiveLevelOnAWorkerAndHoldTheDeviceMeanwhile) {
  PDRIVER_OBJECT driver = kdevice::CreateDriverObject(u"\\Driver\\Work");
  PDEVICE_OBJECT device = nullptr;
  ASSERT_EQ(IoCreateDevice(driver, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &device), STATUS_SUCCESS);
  struct Seen {
    std::atomic<bool> release{false};
    std::atomic<int> runs{0};
    // Starts at a level the worker must not report, so PASSIVE_LEVEL can only come from the
    // callback.
    KIRQL irql = HIGH_LEVEL;
    PDEVICE_OBJECT device = nullptr;
  } seen;
  PIO_WORKITEM item = IoAllocateWorkItem(device);
  ASSERT_NE(item, nullptr);
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);  // queued from a DPC, as drivers do
  IoQueueWorkItem(
      item,
      [](PDEVICE_OBJECT d, PVOID context) {
        auto* s = static_cast<Seen*>(context);
        while (!s->release.load()) std::this_thread::yield();
        s->irql = KeGetCurrentIrql();
        s->device = d;
        ++s->runs;
      },
      DelayedWorkQueue, &seen);
  KeLowerIrql(old);
  // One reference is the device's own and one belongs to the queued item. The callback spins until
  // release is set, so the item cannot finish before this check.
  EXPECT_EQ(ObGetReferenceCount(device), 2) << "the queued item holds the device";
  seen.release = true;
  // The callback's plain fields may be read only after the worker is done.
  kwork::WaitIdle();
  EXPECT_EQ(seen.runs, 1);
  EXPECT_EQ(seen.irql, PASSIVE_LEVEL);
  EXPECT_EQ(seen.device, device);
  // Back to 1 although the item is still allocated: queueing takes the reference, not allocating.
  EXPECT_EQ(ObGetReferenceCount(device), 1);
  IoFreeWorkItem(item);
  IoDeleteDevice(device);
  kdevice::DeleteDriverObject(driver);
}

TEST(Lookaside, KeepsUpToItsDepthOfFreedBlocksAndReturnsTheRestToThePool) {
  constexpr ULONG kTag = MakeTag("LkAs");
  NPAGED_LOOKASIDE_LIST list;
  // Blocks of 100 bytes, with at most two freed ones kept for reuse.
  ExInitializeNPagedLookasideList(&list, nullptr, nullptr, 0, 100, kTag, 2);
  PVOID blocks[4];
  for (PVOID& b : blocks) b = ExAllocateFromNPagedLookasideList(&list);
  EXPECT_EQ(kpool::LiveBlocks(kTag), 4);
  for (PVOID b : blocks) ExFreeToNPagedLookasideList(&list, b);
  EXPECT_EQ(kpool::LiveBlocks(kTag), 2) << "two cached, two given back";
  PVOID again = ExAllocateFromNPagedLookasideList(&list);
  EXPECT_TRUE(again == blocks[0] || again == blocks[1]) << "a cached block is handed out first";
  // The pool counts cached blocks as live, so taking one from the list leaves the count at 2.
  EXPECT_EQ(kpool::LiveBlocks(kTag), 2);
  ExFreeToNPagedLookasideList(&list, again);

  // From here the pool refuses this tag, so the two successes below can only come from the list.
  kpool::FailTag(kTag);
  PVOID cached1 = ExAllocateFromNPagedLookasideList(&list);
  PVOID cached2 = ExAllocateFromNPagedLookasideList(&list);
  EXPECT_NE(cached1, nullptr);
  EXPECT_NE(cached2, nullptr);
  EXPECT_EQ(ExAllocateFromNPagedLookasideList(&list), nullptr) << "a miss goes to the pool, which refuses";
  kpool::ClearFailures();
  ExFreeToNPagedLookasideList(&list, cached1);
  ExFreeToNPagedLookasideList(&list, cached2);
  // Deleting the list gives its cached blocks back to the pool, which brings the live count to
  // zero.
  ExDeleteNPagedLookasideList(&list);
  EXPECT_EQ(kpool::LiveBlocks(kTag), 0);
}

}  // namespace
