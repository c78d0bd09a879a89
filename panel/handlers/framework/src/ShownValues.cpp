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
Writes g_writes;
std::uint64_t g_writeCount = 0;  // under g_writesLock

std::mutex g_requestLock;
std::function<void()> g_request;
std::atomic<bool> g_settleAsked{false};
std::atomic<bool> g_deferred{false};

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

void AskForSettle() {
  if (t_settling || g_settleAsked.exchange(true)) return;
  std::lock_guard<std::mutex> guard(g_requestLock);
  if (g_request) g_request();
}

void Rejournal(Writes writes) {
  std::lock_guard<std::mutex> guard(g_writesLock);
  g_writes.insert(g_writes.begin(), std::make_move_iterator(writes.begin()), std::make_move_iterator(writes.end()));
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
    return write.refreshing != &handler && !handler.HasSeen(write) && handler.ShowsKey(write.key);
  });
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
  if (t_scope != nullptr) t_scope->m_Written.push_back(key);
  {
    std::lock_guard<std::mutex> guard(g_writesLock);
    g_writes.push_back({key, t_scope != nullptr ? t_scope->m_Handler : nullptr, ++g_writeCount});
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
  g_settleAsked = false;
}

void SetSettleRequest(std::function<void()> request) {
  std::lock_guard<std::mutex> guard(g_requestLock);
  g_request = std::move(request);
}

void Enlist(CBaseHandler* handler) {
  std::lock_guard<std::mutex> guard(g_enlistedLock);
  g_enlisted.push_back({handler, g_nextSerial++});
}

void Leave(CBaseHandler* handler) {
  std::lock_guard<std::mutex> guard(g_enlistedLock);
  std::erase_if(g_enlisted, [handler](const Enlisted& entry) { return entry.handler == handler; });
}

bool HasDeferred() { return g_deferred.load(); }

int Settle() {
  if (t_settling) return 0;
  SettlingScope settling;
  g_settleAsked = false;  // writes from now on ask again
  g_deferred = false;
  CDriverInstance* driver = PeekDriverInstance();
  Writes writes = TakeWrites();
  if (driver == nullptr) return 0;
  int refreshes = 0;
  for (int pass = 0; pass < kMaxPasses && (pass == 0 || !writes.empty()); ++pass) {
    bool deferred = false;
    for (const Enlisted& entry : EnlistedNow()) {
      if (!StillEnlisted(entry) || !entry.handler->IsShown()) continue;
      CBaseHandler& handler = *entry.handler;
      if (!ShowsWrittenKey(handler, writes) && (pass != 0 || !handler.ShowsChangedValue(*driver))) continue;
      // A control of the panel is being dragged or held: it is not moved under the pointer; the writes
      // wait for the gesture's end (its last write settles them, else the next change check).
      if (handler.IsInGesture()) {
        deferred = true;
        continue;
      }
      handler.Refresh();
      ++refreshes;
    }
    Writes next = TakeWrites();
    if (deferred) {
      Rejournal(std::move(writes));
      g_deferred = true;
    }
    writes = std::move(next);
  }
  return refreshes;
}

}  // namespace shown
