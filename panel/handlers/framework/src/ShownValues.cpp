// The record of what the shown panels show, the written keys and the settling of the shown handlers.

#include "framework/ShownValues.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "framework/BaseHandler.h"
#include "framework/DriverInstance.h"

namespace shown {

namespace {

thread_local RecordScope* t_scope = nullptr;
thread_local bool t_settling = false;

std::mutex g_writesLock;
Writes g_writes;                 // one entry per key, under g_writesLock
std::uint64_t g_writeCount = 0;  // under g_writesLock

// g_settleAsked is set only once a request was posted, under g_requestLock, so that a request is never
// counted as asked when there was nobody to post it to.
std::mutex g_requestLock;
std::function<void()> g_request;
bool g_settleAsked = false;  // under g_requestLock
std::atomic<bool> g_outsideNoted{false};

// The enlisted handlers in the order they were made, each with a number of its own: a handler a
// refresh destroys (a device panel replaced) is skipped by the settle that listed it, and a new one
// made at its address is not taken for it.
struct Enlisted {
  CBaseHandler* handler;
  std::uint64_t serial;
};
std::mutex g_enlistedLock;
std::vector<Enlisted> g_enlisted;
std::uint64_t g_nextSerial = 0;

std::vector<Enlisted> EnlistedNow() {
  std::lock_guard<std::mutex> guard(g_enlistedLock);
  return g_enlisted;
}

bool StillEnlisted(const Enlisted& entry) {
  std::lock_guard<std::mutex> guard(g_enlistedLock);
  return std::any_of(g_enlisted.begin(), g_enlisted.end(), [&](const Enlisted& other) {
    return other.handler == entry.handler && other.serial == entry.serial;
  });
}

bool HasWrites() {
  std::lock_guard<std::mutex> guard(g_writesLock);
  return !g_writes.empty();
}

// Under g_requestLock.
void PostRequestLocked() {
  if (!g_request || g_settleAsked) return;
  g_settleAsked = true;
  g_request();
}

void AskForSettle() {
  if (t_settling) return;  // the running settle takes the write, or asks again at its end
  std::lock_guard<std::mutex> guard(g_requestLock);
  PostRequestLocked();
}

// Under g_writesLock: the key's entry, or null.
Write* EntryOf(const std::u16string& key) {
  const auto same = std::find_if(g_writes.begin(), g_writes.end(), [&](const Write& write) { return write.key == key; });
  return same != g_writes.end() ? &*same : nullptr;
}

// Writes left after a settle's last round: those a refresh made last end there (handlers that write in
// their refreshes cannot keep settling); any other is kept for a settle of its own, under the entry of a
// later write of its key when there is one.
void KeepOthersWrites(const Writes& writes) {
  std::lock_guard<std::mutex> guard(g_writesLock);
  for (const Write& left : writes) {
    if (left.refreshing != nullptr) continue;
    Write* later = EntryOf(left.key);
    if (later == nullptr) g_writes.push_back(left);
    else if (later->refreshing != nullptr) later->before = std::max(later->before, left.sequence);
  }
}

class SettlingScope {
 public:
  SettlingScope() { t_settling = true; }
  ~SettlingScope() { t_settling = false; }
  SettlingScope(const SettlingScope&) = delete;
  SettlingScope& operator=(const SettlingScope&) = delete;
};

// Whether the handler shows a key someone else wrote since its last refresh began (its own refresh's
// writes excepted).
bool ShowsWrittenKey(const CBaseHandler& handler, const Writes& writes) {
  return std::any_of(writes.begin(), writes.end(), [&](const Write& write) {
    return !handler.HasSeen(write.LastNotBy(&handler)) && handler.ShowsKey(write.key);
  });
}

bool AnyShownInGesture() {
  for (const Enlisted& entry : EnlistedNow())
    if (StillEnlisted(entry) && entry.handler->IsShown() && entry.handler->IsInGesture()) return true;
  return false;
}

// What a settle asks the device again besides the written keys.
enum class Ask { Nothing, FailedReads, EveryRead };

// Whether the handler is to be refreshed: owed one, showing a written key, or (in the first round of a
// change check) one of its reads asked again answers otherwise. A handler in a gesture is owed it
// instead, and is asked nothing.
bool IsDue(CBaseHandler& handler, const Writes& writes, Ask ask, CDriverInstance& driver) {
  const bool written = handler.IsOwedARefresh() || ShowsWrittenKey(handler, writes);
  if (!written && ask == Ask::Nothing) return false;
  if (handler.IsInGesture()) {
    if (written) handler.OweARefresh();
    return false;
  }
  return written || handler.ShowsChangedValue(driver, ask == Ask::FailedReads);
}

int SettleShown(Ask ask) {
  SettlingScope settling;
  CDriverInstance* driver = PeekDriverInstance();
  Writes writes = TakeWrites();
  if (driver == nullptr) return 0;
  int refreshes = 0;
  for (int pass = 0; pass < kMaxPasses && (pass == 0 || !writes.empty()); ++pass) {
    for (const Enlisted& entry : EnlistedNow()) {
      if (!StillEnlisted(entry) || !entry.handler->IsShown()) continue;
      if (!IsDue(*entry.handler, writes, pass == 0 ? ask : Ask::Nothing, *driver)) continue;
      entry.handler->Refresh();
      ++refreshes;
    }
    writes = TakeWrites();
  }
  KeepOthersWrites(writes);
  return refreshes;
}

// Runs the settle unless one runs on this thread. The settle asked for is done: the next write asks
// again, and a write it kept, or one made on another thread after its last round, asks at once (a
// request posted while it ran may have been taken by a settle a nested loop ran early).
int SettleOnce(Ask ask) {
  if (t_settling) return 0;
  const int refreshes = SettleShown(ask);
  {
    std::lock_guard<std::mutex> guard(g_requestLock);
    g_settleAsked = false;
  }
  if (HasWrites()) AskForSettle();
  return refreshes;
}

}  // namespace

RecordScope::RecordScope(const CBaseHandler* handler) : m_Handler(handler), m_Outer(t_scope) { t_scope = this; }

RecordScope::~RecordScope() { t_scope = m_Outer; }

Reads RecordScope::Take(CDriverInstance* driver) {
  if (driver != nullptr) {
    for (Read& read : m_Reads)
      if (std::find(m_Written.begin(), m_Written.end(), read.key) != m_Written.end())
        read.result = driver->ReadAgain(read, &read.answer);
  }
  return std::move(m_Reads);
}

bool IsRecording() { return t_scope != nullptr; }

void NoteRead(Read read) {
  if (t_scope != nullptr) t_scope->m_Reads.push_back(std::move(read));
}

void NoteWrite(const std::u16string& key) {
  const CBaseHandler* refreshing = t_scope != nullptr ? t_scope->m_Handler : nullptr;
  if (t_scope != nullptr) t_scope->m_Written.push_back(key);
  {
    std::lock_guard<std::mutex> guard(g_writesLock);
    const std::uint64_t sequence = ++g_writeCount;
    Write* entry = EntryOf(key);
    if (entry == nullptr) {
      g_writes.push_back(Write{key, refreshing, sequence, 0});
    } else {
      if (entry->refreshing != refreshing) entry->before = entry->sequence;
      entry->refreshing = refreshing;
      entry->sequence = sequence;
    }
  }
  AskForSettle();
}

Writes TakeWrites() {
  std::lock_guard<std::mutex> guard(g_writesLock);
  return std::exchange(g_writes, {});
}

std::uint64_t WritesSoFar() {
  std::lock_guard<std::mutex> guard(g_writesLock);
  return g_writeCount;
}

void Forget() {
  TakeWrites();
  g_outsideNoted = false;
  std::lock_guard<std::mutex> guard(g_requestLock);
  g_settleAsked = false;
}

void SetSettleRequest(std::function<void()> request) {
  const bool pending = HasWrites();
  std::lock_guard<std::mutex> guard(g_requestLock);
  g_request = std::move(request);
  g_settleAsked = false;
  if (pending) PostRequestLocked();
}

void NoteOutsideChange() { g_outsideNoted = true; }

void Enlist(CBaseHandler* handler) {
  std::lock_guard<std::mutex> guard(g_enlistedLock);
  g_enlisted.push_back({handler, g_nextSerial++});
}

void Leave(CBaseHandler* handler) {
  std::lock_guard<std::mutex> guard(g_enlistedLock);
  std::erase_if(g_enlisted, [handler](const Enlisted& entry) { return entry.handler == handler; });
}

int Settle() { return SettleOnce(Ask::Nothing); }

bool ChangeCheck() {
  if (t_settling) return false;
  if (AnyShownInGesture()) {
    SettleOnce(Ask::Nothing);
    return false;
  }
  const bool every = g_outsideNoted.exchange(false);
  SettleOnce(every ? Ask::EveryRead : Ask::FailedReads);
  return every;
}

}  // namespace shown
