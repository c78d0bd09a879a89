#pragma once
// What the shown panels show, and the one rule that keeps it true. A panel shows what its handler's
// last refresh read, so every property read a refresh makes is recorded with the handler (the device,
// the key, how it was read and what it answered). The program's writes to the device are noted, from
// whatever thread and whoever made them (a user's press, a handler's rule, a profile or preset applied,
// a refresh). Settling then refreshes every shown handler that shows a written key, whatever the write
// answered, and every shown handler one of whose reads answers otherwise now (the device changed a value
// itself or another program did, whether the effect the key belongs to is on or off): its refresh
// re-reads the keys and redraws every control of them. A press whose write the device refused is so
// drawn as it was, and a preset or profile the device took in part shows what the panel shows when it
// is opened anew.
//
// Settling runs on the user-interface thread: after the program wrote (a settle request is posted once
// per burst of writes, through the function the main window sets) and at every change check. A write a
// handler's own refresh makes settles the other handlers that show its key, not that handler again;
// one settle refreshes in at most kMaxPasses rounds, so handlers that write in their refreshes cannot
// keep it going.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "contract/QuenlinkApi.h"

class CBaseHandler;
class CDriverInstance;

namespace shown {

// One read a refresh made, as the device-access object's read core was asked it.
struct Read {
  quenlink::DeviceIdentity device{};
  std::u16string key;
  std::int32_t type = 0;
  std::int32_t size = 0;
  std::vector<unsigned char> args;  // the argument block sent (empty: none)
  std::int32_t argType = 0;
  bool fromCache = false;
  std::int32_t result = 0;
  std::u16string answer;  // the answer's text; "" when the read failed

  // Whether a read made again answered the same.
  bool SameAnswer(std::int32_t againResult, const std::u16string& againAnswer) const {
    return againResult == result && (result != 0 || againAnswer == answer);
  }
};
using Reads = std::vector<Read>;

// One write the program made: its key, the handler whose refresh made it (null for any other write) and
// its place among all the writes (the first is 1).
struct Write {
  std::u16string key;
  const CBaseHandler* refreshing = nullptr;
  std::uint64_t sequence = 0;
};
using Writes = std::vector<Write>;

inline constexpr int kMaxPasses = 3;

// While one exists on a thread, the reads of that thread's read core are recorded into it (the
// innermost one of nested scopes), and writes made meanwhile name `handler` as the refreshing one.
class RecordScope {
 public:
  explicit RecordScope(const CBaseHandler* handler);
  ~RecordScope();
  RecordScope(const RecordScope&) = delete;
  RecordScope& operator=(const RecordScope&) = delete;
  // The reads recorded, each answered as the device answers it now when the scope's own writes touched
  // its key (what the refresh left shown, not what it read before it wrote).
  Reads Take(CDriverInstance* driver);

 private:
  friend void NoteRead(Read read);
  friend void NoteWrite(const std::u16string& key);
  const CBaseHandler* m_Handler;
  Reads m_Reads;
  std::vector<std::u16string> m_Written;
  RecordScope* m_Outer;
};

// Whether the calling thread records its reads (the read core builds a record only then).
bool IsRecording();
// The read core's part: the read joins the calling thread's innermost scope.
void NoteRead(Read read);
// The write core's part: the key joins the written keys, and a settle is asked for unless one is
// already asked for or running on this thread.
void NoteWrite(const std::u16string& key);
// The written keys since the last call, emptied.
Writes TakeWrites();
// How many writes were made so far: a refresh that begins now has seen them.
std::uint64_t WritesSoFar();
// Forgets the written keys and any asked-for settle (a new device-access object starts afresh).
void Forget();

// How a settle is asked for: the main window posts itself one message (null: nothing is posted, as
// before a main window exists and after it went). Any thread.
void SetSettleRequest(std::function<void()> request);

// Every CBaseHandler is enlisted from its construction to its destruction.
void Enlist(CBaseHandler* handler);
void Leave(CBaseHandler* handler);

// Refreshes the shown handlers as the rule above says, on the user-interface thread; nothing while a
// settle already runs on this thread or without a device-access object. A handler whose panel holds the
// mouse (a slider dragged, a button held) is left for later: its controls are not moved under the
// pointer, and the writes are kept for the next settle. Answers how many refreshes it made.
int Settle();
// Whether the last settle left writes for later (the main window's change check settles them).
bool HasDeferred();

}  // namespace shown
