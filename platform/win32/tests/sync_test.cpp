#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "clock/clock.h"
#include "win32/desktop.h"
#include "win32/sleepwaker.h"
#include "win32/sync.h"
#include "win32/window.h"

namespace {

class Sync : public testing::Test {
 protected:
  void SetUp() override { sysclock::SetMode(sysclock::Mode::Manual); }
};

struct WaitCall {
  HANDLE object;
  DWORD ms;
  std::atomic<DWORD> result{WAIT_FAILED - 1};
};

DWORD WINAPI_Wait(LPVOID p) {
  auto* call = static_cast<WaitCall*>(p);
  call->result = WaitForSingleObject(call->object, call->ms);
  return 7;
}

TEST_F(Sync, TimedWaitEndsExactlyWhenTheClockPassesItsDeadlineAndAdvanceReturnsAfterIt) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  WaitCall call{event, 50};
  HANDLE thread = CreateThread(nullptr, 0, &WINAPI_Wait, &call, 0, nullptr);
  while (wwin::TimedWaits() == 0) std::this_thread::yield();  // its deadline is taken: the clock may move
  sysclock::AdvanceMs(49);
  EXPECT_EQ(call.result, WAIT_FAILED - 1);
  sysclock::AdvanceMs(1);
  EXPECT_EQ(wwin::TimedWaits(), 0);  // the wait had ended when the advance returned
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(call.result, WAIT_TIMEOUT);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(thread);
  CloseHandle(event);
}

struct LateStart {
  std::shared_future<void> go;
  HANDLE event;
  std::atomic<DWORD> result{WAIT_FAILED - 1};
};

DWORD WINAPI_StartLateThenWait(LPVOID p) {
  auto* job = static_cast<LateStart*>(p);
  job->go.wait();  // begins to run late, as a thread on a loaded machine may
  job->result = WaitForSingleObject(job->event, 50);
  return 0;
}

DWORD WINAPI_EndAtOnce(LPVOID) { return 0; }

// A thread whose first wait is for a message (a window's thread) runs until it is told to quit.
DWORD WINAPI_WaitForMessages(LPVOID) {
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
  return 0;
}

// A new thread has not read the clock for its first time-out until it first waits, on objects or for
// messages: it counts as starting until then (or until it ends), and its deadline is taken when it
// stops counting.
TEST_F(Sync, ANewThreadCountsAsStartingUntilItsFirstWaitOrItsEnd) {
  std::promise<void> go;
  LateStart job{go.get_future().share(), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  HANDLE late = CreateThread(nullptr, 0, &WINAPI_StartLateThenWait, &job, 0, nullptr);
  EXPECT_EQ(wwin::StartingThreads(), 1);
  EXPECT_EQ(wwin::TimedWaits(), 0);
  go.set_value();
  while (wwin::StartingThreads() != 0) std::this_thread::yield();
  EXPECT_EQ(wwin::TimedWaits(), 1);
  sysclock::AdvanceMs(50);
  EXPECT_EQ(WaitForSingleObject(late, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(job.result, WAIT_TIMEOUT);

  HANDLE quick = CreateThread(nullptr, 0, &WINAPI_EndAtOnce, nullptr, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(quick, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(wwin::StartingThreads(), 0);

  DWORD id = 0;
  HANDLE window = CreateThread(nullptr, 0, &WINAPI_WaitForMessages, nullptr, 0, &id);
  // Its message wait ends its start (before, it stayed starting until it ended: never, here).
  constexpr auto kPatience = std::chrono::seconds(30);  // a bound for a loaded machine, not a timing
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (wwin::StartingThreads() != 0 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  EXPECT_EQ(wwin::StartingThreads(), 0) << "a thread waiting for messages still counts as starting";
  PostThreadMessageW(id, WM_QUIT, 0, 0);
  EXPECT_EQ(WaitForSingleObject(window, INFINITE), WAIT_OBJECT_0);
  for (HANDLE handle : {late, quick, window, job.event}) CloseHandle(handle);
}

TEST_F(Sync, ASleepWakerEndsSleepsOnTheCallingThreadExactlyAtTheirDeadlines) {
  const std::int64_t start = sysclock::Now();
  {
    wwin::SleepWaker waker;
    Sleep(100);
    EXPECT_EQ(sysclock::Now() - start, 100 * sysclock::kTicksPerMs);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 30), WAIT_TIMEOUT);
    CloseHandle(event);
  }
  EXPECT_EQ(sysclock::Now() - start, 130 * sysclock::kTicksPerMs);
}

// A worker that waits out a period (a turning control's) must not run the clock on by itself: only the
// waker's own thread sleeping moves it.
TEST_F(Sync, ASleepWakerLeavesTheClockAloneWhileAnotherThreadSleeps) {
  const std::int64_t start = sysclock::Now();
  wwin::SleepWaker waker;
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> periods{0};
  std::thread worker([&] {
    while (WaitForSingleObject(stop, 150) == WAIT_TIMEOUT) ++periods;
  });
  while (wwin::TimedWaits() == 0) std::this_thread::yield();
  Sleep(20);  // the waker's thread sleeps: the clock moves by exactly that
  EXPECT_EQ(sysclock::Now() - start, 20 * sysclock::kTicksPerMs);
  EXPECT_EQ(periods.load(), 0);
  sysclock::AdvanceMs(130);  // the worker's period ends when this thread moves the clock
  while (periods.load() == 0) std::this_thread::yield();
  while (wwin::TimedWaits() == 0) std::this_thread::yield();  // its next period has begun
  EXPECT_EQ(sysclock::Now() - start, 150 * sysclock::kTicksPerMs);
  EXPECT_EQ(periods.load(), 1);
  SetEvent(stop);
  worker.join();
  CloseHandle(stop);
}

// The process's threads other than the calling one that are running or ready to run ("R" in
// /proc/self/task/*/stat).
int OtherThreadsRunning() {
  const std::string me = std::to_string(::gettid());
  int running = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == me) continue;
    std::ifstream in(task.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t name = text.rfind(')');  // the state follows the command name, which may hold blanks
    if (name != std::string::npos && name + 2 < text.size() && text[name + 2] == 'R') ++running;
  }
  return running;
}

// While the thread that made the waker waits for messages (an idle scripted run between its lines),
// the waker's thread sleeps: no thread of the process runs until a message comes.
TEST_F(Sync, ASleepWakerSleepsWhileItsThreadWaitsForMessages) {
  wwin::SleepWaker waker;
  const DWORD owner = GetCurrentThreadId();
  std::atomic<bool> settled{false};
  std::thread watcher([&] {
    constexpr auto kPatience = std::chrono::seconds(30);  // a bound for a loaded machine, not a timing
    const auto end = std::chrono::steady_clock::now() + kPatience;
    // Besides this one, only the owner may run (until it has come to its wait).
    while (!(settled = OtherThreadsRunning() == 0) && std::chrono::steady_clock::now() < end)
      std::this_thread::yield();
    PostThreadMessageW(owner, WM_QUIT, 0, 0);
  });
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
  watcher.join();
  EXPECT_TRUE(settled) << "a thread kept running while the owner of the waker waited for messages";
}

TEST_F(Sync, EventsMutexesAndWaitAllOrAny) {
  HANDLE autoReset = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);  // reset by the wait
  SetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  const HANDLE both[2] = {autoReset, manual};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  SetEvent(autoReset);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);

  HANDLE mutex = CreateMutexW(nullptr, TRUE, u"one");
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // recursive for its owner
  std::thread([mutex] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT); }).join();
  EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, u"one"), nullptr);  // the name belongs to a mutex
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));
  for (HANDLE h : {autoReset, manual, mutex}) CloseHandle(h);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_FAILED);
}

TEST_F(Sync, MessageWaitEndsOnAPostedMessage) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const DWORD me = GetCurrentThreadId();
  PostThreadMessageW(me, WM_USER, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  MSG m;
  EXPECT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
  CloseHandle(event);
}

std::atomic<int> g_ticks{0};
std::atomic<bool> g_inCallback{false};

TEST_F(Sync, MultimediaTimersRunOnTheirThreadAndAdvanceReturnsAfterTheirCallbacks) {
  g_ticks = 0;
  const DWORD me = GetCurrentThreadId();
  static DWORD s_me;
  s_me = me;
  const UINT periodic = timeSetEvent(20, 1,
                                     [](UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
                                       EXPECT_NE(GetCurrentThreadId(), s_me);
                                       EXPECT_EQ(user, 42u);
                                       ++g_ticks;
                                     },
                                     42, TIME_PERIODIC);
  ASSERT_NE(periodic, 0u);
  const UINT once = timeSetEvent(30, 1, [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) { g_ticks += 100; }, 0,
                                 TIME_ONESHOT);
  sysclock::AdvanceMs(19);
  EXPECT_EQ(g_ticks, 0);
  sysclock::AdvanceMs(1);
  EXPECT_EQ(g_ticks, 1);
  sysclock::AdvanceMs(10);
  EXPECT_EQ(g_ticks, 101);
  sysclock::AdvanceMs(100);  // behind by five periods: one callback, then on from now
  EXPECT_EQ(g_ticks, 102);
  sysclock::AdvanceMs(20);
  EXPECT_EQ(g_ticks, 103);
  EXPECT_EQ(wwin::LiveTimers(), 1);  // the one-shot timer ended
  EXPECT_EQ(timeKillEvent(once), MMSYSERR_INVALPARAM);
  EXPECT_EQ(timeKillEvent(periodic), TIMERR_NOERROR);
  EXPECT_EQ(timeSetEvent(0, 1, [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}, 0, 0), 0u);
}

TEST_F(Sync, KillingATimerWaitsForItsRunningCallback) {
  sysclock::SetMode(sysclock::Mode::Real);
  static HANDLE entered;
  static HANDLE release;
  entered = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  release = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_inCallback = false;
  const UINT id = timeSetEvent(1, 1,
                               [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
                                 g_inCallback = true;
                                 SetEvent(entered);
                                 WaitForSingleObject(release, INFINITE);
                                 g_inCallback = false;
                               },
                               0, TIME_ONESHOT);
  ASSERT_EQ(WaitForSingleObject(entered, INFINITE), WAIT_OBJECT_0);
  std::thread releaser([] {
    Sleep(20);
    SetEvent(release);
  });
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  EXPECT_FALSE(g_inCallback);
  releaser.join();
  CloseHandle(entered);
  CloseHandle(release);
}

TEST_F(Sync, TickCountStartsAtItsOriginAndWrapsAtThirtyTwoBits) {
  wwin::SetTickCountOrigin(0xFFFFFFF0u);
  EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
  sysclock::AdvanceMs(0x20);
  EXPECT_EQ(GetTickCount(), 0x10u);
  EXPECT_EQ(GetTickCount64(), 0x100000010ull);
  EXPECT_EQ(timeGetTime(), GetTickCount());
  // Elapsed time across the wrap, as the panel computes it.
  EXPECT_EQ(GetTickCount() - 0xFFFFFFF0u, 0x20u);
}

TEST_F(Sync, PerformanceCounterRunsOnTheSharedClock) {
  LARGE_INTEGER frequency{}, before{}, after{};
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_EQ(frequency.QuadPart, 10'000'000);
  ASSERT_TRUE(QueryPerformanceCounter(&before));
  sysclock::AdvanceMs(150);
  ASSERT_TRUE(QueryPerformanceCounter(&after));
  EXPECT_EQ(after.QuadPart - before.QuadPart, 150 * frequency.QuadPart / 1000);
  EXPECT_FALSE(QueryPerformanceCounter(nullptr));
  EXPECT_FALSE(QueryPerformanceFrequency(nullptr));
}

TEST_F(Sync, CriticalSectionsAreReentrantAndExcludeOtherThreads) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  std::thread([&section] { EXPECT_FALSE(TryEnterCriticalSection(&section)); }).join();
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  std::thread([&section] {
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    LeaveCriticalSection(&section);
  }).join();
  DeleteCriticalSection(&section);
}

}  // namespace
