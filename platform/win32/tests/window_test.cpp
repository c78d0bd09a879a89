#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "clock/clock.h"
#include "win32/clipboard.h"
#include "win32/desktop.h"
#include "win32/sync.h"
#include "win32/window.h"

namespace {

// Every message a probe window receives, and an optional answer per message.
struct Received {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Received> g_received;
std::map<UINT, std::function<LRESULT(HWND, WPARAM, LPARAM)>> g_answers;

LRESULT ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_received.push_back({window, message, wParam, lParam});
  const auto it = g_answers.find(message);
  if (it != g_answers.end()) return it->second(window, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

class Windows : public testing::Test {
 protected:
  void SetUp() override {
    g_received.clear();
    g_answers.clear();
    sysclock::SetMode(sysclock::Mode::Manual);
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.style = CS_DBLCLKS;
    cls.lpfnWndProc = &ProbeProc;
    cls.lpszClassName = u"Probe";
    ASSERT_NE(RegisterClassExW(&cls), 0);
  }
  void TearDown() override {
    for (HWND w : made_)
      if (IsWindow(w)) DestroyWindow(w);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  HWND Make(RECT r, DWORD exStyle = 0, HWND owner = nullptr) {
    HWND w = CreateWindowExW(exStyle, u"Probe", u"probe", WS_POPUP, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, owner, nullptr, nullptr, nullptr);
    made_.push_back(w);
    return w;
  }

  // Retrieves and dispatches every message; returns the ids retrieved, in order.
  std::vector<UINT> Pump(HWND filter = nullptr, UINT first = 0, UINT last = 0) {
    std::vector<UINT> ids;
    MSG m;
    while (PeekMessageW(&m, filter, first, last, PM_REMOVE)) {
      ids.push_back(m.message);
      if (m.message == WM_QUIT) break;
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    return ids;
  }

  std::vector<Received> ReceivedOf(UINT message) {
    std::vector<Received> out;
    for (const Received& r : g_received)
      if (r.message == message) out.push_back(r);
    return out;
  }

  std::vector<HWND> made_;
};

TEST_F(Windows, QueueGivesPostedThenInputThenQuitThenPaintThenTimers) {
  HWND w = Make({0, 0, 100, 100});
  ShowWindow(w, SW_SHOW);
  Pump();
  SetTimer(w, 7, 50, nullptr);
  sysclock::AdvanceMs(50);
  InvalidateRect(w, nullptr, FALSE);
  wwin::InjectMouseMove(10, 10);
  PostMessageW(w, WM_USER + 1, 0, 0);
  PostQuitMessage(3);
  PostMessageW(w, WM_USER + 2, 0, 0);
  // The paint stays until the window is validated (here by DefWindowProc), so it comes once.
  EXPECT_EQ(Pump(), (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_MOUSEMOVE, WM_QUIT}));
  EXPECT_EQ(Pump(), (std::vector<UINT>{WM_PAINT, WM_TIMER}));
  KillTimer(w, 7);
}

TEST_F(Windows, ElapsedTimerPeriodsCoalesceIntoOneMessageAndTheNextComesAPeriodLater) {
  HWND w = Make({0, 0, 10, 10});
  EXPECT_EQ(SetTimer(w, 1, 100, nullptr), 1u);
  EXPECT_EQ(SetTimer(w, 2, 3, nullptr), 2u);  // raised to the 10 ms minimum
  sysclock::AdvanceMs(9);
  EXPECT_EQ(Pump(), std::vector<UINT>{});
  sysclock::AdvanceMs(1);
  EXPECT_EQ(ReceivedOf(WM_TIMER).size(), 0u);
  Pump();
  ASSERT_EQ(ReceivedOf(WM_TIMER).size(), 1u);
  EXPECT_EQ(ReceivedOf(WM_TIMER)[0].wParam, 2u);
  g_received.clear();
  sysclock::AdvanceMs(350);  // timer 1: three periods; timer 2: 35
  Pump();
  const auto timers = ReceivedOf(WM_TIMER);
  ASSERT_EQ(timers.size(), 2u);  // one each, the one due earlier (timer 2, at 20 ms) first
  EXPECT_EQ(timers[0].wParam, 2u);
  EXPECT_EQ(timers[1].wParam, 1u);
  g_received.clear();
  sysclock::AdvanceMs(99);
  Pump();
  ASSERT_EQ(ReceivedOf(WM_TIMER).size(), 1u);  // only timer 2: timer 1 is due a whole period after its retrieval
  EXPECT_EQ(ReceivedOf(WM_TIMER)[0].wParam, 2u);
  EXPECT_TRUE(KillTimer(w, 1));
  EXPECT_TRUE(KillTimer(w, 2));
  EXPECT_FALSE(KillTimer(w, 2));
  sysclock::AdvanceMs(1000);
  g_received.clear();
  Pump();
  EXPECT_TRUE(ReceivedOf(WM_TIMER).empty());
}

TEST_F(Windows, TimerProcedureAndThreadTimers) {
  static int calls = 0;
  calls = 0;
  const UINT_PTR id = SetTimer(nullptr, 0, 20, [](HWND window, UINT message, UINT_PTR, DWORD) {
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(message, WM_TIMER);
    ++calls;
  });
  EXPECT_NE(id, 0u);
  EXPECT_NE(SetTimer(nullptr, 0, 20, nullptr), id);  // another fresh id
  sysclock::AdvanceMs(20);
  Pump();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(wwin::LiveTimers(), 2);
  EXPECT_TRUE(KillTimer(nullptr, id));
  EXPECT_TRUE(KillTimer(nullptr, id + 1));
}

struct FilterCase {
  const char* name;
  int window;  // 0 all, 1 the first window, 2 the second, -1 thread messages
  UINT first, last;
  std::vector<UINT> expected;
};

TEST_F(Windows, PeekFiltersByWindowAndRangeAndQuitPassesEveryFilter) {
  const std::vector<FilterCase> cases = {
      {"everything", 0, 0, 0, {WM_USER, WM_USER + 1, WM_USER + 2, WM_MOUSEMOVE}},
      {"one window", 1, 0, 0, {WM_USER, WM_MOUSEMOVE}},
      {"other window", 2, 0, 0, {WM_USER + 1}},
      {"thread messages", -1, 0, 0, {WM_USER + 2}},
      {"user range", 0, WM_USER + 1, WM_USER + 2, {WM_USER + 1, WM_USER + 2}},
      {"mouse range", 0, WM_MOUSEFIRST, WM_MOUSELAST, {WM_MOUSEMOVE}},
  };
  HWND a = Make({0, 0, 50, 50});
  HWND b = Make({100, 0, 150, 50});
  ShowWindow(a, SW_SHOW);
  Pump();
  for (const FilterCase& c : cases) {
    PostMessageW(a, WM_USER, 0, 0);
    PostMessageW(b, WM_USER + 1, 0, 0);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 2, 0, 0);
    wwin::InjectMouseMove(5, 5);
    HWND filter = c.window == 1 ? a : c.window == 2 ? b : c.window == -1 ? reinterpret_cast<HWND>(-1) : nullptr;
    MSG m;
    EXPECT_TRUE(PeekMessageW(&m, filter, c.first, c.last, PM_NOREMOVE)) << c.name;
    EXPECT_EQ(m.message, c.expected.front()) << c.name;
    EXPECT_EQ(Pump(filter, c.first, c.last), c.expected) << c.name;
    Pump();
  }
  PostMessageW(a, WM_USER, 0, 0);
  PostQuitMessage(0);
  EXPECT_EQ(Pump(b, WM_KEYFIRST, WM_KEYLAST), std::vector<UINT>{WM_QUIT});
}

TEST_F(Windows, PostedMessagesKeepTheirOrderAcrossThreadsAndDieWithTheirWindow) {
  HWND w = Make({0, 0, 10, 10});
  std::thread poster([w] {
    for (int i = 0; i < 100; ++i) PostMessageW(w, WM_USER, static_cast<WPARAM>(i), 0);
  });
  poster.join();
  MSG m;
  for (WPARAM i = 0; i < 100; ++i) {
    ASSERT_TRUE(PeekMessageW(&m, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, i);
  }
  PostMessageW(w, WM_USER, 0, 0);
  DestroyWindow(w);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_FALSE(PostMessageW(w, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Windows, CallsFromAnotherThreadThanTheWindowsStopTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  HWND w = Make({0, 0, 10, 10});
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"SendMessageW", [w] { SendMessageW(w, WM_USER, 0, 0); }},
      {"DestroyWindow", [w] { DestroyWindow(w); }},
      {"ShowWindow", [w] { ShowWindow(w, SW_SHOW); }},
      {"SetWindowPos", [w] { MoveWindow(w, 1, 1, 5, 5, TRUE); }},
      {"SetFocus", [w] { SetFocus(w); }},
      {"SetCapture", [w] { SetCapture(w); }},
  };
  for (const auto& [name, call] : calls) {
    EXPECT_DEATH(std::thread(call).join(), std::string(name) + " on a window of thread") << name;
  }
  // Posting and invalidating from another thread is allowed.
  std::thread([w] {
    EXPECT_TRUE(PostMessageW(w, WM_USER, 0, 0));
    EXPECT_TRUE(InvalidateRect(w, nullptr, FALSE));
  }).join();
}

TEST_F(Windows, ControlLettersAndShiftedKeysTranslateToCharacters) {
  struct Case {
    std::vector<UINT> held;
    UINT key;
    WCHAR expected;  // 0: no character
  };
  const std::vector<Case> cases = {
      {{}, 'A', u'a'},          {{VK_SHIFT}, 'A', u'A'}, {{VK_CONTROL}, 'A', 1},      {{VK_CONTROL}, 'Z', 26},
      {{VK_CONTROL}, 'V', 22},  {{}, '7', u'7'},         {{VK_SHIFT}, '1', u'!'},     {{}, VK_RETURN, u'\r'},
      {{}, VK_BACK, 8},         {{}, VK_LEFT, 0},        {{VK_CONTROL}, '5', 0},
      // Punctuation and the keypad (a dB box takes "-12.5"), and keys that make no character.
      {{}, VK_OEM_MINUS, u'-'}, {{VK_SHIFT}, VK_OEM_MINUS, u'_'}, {{}, VK_OEM_PERIOD, u'.'}, {{}, VK_OEM_7, u'\''},
      {{VK_SHIFT}, VK_OEM_1, u':'}, {{}, VK_SUBTRACT, u'-'}, {{}, VK_DECIMAL, u'.'},   {{}, VK_NUMPAD0 + 5, u'5'},
      {{}, VK_F1 + 4, 0},           {{}, VK_DELETE, 0},
  };
  HWND w = Make({0, 0, 10, 10});
  ShowWindow(w, SW_SHOW);
  Pump();
  for (const Case& c : cases) {
    for (UINT k : c.held) wwin::InjectKey(k, true);
    wwin::InjectKey(c.key, true);
    wwin::InjectKey(c.key, false);
    for (UINT k : c.held) wwin::InjectKey(k, false);
    g_received.clear();
    Pump();
    const auto chars = ReceivedOf(WM_CHAR);
    if (c.expected == 0) {
      EXPECT_TRUE(chars.empty()) << c.key;
    } else {
      ASSERT_EQ(chars.size(), 1u) << c.key;
      EXPECT_EQ(chars[0].wParam, c.expected) << c.key;
    }
  }
}

// A key that brings its keyboard layout's text gives that text, whatever the key is; a layout that
// gives none gives no character; a message the queue did not hand out goes by the US layout.
TEST_F(Windows, AKeyWithItsLayoutsTextTranslatesToThatText) {
  struct Case {
    UINT key;
    std::u16string layoutText;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {VK_OEM_7, u"\u00e9", u"\u00e9"},              // a French layout's key beside Enter
      {'Z', u"y", u"y"},                            // a German layout's Z position
      {VK_PACKET, u"\u0436", u"\u0436"},            // a Cyrillic letter, no US key for it
      {VK_PACKET, u"\U0001F600", u"\U0001F600"},    // beyond the first plane: a surrogate pair
      {VK_OEM_1, u"", u""},                         // a dead key: its character comes with the next key
      {VK_OEM_MINUS, u"-", u"-"},
  };
  HWND w = Make({0, 0, 10, 10});
  ShowWindow(w, SW_SHOW);
  Pump();
  for (const Case& c : cases) {
    wwin::InjectKey(c.key, true, c.layoutText);
    wwin::InjectKey(c.key, false);
    g_received.clear();
    Pump();
    std::u16string typed;
    for (const Received& r : ReceivedOf(WM_CHAR)) typed += static_cast<char16_t>(r.wParam);
    EXPECT_EQ(typed, c.expected) << c.key;
  }
  wwin::InjectKey('Q', true, u"a");
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  MSG other = m;
  other.time += 1;  // not the press the queue handed out
  g_received.clear();
  TranslateMessage(&other);
  Pump();
  ASSERT_EQ(ReceivedOf(WM_CHAR).size(), 1u);
  EXPECT_EQ(ReceivedOf(WM_CHAR)[0].wParam, static_cast<WPARAM>(u'q'));
}

// A dialog that records what it gets; with `wantsAll` it answers DLGC_WANTALLKEYS as the skinned
// dialogs do. Commands end it.
template <bool wantsAll>
LONG_PTR KeyDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  g_received.push_back({dialog, message, wParam, 0});
  if (message == WM_GETDLGCODE) {
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, wantsAll ? DLGC_WANTALLKEYS : 0);
    return TRUE;
  }
  if (message == WM_INITDIALOG) {  // placed as a skinned dialog centres itself on a small screen
    MoveWindow(dialog, -20, -49, 400, 700, FALSE);
    return TRUE;
  }
  if (message == WM_COMMAND) {
    EndDialog(dialog, static_cast<LONG_PTR>(wParam));
    return TRUE;
  }
  return FALSE;
}

// The dialog manager's keys: a dialog that wants all keys gets Enter and Escape as keys (it maps them
// itself) and stays; any other gets Enter as IDOK and Escape as IDCANCEL, and the first ends it.
TEST_F(Windows, DialogsKeepInTheWorkAreaAndTakeEnterAndEscapeAsTheDialogManagerGivesThem) {
  wwin::SetScreenSize(1024, 600);
  wwin::SetWorkArea(RECT{0, 0, 1024, 560});
  const struct {
    const char* name;
    DLGPROC proc;
    std::vector<UINT> pressed;
    std::vector<WPARAM> commands;
    std::vector<WPARAM> keys;
    bool visible;
  } cases[] = {{"wants all keys", &KeyDialog<true>, {VK_RETURN, VK_ESCAPE}, {}, {VK_RETURN, VK_ESCAPE}, true},
               {"plain, Enter", &KeyDialog<false>, {VK_RETURN}, {1 /* IDOK */}, {}, false},
               {"plain, Escape", &KeyDialog<false>, {VK_ESCAPE}, {2 /* IDCANCEL */}, {}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DLGTEMPLATE layout{WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 100, 100};
    HWND dialog = CreateDialogIndirectParamW(nullptr, &layout, nullptr, c.proc, 0);
    ASSERT_NE(dialog, nullptr);
    made_.push_back(dialog);
    RECT rect;
    GetWindowRect(dialog, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.bottom, 700);
    SetForegroundWindow(dialog);
    const auto pump = [&] {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageW(dialog, &m)) DispatchMessageW(&m);
    };
    pump();
    for (UINT key : c.pressed) {
      wwin::InjectKey(key, true);
      wwin::InjectKey(key, false);
    }
    g_received.clear();
    pump();
    std::vector<WPARAM> commands, keys;
    for (const Received& r : g_received) {
      if (r.message == WM_COMMAND) commands.push_back(r.wParam);
      if (r.message == WM_KEYDOWN) keys.push_back(r.wParam);
    }
    EXPECT_EQ(commands, c.commands);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(IsWindowVisible(dialog) != FALSE, c.visible);
  }
}

// What a presenter hears: a window restored from the minimised state is shown again at once.
TEST_F(Windows, RestoringAMinimisedWindowTellsThePresenterItShows) {
  struct Recorder : wwin::Presenter {
    std::vector<bool> shown;
    void WindowChanged(HWND window) override {
      wwin::WindowPicture p;
      if (wwin::PictureOf(window, &p)) shown.push_back(p.visible);
    }
  } recorder;
  HWND w = Make({100, 100, 200, 200});
  wwin::SetPresenter(&recorder);
  ShowWindow(w, SW_SHOW);
  ShowWindow(w, SW_MINIMIZE);
  ASSERT_FALSE(recorder.shown.empty());
  EXPECT_FALSE(recorder.shown.back());
  ShowWindow(w, SW_RESTORE);
  wwin::SetPresenter(nullptr);
  ASSERT_FALSE(recorder.shown.empty());
  EXPECT_TRUE(recorder.shown.back());
}

// A placement by someone else (a window manager) reaches the window on its own thread, the latest one
// only, as a move with WM_MOVE; the program's own move meanwhile, or a minimised window, keeps its place.
TEST_F(Windows, APlacementBySomeoneElseMovesTheWindowOnItsThreadUnlessTheProgramMovedItMeanwhile) {
  HWND w = Make({100, 100, 200, 200});
  ShowWindow(w, SW_SHOWNA);
  Pump();
  g_received.clear();
  std::thread([w] {
    wwin::InjectWindowPlacement(w, POINT{300, 200});
    wwin::InjectWindowPlacement(w, POINT{500, 400});
  }).join();
  RECT r{};
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 100);  // not before the window's thread looks at its queue
  Pump();
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 500);
  EXPECT_EQ(r.top, 400);
  EXPECT_EQ(r.right - r.left, 100);
  const auto moves = ReceivedOf(WM_MOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].lParam, MAKELPARAM(500, 400));

  wwin::InjectWindowPlacement(w, POINT{10, 10});
  SetWindowPos(w, nullptr, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);  // the program's, later
  Pump();
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.top, 60);

  ShowWindow(w, SW_MINIMIZE);
  wwin::InjectWindowPlacement(w, POINT{20, 20});
  Pump();
  ShowWindow(w, SW_RESTORE);
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.top, 60);
}

// A minimise or restore by someone else (a window manager) reaches the window on its own thread as the
// taskbar's command, the latest one only, and none when the window is in that state already.
TEST_F(Windows, AMinimiseOrRestoreBySomeoneElseIsTheTaskbarsCommandOnTheWindowsThread) {
  HWND w = Make({100, 100, 200, 200});
  ShowWindow(w, SW_SHOWNA);
  Pump();
  g_received.clear();
  std::thread([w] {
    wwin::InjectWindowState(w, false);
    wwin::InjectWindowState(w, true);
  }).join();
  EXPECT_FALSE(IsIconic(w));  // not before the window's thread looks at its queue
  Pump();
  EXPECT_TRUE(IsIconic(w));
  auto commands = ReceivedOf(WM_SYSCOMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].wParam, static_cast<WPARAM>(SC_MINIMIZE));

  wwin::InjectWindowState(w, true);  // as it is
  Pump();
  EXPECT_EQ(ReceivedOf(WM_SYSCOMMAND).size(), 1u);
  wwin::InjectWindowState(w, false);
  Pump();
  EXPECT_FALSE(IsIconic(w));
  EXPECT_TRUE(IsWindowVisible(w));
  commands = ReceivedOf(WM_SYSCOMMAND);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[1].wParam, static_cast<WPARAM>(SC_RESTORE));
}

// An activation by someone else (the user through a window manager) reaches the window on its own
// thread: it becomes the foreground window and takes the keys. A window disabled under a box hands the
// activation to the box, as a press on it does, also after a popup of the box was active; a hidden
// window takes none, and another program's activation cancels one not yet taken.
TEST_F(Windows, AnActivationBySomeoneElseIsTheUsersSwitchToTheWindowOrToTheBoxOverIt) {
  HWND w = Make({0, 0, 100, 100});
  HWND other = Make({200, 0, 300, 100});
  ShowWindow(w, SW_SHOW);
  ShowWindow(other, SW_SHOW);
  Pump();
  wwin::InjectForeignActivation();
  Pump();
  ASSERT_EQ(GetForegroundWindow(), nullptr);
  g_received.clear();
  std::thread([w] { wwin::InjectWindowActivation(w); }).join();
  EXPECT_EQ(GetForegroundWindow(), nullptr);  // not before the window's thread looks at its queue
  Pump();
  EXPECT_EQ(GetForegroundWindow(), w);
  EXPECT_EQ(GetFocus(), w);
  const auto activations = ReceivedOf(WM_ACTIVATE);
  ASSERT_EQ(activations.size(), 1u);
  EXPECT_EQ(activations[0].wParam, static_cast<WPARAM>(WA_ACTIVE));
  wwin::InjectKey('Q', true);
  Pump();
  const auto keys = ReceivedOf(WM_KEYDOWN);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].window, w);

  // Cancelled by a later activation of another program; a hidden window takes none.
  wwin::InjectWindowActivation(other);
  wwin::InjectForeignActivation();
  Pump();
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  ShowWindow(other, SW_HIDE);
  wwin::InjectWindowActivation(other);
  Pump();
  EXPECT_EQ(GetForegroundWindow(), nullptr);

  // A dialog over `w` and a box over the dialog, both modal: activating or pressing either window under
  // the box activates the box.
  EnableWindow(w, FALSE);
  HWND dialog = Make({10, 10, 90, 90}, 0, w);
  ShowWindow(dialog, SW_SHOW);
  EnableWindow(dialog, FALSE);
  HWND box = Make({20, 20, 60, 60}, 0, dialog);
  ShowWindow(box, SW_SHOW);
  Pump();
  ASSERT_EQ(GetForegroundWindow(), box);
  for (const auto& activate : std::vector<std::function<void()>>{[w] { wwin::InjectWindowActivation(w); },
                                                                [dialog] { wwin::InjectWindowActivation(dialog); },
                                                                [] { wwin::InjectClick(5, 5); },
                                                                [] { wwin::InjectClick(80, 80); }}) {
    wwin::InjectForeignActivation();
    Pump();
    g_received.clear();
    activate();
    Pump();
    EXPECT_EQ(GetForegroundWindow(), box);
    EXPECT_TRUE(ReceivedOf(WM_LBUTTONDOWN).empty());  // a disabled window takes no press
  }
  // A popup of the box (a menu) that was active when another program took the activation hides then:
  // an activation of a window under the box still reaches the box.
  HWND popup = Make({30, 30, 50, 50}, 0, box);
  ShowWindow(popup, SW_SHOW);
  Pump();
  ASSERT_EQ(GetForegroundWindow(), popup);
  wwin::InjectForeignActivation();
  ShowWindow(popup, SW_HIDE);
  wwin::InjectWindowActivation(w);
  Pump();
  EXPECT_EQ(GetForegroundWindow(), box);
  EnableWindow(dialog, TRUE);
  EnableWindow(w, TRUE);
}

// The program's own activation is later than an activation from outside not yet taken, which it
// supersedes: a window manager focused a window that the program activates itself, or has activated
// already, and the program opens a popup over it before its thread looks at its queue: the popup stays
// the foreground window.
TEST_F(Windows, TheProgramsOwnActivationSupersedesOneFromOutsideNotYetTaken) {
  const struct {
    const char* name;
    bool again;  // the window is the foreground window already
  } cases[] = {{"a window the program activates", false}, {"the foreground window activated again", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND w = Make({0, 0, 100, 100});
    ShowWindow(w, SW_SHOW);
    HWND named = w, activated = w;
    if (!c.again) {
      named = activated = Make({200, 0, 300, 100});
      ShowWindow(activated, SW_SHOWNA);
    }
    Pump();
    std::thread([named] { wwin::InjectWindowActivation(named); }).join();
    SetForegroundWindow(activated);
    HWND popup = Make({20, 20, 60, 60}, 0, activated);
    ShowWindow(popup, SW_SHOW);
    Pump();
    EXPECT_EQ(GetForegroundWindow(), popup);
    DestroyWindow(w);
    DestroyWindow(activated);
  }
}

// Another program's activation and the user's switch back, both from another thread (a display's
// event thread) before the window's thread looks at its queue: the window hears of them in that order,
// so that it shows itself active, as the foreground window it is, and not inactive.
TEST_F(Windows, ADeactivationFromAnotherThreadIsTakenBeforeALaterActivation) {
  HWND w = Make({0, 0, 100, 100});
  ShowWindow(w, SW_SHOW);
  Pump();
  ASSERT_EQ(GetForegroundWindow(), w);
  g_received.clear();
  std::thread([w] {
    wwin::InjectForeignActivation();
    wwin::InjectWindowActivation(w);
  }).join();
  Pump();
  EXPECT_EQ(GetForegroundWindow(), w);
  const auto activations = ReceivedOf(WM_ACTIVATE);
  ASSERT_EQ(activations.size(), 2u);
  EXPECT_EQ(LOWORD(activations[0].wParam), WA_INACTIVE);
  EXPECT_EQ(LOWORD(activations[1].wParam), WA_ACTIVE);
}

// The desktop composes windows with their transparency until it says otherwise; each change reaches
// every top-level window, posted.
TEST_F(Windows, ACompositionChangeIsAnsweredAndPostedToEveryTopLevelWindow) {
  HWND a = Make({0, 0, 10, 10});
  HWND b = Make({20, 0, 30, 10});
  BOOL composed = FALSE;
  ASSERT_EQ(DwmIsCompositionEnabled(&composed), S_OK);
  EXPECT_TRUE(composed);
  EXPECT_EQ(DwmIsCompositionEnabled(nullptr), E_INVALIDARG);
  g_received.clear();
  wwin::SetComposition(false);
  wwin::SetComposition(false);  // no change
  ASSERT_EQ(DwmIsCompositionEnabled(&composed), S_OK);
  EXPECT_FALSE(composed);
  EXPECT_TRUE(ReceivedOf(WM_DWMCOMPOSITIONCHANGED).empty());  // posted, not sent
  Pump();
  const auto changes = ReceivedOf(WM_DWMCOMPOSITIONCHANGED);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_NE(changes[0].window, changes[1].window);
  for (const auto& change : changes) EXPECT_TRUE(change.window == a || change.window == b);
  wwin::SetComposition(true);
}

// A display reports the window an event arrived in and the point in it: that window takes it there,
// wherever the layer still thinks it lies; the capture window and transparent pixels rule as for a
// screen point.
TEST_F(Windows, AMouseEventThatArrivedInAWindowGoesToItAtItsOwnPoint) {
  HWND below = Make({500, 500, 600, 600});
  HWND w = Make({100, 100, 200, 200}, WS_EX_LAYERED);
  ShowWindow(below, SW_SHOWNA);
  ShowWindow(w, SW_SHOWNA);
  std::vector<std::uint32_t> pixels(100 * 100, 0xFF102030u);
  pixels[0] = 0;  // one transparent pixel
  ASSERT_TRUE(wwin::SetLayeredContent(w, nullptr, 100, 100, pixels, 255));
  Pump();
  g_received.clear();
  // Seen at 500, 500 (moved by a window manager the layer has not heard from yet).
  wwin::InjectMouseButtonIn(w, wwin::Button::Left, true, POINT{10, 20}, POINT{510, 520});
  wwin::InjectMouseButtonIn(w, wwin::Button::Left, false, POINT{10, 20}, POINT{510, 520});
  wwin::InjectMouseButtonIn(w, wwin::Button::Right, true, POINT{0, 0}, POINT{500, 500});  // transparent there
  Pump();
  const auto presses = ReceivedOf(WM_LBUTTONDOWN);
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(presses[0].window, w);
  EXPECT_EQ(presses[0].lParam, MAKELPARAM(10, 20));
  const auto right = ReceivedOf(WM_RBUTTONDOWN);
  ASSERT_EQ(right.size(), 1u);
  EXPECT_EQ(right[0].window, below);  // what lies below at the screen point
  EXPECT_EQ(right[0].lParam, MAKELPARAM(0, 0));
  wwin::InjectMouseButton(wwin::Button::Right, false, 500, 500);

  SetCapture(below);
  g_received.clear();
  wwin::InjectMouseMoveIn(w, POINT{30, 40}, POINT{530, 540});
  Pump();
  const auto moves = ReceivedOf(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].window, below);
  EXPECT_EQ(moves[0].lParam, MAKELPARAM(30, 40));
  POINT cursor{};
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, 530);
  EXPECT_EQ(cursor.y, 540);
  ReleaseCapture();
}

// What a presenter hears: a new caption of a top-level window, and the idle moments of a thread's
// queue (nothing left to give to an unfiltered look, or a wait for messages), not a filtered look.
TEST_F(Windows, ThePresenterHearsCaptionsAndTheQueueIdleWhenNothingIsLeft) {
  struct Recorder : wwin::Presenter {
    std::vector<HWND> changed;
    int idle = 0;
    bool quitWhenIdle = false;
    void WindowChanged(HWND window) override { changed.push_back(window); }
    void QueueIdle() override {
      ++idle;
      if (quitWhenIdle) PostQuitMessage(0);
    }
  } recorder;
  HWND w = Make({100, 100, 200, 200});
  wwin::SetPresenter(&recorder);
  SetWindowTextW(w, u"Einstellungen");
  EXPECT_EQ(recorder.changed, std::vector<HWND>{w});
  SetWindowTextW(w, u"Einstellungen");  // the same again: nothing changed
  EXPECT_EQ(recorder.changed.size(), 1u);

  PostMessageW(w, WM_USER, 0, 0);
  PostMessageW(w, WM_USER + 1, 0, 0);
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, w, WM_APP, WM_APP, PM_REMOVE));  // filtered: says nothing
  EXPECT_EQ(recorder.idle, 0);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(recorder.idle, 0);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(recorder.idle, 1);
  recorder.quitWhenIdle = true;  // a loop about to wait is idle too
  EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(recorder.idle, 2);
  wwin::SetPresenter(nullptr);
}

TEST_F(Windows, MouseCoordinatesAreSignedSixteenBitClientValues) {
  HWND w = Make({300, 200, 400, 300});
  ShowWindow(w, SW_SHOW);
  Pump();
  SetCapture(w);
  g_received.clear();
  wwin::InjectMouseMove(250, 150);  // left of and above the window
  Pump();
  wwin::InjectMouseMove(40000, 260);  // far right: the client x does not fit 16 bits
  Pump();
  const auto moves = ReceivedOf(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), -50);
  EXPECT_EQ(GET_Y_LPARAM(moves[0].lParam), -50);
  EXPECT_EQ(GET_X_LPARAM(moves[1].lParam), static_cast<SHORT>(40000 - 300));
  EXPECT_EQ(GET_Y_LPARAM(moves[1].lParam), 60);
  ReleaseCapture();
}

TEST_F(Windows, TransparentPixelsOfALayeredWindowLetClicksThrough) {
  HWND below = Make({0, 0, 100, 100});
  HWND layered = Make({0, 0, 100, 100}, WS_EX_LAYERED);
  ShowWindow(below, SW_SHOWNA);
  ShowWindow(layered, SW_SHOWNA);
  EXPECT_EQ(WindowFromPoint({10, 10}), below);  // no content yet: not shown at all
  std::vector<std::uint32_t> pixels(50 * 50, 0xFF102030u);
  pixels[10 * 50 + 10] = 0;  // one transparent pixel
  ASSERT_TRUE(wwin::SetLayeredContent(layered, nullptr, 50, 50, pixels, 255));
  EXPECT_EQ(WindowFromPoint({11, 11}), layered);
  EXPECT_EQ(WindowFromPoint({10, 10}), below);
  EXPECT_EQ(WindowFromPoint({60, 60}), below);  // outside the content
  ASSERT_TRUE(wwin::SetLayeredContent(layered, nullptr, 50, 50, pixels, 0));
  EXPECT_EQ(WindowFromPoint({11, 11}), below);  // constant alpha 0
  ASSERT_TRUE(wwin::SetLayeredContent(layered, nullptr, 50, 50, pixels, 1));
  wwin::InjectClick(10, 10);
  wwin::InjectClick(11, 11);
  g_received.clear();
  Pump();
  const auto presses = ReceivedOf(WM_LBUTTONDOWN);
  ASSERT_EQ(presses.size(), 2u);
  EXPECT_EQ(presses[0].window, below);
  EXPECT_EQ(presses[1].window, layered);
}

// Input made while the thread is busy goes where the input before it sends it once taken: keys typed
// right after a click reach the window the click activated, and the moves of a drag reach the window
// whose press took the capture wherever the pointer went, so the caption drag moves the window by the
// whole gesture, upwards and leftwards too.
TEST_F(Windows, InputGoesWhereTheInputBeforeItSendsItWhenTheThreadTakesIt) {
  HWND a = Make({0, 0, 100, 100});
  HWND b = Make({200, 200, 300, 300});
  ShowWindow(a, SW_SHOW);
  ShowWindow(b, SW_SHOW);
  SetForegroundWindow(a);
  Pump();
  wwin::InjectClick(250, 250);
  wwin::InjectKey('X', true);
  wwin::InjectKey('X', false);
  g_received.clear();
  Pump();
  EXPECT_EQ(GetForegroundWindow(), b);
  const auto keys = ReceivedOf(WM_KEYDOWN);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].window, b);

  // A press that takes the capture: the moves after it, over the desktop and over `a`, reach `b`.
  g_answers[WM_LBUTTONDOWN] = [](HWND w, WPARAM, LPARAM) { SetCapture(w); return LRESULT{0}; };
  g_answers[WM_LBUTTONUP] = [](HWND, WPARAM, LPARAM) { ReleaseCapture(); return LRESULT{0}; };
  sysclock::AdvanceMs(1000);  // no double click
  wwin::InjectDrag({250, 250}, {50, 50}, 4);
  g_received.clear();
  Pump();
  const auto moves = ReceivedOf(WM_MOUSEMOVE);
  ASSERT_FALSE(moves.empty());
  for (const Received& m : moves) EXPECT_EQ(m.window, b);
  EXPECT_EQ(GET_X_LPARAM(moves.back().lParam), -150);
  EXPECT_EQ(GET_Y_LPARAM(moves.back().lParam), -150);
  ASSERT_EQ(ReceivedOf(WM_LBUTTONUP).size(), 1u);
  EXPECT_EQ(ReceivedOf(WM_LBUTTONUP)[0].window, b);

  // The caption drag's own loop, the gesture queued whole.
  g_answers[WM_LBUTTONDOWN] = [](HWND w, WPARAM, LPARAM) {
    const DWORD at = GetMessagePos();
    SendMessageW(w, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, static_cast<LPARAM>(at));
    return LRESULT{0};
  };
  g_answers.erase(WM_LBUTTONUP);
  sysclock::AdvanceMs(1000);
  wwin::InjectDrag({250, 250}, {170, 160}, 4);
  Pump();
  RECT moved{};
  GetWindowRect(b, &moved);
  EXPECT_EQ(moved.left, 120);
  EXPECT_EQ(moved.top, 110);
}

// A key an input method holds keeps its place among the input: its late answer reaches the window
// the key would have reached when the input before it was taken, whatever the user clicked since; one
// that comes before the thread took the input after the key is taken in the key's turn, before that
// input. A place dropped takes no answer.
TEST_F(Windows, AnInputMethodsLateAnswerReachesWhereItsKeyWouldHaveGone) {
  HWND a = Make({0, 0, 100, 100});
  HWND b = Make({200, 200, 300, 300});
  ShowWindow(a, SW_SHOW);
  ShowWindow(b, SW_SHOW);
  for (const bool answerFirst : {false, true}) {
    SCOPED_TRACE(answerFirst ? "answered before the click is taken" : "answered after the click is taken");
    SetForegroundWindow(a);
    Pump();
    const std::uint64_t place = wwin::HoldKeyPlace(a);
    wwin::InjectClick(250, 250);
    g_received.clear();
    if (!answerFirst) Pump();
    wwin::InjectLateKeyIn(place, 'X', true, u"x");
    Pump();
    EXPECT_EQ(GetForegroundWindow(), b);
    const auto keys = ReceivedOf(WM_KEYDOWN);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].window, a);
    const auto first = [](UINT message) {
      const auto is = [message](const Received& r) { return r.message == message; };
      return std::find_if(g_received.begin(), g_received.end(), is);
    };
    EXPECT_EQ(first(WM_KEYDOWN) < first(WM_LBUTTONDOWN), answerFirst);
    wwin::DropKeyPlace(place);
    wwin::InjectLateKeyIn(place, 'Y', true, u"y");
    g_received.clear();
    Pump();
    EXPECT_TRUE(ReceivedOf(WM_KEYDOWN).empty());
    sysclock::AdvanceMs(1000);  // no double click
  }
}

// A shown window of a thread of its own, which takes its input only in the steps the test has it run
// (Pump), and none once it ended (End: the window stays). The keys it receives are kept under a lock; a
// message it is told to stop at holds its thread in the window procedure until the test lets it go on.
class ThreadWindow {
 public:
  explicit ThreadWindow(RECT r) : thread_([this] { Serve(); }) {
    Run([this, r] {
      WNDCLASSEXW cls{};
      cls.cbSize = sizeof cls;
      cls.lpfnWndProc = &Proc;
      cls.lpszClassName = u"Threaded";
      RegisterClassExW(&cls);
      window_ = CreateWindowExW(0, u"Threaded", u"threaded", WS_POPUP, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
      SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      ShowWindow(window_, SW_SHOW);  // the active window
    });
  }
  ~ThreadWindow() {
    End();
    if (IsWindow(window_)) DestroyWindow(window_);  // anyone's once its thread ended
  }
  HWND Window() const { return window_; }

  // The thread takes every message waiting for it (the step begins; Finish waits for its end).
  void BeginPump() {
    Begin([] {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
    });
  }
  void Pump() {
    BeginPump();
    Finish();
  }
  void Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !step_; });
  }
  void End() {
    if (!thread_.joinable()) return;
    Begin(nullptr);
    thread_.join();
  }
  // The window procedure stops at `message` until Resume; Stopped waits until it got there.
  void StopAt(UINT message) {
    std::lock_guard<std::mutex> lock(mutex_);
    stopAt_ = message;
  }
  void AwaitStopped() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stopped_; });
  }
  void Resume() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopAt_ = 0;
    changed_.notify_all();
  }
  std::vector<WPARAM> Keys() {
    std::lock_guard<std::mutex> lock(mutex_);
    return keys_;
  }
  int Presses() {
    std::lock_guard<std::mutex> lock(mutex_);
    return presses_;
  }

 private:
  static LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (auto* self = reinterpret_cast<ThreadWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA))) self->Note(message, wParam);
    return DefWindowProcW(window, message, wParam, lParam);
  }
  void Note(UINT message, WPARAM wParam) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (message == WM_KEYDOWN) keys_.push_back(wParam);
    if (message == WM_LBUTTONDOWN) ++presses_;
    if (message != stopAt_) return;
    stopped_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return stopAt_ == 0; });
  }
  void Begin(std::function<void()> step) {
    std::lock_guard<std::mutex> lock(mutex_);
    step_ = true;
    work_ = std::move(step);
    changed_.notify_all();
  }
  void Run(std::function<void()> step) {
    Begin(std::move(step));
    Finish();
  }
  void Serve() {
    for (;;) {
      std::function<void()> work;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return step_; });
        work = work_;
      }
      if (!work) return;
      work();
      std::lock_guard<std::mutex> lock(mutex_);
      step_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool step_ = false;
  std::function<void()> work_;
  UINT stopAt_ = 0;
  bool stopped_ = false;
  std::vector<WPARAM> keys_;
  int presses_ = 0;
  HWND window_ = nullptr;
  std::thread thread_;
};

// The keys typed right after a click on another thread's window go to that window, also when this
// thread looks at its queue while that thread asks its window whether the click activates it.
TEST_F(Windows, KeysAfterAClickOnAnotherThreadsWindowGoThereWhileItsActivationIsAsked) {
  HWND a = Make({0, 0, 100, 100});
  ShowWindow(a, SW_SHOW);
  ThreadWindow other({200, 200, 300, 300});
  SetForegroundWindow(a);
  Pump();
  other.Pump();
  other.StopAt(WM_MOUSEACTIVATE);
  wwin::InjectMouseButton(wwin::Button::Left, true, 250, 250);
  wwin::InjectKey('X', true);
  wwin::InjectKey('X', false);
  other.BeginPump();
  other.AwaitStopped();
  g_received.clear();
  Pump();
  other.Resume();
  other.Finish();
  EXPECT_TRUE(ReceivedOf(WM_KEYDOWN).empty());
  EXPECT_EQ(other.Keys(), std::vector<WPARAM>{'X'});
  EXPECT_EQ(GetForegroundWindow(), other.Window());
  wwin::InjectMouseButton(wwin::Button::Left, false, 250, 250);
  other.Pump();
}

// A thread that takes no input holds only its own windows' input: the input made after it for this
// thread's window is taken at once, while the key typed in that thread's active window, a click on that
// window and the key after it wait for it, in order. The click on this thread's window made after that
// click decides the activation, although this thread took its click first.
TEST_F(Windows, AThreadThatTakesNoInputHoldsOnlyItsOwnWindowsInput) {
  HWND a = Make({0, 0, 100, 100});
  ShowWindow(a, SW_SHOW);
  Pump();
  ThreadWindow other({200, 200, 300, 300});
  ASSERT_EQ(GetForegroundWindow(), other.Window());
  wwin::InjectKey('Q', true);
  wwin::InjectKey('Q', false);
  wwin::InjectClick(50, 50);
  wwin::InjectKey('A', true);
  wwin::InjectKey('A', false);
  g_received.clear();
  Pump();
  EXPECT_EQ(GetForegroundWindow(), a);
  ASSERT_EQ(ReceivedOf(WM_KEYDOWN).size(), 1u);
  EXPECT_EQ(ReceivedOf(WM_KEYDOWN)[0].wParam, static_cast<WPARAM>('A'));

  sysclock::AdvanceMs(1000);  // no double click
  wwin::InjectClick(250, 250);
  wwin::InjectKey('B', true);
  wwin::InjectKey('B', false);
  wwin::InjectClick(50, 50);
  wwin::InjectKey('C', true);
  wwin::InjectKey('C', false);
  g_received.clear();
  Pump();
  ASSERT_EQ(ReceivedOf(WM_KEYDOWN).size(), 1u);
  EXPECT_EQ(ReceivedOf(WM_KEYDOWN)[0].wParam, static_cast<WPARAM>('C'));
  EXPECT_EQ(ReceivedOf(WM_LBUTTONDOWN).size(), 1u);
  other.Pump();
  EXPECT_EQ(other.Keys(), (std::vector<WPARAM>{'Q', 'B'}));
  EXPECT_EQ(other.Presses(), 1);
  EXPECT_EQ(GetForegroundWindow(), a);
}

// A thread that loses the activation to another program's window (the display's event thread tells of
// it) or to another thread's window loses the keyboard focus with it, WM_KILLFOCUS after WM_ACTIVATE, as
// on Windows: a popup that hides when it loses the focus (a combo box's list) closes, and the user's
// switch back gives the focus to the window activated. A window the thread activated itself before it
// took the deactivation keeps the focus.
TEST_F(Windows, AThreadThatLosesTheActivationLosesTheFocusWithIt) {
  g_answers[WM_KILLFOCUS] = [](HWND window, WPARAM, LPARAM) {
    if (GetWindow(window, GW_OWNER) != nullptr) ShowWindow(window, SW_HIDE);  // a popup here hides then
    return LRESULT{0};
  };
  ThreadWindow other({400, 400, 500, 500});
  struct Case {
    const char* name;
    bool ownActivationFirst;  // the thread activates a window of its own before it takes the deactivation
    std::function<void()> leave;
  };
  const Case cases[] = {
      {"another program activated", false, [] { std::thread([] { wwin::InjectForeignActivation(); }).join(); }},
      {"another thread's window clicked", false,
       [&other] {
         wwin::InjectClick(450, 450);
         other.Pump();
       }},
      {"another program activated, then a popup opened", true,
       [] { std::thread([] { wwin::InjectForeignActivation(); }).join(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sysclock::AdvanceMs(1000);  // no double click
    HWND w = Make({0, 0, 200, 200});
    ShowWindow(w, SW_SHOW);
    HWND list = Make({20, 20, 120, 120}, WS_EX_TOOLWINDOW, w);
    ShowWindow(list, SW_SHOW);
    Pump();
    ASSERT_EQ(GetFocus(), list);
    g_received.clear();
    c.leave();
    HWND opened = nullptr;
    if (c.ownActivationFirst) {
      opened = Make({140, 20, 190, 120}, WS_EX_TOOLWINDOW, w);
      ShowWindow(opened, SW_SHOW);
    }
    Pump();
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_EQ(GetFocus(), opened);
    if (opened != nullptr) {
      EXPECT_TRUE(IsWindowVisible(opened));
      DestroyWindow(w);
      continue;
    }
    std::vector<std::pair<UINT, WPARAM>> told;  // the list's deactivation and loss of focus, in order
    for (const Received& r : g_received)
      if (r.window == list && (r.message == WM_ACTIVATE || r.message == WM_KILLFOCUS)) told.emplace_back(r.message, r.wParam);
    EXPECT_EQ(told, (std::vector<std::pair<UINT, WPARAM>>{{WM_ACTIVATE, WA_INACTIVE}, {WM_KILLFOCUS, 0}}));
    std::thread([w] { wwin::InjectWindowActivation(w); }).join();
    Pump();
    EXPECT_EQ(GetForegroundWindow(), w);
    EXPECT_EQ(GetFocus(), w);
    DestroyWindow(w);
  }
  other.Pump();
}

// Input for a window whose thread ended goes with it, holding no other thread's input.
TEST_F(Windows, InputForAWindowWhoseThreadEndedGoesWithIt) {
  HWND a = Make({0, 0, 100, 100});
  ShowWindow(a, SW_SHOW);
  Pump();
  ThreadWindow other({200, 200, 300, 300});
  other.End();
  wwin::InjectClick(250, 250);
  wwin::InjectKey('Q', true);
  wwin::InjectKey('Q', false);
  wwin::InjectClick(50, 50);
  wwin::InjectKey('A', true);
  wwin::InjectKey('A', false);
  g_received.clear();
  Pump();
  EXPECT_EQ(GetForegroundWindow(), a);
  ASSERT_EQ(ReceivedOf(WM_KEYDOWN).size(), 1u);
  EXPECT_EQ(ReceivedOf(WM_KEYDOWN)[0].wParam, static_cast<WPARAM>('A'));
  EXPECT_EQ(wwin::InputWaiting(0), 0);
  EXPECT_TRUE(other.Keys().empty());
  EXPECT_EQ(other.Presses(), 0);
}

// A thread's end is noted only while a window of it lives on: a thread that leaves none, or whose last
// window is destroyed, leaves nothing behind (a program that runs threads for ever grows by none).
TEST_F(Windows, AnEndedThreadIsForgottenWithItsLastWindow) {
  const auto noted = [] { return wwin::LiveReport().find("ended thread") != std::string::npos; };
  std::thread([] { GetCurrentThreadId(); }).join();  // a thread of the layer's, with no window
  EXPECT_FALSE(noted()) << wwin::LiveReport();
  {
    ThreadWindow other({200, 200, 300, 300});
    other.End();
    EXPECT_TRUE(noted()) << wwin::LiveReport();  // its window takes no input
  }  // the window destroyed
  EXPECT_EQ(wwin::LiveReport(), "");
}

TEST_F(Windows, PressActivatesUnlessMouseActivateSaysOtherwise) {
  struct Case {
    LRESULT answer;
    bool activated;
    bool pressArrives;
  };
  const std::vector<Case> cases = {{MA_ACTIVATE, true, true},
                                   {MA_ACTIVATEANDEAT, true, false},
                                   {MA_NOACTIVATE, false, true},
                                   {MA_NOACTIVATEANDEAT, false, false}};
  for (const Case& c : cases) {
    HWND other = Make({200, 0, 300, 100});
    HWND w = Make({0, 0, 100, 100});
    ShowWindow(w, SW_SHOWNA);
    ShowWindow(other, SW_SHOW);
    Pump();
    g_answers[WM_MOUSEACTIVATE] = [&c](HWND, WPARAM, LPARAM lParam) {
      EXPECT_EQ(HIWORD(static_cast<DWORD_PTR>(lParam)), WM_LBUTTONDOWN);
      return c.answer;
    };
    g_received.clear();
    wwin::InjectClick(50, 50);
    Pump();
    EXPECT_EQ(GetForegroundWindow() == w, c.activated) << c.answer;
    EXPECT_EQ(ReceivedOf(WM_LBUTTONDOWN).size(), c.pressArrives ? 1u : 0u) << c.answer;
    if (c.activated) {
      EXPECT_EQ(GetFocus(), w);
    }
    EXPECT_EQ(ReceivedOf(WM_LBUTTONUP).size(), 1u);
    g_answers.clear();
    DestroyWindow(w);
    DestroyWindow(other);
  }
}

TEST_F(Windows, SecondCloseQuickPressIsADoubleClickAndAThirdIsAPressAgain) {
  HWND w = Make({0, 0, 100, 100});
  ShowWindow(w, SW_SHOW);
  Pump();
  wwin::InjectClick(20, 20);
  sysclock::AdvanceMs(100);
  wwin::InjectClick(21, 21);
  wwin::InjectClick(21, 21);
  sysclock::AdvanceMs(600);
  wwin::InjectClick(21, 21);
  wwin::InjectClick(30, 30);  // too far
  g_received.clear();
  std::vector<UINT> presses;
  for (UINT id : Pump())
    if (id == WM_LBUTTONDOWN || id == WM_LBUTTONDBLCLK) presses.push_back(id);
  EXPECT_EQ(presses,
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
}

TEST_F(Windows, CaptionDragMovesTheWindowInsideItsModalLoopFedByTheIdleHook) {
  HWND w = Make({100, 100, 200, 200});
  ShowWindow(w, SW_SHOW);
  g_answers[WM_LBUTTONDOWN] = [](HWND window, WPARAM, LPARAM) {
    POINT cursor;
    GetCursorPos(&cursor);
    SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
    return LRESULT{0};
  };
  // The loop runs inside the press's dispatch; the idle hook feeds it one step at a time.
  std::vector<POINT> script = {{130, 125}, {160, 150}, {190, 170}};
  size_t step = 0;
  wwin::SetIdleHook([&] {
    if (step < script.size()) wwin::InjectMouseMove(script[step].x, script[step].y);
    else wwin::InjectMouseButton(wwin::Button::Left, false, 190, 170);
    ++step;
  });
  wwin::InjectMouseMove(120, 120);
  wwin::InjectMouseButton(wwin::Button::Left, true, 120, 120);
  Pump();
  wwin::SetIdleHook(nullptr);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 170);
  EXPECT_EQ(r.top, 150);
  EXPECT_EQ(step, 4u);
  EXPECT_EQ(ReceivedOf(WM_ENTERSIZEMOVE).size(), 1u);
  EXPECT_EQ(ReceivedOf(WM_EXITSIZEMOVE).size(), 1u);
  EXPECT_TRUE(ReceivedOf(WM_LBUTTONUP).empty());  // the loop took the release
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Windows, DestroyingDestroysOwnedWindowsFirstAndForgetsFocusAndCapture) {
  HWND owner = Make({0, 0, 100, 100});
  HWND owned = Make({10, 10, 50, 50}, 0, owner);
  ShowWindow(owner, SW_SHOW);
  ShowWindow(owned, SW_SHOW);
  SetCapture(owned);
  EXPECT_EQ(GetFocus(), owned);
  g_received.clear();
  DestroyWindow(owner);
  std::vector<HWND> destroyed;
  for (const Received& r : ReceivedOf(WM_DESTROY)) destroyed.push_back(r.window);
  EXPECT_EQ(destroyed, (std::vector<HWND>{owned, owner}));
  EXPECT_FALSE(IsWindow(owned));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  EXPECT_EQ(wwin::LiveWindows(), 0);
}

TEST_F(Windows, SizeChangesSendWmSizeAndHidingTheActiveWindowActivatesItsOwner) {
  HWND owner = Make({0, 0, 100, 100});
  HWND popup = Make({10, 10, 50, 50}, 0, owner);
  ShowWindow(owner, SW_SHOW);
  ShowWindow(popup, SW_SHOW);
  g_received.clear();
  SetWindowPos(popup, nullptr, 5, 5, 60, 40, SWP_NOZORDER);
  const auto sizes = ReceivedOf(WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].lParam, MAKELPARAM(60, 40));
  MoveWindow(popup, 6, 6, 60, 40, TRUE);
  EXPECT_EQ(ReceivedOf(WM_SIZE).size(), 1u);  // a move only
  ShowWindow(popup, SW_HIDE);
  EXPECT_EQ(GetForegroundWindow(), owner);
  const auto deactivations = ReceivedOf(WM_ACTIVATE);
  ASSERT_FALSE(deactivations.empty());
  EXPECT_EQ(deactivations.front().window, popup);
  EXPECT_EQ(deactivations.front().wParam, WA_INACTIVE);
}

TEST_F(Windows, InputMethodResultsBecomeCharactersAndClipboardHoldsText) {
  HWND w = Make({0, 0, 10, 10});
  ShowWindow(w, SW_SHOW);
  Pump();
  wwin::InjectImeResult(u"日本");
  g_received.clear();
  Pump();
  std::u16string typed;
  for (const Received& r : ReceivedOf(WM_CHAR)) typed += static_cast<char16_t>(r.wParam);
  EXPECT_EQ(typed, u"日本");
  HIMC context = ImmGetContext(w);
  char16_t buffer[8] = {};
  EXPECT_EQ(ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0), 4);
  EXPECT_EQ(ImmGetCompositionStringW(context, GCS_RESULTSTR, buffer, sizeof buffer), 4);
  EXPECT_EQ(std::u16string(buffer), u"日本");
  ImmReleaseContext(w, context);

  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4 * sizeof(char16_t));
  std::memcpy(GlobalLock(block), u"abc", 4 * sizeof(char16_t));
  GlobalUnlock(block);
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), nullptr);  // not open
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GlobalFree(block), block);  // the clipboard owns it now
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(GetClipboardData(CF_UNICODETEXT)))), u"abc");
  EXPECT_TRUE(CloseClipboard());
  DestroyWindow(w);
  EXPECT_EQ(wwin::LiveReport(), "");  // a block the clipboard holds is no leak
}

TEST(SystemParameters, KeyboardAndNonClientFontsAndTheFailureKnob) {
  DWORD delay = 9, speed = 99;
  EXPECT_TRUE(SystemParametersInfoW(SPI_GETKEYBOARDDELAY, 0, &delay, 0));
  EXPECT_TRUE(SystemParametersInfoW(SPI_GETKEYBOARDSPEED, 0, &speed, 0));
  EXPECT_EQ(delay, 1u);
  EXPECT_EQ(speed, 31u);
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  for (const LOGFONTW* font : {&metrics.lfMessageFont, &metrics.lfStatusFont}) {
    EXPECT_EQ(std::u16string(font->lfFaceName), u"Segoe UI");
    EXPECT_EQ(font->lfHeight, -12);
    EXPECT_EQ(font->lfWeight, FW_NORMAL);
  }
  NONCLIENTMETRICSW untouched{};
  untouched.cbSize = sizeof untouched - 4;  // a record of the wrong size is refused
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof untouched, &untouched, 0));
  EXPECT_EQ(untouched.lfMessageFont.lfHeight, 0);
  wwin::Parameters failing;
  failing.nonClientMetricsFail = true;
  wwin::SetParameters(failing);
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  wwin::SetParameters(wwin::Parameters{});
}

TEST_F(Windows, LiveReportNamesWhatATestLeftBehind) {
  HWND w = Make({0, 0, 10, 10});
  SetTimer(w, 1, 100, nullptr);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EXPECT_EQ(wwin::LiveReport(),
            "1 window(s)\n1 timer(s)\n1 event or thread handle(s)\n1 critical section(s)\n");
  DeleteCriticalSection(&section);
  CloseHandle(event);
  DestroyWindow(w);
  EXPECT_EQ(wwin::LiveReport(), "");
}

}  // namespace
