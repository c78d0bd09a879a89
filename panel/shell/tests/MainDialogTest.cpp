// The main dialog: its private messages and commands against the recording main handler (and with none),
// bursts of events coalesced, the library threads only posting, SC_CLOSE with dialogs open, the
// change check, the second instance's message, device arrival and removal, and its destruction order.

#include <algorithm>
#include <thread>

#include "ShellFixture.h"
#include "app/UIDialog.h"
#include "framework/DriverInstance.h"
#include "framework/HandlerMessages.h"
#include "shell/SystemTray.h"
#include "uitest/RecordingHandler.h"
#include "win32/sleepwaker.h"
#include "win32/text.h"

namespace {

using namespace shelltest;

struct Case {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  Lines calls;
};

// Every private message and command that reaches the main handler, and what it hears.
const Case kToTheHandler[] = {
    {panelmsg::kShowEndpointSetting, 7, 0, {"ShowSettingPanel 7"}},
    {panelmsg::kShowEndpointSurround, 1, 0, {"ShowSurroundPanel 1"}},
    {panelmsg::kDeviceListChanged, 3, 4, {"OnDefaultDeviceChanged 3 4"}},
    {panelmsg::kVolumeEvent, 0, 0, {"OnDriverEvent 128"}},
    {panelmsg::kRefreshVolume, 0, 0, {"OnVolumeChanged"}},
    {panelmsg::kPostCoalesced, panelmsg::kRefreshVolume, 0, {"OnVolumeChanged"}},
    {panelmsg::kPostCoalesced, 0, 0, {}},
    {panelmsg::kTestSoundDone, 0, 0, {"OnTestSoundEnded 0"}},
    {panelmsg::kDriverEvent512, 0, 0, {"OnDriverEvent 512"}},
    {panelmsg::kDriverEvent1024, 0, 0, {"OnDriverEvent 1024"}},
    {panelmsg::kDriverEvent256, 0, 0, {"OnDriverEvent 256"}},
    {panelmsg::kDriverEvent0, 0, 0, {"OnDriverEvent 0"}},
    {shellmsg::kRefreshDevicePanel, 0, 0, {"RefreshDevicePanelIf Boost"}},
    {shellmsg::kRefreshDevicePanel, 1, 0, {"RefreshDevicePanelIf AGC"}},
    {shellmsg::kRefreshDevicePanel, 2, 0, {"RefreshDevicePanelIf HWEQ"}},
    {shellmsg::kRefreshDevicePanel, 3, 0, {}},
    {shellmsg::kHidButton, 0, 0, {"OnHidButton Enable_VELDAN_HPSPK_LFX"}},
    {shellmsg::kHidButton, 1, 0, {"OnHidButton Enable_ENC_LFX"}},
    {shellmsg::kHidButton, shellmsg::kNoButtonKey, 0, {"OnHidButton "}},
    {WM_COMMAND, shellmsg::kAppSetting, 0, {"ShowAppSettingDialog"}},
    {WM_COMMAND, shellmsg::kRestore, 0, {"RefreshPanels 0"}},
    {WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(-32000), static_cast<WORD>(-32000)), {"CloseDeviceListPopup"}},
    {WM_MOVE, 0, MAKELPARAM(100, 100), {}},
};

class MainDialog : public Shell {
 protected:
  void SetUp() override {
    Shell::SetUp();
    wtesting::HostWrite("ProgramData/Panorel/setting.ini", "[Setting]\nWelcomeMsg=0\n");
  }
};

TEST_F(MainDialog, StartsTheDeviceAccessThenLoadsItsWindowWithTheMainHandlerAndShowsTheIcon) {
  Run({}, [&] {
    EXPECT_EQ(Take(), (Lines{"SetPanel", "Refresh"}));  // before the load, then the first view
    CPanorelDlg* dialog = Dialog();
    EXPECT_TRUE(dialog->IsWindowVisible());
    EXPECT_EQ(dialog->CWnd::GetWindowText(), u"Lumet Test");
    EXPECT_EQ(dialog->GetMarkupName(), u"MainWindow");
    EXPECT_EQ(dialog->WindowSize().cx, 240);
    ASSERT_EQ(wshell::Icons().size(), 1u);
    EXPECT_EQ(wshell::Icons()[0].tip, u"Lumet Test");  // no tray text: the title
    EXPECT_TRUE(simbtn::IsOpen());
    EXPECT_EQ(wshell::AppBars().size(), 1u);
    EXPECT_EQ(wshell::AppBars()[0].callbackMessage, shellmsg::kAppBarNotify);
  });
  // The handler stops while the buttons still work; it is released after the button device closed.
  EXPECT_EQ(log, (Lines{"StopWork (buttons open)", "Release"}));
  EXPECT_TRUE(wshell::Icons().empty());
  EXPECT_EQ(wshell::AppBarCalls(), Lines{"new"});  // never removed
  EXPECT_FALSE(simbtn::IsOpen());
  EXPECT_EQ(exitCode, 0);
}

TEST_F(MainDialog, PrivateMessagesAndCommandsReachTheMainHandlerOnlyWhenThereIsOne) {
  for (const bool withHandler : {true, false}) {
    SCOPED_TRACE(withHandler ? "with a main handler" : "without one");
    if (!withHandler) ClearHandlerClasses();
    Run({}, [&] {
      Take();
      for (const Case& c : kToTheHandler) {
        Post(c.message, c.wParam, c.lParam);
        EXPECT_EQ(Take(), withHandler ? c.calls : Lines{}) << c.message << " " << c.wParam;
      }
    });
    log.clear();
    RegisterMainHandler();
    SetQuitting(false);
  }
}

TEST_F(MainDialog, ABurstOfLibraryEventsBecomesOneRefreshAndOneCheckAtTheNextTick) {
  Run({}, [&] {
    Take();
    for (int i = 0; i < 5; ++i) simql::RaiseEvent(quenlink::kEventPropertyChange, 0, 1);
    Settle();
    EXPECT_EQ(Take(), Lines{"OnDriverEvent 128"});
    uitest::Advance(shellmsg::kChangeCheckMs);
    // The shown panels were asked again; the side panel's keys go on to be reported.
    EXPECT_EQ(Take(), Lines{"ReportSidePanelChanges"});
    uitest::Advance(shellmsg::kChangeCheckMs);
    EXPECT_EQ(Take(), Lines{});  // nothing was reported since
  });
}

// The library's and the button library's threads only post: the main handler hears them on the
// dialog's thread, one message later.
TEST_F(MainDialog, LibraryThreadsOnlyPostAndTheHandlerHearsThemOnItsThread) {
  Run({}, [&] {
    Take();
    simql::RaiseEvent(quenlink::kEventBoost, 2, 1);
    simql::RaiseEvent(quenlink::kEventAgc, 2, 1);
    simql::RaiseEvent(quenlink::kEventVolume, 7, 1);
    simql::WaitForEvents();
    EXPECT_EQ(log, Lines{});  // nothing ran on the library's thread
    uitest::Pump();
    EXPECT_EQ(Take(), (Lines{"RefreshDevicePanelIf Boost", "RefreshDevicePanelIf AGC", "OnVolumeChanged"}));

    ASSERT_TRUE(simbtn::Press(dvhid::kButtonNoiseCancellation));
    simbtn::WaitForPresses();
    EXPECT_EQ(log, Lines{});
    uitest::Pump();
    EXPECT_EQ(Take(), Lines{"OnHidButton Enable_ENC_LFX"});
    ASSERT_TRUE(simbtn::Press(simbtn::kButtonLighting));
    simbtn::WaitForPresses();
    uitest::Pump();
    EXPECT_EQ(Take(), Lines{"OnHidButton "});
  });
}

TEST_F(MainDialog, SystemCloseClosesTheOpenDialogsOneByOneThenHidesOrQuits) {
  WriteSkin("First.zml", "<Window Name=\"First\" Width=\"60\" Height=\"40\"/>");
  WriteSkin("Second.zml", "<Window Name=\"Second\" Width=\"60\" Height=\"40\"/>");
  Lines released;
  SetZmlHandlerFactory([&](const std::u16string& name) -> IHandler* {
    return name == u"MainWindow" ? CreateHandler(name) : new RecordingHandler(name, &released);
  });
  for (const int tray : {1, 0}) {
    SCOPED_TRACE(tray);
    released.clear();
    wtesting::HostWrite("ProgramData/Panorel/setting.ini", "[Setting]\nWelcomeMsg=0\nSystemTray=" + std::to_string(tray) + "\n");
    bool hidden = false, quit = false;
    Run({}, std::deque<std::function<void()>>{
                [&] { app->RunDialog(IDD_SKIN_DIALOG, Dialog()->m_hWnd, u"First"); },
                [&] { app->RunDialog(IDD_SKIN_DIALOG, Dialog()->m_hWnd, u"Second"); },  // from the first's loop
                [&] {
                  EXPECT_EQ(Dialog()->OpenDialogs().size(), 2u);
                  Dialog()->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
                },
                [&] {
                  EXPECT_EQ(released, Lines{"Second"});
                  EXPECT_EQ(Dialog()->OpenDialogs().size(), 1u);
                  Dialog()->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
                },
                [&] {
                  EXPECT_EQ(released, (Lines{"Second", "First"}));
                  EXPECT_TRUE(Dialog()->IsWindowVisible());
                  Dialog()->SendMessage(WM_SYSCOMMAND, SC_CLOSE);  // none open: hidden, or the program quits
                  uitest::Pump();
                  quit = Dialog()->m_hWnd == nullptr;
                  hidden = !quit && !Dialog()->IsWindowVisible();
                },
            });
    EXPECT_EQ(hidden, tray == 1);
    EXPECT_EQ(quit, tray == 0);
  }
}

// The quit destroys the window and every tree in it: while a handler's box or dialog runs, it waits.
// Whichever way it is asked for, the open dialogs are closed, the handler goes on after its loop in a
// live window, and the program quits once that loop has returned.
TEST_F(MainDialog, AQuitWaitsUntilTheModalLoopOfAHandlerHasReturned) {
  WriteSkin("Box.zml", "<Window Name=\"Box\" Width=\"60\" Height=\"40\"/>");
  Lines released;
  SetZmlHandlerFactory([&](const std::u16string& name) -> IHandler* {
    return name == u"MainWindow" ? CreateHandler(name) : new RecordingHandler(name, &released);
  });
  const struct {
    const char* name;
    int tray;
    std::function<void(CPanorelDlg*)> ask;
  } ways[] = {
      {"the tray's Quit", 1, [](CPanorelDlg* d) { d->PostMessage(WM_COMMAND, shellmsg::kQuitRequest); }},
      {"a second start with /q", 1, [&](CPanorelDlg* d) { d->PostMessage(app->GetInstanceMessage(), kFlagQuit); }},
      {"the quit command itself", 1, [](CPanorelDlg* d) { d->PostMessage(WM_COMMAND, shellmsg::kQuit); }},
      {"the window's cancel without a tray icon", 0, [](CPanorelDlg* d) { d->PostMessage(WM_COMMAND, IDCANCEL); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    released.clear();
    wtesting::HostWrite("ProgramData/Panorel/setting.ini",
                        "[Setting]\nWelcomeMsg=0\nSystemTray=" + std::to_string(way.tray) + "\n");
    int boxResult = -1;
    bool windowAfterTheBox = false;
    Lines heardAfterTheBox;
    Run({}, std::deque<std::function<void()>>{
                [&] {
                  Take();
                  boxResult = main->RunDialog(u"Box");  // the handler's listener waits in the box's loop
                  windowAfterTheBox = Dialog() != nullptr && Dialog()->m_hWnd != nullptr;
                  heardAfterTheBox = Take();
                  uitest::Pump();  // the quit, which waited for the box's loop
                },
                [&] {
                  way.ask(Dialog());
                  uitest::Pump();
                },
            });
    EXPECT_EQ(boxResult, IDCANCEL);  // closed by the quit
    EXPECT_TRUE(windowAfterTheBox);
    EXPECT_EQ(std::count(heardAfterTheBox.begin(), heardAfterTheBox.end(), "Release"), 0);
    EXPECT_EQ(released, Lines{"Box"});
    EXPECT_EQ(Dialog(), nullptr);  // the program ended
    EXPECT_EQ(exitCode, 0);
  }
}

TEST_F(MainDialog, CommandsHideMinimiseRestoreAndQuitTheWindow) {
  Run({}, [&] {
    CPanorelDlg* dialog = Dialog();
    Command(shellmsg::kMinimize);
    EXPECT_TRUE(dialog->IsIconic());
    Command(shellmsg::kRestore);
    EXPECT_FALSE(dialog->IsIconic());
    EXPECT_TRUE(dialog->IsWindowVisible());
    Command(shellmsg::kHideToTray);
    EXPECT_FALSE(dialog->IsWindowVisible());
    EXPECT_EQ(wshell::Icons().size(), 1u);
    Command(shellmsg::kRestore);
    EXPECT_TRUE(dialog->IsWindowVisible());
    Take();
    Command(shellmsg::kQuitRequest);  // through ID_QUIT
    EXPECT_EQ(Dialog()->m_hWnd, nullptr);
    EXPECT_TRUE(wshell::Icons().empty());
    EXPECT_EQ(Take(), (Lines{"StopWork (buttons open)", "Release"}));
  });
}

// The second instance's flags from 1 to 16 are applied in their order; any other value only brings
// the window forward (or, with no active device, shows the device message).
TEST_F(MainDialog, TheInstanceMessageAppliesFlagsOrBringsTheWindowForward) {
  Lines boxes;
  configure = [&](CLumetApp& program) {
    program.SetDialogRunner([&](int, HWND, const std::u16string&) {
      boxes.push_back(wtext::ToUtf8(app->GetLanguageText(u"Message_Text")));
      return IDOK;
    });
  };
  Run({}, [&] {
    const UINT instance = app->GetInstanceMessage();
    Post(instance, 2);  // "/h": hidden to the tray
    EXPECT_FALSE(Dialog()->IsWindowVisible());
    Take();
    Post(instance, 0);
    EXPECT_TRUE(Dialog()->IsWindowVisible());
    EXPECT_EQ(Take(), Lines{"RefreshPanels 0"});
    Post(instance, 17);  // "/i /d": not applied, the window only comes forward
    EXPECT_EQ(Take(), Lines{"RefreshPanels 0"});
    EXPECT_EQ(app->GetCommandLineFlags(), 2);
    Post(instance, 0x10);  // "/i"
    EXPECT_EQ(Take(), Lines{"ApplyFactoryDefault"});

    for (const simql::EndpointInfo& endpoint : simql::Endpoints())  // no listed device active any more
      simql::SetState(endpoint.number, quenlink::kStateUnplugged);
    simql::WaitForEvents();
    Dialog()->OnDeviceChange(0);
    Take();
    Post(instance, 0);
    EXPECT_EQ(boxes, Lines{"No headset"});
    Post(instance, 8);  // "/q": the program quits
  });
  EXPECT_EQ(exitCode, 0);
}

TEST_F(MainDialog, ArrivalWaitsThenReadsTheDevicesAgainAndRemovalOfTheLastHidesTheWindowAndIcon) {
  wwin::SleepWaker waker;  // the arrival's wait runs on the clock
  Run({}, [&] {
    Take();
    const DWORD before = GetTickCount();
    const auto endpoints = simql::Endpoints();
    for (const auto& endpoint : endpoints) simql::SetState(endpoint.number, quenlink::kStateUnplugged);
    Settle();
    EXPECT_FALSE(Dialog()->IsWindowVisible());
    ASSERT_EQ(wshell::Icons().size(), 0u);
    EXPECT_EQ(Take(), Lines{});  // the last device left: no handler call

    simql::SetState(endpoints[0].number, quenlink::kStateActive);
    Settle();
    EXPECT_GE(GetTickCount() - before, shellmsg::kArrivalSettleMs);
    EXPECT_EQ(Take(), (Lines{"RefreshPanels 1", "EnsureDevicePanel"}));
    EXPECT_EQ(wshell::Icons().size(), 1u);
    EXPECT_FALSE(Dialog()->IsWindowVisible());  // the window stays in the tray
  });
}

TEST_F(MainDialog, AFullScreenProgramDefersTheDisplayChangeRedrawUntilItEnds) {
  Run({}, [&] {
    CPanorelDlg* dialog = Dialog();
    wshell::DeliverFullScreen(true);
    uitest::Pump();
    EXPECT_TRUE(dialog->IsFullScreen());
    wshell::DeliverDisplayChange(1920, 1080);
    uitest::Pump();
    wshell::DeliverFullScreen(false);
    uitest::Pump();
    EXPECT_FALSE(dialog->IsFullScreen());
    wshell::DeliverQueryEndSession();  // the settings are saved
    uitest::Pump();
    EXPECT_NE(wtesting::HostRead("ProgramData/Panorel/setting.ini").find("SystemTray=1"), std::string::npos);
  });
}

}  // namespace
