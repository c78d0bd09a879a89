#pragma once
// Controls of the window layer for tests, tools and the layers above: the screen and its settings,
// input injection in screen coordinates, the idle hook of message loops, the tick-count origin,
// layered-window content, the presenter that shows windows, live counts and the reset.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "win32/window.h"

namespace wwin {

// ---- the screen and its settings (defaults: 1920 x 1080, work area without a 40-pixel task bar at
// the bottom, keyboard delay 1, speed 31, caret blink 530 ms, double click 500 ms and 4 x 4 pixels,
// drag threshold 2 pixels).
void SetScreenSize(int width, int height);
void SetWorkArea(const RECT& area);
struct Parameters {
  DWORD keyboardDelay = 1;
  DWORD keyboardSpeed = 31;
  UINT caretBlinkMs = 530;
  UINT doubleClickMs = 500;
  int doubleClickWidth = 4;
  int doubleClickHeight = 4;
  // A drag begins once the pointer, its button held, has moved more than this many pixels from the
  // press in either direction. SM_CXDRAG and SM_CYDRAG are the drag rectangle of that one rule, twice
  // it on each side, centred on the press (Windows' 4 x 4 by default).
  int dragThreshold = 2;
  bool nonClientMetricsFail = false;  // SPI_GETNONCLIENTMETRICS answers FALSE
};
void SetParameters(const Parameters& parameters);
// The desktop's drag threshold (a presenter gives its desktop's), held to 0..kMaxDragThreshold; the
// other parameters stay. From any thread.
constexpr int kMaxDragThreshold = 1 << 16;
void SetDragThreshold(int pixels);
// GetTickCount answers `ms` now and counts on from there (so a test can start just before the wrap).
void SetTickCountOrigin(DWORD ms);

// ---- input, in screen coordinates, from any thread -------------------------------------------------
// Input is queued in the order it is made, and each event goes where the state sends it when a thread
// takes it, after every input before it was taken. A mouse event goes to the capture window, else to
// the top-most visible window that was under the point when it was made, else to the one under it now
// (a pixel of a layered window whose alpha is 0 lets it through to what lies below; a disabled window
// takes it and drops it, a press on it activating the modal box that runs over it, as
// InjectWindowActivation does), with client coordinates; a press on a window that is not active first
// sends WM_MOUSEACTIVATE there and activates it unless the answer says not to (MA_*ANDEAT also drops the
// press). Two presses within the double-click time and size on one window of a CS_DBLCLKS class make the
// second a double click. Keys and characters go to the focus window of the foreground window's thread.
enum class Button { Left, Right, Middle };
void InjectMouseMove(int x, int y);
void InjectMouseButton(Button button, bool down, int x, int y);
void InjectMouseWheel(int delta, int x, int y);
void InjectKey(UINT key, bool down);
// A key with the text the keyboard layout gave for the press (empty when it gives none, for a
// function key or a dead key): TranslateMessage posts that text as WM_CHAR, whatever the layer's own
// (US) layout would make of the key.
void InjectKey(UINT key, bool down, const std::u16string& layoutText);
void InjectChar(WCHAR character);
// Another program's window (or the bare desktop) became active: the foreground window is deactivated
// (its thread gets WM_ACTIVATE WA_INACTIVE) and no window of the layer is in the foreground.
void InjectForeignActivation();
// Someone else than the program (the user through a window manager: a task button, Alt+Tab, a click;
// another program) activated a top-level window: on the window's thread, the next time it looks at its
// queue, it becomes the foreground window as SetForegroundWindow makes it (WM_ACTIVATE WA_ACTIVE, the
// keys go to it), unless it is already. A window disabled under a modal box or dialog hands the
// activation to the window of its family that was active last (that box, on its own thread), as a
// press on such a window does; a hidden window takes none. A later activation cancels one not yet
// taken: another program's (InjectForeignActivation), or the program's own of another window (of the
// window it would bring, it fulfils it).
void InjectWindowActivation(HWND window);
// WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION with GCS_RESULTSTR (the text readable through the focus
// window's input context) and WM_IME_ENDCOMPOSITION.
void InjectImeResult(const std::u16string& text);
// Press, move in `steps` and release, as a user drags.
void InjectDrag(POINT from, POINT to, int steps);
void InjectClick(int x, int y, Button button = Button::Left);

// ---- input and placements as a real display reports them, from any thread -------------------------
// A key a display delivered to `window` (the keys were the program's), with its layout's text for a
// press: as InjectKey; while no window of the layer is in the foreground when it is taken (the
// display's activation of that window not yet taken by its thread, which takes it first), to that
// window, or to the box its activation goes to.
void InjectKeyIn(HWND window, UINT key, bool down, const std::u16string& layoutText);
// A key typed in `window` that an input method holds beyond its patience, while later input goes on:
// its place among the input, taken in turn, which decides where the key would go, as for a key typed
// then. The method's answers for it, however late (InjectLateKeyIn), go there, whatever was clicked
// or activated since. Returns the place's number.
std::uint64_t HoldKeyPlace(HWND window);
// The input method's answer (a key, with its text) for the key held at `place`: to where the place
// went, or, while the input before the place is not yet taken, in its turn just before it.
void InjectLateKeyIn(std::uint64_t place, UINT key, bool down, const std::u16string& layoutText);
// The input method answers no more for the key held at `place`.
void DropKeyPlace(std::uint64_t place);
// A key a display says is up whose release the layer never saw (it came while another program had
// the keyboard): up again in the key state (every thread's too), without a message, as Windows keeps
// the state of a key released in another program; its next press is a new press, not a repeat.
void InjectKeyReleasedElsewhere(UINT key);
// A mouse event that arrived in `window` at its `client` point while the pointer is at `screen` (a
// display whose window manager may have moved the window without the program knowing yet): it goes to
// the capture window when taken (at `screen` in its own coordinates), else to `window` at `client`
// unless a transparent pixel there lets it through (then, as when a window is hidden or gone, the
// screen point decides as above). A disabled window takes it and drops it (a press brings its box
// forward).
void InjectMouseMoveIn(HWND window, POINT client, POINT screen);
void InjectMouseButtonIn(HWND window, Button button, bool down, POINT client, POINT screen);
void InjectMouseWheelIn(HWND window, int delta, POINT client, POINT screen);
// Someone else than the program (a window manager, the user dragging its frame) moved a top-level
// window's top-left corner there: on the window's thread, the next time it looks at its queue, the
// window moves as a move by the user does (WM_MOVE, the presenter hears of it). Only the latest
// placement not yet taken counts, a minimised window takes none, and one the program moves itself
// meanwhile keeps the program's place.
void InjectWindowPlacement(HWND window, POINT topLeft);
// Someone else (a window manager, a taskbar) minimised (`iconic`) or restored a top-level window: on
// the window's thread, the next time it looks at its queue, the window gets WM_SYSCOMMAND SC_MINIMIZE
// or SC_RESTORE, as from the Windows taskbar, unless it is in that state already. Only the latest
// state not yet taken counts.
void InjectWindowState(HWND window, bool iconic);

// ---- message loops ---------------------------------------------------------------------------------
// Called by GetMessage and WaitMessage on the calling thread each time its queue has nothing to give
// and it would block: the place where a test injects its next input inside a modal loop. An empty
// function removes the hook.
void SetIdleHook(std::function<void()> hook);

// ---- layered windows and showing them --------------------------------------------------------------
// The drawing layer's UpdateLayeredWindow: premultiplied 0xAARRGGBB pixels, top row first; the window
// is moved and sized to `rect` (screen coordinates) when it is not null.
BOOL SetLayeredContent(HWND window, const RECT* rect, int width, int height, std::vector<std::uint32_t> pixels,
                       BYTE constantAlpha);
// What a plain (not layered) window painted (EndPaint of the drawing layer): its content as the
// compositor and the presenters show it. FALSE for a layered window, whose content comes only from
// SetLayeredContent.
BOOL SetWindowContent(HWND window, int width, int height, std::vector<std::uint32_t> pixels);
struct WindowPicture {
  HWND window = nullptr;
  bool visible = false;
  bool iconic = false;  // minimised and not hidden: an icon of the taskbar (not visible then)
  RECT rect{};  // screen coordinates
  std::u16string title;
  std::u16string className;
  HWND owner = nullptr;
  bool ownerEnabled = true;  // false while a modal dialog of the owner runs
  DWORD exStyle = 0;
  bool foreground = false;
  bool layered = false;
  BYTE constantAlpha = 255;
  int width = 0;  // of the content (0 when none was given or painted yet)
  int height = 0;
  std::vector<std::uint32_t> pixels;
  HICON icon = nullptr;  // its own (big, else small), else its owner's; null when none of them has one
};
// One window (false when it is not a window), and the visible windows from the bottom to the top.
bool PictureOf(HWND window, WindowPicture* picture);
std::vector<WindowPicture> VisibleWindows();
// The shown top-level windows, top first (no pictures taken).
std::vector<HWND> StackingOrder();

// Shows windows somewhere (the X11 presenter). It hears of every change of a top-level window's
// visibility, place, size, caption, icon, content or existence, on the thread that made it, outside the
// layer's lock; it reads the window's state with PictureOf.
class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual void WindowChanged(HWND window) = 0;
  // The foreground window changed (null: none of the layer's); from the thread that activated.
  virtual void ForegroundChanged(HWND) {}
  // The calling thread's queue has nothing more to give: it is about to wait for messages, or a look
  // at its whole queue found none. What the messages it handled changed of its windows is complete
  // now, as Windows paints only then.
  virtual void QueueIdle() {}
};
// Null removes it. The caller keeps it alive while it is set.
void SetPresenter(Presenter* presenter);
// Whether the desktop shows windows with their transparency (default yes: the headless compositor
// does; on an X display only while a compositing manager runs). DwmIsCompositionEnabled answers it; a
// change posts WM_DWMCOMPOSITIONCHANGED to every top-level window.
void SetComposition(bool enabled);

// ---- live objects and reset ------------------------------------------------------------------------
// Threads asleep in a wait or Sleep with a time-out (a test moves the clock once they are).
long TimedWaits();
long TimedWaitsOf(DWORD thread);  // those of one thread
// Threads made by CreateThread that have neither come to their first wait (of any kind: on objects, a
// Sleep, the message queue) nor ended: until they have, they have not read the clock for their first
// time-out, and a test that moves it would pass them by.
long StartingThreads();
long LiveWindows();
long LiveTimers();  // window and multimedia timers
// Input events made that no thread has taken yet, of one message (0: all); a test holds its thread
// busy while input comes.
long InputWaiting(UINT message = 0);
// One line per kind of object still alive; empty when none is.
std::string LiveReport();
// Forgets every window, timer, queue and sync object without messages, puts every setting back.
void Reset();

}  // namespace wwin
