#pragma once
// The state of the window layer: one lock over windows, queues, timers and waitable objects, and one
// condition every blocked thread sleeps on. Window procedures and hooks are never called with the
// lock held.

#include <array>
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
#include <vector>

#include "win32/desktop.h"
#include "win32/window.h"

namespace winternal {

struct Layered {
  bool set = false;
  int width = 0;
  int height = 0;
  BYTE alpha = 255;
  std::vector<std::uint32_t> pixels;
};

struct Window {
  HWND handle = nullptr;
  DWORD thread = 0;
  std::u16string className;
  UINT classStyle = 0;
  HCURSOR classCursor = nullptr;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND owner = nullptr;
  RECT rect{};
  std::u16string text;
  LONG_PTR userData = 0;
  std::array<LONG_PTR, 3> dialogLongs{};  // DWLP_MSGRESULT, DWLP_DLGPROC, DWLP_USER
  bool dialog = false;
  bool dialogEnded = false;
  LONG_PTR dialogResult = 0;
  bool destroying = false;
  bool hasUpdate = false;
  RECT update{};
  Layered layered;
  RECT restore{};                    // where an iconic window goes back to
  std::array<HICON, 2> icons{};      // ICON_SMALL, ICON_BIG
  HWND parent = nullptr;             // child windows (the shell's own) only; they are not in the z-order
  std::optional<POINT> outsidePlace;  // a placement by someone else, not yet taken by the window's thread
  std::optional<bool> outsideIconic;  // a minimise (true) or restore by someone else, not yet taken
  bool outsideActivation = false;     // an activation by someone else, not yet taken
  // On a window that no window owns: the window of its family (itself and the windows it owns,
  // directly or not) that was active last, the box an activation of a disabled member goes to.
  HWND lastActive = nullptr;
};

// A message sent from another thread: delivered by the receiving thread when it next looks at its
// queue (PeekMessage, GetMessage), before its posted messages, as Windows delivers sent messages.
struct SentState {
  bool done = false;       // delivered, or given up because the window went away
  bool delivered = false;
  LRESULT result = 0;
};
struct SentMessage {
  MSG message;
  std::function<LRESULT()> action;  // run instead of the window procedure when set
  std::shared_ptr<SentState> state;
};

struct Timer {
  HWND window;
  UINT_PTR id;
  std::int64_t elapse;  // clock ticks
  std::int64_t due;
  TIMERPROC proc;
};

// An input message; a key press may carry the text the keyboard layout gave for it (none: the layer's
// own layout decides), which TranslateMessage posts as WM_CHAR.
struct InputMessage {
  MSG message;
  std::optional<std::u16string> layoutText;
};

// An input event as the user made it, in the desktop's one input queue. Where it goes is decided when
// a thread takes it, after every input before it was taken, as focus, capture and activation stand
// then (input.cpp): a click's activation, focus or capture is in effect for the input after it however
// late its thread handles the click.
struct RawInput {
  enum class Kind {
    Pointer,  // to the capture window, else the window under the point (`window`, at `client`, first)
    Key,      // to the focus window of the foreground window's thread (`window`: where a display had it)
    KeyTo,    // to `window` itself (an input method's late answer, after its key's place was taken)
    Place,    // none: where the late answers for a key an input method holds go (`window`: as for a key)
    Into,     // to `window` itself at `client` (the shell's own notification icons)
  };
  Kind kind = Kind::Pointer;
  MSG message{};  // everything but the window (and, for the pointer, the point within it)
  HWND window = nullptr;
  POINT client{};
  std::optional<std::u16string> text;  // a key press's layout text; an input-method result
  std::int64_t tick = 0;  // the clock when it was made (double clicks)
  std::uint64_t place = 0;  // a Place's number
  std::uint64_t order = 0;  // its place among all the input made
  // Where it goes, fixed once another thread went past it (it stays its thread's, wherever the input
  // taken after it leaves focus and activation).
  std::optional<MSG> fixed;
};

struct Queue {
  DWORD thread = 0;
  std::deque<SentMessage> sent;
  std::deque<MSG> posted;
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  std::function<void()> idleHook;
  bool waitingForMessages = false;
  HWND active = nullptr;
  HWND focus = nullptr;
  std::array<BYTE, 256> keys{};  // as of the last input message retrieved
  MSG last{};                    // the last message retrieved (time and position)
  InputMessage lastKey{};        // the last key press retrieved, with its layout text
  bool hasCursor = false;        // a mouse message was retrieved: where the pointer was then
  POINT cursor{};
  std::u16string imeResult;
};

struct Desktop {
  std::mutex lock;
  std::condition_variable changed;  // any queue, object or the clock changed
  std::condition_variable timedWaitBegun;  // a thread began a timed wait (what a clock waker waits for)
  std::map<std::uintptr_t, std::unique_ptr<Window>> windows;
  std::vector<HWND> zorder;  // visible or not, top first
  std::map<DWORD, std::unique_ptr<Queue>> queues;
  HWND foreground = nullptr;
  HWND capture = nullptr;
  POINT cursorPos{};
  HCURSOR cursor = nullptr;
  std::array<BYTE, 256> asyncKeys{};
  std::deque<RawInput> input;  // every thread's, in the order it was made
  std::map<std::uint64_t, HWND> places;  // the key places taken: where their late answers go
  std::uint64_t lastPlace = 0;
  std::uint64_t lastOrder = 0;  // the last input's `order`
  // The window a press just taken activates while its thread asks the window (WM_MOUSEACTIVATE): the
  // keys behind the press go to it meanwhile. The order of the last press whose activation was decided:
  // an earlier press taken after it activates nothing.
  HWND activating = nullptr;
  std::uint64_t activationOrder = 0;
  std::set<DWORD> endedThreads;  // threads that ended whose windows live on, taking no input
  // The last press taken, for double clicks.
  HWND lastPressWindow = nullptr;
  UINT lastPressMessage = 0;
  POINT lastPressPoint{};
  std::int64_t lastPressTime = -1;
  wwin::Presenter* presenter = nullptr;
  bool composition = true;  // windows show with their transparency (a compositing manager runs)
};

Desktop& TheDesktop();
using Guard = std::unique_lock<std::mutex>;

// Lock held for all of these.
Window* FindWindow(HWND handle);
Queue& QueueOf(DWORD thread);
Queue& CurrentQueue();
void PostLocked(Queue& queue, const MSG& message);
std::int64_t TickNow();
DWORD MessageTime();

// Stops the process when the calling thread does not own the window (an existing one).
void RequireOwner(HWND window, const char* call);
[[noreturn]] void Abort(const char* what);

// Tells the presenter of a change, or that the calling thread's queue is idle (lock not held).
void NotifyPresenter(HWND window);
void NotifyPresenterOfForeground(HWND foreground);
void NotifyPresenterIdle();

// Lock held. Whether the window is visible and not iconic (what pictures and input see).
bool IsShown(const Window& w);
// Lock held. The top-level windows, topmost first.
std::vector<HWND> TopLevelWindows();
// A child window of one of the shell's own windows (not in the z-order, never shown by itself), at
// `rect` in screen coordinates, with DefWindowProcW as its procedure.
HWND CreateChildWindow(HWND parent, const std::u16string& className, const std::u16string& title, const RECT& rect);

// Sends a message to a window of another thread (or runs `action` there) and waits on the shared
// clock until the receiving thread delivered it, the window went away or `deadline` (clock ticks, -1:
// none) passed; `stop`, when given, is checked on every wake-up. False when it was not delivered.
bool SendToThread(HWND window, UINT message, WPARAM wParam, LPARAM lParam, std::function<LRESULT()> action,
                  std::int64_t deadline, LRESULT* result, const std::function<bool()>& stop = nullptr);
// Delivers the messages sent to the calling thread (lock not held).
void DeliverSentMessages();
// Lock held. Runs `action` on the window's thread the next time it looks at its queue, as a message
// sent to the window whose sender does not wait (dropped when the window goes first).
void QueueActionLocked(HWND window, std::function<void()> action);
// Lock held. The calling thread has come to a wait of any kind (or to its end): a thread CreateThread
// made counts as starting no more (wwin::StartingThreads).
void EndStarting();
// Lock held. Sleeps on the desktop's condition until woken or `deadline` passed, registered as a
// timed waiter so that advancing the clock returns after it woke.
void SleepUntil(Guard& guard, std::int64_t deadline);
// The same registration for a thread that waits on something else (a socket), lock not held.
void AddTimedWaiter(std::int64_t deadline);
void RemoveTimedWaiter(std::int64_t deadline);
// Lock held. Marks every sent message of the window (or of every window: null) as not delivered.
void CancelSentMessages(HWND window);

// The peer processes (peer.cpp): the listener starts with the first window; the broadcast's and the
// foreign windows' share.
void StartPeerListener();
void StopPeerListener();
LRESULT BroadcastToPeers(UINT message, WPARAM wParam, LPARAM lParam);
HWND FindPeerWindow(const std::u16string& title);
bool IsForeignWindow(HWND window);
BOOL SetForeignWindowPos(HWND window, HWND insertAfter, UINT flags);
void ResetPeers();
// The session folder's cross-process lock of a named mutex (session.cpp): the open lock file when
// this process took it, -1 when another process holds it, -2 when there is no usable session folder.
int LockNamedMutex(const std::u16string& name);
// The name a registered message number stands for (upper-cased), or empty; and back (0 when the
// name was never registered here).
std::u16string RegisteredMessageName(UINT message);
UINT FindRegisteredMessage(const std::u16string& name);

// Activation and focus, on the window's thread (the old foreground window's thread is posted to).
void ActivateWindow(HWND window, WPARAM how);
// Lock held. Someone else than the program (the user through a window manager, a click on a disabled
// window) activates the window: its thread takes it the next time it looks at its queue; only the
// first not yet taken queues the taking, and another program's activation cancels it.
void ActivateFromOutsideLocked(HWND window);
// The window hid: were it the window of its family active last (a popup of a box), the window it was
// opened over, while shown and enabled, is (the box), which an activation of a disabled window of the
// family reaches.
void WindowHidden(HWND window);
void ForgetWindowInputState(HWND window);
// The caption-drag move loop (DefWindowProc of WM_SYSCOMMAND SC_MOVE), from the cursor's screen
// position `start`.
void RunMoveLoop(HWND window, POINT start);
// The settings of the desktop.
wwin::Parameters CurrentParameters();
// The clock hooks of the window layer.
void OnClockTick(std::int64_t now);
void WakeAll();
// Mouse activation of a press retrieved from the queue (Found::Press); false when the press is eaten.
// Ends the press's activation for the routing of the input behind it either way.
bool MouseActivate(const MSG& press);
// The calling thread ends: input for its windows goes with it (lock not held).
void ThreadEnded(DWORD thread);
// Lock held. Whether the thread ended (while a window of it lives on).
bool ThreadEndedLocked(DWORD thread);
// Lock held. A window of the thread went: the thread's end is forgotten with its last window.
void WindowGoneLocked(DWORD thread);
// Lock held. Adds an input event to the desktop's input queue (a move after a move of the same window
// and buttons replaces it) and wakes the threads.
void QueueInputLocked(RawInput input);
// A key's place among the input (see wwin::HoldKeyPlace), an answer for it, and its end.
std::uint64_t HoldPlaceLocked(HWND window);
void QueueAnswerLocked(std::uint64_t place, RawInput answer);
void DropPlaceLocked(std::uint64_t place);
// Lock held. The next input event of the desktop's queue that is the thread's and passes `matches`, as
// the message it becomes now (input before it that goes nowhere, or to a thread that ended, is
// dropped); None when there is none. Input for another thread's window before it keeps its place for
// that thread, routed as the input before it leaves things (a click another thread has not taken yet
// activates its window for the keys after it). With `remove` it is taken: the thread's key state, last
// key and input-method result follow it; Press: a press whose activation is to be asked
// (MouseActivate), the input behind it going to the window it activates meanwhile.
enum class Found { None, Message, Press };
Found TakeInputLocked(Queue& q, const std::function<bool(const MSG&)>& matches, bool remove, MSG* out);
// Lock held. The top-most window that takes the mouse at the screen point, or null.
HWND WindowAtLocked(POINT pt);
// Lock held. The window keys go to now: the focus window of the foreground window's thread; while no
// window of the layer is in the foreground, the window a display delivered the key to (`arrived`, or
// the box its activation goes to). Null when none. The same with `foreground` in the foreground.
const Window* KeyTargetLocked(HWND arrived);
const Window* KeyTargetLocked(HWND arrived, HWND foreground);
// Lock held. The window's place in the queue goes: input that arrived in it is routed by its point.
void ForgetInputOfLocked(HWND window);
// A button pressed or released on `target` itself, shown or not (the shell's icons in a notification
// area of the desktop's own): the button's state follows and the message is queued (lock not held).
void InjectButtonInto(HWND target, wwin::Button button, bool down, POINT client, POINT screen);
// One of the shell's own windows shown or hidden, or placed, without messages (they belong to the
// desktop, not the program); the presenter hears of it and the window's thread wakes to show it.
void SetShellWindowShown(HWND window, bool shown);
void SetShellWindowRect(HWND window, const RECT& rect);
// Default handling of the input-method messages.
bool DefaultImeHandling(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// For the layer's tests and reset.
void ResetWindows();
void ResetSync();
void ResetMultimediaTimers();
long LiveThreads();
long EndedThreadsNoted();  // ended threads a window of which lives on
long LiveSyncObjects();
long LiveCriticalSections();
long LiveMultimediaTimers();
long LiveGlobalBlocks();
void ResetClipboard();
// Waiters with a deadline, for the clock hook: registered while they sleep.
void WaitTimedServed(std::int64_t now, Guard& guard);
// Lock held. The timed waits one thread sleeps in (registering one notifies timedWaitBegun).
long TimedWaitsOf(DWORD thread);
void ServeMultimediaTimers(std::int64_t now);

}  // namespace winternal
