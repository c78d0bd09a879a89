// The presenter on a private X server, driven by real input through the server's test extension:
// keys with their layout's text, Tab and Shift+Tab, the focus, the desktop's properties and kinds of
// windows, restoring, transparent pixels, a press on the bare desktop, the notification icon's tip,
// Escape in a dialog.

#include <gtest/gtest.h>

#include <functional>

#include "Fixture.h"
#include "keys.h"

// Last: Xlib defines names (Status, None, ...) that the other layers use.
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

namespace {

using namespace x11test;

// Wants all keys, as the skinned windows do, so it gets Escape as a key and maps it to a cancel itself.
LONG_PTR MenuLikeDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  g_seen.push_back({dialog, message, wParam, 0});
  if (message == WM_GETDLGCODE) {
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, DLGC_WANTALLKEYS);
    return TRUE;
  }
  if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
    SendMessageW(dialog, WM_COMMAND, 2 /* IDCANCEL */, 0);
    return TRUE;
  }
  if (message == WM_COMMAND) {
    EndDialog(dialog, static_cast<LONG_PTR>(wParam));
    return TRUE;
  }
  return FALSE;
}

TEST(X11Keys, KeysymsGiveTheVirtualKeysOfTheirPlaceAndTheKeypadFollowsNumLock) {
  struct Case {
    KeySym base;
    KeySym produced;
    UINT expected;
  };
  const Case cases[] = {
      {XK_a, XK_A, 'A'},           {XK_minus, XK_underscore, VK_OEM_MINUS}, {XK_period, XK_period, VK_OEM_PERIOD},
      {XK_KP_End, XK_KP_1, VK_NUMPAD0 + 1}, {XK_KP_End, XK_KP_End, VK_END},   {XK_KP_Delete, XK_KP_Decimal, VK_DECIMAL},
      {XK_KP_Subtract, XK_KP_Subtract, VK_SUBTRACT}, {XK_F5, XK_F5, VK_F1 + 4}, {XK_Menu, XK_Menu, VK_APPS},
      {XK_Cyrillic_zhe, XK_Cyrillic_zhe, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(wx11::VirtualKey(c.base, c.produced), c.expected) << c.base;
}

TEST_F(X11Desktop, TypedKeysArriveAsVirtualKeysWithTheTextOfTheKeyboardLayout) {
  HWND w = Make({100, 100, 300, 200}, u"Typing");
  SetForegroundWindow(w);
  ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(w); }));  // the active window has the X focus
  ASSERT_TRUE(FakeType(client_, "-12.5"));
  ASSERT_TRUE(FakeType(client_, "Late-night 2.5"));
  EXPECT_TRUE(PumpUntil([&] { return Typed(w) == u"-12.5Late-night 2.5"; }))
      << wtext::ToUtf8(Typed(w)) << " " << testing::PrintToString(Pressed(w));
  const std::vector<WPARAM> keys = Pressed(w);
  ASSERT_GE(keys.size(), 4u);
  EXPECT_EQ(keys[0], VK_OEM_MINUS);
  EXPECT_EQ(keys[3], VK_OEM_PERIOD);

  // The keypad with Num Lock on, and a function key.
  g_seen.clear();
  ASSERT_TRUE(FakeKey(client_, XK_Num_Lock));
  for (KeySym sym : {XK_KP_Subtract, XK_KP_1, XK_KP_Decimal, XK_F5}) ASSERT_TRUE(FakeKey(client_, sym));
  EXPECT_TRUE(PumpUntil([&] { return Typed(w) == u"-1." && !Pressed(w).empty() && Pressed(w).back() == VK_F1 + 4; }))
      << wtext::ToUtf8(Typed(w)) << " " << testing::PrintToString(Pressed(w));
  const std::vector<WPARAM> keypad = Pressed(w);
  EXPECT_EQ(keypad, (std::vector<WPARAM>{VK_NUMLOCK, VK_SUBTRACT, VK_NUMPAD0 + 1, VK_DECIMAL, VK_F1 + 4}));
  // Num Lock off again, taken before the keyboard changes: no key is on its way across the remap.
  ASSERT_TRUE(FakeKey(client_, XK_Num_Lock));
  ASSERT_TRUE(PumpUntil([&] { return Pressed(w).back() == VK_NUMLOCK; })) << testing::PrintToString(Pressed(w));

  // Another layout: a key of the keyboard remapped to a Cyrillic letter types that letter.
  int low = 0, high = 0;
  XDisplayKeycodes(client_, &low, &high);
  KeyCode spare = 0;
  for (int code = high; code >= low && spare == 0; --code)
    if (XkbKeycodeToKeysym(client_, static_cast<KeyCode>(code), 0, 0) == NoSymbol) spare = static_cast<KeyCode>(code);
  ASSERT_NE(spare, 0);
  KeySym letters[] = {XK_Cyrillic_zhe, XK_Cyrillic_ZHE};
  XChangeKeyboardMapping(client_, spare, 2, letters, 1);
  XSync(client_, False);
  g_seen.clear();
  ASSERT_TRUE(FakeKeysym(client_, XK_Cyrillic_zhe));
  EXPECT_TRUE(PumpUntil([&] { return Typed(w) == u"\u0436"; }))
      << wtext::ToUtf8(Typed(w)) << " " << testing::PrintToString(Pressed(w));
  ASSERT_FALSE(Pressed(w).empty());
  EXPECT_EQ(Pressed(w).back(), VK_PACKET);
}

// Whether Shift was down, as the thread's key state had it, at each Tab key message the window took.
std::vector<bool> g_shiftAtTab;

LRESULT TabWatchingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && wParam == VK_TAB) g_shiftAtTab.push_back(GetKeyState(VK_SHIFT) < 0);
  return RecordingProc(window, message, wParam, lParam);
}

// A skinned dialog moves its focus on the Tab key and backwards while Shift is down: a real Shift+Tab
// (the layout's ISO_Left_Tab) comes as the Tab key with Shift held when its message is taken, a Tab
// before and after it without.
TEST_F(X11Desktop, TabAndShiftTabArriveAsTheTabKeyWithTheShiftStateOfTheirMoment) {
  HWND w = Make({100, 100, 300, 200}, u"Tabbing");
  SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TabWatchingProc));
  g_shiftAtTab.clear();
  SetForegroundWindow(w);
  ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(w); }));
  ASSERT_TRUE(FakeKey(client_, XK_Tab));
  ASSERT_TRUE(FakeKeysym(client_, XK_ISO_Left_Tab));
  ASSERT_TRUE(FakeKey(client_, XK_Tab));
  EXPECT_TRUE(PumpUntil([&] { return g_shiftAtTab.size() == 3; })) << testing::PrintToString(Pressed(w));
  EXPECT_EQ(g_shiftAtTab, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(Pressed(w), (std::vector<WPARAM>{VK_TAB, VK_SHIFT, VK_TAB, VK_TAB}));
}

// Without a window manager nothing moves the server's focus on a press on the bare desktop: the active
// window keeps it, shows itself active and takes the keys typed after it; a popup open at the press
// closes, and the window it opened over has the focus again. With the focus given to no window
// (PointerRoot, as a window manager that ends leaves it) the server gives keys to the window under the
// pointer, which is the active one (the X convention, as an xterm has it): the program is active while
// the pointer is in one of its windows, that window takes the keys, and the focus stays PointerRoot.
TEST_F(X11Desktop, APressOnTheBareDesktopLeavesTheActiveWindowTheKeysAndUnderPointerRootThePointersWindowTakesThem) {
  HWND a = Make({50, 50, 250, 150}, u"First");
  HWND b = Make({400, 50, 600, 150}, u"Second");
  SetForegroundWindow(a);
  ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(a); }));
  SetForegroundWindow(b);
  ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(b); }));
  ASSERT_TRUE(FakeKeysym(client_, XK_q));
  EXPECT_TRUE(PumpUntil([&] { return Typed(b) == u"q"; }));
  HWND popup = MakePopup({400, 200, 500, 300}, b);
  ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(popup); }));

  FakeClick(client_, 800, 400);  // nothing of ours there
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(popup) && MapState(popup) == IsUnmapped; }));
  EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == b && Focus() == XOf(b); })) << Focus();
  ASSERT_TRUE(FakeKeysym(client_, XK_q));
  EXPECT_TRUE(PumpUntil([&] { return Typed(b) == u"qq"; })) << wtext::ToUtf8(Typed(b));

  XSetInputFocus(client_, PointerRoot, RevertToPointerRoot, CurrentTime);
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == nullptr; }));  // the pointer is on the desktop
  FakeMove(client_, 150, 100);
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == a; }));
  ASSERT_TRUE(FakeKeysym(client_, XK_x));
  EXPECT_TRUE(PumpUntil([&] { return Typed(a) == u"x"; })) << wtext::ToUtf8(Typed(a));
  FakeMove(client_, 500, 100);
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == b; }));
  FakeClick(client_, 500, 100);
  ASSERT_TRUE(FakeKeysym(client_, XK_q));
  EXPECT_TRUE(PumpUntil([&] { return Typed(b) == u"qqq"; })) << wtext::ToUtf8(Typed(b));
  FakeMove(client_, 800, 400);
  EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == nullptr; }));
  EXPECT_EQ(Focus(), static_cast<Window>(PointerRoot));
  EXPECT_EQ(Typed(a), u"x") << wtext::ToUtf8(Typed(a));
}

// Counts the requests that hold the server (GrabServer), of every client, through the record extension.
// The count is read once a request the test's own client makes then (NoOperation, which no other
// client here makes) was recorded too: the records come in the order the server took the requests.
class ServerHolds {
  static constexpr unsigned char kGrabServer = 36;  // the core protocol's request numbers
  static constexpr unsigned char kNoOperation = 127;

 public:
  explicit ServerHolds(const std::string& display)
      : control_(XOpenDisplay(display.c_str())), data_(XOpenDisplay(display.c_str())) {
    XRecordRange* ranges[2] = {XRecordAllocRange(), XRecordAllocRange()};
    ranges[0]->core_requests.first = ranges[0]->core_requests.last = kGrabServer;
    ranges[1]->core_requests.first = ranges[1]->core_requests.last = kNoOperation;
    XRecordClientSpec clients = XRecordAllClients;
    context_ = XRecordCreateContext(control_, 0, &clients, 1, ranges, 2);
    for (XRecordRange* range : ranges) XFree(range);
    XSync(control_, False);
    XRecordEnableContextAsync(data_, context_, &Count, reinterpret_cast<XPointer>(this));
  }
  ~ServerHolds() {
    XRecordDisableContext(control_, context_);
    XSync(control_, False);
    XRecordProcessReplies(data_);
    XRecordFreeContext(control_, context_);
    XCloseDisplay(data_);
    XCloseDisplay(control_);
  }
  // The holds of the requests the server took before the marker `client` sends now (-1 when its record
  // did not come within the patience).
  int Counted(Display* client) {
    const int markers = markers_;
    XNoOp(client);
    XSync(client, False);
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (markers_ == markers) {
      if (std::chrono::steady_clock::now() > end) return -1;
      XRecordProcessReplies(data_);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return holds_;
  }

 private:
  static void Count(XPointer self, XRecordInterceptData* data) {
    auto* holds = reinterpret_cast<ServerHolds*>(self);
    if (data->category == XRecordFromClient) {
      if (data->data[0] == kGrabServer) ++holds->holds_;
      else ++holds->markers_;
    }
    XRecordFreeData(data);
  }
  Display* control_;
  Display* data_;
  XRecordContext context_ = 0;
  int holds_ = 0;
  int markers_ = 0;
};

// A press outside the program's windows holds the server (to read the focus and give it back as of the
// press) only while a popup of ours has the focus: another program's presses do not stop every client.
TEST_F(X11Desktop, APressOutsideHoldsTheServerOnlyWhileAPopupOfOursHasTheFocus) {
  HWND w = Make({50, 50, 250, 150}, u"Window");
  SetForegroundWindow(w);
  ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(w); }));
  ServerHolds holds(display_);
  // The presenter has taken every event before a move onto the window once the window saw the move.
  const auto taken = [&] {
    const size_t moves = SeenOf(w, WM_MOUSEMOVE).size();
    FakeMove(client_, 100, 100 + static_cast<int>(moves % 2));
    return PumpUntil([&] { return SeenOf(w, WM_MOUSEMOVE).size() > moves; });
  };
  ASSERT_TRUE(taken());
  const int before = holds.Counted(client_);
  ASSERT_GE(before, 0);
  FakeClick(client_, 800, 400);  // on the bare desktop, no popup open
  ASSERT_TRUE(taken());
  EXPECT_EQ(holds.Counted(client_), before);

  HWND popup = MakePopup({50, 200, 150, 300}, w);
  ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(popup); }));
  ASSERT_TRUE(PresenterCaughtUp(popup));  // its picture given (in a hold of its own)
  const int shown = holds.Counted(client_);
  FakeClick(client_, 800, 400);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(popup) && Focus() == XOf(w); }));
  EXPECT_EQ(holds.Counted(client_), shown + 1);
}

// The server's time now, as the change of a property of a window of the test's own tells it.
Time ServerTime(Display* display) {
  const Window clock = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, clock, PropertyChangeMask);
  XChangeProperty(display, clock, XA_WM_NAME, XA_STRING, 8, PropModeReplace, reinterpret_cast<const unsigned char*>("t"), 1);
  XEvent e;
  XWindowEvent(display, clock, PropertyChangeMask, &e);
  XDestroyWindow(display, clock);
  return e.xproperty.time;
}

// The window the user works in carries the time of the user's last press or key in it
// (_NET_WM_USER_TIME), so that a window manager's prevention of focus stealing knows the user is at
// work there; a key typed in a popup of ours (which no manager keeps) is the program's, which the
// window carries too.
TEST_F(X11Desktop, AWindowCarriesTheTimeOfTheUsersLastPressOrKey) {
  HWND w = Make({50, 50, 250, 150}, u"Window");
  SetForegroundWindow(w);
  ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(w); }));
  const auto userTime = [&] {
    const std::vector<long> items = Items(XOf(w), "_NET_WM_USER_TIME", XA_CARDINAL, 1);
    return items.empty() ? Time{0} : static_cast<Time>(items[0]);
  };
  HWND popup = nullptr;
  const struct {
    const char* name;
    std::function<void()> act;
  } steps[] = {
      {"a press", [&] { FakeClick(client_, 100, 100); }},
      {"a key", [&] { ASSERT_TRUE(FakeKeysym(client_, XK_q)); }},
      {"a key in a popup", [&] {
         popup = MakePopup({50, 200, 150, 300}, w);
         ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(popup); }));
         ASSERT_TRUE(FakeKeysym(client_, XK_q));
       }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const Time before = ServerTime(client_);
    step.act();
    EXPECT_TRUE(PumpUntil([&] { return userTime() >= before; })) << userTime() << " before " << before;
    EXPECT_LE(userTime(), ServerTime(client_));
  }
}

// Without a window manager the program raises its window above another program's as a manager
// would: when it activates it, when it shows it again as the foreground window, when it is clicked.
// The other program's window is mapped last, above the program's taskbar too (the layer stacks the
// taskbar above every other window of its own, and a window minimised hands the activation to it):
// stacked only as the layer stacks them, the window would stay below it.
TEST_F(X11Desktop, WithoutAWindowManagerAnActivatedRestoredOrClickedWindowIsRaisedAboveAnotherProgram) {
  enum class Way { Activated, Restored, Clicked };
  const struct {
    const char* name;
    Way way;
  } cases[] = {{"activated", Way::Activated}, {"restored", Way::Restored}, {"clicked", Way::Clicked}};
  ASSERT_TRUE(wshell::ShowTaskbar());  // the program's top-most window, above every other of its own
  HWND w = Make({100, 100, 300, 250}, u"Raised");
  SetForegroundWindow(w);
  ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(w); }));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.way == Way::Restored) {
      ShowWindow(w, SW_MINIMIZE);
      ASSERT_TRUE(PumpUntil([&] { return MapState(w) != IsViewable; }));
    }
    const Window other = OtherProgram({150, 150, 350, 300});  // mapped on top
    const Window taskbar = XOf(wshell::Taskbar());
    ASSERT_TRUE(PumpUntil([&] {
      return MapState(other) == IsViewable && LiesAbove(other, XOf(w)) && LiesAbove(other, taskbar);
    }));
    if (c.way == Way::Activated) {
      XSetInputFocus(client_, other, RevertToParent, CurrentTime);  // the program is left
      ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == nullptr; }));
      SetForegroundWindow(w);
    } else if (c.way == Way::Restored) {
      ShowWindow(w, SW_RESTORE);
    } else {
      FakeClick(client_, 110, 110);  // where only ours lies; it is the active window already
    }
    EXPECT_TRUE(PumpUntil([&] { return MapState(w) == IsViewable && LiesAbove(XOf(w), other); }));
    EXPECT_EQ(GetForegroundWindow(), w);
    XDestroyWindow(client_, other);
  }
}

// The focus goes to another client and comes back to one of the program's windows, given by that client
// (XSetInputFocus), also while it holds the keyboard as a window manager's Alt+Tab does, or by a click:
// the window it comes to is the foreground window again, has the focus and takes the keys, also one
// typed at once, before the program took the activation; a window
// disabled under a box (a box over the main window, or over a dialog over it) hands the activation to
// the box, and so the focus, also when it never left the program.
TEST_F(X11Desktop, TheFocusComingBackFromAnotherClientActivatesTheWindowItComesToOrItsBox) {
  enum Stack { kAlone, kBoxOverMain, kBoxOverDialog };
  enum Back { kMain, kSecond, kDialog };
  enum Way { kGiven, kGivenWhileGrabbed, kClick };
  struct Case {
    const char* name;
    Stack stack;
    Back back;
    Way way;
    bool leaves = true;  // the focus goes to the other client first
  };
  const Case cases[] = {
      {"the window it left", kAlone, kMain, kGiven},
      {"the window it left, the keyboard grabbed meanwhile", kAlone, kMain, kGivenWhileGrabbed},
      {"another window of the program", kAlone, kSecond, kGiven},
      {"the main window a box runs over", kBoxOverMain, kMain, kGiven},
      {"a click on the main window a box runs over", kBoxOverMain, kMain, kClick},
      {"a dialog a box runs over", kBoxOverDialog, kDialog, kGiven},
      {"the main window under a dialog and its box", kBoxOverDialog, kMain, kGiven},
      {"the main window a box runs over, from the box", kBoxOverMain, kMain, kGiven, false},
  };
  const Window other = OtherProgram({700, 400, 900, 500});
  // The focus moved as that client gives it.
  const auto give = [&](Window to, Way way) {
    if (way == kGivenWhileGrabbed)
      XGrabKeyboard(client_, DefaultRootWindow(client_), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XSetInputFocus(client_, to, RevertToParent, CurrentTime);
    if (way == kGivenWhileGrabbed) XUngrabKeyboard(client_, CurrentTime);
    XSync(client_, False);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND main = Make({50, 50, 350, 300}, u"Main");
    HWND second = Make({400, 50, 550, 150}, u"Second");
    HWND dialog = nullptr, box = nullptr;
    if (c.stack == kBoxOverDialog) {
      EnableWindow(main, FALSE);
      dialog = Make({80, 80, 300, 250}, u"Dialog", main);
    }
    if (c.stack != kAlone) {
      HWND under = dialog != nullptr ? dialog : main;
      EnableWindow(under, FALSE);
      box = Make({120, 120, 260, 200}, u"Box", under);
    }
    HWND active = box != nullptr ? box : main;
    SetForegroundWindow(active);
    ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(active); }));
    if (c.leaves) {
      give(other, c.way == kClick ? kGiven : c.way);
      ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == nullptr; }));
    }

    const HWND back = c.back == kMain ? main : c.back == kSecond ? second : dialog;
    const HWND expected = box != nullptr ? box : back;
    g_seen.clear();
    const auto activated = [&] { return GetForegroundWindow() == expected && Focus() == XOf(expected); };
    if (c.way == kClick) {
      FakeClick(client_, 330, 280);  // on the main window only; the focus stays with the other client
      EXPECT_TRUE(PumpUntil(activated)) << GetForegroundWindow() << " " << Focus();
    } else {
      give(XOf(back), c.way);  // and a key typed at once, before the program took the activation
    }
    ASSERT_TRUE(FakeKeysym(client_, XK_q));
    EXPECT_TRUE(PumpUntil(activated)) << GetForegroundWindow() << " " << Focus();
    EXPECT_TRUE(PumpUntil([&] { return Typed(expected) == u"q"; })) << testing::PrintToString(Pressed(expected));
    DestroyWindow(main);  // and the windows it owns
    DestroyWindow(second);
    Pump();
  }
}

// A key released while another client had the focus (a window manager's Alt+Tab holds the keyboard
// the same way) is up again when the focus comes back: its next press is a new press, which a button
// takes, not a repeat, which it ignores.
TEST_F(X11Desktop, AKeyReleasedWhileAnotherClientHadTheFocusIsPressedAnewAfterIt) {
  HWND w = Make({100, 100, 300, 250}, u"Keys");
  const Window other = OtherProgram({700, 400, 900, 500});
  SetForegroundWindow(w);
  ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(w) && MapState(other) == IsViewable; }));
  XAutoRepeatOff(client_);  // the server repeats no key held here, however long the machine takes
  const KeyCode enter = XKeysymToKeycode(client_, XK_Return);
  XTestFakeKeyEvent(client_, enter, True, CurrentTime);
  ASSERT_TRUE(PumpUntil([&] { return Pressed(w) == std::vector<WPARAM>{VK_RETURN}; }));
  XSetInputFocus(client_, other, RevertToParent, CurrentTime);
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == nullptr; }));
  XTestFakeKeyEvent(client_, enter, False, CurrentTime);  // the other client's
  XSync(client_, False);
  EXPECT_LT(GetAsyncKeyState(VK_RETURN), 0);  // as far as the program could see

  g_seen.clear();
  XSetInputFocus(client_, XOf(w), RevertToParent, CurrentTime);
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == w; }));
  ASSERT_TRUE(FakeKey(client_, XK_Return));
  ASSERT_TRUE(PumpUntil([&] { return !SeenOf(w, WM_KEYUP).empty(); }));
  const std::vector<Seen> presses = SeenOf(w, WM_KEYDOWN);
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(presses[0].lParam & (1 << 30), 0) << "taken for a repeat";
}

TEST_F(X11Desktop, WindowsCarryTheirNameAndClassAndOnlyPopupsBypassTheWindowManager) {
  HWND main = Make({100, 100, 500, 400}, u"Lumet");
  HWND menu = Make({520, 100, 620, 200}, u"", main, WS_EX_TOPMOST);
  Pump();
  EnableWindow(main, FALSE);  // a modal dialog of it runs
  HWND dialog = Make({150, 150, 350, 300}, u"Settings", main);
  Pump();  // shown while its owner is disabled
  EnableWindow(main, TRUE);
  Pump();
  XSync(client_, False);
  struct Expected {
    HWND window;
    const char* name;
    bool overrideRedirect;
    const char* type;
  };
  for (const Expected& e : {Expected{main, "Lumet", false, "_NET_WM_WINDOW_TYPE_NORMAL"},
                            Expected{menu, "lumet", true, "_NET_WM_WINDOW_TYPE_POPUP_MENU"},
                            Expected{dialog, "Settings", false, "_NET_WM_WINDOW_TYPE_DIALOG"}}) {
    const Window x = XOf(e.window);
    ASSERT_NE(x, 0u) << e.name;
    EXPECT_EQ(Text(x, "WM_NAME"), e.name);
    EXPECT_EQ(Text(x, "_NET_WM_NAME"), e.name);
    XClassHint hint{};
    ASSERT_NE(XGetClassHint(client_, x, &hint), 0);
    EXPECT_STREQ(hint.res_name, "lumet");
    EXPECT_STREQ(hint.res_class, "Lumet");
    XFree(hint.res_name);
    XFree(hint.res_class);
    XWindowAttributes a{};
    ASSERT_NE(XGetWindowAttributes(client_, x, &a), 0);
    EXPECT_EQ(a.override_redirect != 0, e.overrideRedirect) << e.name;
    EXPECT_EQ(AtomOf(x, "_NET_WM_WINDOW_TYPE"), XInternAtom(client_, e.type, False)) << e.name;
    EXPECT_EQ(AtomOf(x, "_NET_WM_PID") != 0, true) << e.name;
  }
  Window owner = 0;
  ASSERT_NE(XGetTransientForHint(client_, XOf(dialog), &owner), 0);
  EXPECT_EQ(owner, XOf(main));

  // A new caption (another language applied) is the window's new name.
  SetWindowTextW(dialog, u"R\u00e9glages");
  EXPECT_TRUE(PumpUntil([&] { return Text(XOf(dialog), "_NET_WM_NAME") == "R\xc3\xa9glages"; }))
      << Text(XOf(dialog), "_NET_WM_NAME");
}

TEST_F(X11Desktop, AMinimisedWindowShowsAgainAtTheFirstRestore) {
  HWND w = Make({100, 100, 300, 300}, u"Lumet");
  ASSERT_TRUE(PumpUntil([&] { return MapState(w) == IsViewable; }));
  ShowWindow(w, SW_MINIMIZE);
  ASSERT_TRUE(PumpUntil([&] { return MapState(w) != IsViewable; }));
  ShowWindow(w, SW_RESTORE);
  EXPECT_TRUE(PumpUntil([&] { return MapState(w) == IsViewable; }));
  XWindowAttributes a{};
  ASSERT_NE(XGetWindowAttributes(client_, XOf(w), &a), 0);
  EXPECT_EQ(a.x, 100);
  EXPECT_EQ(a.y, 100);
}

TEST_F(X11Desktop, FullyTransparentPixelsAreCutOutOfTheWindowWithoutACompositor) {
  HWND w = Make({100, 100, 300, 250}, u"Rounded");
  std::vector<XRectangle> shape;
  const auto inside = [&](int x, int y) {
    for (const XRectangle& r : shape)
      if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
    return false;
  };
  // Once the presenter has given the window its shape (the server's own is the whole window).
  ASSERT_TRUE(PumpUntil([&] {
    if (XOf(w) == 0) return false;
    int count = 0, ordering = 0;
    XRectangle* rectangles = XShapeGetRectangles(client_, XOf(w), ShapeBounding, &count, &ordering);
    shape.assign(rectangles, rectangles + (rectangles != nullptr ? count : 0));
    if (rectangles != nullptr) XFree(rectangles);
    return !inside(0, 0);
  }));
  EXPECT_FALSE(inside(199, 149));
  EXPECT_TRUE(inside(kCorner, 0));
  EXPECT_TRUE(inside(100, 75));
}

TEST_F(X11Desktop, TheNotificationIconsTipShowsWhileThePointerRestsOnIt) {
  ASSERT_TRUE(wshell::ShowTaskbar());
  HWND owner = Make({10, 10, 60, 60}, u"Owner");
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = owner;
  data.uID = 7;
  data.uFlags = NIF_TIP;
  const std::u16string tip = u"Lumet volume";
  std::copy(tip.begin(), tip.end(), data.szTip);
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
  Pump();
  const std::vector<wshell::Icon> icons = wshell::Icons();
  ASSERT_EQ(icons.size(), 1u);
  const RECT r = icons[0].rect;
  FakeMove(client_, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  ASSERT_TRUE(PumpUntil([&] { return presenter_->TipWindow() != 0; }));
  EXPECT_EQ(Text(presenter_->TipWindow(), "WM_NAME"), "Lumet volume");
  RECT bar;
  ASSERT_TRUE(GetWindowRect(wshell::Taskbar(), &bar));
  XWindowAttributes a{};
  ASSERT_NE(XGetWindowAttributes(client_, presenter_->TipWindow(), &a), 0);
  EXPECT_LE(a.y + a.height + 2 * a.border_width, bar.top);  // beside the taskbar, not over it
  FakeMove(client_, 500, 300);
  EXPECT_TRUE(PumpUntil([&] { return presenter_->TipWindow() == 0; }));
  data.uFlags = 0;
  Shell_NotifyIconW(NIM_DELETE, &data);
}

TEST_F(X11Desktop, EscapeTypedInAMenuLikeDialogCancelsAndHidesIt) {
  const DLGTEMPLATE layout{WS_POPUP, WS_EX_LAYERED, 0, 0, 0, 100, 80};
  HWND dialog = CreateDialogIndirectParamW(nullptr, &layout, nullptr, &MenuLikeDialog, 0);
  ASSERT_NE(dialog, nullptr);
  made_.push_back(dialog);
  MoveWindow(dialog, 200, 200, 100, 80, FALSE);
  wwin::SetLayeredContent(dialog, nullptr, 100, 80, Content(100, 80), 255);
  ShowWindow(dialog, SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(dialog); }, dialog));
  ASSERT_TRUE(FakeKeysym(client_, XK_Escape));
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(dialog); }, dialog));
  bool cancelled = false;
  for (const Seen& s : g_seen) cancelled |= s.window == dialog && s.message == WM_COMMAND && s.wParam == 2;
  EXPECT_TRUE(cancelled);
}

}  // namespace
