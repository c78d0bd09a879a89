// Per-thread message queues: posting, retrieval with filters and priorities, translation, dispatch,
// sending, window timers, the idle hook, and the clock hooks of the window layer.

#include <algorithm>
#include <atomic>
#include <chrono>

#include "clock/clock.h"
#include "desktop_internal.h"
#include "handles.h"
#include "win32/sync.h"

namespace {

using winternal::Guard;
using winternal::Queue;
using winternal::TheDesktop;
using winternal::Timer;

// Thread ids run 0x100, 0x104, 0x108 and so on. None of these first values is 0, which t_threadId
// and ThreadEnd keep for "no id yet".
constexpr DWORD kFirstThreadId = 0x100;
constexpr DWORD kThreadIdStep = 4;
constexpr UINT_PTR kFirstThreadTimerId = 0x7FF0;

// Atomic because threads draw ids from it in GetCurrentThreadId without holding the desktop lock.
std::atomic<DWORD> g_nextThreadId{kFirstThreadId};
std::atomic<UINT_PTR> g_nextThreadTimerId{kFirstThreadTimerId};
thread_local DWORD t_threadId = 0;

// Tells the layer when the thread that has an id ends.
struct ThreadEnd {
  // Stays 0 for a thread that never asked for its id, and the destructor then does nothing.
  // GetCurrentThreadId fills it in, which arms the notice given at thread exit.
  DWORD thread = 0;
  ~ThreadEnd() {
    if (thread != 0) winternal::ThreadEnded(thread);
  }
};
thread_local ThreadEnd t_end;

// The window and message range that a retrieval call asks for. A null window takes any message,
// the handle -1 takes those without a window, and another handle takes that window alone. A range
// of 0 to 0 takes every message number; otherwise both ends are included.
struct Filter {
  HWND window;
  UINT first;
  UINT last;
  bool Matches(HWND hwnd, UINT message) const {
    // WM_QUIT passes whatever the filter says, so a loop that asks for one window or a narrow
    // range still learns that it has to end.
    if (message == WM_QUIT) return true;
    const bool windowOk = window == nullptr || (window == reinterpret_cast<HWND>(-1) ? hwnd == nullptr : hwnd == window);
    return windowOk && ((first == 0 && last == 0) || (message >= first && message <= last));
  }
  bool Matches(const MSG& m) const { return Matches(m.hwnd, m.message); }
};

// Lock held, since the cursor position is read from the shared desktop. The message gets the time
// and cursor position of the moment it is made. For paint, timer and quit messages that is the
// moment of retrieval.
MSG Synthesised(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return MSG{hwnd, message, wParam, lParam, winternal::MessageTime(), TheDesktop().cursorPos};
}

// Lock held. Whether a window of the thread lives.
bool ThreadHasWindowsLocked(DWORD thread) {
  const auto& windows = TheDesktop().windows;
  return std::any_of(windows.begin(), windows.end(), [thread](const auto& entry) { return entry.second->thread == thread; });
}

// The earliest due timer that passes the filter, or null.
Timer* DueTimer(Queue& q, const Filter& f, std::int64_t now) {
  Timer* best = nullptr;
  // On equal due times the strict comparison keeps the timer that stands first in the list. Once
  // served, a timer moves its due time on, so one with a short period does not shut out another
  // that is already overdue.
  for (Timer& t : q.timers)
    if (t.due <= now && f.Matches(t.window, WM_TIMER) && (best == nullptr || t.due < best->due)) best = &t;
  return best;
}

bool PaintWaiting(const Queue& q, const Filter& f, HWND* window) {
  // Walks the windows in z-order and stops at the first match, so of several windows that need
  // painting the one listed first is served first. The result of FindWindow is used directly:
  // zorder has to hold live windows.
  for (HWND h : TheDesktop().zorder) {
    const winternal::Window* w = winternal::FindWindow(h);
    if (w->thread == q.thread && w->hasUpdate && f.Matches(h, WM_PAINT)) {
      *window = h;
      return true;
    }
  }
  return false;
}

using winternal::Found;

// Lock held. The next message in retrieval order; with `remove`, taken out of the queue.
Found Take(Queue& q, const Filter& f, bool remove, MSG* out) {
  // Posted messages come first, then input, quit, paint and timers. The first match is taken
  // rather than the front, so messages the filter rejects keep their place for a later call.
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!f.Matches(*it)) continue;
    *out = *it;
    if (remove) q.posted.erase(it);
    return Found::Message;
  }
  const Found input = winternal::TakeInputLocked(q, [&f](const MSG& m) { return f.Matches(m); }, remove, out);
  if (input != Found::None) return input;
  // The quit flag is looked at after posted messages and input, so whatever of those passes the
  // filter is still handled before the loop ends.
  if (q.quit) {
    *out = Synthesised(nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0);
    if (remove) q.quit = false;
    return Found::Message;
  }
  HWND painted = nullptr;
  if (PaintWaiting(q, f, &painted)) {
    *out = Synthesised(painted, WM_PAINT, 0, 0);  // stays until the window is validated
    return Found::Message;
  }
  const std::int64_t now = winternal::TickNow();
  // A timer message exists just at the moment of retrieval. With a period of 10 ms, a due time of
  // 100 ms and a look at 135 ms, one message comes out and the next is due at 145 ms.
  if (Timer* t = DueTimer(q, f, now)) {
    *out = Synthesised(t->window, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc));
    // Periods that elapsed meanwhile give this one message; the next comes a period from now.
    if (remove) t->due = now + t->elapse;
    return Found::Message;
  }
  return Found::None;
}

// Lock held. When the earliest timer of the thread is due (-1: none).
std::int64_t NextTimerDue(const Queue& q) {
  // No real due time is negative here, so -1 can stand for "none" and WaitForMessage then sleeps
  // without a time limit.
  std::int64_t next = -1;
  for (const Timer& t : q.timers)
    if (next < 0 || t.due < next) next = t.due;
  return next;
}

// Sleeps until something for the filter, or a sent message, is there, and takes nothing out: the
// caller looks again. The queue is checked under the same lock that the wait releases, so a
// message posted between the caller's last look and this call is not slept through.
void WaitForMessage(const Filter& f) {
  Guard guard(TheDesktop().lock);
  Queue& q = winternal::CurrentQueue();
  MSG ignored;
  winternal::EndStarting();
  q.waitingForMessages = true;
  // Sent messages end the wait although the filter knows nothing of them, because their senders
  // may be blocked until this thread delivers them.
  while (q.sent.empty() && Take(q, f, false, &ignored) == Found::None) {
    const std::int64_t due = NextTimerDue(q);
    // In manual mode real time says nothing about when a timer is due, so there is no timeout.
    // OnClockTick signals the condition when the clock moves.
    if (due < 0 || sysclock::GetMode() == sysclock::Mode::Manual) {
      TheDesktop().changed.wait(guard);
    } else {
      // Clock ticks are 100 ns long: a timer due in 50,000 ticks gives a wait of 5,000,000 ns, or
      // 5 ms. A due time already past is raised to 0, not passed on as a negative wait.
      const auto wait = std::chrono::nanoseconds(std::max<std::int64_t>(due - winternal::TickNow(), 0) * 100);
      TheDesktop().changed.wait_for(guard, wait);
    }
  }
  q.waitingForMessages = false;
}

// Tells TranslateMessage whether the recorded layout text belongs to the message in hand. The time
// is compared too, which sets apart two presses of the same key; the cursor position is left out.
bool SameMessage(const MSG& a, const MSG& b) {
  return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam && a.time == b.time;
}

// The layer's own keyboard layout (US English) for keys that came without a layout's text.
struct PunctuationKey {
  UINT key;
  char16_t plain;
  char16_t shifted;
};
constexpr PunctuationKey kPunctuation[] = {
    {VK_OEM_1, u';', u':'},    {VK_OEM_PLUS, u'=', u'+'},  {VK_OEM_COMMA, u',', u'<'}, {VK_OEM_MINUS, u'-', u'_'},
    {VK_OEM_PERIOD, u'.', u'>'}, {VK_OEM_2, u'/', u'?'},   {VK_OEM_3, u'`', u'~'},     {VK_OEM_4, u'[', u'{'},
    {VK_OEM_5, u'\\', u'|'},   {VK_OEM_6, u']', u'}'},   {VK_OEM_7, u'\'', u'"'},    {VK_OEM_102, u'\\', u'|'},
    {VK_MULTIPLY, u'*', u'*'}, {VK_ADD, u'+', u'+'},       {VK_SUBTRACT, u'-', u'-'},  {VK_DECIMAL, u'.', u'.'},
    {VK_DIVIDE, u'/', u'/'}};

// The character a key makes with the thread's modifier state, or 0.
WCHAR CharacterOf(UINT key, const Queue& q) {
  // The high bit of a key's state byte means that the key is down.
  const bool shift = q.keys[VK_SHIFT] & 0x80;
  const bool control = q.keys[VK_CONTROL] & 0x80;
  constexpr const char16_t* kShiftedDigits = u")!@#$%^&*(";
  if (key >= 'A' && key <= 'Z') {
    // Control with a letter gives the control codes 1 to 26, whatever shift does: Ctrl+C is 'C' -
    // 'A' + 1 = 3. Without control, 'C' becomes 'c' unless shift is down.
    if (control) return static_cast<WCHAR>(key - 'A' + 1);
    return static_cast<WCHAR>(shift ? key : key - 'A' + 'a');
  }
  // Control with a key other than a letter makes no character. The test has to stay after the
  // letters and ahead of the digits and punctuation.
  if (control) return 0;
  // The string is indexed by the digit, starting at 0, so shift with '2' gives '@'.
  if (key >= '0' && key <= '9') return shift ? kShiftedDigits[key - '0'] : static_cast<WCHAR>(key);
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) return static_cast<WCHAR>(u'0' + (key - VK_NUMPAD0));
  for (const PunctuationKey& p : kPunctuation)
    if (p.key == key) return shift ? p.shifted : p.plain;
  switch (key) {
    case VK_SPACE: return u' ';
    case VK_RETURN: return u'\r';
    case VK_BACK: return 8;
    case VK_TAB: return u'\t';
    case VK_ESCAPE: return 27;
    default: return 0;
  }
}

}  // namespace

namespace winternal {

// Lock held. Makes the queue at first use. The map holds it by pointer, so a returned reference
// stays good when queues for other threads are added.
Queue& QueueOf(DWORD thread) {
  auto& queue = TheDesktop().queues[thread];
  if (!queue) {
    queue = std::make_unique<Queue>();
    queue->thread = thread;
  }
  return *queue;
}

Queue& CurrentQueue() { return QueueOf(GetCurrentThreadId()); }

std::int64_t TickNow() { return sysclock::Now(); }
DWORD MessageTime() { return GetTickCount(); }

// Moves everything that depends on the clock: first the threads waiting for messages, then
// multimedia timers, then timed waits. The lock is released before ServeMultimediaTimers and taken
// again for WaitTimedServed, which is handed the guard.
void OnClockTick(std::int64_t now) {
  {
    Guard guard(TheDesktop().lock);
    TheDesktop().changed.notify_all();  // timers that came due are ready; waiters look at the time
  }
  ServeMultimediaTimers(now);
  Guard guard(TheDesktop().lock);
  WaitTimedServed(now, guard);
}

// Runs what other threads sent to this one, oldest first, until nothing is left. Each entry leaves
// the queue under the lock but runs without it, so a handler can post, send or retrieve messages
// itself. The queue is looked up anew each round, so entries that arrive meanwhile are served too.
void DeliverSentMessages() {
  for (;;) {
    SentMessage sent;
    {
      Guard guard(TheDesktop().lock);
      Queue& q = CurrentQueue();
      if (q.sent.empty()) return;
      sent = std::move(q.sent.front());
      q.sent.pop_front();
    }
    const MSG& m = sent.message;
    // An action, when there is one, runs in place of the window procedure. A window that died
    // before its turn answers 0, and the message still counts as delivered.
    const LRESULT result = sent.action ? sent.action() : (IsWindow(m.hwnd) ? SendMessageW(m.hwnd, m.message, m.wParam, m.lParam) : 0);
    Guard guard(TheDesktop().lock);
    // The result is written before the sender is woken, and under the lock with which SendToThread
    // reads it.
    sent.state->result = result;
    sent.state->done = sent.state->delivered = true;
    TheDesktop().changed.notify_all();
  }
}

// Runs the action on the window's own thread at its next delivery, with nobody waiting for it. The
// WM_NULL message carries the window, by which CancelSentMessages finds the entry. The state is
// there because DeliverSentMessages writes to it. Without a window the action is dropped.
void QueueActionLocked(HWND window, std::function<void()> action) {
  const Window* w = FindWindow(window);
  if (w == nullptr) return;
  QueueOf(w->thread).sent.push_back(SentMessage{Synthesised(window, WM_NULL, 0, 0), [action = std::move(action)] {
                                                  action();
                                                  return LRESULT{0};
                                                },
                                                std::make_shared<SentState>()});
  TheDesktop().changed.notify_all();
}

// Lock held by the caller. Takes back undelivered messages of one window, or of all windows for
// null. A blocked sender wakes to done without delivered, so SendToThread returns false.
void CancelSentMessages(HWND window) {
  for (auto& [thread, q] : TheDesktop().queues) {
    auto& sent = q->sent;
    for (auto it = sent.begin(); it != sent.end();) {
      if (window != nullptr && it->message.hwnd != window) {
        ++it;
        continue;
      }
      it->state->done = true;  // not delivered
      it = sent.erase(it);
    }
  }
  TheDesktop().changed.notify_all();
}

// Queues the message for the window's thread and sleeps until it is answered, cancelled, stopped
// or past the deadline. The deadline is in clock ticks, and a negative one means no limit. Returns
// whether it was delivered. `stop` is called with the lock held. When the window does not exist,
// `*result` is left as it was.
bool SendToThread(HWND window, UINT message, WPARAM wParam, LPARAM lParam, std::function<LRESULT()> action,
                  std::int64_t deadline, LRESULT* result, const std::function<bool()>& stop) {
  // Shared with the queue entry: a receiver that has already taken the message can still write its
  // answer after the sender has given up and returned.
  auto state = std::make_shared<SentState>();
  Guard guard(TheDesktop().lock);
  const Window* w = FindWindow(window);
  if (w == nullptr) return false;
  Queue& q = QueueOf(w->thread);
  q.sent.push_back(SentMessage{Synthesised(window, message, wParam, lParam), std::move(action), state});
  TheDesktop().changed.notify_all();
  while (!state->done && !(stop && stop()) && (deadline < 0 || TickNow() < deadline)) SleepUntil(guard, deadline);
  if (!state->done) {  // given up: taken back, so that a late delivery answers nobody
    for (auto& [thread, queue] : TheDesktop().queues) {
      auto& sent = queue->sent;
      sent.erase(std::remove_if(sent.begin(), sent.end(), [&](const SentMessage& m) { return m.state == state; }),
                 sent.end());
    }
  }
  *result = state->result;
  return state->delivered;
}

// Noted only while a window of the thread lives on (thread ids are never given again): a thread that
// leaves none, or whose last window goes, is forgotten.
void ThreadEnded(DWORD thread) {
  Guard guard(TheDesktop().lock);
  if (ThreadHasWindowsLocked(thread)) TheDesktop().endedThreads.insert(thread);
  TheDesktop().changed.notify_all();  // input held for its windows goes
}

bool ThreadEndedLocked(DWORD thread) { return TheDesktop().endedThreads.count(thread) != 0; }

// Lock held. To be called once the window is out of the window table; before that the thread would
// still count as having a window, and its note would stay.
void WindowGoneLocked(DWORD thread) {
  if (ThreadEndedLocked(thread) && !ThreadHasWindowsLocked(thread)) TheDesktop().endedThreads.erase(thread);
}

long EndedThreadsNoted() {
  Guard guard(TheDesktop().lock);
  return static_cast<long>(TheDesktop().endedThreads.size());
}

void WakeAll() {
  Guard guard(TheDesktop().lock);
  TheDesktop().changed.notify_all();
}

// Lock held. One condition serves the whole desktop, so all waiters are woken and each looks at
// its own queue again.
void PostLocked(Queue& queue, const MSG& message) {
  queue.posted.push_back(message);
  TheDesktop().changed.notify_all();
}

}  // namespace winternal

// Gives out the id at the first call on a thread and also stores it in t_end, so that the end of
// the thread is reported. The first caller gets 0x100, the next new thread 0x104.
DWORD GetCurrentThreadId() {
  if (t_threadId == 0) t_end.thread = t_threadId = g_nextThreadId.fetch_add(kThreadIdStep);
  return t_threadId;
}

namespace {

// One look at the queue without waiting. Sent messages are delivered first, and the look is
// repeated when it came up empty but something was sent meanwhile, or when a press was used up by
// activation.
BOOL Peek(MSG* message, const Filter& filter, UINT remove) {
  for (;;) {
    winternal::DeliverSentMessages();
    MSG m{};
    Found found;
    bool sent = false;
    {
      Guard guard(TheDesktop().lock);
      Queue& q = winternal::CurrentQueue();
      found = Take(q, filter, (remove & PM_REMOVE) != 0, &m);
      // GetMessageTime and GetMessagePos answer from this copy, so a message that was looked at
      // and left in the queue does not change them.
      if (found != Found::None && (remove & PM_REMOVE)) q.last = m;
      sent = !q.sent.empty();  // an input the look dropped may have sent something (a box's activation)
    }
    if (found == Found::None) {
      if (sent) continue;
      return FALSE;
    }
    // Called after the lock is released. On false the press is not handed to the caller, and the
    // search goes on with what follows it.
    if (found == Found::Press && !winternal::MouseActivate(m)) continue;  // eaten by the activation
    if (message != nullptr) *message = m;
    return TRUE;
  }
}

}  // namespace

BOOL PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
  const Filter filter{window, first, last};
  if (Peek(message, filter, remove)) return TRUE;
  // Nothing at all is waiting: what the handled messages changed is complete (a filtered look, in the
  // middle of a handler's work, says nothing of that).
  if (window == nullptr && first == 0 && last == 0) winternal::NotifyPresenterIdle();
  return FALSE;
}

// Gives FALSE for WM_QUIT, TRUE for any other message and -1 for a window that does not exist. The
// handle -1 is a filter value, so it skips that test.
BOOL GetMessageW(MSG* message, HWND window, UINT first, UINT last) {
  if (window != nullptr && window != reinterpret_cast<HWND>(-1) && !IsWindow(window))
    return winternal::Fail(ERROR_INVALID_WINDOW_HANDLE, -1);
  const Filter filter{window, first, last};
  for (;;) {
    if (Peek(message, filter, PM_REMOVE)) return message->message == WM_QUIT ? FALSE : TRUE;
    std::function<void()> hook;
    {
      Guard guard(TheDesktop().lock);
      // The hook is copied under the lock and run outside it, so it may post messages or set
      // another hook while it runs.
      hook = winternal::CurrentQueue().idleHook;
    }
    if (hook) {
      hook();
      // Looks again before sleeping, because the hook may have posted something that would
      // otherwise be announced as idle time.
      if (Peek(message, filter, PM_REMOVE)) return message->message == WM_QUIT ? FALSE : TRUE;
    }
    winternal::NotifyPresenterIdle();
    // Can return for a sent message alone. The loop then delivers it within Peek and goes back to
    // waiting if nothing else has come.
    WaitForMessage(filter);
  }
}

// Runs the hook and reports idle before it looks at the queue, so both happen even if a message is
// already there. It delivers no sent message itself; the next retrieval does.
BOOL WaitMessage() {
  const Filter all{nullptr, 0, 0};
  std::function<void()> hook;
  {
    Guard guard(TheDesktop().lock);
    hook = winternal::CurrentQueue().idleHook;
  }
  if (hook) hook();
  winternal::NotifyPresenterIdle();
  WaitForMessage(all);
  return TRUE;
}

// Turns a key press into WM_CHAR messages, posted behind what the queue already holds. The 'A' key
// without shift posts 'a'. Other messages give FALSE and post nothing.
BOOL TranslateMessage(const MSG* message) {
  if (message == nullptr || message->message != WM_KEYDOWN) return FALSE;
  Guard guard(TheDesktop().lock);
  Queue& q = winternal::CurrentQueue();
  const std::optional<std::u16string>& layout = q.lastKey.layoutText;
  // Text from the keyboard layout counts just for the very press it was recorded with. When that
  // text is empty the key makes no character, and the built-in table is not asked.
  if (layout && SameMessage(q.lastKey.message, *message)) {
    // What the keyboard layout gave for the press, one WM_CHAR per UTF-16 unit (a pair for a
    // character beyond the first plane), as Windows posts them.
    for (const char16_t unit : *layout)
      winternal::PostLocked(q, Synthesised(message->hwnd, WM_CHAR, unit, message->lParam));
    return layout->empty() ? FALSE : TRUE;
  }
  const WCHAR c = CharacterOf(static_cast<UINT>(message->wParam), q);
  if (c == 0) return FALSE;
  winternal::PostLocked(q, Synthesised(message->hwnd, WM_CHAR, c, message->lParam));
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* message) {
  if (message == nullptr) return 0;
  if (message->message == WM_TIMER && message->lParam != 0) {
    // The window may have been destroyed between retrieval and dispatch, so its timer procedure is
    // not called any more. A timer without a window has nothing to test.
    if (message->hwnd != nullptr && !IsWindow(message->hwnd)) return 0;
    reinterpret_cast<TIMERPROC>(message->lParam)(message->hwnd, WM_TIMER, message->wParam, GetTickCount());
    return 0;
  }
  // A thread message has no procedure to go to; the loop has to handle it before dispatching.
  if (message->hwnd == nullptr) return 0;
  return SendMessageW(message->hwnd, message->message, message->wParam, message->lParam);
}

namespace {

// Every top-level window of this process, then every peer process for a registered message.
LRESULT Broadcast(UINT message, WPARAM wParam, LPARAM lParam) {
  // The windows are listed under the lock and sent to without it. Handlers can therefore create or
  // destroy windows, which is why each one is tested again before its turn.
  std::vector<std::pair<HWND, DWORD>> targets;
  {
    Guard guard(TheDesktop().lock);
    for (HWND h : winternal::TopLevelWindows()) targets.emplace_back(h, winternal::FindWindow(h)->thread);
  }
  for (const auto& [window, thread] : targets) {
    if (!IsWindow(window)) continue;
    LRESULT ignored;
    if (thread == GetCurrentThreadId()) SendMessageW(window, message, wParam, lParam);
    else winternal::SendToThread(window, message, wParam, lParam, nullptr, -1, &ignored);
  }
  winternal::BroadcastToPeers(message, wParam, lParam);
  return 0;
}

}  // namespace

// Calls the window procedure on the calling thread, after copying it under the lock and letting
// the lock go. Callers that may address a window of another thread, such as Broadcast, choose
// SendToThread themselves.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == HWND_BROADCAST) return Broadcast(message, wParam, lParam);
  WNDPROC proc;
  DWORD owner;
  {
    Guard guard(TheDesktop().lock);
    const winternal::Window* w = winternal::FindWindow(window);
    if (w == nullptr) return winternal::Fail(ERROR_INVALID_WINDOW_HANDLE, LRESULT{0});
    proc = w->proc;
    owner = w->thread;
  }
  if (owner != GetCurrentThreadId()) winternal::RequireOwner(window, "SendMessageW");
  return proc(window, message, wParam, lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == nullptr) return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
  Guard guard(TheDesktop().lock);
  const winternal::Window* w = winternal::FindWindow(window);
  if (w == nullptr) return winternal::Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  winternal::PostLocked(winternal::QueueOf(w->thread), Synthesised(window, message, wParam, lParam));
  return TRUE;
}

// Another thread can be addressed once it has a queue; until then the call fails. The calling
// thread's own queue is made here if need be.
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  Guard guard(TheDesktop().lock);
  auto& queues = TheDesktop().queues;
  const bool mine = threadId == GetCurrentThreadId();
  if (!mine && queues.count(threadId) == 0) return winternal::Fail(ERROR_INVALID_THREAD_ID, FALSE);
  winternal::PostLocked(winternal::QueueOf(threadId), Synthesised(nullptr, message, wParam, lParam));
  return TRUE;
}

// Sets a flag in place of a queued message, so Take can hold it back behind the waiting messages.
// A second call before retrieval replaces the exit code.
void PostQuitMessage(int exitCode) {
  Guard guard(TheDesktop().lock);
  Queue& q = winternal::CurrentQueue();
  q.quit = true;
  q.quitCode = exitCode;
  TheDesktop().changed.notify_all();
}

DWORD GetMessageTime() {
  Guard guard(TheDesktop().lock);
  return winternal::CurrentQueue().last.time;
}

DWORD GetMessagePos() {
  Guard guard(TheDesktop().lock);
  const POINT pt = winternal::CurrentQueue().last.pt;
  // x goes into the low word and y into the high one: (300, 200) gives 0x00C8012C.
  return static_cast<DWORD>(MAKELPARAM(pt.x, pt.y));
}

// Starts a timer, or restarts the one with the same window and id with a full new period. A window
// has to belong to the calling thread.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  Guard guard(TheDesktop().lock);
  if (window != nullptr) {
    const winternal::Window* w = winternal::FindWindow(window);
    if (w == nullptr) return winternal::Fail(ERROR_INVALID_WINDOW_HANDLE, UINT_PTR{0});
    if (w->thread != GetCurrentThreadId()) return winternal::Fail(ERROR_ACCESS_DENIED, UINT_PTR{0});
  }
  Queue& q = winternal::CurrentQueue();
  auto same = std::find_if(q.timers.begin(), q.timers.end(),
                           [&](const Timer& t) { return t.window == window && t.id == id; });
  // A timer without a window gets a fresh id unless the given id names one of the thread's own, so
  // the caller has to keep the returned value for KillTimer.
  if (window == nullptr && same == q.timers.end()) id = g_nextThreadTimerId.fetch_add(1);
  const std::int64_t ticks = static_cast<std::int64_t>(elapse) * sysclock::kTicksPerMs;
  const Timer timer{window, id, ticks, winternal::TickNow() + ticks, proc};
  if (same != q.timers.end()) *same = timer;
  else q.timers.push_back(timer);
  TheDesktop().changed.notify_all();
  // Zero means failure, so a window timer with id 0 reports 1. It is still stored under 0, and
  // KillTimer needs 0 to find it.
  return window == nullptr || id != 0 ? id : 1;
}

// Searches every queue, so that another thread's timer is refused with a different error from one
// that does not exist. A due timer leaves no queued WM_TIMER behind, because Take makes these from
// the list.
BOOL KillTimer(HWND window, UINT_PTR id) {
  Guard guard(TheDesktop().lock);
  for (auto& [thread, q] : TheDesktop().queues) {
    auto& timers = q->timers;
    const auto it = std::find_if(timers.begin(), timers.end(),
                                 [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it == timers.end()) continue;
    if (q->thread != GetCurrentThreadId()) return winternal::Fail(ERROR_ACCESS_DENIED, FALSE);
    timers.erase(it);
    return TRUE;
  }
  return winternal::Fail(ERROR_INVALID_PARAMETER, FALSE);
}

namespace wwin {

// The hook belongs to the calling thread's queue. An empty function takes it away.
void SetIdleHook(std::function<void()> hook) {
  Guard guard(TheDesktop().lock);
  winternal::CurrentQueue().idleHook = std::move(hook);
}

long LiveTimers() {
  long count = winternal::LiveMultimediaTimers();
  Guard guard(TheDesktop().lock);
  for (const auto& [thread, q] : TheDesktop().queues) count += static_cast<long>(q->timers.size());
  return count;
}

}  // namespace wwin
