#include "input_server.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace wx11 {

namespace {

constexpr const char* kMethodModifier = "@im=";
constexpr const char* kServerSelection = "@server=";  // what a server of a method's name owns
constexpr const char* kProtocolMessage = "_XIM_PROTOCOL";
constexpr const char* kConnectReply = "_XIM_XCONNECT";
// What Xlib asks of a server's selection before it connects, and the answers that end a given-up wait
// for them: no locale (the opening fails there), and the X transport (the opening goes on to connect,
// whose wait the messages end). A failed transport would make Xlib free the locale it keeps twice.
constexpr const char* kLocalesTarget = "LOCALES";
constexpr const char* kNoLocale = "@locale=";
constexpr const char* kTransportTarget = "TRANSPORT";
constexpr const char* kXTransport = "@transport=X/";
// The windows the thread's connection makes after its own (Xlib's requestor of a conversion among
// them) have the numbers that follow its own: the X server gives a connection's ids from its own range.
constexpr Window kOwnWindows = 64;
// A property never set: the data of a protocol message that ends a given-up wait, which cannot be read.
constexpr const char* kNoData = "_LUMET_INPUT_SERVER_GIVEN_UP";
// How often the ends of a given-up wait are sent while the server's thread is still in its request,
// and how many protocol messages each time: one request may wait several times (a connection, then
// its reply), each read taking one.
constexpr auto kEndInterval = std::chrono::milliseconds(100);
constexpr int kProtocolEnds = 16;
constexpr int kTextBytes = 64;
constexpr int kPipeBytes = 64;
constexpr int kFixesVersion = 5;  // the XFixes version asked for (selection events came with 1)
constexpr unsigned long kOwnerEvents =
    XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask | XFixesSelectionClientCloseNotifyMask;

// The selection a server of the method the modifiers name owns; empty for Xlib's own.
std::string ServerSelection(const char* modifiers) {
  const std::string all = modifiers != nullptr ? modifiers : "";
  const size_t at = all.find(kMethodModifier);
  if (at == std::string::npos) return "";
  const size_t from = at + std::strlen(kMethodModifier);
  const std::string name = all.substr(from, all.find('@', from) - from);
  if (name.empty() || name == "none" || name == "local") return "";
  return kServerSelection + name;
}

}  // namespace

// One server's method, on a connection of its own. `server` is the selection's owner before and after
// the method was opened: the window Xlib knows the server by.
struct InputServer::Session {
  Display* connection = nullptr;
  Display* watcher = nullptr;  // the watchdog's: a wait on `connection` holds that connection's lock
  Window wake = 0;             // a window of `connection`'s, where the ends of given-up waits go
  Atom protocol = 0;
  Atom connect = 0;
  Atom noData = 0;
  Atom locales = 0;
  Atom transport = 0;
  Atom selection = None;
  Window server = None;
  int fixesEvent = -1;  // the first XFixes event number, where the X server has the extension
  bool ownerChanged = false;  // the selection's owner changed since the server was opened
  XIM method = nullptr;
  bool ended = false;  // the server ended: Xlib freed the method and its contexts
  std::map<Window, XIC> contexts;  // null where the server made none
};

namespace {

// The server of the method ended (or the method is abandoned as if it had): Xlib frees the method and
// its contexts once this returns.
void OnServerEnded(XIM, XPointer session, XPointer) { *reinterpret_cast<bool*>(session) = true; }

}  // namespace

TypedKey LookUpKey(XIC input, XKeyEvent key) {
  TypedKey typed{key, NoSymbol, {}};
  char buffer[kTextBytes];
  int length = 0;
  if (key.type != KeyPress) {
    XLookupString(&key, buffer, sizeof buffer, &typed.sym, nullptr);
  } else if (input != nullptr) {
    Status status = 0;
    length = Xutf8LookupString(input, &key, buffer, sizeof buffer, &typed.sym, &status);
    if (status != XLookupChars && status != XLookupBoth) length = 0;
    if (status == XLookupChars) typed.sym = XLookupKeysym(&key, 0);
  } else {
    length = XLookupString(&key, buffer, sizeof buffer, &typed.sym, nullptr);  // Latin-1 without an input method
  }
  typed.text.assign(buffer, static_cast<size_t>(std::max(length, 0)));
  return typed;
}

InputServer::InputServer(const std::string& display, std::function<void()> typed)
    : display_(display), typedUnasked_(std::move(typed)) {
  if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) {
    worked_ = true;  // no thread: no server is ever taken up
    return;
  }
  worker_ = std::thread([this] { Work(); });
  watchdog_ = std::thread([this] { Watch(); });
}

InputServer::~InputServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    if (asking_) GiveUpLocked();
    changed_.notify_all();
  }
  WakeWorker();
  if (worker_.joinable()) worker_.join();
  if (watchdog_.joinable()) watchdog_.join();
  for (int fd : wake_)
    if (fd >= 0) close(fd);
}

void InputServer::Announced() {
  std::lock_guard<std::mutex> lock(mutex_);
  announced_ = true;
  WakeWorker();
}

void InputServer::AddWindow(Window window) {
  std::lock_guard<std::mutex> lock(mutex_);
  windows_.insert(window);
  if (open_) WakeWorker();
}

void InputServer::RemoveWindow(Window window) {
  std::lock_guard<std::mutex> lock(mutex_);
  windows_.erase(window);
  if (open_) WakeWorker();
}

bool InputServer::Type(const XKeyEvent& key, std::vector<TypedKey>* typed) {
  std::unique_lock<std::mutex> lock(mutex_);
  bool taken = false;
  if (open_) {
    key_ = key;
    answer_ = Answer::Waiting;
    WakeWorker();
    if (!changed_.wait_until(lock, Clock::now() + kServerPatience, [&] { return answer_ != Answer::Waiting; }))
      GiveUpLocked();
    taken = answer_ == Answer::Taken;
    answer_ = Answer::Unasked;
  }
  typed->insert(typed->end(), std::make_move_iterator(typed_.begin()), std::make_move_iterator(typed_.end()));
  typed_.clear();
  return taken;
}

std::vector<TypedKey> InputServer::TakeTyped() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<TypedKey> typed;
  typed.swap(typed_);
  return typed;
}

void InputServer::WakeWorker() {
  const char byte = 1;
  (void)!write(wake_[1], &byte, 1);  // a full pipe wakes it already
}

// Sleeps until another thread wakes the server's thread or (with a connection) the server's X
// connection has something, unless Xlib queued events already.
void InputServer::WaitForWork(Display* connection) {
  pollfd fds[2] = {{wake_[0], POLLIN, 0}, {connection != nullptr ? ConnectionNumber(connection) : -1, POLLIN, 0}};
  const bool queued = connection != nullptr && XEventsQueued(connection, QueuedAlready) > 0;
  poll(fds, 2, queued ? 0 : -1);
  char bytes[kPipeBytes];
  while (read(wake_[0], bytes, sizeof bytes) > 0) {
  }
}

void InputServer::Work() {
  for (;;) {
    bool announced = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) break;
      announced = announced_;
      announced_ = false;
    }
    if (announced) Serve();
    else WaitForWork(nullptr);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  worked_ = true;
  changed_.notify_all();
}

// The server the user's modifiers name (as XMODIFIERS says now), on connections of its own while it
// is served.
void InputServer::Serve() {
  XSetLocaleModifiers(kUsersModifiers);
  const std::string selection = ServerSelection(XSetLocaleModifiers(nullptr));
  if (selection.empty()) return;  // the user chose Xlib's own method
  Session s;
  s.connection = XOpenDisplay(display_.c_str());
  s.watcher = s.connection != nullptr ? XOpenDisplay(display_.c_str()) : nullptr;
  if (s.watcher != nullptr) {
    s.wake = XCreateWindow(s.connection, DefaultRootWindow(s.connection), -1, -1, 1, 1, 0, 0, InputOnly,
                           CopyFromParent, 0, nullptr);
    s.protocol = XInternAtom(s.watcher, kProtocolMessage, False);
    s.connect = XInternAtom(s.watcher, kConnectReply, False);
    s.noData = XInternAtom(s.watcher, kNoData, False);
    s.locales = XInternAtom(s.watcher, kLocalesTarget, False);
    s.transport = XInternAtom(s.watcher, kTransportTarget, False);
    s.selection = XInternAtom(s.connection, selection.c_str(), False);
    WatchOwner(s);
    Attend(s);
  }
  if (s.watcher != nullptr) XCloseDisplay(s.watcher);
  if (s.connection != nullptr) XCloseDisplay(s.connection);
}

// The thread wakes whenever the server's selection changes owner (XFixes, where the X server has it):
// a server may give it up, or its connection may outlive its process (a child it forked keeps it), with
// its window left where Xlib would hear of its end. The watchdog hears of the changes on its own
// connection. A change is told, not only the owner looked at: a server that ends and one that starts
// after it may own the selection through windows of the same number (the X server gives a new client
// the numbers of one gone).
void InputServer::WatchOwner(Session& s) {
  int error = 0, major = kFixesVersion, minor = 0;
  if (!XFixesQueryExtension(s.connection, &s.fixesEvent, &error) || !XFixesQueryVersion(s.connection, &major, &minor)) {
    s.fixesEvent = -1;
    return;
  }
  for (Display* connection : {s.connection, s.watcher})
    XFixesSelectSelectionInput(connection, DefaultRootWindow(connection), s.selection, kOwnerEvents);
}

// The server's method, from its opening until the server ends, is given up, or the presenter closes.
void InputServer::Attend(Session& s) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    session_ = &s;
    givenUp_ = false;
  }
  if (Open(s)) {
    Reconcile(s);  // every window has its context before the server takes keys
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = !givenUp_;
    }
    ServeRequests(s);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
    EndWaitsLocked();
  }
  Ask([&] { Abandon(s); });
  std::lock_guard<std::mutex> lock(mutex_);
  session_ = nullptr;
  // A server given up over a key may only be stopped or slow: while it keeps its selection it is opened
  // anew on connections of its own, and takes the keys again once it answers.
  if (givenUp_ && !stopping_) announced_ = true;
}

// Opens the server's method, if the server owns its selection; true once it is open.
bool InputServer::Open(Session& s) {
  {
    // The owner's changes before this look are no news to either connection. The watchdog looks
    // whether this owner leaves the selection while it is asked.
    std::lock_guard<std::mutex> lock(mutex_);
    XSync(s.connection, True);
    XSync(s.watcher, True);
    s.server = XGetSelectionOwner(s.watcher, s.selection);
  }
  const Window before = s.server;
  if (before == None) return false;
  Ask([&] {
    s.method = XOpenIM(s.connection, nullptr, nullptr, nullptr);
    XIMCallback ended{reinterpret_cast<XPointer>(&s.ended), &OnServerEnded};
    if (s.method != nullptr) XSetIMValues(s.method, XNDestroyCallback, &ended, nullptr);
  });
  if (s.method == nullptr) return false;
  if (XGetSelectionOwner(s.connection, s.selection) != before) {
    // Replaced while it was opened: Xlib's record of the server is either owner. The method is closed
    // as it stands, and the new owner's opened.
    Ask([&] { XCloseIM(s.method); });
    s.method = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    announced_ = true;
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  return !givenUp_;
}

// Until the server ends, is given up, or the presenter closes: the contexts follow the presenter's
// windows, and each key handed over goes to the server after what the server sent before it.
void InputServer::ServeRequests(Session& s) {
  for (;;) {
    if (ServerGone(s)) return;  // a key waiting is declined as the method goes
    std::optional<XKeyEvent> key;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_ || givenUp_) return;
      key.swap(key_);
    }
    Reconcile(s);
    if (key && !GivenUp()) HandleKey(s, *key);
    std::vector<TypedKey> typed;
    if (GivenUp() || !Ask([&] { Drain(s, &typed); })) return;
    if (!typed.empty()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        typed_.insert(typed_.end(), typed.begin(), typed.end());
      }
      typedUnasked_();
    }
    if (ServerGone(s)) return;  // its end, or its selection's new owner, drained just now
    WaitForWork(s.connection);
  }
}

bool InputServer::GivenUp() {
  std::lock_guard<std::mutex> lock(mutex_);
  return givenUp_;
}

// A request waits for the server: the server that ended before the thread heard of it (a new owner
// of its selection, or none) would never answer.
bool InputServer::ServerGone(Session& s) {
  return s.ended || s.ownerChanged || XGetSelectionOwner(s.connection, s.selection) != s.server;
}

// A context for each window of the presenter's, made as it comes and destroyed as it goes.
void InputServer::Reconcile(Session& s) {
  std::set<Window> wanted;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wanted = windows_;
  }
  for (auto it = s.contexts.begin(); it != s.contexts.end();) {
    if (wanted.count(it->first) != 0) {
      ++it;
      continue;
    }
    XIC context = it->second;
    it = s.contexts.erase(it);
    if (context != nullptr && !Ask([&] { XDestroyIC(context); })) return;
  }
  for (const Window window : wanted) {
    if (s.contexts.count(window) != 0) continue;
    XIC& context = s.contexts[window];
    if (!Ask([&] {
          context = XCreateIC(s.method, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
                              XNFocusWindow, window, nullptr);
          if (context != nullptr) XSetICFocus(context);
        }))
      return;
  }
}

// The key, on the server's connection, to its window's context: what the server sent before comes
// first, then the key as the server gives it back (or Xlib's lookup of it where the server leaves it),
// or the text it commits for it.
void InputServer::HandleKey(Session& s, const XKeyEvent& key) {
  std::vector<TypedKey> typed;
  bool taken = false;
  const bool answered = Ask([&] {
    Drain(s, &typed);
    const auto it = s.contexts.find(key.window);
    if (s.ended || it == s.contexts.end() || it->second == nullptr) return;
    taken = true;
    XEvent e{};
    e.xkey = key;
    e.xkey.display = s.connection;
    if (!XFilterEvent(&e, None)) typed.push_back(LookUpKey(it->second, e.xkey));
    Drain(s, &typed);
  });
  std::lock_guard<std::mutex> lock(mutex_);
  if (!answered) return;  // declined when it was given up
  typed_.insert(typed_.end(), typed.begin(), typed.end());
  answer_ = taken ? Answer::Taken : Answer::Declined;
  changed_.notify_all();
}

// The server's connection's events: its messages, its end, and the keys it gives back or its commits
// (put back into the queue by Xlib), added to `typed`.
void InputServer::Drain(Session& s, std::vector<TypedKey>* typed) {
  while (!s.ended && XPending(s.connection) > 0) {
    XEvent e;
    XNextEvent(s.connection, &e);
    if (XFilterEvent(&e, None)) continue;
    if (s.fixesEvent >= 0 && e.type == s.fixesEvent + XFixesSelectionNotify) {
      s.ownerChanged = true;
    } else if (e.type == MappingNotify) {
      XRefreshKeyboardMapping(&e.xmapping);
    } else if (e.type == KeyPress || e.type == KeyRelease) {
      const auto it = s.contexts.find(e.xkey.window);
      if (it != s.contexts.end() && it->second != nullptr) typed->push_back(LookUpKey(it->second, e.xkey));
    }
  }
  if (!s.ended) return;
  s.method = nullptr;
  s.contexts.clear();
}

// Frees the method and its contexts as Xlib frees those of a server that ended (its window destroyed),
// asking the server nothing.
void InputServer::Abandon(Session& s) {
  if (s.method == nullptr || s.ended) return;
  XEvent e{};
  e.xdestroywindow.type = DestroyNotify;
  e.xdestroywindow.display = s.connection;
  e.xdestroywindow.event = s.server;
  e.xdestroywindow.window = s.server;
  XFilterEvent(&e, None);
  s.method = nullptr;
  s.contexts.clear();
}

// Runs a request that may wait for the server, watched by the watchdog; false when the server was
// given up (whatever the request made is the abandoned method's).
template <typename Request>
bool InputServer::Ask(Request request) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    asking_ = true;
    askedAt_ = Clock::now();
    changed_.notify_all();
  }
  request();
  std::lock_guard<std::mutex> lock(mutex_);
  asking_ = false;
  changed_.notify_all();
  return !givenUp_;
}

// Gives up a request to a server that has left its selection (it ended, or another client took it),
// looked at once the request has waited kServerPatience and each kServerPatience after, and at once
// a request the presenter's close leaves waiting (a key's wait gives up on its own); then ends its
// waits until the server's thread is out of it. A server that merely answers late (stopped, or slow
// on a loaded machine) keeps its request: nothing but the server's own thread waits for it.
void InputServer::Watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  Clock::time_point looked{};  // when the server's selection was last looked at
  while (!worked_) {
    if (!asking_) {
      changed_.wait(lock);
      continue;
    }
    if (!givenUp_ && !stopping_) {
      const Clock::time_point due = std::max(askedAt_, looked) + kServerPatience;
      if (Clock::now() < due) {
        changed_.wait_until(lock, due);
        continue;
      }
      looked = Clock::now();
      if (!ServerLeftLocked()) continue;
    }
    if (!givenUp_) GiveUpLocked();
    EndServerWaitsLocked();
    changed_.wait_for(lock, kEndInterval);
  }
}

// Asked on the watchdog's connection, where only the selection's owner changes are selected: the
// server's thread may be inside a wait on its own.
bool InputServer::ServerLeftLocked() {
  if (session_ == nullptr) return true;
  Session& s = *session_;
  bool changed = false;
  while (XPending(s.watcher) > 0) {
    XEvent e;
    XNextEvent(s.watcher, &e);
    changed = true;
  }
  return changed || XGetSelectionOwner(s.watcher, s.selection) != s.server;
}

void InputServer::GiveUpLocked() {
  givenUp_ = true;
  open_ = false;
  EndWaitsLocked();
}

// The key handed over and not answered is declined.
void InputServer::EndWaitsLocked() {
  key_.reset();
  if (answer_ == Answer::Waiting) answer_ = Answer::Declined;
  changed_.notify_all();
}

// Sends the server's connection what ends each wait Xlib makes for a server, and makes it fail: a
// protocol message whose data is a property never set (a read), a connection reply that sends the
// rest to the thread's own window (a connection, whose first read then fails), and the answer of a
// selection's conversion for the windows the thread's connection made (Xlib's requestor).
void InputServer::EndServerWaitsLocked() {
  Session& s = *session_;
  XEvent m{};
  m.xclient.type = ClientMessage;
  m.xclient.window = s.wake;
  m.xclient.format = 32;
  m.xclient.message_type = s.protocol;
  m.xclient.data.l[0] = 1;
  m.xclient.data.l[1] = static_cast<long>(s.noData);
  for (int i = 0; i < kProtocolEnds; ++i) XSendEvent(s.watcher, s.wake, False, NoEventMask, &m);
  m.xclient.message_type = s.connect;
  m.xclient.data.l[0] = static_cast<long>(s.wake);
  m.xclient.data.l[1] = 0;
  XSendEvent(s.watcher, s.wake, False, NoEventMask, &m);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(s.watcher, DefaultRootWindow(s.watcher), &root, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count; ++i)
      if (children[i] > s.wake && children[i] <= s.wake + kOwnWindows) AnswerConversionLocked(children[i]);
    if (children != nullptr) XFree(children);
  }
  XFlush(s.watcher);
}

// Both answers in the requestor's properties: it reads the one it asked for.
void InputServer::AnswerConversionLocked(Window requestor) {
  const Session& s = *session_;
  for (const auto& [target, text] : {std::pair{s.locales, kNoLocale}, std::pair{s.transport, kXTransport}})
    XChangeProperty(s.watcher, requestor, target, target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
  XEvent n{};
  n.xselection.type = SelectionNotify;
  n.xselection.requestor = requestor;
  n.xselection.selection = s.selection;
  n.xselection.property = s.transport;
  XSendEvent(s.watcher, s.wake, False, NoEventMask, &n);
}

}  // namespace wx11
