// The presenter under window managers. The window-manager table runs under openbox, icewm (with its
// own taskbar), fluxbox (which owns no WM_S<screen>) and a minimal manager of the tests' own (which owns
// none and frames nothing; also giving a window its state only a while after the map, as a manager on
// a busy machine may), each started once for its suite's tests: a window the manager moves,
// iconified and restored by the manager, the taskbar's command or the program, the windows' icons and
// which the taskbar lists, the focus going to another program and coming back, a press on the bare
// desktop, every kind of popup closing when the program is left, the active window gone, a window
// taller than the work area. Then a played manager whose
// states are followed as they come, and window managers that start and end while the program runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "Fixture.h"
#include "MinimalWindowManager.h"
#include "win32/icon.h"

// Last: Xlib defines names (Status, None, ...) that the other layers use.
#include <X11/keysym.h>

namespace {

using namespace x11test;

// The table's window managers: a desktop's, or the minimal one of the tests (also one that gives a
// window its state only a while after it mapped it); and the desktops' that focus no window they map.
enum class Manager {
  Openbox,
  Icewm,
  Fluxbox,
  Minimal,
  IcewmFocusingNoNewWindow,
  FluxboxFocusingNoNewWindow,
  MinimalWithLateStates
};
struct ManagerRow {
  Manager manager;
  WindowManagerKind kind;  // of a desktop's
  const char* name;
};
constexpr ManagerRow kManagerRows[] = {
    {Manager::Openbox, WindowManagerKind::Openbox, "openbox"},
    {Manager::Icewm, WindowManagerKind::Icewm, "icewm"},
    {Manager::Fluxbox, WindowManagerKind::Fluxbox, "fluxbox"},
    {Manager::Minimal, WindowManagerKind::Openbox, "minimal"},
    {Manager::IcewmFocusingNoNewWindow, WindowManagerKind::IcewmFocusingNoNewWindow, "icewm focusing no new window"},
    {Manager::FluxboxFocusingNoNewWindow, WindowManagerKind::FluxboxFocusingNoNewWindow,
     "fluxbox focusing no new window"},
    {Manager::MinimalWithLateStates, WindowManagerKind::Openbox, "minimal, its states late"},
};

// How long after a map the minimal manager with late states gives the window its state: the program
// takes the map, and the pointer coming into the window, well before.
constexpr auto kLateState = std::chrono::milliseconds(100);

const ManagerRow& RowOf(Manager manager) { return kManagerRows[static_cast<int>(manager)]; }

WindowManagerKind KindOf(Manager manager) { return RowOf(manager).kind; }

void PrintTo(Manager manager, std::ostream* out) { *out << RowOf(manager).name; }

class X11Managers : public X11Desktop, public testing::WithParamInterface<Manager> {
 public:
  static void TearDownTestSuite() { shared_.reset(); }

 protected:
  // The suite's desktop: its server and manager start with its first test and serve the others.
  void StartDesktop() override {
    if (shared_ == nullptr || shared_->manager != GetParam()) {
      shared_.reset();
      auto desktop = std::make_unique<SharedDesktop>();
      desktop->manager = GetParam();
      std::string error;
      ASSERT_TRUE(desktop->server.Start(kScreenWidth, kScreenHeight, &error)) << error;
      const std::string& display = desktop->server.Display();
      if (GetParam() == Manager::Minimal || GetParam() == Manager::MinimalWithLateStates) {
        const auto delay = GetParam() == Manager::MinimalWithLateStates ? kLateState : std::chrono::milliseconds{};
        ASSERT_TRUE(desktop->minimal.Start(display, &error, delay)) << error;
      } else {
        ASSERT_TRUE(desktop->desktops.Start(display, &error, KindOf(GetParam()))) << error;
      }
      shared_ = std::move(desktop);
    }
    display_ = shared_->server.Display();
  }

  // A window shown and kept by the window manager (the presenter heard it give the window a state).
  HWND MakeKept(RECT r, const char16_t* title, HWND owner = nullptr) {
    HWND w = Make(r, title, owner);
    EXPECT_TRUE(PumpUntil([&] { return MapState(w) == IsViewable && presenter_->KeptByWindowManager(w); }));
    return w;
  }

  // Waits until the window manager has handled what the server sent it before (a press, and the focus
  // it moved for it): another program's window it keeps is moved through it, which it does after them.
  bool ManagerCaughtUp(Window other) {
    const POINT before = ScreenPlace(other);
    XMoveWindow(client_, other, before.x < kOther.left ? before.x + kNudge : before.x - kNudge, before.y);
    XSync(client_, False);
    return PumpUntil([&] {
      const POINT now = ScreenPlace(other);
      return now.x != before.x || now.y != before.y;
    });
  }

  // Waits until the presenter has taken every event the server sent it before (the focus some other
  // client gave, a press): the pointer goes off the window and back onto it, whose WM_MOUSEMOVE
  // comes after them.
  bool EventsTaken(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    const size_t moves = SeenOf(w, WM_MOUSEMOVE).size();
    FakeMove(client_, kBareDesktop.x, kBareDesktop.y);
    FakeMove(client_, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return PumpUntil([&] { return SeenOf(w, WM_MOUSEMOVE).size() > moves; });
  }

  // The box-over-window and box-over-dialog rows: each window opens on a click on the window under it,
  // as a button's does; the box has the manager's focus, and the key typed after it reaches it.
  void OpenBoxesOnClicks();

  // icewm's task button that came after `before` (0 when none came).
  Window NewTaskButton(const std::vector<Window>& before) {
    Window added = 0;
    PumpUntil([&] {
      for (const Window button : TaskButtons(client_))
        if (std::find(before.begin(), before.end(), button) == before.end()) added = button;
      return added != 0;
    });
    return added;
  }

  // The table's windows: the program's main window, a box over it, a popup beside it, another
  // program's window and the bare desktop.
  static constexpr RECT kMain{50, 50, 350, 300};
  static constexpr RECT kBox{120, 120, 260, 200};
  static constexpr RECT kDialog{80, 90, 330, 280};
  static constexpr RECT kPopup{360, 60, 460, 160};
  static constexpr RECT kOther{700, 400, 900, 500};
  static constexpr POINT kBareDesktop{500, 400};
  static constexpr int kNudge = 40;         // how far ManagerCaughtUp moves the other program's window
  static constexpr int kInside = 10;  // from a window's corner (a task button's), where a click lands in it

 private:
  struct SharedDesktop {
    Manager manager = Manager::Openbox;
    XvfbServer server;
    WindowManagerProcess desktops;  // a desktop's manager
    MinimalWindowManager minimal;
  };
  inline static std::unique_ptr<SharedDesktop> shared_;
};

void X11Managers::OpenBoxesOnClicks() {
  const struct {
    const char* name;
    bool overDialog;
  } cases[] = {{"a box over the window", false}, {"a box over a dialog over the window", true}};
  const Window other = OtherProgram(kOther);
  ASSERT_TRUE(PumpUntil([&] { return MapState(other) == IsViewable; }));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND main = MakeKept(kMain, u"Main");
    SetForegroundWindow(main);
    ASSERT_TRUE(PumpUntil([&] { return WindowManagerSettledOn(client_, XOf(main)) && GetForegroundWindow() == main; }));
    // Each window opens on a click on the window under it, as a button's does.
    const auto openOnClick = [&](HWND under, RECT place, const char16_t* title) {
      RECT r{};
      GetWindowRect(under, &r);
      const size_t presses = SeenOf(under, WM_LBUTTONDOWN).size();
      FakeClick(client_, r.left + kInside, r.top + kInside);
      EXPECT_TRUE(PumpUntil([&] { return SeenOf(under, WM_LBUTTONDOWN).size() > presses; }));
      EnableWindow(under, FALSE);
      HWND opened = Make(place, title, under);
      SetForegroundWindow(opened);
      return opened;
    };
    HWND owner = c.overDialog ? openOnClick(main, kDialog, u"Dialog") : main;
    if (c.overDialog) {
      ASSERT_TRUE(PumpUntil([&] { return WindowManagerSettledOn(client_, XOf(owner)) && GetForegroundWindow() == owner; }))
          << Focus();
    }
    HWND box = openOnClick(owner, kBox, u"Box");
    EXPECT_TRUE(PumpUntil([&] { return WindowManagerSettledOn(client_, XOf(box)) && GetForegroundWindow() == box; }))
        << Focus() << " " << GetForegroundWindow();
    ASSERT_TRUE(ManagerCaughtUp(other));
    ASSERT_TRUE(EventsTaken(box));
    EXPECT_TRUE(WindowManagerSettledOn(client_, XOf(box))) << Focus();
    EXPECT_EQ(GetForegroundWindow(), box);
    ASSERT_TRUE(FakeKeysym(client_, XK_x));
    EXPECT_TRUE(PumpUntil([&] { return Typed(box) == u"x"; })) << wtext::ToUtf8(Typed(box));
    EXPECT_TRUE(Typed(owner).empty());
    DestroyWindow(main);  // and what it owns
    Pump();
  }
  XDestroyWindow(client_, other);
}

INSTANTIATE_TEST_SUITE_P(Openbox, X11Managers, testing::Values(Manager::Openbox));
INSTANTIATE_TEST_SUITE_P(Icewm, X11Managers, testing::Values(Manager::Icewm));
INSTANTIATE_TEST_SUITE_P(Fluxbox, X11Managers, testing::Values(Manager::Fluxbox));
INSTANTIATE_TEST_SUITE_P(Minimal, X11Managers, testing::Values(Manager::Minimal));
INSTANTIATE_TEST_SUITE_P(MinimalWithLateStates, X11Managers, testing::Values(Manager::MinimalWithLateStates));

TEST_P(X11Managers, AWindowTheWindowManagerMovesMovesInTheLayerAndTakesClicksWhereItIsSeen) {
  HWND w = Make({100, 100, 300, 250}, u"Moved");
  ASSERT_TRUE(PumpUntil([&] { return MapState(w) == IsViewable; }));
  g_seen.clear();
  XMoveWindow(client_, XOf(w), 400, 300);  // as a user moving it through the window manager
  ASSERT_TRUE(PumpUntil([&] {
    RECT r{};
    GetWindowRect(w, &r);
    return r.left == 400 && r.top == 300;
  }));
  const std::vector<Seen> moves = SeenOf(w, WM_MOVE);
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back().lParam, MAKELPARAM(400, 300));

  // The program draws it again: it stays where the window manager put it.
  const unsigned long frames = presenter_->FramesOf(w);
  wwin::SetLayeredContent(w, nullptr, 200, 150, Content(200, 150, 0xFF993366), 255);
  ASSERT_TRUE(PumpUntil([&] { return presenter_->FramesOf(w) > frames; }));
  XSync(client_, False);
  const POINT seen = ScreenPlace(XOf(w));
  EXPECT_EQ(seen.x, 400);
  EXPECT_EQ(seen.y, 300);

  // A click where it is seen reaches it at that point.
  g_seen.clear();
  FakeClick(client_, 410, 320);
  ASSERT_TRUE(PumpUntil([&] { return !SeenOf(w, WM_LBUTTONUP).empty(); }));
  const std::vector<Seen> presses = SeenOf(w, WM_LBUTTONDOWN);
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(presses[0].lParam), 10);
  EXPECT_EQ(GET_Y_LPARAM(presses[0].lParam), 20);
}

// Iconified by the window manager (a title button's or a taskbar's request) or minimised by the
// program, the window is the manager's icon (restorable from its task list), and restored by the
// taskbar's command or by the program it comes back alive: at its place, with its content as it is
// now (changed meanwhile or not), taking clicks. What the manager does reaches the layer as the
// taskbar's commands.
TEST_P(X11Managers, IconifiedAndRestoredByTheWindowManagerOrTheProgramAWindowComesBackAlive) {
  struct Cycle {
    const char* name;
    bool managerIconifies;
    bool taskbarRestores;
    std::uint32_t colour;  // its content while iconified (the first keeps what it shows)
  };
  const Cycle cycles[] = {
      {"the manager, the taskbar", true, true, kOpaque},
      {"the program, the taskbar", false, true, 0xFF993366},
      {"the program, the program", false, false, 0xFF339966},
      {"the manager, the program", true, false, 0xFF666699},
  };
  const RECT place{100, 100, 300, 250};
  HWND w = MakeKept(place, u"Iconified");
  for (const Cycle& c : cycles) {
    SCOPED_TRACE(c.name);
    g_seen.clear();
    if (c.managerIconifies) XIconifyWindow(client_, XOf(w), DefaultScreen(client_));
    else ShowWindow(w, SW_MINIMIZE);
    ASSERT_TRUE(PumpUntil([&] { return IsIconic(w) && WindowState(w) == IconicState && MapState(w) != IsViewable; }))
        << "WM_STATE " << WindowState(w) << ", map state " << MapState(w);
    if (c.managerIconifies) {
      const std::vector<Seen> commands = SeenOf(w, WM_SYSCOMMAND);
      ASSERT_EQ(commands.size(), 1u);
      EXPECT_EQ(commands[0].wParam, static_cast<WPARAM>(SC_MINIMIZE));
      EXPECT_FALSE(SeenOf(w, WM_SIZE).empty());
    }
    wwin::SetLayeredContent(w, nullptr, 200, 150, Content(200, 150, c.colour), 255);
    Pump();

    g_seen.clear();
    if (c.taskbarRestores) Activate(XOf(w));
    else ShowWindow(w, SW_RESTORE);
    ASSERT_TRUE(PumpUntil([&] { return !IsIconic(w) && IsWindowVisible(w) && MapState(w) == IsViewable; }));
    if (c.taskbarRestores) {
      const std::vector<Seen> commands = SeenOf(w, WM_SYSCOMMAND);
      ASSERT_EQ(commands.size(), 1u);
      EXPECT_EQ(commands[0].wParam, static_cast<WPARAM>(SC_RESTORE));
    }
    RECT r{};
    GetWindowRect(w, &r);
    EXPECT_TRUE(Same(r, place));
    EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(200, 175) == (c.colour & 0xFFFFFF); })) << std::hex << ScreenPixel(200, 175);
    g_seen.clear();
    FakeClick(client_, 110, 120);
    ASSERT_TRUE(PumpUntil([&] { return !SeenOf(w, WM_LBUTTONUP).empty(); }));
    const std::vector<Seen> presses = SeenOf(w, WM_LBUTTONDOWN);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(presses[0].lParam), 10);
    EXPECT_EQ(GET_Y_LPARAM(presses[0].lParam), 20);
  }
}

// The window manager maps a window again itself when it restores it; the program hears of that only
// afterwards. Here the program's thread does not even run until the window shows: what shows first is
// the picture the program gave it while it was iconic.
TEST_P(X11Managers, ARestoredWindowShowsItsCurrentPictureFirst) {
  constexpr int kSize = 200;
  constexpr std::uint32_t kOld = 0xFF2060A0, kNew = 0xFFA06020;
  HWND w = MakeKept({100, 100, 100 + kSize, 100 + kSize}, u"Restored");
  wwin::SetLayeredContent(w, nullptr, kSize, kSize, Content(kSize, kSize, kOld), 255);
  XIconifyWindow(client_, XOf(w), DefaultScreen(client_));
  ASSERT_TRUE(PumpUntil([&] { return IsIconic(w) != FALSE && MapState(w) != IsViewable; }));
  wwin::SetLayeredContent(w, nullptr, kSize, kSize, Content(kSize, kSize, kNew), 255);  // changed while iconic
  Pump();

  Activate(XOf(w));
  constexpr unsigned long kUnpainted = 0;
  const POINT middle{100 + kSize / 2, 100 + kSize / 2};
  unsigned long first = kUnpainted;
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < end) {  // no pumping: the program's thread stands still
    if (MapState(w) == IsViewable && (first = ScreenPixel(middle.x, middle.y)) != kUnpainted) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(first, kNew & 0xFFFFFF) << std::hex << first;
  // And the program follows the restore.
  EXPECT_TRUE(PumpUntil([&] { return !IsIconic(w) && IsWindowVisible(w); }));
}

// What a desktop's task list reads: every window has the program's icon (its own when it has one), and
// an owned dialog is not listed of its own, also when it shows again after it was hidden (a window
// manager drops the states of a window that is withdrawn).
TEST_P(X11Managers, EveryWindowHasAnIconAndOnlyUnownedOnesAreListedOnTheTaskbar) {
  constexpr std::uint32_t kProgramColour = 0xFF20A040, kOwnColour = 0xFF4020A0;
  wicon::SetResource(128, wicon::Image{32, 32, std::vector<std::uint32_t>(32 * 32, kProgramColour)});
  HWND main = Make({100, 100, 300, 250}, u"Main");
  HWND own = Make({400, 100, 500, 200}, u"Own");
  const HICON ownIcon = wicon::Create(wicon::Image{16, 16, std::vector<std::uint32_t>(16 * 16, kOwnColour)});
  SendMessageW(own, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ownIcon));
  EnableWindow(main, FALSE);  // a modal dialog of it
  HWND dialog = Make({150, 150, 250, 220}, u"Dialog", main);
  ASSERT_TRUE(PumpUntil([&] { return MapState(main) == IsViewable && MapState(own) == IsViewable && MapState(dialog) == IsViewable; }));
  // The first picture's first pixel (of 16 x 16), 32 bits as Xlib gives them in a long.
  const auto firstIconPixel = [&](HWND w) -> std::uint32_t {
    const std::vector<long> icon = Items(XOf(w), "_NET_WM_ICON", XA_CARDINAL, 3);
    return icon.size() == 3 && icon[0] == 16 && icon[1] == 16 ? static_cast<std::uint32_t>(icon[2]) : 0;
  };
  EXPECT_EQ(firstIconPixel(main), kProgramColour);
  EXPECT_EQ(firstIconPixel(dialog), kProgramColour);
  EXPECT_EQ(firstIconPixel(own), kOwnColour);
  const Atom skip = XInternAtom(client_, "_NET_WM_STATE_SKIP_TASKBAR", False);
  const auto listed = [&](HWND w) {
    const std::vector<long> states = Items(XOf(w), "_NET_WM_STATE", XA_ATOM, 16);
    return std::find(states.begin(), states.end(), static_cast<long>(skip)) == states.end();
  };
  EXPECT_TRUE(listed(main));
  EXPECT_FALSE(listed(dialog));

  // Hidden, the dialog is withdrawn (the manager lets it go); shown again, it is still not listed.
  ASSERT_TRUE(PumpUntil([&] { return presenter_->KeptByWindowManager(dialog); }));
  ShowWindow(dialog, SW_HIDE);
  ASSERT_TRUE(PumpUntil([&] { return MapState(dialog) == IsUnmapped && !presenter_->KeptByWindowManager(dialog); }));
  ShowWindow(dialog, SW_SHOWNA);
  ASSERT_TRUE(PumpUntil([&] { return MapState(dialog) == IsViewable && presenter_->KeptByWindowManager(dialog); }));
  EXPECT_FALSE(listed(dialog));
  EnableWindow(main, TRUE);
  DestroyIcon(ownIcon);
}

// A window minimised and then hidden (the program keeping only its tray icon) is let go by the manager:
// no icon of it stays in the task list (the clients the manager publishes; fluxbox leaves the window's
// last WM_STATE on it). Shown again, it is the manager's again, shown and restored.
TEST_P(X11Managers, AMinimisedWindowThatIsHiddenLeavesTheTaskList) {
  HWND w = MakeKept({100, 100, 300, 250}, u"Hidden");
  const auto listed = [&] {
    const std::vector<long> clients = Items(DefaultRootWindow(client_), "_NET_CLIENT_LIST", XA_WINDOW, 64);
    return std::find(clients.begin(), clients.end(), static_cast<long>(XOf(w))) != clients.end();
  };
  ShowWindow(w, SW_MINIMIZE);
  ASSERT_TRUE(PumpUntil([&] { return WindowState(w) == IconicState && MapState(w) != IsViewable; }));
  ShowWindow(w, SW_HIDE);
  EXPECT_TRUE(PumpUntil([&] { return !listed() && !presenter_->KeptByWindowManager(w); }))
      << "WM_STATE " << WindowState(w) << ", listed " << listed();
  ShowWindow(w, SW_RESTORE);
  EXPECT_TRUE(PumpUntil([&] { return MapState(w) == IsViewable && presenter_->KeptByWindowManager(w) && !IsIconic(w); }));
}

// The focus goes to another program and comes back through the window manager, as its task list
// activates a window, or by a click: keys typed meanwhile reach no window of the program; the window is
// the foreground window again, has the focus and takes every key typed after it (Tab, Space and Enter,
// as a dialog's user does); the manager activating a window a box runs over, or a click on it,
// activates the box, also after a popup of the box (which closed when the program was left).
TEST_P(X11Managers, TheFocusGoesToAnotherProgramAndComesBackToTheWindowOrItsBoxWithTheKeys) {
  struct Case {
    const char* name;
    bool box;
    bool click;
    bool popup = false;  // of the active window, open when the program is left
  };
  const Case cases[] = {
      {"the window, by the task list", false, false},
      {"the main window a box runs over, by the task list", true, false},
      {"the main window a box runs over, by the task list, a popup of the box open", true, false, true},
      {"a click on the window", false, true},
      {"a click on the main window a box runs over", true, true},
  };
  const Window other = OtherProgram(kOther);
  ASSERT_TRUE(PumpUntil([&] { return MapState(other) == IsViewable; }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND main = MakeKept(kMain, u"Main");
    HWND box = nullptr;
    if (c.box) {
      EnableWindow(main, FALSE);
      box = MakeKept(kBox, u"Box", main);
    }
    HWND active = box != nullptr ? box : main;
    SetForegroundWindow(active);
    ASSERT_TRUE(PumpUntil([&] { return WindowManagerSettledOn(client_, XOf(active)) && GetForegroundWindow() == active; }))
        << Focus();
    HWND popup = nullptr;
    if (c.popup) {
      // The manager done with the window's focus, and the program with what it heard of it.
      ASSERT_TRUE(ManagerCaughtUp(other));
      ASSERT_TRUE(EventsTaken(active));
      popup = MakePopup(kPopup, active);
      ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(popup) && GetForegroundWindow() == popup; })) << Focus();
    }
    ASSERT_TRUE(PresenterCaughtUp(active));  // no focus request of the program's own is on its way
    Activate(other);
    ASSERT_TRUE(PumpUntil([&] { return WindowManagerSettledOn(client_, other) && GetForegroundWindow() == nullptr; }))
        << Focus();
    if (popup != nullptr) {
      ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(popup); }));
    }
    g_seen.clear();
    ASSERT_TRUE(FakeKeysym(client_, XK_x));  // the program's windows never see it

    if (c.click) FakeClick(client_, 330, 280);  // on the main window only
    else Activate(XOf(main));
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == active && Focus() == XOf(active); }))
        << GetForegroundWindow() << " " << Focus();
    for (const KeySym key : {XK_Tab, XK_space, XK_Return}) ASSERT_TRUE(FakeKey(client_, key));
    ASSERT_TRUE(FakeKeysym(client_, XK_q));
    EXPECT_TRUE(PumpUntil([&] { return Typed(active) == u"\t \rq"; }))
        << wtext::ToUtf8(Typed(active)) << " " << testing::PrintToString(Pressed(active));
    EXPECT_EQ(Pressed(active), (std::vector<WPARAM>{VK_TAB, VK_SPACE, VK_RETURN, 'Q'}));
    DestroyWindow(main);  // and its box
    Pump();
  }
  XDestroyWindow(client_, other);
}

// After a press on the bare desktop the window manager, the window and the keys agree, whatever the
// manager does with the focus then: the window the manager calls active (where it publishes none, the
// one with the server's focus) is the program's active window exactly when that has the focus and
// shows itself active, and a key typed then reaches it exactly then. A popup open at the press closes,
// also at a press on another program's window, which a manager that focuses it on a click keeps.
// And the way back through the manager after another program had the focus (a pager's request, and
// the manager's own: icewm's task button, Alt+Tab under openbox and fluxbox) brings the window back
// shown, active and taking the keys at the first try.
TEST_P(X11Managers, AfterAPressOnTheBareDesktopTheWindowManagerTheWindowAndTheKeysAgree) {
  enum class Back { Pager, TaskButton, AltTab };
  struct Case {
    const char* name;
    bool box;             // a box runs over the window
    bool popup;           // a popup of the active window is open at the press
    bool onOther = false;  // the press is on another program's window (which a manager focuses)
  };
  const Case cases[] = {
      {"the window", false, false},
      {"the window with a popup open", false, true},
      {"a box over the window", true, false},
      {"a box over the window with a popup of the box open", true, true},
      {"the window with a popup open, the press on another program's window", false, true, true},
  };
  // Each way back in turn.
  std::vector<Back> backs = {Back::Pager};
  if (GetParam() == Manager::Icewm) backs.push_back(Back::TaskButton);
  if (GetParam() == Manager::Openbox || GetParam() == Manager::Fluxbox) backs.push_back(Back::AltTab);
  const char* const backNames[] = {"back by a pager", "back by the task button", "back by Alt+Tab"};
  const Window other = OtherProgram(kOther);
  ASSERT_TRUE(PumpUntil([&] { return MapState(other) == IsViewable; }));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Back back = backs[i % backs.size()];
    SCOPED_TRACE(std::string(c.name) + ", " + backNames[static_cast<int>(back)]);
    const std::vector<Window> buttonsBefore = TaskButtons(client_);
    HWND main = MakeKept(kMain, u"Main");
    HWND box = nullptr;
    if (c.box) {
      EnableWindow(main, FALSE);
      box = MakeKept(kBox, u"Box", main);
    }
    HWND active = box != nullptr ? box : main;
    SetForegroundWindow(active);
    ASSERT_TRUE(PumpUntil([&] { return WindowManagerSettledOn(client_, XOf(active)) && GetForegroundWindow() == active; }))
        << Focus();
    HWND popup = nullptr;
    if (c.popup) {
      // The manager done with the window's focus, and the program with what it heard of it.
      ASSERT_TRUE(ManagerCaughtUp(other));
      ASSERT_TRUE(EventsTaken(active));
      popup = MakePopup(kPopup, active);
      ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(popup) && GetForegroundWindow() == popup; })) << Focus();
    }
    ASSERT_TRUE(PresenterCaughtUp(active));  // no focus request of the program's own is on its way

    g_seen.clear();
    const POINT otherPlace = ScreenPlace(other);
    const POINT press = c.onOther ? POINT{otherPlace.x + kInside, otherPlace.y + kInside} : kBareDesktop;
    FakeClick(client_, press.x, press.y);
    if (popup != nullptr) {
      EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(popup) && MapState(popup) == IsUnmapped; }));
    }
    ASSERT_TRUE(EventsTaken(active));  // the press taken by the program, and by the manager
    ASSERT_TRUE(ManagerCaughtUp(other));
    bool focused = false;
    EXPECT_TRUE(PumpUntil([&] {
      focused = Focus() == XOf(active);
      return WindowManagerCallsActive(client_, XOf(active)) == focused && (GetForegroundWindow() == active) == focused;
    })) << "focus " << Focus() << ", the manager's " << WindowManagerCallsActive(client_, XOf(active)) << ", the layer's "
        << GetForegroundWindow();
    ASSERT_TRUE(FakeKeysym(client_, XK_x));  // reaches the window exactly while it is active
    if (focused) {
      EXPECT_TRUE(PumpUntil([&] { return Typed(active) == u"x"; })) << wtext::ToUtf8(Typed(active));
    }

    Activate(other);
    ASSERT_TRUE(PumpUntil([&] { return WindowManagerSettledOn(client_, other) && GetForegroundWindow() == nullptr; }))
        << Focus();
    if (back == Back::Pager) {
      Activate(XOf(main));
    } else if (back == Back::TaskButton) {
      const Window button = NewTaskButton(buttonsBefore);
      ASSERT_NE(button, 0u);
      const POINT at = ScreenPlace(button);
      FakeClick(client_, at.x + kInside, at.y + kInside);
    } else {
      ASSERT_TRUE(FakeAltTab(client_, other));
    }
    EXPECT_TRUE(PumpUntil([&] {
      return GetForegroundWindow() == active && MapState(active) == IsViewable &&
             WindowManagerSettledOn(client_, XOf(active)) && KeyboardFree(client_);
    })) << GetForegroundWindow() << " " << Focus();
    for (const KeySym key : {XK_Tab, XK_space, XK_Return}) ASSERT_TRUE(FakeKey(client_, key));
    ASSERT_TRUE(FakeKeysym(client_, XK_q));
    const std::u16string typed = focused ? u"x\t \rq" : u"\t \rq";
    EXPECT_TRUE(PumpUntil([&] { return Typed(active) == typed; }))
        << wtext::ToUtf8(Typed(active)) << " " << testing::PrintToString(Pressed(active));
    DestroyWindow(main);  // and what it owns
    Pump();
  }
  XDestroyWindow(client_, other);
}

// Every kind of popup closes when the user leaves the program, whatever the manager does with the
// focus: one that hides when it loses the activation (a menu, the notification icon's popup) and one
// that hides when it loses the keyboard focus (a combo box's drop list), open over the main window, at a
// press on another program's window (which a manager that focuses on a click gives the focus), at a
// press on the bare desktop, and when the manager's task list activates another program.
TEST_P(X11Managers, EveryKindOfPopupClosesWhenTheUserLeavesTheProgram) {
  static constexpr RECT kList{120, 140, 240, 260};  // over the main window, as a combo box's list opens
  enum class Leave { PressOnOther, PressOnDesktop, ActivateOther };
  const struct {
    const char* name;
    WNDPROC proc;
  } kinds[] = {{"a popup hiding on its deactivation", &AutoHidingProc},
               {"a popup hiding on its focus's loss", &FocusLosingProc}};
  const struct {
    const char* name;
    Leave leave;
  } leaves[] = {{"a press on another program's window", Leave::PressOnOther},
                {"a press on the bare desktop", Leave::PressOnDesktop},
                {"another program activated", Leave::ActivateOther}};
  const Window other = OtherProgram(kOther);
  ASSERT_TRUE(PumpUntil([&] { return MapState(other) == IsViewable; }));
  for (const auto& kind : kinds) {
    for (const auto& leave : leaves) {
      SCOPED_TRACE(std::string(kind.name) + ", " + leave.name);
      HWND main = MakeKept(kMain, u"Main");
      SetForegroundWindow(main);
      ASSERT_TRUE(PumpUntil([&] { return WindowManagerSettledOn(client_, XOf(main)) && GetForegroundWindow() == main; }))
          << Focus();
      // The manager done with the window's focus, and the program with what it heard of it.
      ASSERT_TRUE(ManagerCaughtUp(other));
      ASSERT_TRUE(EventsTaken(main));
      HWND popup = MakePopup(kList, main, kind.proc);
      ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(popup) && GetForegroundWindow() == popup; })) << Focus();
      ASSERT_TRUE(PresenterCaughtUp(main));  // no focus request of the program's own is on its way
      const POINT otherPlace = ScreenPlace(other);
      if (leave.leave == Leave::PressOnOther) FakeClick(client_, otherPlace.x + kInside, otherPlace.y + kInside);
      else if (leave.leave == Leave::PressOnDesktop) FakeClick(client_, kBareDesktop.x, kBareDesktop.y);
      else Activate(other);
      EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(popup) && MapState(popup) == IsUnmapped; }))
          << "focus " << Focus() << ", the layer's foreground " << GetForegroundWindow();
      DestroyWindow(main);  // and its popup
      Pump();
    }
  }
  XDestroyWindow(client_, other);
}

// The active window hidden, minimised or destroyed with no window of the program after it: the window
// manager calls it active no longer, and the server's focus is not in it. A popup the program opened
// over another program gives the focus back to it when it closes.
TEST_P(X11Managers, TheActiveWindowGoneWithNoneAfterItIsActiveNowhere) {
  enum class Gone { Hidden, Minimised, Destroyed };
  const struct {
    const char* name;
    Gone gone;
  } cases[] = {{"hidden", Gone::Hidden}, {"minimised", Gone::Minimised}, {"destroyed", Gone::Destroyed}};
  const Window other = OtherProgram(kOther);
  ASSERT_TRUE(PumpUntil([&] { return MapState(other) == IsViewable; }));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND main = MakeKept(kMain, u"Main");
    SetForegroundWindow(main);
    ASSERT_TRUE(PumpUntil([&] { return WindowManagerSettledOn(client_, XOf(main)) && GetForegroundWindow() == main; }));
    ASSERT_TRUE(PresenterCaughtUp(main));
    const Window x = XOf(main);
    if (c.gone == Gone::Hidden) ShowWindow(main, SW_HIDE);
    else if (c.gone == Gone::Minimised) ShowWindow(main, SW_MINIMIZE);
    else DestroyWindow(main);
    ASSERT_TRUE(PumpUntil([&] { return presenter_->XWindowOf(main) == 0 || MapState(x) != IsViewable; }));
    ASSERT_TRUE(ManagerCaughtUp(other));
    EXPECT_TRUE(PumpUntil([&] {
      return GetForegroundWindow() == nullptr && Focus() != x && !WindowManagerCallsActive(client_, x);
    })) << Focus() << " " << GetForegroundWindow();
    if (IsWindow(main)) DestroyWindow(main);
    Pump();
  }
  // A popup the program opened while another program was active (the notification icon's, with no
  // window of the program shown) closes: the other program has the focus again, and is the active one.
  Activate(other);
  ASSERT_TRUE(PumpUntil([&] { return WindowManagerSettledOn(client_, other); }));
  ASSERT_TRUE(ManagerCaughtUp(other));  // done with the focus it gave
  HWND popup = MakePopup(kPopup, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(popup) && GetForegroundWindow() == popup; })) << Focus();
  ShowWindow(popup, SW_HIDE);
  EXPECT_TRUE(PumpUntil([&] { return WindowManagerSettledOn(client_, other) && GetForegroundWindow() == nullptr; }))
      << Focus();
  XDestroyWindow(client_, other);
}

// A box the user's click opens gets the window manager's focus, whatever the manager's prevention of
// focus stealing: right after it opens, and once the manager caught up, the manager calls it active,
// it has the server's focus, the program's active window is the box and a key reaches it; its owner
// (the window, or a dialog over the window) stays disabled and inactive.
TEST_P(X11Managers, ABoxTheUsersClickOpensHasTheManagersFocus) { OpenBoxesOnClicks(); }

// The same under managers that focus no window they map: the program asks the manager to activate
// the box (with the time of the click that opened it), which it does.
class X11ManagersFocusingNoNewWindow : public X11Managers {};

TEST_P(X11ManagersFocusingNoNewWindow, ABoxTheUsersClickOpensHasTheManagersFocus) { OpenBoxesOnClicks(); }

INSTANTIATE_TEST_SUITE_P(Icewm, X11ManagersFocusingNoNewWindow, testing::Values(Manager::IcewmFocusingNoNewWindow));
INSTANTIATE_TEST_SUITE_P(Fluxbox, X11ManagersFocusingNoNewWindow, testing::Values(Manager::FluxboxFocusingNoNewWindow));

LONG_PTR PlainDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// A dialog taller than the work area opens with its top at the work area's top (the window layer
// keeps its title row within reach), and the window manager shows it there.
TEST_P(X11Managers, ADialogTallerThanTheWorkAreaOpensWithItsTopInsideIt) {
  const RECT work = WorkArea();
  constexpr short kLeft = 100, kWidth = 300, kHeight = kScreenHeight + 100;
  const DLGTEMPLATE layout{WS_POPUP, WS_EX_LAYERED, 0, kLeft, -50, kWidth, kHeight};
  HWND dialog = CreateDialogIndirectParamW(nullptr, &layout, nullptr, &PlainDialog, 0);
  ASSERT_NE(dialog, nullptr);
  made_.push_back(dialog);
  const RECT expected{kLeft, work.top, kLeft + kWidth, work.top + kHeight};
  RECT r{};
  GetWindowRect(dialog, &r);
  ASSERT_TRUE(Same(r, expected)) << r.left << "," << r.top;
  wwin::SetLayeredContent(dialog, nullptr, kWidth, kHeight, Content(kWidth, kHeight), 255);
  ShowWindow(dialog, SW_SHOWNA);
  EXPECT_TRUE(PumpUntil([&] {
    const POINT seen = ScreenPlace(XOf(dialog));
    return MapState(dialog) == IsViewable && seen.x == kLeft && seen.y == work.top;
  })) << ScreenPlace(XOf(dialog)).x << "," << ScreenPlace(XOf(dialog)).y;
  GetWindowRect(dialog, &r);
  EXPECT_TRUE(Same(r, expected)) << r.left << "," << r.top;
}

// A window manager of the test's own client, which owns WM_S<screen> and writes the window's states
// itself, as the test asks.
class X11PlayedWindowManager : public X11Desktop {
 protected:
  DesktopOptions Options() const override { return {false, true}; }
  // What a window manager writes when it iconifies or restores the window.
  void SetWindowState(HWND w, long state) {
    const Atom wmState = XInternAtom(client_, "WM_STATE", False);
    const long value[2] = {state, 0};
    XChangeProperty(client_, XOf(w), wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(value), 2);
    XFlush(client_);
  }
};

// The window manager's states are followed as they come, whatever the presenter asked of it: here the
// map it asked for brings no Normal state of its own (the played manager writes none), and the
// manager's later restore is not taken for that map's.
TEST_F(X11PlayedWindowManager, TheWindowManagersStatesAreFollowedAsTheyComeWhateverThePresenterAsked) {
  HWND w = Make({100, 100, 300, 250}, u"Followed");
  ASSERT_TRUE(PumpUntil([&] { return MapState(w) == IsViewable; }));
  g_seen.clear();
  SetWindowState(w, IconicState);
  ASSERT_TRUE(PumpUntil([&] { return IsIconic(w) != FALSE; }));
  SetWindowState(w, NormalState);
  ASSERT_TRUE(PumpUntil([&] { return !IsIconic(w) && IsWindowVisible(w); }));
  const std::vector<Seen> commands = SeenOf(w, WM_SYSCOMMAND);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].wParam, static_cast<WPARAM>(SC_MINIMIZE));
  EXPECT_EQ(commands[1].wParam, static_cast<WPARAM>(SC_RESTORE));
}

// The stacking of a window a window manager keeps is the manager's: activated or clicked, the window
// stays below another program's window, as the program raises none of them itself.
TEST_F(X11PlayedWindowManager, TheProgramLeavesTheStackingOfTheWindowsAManagerKeepsToIt) {
  ASSERT_TRUE(wshell::ShowTaskbar());  // the program's top-most window, above every other of its own
  HWND w = Make({100, 100, 300, 250}, u"Kept");
  ASSERT_TRUE(PumpUntil([&] { return MapState(w) == IsViewable; }));
  SetWindowState(w, NormalState);
  ASSERT_TRUE(PumpUntil([&] { return presenter_->KeptByWindowManager(w); }));
  const Window other = OtherProgram({150, 150, 350, 300});
  ASSERT_TRUE(PumpUntil([&] { return MapState(other) == IsViewable && LiesAbove(other, XOf(w)); }));
  SetForegroundWindow(w);
  ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(w); }));
  g_seen.clear();
  FakeClick(client_, 110, 110);  // where only the window lies
  ASSERT_TRUE(PumpUntil([&] { return !SeenOf(w, WM_LBUTTONUP).empty(); }));
  ASSERT_TRUE(PresenterCaughtUp(w));
  EXPECT_TRUE(LiesAbove(other, XOf(w)));
}

// Without a window manager a minimise unmaps the window (an iconify would leave it on the screen, no
// one showing its icon). A manager that starts while the program runs (fluxbox, which owns no
// WM_S<screen>; openbox, which owns it; the minimal one, which owns none and frames nothing) takes the
// window: a minimise iconifies it and the taskbar's command restores it. When the manager ends, the
// window it kept as an icon comes back shown and restored in the layer, and a minimise unmaps it again.
TEST_F(X11Desktop, AWindowManagerThatStartsOrEndsWhileTheProgramRunsIsFollowed) {
  MinimalWindowManager minimal;
  struct Manager {
    const char* name;
    std::function<bool(std::string*)> start;
    std::function<void()> stop;
  };
  const auto desktops = [&](WindowManagerKind kind) {
    return Manager{NameOf(kind), [this, kind](std::string* error) { return windowManager_.Start(display_, error, kind); },
                   [this] { windowManager_.Stop(); }};
  };
  const Manager managers[] = {desktops(WindowManagerKind::Fluxbox), desktops(WindowManagerKind::Openbox),
                              {"minimal", [&](std::string* error) { return minimal.Start(display_, error); },
                               [&] { minimal.Stop(); }}};
  HWND w = Make({100, 100, 300, 250}, u"Followed");
  ASSERT_TRUE(PumpUntil([&] { return MapState(w) == IsViewable; }));
  const auto minimiseWithout = [&] {
    ShowWindow(w, SW_MINIMIZE);
    ASSERT_TRUE(PumpUntil([&] { return MapState(w) == IsUnmapped; }));
    ShowWindow(w, SW_RESTORE);
    ASSERT_TRUE(PumpUntil([&] { return MapState(w) == IsViewable; }));
  };
  const auto minimiseWith = [&] {
    ShowWindow(w, SW_MINIMIZE);
    ASSERT_TRUE(PumpUntil([&] { return WindowState(w) == IconicState && MapState(w) != IsViewable; }))
        << "WM_STATE " << WindowState(w) << ", map state " << MapState(w);
  };
  ASSERT_NO_FATAL_FAILURE(minimiseWithout());
  for (const Manager& manager : managers) {
    SCOPED_TRACE(manager.name);
    std::string error;
    ASSERT_TRUE(manager.start(&error)) << error;
    ASSERT_TRUE(PumpUntil([&] { return presenter_->KeptByWindowManager(w); }));
    ASSERT_NO_FATAL_FAILURE(minimiseWith());
    Activate(XOf(w));
    ASSERT_TRUE(PumpUntil([&] { return !IsIconic(w) && MapState(w) == IsViewable; }));
    ASSERT_NO_FATAL_FAILURE(minimiseWith());
    manager.stop();
    ASSERT_TRUE(PumpUntil([&] { return !IsIconic(w) && IsWindowVisible(w) && MapState(w) == IsViewable; }));
    ASSERT_NO_FATAL_FAILURE(minimiseWithout());
  }
}

}  // namespace
