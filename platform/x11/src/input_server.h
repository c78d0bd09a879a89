#pragma once
// The user's input-method server (the one XMODIFIERS names), reached on an X connection and a thread
// of its own through a client of the protocol that never waits for the server (XimSession), so that no
// request to it is made under the presenter's lock and nothing it does holds the event thread longer
// than kServerPatience.
//
// The event thread hands over every key, in the order typed, and waits for what it types up to
// kServerPatience: the server's answer (the key given back, a text it commits, or nothing), or, where
// no server takes the key, the key itself for Xlib's own method. A key not answered by then stays the
// server's (it is slow, or stopped): the events after it go on, and so do the next keys, to the server
// too, without a wait each, until it has answered every key; what it answers comes later, marked late,
// for the window its key was typed in. The server's thread wakes the event thread for it.
//
// The server takes one key at a time (XimSession). What it sends in a window's context belongs to the
// last key forwarded in that context: the key it answers, or, once it said it is done with that key,
// still that key until the next one of the context goes to it (a text a server sends after its answer
// is typed where its key went, not after the keys typed later, nor where a click after it went).
//
// Which server a key belongs to is decided by the order in which the X server reports the keys and the
// changes of the selection's owner on the presenter's connection (XFixes tells them there; each is
// handed over among the keys as the event thread takes it), never by their times, which tie within a
// millisecond and which a key the X server held back keeps: a key reported while a server owns its
// selection is that server's, held while its method opens and the window's context is made; one
// reported after the server's end is Xlib's own. A server that ends (its selection left or taken by
// another client, or its connection window gone) loses the keys it had: none of them is typed, nor is
// a key reported before its end that reaches the server's thread after it. A server that takes the
// selection is taken up as soon as that is handed over. A key waits for a method that opens as for an
// answer: one that leaves a key kServerPatience without a word (from when the key came, or from its
// last answer since: a key typed as a server starts does not inherit the wait of the opening's first
// request) has none of the user's typing yet: the keys held for it, and the next ones until its method
// opens, are Xlib's own; so are they with a server that refused the method, or that sent more than the
// client keeps, until another takes the selection.

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "xim_session.h"

namespace wx11 {

inline constexpr auto kServerPatience = std::chrono::seconds(1);

// What a key handed over types, or what a server typed unasked, in the order typed. Its `key` is the
// key as the server gave it back, or the key no server takes (Xlib's own method types it), or for a
// committed text a press of key code 0 in the window the text goes to. Late: it comes after input that
// followed its key went on.
struct Served {
  enum class Kind { Key, Text, Own };
  Kind kind = Kind::Own;
  XKeyEvent key{};
  std::string text;  // a committed text, UTF-8
  KeySym sym = NoSymbol;
  bool late = false;
  std::uint64_t ticket = 0;  // the key it answers (Type's number; 0: the server typed it unasked)
};

class InputServer : XimListener {
 public:
  // Reaches the server XMODIFIERS names on the display of `presenter`, the presenter's connection (its
  // lock held), whose reports of the selection's owner FollowOwner takes; `late` is called (from the
  // server's thread) when something late was served.
  InputServer(Display* presenter, std::function<void()> late);
  ~InputServer();
  InputServer(const InputServer&) = delete;
  InputServer& operator=(const InputServer&) = delete;

  // Ends a wait for the server and the server's thread at once; keys are Xlib's own from then on.
  void Stop();
  // A window of the presenter's that takes keys, and its end.
  void AddWindow(Window window);
  void RemoveWindow(Window window);
  // Whether a server's method takes the keys (it is open, and every window has its context there).
  bool TakesKeys() const { return open_; }
  // Takes an event of the presenter's connection, in the order the connection reports them: true when
  // it tells that the server's selection changed owner, which is handed over among the keys.
  bool FollowOwner(const XEvent& e);
  // Hands the key over and waits for it as above; adds to `served` what was served meanwhile, in order.
  // Returns the key's number while the server may still speak of it (it has it, or it is the last key
  // of its window it answered: what it says then comes late), else 0.
  std::uint64_t Type(const XKeyEvent& key, std::vector<Served>* served);
  // Whether the server may still speak of the key with that number, which it answered.
  bool MayAnswer(std::uint64_t ticket);
  // What was served late since; in `finished`, the number up to which every key is served (or lost).
  std::vector<Served> TakeServed(std::uint64_t* finished);

 private:
  using Clock = std::chrono::steady_clock;
  // A key, or (ticket 0) the selection's new owner (None: it has none), in the order reported.
  struct Handed {
    std::uint64_t ticket = 0;
    XKeyEvent key{};
    Window owner = None;
  };
  // A key of the current server's, until it is answered and what came before it was served.
  struct Entry {
    enum class State { Held, Forwarded, Answered };
    std::uint64_t ticket = 0;
    XKeyEvent key{};
    State state = State::Held;
    std::optional<Served> result;  // what it types once it comes first (given back as it is, or Xlib's own)
    Clock::time_point held{};      // when the server's thread took it
  };

  void Work();
  void WakeWorker();
  void WaitForWork();
  void ReadEvents();
  void Follow(Window owner);
  void Begin(Window owner);
  void Leave();
  void End();
  void Decline();
  void DeclineHeld();
  void Stall();
  Clock::time_point StallsAt() const;
  bool Opening() const;
  void Reconcile();
  void Take(const std::vector<Handed>& handed);
  void Pump();
  void Settle();
  void Emit(Served served, std::uint64_t ticket);
  void Finish(std::uint64_t ticket);
  std::uint64_t Answering(Window client);
  void Forget(std::optional<Window> client);
  bool AnswerableLocked(std::uint64_t ticket) const;

  // XimListener, on the server's thread.
  void Refused() override;
  void Gone() override;
  void KeyBack(Window client, const XKeyEvent& key) override;
  void Committed(Window client, const std::string& text, KeySym sym) override;
  void KeyAnswered(bool refused) override;

  const std::function<void()> late_;
  const std::string userLocale_;  // the process's character type when it opened
  Display* x_ = nullptr;  // the server's thread's connection
  Atom selection_ = None;
  int fixesEvent_ = -1;  // on the presenter's connection
  int wake_[2] = {-1, -1};
  bool chosen_ = false;  // XMODIFIERS names a server, which is followed

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::set<Window> windows_;
  std::deque<Handed> handed_;  // not yet taken by the server's thread
  std::deque<Served> served_;  // not yet taken by the event thread
  std::uint64_t nextTicket_ = 0;
  std::uint64_t finished_ = 0;  // every key up to this ticket is served (or lost)
  std::uint64_t awaited_ = 0;   // the key the event thread waits for
  bool behind_ = false;         // a key's wait ended unanswered, and the server has not caught up since
  bool servedLate_ = false;     // something late was served since the event thread was woken for it
  // By window, the last key forwarded to the server in its context: the key what the server sends in
  // that context belongs to.
  std::map<Window, std::uint64_t> answerable_;
  std::atomic<bool> open_{false};

  // The server's thread's own.
  std::unique_ptr<XimSession> session_;
  enum class Ending { Not, Refused, Gone };
  Ending ending_ = Ending::Not;  // what the session told while it read an event: done after it
  std::set<Window> wanted_;      // the presenter's windows, as last looked at
  Clock::time_point heard_{};    // when the server last answered its method's opening (or it began)
  bool stalled_ = false;         // the opening stalled: keys are Xlib's own until the method opens
  // A server ended before its end was reported among the keys: the keys reported until then are lost.
  bool lost_ = false;
  std::deque<Entry> entries_;
  std::set<Window> contexts_;  // the windows the session was asked to give a context
  std::thread worker_;
};

}  // namespace wx11
