#include "input_server.h"

#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

namespace wx11 {

namespace {

constexpr const char* kMethodModifier = "@im=";
constexpr const char* kServerSelection = "@server=";  // what a server of a method's name owns
constexpr int kFixesVersion = 5;  // the XFixes version asked for (selection events came with 1)
constexpr unsigned long kOwnerEvents =
    XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask | XFixesSelectionClientCloseNotifyMask;
constexpr int kPipeBytes = 64;

// The selection a server of the method XMODIFIERS names owns; empty for Xlib's own.
std::string ServerSelection(const char* modifiers) {
  const std::string all = modifiers != nullptr ? modifiers : "";
  const size_t at = all.find(kMethodModifier);
  if (at == std::string::npos) return "";
  const size_t from = at + std::strlen(kMethodModifier);
  const std::string name = all.substr(from, all.find('@', from) - from);
  if (name.empty() || name == "none" || name == "local") return "";
  return kServerSelection + name;
}

Served Own(const XKeyEvent& key) { return Served{Served::Kind::Own, key, {}, NoSymbol, false}; }

}  // namespace

InputServer::InputServer(Display* presenter, std::function<void()> late)
    : late_(std::move(late)), userLocale_(std::setlocale(LC_CTYPE, nullptr)) {
  const std::string selection = ServerSelection(std::getenv("XMODIFIERS"));
  int error = 0, major = kFixesVersion, minor = 0;
  if (selection.empty() || !XFixesQueryExtension(presenter, &fixesEvent_, &error) ||
      !XFixesQueryVersion(presenter, &major, &minor) || pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0)
    return;
  x_ = XOpenDisplay(DisplayString(presenter));
  if (x_ == nullptr) return;
  selection_ = XInternAtom(presenter, selection.c_str(), False);
  XFixesSelectSelectionInput(presenter, DefaultRootWindow(presenter), selection_, kOwnerEvents);
  // Asked after the owner's changes are selected: each change is reported after it.
  handed_.push_back(Handed{0, {}, XGetSelectionOwner(presenter, selection_)});
  chosen_ = true;
  worker_ = std::thread([this] { Work(); });
}

InputServer::~InputServer() {
  Stop();
  session_.reset();
  if (x_ != nullptr) XCloseDisplay(x_);
  for (int fd : wake_)
    if (fd >= 0) close(fd);
}

void InputServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  WakeWorker();
  if (worker_.joinable()) worker_.join();
}

void InputServer::AddWindow(Window window) {
  std::lock_guard<std::mutex> lock(mutex_);
  windows_.insert(window);
  WakeWorker();
}

void InputServer::RemoveWindow(Window window) {
  std::lock_guard<std::mutex> lock(mutex_);
  windows_.erase(window);
  WakeWorker();
}

bool InputServer::FollowOwner(const XEvent& e) {
  if (!chosen_ || e.type != fixesEvent_ + XFixesSelectionNotify) return false;
  const auto& notice = reinterpret_cast<const XFixesSelectionNotifyEvent&>(e);
  if (notice.selection != selection_) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  handed_.push_back(Handed{0, {}, notice.owner});
  WakeWorker();
  return true;
}

std::uint64_t InputServer::Type(const XKeyEvent& key, std::vector<Served>* served) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!chosen_ || stopping_) {
    served->push_back(Own(key));
    return 0;
  }
  const std::uint64_t ticket = ++nextTicket_;
  handed_.push_back(Handed{ticket, key, None});
  WakeWorker();
  if (!behind_) {
    awaited_ = ticket;
    behind_ = !changed_.wait_until(lock, Clock::now() + kServerPatience,
                                   [&] { return finished_ >= ticket || stopping_; });
    awaited_ = 0;
  }
  served->insert(served->end(), std::make_move_iterator(served_.begin()), std::make_move_iterator(served_.end()));
  served_.clear();
  return finished_ >= ticket && !AnswerableLocked(ticket) ? 0 : ticket;
}

bool InputServer::MayAnswer(std::uint64_t ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  return AnswerableLocked(ticket);
}

bool InputServer::AnswerableLocked(std::uint64_t ticket) const {
  return std::any_of(answerable_.begin(), answerable_.end(),
                     [ticket](const auto& last) { return last.second == ticket; });
}

std::vector<Served> InputServer::TakeServed(std::uint64_t* finished) {
  std::lock_guard<std::mutex> lock(mutex_);
  *finished = finished_;
  std::vector<Served> served(std::make_move_iterator(served_.begin()), std::make_move_iterator(served_.end()));
  served_.clear();
  return served;
}

void InputServer::WakeWorker() {
  const char byte = 1;
  if (wake_[1] >= 0) (void)!write(wake_[1], &byte, 1);  // a full pipe wakes it already
}

// Sleeps until another thread wakes the server's thread or the connection has something, unless
// Xlib queued events already; while keys wait for a method that opens, until its opening stalls.
void InputServer::WaitForWork() {
  pollfd fds[2] = {{wake_[0], POLLIN, 0}, {ConnectionNumber(x_), POLLIN, 0}};
  int timeout = -1;
  if (XEventsQueued(x_, QueuedAlready) > 0) {
    timeout = 0;
  } else if (Opening() && !entries_.empty()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(StallsAt() - Clock::now());
    timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
  }
  poll(fds, 2, timeout);
  char bytes[kPipeBytes];
  while (read(wake_[0], bytes, sizeof bytes) > 0) {
  }
}

// The server's thread: what was handed over is taken in order once the server's news read so far (its
// end, or its answers) are, then each key goes where it belongs.
void InputServer::Work() {
  for (;;) {
    std::vector<Handed> handed;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      handed.assign(handed_.begin(), handed_.end());
      handed_.clear();
    }
    ReadEvents();
    Reconcile();
    Take(handed);
    Stall();
    Pump();
    XFlush(x_);
    bool late = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      late = servedLate_ && !stopping_;
      servedLate_ = false;
    }
    if (late) late_();
    WaitForWork();
  }
}

// The connection's events: the session's, which may end it once it took one.
void InputServer::ReadEvents() {
  while (XPending(x_) > 0) {
    XEvent e;
    XNextEvent(x_, &e);
    if (session_ == nullptr) continue;
    if (session_->Handle(e)) heard_ = Clock::now();
    if (ending_ == Ending::Gone) Leave();
    if (ending_ == Ending::Refused) Decline();
    ending_ = Ending::Not;
  }
}

// The selection's owner changed, as reported among the keys: the server that had it ended (it left
// it, or another client took it), and a new owner is taken up.
void InputServer::Follow(Window owner) {
  lost_ = false;
  if (session_ != nullptr && owner == session_->Server()) return;
  if (session_ != nullptr) End();
  if (owner != None) Begin(owner);
}

void InputServer::Begin(Window owner) {
  session_ = std::make_unique<XimSession>(x_, selection_, owner, userLocale_, static_cast<XimListener&>(*this));
  stalled_ = false;
  heard_ = Clock::now();
  session_->Begin();
}

bool InputServer::Opening() const { return session_ != nullptr && !session_->Open() && !stalled_; }

// The server's connection window went (it died, or left the client), or it sent more than the client
// keeps. One that no longer owns its selection has ended: its end is reported among the keys, and the
// keys reported before it are lost too; one that still owns it is left, its keys Xlib's own from then.
void InputServer::Leave() {
  lost_ = XGetSelectionOwner(x_, selection_) != session_->Server();
  End();
}

// The server ended: the keys it had are lost.
void InputServer::End() {
  for (const Entry& entry : entries_) Finish(entry.ticket);
  entries_.clear();
  Forget(std::nullopt);
  contexts_.clear();
  session_.reset();
  open_ = false;
}

// The server refused the method: the keys held for it are Xlib's own, and so are the next ones.
void InputServer::Decline() {
  DeclineHeld();
  End();
}

void InputServer::DeclineHeld() {
  for (Entry& entry : entries_) {
    entry.result = Own(entry.key);
    entry.state = Entry::State::Answered;
  }
  Settle();
}

// A server that leaves a key waiting for its method's opening for kServerPatience without a word (it
// hangs, or is stopped, or what owns the selection is no server) has none of the user's typing yet: the
// keys held for it, and the next ones until its method opens, are Xlib's own.
void InputServer::Stall() {
  if (!Opening() || entries_.empty() || Clock::now() < StallsAt()) return;
  stalled_ = true;
  DeclineHeld();
}

// A key waits for a method that opens as long as for an answer: kServerPatience from when it came, or
// from the server's last answer since (the first key held waits longest).
InputServer::Clock::time_point InputServer::StallsAt() const {
  return std::max(heard_, entries_.front().held) + kServerPatience;
}

// Every window of the presenter's has a context once the method is open; the server takes the keys
// once each was made (or refused).
void InputServer::Reconcile() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wanted_ = windows_;
  }
  if (session_ == nullptr || !session_->Open()) {
    open_ = false;
    return;
  }
  stalled_ = false;
  for (auto it = contexts_.begin(); it != contexts_.end();) {
    if (wanted_.count(*it) != 0) {
      ++it;
      continue;
    }
    session_->DropContext(*it);
    Forget(*it);
    it = contexts_.erase(it);
  }
  bool all = true;
  for (const Window window : wanted_) {
    if (session_->StateOf(window) == XimSession::ContextState::Unasked && session_->Unanswered() < kMaxUnanswered) {
      session_->MakeContext(window);
      contexts_.insert(window);
    }
    const XimSession::ContextState state = session_->StateOf(window);
    all &= state == XimSession::ContextState::Made || state == XimSession::ContextState::Refused;
  }
  open_ = all;
}

// In the order reported: the selection's owners, and each key to the server that owned it (held while
// its method opens), to none (lost with a server that ended), or to Xlib's own method.
void InputServer::Take(const std::vector<Handed>& handed) {
  for (const Handed& h : handed) {
    if (h.ticket == 0) {
      Follow(h.owner);
      continue;
    }
    const bool stalled = session_ != nullptr && stalled_ && !session_->Open();
    if (session_ != nullptr && !stalled) {
      entries_.push_back(Entry{h.ticket, h.key, Entry::State::Held, std::nullopt, Clock::now()});
      continue;
    }
    if (!lost_) Emit(Own(h.key), h.ticket);
    Finish(h.ticket);
  }
}

// The keys held go to the server in order once their window's context is made, each once the server
// answered the one before; a key it does not ask for (its event mask) is typed as it is in its turn,
// and one whose window has no context there is Xlib's own.
void InputServer::Pump() {
  using ContextState = XimSession::ContextState;
  for (Entry& entry : entries_) {
    if (entry.state != Entry::State::Held) continue;
    if (session_ == nullptr || !session_->Open()) break;
    const ContextState state = session_->StateOf(entry.key.window);
    const bool wanted = wanted_.count(entry.key.window) != 0;
    if (state == ContextState::Making || (state == ContextState::Unasked && wanted)) break;
    if (state != ContextState::Made) {
      entry.result = Own(entry.key);
      entry.state = Entry::State::Answered;
    } else if (!session_->Wants(entry.key)) {
      entry.result = Served{Served::Kind::Key, entry.key, {}, NoSymbol, false};
      entry.state = Entry::State::Answered;
    } else if (!session_->KeyInFlight()) {
      session_->Forward(entry.key);
      entry.state = Entry::State::Forwarded;
      std::lock_guard<std::mutex> lock(mutex_);
      answerable_[entry.key.window] = entry.ticket;
    } else {
      break;
    }
  }
  Settle();
}

// The keys answered at the front are served in order.
void InputServer::Settle() {
  while (!entries_.empty() && entries_.front().state == Entry::State::Answered) {
    Entry entry = std::move(entries_.front());
    entries_.pop_front();
    if (entry.result) Emit(std::move(*entry.result), entry.ticket);
    Finish(entry.ticket);
  }
}

// What the server typed goes to the event thread: for the key it waits for, or late.
void InputServer::Emit(Served served, std::uint64_t ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  served.late = ticket == 0 || ticket != awaited_;
  served.ticket = ticket;
  servedLate_ |= served.late;
  served_.push_back(std::move(served));
  changed_.notify_all();
}

void InputServer::Finish(std::uint64_t ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = std::max(finished_, ticket);
  if (finished_ == nextTicket_) behind_ = false;
  changed_.notify_all();
}

// The key the server speaks of in the context of `client`: the last one forwarded there, which it
// answers now or answered last (what it sends in that context after its answer belongs to that key,
// not to a key typed later); 0 for none (it speaks unasked).
std::uint64_t InputServer::Answering(Window client) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto last = answerable_.find(client);
  return last != answerable_.end() ? last->second : 0;
}

// The server says no more about the keys of `client`'s context (of every context: none).
void InputServer::Forget(std::optional<Window> client) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (client) answerable_.erase(*client);
  else answerable_.clear();
}

void InputServer::Refused() { ending_ = Ending::Refused; }

void InputServer::Gone() { ending_ = Ending::Gone; }

void InputServer::KeyBack(Window client, const XKeyEvent& key) {
  Emit(Served{Served::Kind::Key, key, {}, NoSymbol, false}, Answering(client != 0 ? client : key.window));
}

void InputServer::Committed(Window client, const std::string& text, KeySym sym) {
  XKeyEvent key{};
  key.type = KeyPress;
  key.window = client;
  Emit(Served{Served::Kind::Text, key, text, sym, false}, Answering(client));
}

void InputServer::KeyAnswered(bool refused) {
  for (Entry& entry : entries_) {
    if (entry.state != Entry::State::Forwarded) continue;
    if (refused) entry.result = Own(entry.key);
    entry.state = Entry::State::Answered;
    break;
  }
  Settle();
}

}  // namespace wx11
