// The peer processes of the desktop session: this process's listener, the requests it answers and
// the requests FindWindowW, the foreign windows' SetWindowPos and the broadcast make of others.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "clock/clock.h"
#include "desktop_internal.h"
#include "handles.h"
#include "win32/peer.h"
#include "win32/text.h"

namespace {

using winternal::Guard;
using winternal::TheDesktop;

// Serve handles one client at a time on the listener thread, so further connections wait in this
// queue meanwhile.
constexpr int kBacklog = 8;
// In manual time a wait for a peer looks at the clock this often (real milliseconds).
constexpr int kManualPollMs = 2;
constexpr std::string_view kSocketPrefix = "peer-";
constexpr std::string_view kSocketSuffix = ".sock";

// ---- this process's listener ---------------------------------------------------------------------

struct Listener {
  std::mutex lock;  // start and stop
  // Atomic because StartPeerListener and ListenerRunning read it without the lock; it is written
  // under the lock.
  std::atomic<bool> running{false};
  // Read by the listener thread and by the cancel check that OnWindowThread hands to SendToThread,
  // neither of which holds the lock.
  std::atomic<bool> stopping{false};
  bool attempted = false;  // in this session folder: a failure is not retried at every window
  std::thread thread;
  int socket = -1;
  // A pipe: Listen polls the read end [0], and StopPeerListener writes a byte to [1] to end a poll
  // that has no time-out.
  int wake[2] = {-1, -1};
  std::string path;
};

// Allocated once and never destroyed, so the exit handler and the listener thread can still use it
// while static objects are torn down.
Listener& TheListener() {
  static auto* listener = new Listener();
  return *listener;
}

// Setting the descriptor to -1 makes a second call harmless and keeps a later close from hitting a
// reused number.
void CloseFd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

// Reads one request line within the peer time-out (real time: it waits on another process).
bool ReadLine(int fd, std::string* line, std::int64_t deadlineMs) {
  char buffer[256];
  while (line->find('\n') == std::string::npos) {
    // Checked before each read, so the text can pass kMaxRequestBytes by at most one buffer of 256
    // bytes before it is refused.
    if (line->size() > wpeer::kMaxRequestBytes) return false;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch()).count();
    pollfd p{fd, POLLIN, 0};
    if (now >= deadlineMs || ::poll(&p, 1, static_cast<int>(deadlineMs - now)) <= 0) return false;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A client that closes its end without a newline still gets its text taken as the request; an
    // empty request or a read error is refused.
    if (got <= 0) return !line->empty() && got == 0;
    line->append(buffer, static_cast<size_t>(got));
  }
  line->erase(line->find('\n'));
  return true;
}

// Takes ownership of the client descriptor. The time-out covers reading the request, not working
// out the answer. A request that is late or too long gets no answer, just a closed connection,
// which ReadAnswer on the other side reports as failure. MSG_NOSIGNAL keeps a client that has
// already gone from raising SIGPIPE here.
void Serve(int client) {
  const auto start = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch()).count();
  std::string request;
  if (ReadLine(client, &request, start + wpeer::kPeerTimeoutMs)) {
    const std::string answer = wpeer::Answer(request) + "\n";
    ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
  }
  ::close(client);
}

void Listen(Listener* l) {
  for (;;) {
    pollfd fds[2] = {{l->socket, POLLIN, 0}, {l->wake[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    // Tested before the socket, so a stop wins over a waiting client. The wake byte is never read:
    // it is written after stopping is set, and the thread leaves here.
    if (l->stopping) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const int client = ::accept4(l->socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0) Serve(client);
  }
}

// Strictly less, to leave room for the terminating NUL: with the 108 bytes Linux has, a path of
// 107 characters fits and one of 108 does not.
bool FitsSocketPath(const std::string& path) { return path.size() < sizeof(sockaddr_un{}.sun_path); }

// The path must have passed FitsSocketPath, since the copy takes its length plus the NUL without a
// check of its own.
sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// Lock of the listener held.
bool Open(Listener& l) {
  const std::string folder = wpeer::SessionFolder();
  if (folder.empty()) return false;
  l.path = wpeer::SocketPathOf(::getpid());
  if (!FitsSocketPath(l.path)) {
    std::fprintf(stderr, "desktop session: %s is too long for a socket; peers cannot reach this process\n",
                 l.path.c_str());
    return false;
  }
  ::unlink(l.path.c_str());  // a stale socket of an earlier process with this id
  // The path has to be free by now, because bind fails on a name that already exists, even when
  // nobody listens there.
  l.socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = AddressOf(l.path);
  if (l.socket < 0 || ::bind(l.socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(l.socket, kBacklog) != 0 || ::pipe2(l.wake, O_CLOEXEC) != 0) {
    CloseFd(&l.socket);
    return false;
  }
  return true;
}

void StopAtExit() { winternal::StopPeerListener(); }

// ---- requests this process answers ---------------------------------------------------------------

bool ParseUnsigned(std::string_view text, std::uint64_t* value) {
  // The whole text must be the number: from_chars stops at the first character that does not fit,
  // so "12x" ends early and is refused. A sign or a leading blank is refused too.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool ParseSigned(std::string_view text, std::int64_t* value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Runs `action` for the window on its thread: at once on that thread, else as a sent message.
bool OnWindowThread(HWND window, UINT message, WPARAM wParam, LPARAM lParam, std::function<LRESULT()> action) {
  DWORD thread = 0;
  {
    // The lock covers just the lookup and is released before the action or message runs, as that
    // can take long or need the desktop itself. Child windows and unknown handles are refused.
    Guard guard(TheDesktop().lock);
    const winternal::Window* w = winternal::FindWindow(window);
    if (w == nullptr || w->parent != nullptr) return false;
    thread = w->thread;
  }
  if (thread == GetCurrentThreadId()) {
    if (action) action();
    else SendMessageW(window, message, wParam, lParam);
    return true;
  }
  // The send has no time limit of its own (-1); the last argument lets it give up once the
  // listener is stopping. Without that, StopPeerListener could wait in join for a window thread
  // that never answers.
  LRESULT ignored;
  return winternal::SendToThread(window, message, wParam, lParam, std::move(action), -1, &ignored,
                                 [] { return TheListener().stopping.load(); });
}

std::string AnswerFind(std::string_view title) {
  // With no match the null handle becomes "0", which FindPeerWindow reads as not found.
  HWND found = FindWindowExW(nullptr, nullptr, nullptr, wtext::FromUtf8(title).c_str());
  return std::to_string(reinterpret_cast<UINT_PTR>(found));
}

std::string AnswerTopmost(std::string_view handleText) {
  std::uint64_t value = 0;
  if (!ParseUnsigned(handleText, &value)) return "error bad window";
  HWND window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(value));
  // WM_NULL merely carries the action to the window's thread, where SetWindowPos is then called.
  const bool done = OnWindowThread(window, WM_NULL, 0, 0, [window] {
    return static_cast<LRESULT>(SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  });
  return done ? "1" : "0";
}

// "<name> <wParam> <lParam>": the name may hold blanks, the numbers are the last two words.
std::string AnswerSend(std::string_view rest) {
  // Searched from the end because of blanks in the name: in "My Msg 5 -1" second is 8 and first is
  // 6, giving the name "My Msg", wParam 5 and lParam -1. The checks for 0 refuse an empty name and
  // keep second - 1 from wrapping.
  const size_t second = rest.rfind(' ');
  const size_t first = second == std::string_view::npos || second == 0 ? std::string_view::npos : rest.rfind(' ', second - 1);
  std::uint64_t wParam = 0;
  std::int64_t lParam = 0;
  if (first == std::string_view::npos || first == 0 || !ParseUnsigned(rest.substr(first + 1, second - first - 1), &wParam) ||
      !ParseSigned(rest.substr(second + 1), &lParam))
    return "error bad message";
  // The message travels by name, and the number used from here on is the one this process has for
  // it.
  const UINT message = winternal::FindRegisteredMessage(wtext::FromUtf8(rest.substr(0, first)));
  if (message == 0) return "0";  // nobody here registered it
  std::vector<HWND> windows;
  {
    Guard guard(TheDesktop().lock);
    // A copy of the list, so that the sends below run without the lock. A window destroyed in the
    // meantime is not found by OnWindowThread and is not counted.
    windows = winternal::TopLevelWindows();
  }
  int handled = 0;
  for (HWND window : windows)
    if (OnWindowThread(window, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam), nullptr)) ++handled;
  return std::to_string(handled);
}

// ---- requests to peers ---------------------------------------------------------------------------

struct Peers {
  std::mutex lock;
  // Processes that let a request run past its deadline. Ask refuses them at once from then on, so
  // one stuck peer costs a single time-out; ResetPeers clears the set.
  std::set<long> hung;
  std::map<UINT_PTR, std::pair<long, std::uint64_t>> foreign;  // local handle -> process, its handle
};

Peers& ThePeers() {
  static auto* peers = new Peers();
  return *peers;
}

bool IsHung(long pid) {
  std::lock_guard<std::mutex> guard(ThePeers().lock);
  return ThePeers().hung.count(pid) != 0;
}

// The processes with a socket in the session folder, other than this one, in order of their ids.
std::vector<long> PeerProcesses() {
  std::vector<long> pids;
  const std::string folder = wpeer::SessionFolder();
  if (folder.empty()) return pids;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    // The name must be longer than prefix and suffix together, so at least one character is left
    // for the id: "peer-42.sock" has 12 characters, of which 5 and 5 are fixed, leaving "42".
    if (name.size() <= kSocketPrefix.size() + kSocketSuffix.size() || name.rfind(kSocketPrefix, 0) != 0 ||
        name.compare(name.size() - kSocketSuffix.size(), kSocketSuffix.size(), kSocketSuffix) != 0)
      continue;
    std::uint64_t pid = 0;
    const std::string_view digits(name.data() + kSocketPrefix.size(), name.size() - kSocketPrefix.size() - kSocketSuffix.size());
    if (ParseUnsigned(digits, &pid) && pid != static_cast<std::uint64_t>(::getpid()) && pid <= 0x7FFFFFFF)
      pids.push_back(static_cast<long>(pid));
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

// Registers the deadline while the thread waits on a socket, so that advancing the clock past it
// returns only after this thread noticed.
class TimedSocketWait {
 public:
  // The constructor and destructor pair the registration with its removal, so each early return in
  // ReadAnswer also releases the clock. Copying is barred because a copy would remove the same
  // deadline twice.
  explicit TimedSocketWait(std::int64_t deadline) : deadline_(deadline) { winternal::AddTimedWaiter(deadline_); }
  ~TimedSocketWait() { winternal::RemoveTimedWaiter(deadline_); }
  TimedSocketWait(const TimedSocketWait&) = delete;
  TimedSocketWait& operator=(const TimedSocketWait&) = delete;

 private:
  std::int64_t deadline_;
};

// Reads the answer line until the deadline on the shared clock.
bool ReadAnswer(int fd, std::int64_t deadline, std::string* answer) {
  TimedSocketWait timed(deadline);
  char buffer[256];
  while (answer->find('\n') == std::string::npos) {
    const std::int64_t now = sysclock::Now();
    if (now >= deadline || answer->size() > wpeer::kMaxRequestBytes) return false;
    // In manual time the clock may jump or stand still whatever real time passes, so the wait is
    // cut into short slices. Otherwise one poll covers the rest, rounded up to whole milliseconds:
    // a single remaining tick gives 1, not 0, which would spin.
    const bool manual = sysclock::GetMode() == sysclock::Mode::Manual;
    const int slice = manual ? kManualPollMs
                             : static_cast<int>((deadline - now + sysclock::kTicksPerMs - 1) / sysclock::kTicksPerMs);
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, slice);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // Unlike ReadLine, an end of stream before the newline is a failure, so a cut-off answer is
    // never used.
    if (got <= 0) return false;
    answer->append(buffer, static_cast<size_t>(got));
  }
  answer->erase(answer->find('\n'));
  return true;
}

UINT_PTR ForeignHandle(long pid, std::uint64_t remote) {
  std::lock_guard<std::mutex> guard(ThePeers().lock);
  // The same remote window keeps the same local handle, so repeated finds return equal handles and
  // the map does not grow. The lock is held from search to insertion, or two threads could give
  // one window two handles.
  for (const auto& [local, target] : ThePeers().foreign)
    if (target == std::make_pair(pid, remote)) return local;
  const UINT_PTR local = winternal::NewHandleValue();
  ThePeers().foreign[local] = {pid, remote};
  return local;
}

}  // namespace

namespace wpeer {

// PeerProcesses takes these names apart again, so both must keep to the same prefix and suffix.
// Process 42 gets "peer-42.sock" in the session folder.
std::string SocketPathOf(long pid) {
  return SessionFolder() + "/" + std::string(kSocketPrefix) + std::to_string(pid) + std::string(kSocketSuffix);
}

bool ListenerRunning() { return TheListener().running; }

// Splits at the first blank, so what follows may hold blanks itself: "find My App" looks for "My
// App". A request without a blank is refused, whatever its verb.
std::string Answer(std::string_view request) {
  if (!request.empty() && request.back() == '\r') request.remove_suffix(1);
  const size_t space = request.find(' ');
  const std::string_view verb = request.substr(0, space);
  const std::string_view rest = space == std::string_view::npos ? std::string_view() : request.substr(space + 1);
  if (space == std::string_view::npos) return "error unknown request";
  if (verb == "find") return AnswerFind(rest);
  if (verb == "topmost") return AnswerTopmost(rest);
  if (verb == "send") return AnswerSend(rest);
  return "error unknown request";
}

// Sends one request over a fresh connection and waits for its one-line answer. It takes the lock
// of Peers itself, in IsHung and when marking a peer, so callers must not hold it.
bool Ask(long pid, const std::string& request, std::string* answer) {
  if (IsHung(pid) || SessionFolder().empty()) return false;
  const std::string path = SocketPathOf(pid);
  if (!FitsSocketPath(path)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const sockaddr_un address = AddressOf(path);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno == ECONNREFUSED) ::unlink(path.c_str());  // nobody listens there any more
    ::close(fd);
    return false;
  }
  const std::string line = request + "\n";
  const std::int64_t deadline = sysclock::Now() + std::int64_t{kPeerTimeoutMs} * sysclock::kTicksPerMs;
  answer->clear();
  const bool answered = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size()) &&
                        ReadAnswer(fd, deadline, answer);
  ::close(fd);
  // Just a missed deadline marks the peer as hung; one that closes the connection early may be
  // asked again.
  if (!answered && sysclock::Now() >= deadline) {
    std::lock_guard<std::mutex> guard(ThePeers().lock);
    ThePeers().hung.insert(pid);
  }
  return answered;
}

}  // namespace wpeer

namespace winternal {

// The first test is a quick way out without the lock; the second, under the lock, settles races
// between threads. A failed Open leaves attempted set, so later calls return at once until
// StopPeerListener clears it.
void StartPeerListener() {
  Listener& l = TheListener();
  if (l.running) return;
  std::lock_guard<std::mutex> guard(l.lock);
  if (l.running || l.attempted) return;
  l.attempted = true;
  if (!Open(l)) return;
  // A static initialiser runs once, so the exit handler is registered a single time however often
  // the listener is restarted.
  static const bool registered = (std::atexit(&StopAtExit), true);
  (void)registered;
  // Reset before the thread starts; a value left over from an earlier stop would make Listen quit
  // at its first event.
  l.stopping = false;
  l.running = true;
  l.thread = std::thread(&Listen, &l);
}

void StopPeerListener() {
  Listener& l = TheListener();
  std::lock_guard<std::mutex> guard(l.lock);
  // Cleared even when nothing runs, so that a start that failed can be tried again.
  l.attempted = false;
  if (!l.running) return;
  // Set before the byte is written and the waiters are woken, because both the listener thread and
  // its pending send look at this flag when they wake.
  l.stopping = true;
  const char byte = 0;
  [[maybe_unused]] const ssize_t ignored = ::write(l.wake[1], &byte, 1);
  WakeAll();  // a dispatch it waits for ends
  // The descriptors are closed after the join, as the thread may still be polling them.
  l.thread.join();
  CloseFd(&l.socket);
  CloseFd(&l.wake[0]);
  CloseFd(&l.wake[1]);
  ::unlink(l.path.c_str());
  l.running = false;
}

HWND FindPeerWindow(const std::u16string& title) {
  const std::string request = "find " + wtext::ToUtf8(title);
  for (long pid : PeerProcesses()) {
    std::string answer;
    std::uint64_t remote = 0;
    // An "error ..." answer fails to parse and counts as no match. Peers are asked in order of
    // process id, and the first with a window of that title wins.
    if (wpeer::Ask(pid, request, &answer) && ParseUnsigned(answer, &remote) && remote != 0)
      return reinterpret_cast<HWND>(ForeignHandle(pid, remote));
  }
  return nullptr;
}

bool IsForeignWindow(HWND window) {
  std::lock_guard<std::mutex> guard(ThePeers().lock);
  return ThePeers().foreign.count(reinterpret_cast<UINT_PTR>(window)) != 0;
}

BOOL SetForeignWindowPos(HWND window, HWND insertAfter, UINT flags) {
  std::pair<long, std::uint64_t> target;
  {
    // The handle must be one IsForeignWindow accepts, since at() throws on an unknown one. The
    // target is copied out because Ask locks the same mutex, which is not recursive.
    std::lock_guard<std::mutex> guard(ThePeers().lock);
    target = ThePeers().foreign.at(reinterpret_cast<UINT_PTR>(window));
  }
  const UINT placement = SWP_NOMOVE | SWP_NOSIZE;
  // The protocol can carry just one change, making the window topmost where it stands; a move, a
  // resize or another place in the order is denied without asking the peer.
  if (insertAfter != HWND_TOPMOST || (flags & placement) != placement) return Fail(ERROR_ACCESS_DENIED, FALSE);
  std::string answer;
  return wpeer::Ask(target.first, "topmost " + std::to_string(target.second), &answer) && answer == "1" ? TRUE : FALSE;
}

LRESULT BroadcastToPeers(UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages without a registered name stay in this process, since the request identifies a
  // message by its name.
  const std::u16string name = RegisteredMessageName(message);
  if (name.empty()) return 0;
  const std::string request =
      "send " + wtext::ToUtf8(name) + " " + std::to_string(wParam) + " " + std::to_string(static_cast<std::int64_t>(lParam));
  for (long pid : PeerProcesses()) {
    std::string answer;
    // The answer is not used, but the call waits for each peer in turn, so a slow one delays the
    // broadcast by up to its time-out.
    wpeer::Ask(pid, request, &answer);
  }
  return 0;
}

void ResetPeers() {
  // Done before taking the lock below, so the join does not happen while the lock of Peers is
  // held.
  StopPeerListener();
  std::lock_guard<std::mutex> guard(ThePeers().lock);
  ThePeers().hung.clear();
  ThePeers().foreign.clear();
}

}  // namespace winternal
