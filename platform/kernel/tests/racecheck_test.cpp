// The race-check build (scripts/tsan): what orders two threads for the race detector and what does
// not, and its lock-order check over spin locks and kernel mutexes. Each case runs in a child process
// whose detector ends it at the first report; other builds skip these tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "kernel/kernel.h"
#include "kernel/racecheck.h"

namespace {

constexpr int kReportExitCode = 66;  // the detector's exit status after a report
constexpr ULONG kTag = MakeTag("Race");

// What the two threads of a case share. The writer sets `data`, does its part and then raises `step`;
// the reader waits for `step` and does its part, which reads `data`. `step` is relaxed: it orders
// them in time but not for the detector. `data` and each flag have a cache line of their own: the
// detector keeps only a few accesses per 8 bytes, and spinning on a flag beside `data` would push the
// write out of its memory.
struct Shared {
  alignas(64) int data = 0;
  alignas(64) int step = 0;      // only through RaiseRelaxed and ReadRelaxed
  alignas(64) int readDone = 0;  // the same
  alignas(64) int dpcRead = 0;
  alignas(64) KEVENT event;
  KEVENT otherEvent;
  KSPIN_LOCK lock;
  KMUTEX mutex;
  KDPC dpc;
  KDPC otherDpc;
  KDPC readerDpc;
  volatile LONG flag = 0;
};

volatile int g_sink = 0;

// Relaxed with the order a constant: std::atomic's members, not inlined in an unoptimised build, pass
// the order as a variable, which the compiler then treats as sequentially consistent, and the
// detector would see the flag order the two threads.
void RaiseRelaxed(int* flag) { __atomic_store_n(flag, 1, __ATOMIC_RELAXED); }
int ReadRelaxed(const int* flag) { return __atomic_load_n(flag, __ATOMIC_RELAXED); }

void Read(Shared& s) { g_sink = s.data; }

void NoRoutine(PKDPC, PVOID, PVOID, PVOID) {}
void ReadingRoutine(PKDPC, PVOID context, PVOID, PVOID) {
  auto* s = static_cast<Shared*>(context);
  Read(*s);
  RaiseRelaxed(&s->dpcRead);
}

void Init(Shared& s) {
  KeInitializeEvent(&s.event, NotificationEvent, FALSE);
  KeInitializeEvent(&s.otherEvent, NotificationEvent, FALSE);
  KeInitializeSpinLock(&s.lock);
  KeInitializeMutex(&s.mutex, 0);
  KeInitializeDpc(&s.dpc, ReadingRoutine, &s);
  KeInitializeDpc(&s.otherDpc, NoRoutine, nullptr);
  KeInitializeDpc(&s.readerDpc, NoRoutine, nullptr);
}

void TouchPool() { ExFreePoolWithTag(ExAllocatePoolWithTag(NonPagedPool, 16, kTag), kTag); }

void LockedRead(Shared& s) {
  KIRQL irql;
  KeAcquireSpinLock(&s.lock, &irql);
  Read(s);
  KeReleaseSpinLock(&s.lock, irql);
}

void WithMutex(Shared& s, bool read) {
  KeWaitForSingleObject(&s.mutex, Executive, KernelMode, FALSE, nullptr);
  if (read) Read(s);
  KeReleaseMutex(&s.mutex, FALSE);
}

struct Meeting {
  const char* what;
  void (*writer)(Shared&);  // after the write
  void (*reader)(Shared&);  // reads
  bool orders;              // the detector sees the write before the read
};

const Meeting kMeetings[] = {
    // The stand-in's own bookkeeping orders nothing.
    {"both use the pool", [](Shared&) { TouchPool(); }, [](Shared& s) { TouchPool(); Read(s); }, false},
    {"each sets its own event", [](Shared& s) { KeSetEvent(&s.event, 0, FALSE); },
     [](Shared& s) { KeSetEvent(&s.otherEvent, 0, FALSE); Read(s); }, false},
    {"each queues its own DPC", [](Shared& s) { KeInsertQueueDpc(&s.otherDpc, nullptr, nullptr); },
     [](Shared& s) { KeInsertQueueDpc(&s.readerDpc, nullptr, nullptr); Read(s); }, false},
    {"both print", [](Shared&) { DbgPrint("writer\n"); }, [](Shared& s) { DbgPrint("reader\n"); Read(s); }, false},
    {"one moves the clock, one reads it", [](Shared&) { kclock::Advance(0); },
     [](Shared& s) { KeQueryPerformanceCounter(nullptr); Read(s); }, false},
    // The driver's synchronisation does.
    {"an event set and waited for", [](Shared& s) { KeSetEvent(&s.event, 0, FALSE); },
     [](Shared& s) {
       KeWaitForSingleObject(&s.event, Executive, KernelMode, FALSE, nullptr);
       Read(s);
     },
     true},
    {"a spin lock", [](Shared& s) { LockedRead(s); }, [](Shared& s) { LockedRead(s); }, true},
    {"a kernel mutex", [](Shared& s) { WithMutex(s, false); }, [](Shared& s) { WithMutex(s, true); }, true},
    {"a DPC its routine reads in", [](Shared& s) { KeInsertQueueDpc(&s.dpc, nullptr, nullptr); },
     [](Shared& s) {
       while (ReadRelaxed(&s.dpcRead) == 0) std::this_thread::yield();
     },
     true},
    {"an interlocked flag", [](Shared& s) { InterlockedExchange(&s.flag, 1); },
     [](Shared& s) {
       while (InterlockedCompareExchange(&s.flag, 1, 1) != 1) std::this_thread::yield();
       Read(s);
     },
     true},
};

// Makes the services' process-wide state before the threads start: the first use of a function-local
// static orders every later one after it (for the detector as for the language).
void WarmUp(Shared& s) {
  TouchPool();
  KeReadStateEvent(&s.event);
  KeRemoveQueueDpc(&s.otherDpc);
  DbgPrint("warm\n");
}

void Meet(const Meeting& meeting) {
  Shared s;
  Init(s);
  WarmUp(s);
  std::thread writer([&] {
    s.data = 1;
    meeting.writer(s);
    RaiseRelaxed(&s.step);
    // The writer lives until the read: the detector may forget what a thread that ended did.
    while (ReadRelaxed(&s.readDone) == 0) std::this_thread::yield();
  });
  while (ReadRelaxed(&s.step) == 0) std::this_thread::yield();
  meeting.reader(s);
  RaiseRelaxed(&s.readDone);
  writer.join();
  std::_Exit(0);
}

// Takes `first` then `second`, releases both, then takes them the other way round: never at once, so
// nothing hangs, but a lock-order check sees the cycle.
template <typename Take, typename Give>
void TakeInBothOrders(Take take, Give give) {
  take(0);
  take(1);
  give(1);
  give(0);
  take(1);
  take(0);
  give(0);
  give(1);
  std::_Exit(0);
}

void InvertedSpinLocks() {
  KSPIN_LOCK locks[2];
  KIRQL irqls[2];
  for (KSPIN_LOCK& lock : locks) KeInitializeSpinLock(&lock);
  TakeInBothOrders([&](int i) { KeAcquireSpinLock(&locks[i], &irqls[i]); },
                   [&](int i) { KeReleaseSpinLock(&locks[i], irqls[i]); });
}

void InvertedMutexes() {
  KMUTEX mutexes[2];
  for (KMUTEX& mutex : mutexes) KeInitializeMutex(&mutex, 0);
  TakeInBothOrders([&](int i) { KeWaitForSingleObject(&mutexes[i], Executive, KernelMode, FALSE, nullptr); },
                   [&](int i) { KeReleaseMutex(&mutexes[i], FALSE); });
}

class RaceCheck : public testing::Test {
 protected:
  void SetUp() override {
    if (!krace::kEnabled) GTEST_SKIP() << "only in the race-check build (scripts/tsan)";
    const char* options = std::getenv("TSAN_OPTIONS");
    saved_ = options != nullptr ? options : "";
    hadOptions_ = options != nullptr;
    setenv("TSAN_OPTIONS", (saved_ + " halt_on_error=1").c_str(), 1);  // the children stop at a report
  }
  void TearDown() override {
    if (!krace::kEnabled) return;
    if (hadOptions_) setenv("TSAN_OPTIONS", saved_.c_str(), 1);
    else unsetenv("TSAN_OPTIONS");
  }

 private:
  std::string saved_;
  bool hadOptions_ = false;
};

TEST_F(RaceCheck, OnlyTheDriversSynchronisationOrdersTwoThreads) {
  for (const Meeting& meeting : kMeetings) {
    SCOPED_TRACE(meeting.what);
    if (meeting.orders) EXPECT_EXIT(Meet(meeting), testing::ExitedWithCode(0), "");
    else EXPECT_EXIT(Meet(meeting), testing::ExitedWithCode(kReportExitCode), "data race");
  }
}

TEST_F(RaceCheck, SpinLocksAndKernelMutexesTakenInBothOrdersAreReported) {
  EXPECT_EXIT(InvertedSpinLocks(), testing::ExitedWithCode(kReportExitCode), "lock-order-inversion");
  EXPECT_EXIT(InvertedMutexes(), testing::ExitedWithCode(kReportExitCode), "lock-order-inversion");
}

}  // namespace
