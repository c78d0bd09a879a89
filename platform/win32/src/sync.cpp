// Waitable objects (events, mutexes, threads), waits on the shared clock, Sleep, critical sections and
// tick counts. Object states live under the window layer's lock; every waiter sleeps on its condition.

#include "win32/sync.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <unistd.h>

#include "clock/clock.h"
#include "desktop_internal.h"
#include "handles.h"
#include "win32/system.h"

namespace {

using winternal::Fail;
using winternal::Guard;
using winternal::HandleKind;
using winternal::TheDesktop;

enum class Kind { Event, Mutex, Thread };

// One struct serves the three kinds: events use manualReset and signalled, mutexes owner and
// recursion, threads signalled and exitCode. A mutex is free when recursion is 0, and owner means
// nothing then. Handles, running waits and the thread itself share ownership, so closing a handle
// doesn't pull the object from under a waiter.
struct Waitable : winternal::HandleObject {
  Kind kind = Kind::Event;
  bool manualReset = false;
  bool signalled = false;  // events; threads when they ended
  DWORD owner = 0;         // mutexes
  long recursion = 0;
  DWORD exitCode = STILL_ACTIVE;
  // -1 means no descriptor is held. Otherwise the object owns it, and the destructor closes it
  // when the last reference goes.
  int crossProcessLock = -1;  // named mutexes: the session folder's lock file this process holds
  ~Waitable() override {
    if (crossProcessLock >= 0) ::close(crossProcessLock);
  }
};

HandleKind HandleKindOf(Kind kind) {
  switch (kind) {
    case Kind::Event: return HandleKind::Event;
    case Kind::Mutex: return HandleKind::Mutex;
    default: return HandleKind::Thread;
  }
}

// A handle is looked up under one kind at a time, so each waitable kind is tried in turn. The
// returned reference keeps the object alive for the length of the wait.
std::shared_ptr<Waitable> FindWaitable(HANDLE handle) {
  for (HandleKind kind : {HandleKind::Event, HandleKind::Mutex, HandleKind::Thread})
    if (auto object = winternal::FindAs<Waitable>(handle, kind)) return object;
  return nullptr;
}

// Lock held for these.
std::map<std::u16string, std::weak_ptr<Waitable>>& Names() {
  // The map is never freed, so detached threads can still use it while the process exits. Its weak
  // references don't keep an object alive: once the last handle and wait are gone, the name finds
  // nothing and the next create starts afresh.
  static auto* names = new std::map<std::u16string, std::weak_ptr<Waitable>>();
  return *names;
}
// Each sleeper's deadline and thread, earliest deadline first.
using TimedWaiterEntry = std::pair<std::int64_t, DWORD>;
// A multiset, because one thread may list the same deadline more than once. The pair's order puts
// the earliest deadline at begin(), which WaitTimedServed relies on.
std::multiset<TimedWaiterEntry>& TimedWaiters() {
  static auto* waiters = new std::multiset<TimedWaiterEntry>();
  return *waiters;
}

std::atomic<long> g_liveThreads{0};
// Threads CreateThread made that have neither waited nor ended yet, and whether this thread is one.
std::atomic<long> g_startingThreads{0};
thread_local bool t_starting = false;

std::atomic<long> g_liveSections{0};

// A mutex counts as signalled for its owner too, which is what lets a thread take it again: with
// owner 7 and recursion 2, thread 7 passes and thread 9 waits.
bool Signalled(const Waitable& w, DWORD me) {
  if (w.kind == Kind::Mutex) return w.recursion == 0 || w.owner == me;
  return w.signalled;
}

// Takes what a successful wait grants. An auto-reset event is cleared so that one waiter gets
// through per signal; manual-reset events and ended threads stay signalled for everyone. Call it
// under the same lock as the Signalled test, or two waiters could take the same signal.
void Satisfy(Waitable& w, DWORD me) {
  if (w.kind == Kind::Mutex) {
    w.owner = me;
    ++w.recursion;
  } else if (w.kind == Kind::Event && !w.manualReset) {
    w.signalled = false;
  }
}

// Lock held. The index that satisfies the wait (WaitAll: 0), or -1.
long Satisfiable(const std::vector<std::shared_ptr<Waitable>>& objects, bool all, DWORD me) {
  if (!all) {
    for (size_t i = 0; i < objects.size(); ++i)
      if (Signalled(*objects[i], me)) return static_cast<long>(i);
    return -1;
  }
  // Nothing is taken here: a wait for all holds none of its objects until every one is signalled
  // at once. The test for an empty list is needed because all_of is true on one.
  const bool every = std::all_of(objects.begin(), objects.end(), [me](const auto& o) { return Signalled(*o, me); });
  return every && !objects.empty() ? 0 : -1;
}

bool QueueHasInput(DWORD me) {
  winternal::Queue& q = winternal::QueueOf(me);
  MSG ignored;
  const auto any = [](const MSG&) { return true; };
  return !q.sent.empty() || !q.posted.empty() || q.quit ||
         winternal::TakeInputLocked(q, any, false, &ignored) != winternal::Found::None;
}

// Lock held. A thread's timed wait begins (a clock waker hears of it) or ends.
void Register(const TimedWaiterEntry& entry) {
  TimedWaiters().insert(entry);
  TheDesktop().timedWaitBegun.notify_all();
}
void Unregister(const TimedWaiterEntry& entry) {
  // Erasing by iterator removes a single entry; erasing by value would also drop equal entries of
  // other waits still running. The entry must be in the list.
  TimedWaiters().erase(TimedWaiters().find(entry));
  // Wakes WaitTimedServed, which may be waiting for this very entry to go.
  TheDesktop().changed.notify_all();
}

// Registers a waiter's deadline while it sleeps, so that advancing the clock returns after it woke.
class TimedWaiter {
 public:
  explicit TimedWaiter(std::int64_t deadline) : entry_(deadline, GetCurrentThreadId()) {
    // A wait without end has deadline -1 and isn't listed; it would otherwise sort first and look
    // overdue. It still ends the thread's starting state.
    if (entry_.first >= 0) Register(entry_);
    winternal::EndStarting();
  }
  ~TimedWaiter() {
    if (entry_.first >= 0) Unregister(entry_);
  }
  TimedWaiter(const TimedWaiter&) = delete;
  TimedWaiter& operator=(const TimedWaiter&) = delete;

 private:
  TimedWaiterEntry entry_;
};

// Returns on any change, on a timeout or for no reason at all, so callers loop and test again. On
// a manual clock the deadline sets no real timeout: only a notification of the condition wakes the
// thread.
void Sleep(Guard& guard, std::int64_t deadline) {
  if (deadline < 0 || sysclock::GetMode() == sysclock::Mode::Manual) {
    TheDesktop().changed.wait(guard);
    return;
  }
  const std::int64_t remaining = deadline - sysclock::Now();
  // A tick counts as 100 ns: 50,000 remaining ticks become 5,000,000 ns, or 5 ms.
  if (remaining > 0) TheDesktop().changed.wait_for(guard, std::chrono::nanoseconds(remaining * 100));
}

}  // namespace

// Lock held. Works once per thread: later calls, and calls on threads CreateThread didn't make, do
// nothing.
void winternal::EndStarting() {
  if (!t_starting) return;
  t_starting = false;
  --g_startingThreads;
  TheDesktop().changed.notify_all();
}

// Sleeps once, so it may return before the deadline; the caller checks its own condition and calls
// again.
void winternal::SleepUntil(Guard& guard, std::int64_t deadline) {
  TimedWaiter timed(deadline);
  Sleep(guard, deadline);
}

// For waits that sleep elsewhere, without the layer's lock held. Pair it with RemoveTimedWaiter on
// the same thread and with the same deadline, since both make up the entry. A deadline of -1 isn't
// filtered out here.
void winternal::AddTimedWaiter(std::int64_t deadline) {
  Guard guard(TheDesktop().lock);
  Register({deadline, GetCurrentThreadId()});
  winternal::EndStarting();
}

void winternal::RemoveTimedWaiter(std::int64_t deadline) {
  Guard guard(TheDesktop().lock);
  Unregister({deadline, GetCurrentThreadId()});
}

namespace {

// INFINITE becomes -1, the mark for no deadline. The value is widened before multiplying because
// ticks outgrow 32 bits: 600,000 ms is 6,000,000,000 ticks of 100 ns.
std::int64_t DeadlineOf(DWORD milliseconds) {
  if (milliseconds == INFINITE) return -1;
  return sysclock::Now() + static_cast<std::int64_t>(milliseconds) * sysclock::kTicksPerMs;
}

// The loop behind the handle waits and Sleep. Each pass tests the objects, then the message queue,
// then the clock, so an object signalled right at the deadline still wins and a timeout of 0 is a
// plain poll.
DWORD WaitOn(const std::vector<std::shared_ptr<Waitable>>& objects, bool all, DWORD milliseconds, bool messages) {
  const DWORD me = GetCurrentThreadId();
  const std::int64_t deadline = DeadlineOf(milliseconds);
  Guard guard(TheDesktop().lock);
  // Declared after the guard so that it is destroyed first: its destructor changes the waiter list
  // and needs the lock still held.
  TimedWaiter timed(deadline);
  for (;;) {
    const long index = Satisfiable(objects, all, me);
    if (index >= 0) {
      for (size_t i = 0; i < objects.size(); ++i)
        if (all || static_cast<long>(i) == index) Satisfy(*objects[i], me);
      return WAIT_OBJECT_0 + static_cast<DWORD>(index);
    }
    // Input is reported as one past the last object: with two handles, WAIT_OBJECT_0 + 2.
    if (messages && QueueHasInput(me)) return WAIT_OBJECT_0 + static_cast<DWORD>(objects.size());
    if (deadline >= 0 && sysclock::Now() >= deadline) return WAIT_TIMEOUT;
    Sleep(guard, deadline);
  }
}

DWORD WaitHandles(DWORD count, const HANDLE* handles, BOOL all, DWORD milliseconds, bool messages) {
  if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && handles == nullptr)) return Fail(ERROR_INVALID_PARAMETER, WAIT_FAILED);
  std::vector<std::shared_ptr<Waitable>> objects;
  for (DWORD i = 0; i < count; ++i) {
    auto object = FindWaitable(handles[i]);
    // Every handle is resolved before the wait starts, so a bad one fails the call with nothing
    // taken.
    if (!object) return Fail(ERROR_INVALID_HANDLE, WAIT_FAILED);
    objects.push_back(std::move(object));
  }
  return WaitOn(objects, all != FALSE, milliseconds, messages);
}

// Lookup and creation happen under one lock, so threads racing for a name get the same object. For
// an existing object init doesn't run: a second creator's initial state or ownership request has
// no effect. A null or empty name makes a new object each time.
HANDLE CreateNamed(Kind kind, LPCWSTR name, const std::function<void(Waitable&)>& init) {
  std::shared_ptr<Waitable> object;
  bool existed = false;
  {
    Guard guard(TheDesktop().lock);
    if (name != nullptr && *name != 0) {
      std::weak_ptr<Waitable>& slot = Names()[name];
      object = slot.lock();
      if (object && object->kind != kind) return Fail(ERROR_INVALID_HANDLE, HANDLE{nullptr});
      existed = object != nullptr;
    }
    if (!existed) {
      object = std::make_shared<Waitable>();
      object->kind = kind;
      init(*object);
      if (name != nullptr && *name != 0) {
        Names()[name] = object;
        // A named mutex also stands for the desktop session: another process holding it means it exists.
        if (kind == Kind::Mutex) {
          const int lock = winternal::LockNamedMutex(name);
          existed = lock == -1;
          object->crossProcessLock = lock;
        }
      }
    }
  }
  HANDLE handle = winternal::InsertHandle(HandleKindOf(kind), object);
  // Set after InsertHandle so that nothing in it can replace the value. Success is written too, to
  // clear an older error a caller could mistake for ERROR_ALREADY_EXISTS.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL SetEventState(HANDLE event, bool signalled) {
  const auto object = winternal::FindAs<Waitable>(event, HandleKind::Event);
  if (!object) return Fail(ERROR_INVALID_HANDLE, FALSE);
  Guard guard(TheDesktop().lock);
  object->signalled = signalled;
  // All sleepers share one condition, so all are woken and each tests its own objects. Clearing an
  // event can't end a wait and needs no wake.
  if (signalled) TheDesktop().changed.notify_all();
  return TRUE;
}

std::recursive_mutex* SectionOf(CRITICAL_SECTION* section) { return static_cast<std::recursive_mutex*>(section->impl); }

// The tick-count origin has its own lock: message times are read under the layer's lock.
struct TickOrigin {
  ULONGLONG ms = 0;
  std::int64_t clockAt = 0;
};
// ResetSync takes this lock while holding the layer's, so code holding this one must not ask for
// the layer's.
std::mutex g_originLock;
TickOrigin& Origin() {
  static TickOrigin origin;
  return origin;
}

}  // namespace

// The flags are ignored and the thread starts at once. It is detached: its end is known only
// through the shared object, which the thread keeps alive even if the handle is closed first.
HANDLE CreateThread(SECURITY_ATTRIBUTES*, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD, DWORD* threadId) {
  if (start == nullptr) return Fail(ERROR_INVALID_PARAMETER, HANDLE{nullptr});
  auto object = std::make_shared<Waitable>();
  object->kind = Kind::Thread;
  HANDLE handle = winternal::InsertHandle(HandleKind::Thread, object);
  std::promise<DWORD> id;
  auto idReady = id.get_future();
  // Both counts rise before the thread exists, so it can't lower them first.
  ++g_liveThreads;
  ++g_startingThreads;
  std::thread([object, start, param, id = std::move(id)]() mutable {
    t_starting = true;
    id.set_value(GetCurrentThreadId());
    const DWORD code = start(param);
    // Counted as ended before it is signalled: whoever waited for it must not find it still running.
    Guard guard(TheDesktop().lock);
    winternal::EndStarting();
    --g_liveThreads;
    object->exitCode = code;
    object->signalled = true;
    TheDesktop().changed.notify_all();
  }).detach();
  const DWORD newId = idReady.get();
  if (threadId != nullptr) *threadId = newId;
  return handle;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  const auto object = winternal::FindAs<Waitable>(thread, HandleKind::Thread);
  if (!object || exitCode == nullptr) return Fail(ERROR_INVALID_HANDLE, FALSE);
  Guard guard(TheDesktop().lock);
  *exitCode = object->exitCode;
  return TRUE;
}

HANDLE CreateEventW(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  return CreateNamed(Kind::Event, name, [&](Waitable& w) {
    w.manualReset = manualReset != FALSE;
    w.signalled = initialState != FALSE;
  });
}

BOOL SetEvent(HANDLE event) { return SetEventState(event, true); }
BOOL ResetEvent(HANDLE event) { return SetEventState(event, false); }

HANDLE CreateMutexW(SECURITY_ATTRIBUTES*, BOOL initialOwner, LPCWSTR name) {
  const DWORD me = GetCurrentThreadId();
  return CreateNamed(Kind::Mutex, name, [&](Waitable& w) {
    if (initialOwner) Satisfy(w, me);
  });
}

BOOL ReleaseMutex(HANDLE mutex) {
  const auto object = winternal::FindAs<Waitable>(mutex, HandleKind::Mutex);
  if (!object) return Fail(ERROR_INVALID_HANDLE, FALSE);
  Guard guard(TheDesktop().lock);
  if (object->recursion == 0 || object->owner != GetCurrentThreadId()) return Fail(ERROR_NOT_OWNER, FALSE);
  // Only the last release frees the mutex: from recursion 2 the first call leaves it owned and
  // wakes nobody.
  if (--object->recursion == 0) TheDesktop().changed.notify_all();
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  return WaitHandles(1, &object, FALSE, milliseconds, false);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds) {
  if (count == 0) return Fail(ERROR_INVALID_PARAMETER, WAIT_FAILED);
  return WaitHandles(count, objects, waitAll, milliseconds, false);
}

// Unlike WaitForMultipleObjects it accepts no handles, which waits for input alone. The wake mask
// is ignored, and input ends the wait even with waitAll.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds, DWORD) {
  return WaitHandles(count, objects, waitAll, milliseconds, true);
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  // With no objects nothing can satisfy the wait, so only the shared clock ends it; INFINITE never
  // returns.
  WaitOn({}, false, milliseconds, false);
}

void InitializeCriticalSection(CRITICAL_SECTION* section) {
  section->impl = new std::recursive_mutex();
  ++g_liveSections;
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
  if (section->impl == nullptr) return;
  delete SectionOf(section);
  section->impl = nullptr;
  --g_liveSections;
}

// Sections block on a real mutex, outside the shared clock: waiting here is not a timed wait and
// doesn't end a thread's starting state.
void EnterCriticalSection(CRITICAL_SECTION* section) { SectionOf(section)->lock(); }
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) { return SectionOf(section)->try_lock() ? TRUE : FALSE; }
void LeaveCriticalSection(CRITICAL_SECTION* section) { SectionOf(section)->unlock(); }

ULONGLONG GetTickCount64() {
  std::lock_guard<std::mutex> guard(g_originLock);
  const TickOrigin& o = Origin();
  return o.ms + static_cast<ULONGLONG>((sysclock::Now() - o.clockAt) / sysclock::kTicksPerMs);
}

// Keeps the low 32 bits, so it wraps: with the origin at 0xFFFFFF00, 512 ms later it gives 0x100
// while GetTickCount64 gives 0x100000100.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }
DWORD timeGetTime() { return GetTickCount(); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (count == nullptr) return FALSE;
  count->QuadPart = sysclock::Now();
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (frequency == nullptr) return FALSE;
  frequency->QuadPart = sysclock::kTicksPerSecond;
  return TRUE;
}

namespace wwin {
void SetTickCountOrigin(DWORD ms) {
  std::lock_guard<std::mutex> guard(g_originLock);
  Origin() = {ms, sysclock::Now()};
}

long TimedWaits() {
  Guard guard(TheDesktop().lock);
  return static_cast<long>(TimedWaiters().size());
}

// A thread lists its deadline and leaves this count under one hold of the lock, so a reader who
// finds it gone here can already see its timed wait.
long StartingThreads() {
  Guard guard(TheDesktop().lock);
  return g_startingThreads;
}

long TimedWaitsOf(DWORD thread) {
  Guard guard(TheDesktop().lock);
  return winternal::TimedWaitsOf(thread);
}
}  // namespace wwin

namespace wsys {
long LiveMutexHandles() { return winternal::LiveHandles(HandleKind::Mutex); }
}  // namespace wsys

namespace winternal {

long TimedWaitsOf(DWORD thread) {
  const auto& waiters = TimedWaiters();
  return static_cast<long>(
      std::count_if(waiters.begin(), waiters.end(), [thread](const auto& entry) { return entry.second == thread; }));
}

// Lock held on entry, but released while waiting so that due sleepers can run. With deadlines 100
// and 250 and now 200, it returns once the 100 entry is gone. It wakes no sleeper itself; they
// must have been notified after the clock moved.
void WaitTimedServed(std::int64_t now, Guard& guard) {
  TheDesktop().changed.wait(guard, [now] {
    const auto& waiters = TimedWaiters();
    return waiters.empty() || waiters.begin()->first > now;
  });
}

long LiveThreads() { return g_liveThreads; }
long LiveSyncObjects() { return LiveHandles(HandleKind::Event) + LiveHandles(HandleKind::Thread); }
long LiveCriticalSections() { return g_liveSections; }

// Thread counts are left alone because threads still running lower them when they end.
void ResetSync() {
  for (HandleKind kind : {HandleKind::Event, HandleKind::Mutex, HandleKind::Thread}) DropHandles(kind);
  Guard guard(TheDesktop().lock);
  Names().clear();
  g_liveSections = 0;
  std::lock_guard<std::mutex> origin(g_originLock);
  Origin() = TickOrigin{};
}

}  // namespace winternal
