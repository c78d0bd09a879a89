#pragma once
// What the shown panels show, and the one rule that keeps it true. A panel shows what its handler's
// last refresh read, so every property read a refresh makes is recorded with the handler (the device,
// the key, how it was read and what it answered). The program's writes to the device are noted, from
// whatever thread and whoever made them (a user's press, a handler's rule, a profile or preset applied,
// a refresh). Settling then refreshes every shown handler that shows a written key, whatever the write
// answered: its refresh re-reads the keys and redraws every control of them. A press whose write the
// device refused is so drawn as it was, and a preset or profile the device took in part shows what the
// panel shows when it is opened anew.
//
// What another program changes (the device changed a value itself, or another program did, whether the
// effect the key belongs to is on or off) is found at the change check: after the library reported a
// change, every read of every shown panel is asked again, and a panel one of whose reads answers
// otherwise now is refreshed; at every other check only the reads that failed are asked again, so that
// a value the device did not answer shows once it does. Nothing is asked again while the user holds a
// gesture (a slider dragged, a button held): a drag costs its own writes and refreshes, and once it has
// ended one check's reads.
//
// Settling runs on the user-interface thread: after the program wrote (a settle request is posted once
// per burst of writes, through the function the main window sets; a request asked for while none could
// be posted is posted as soon as one can) and at every change check. A write a handler's own refresh
// makes settles the other handlers that show its key, not that handler again; one settle refreshes in
// at most kMaxPasses rounds, so handlers that write in their refreshes cannot keep it going. A handler
// whose panel holds the mouse is not refreshed under the pointer: it is owed the refresh, which the
// first settle after the gesture makes.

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

// A key the program wrote: one entry per key, with its last write's place among all the writes (the
// first is 1), the handler whose refresh made that write (null for any other write) and the place of the
// key's last write made otherwise than by that refresh (0: none since the entry was taken).
struct Write {
  std::u16string key;
  const CBaseHandler* refreshing = nullptr;
  std::uint64_t sequence = 0;
  std::uint64_t before = 0;

  // The place of the key's last write that the handler's own refresh did not make (0: none).
  std::uint64_t LastNotBy(const CBaseHandler* handler) const { return refreshing == handler ? before : sequence; }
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
// The write core's part: the key's entry made or renewed, and a settle asked for unless one is asked
// for already or one runs on this thread (it takes the write in its next round).
void NoteWrite(const std::u16string& key);
// The written keys since the last call, emptied.
Writes TakeWrites();
// How many writes were made so far: a refresh that begins now has seen them.
std::uint64_t WritesSoFar();
// Forgets the written keys, an asked-for settle and a noted outside change (a new device-access object
// starts afresh).
void Forget();

// How a settle is asked for: the main window posts itself one message (null: nothing is posted, as
// before a main window exists and after it went). Setting a function posts at once the settle that
// writes made meanwhile ask for. Any thread.
void SetSettleRequest(std::function<void()> request);
// The library reported a change another program made: the next change check asks every shown panel's
// reads again. Any thread.
void NoteOutsideChange();

// Every CBaseHandler is enlisted from its construction to its destruction.
void Enlist(CBaseHandler* handler);
void Leave(CBaseHandler* handler);

// After writes: refreshes the shown handlers that show a key written since their last refresh began, and
// those owed a refresh, on the user-interface thread; nothing while a settle already runs on this
// thread or without a device-access object. A handler whose panel holds the mouse (a slider dragged, a
// button held) is owed its refresh instead: its controls are not moved under the pointer. Answers how
// many refreshes it made.
int Settle();
// The change check: what Settle does and, unless a shown panel holds the mouse, the reads of every shown
// panel asked again (all of them after NoteOutsideChange, else those that failed), each panel whose
// reads answer otherwise refreshed. True when it asked every read again (a noted change was looked
// for); a change noted during a gesture waits for the first check after it.
bool ChangeCheck();

}  // namespace shown
