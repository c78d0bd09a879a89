#pragma once
// What the presenter's parts share: the connection, the X windows that show the layer's windows, the
// icons docked in the desktop's system tray, the icon's tip, and the event thread.
//
// Every X call on the connection is made with the presenter's lock held, through `Locked`: a request
// that waits for a reply may read events off the connection into Xlib's queue, where the connection no
// longer signals them, so whoever leaves the lock with events queued wakes the event thread, which
// otherwise sleeps in poll until the server sends something. No request to another program that could
// wait for its answer is made there: the input-method server has a connection of its own.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "input_server.h"
#include "pictures.h"
#include "win32/desktop.h"
#include "win32/icon.h"
#include "win32/shell.h"
#include "x11/presenter.h"

namespace wx11 {

// WM_CLASS: the instance name (also the X name of a window without a caption) and the class.
constexpr const char* kInstanceName = "lumet";
constexpr const char* kClassName = "Lumet";

using Clock = std::chrono::steady_clock;

// How long at most the events after a press on a window of ours wait for the press's own event while
// another client's grab holds the pointer (a window manager lets a click go once it focused the
// window; one that keeps the press, as for a drag, ends its grab with the drag), and how often the
// grab is looked at meanwhile, besides each event that comes.
inline constexpr auto kPressPatience = std::chrono::seconds(1);
inline constexpr auto kGrabLook = std::chrono::milliseconds(10);

// The state of an X window as the presenter asked for it, or as the window manager put it since (and
// the layer was told): unmapped (or withdrawn), mapped, or iconified by the window manager.
enum class XState { Unmapped, Normal, Iconic };

// A key with what it types: its keysym without modifiers (which key it is), the keysym the layout
// gives, and for a press its text in UTF-8.
struct TypedKey {
  XKeyEvent key{};
  KeySym base = NoSymbol;
  KeySym sym = NoSymbol;
  std::string text;
};

// A layer window shown as an X window.
struct Shown {
  Window window = 0;
  XIC input = nullptr;  // its context of Xlib's own input method
  bool managed = false;  // the window manager's (not override-redirect)
  // A window manager keeps it: it gave the window a WM_STATE (Normal or Iconic) and has not let it go
  // since (withdrawn, the state deleted, or the window given back to the root).
  bool kept = false;
  // A window manager put it in a frame of its own (its parent is no longer the root): the manager maps
  // it, maybe before its frame, whose map makes it viewable.
  bool framed = false;
  bool skipTaskbar = false;  // mapped from the withdrawn state with _NET_WM_STATE_SKIP_TASKBAR
  bool taskbar = false;  // the program's own taskbar
  XState state = XState::Unmapped;
  bool viewable = false;  // the server mapped it (its MapNotify came, not yet followed by its UnmapNotify)
  unsigned long stateSerial = 0;    // the request that last asked for a state
  bool named = false;
  std::u16string title;
  bool iconGiven = false;
  HICON icon = nullptr;  // the layer's icon last given (null: the program's)
  RECT layer{};          // the layer's rectangle as last shown
  POINT place{};         // where the server has the window (as we asked, or as it reported)
  unsigned long moveSerial = 0;     // the request that last moved or sized it
  std::deque<POINT> placements;     // placements by the window manager the layer has not shown back yet
  std::vector<unsigned char> shape;  // the mask last given to the shape extension
  // The content last given (the window's background: the server paints it wherever it exposes the window).
  std::vector<std::uint32_t> content;
  int contentWidth = 0;
  int contentHeight = 0;
  unsigned long frames = 0;  // new contents put
};

// An icon of the notification area docked in the desktop's system tray.
struct DockedIcon {
  HWND owner = nullptr;  // the icon's window and id in the layer's notification area
  UINT id = 0;
  Window window = 0;
  int width = 0;
  int height = 0;
  wicon::Image image;
  std::u16string tip;
  std::vector<unsigned char> shape;
};

// Which notification icon the pointer rests on (the window and id of the layer's icon).
struct TipTarget {
  HWND owner = nullptr;
  UINT id = 0;
  bool operator==(const TipTarget& other) const { return owner == other.owner && id == other.id; }
  bool Empty() const { return owner == nullptr; }
};

// Where a button was pressed or released, as the pointer's device told it when it was made (the server
// gives a press or release a grab held back with the place the pointer has when the grab lets it go).
struct ButtonMade {
  int type = 0;  // ButtonPress or ButtonRelease
  Time time = 0;
  POINT screen{};
};

struct State;

// The presenter's lock: on leaving it, events Xlib queued meanwhile wake the event thread.
class Locked {
 public:
  explicit Locked(State& state);
  ~Locked();
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  State& state_;
  std::unique_lock<std::mutex> guard_;
};

// The layer's icons, handed to the desktop's system tray while one runs.
class TrayHost : public wshell::IconHost {
 public:
  explicit TrayHost(State& state) : state_(state) {}
  void IconsChanged() override;

 private:
  State& state_;
};

struct State {
  Display* display = nullptr;
  Window root = 0;
  int screen = 0;
  XVisualInfo visual{};  // 32-bit ARGB
  Colormap colormap = 0;
  // The input methods (input_method.cpp): Xlib's own, which gives the keys their text where no
  // input-method server takes them, and the user's server (XMODIFIERS), on its own thread.
  XIM im = nullptr;
  std::unique_ptr<InputServer> inputServer;
  bool compositor = false;     // a compositing manager blends the ARGB windows (_NET_WM_CM_S<screen> owned)
  Atom compositorAtom = 0;
  int fixesEvent = -1;         // the XFixes extension's first event (-1 without it): the owner followed
  // The desktop's settings manager (_XSETTINGS_S<screen>), its window and property (xsettings.cpp).
  Atom settingsAtom = 0;
  Atom settingsProperty = 0;
  Window settingsOwner = 0;
  int inputOpcode = -1;        // the input extension's (-1 without it): the devices' own presses
  std::vector<int> pointerDevices;  // the slave pointer devices, whose own presses our windows hear of
  bool shape = false;          // the shape extension is there
  std::optional<PictureUploader> uploader;
  std::mutex lock;             // every X call of the presenter; through Locked
  std::map<HWND, Shown> shown;
  std::set<HWND> changed;      // windows whose change is shown at their thread's next idle moment
  HWND focusWanted = nullptr;  // the foreground window, focused once it is mapped
  // The X window the presenter last gave the focus to, until the focus leaves the program or comes to
  // one of its windows from outside: its FocusIn is the layer's own, even when it arrives after the
  // foreground window changed again.
  Window focusGiven = 0;
  // The X window of ours the server's focus is in, as the focus events taken so far report it (0 while
  // it is elsewhere: another client's window, the root, PointerRoot); and the one that takes the keys
  // because the pointer is in it while the focus is on the root or PointerRoot.
  Window focused = 0;
  Window pointerFocus = 0;
  // The server's time of the user's last press (a key's or a button's) in a window of ours: what the
  // window it happened in, and a window the program opens or activates, tell the window manager
  // (_NET_WM_USER_TIME), whose prevention of focus stealing lets a window opened by the user's action
  // have the focus and keeps another program's from taking it while the user works in ours.
  Time userTime = CurrentTime;
  // Where the server's focus was when the presenter gave it to a popup of ours (a window no window
  // manager keeps: a menu, a drop list, the notification icon's popup) from a window that is none:
  // the focus goes back there when the popup is left with no window of the program after it.
  Window focusBeforePopups = 0;
  // The event thread's: the window of ours that takes presses (a layer window's, a docked icon) the
  // pointer is in, as the crossing events taken so far tell, in the order the server sent them with
  // the presses; 0 outside.
  Window pointerIn = 0;
  // A press on a window of ours the server told of (its raw event) whose own event has not come yet
  // (another client's grab may hold it), and the events that came since, which wait for it until it
  // comes or no other client holds the pointer any more, at most until `pressDeadline` (order.cpp).
  // How many presses were waited for, and how many waits the patience ended with the pointer still
  // held (for tests).
  std::optional<Time> pressAwaited;
  Clock::time_point pressDeadline{};
  std::deque<XEvent> heldBehindPress;
  std::atomic<unsigned long> pressesAwaited{0};
  std::atomic<unsigned long> pressWaitsGivenUp{0};
  // The event thread's: the last presses and releases the pointer's devices made, where they made them,
  // and how many releases still to be made belong to presses a window manager kept.
  std::deque<ButtonMade> buttonsMade;
  int releasesKept = 0;
  // The keys pressed in the program's windows whose release it has not seen (key code, virtual key;
  // the event thread's).
  std::map<unsigned, UINT> keysDown;
  // The event thread's own: the places of the keys the input-method server may still speak of, by
  // their number.
  std::map<std::uint64_t, std::uint64_t> keyPlaces;
  // The event thread.
  std::thread events;
  int wake[2] = {-1, -1};
  std::atomic<bool> stopping{false};
  std::atomic<bool> sleepsWithoutTimeout{false};  // its last wait had no time-out
  // The desktop's system tray (0 when none runs) and the icons docked there.
  Atom trayAtom = 0;
  Window tray = 0;
  Visual* trayVisual = nullptr;  // the visual the tray asks icons to use, null for the screen's own
  int trayDepth = 0;
  Colormap trayColormap = 0;
  std::vector<DockedIcon> docked;
  TrayHost trayHost{*this};
  bool hosting = false;  // the layer's icons are handed to the tray
  // The notification icon's tip.
  TipTarget tipTarget;
  Clock::time_point tipDue{};
  Window tip = 0;

  ~State();
  Atom Intern(const char* name) { return XInternAtom(display, name, False); }
  void Wake();
  // Ends the event thread (once).
  void StopEvents();

  // What a desktop reads of any X window of ours (presenter.cpp), lock held: WM_CLASS, and the window
  // type when one is given; its name (WM_NAME, _NET_WM_NAME).
  void DescribeWindowLocked(Window x, const char* type);
  void NameWindowLocked(Window x, const std::string& name);
  // The window's shape of `kind` (bounding or input): the pixels the mask keeps, as runs per row; the
  // mask is kept as the one last given (`given`, which callers compare a new mask with).
  void ShapeLocked(Window x, int kind, std::vector<unsigned char> mask, int width, int height,
                   std::vector<unsigned char>* given);

  // Windows (presenter.cpp), lock held.
  HWND WindowOfLocked(Window x) const;
  void ShowLocked(HWND window, const wwin::WindowPicture* picture);
  Shown& EnsureLocked(HWND window, const wwin::WindowPicture& p);
  void DescribeLocked(const Shown& s, const wwin::WindowPicture& p);
  void SkipTaskbarLocked(const Shown& s);
  void LimitSizeLocked(const Shown& s, const RECT& rect);
  void NameLocked(Shown& s, const std::u16string& title);
  void IconLocked(Shown& s, HICON icon);
  void PlaceLocked(Shown& s, const RECT& rect);
  void AskLocked(Shown& s, XState state);
  void UploadLocked(Shown& s, const wwin::WindowPicture& p, const RECT* place);
  void RestackLocked(const std::vector<HWND>& order, bool raise);
  bool RaisesLocked(HWND window) const;
  bool PopupLocked(Window x) const;
  void FocusLocked(bool justMapped = false);
  bool ManagerActivatesLocked();
  void AskActivationLocked(const Shown& s);
  void UserActedLocked(Window x);
  void StampUserTimeLocked(const Shown& s);
  void ReturnFocusLocked(Time time);

  // The input methods (input_method.cpp): opened at start, closed at the end; every window's input
  // contexts.
  void StartInputMethodLocked();
  void DropInputMethodLocked();
  void DropInputContextLocked(Shown& s);
  void MakeInputContextLocked(Shown& s);

  // Events in the order they were made (order.cpp), on the event thread: each event read is delivered;
  // one that comes after a press on a window of ours whose own event has not come yet waits for it.
  std::vector<XEvent> ReadQueued();
  bool NoteDeviceButtonLocked(const XGenericEventCookie& cookie);
  void PlaceMadeAt(XButtonEvent* e);
  void ForgetPressMade(Time press);
  void Deliver(const XEvent& e);
  void AwaitPress(Time time);
  void DeliverHeld();
  void LookAtPressGrab();
  bool PointerHeldElsewhereLocked(Time press);

  // Events (events.cpp), on the event thread.
  void Run();
  void Translate(const XEvent& e);
  void TranslatePointer(const XEvent& e);
  void TypeKey(const XKeyEvent& key);
  void TypeServed(std::vector<Served> served);
  void TranslateKey(const Served& served);
  void HoldPlace(Window window, std::uint64_t ticket);
  void DropPlaces(std::uint64_t finished);
  bool TypedLocked(HWND hwnd, const Served& served, TypedKey* typed);
  void InjectTyped(HWND hwnd, const TypedKey& typed, std::optional<std::uint64_t> place);
  void OnConfigure(const XConfigureEvent& e);
  void OnWindowState(const XPropertyEvent& e);
  void TrackFocus(const XFocusChangeEvent& e);
  void TrackPointer(const XCrossingEvent& e);
  void FollowPointerFocus(const XCrossingEvent& e);
  void OnFocusIn(Window gained);
  void OnReparent(const XReparentEvent& e);
  void OnMap(const XMapEvent& e);
  void OnUnmap(const XUnmapEvent& e);
  void OnFocusOut(Window lost);
  bool OursLocked(Window x);
  Window PointerWindowLocked();
  Window KeysWindowLocked();
  bool PopupHasFocusLocked();
  void OnRawPress(Time time);
  void FindPointerDevicesLocked();
  void SelectDeviceButtonsLocked(Window x);
  void FollowPointerDevicesLocked();
  void OnKeymap(const XKeymapEvent& e);
  void FollowCompositor();
  // The settings manager's drag threshold to the window layer (else the desktop's 8 pixels), at start
  // and whenever its owner or its settings change (xsettings.cpp).
  void FollowSettings();
  int PollTimeout();

  // The desktop's system tray and work area (tray.cpp).
  void FindTray();
  void AdoptTray(Window manager);
  void DropTray();
  void SyncIcons();
  void DockLocked(const wshell::Icon& icon);
  void UndockAllLocked();
  DockedIcon* DockedLocked(Window x);
  void DrawIconLocked(DockedIcon& icon);
  void OnIconExposed(const XExposeEvent& e);
  void PlaceDockedIcon(const DockedIcon& icon, POINT screen, POINT client);
  void ReadWorkArea();

  // The icon's tip (tip.cpp), on the event thread.
  void TrackTip(const TipTarget& target);
  void ShowTip();
  void HideTipLocked();
};

// Which pixels of premultiplied content a window keeps: without a compositor those at least half
// covered, with one (for the pointer only) those not fully transparent.
bool Kept(std::uint32_t pixel, bool compositor);
// A premultiplied pixel as it shows without a compositor: its straight colour, opaque (0 when less
// than half covered).
std::uint32_t OpaquePixel(std::uint32_t pixel);
// The kept pixels of a mask, as rectangles of one row each, for the shape extension.
std::vector<XRectangle> Runs(const std::vector<unsigned char>& mask, int width, int height);
// The integer setting of that name in an _XSETTINGS_SETTINGS property; none when the property holds
// no such integer or does not hold what its counts and lengths say (xsettings.cpp).
std::optional<int> IntegerSetting(const std::vector<unsigned char>& property, const std::string& name);
// The first `count` 32-bit items of a window's property of that type; empty when it is not there.
std::vector<long> PropertyItems(Display* display, Window window, Atom property, Atom type, long count);

}  // namespace wx11
