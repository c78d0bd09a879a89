#pragma once
// The user's input-method server (the one XMODIFIERS names), reached on an X connection and a thread
// of its own, so that no request to it is made under the presenter's lock, and none holds the event
// thread longer than kServerPatience.
//
// The thread opens the server's method when the presenter opens and whenever a server announces
// itself (the root's XIM_SERVERS) while none is open, gives every window the presenter names an input
// context of its own, and then takes the keys the event thread hands it one at a time, in the order
// typed: the event thread waits for the server's answer (what the key types, or the text it commits)
// before it takes the next event. A key the server leaves unanswered for kServerPatience (it stopped, or
// it died with the key on its way), a request to a server that left its selection meanwhile (looked at
// each kServerPatience), and one the presenter's close leaves waiting give the server up: its method
// and connection are abandoned, the key that waited is declined (the event thread types it through
// Xlib's own method, as it does every key while no server's method is open). A server given up while
// it keeps its selection is opened anew on connections of its own (its opening, which no other thread
// waits for, takes as long as the server does), else the next one that announces itself.
//
// Xlib's client of the input-method protocol waits for a server's messages in XIfEvent with no
// deadline. An I/O error cannot end such a wait: after one, Xlib's read returns at once and XIfEvent
// goes round for ever. A given-up wait is ended instead by messages that satisfy it and make it fail
// (a protocol message whose data cannot be read, a connection reply, the answers of the selection's
// conversions that lead there), sent to the thread's own connection until the thread is out of the
// call; the method and its contexts are then freed as Xlib frees those of a server that ended, without
// asking the server.

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace wx11 {

inline constexpr auto kServerPatience = std::chrono::seconds(1);
inline constexpr const char* kUsersModifiers = "";  // Xlib reads XMODIFIERS

// A key with what it types: its keysym and, for a press, its text in UTF-8. A text a server commits
// comes as a press of key code 0.
struct TypedKey {
  XKeyEvent key{};
  KeySym sym = NoSymbol;
  std::string text;
};

// What `key` types through the input context `input` (null: the keyboard's Latin-1, as XLookupString
// gives it); a release types no text.
TypedKey LookUpKey(XIC input, XKeyEvent key);

class InputServer {
 public:
  // Opens connections to `display` as a server needs one; `typed` is called (from the server's thread)
  // when the server typed something that no key handed to it waits for.
  InputServer(const std::string& display, std::function<void()> typed);
  // Ends the thread at once: a request still waiting for the server is given up.
  ~InputServer();
  InputServer(const InputServer&) = delete;
  InputServer& operator=(const InputServer&) = delete;

  // A server announced itself: its method is opened, unless one is open.
  void Announced();
  // A window of the presenter's that takes keys, and its end.
  void AddWindow(Window window);
  void RemoveWindow(Window window);
  // Whether a server's method takes the keys (it is open, and the windows had their contexts made).
  bool TakesKeys() const { return open_; }
  // Hands the key to the server and waits for its answer: true with what it typed added to `typed`
  // (the key itself, a text it commits, or nothing while it composes); false when no server's method
  // takes it (none open, the window has no context there, or the server was given up meanwhile).
  // Either way, what the server typed before unasked comes first in `typed`.
  bool Type(const XKeyEvent& key, std::vector<TypedKey>* typed);
  // What the server typed unasked since (a text it committed later).
  std::vector<TypedKey> TakeTyped();

 private:
  using Clock = std::chrono::steady_clock;
  enum class Answer { Unasked, Waiting, Taken, Declined };
  struct Session;

  void WakeWorker();
  void WaitForWork(Display* connection);
  void Work();
  void Serve();
  void WatchOwner(Session& s);
  void Attend(Session& s);
  bool Open(Session& s);
  void ServeRequests(Session& s);
  bool GivenUp();
  bool ServerGone(Session& s);
  bool ServerLeftLocked();
  void Reconcile(Session& s);
  void HandleKey(Session& s, const XKeyEvent& key);
  void Drain(Session& s, std::vector<TypedKey>* typed);
  void Abandon(Session& s);
  template <typename Request>
  bool Ask(Request request);
  void Watch();
  void GiveUpLocked();
  void EndWaitsLocked();
  void EndServerWaitsLocked();
  void AnswerConversionLocked(Window requestor);

  const std::string display_;
  const std::function<void()> typedUnasked_;
  int wake_[2] = {-1, -1};  // wakes the server's thread

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool announced_ = true;  // a method is to be opened (at start, then on each announcement)
  std::set<Window> windows_;
  std::optional<XKeyEvent> key_;  // handed over, not yet taken by the server's thread
  Answer answer_ = Answer::Unasked;
  std::vector<TypedKey> typed_;
  std::atomic<bool> open_{false};
  bool givenUp_ = false;
  bool asking_ = false;  // the server's thread is in a request to the server, since `askedAt`
  Clock::time_point askedAt_{};
  bool worked_ = false;  // the server's thread ended
  Session* session_ = nullptr;  // the connection the watchdog ends given-up waits on

  std::thread worker_;
  std::thread watchdog_;
};

}  // namespace wx11
