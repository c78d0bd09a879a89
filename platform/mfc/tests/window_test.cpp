/*
 * Drives real framework windows and dialogs through message maps, modal loops, application
 * start-up and centring. Handlers append to one shared log, which the fixture clears before each
 * test, and the tests compare that log with the expected order. Time is manual, and an idle hook
 * feeds input while a modal loop has control, since DoModal returns only once the dialog has
 * ended.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clock/clock.h"
#include "mfc/afxwnd.h"
#include "win32/desktop.h"
#include "win32/system.h"

namespace {

std::vector<std::string> g_log;
// Zero until SetUp registers the message; the map entry that names this variable has to match the
// later value.
UINT g_registered = 0;

class BaseWindow : public CWnd {
 public:
  void OnLButtonDown(UINT, CPoint point) { g_log.push_back("base down " + std::to_string(point.x)); }
  void OnRButtonDown(UINT, CPoint) { g_log.push_back("base right"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(BaseWindow, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

class ProbeWindow : public BaseWindow {
 public:
  // Must point at a live flag before the window is destroyed, because PostNcDestroy writes through
  // it without a check.
  bool* ended = nullptr;
  void PostNcDestroy() override { *ended = true; }

 protected:
  // Logs y where the base logs x, so a click at (3, 4) gives "derived down 4" here and would give
  // "base down 3" there.
  void OnLButtonDown(UINT, CPoint point) { g_log.push_back("derived down " + std::to_string(point.y)); }
  LRESULT OnUser(WPARAM wParam, LPARAM) { return static_cast<LRESULT>(wParam) * 2; }
  LRESULT OnRegistered(WPARAM, LPARAM) { return 77; }
  void OnCommandRange(UINT id) { g_log.push_back("command " + std::to_string(id)); }
  void OnDestroy() { g_log.push_back("destroy"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ProbeWindow, BaseWindow)
ON_WM_LBUTTONDOWN()
ON_MESSAGE(WM_USER + 5, OnUser)
ON_REGISTERED_MESSAGE(g_registered, OnRegistered)
ON_COMMAND_RANGE(100, 110, OnCommandRange)
ON_WM_DESTROY()
END_MESSAGE_MAP()

class Framework : public testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    sysclock::SetMode(sysclock::Mode::Manual);
    g_registered = RegisterWindowMessageW(u"ProbeRegistered");
  }
};

TEST_F(Framework, MessageMapsDispatchMostDerivedFirstThenTheBaseThenTheDefault) {
  bool ended = false;
  auto* w = new ProbeWindow();
  w->ended = &ended;
  ASSERT_TRUE(w->CreateEx(0, u"probe", WS_POPUP, RECT{0, 0, 100, 100}, nullptr));
  EXPECT_EQ(CWnd::FromHandlePermanent(w->m_hWnd), w);
  w->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(3, 4));
  w->SendMessage(WM_RBUTTONDOWN, 0, 0);
  EXPECT_EQ(w->SendMessage(WM_USER + 5, 21, 0), 42);
  EXPECT_EQ(w->SendMessage(g_registered, 0, 0), 77);
  w->SendMessage(WM_COMMAND, 105, 0);
  w->SendMessage(WM_COMMAND, 111, 0);  // outside the range
  w->SendMessage(WM_COMMAND, MAKEWPARAM(105, 1), 0);  // a notification, not a command
  EXPECT_EQ(g_log, (std::vector<std::string>{"derived down 4", "base right", "command 105"}));
  // Kept because m_hWnd is null after destruction, and the lookup below needs the old handle.
  HWND h = w->m_hWnd;
  w->DestroyWindow();
  EXPECT_TRUE(ended);
  EXPECT_EQ(w->m_hWnd, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
  EXPECT_EQ(g_log.back(), "destroy");
  // PostNcDestroy only sets the flag, so the object outlives its window and is freed here.
  delete w;
}

class ScriptedDialog : public CDialog {
 public:
  explicit ScriptedDialog(CWnd* parent) : CDialog(IDD_SKIN_DIALOG, parent) {}
  bool initialised = false;
  BOOL OnInitDialog() override {
    initialised = true;
    return CDialog::OnInitDialog();
  }
  void OnKeyDown(UINT key, UINT, UINT) { g_log.push_back("key " + std::to_string(key)); }
  void OnTimer(UINT_PTR id) {
    g_log.push_back("timer");
    // Stopped before the dialog ends, so the log holds a single "timer" entry; 33 becomes
    // DoModal's result.
    KillTimer(id);
    EndDialog(33);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ScriptedDialog, CDialog)
ON_WM_KEYDOWN()
ON_WM_TIMER()
END_MESSAGE_MAP()

TEST_F(Framework, ModalDialogRunsItsLoopWithTheOwnerDisabledUntilEndDialog) {
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, u"owner", WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 300}, nullptr));
  ScriptedDialog dialog(&owner);
  int step = 0;
  // Step 1 checks the modal state and types a letter; step 2 starts a 100 ms timer and moves the
  // clock by exactly that, so the timer handler ends the loop.
  wwin::SetIdleHook([&] {
    ++step;
    if (step == 1) {
      EXPECT_FALSE(owner.IsWindowEnabled());
      EXPECT_TRUE(dialog.IsWindowVisible());
      EXPECT_EQ(::GetForegroundWindow(), dialog.m_hWnd);
      wwin::InjectKey('A', true);  // Escape or Enter would end the dialog: a letter does not
      wwin::InjectKey('A', false);
    } else if (step == 2) {
      dialog.SetTimer(9, 100, nullptr);
      sysclock::AdvanceMs(100);
    }
  });
  EXPECT_EQ(dialog.DoModal(), 33);
  // The hook refers to this test's locals and must be gone before they are.
  wwin::SetIdleHook(nullptr);
  EXPECT_TRUE(dialog.initialised);
  EXPECT_EQ(g_log, (std::vector<std::string>{"key 65", "timer"}));
  EXPECT_EQ(dialog.m_hWnd, nullptr);  // destroyed when the loop ended
  EXPECT_TRUE(owner.IsWindowEnabled());
  EXPECT_EQ(::GetForegroundWindow(), owner.m_hWnd);
  owner.DestroyWindow();
}

TEST_F(Framework, EnterAndEscapeEndAPlainDialogThroughOkAndCancel) {
  struct Case {
    UINT key;
    INT_PTR result;
  };
  for (const Case& c : {Case{VK_RETURN, 1}, Case{VK_ESCAPE, 2}}) {
    CDialog dialog(IDD_MESSAGE_BOX);
    wwin::SetIdleHook([&c] {
      wwin::InjectKey(c.key, true);
      wwin::InjectKey(c.key, false);
    });
    EXPECT_EQ(dialog.DoModal(), c.result);
    wwin::SetIdleHook(nullptr);
    // Empties the queue so that a leftover message, such as the key's release, cannot reach the
    // next case's dialog.
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // No dialog template has the id 7, so DoModal reports failure without running a loop.
  CDialog unknown(7);
  EXPECT_EQ(unknown.DoModal(), kDialogFailed);
}

class App : public CWinApp {
 public:
  App() : CWinApp(u"Probe") {}
  BOOL InitInstance() override {
    // The quit message is queued before the message loop starts, so the loop ends at once and
    // AfxWinMain returns 5.
    PostQuitMessage(5);
    return TRUE;
  }
};

TEST_F(Framework, LibraryMainHandsTheCommandLineOverAsUtf16) {
  App app;
  EXPECT_EQ(AfxGetApp(), &app);
  // The program name is dropped; the argument with a space is quoted in the joined command line
  // but stays bare in the list. The last one is UTF-8 bytes.
  const char* argv[] = {"lumet", "--png", "out dir", "\xC3\xA9t\xC3\xA9"};
  EXPECT_EQ(AfxWinMain(4, const_cast<char**>(argv)), 5);
  EXPECT_EQ(app.m_lpCmdLine, u"--png \"out dir\" été");
  EXPECT_EQ(app.m_arguments, (std::vector<std::u16string>{u"--png", u"out dir", u"été"}));
}

TEST_F(Framework, TheMainTemplateShowsItselfAndCenterWindowKeepsInsideTheWorkArea) {
  CDialog main;
  ASSERT_TRUE(main.Create(IDD_MAIN_DIALOG));
  EXPECT_TRUE(main.IsWindowVisible());
  EXPECT_TRUE(main.GetExStyle() & WS_EX_APPWINDOW);
  main.SetWindowPos(nullptr, 100, 100, 400, 300, SWP_NOZORDER);
  CDialog child;
  ASSERT_TRUE(child.Create(IDD_SKIN_DIALOG, &main));
  // The child's corner is the owner's centre less half the child's size, then held inside the work
  // area. In the third case the centre (1860, 1030) gives (1760, 980), which is pulled back to
  // 1920 - 200 = 1720 and 1040 - 100 = 940.
  const struct {
    RECT owner;
    int width, height;
    POINT expected;
  } cases[] = {
      {{100, 100, 500, 400}, 200, 100, {200, 200}},    // over the owner
      {{0, 0, 100, 100}, 200, 100, {0, 0}},            // held inside the work area's left and top
      {{1800, 980, 1920, 1080}, 200, 100, {1720, 940}},  // and its right and bottom (the taskbar's 40)
  };
  for (const auto& c : cases) {
    main.SetWindowPos(nullptr, c.owner.left, c.owner.top, c.owner.right - c.owner.left, c.owner.bottom - c.owner.top,
                      SWP_NOZORDER);
    child.SetWindowPos(nullptr, 0, 0, c.width, c.height, SWP_NOZORDER);
    child.CenterWindow();
    RECT r;
    child.GetWindowRect(&r);
    EXPECT_EQ(r.left, c.expected.x);
    EXPECT_EQ(r.top, c.expected.y);
  }
  main.ShowWindow(SW_MINIMIZE);  // an iconic owner: centred on the work area
  child.CenterWindow();
  RECT r;
  child.GetWindowRect(&r);
  // The child still has the last case's size of 200 by 100, which gives (860, 470).
  EXPECT_EQ(r.left, (1920 - 200) / 2);
  EXPECT_EQ(r.top, (1040 - 100) / 2);
  child.DestroyWindow();
  main.DestroyWindow();
}

}  // namespace
