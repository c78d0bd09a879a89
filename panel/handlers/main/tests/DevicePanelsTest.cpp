// The main window's device panel area: the first panel, showing, caching and destroying panels, the
// outside effects program, the microphone's monitoring, the setting and surround panels, device
// changes, headset buttons and the virtual-speaker panels.

#include <algorithm>
#include <atomic>
#include <thread>

#include "MainWindowFixture.h"
#include "framework/ShownValues.h"
#include "uitest/Pictures.h"
#include "win32/desktop.h"
#include "win32/sync.h"
#include "win32/system.h"

namespace device_panels_test {

using namespace maintest;

class DevicePanels : public MainWindowTest {
 protected:
  std::string Shown() const { return wtext::ToUtf8(main_->DevicePanelName()); }
  std::string Remembered() const { return wtext::ToUtf8(app_->GetSettings()->GetLastAPOName()); }
  // Whether the panel is a child of the window's root.
  bool Attached(CLayerWnd* panel) const {
    CLayerWnd* root = static_cast<CLayerDialog*>(window_->Dialog());
    for (int i = 0; i < root->GetChildCount(); ++i)
      if (root->GetChild(i) == panel) return true;
    return false;
  }
};

TEST_F(DevicePanels, TheFirstPanelIsTheRememberedOneOrElseTheDefaultDevicesVolumePanelInTheFrame) {
  struct Case {
    const char16_t* remembered;
    const char* shown;
  };
  const Case cases[] = {
      {u"MicInAGC", "MicInAGC"},              // a supported feature of a listed device
      {u"", "SpeakerVol"},                     // nothing remembered: the default render device's
      {u"SpeakerNoSuchFeature", "SpeakerVol"}, // not a feature
      {u"HDMIVol", "SpeakerVol"},              // its device is unplugged
  };
  for (const Case& c : cases) {
    OpenWindow(c.remembered);
    SCOPED_TRACE(wtext::ToUtf8(c.remembered));
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(main_->IsDevicePanelLoaded(), 1);
    EXPECT_EQ(Remembered(), c.shown);
    ASSERT_NE(main_->DevicePanel(), nullptr);
    RECT frame{};
    main_->DevicePanel()->GetRect(&frame);
    EXPECT_EQ(frame.left, 180);
    EXPECT_EQ(frame.top, 80);
    EXPECT_EQ(frame.right - frame.left, 370);
    EXPECT_EQ(frame.bottom - frame.top, 284);
    EXPECT_EQ(dynamic_cast<CAGCHandler*>(DevicePanelHandler()) != nullptr, Shown() == "MicInAGC");
  }
}

class DevicePanelsWithoutDevice : public DevicePanels {
 protected:
  DevicePanelsWithoutDevice() { fixture_ = simql::Fixture::Empty; }
};

// No device at start: the frame is kept and nothing is loaded until a device arrives.
TEST_F(DevicePanelsWithoutDevice, TheFrameWaitsForTheFirstDevice) {
  EXPECT_EQ(main_->DevicePanel(), nullptr);
  EXPECT_EQ(main_->IsDevicePanelLoaded(), 0);
  simql::EndpointSpec headphone = simql::FixtureEndpoints(simql::Fixture::Headset)[0];
  simql::Arrive(headphone);
  simql::WaitForEvents();
  driver_->EnumerateDevices();
  main_->EnsureDevicePanel();
  EXPECT_EQ(Shown(), "HeadPhoneVol");
  ASSERT_NE(main_->DevicePanel(), nullptr);
  RECT frame{};
  main_->DevicePanel()->GetRect(&frame);
  EXPECT_EQ(frame.left, 180);
  EXPECT_EQ(frame.bottom, 364);
  EXPECT_EQ(Take(), (Lines{"HeadPhoneVolHandler: SetPanel", "HeadPhoneVolHandler: Refresh",
                           "PanelDeviceList: SelectCurrentDevice"}));
  main_->EnsureDevicePanel();  // loaded once
  EXPECT_TRUE(Take().empty());
}

TEST_F(DevicePanels, TheShownNameDoesNothingUnlessForcedAndAnotherNameReplacesThePanel) {
  CLayerWnd* first = main_->DevicePanel();
  main_->ShowDevicePanel(u"SpeakerVol", 0);
  main_->ShowDevicePanel(u"", 1);
  EXPECT_EQ(main_->DevicePanel(), first);
  EXPECT_TRUE(Take().empty());

  // Rebuilt from its markup: the new panel is there before the old one goes.
  main_->ShowDevicePanel(u"SpeakerVol", 1);
  EXPECT_EQ(Take(), (Lines{"SpeakerVolHandler: SetPanel", "SpeakerVolHandler: Refresh",
                           "PanelDeviceList: SelectCurrentDevice", "SpeakerVolHandler: StopWork", "SpeakerVolHandler: Release"}));
  EXPECT_TRUE(Attached(main_->DevicePanel()));

  main_->ShowDevicePanel(u"HeadPhoneVol", 0);
  EXPECT_EQ(Take(), (Lines{"HeadPhoneVolHandler: SetPanel", "HeadPhoneVolHandler: Refresh",
                           "PanelDeviceList: SelectCurrentDevice", "SpeakerVolHandler: StopWork", "SpeakerVolHandler: Release"}));
  EXPECT_EQ(Shown(), "HeadPhoneVol");
  EXPECT_EQ(Remembered(), "HeadPhoneVol");
  EXPECT_EQ(driver_->GetCurrentDeviceName(), u"HeadPhone");
  EXPECT_TRUE(main_->CachedPanelNames().empty());

  // A panel that cannot be loaded, or a name that would leave the skin folder, leaves the shown panel
  // with its name, its device and its tile; another panel still replaces it afterwards.
  CLayerWnd* headphone = main_->DevicePanel();
  for (const char16_t* name : {u"SpeakerNoSuchPanel", u"\\..\\..\\Escape"}) {
    main_->ShowDevicePanel(name, 0);
    EXPECT_EQ(main_->DevicePanel(), headphone);
    EXPECT_TRUE(Attached(headphone));
    EXPECT_TRUE(headphone->IsVisible());
    EXPECT_EQ(Shown(), "HeadPhoneVol");
    EXPECT_EQ(Remembered(), "HeadPhoneVol");
    EXPECT_EQ(driver_->GetCurrentDeviceName(), u"HeadPhone");
    // Nothing was selected: no tile moved, and the speakers keep the panel they last showed.
    const Lines heard = Take();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "PanelDeviceList: SelectCurrentDevice"), 0);
    EXPECT_EQ(driver_->GetVolumePanelName(u"Speaker"), u"SpeakerVol");
  }
  main_->ShowDevicePanel(u"SpeakerVol", 0);
  EXPECT_EQ(Shown(), "SpeakerVol");
  EXPECT_NE(main_->DevicePanel(), headphone);
}

// The new panel is drawn while the old one is still attached: the area the old one leaves must be
// drawn again once it goes, or its see-through parts (its title over the window's background) stay
// on the window under the new panel's.
TEST_F(DevicePanels, AReplacedPanelLeavesNothingOfItselfOnTheWindow) {
  const struct {
    const char16_t* from;
    const char16_t* to;
  } cases[] = {{u"HeadPhoneVol", u"SpeakerVol"},      // destroyed
               {u"SpeakerVirtual", u"HeadPhoneVol"}}; // kept hidden in the cache
  for (const auto& c : cases) {
    SCOPED_TRACE(wtext::ToUtf8(c.from));
    for (const char16_t* name : {c.from, c.to}) {
      const std::string panel = wtext::ToUtf8(name);
      WriteSkin("apo" + panel + ".zml", "<Canvas Name=\"" + panel + "\"><TextBlock Left=\"8\" Top=\"4\" Width=\"300\" Text=\"" +
                                            panel + " title\" /></Canvas>");
    }
    main_->ShowDevicePanel(c.from, 0);
    uitest::Pump();
    main_->ShowDevicePanel(c.to, 0);
    uitest::Pump();
    const wgdi::Picture shown = uitest::CaptureFrame(Window());
    static_cast<CLayerDialog*>(window_->Dialog())->Invalidate(TRUE);
    uitest::Pump();
    const wgdi::Picture repainted = uitest::CaptureFrame(Window());
    ASSERT_FALSE(shown.pixels.empty());
    EXPECT_TRUE(shown.pixels == repainted.pixels);
  }
}

// A virtual-speaker panel is hidden and kept when another panel is shown, and shown again from the
// cache, refreshed and its device made current; the cache holds one entry per name.
TEST_F(DevicePanels, AVirtualSpeakerPanelIsKeptHiddenAndShownAgainRefreshed) {
  main_->ShowDevicePanel(u"SpeakerVirtual", 0);
  CLayerWnd* speakers = main_->DevicePanel();
  main_->ShowDevicePanel(u"HeadPhoneVol", 0);
  EXPECT_EQ(main_->CachedPanelNames(), std::vector<std::u16string>{u"SpeakerVirtual"});
  EXPECT_FALSE(Attached(speakers));
  EXPECT_FALSE(speakers->IsVisible());
  Take();

  main_->ShowDevicePanel(u"SpeakerVirtual", 0);
  EXPECT_EQ(main_->DevicePanel(), speakers);
  EXPECT_TRUE(Attached(speakers));
  EXPECT_TRUE(speakers->IsVisible());
  EXPECT_EQ(driver_->GetCurrentDeviceName(), u"Speaker");
  EXPECT_EQ(Remembered(), "SpeakerVirtual");
  EXPECT_EQ(Take(), (Lines{"HeadPhoneVolHandler: StopWork", "HeadPhoneVolHandler: Release",
                           "SpeakerVirtualHandler: Refresh"}));
  EXPECT_EQ(main_->CachedPanelNames(), std::vector<std::u16string>{u"SpeakerVirtual"});

  main_->ShowDevicePanel(u"HeadPhoneVirtual", 0);
  main_->ShowDevicePanel(u"SpeakerVirtual", 0);
  main_->ShowDevicePanel(u"HeadPhoneVirtual", 0);
  EXPECT_EQ(main_->CachedPanelNames(), (std::vector<std::u16string>{u"SpeakerVirtual", u"HeadPhoneVirtual"}));
}

// The cache owns only hidden panels: a shown panel that came from it and is then destroyed leaves its
// entry, clearing the cache never destroys the shown panel, and every panel goes exactly once.
TEST_F(DevicePanels, ThePanelCacheOwnsOnlyHiddenPanels) {
  main_->ShowDevicePanel(u"SpeakerVirtual", 0);
  main_->ShowDevicePanel(u"HeadPhoneVirtual", 0);
  main_->ShowDevicePanel(u"SpeakerVirtual", 0);  // from the cache, its entry stays
  Take();

  main_->ShowDevicePanel(u"SpeakerVirtual", 1);  // rebuilt, the old one destroyed with its entry
  EXPECT_EQ(Take(), (Lines{"SpeakerVirtualHandler: SetPanel", "SpeakerVirtualHandler: Refresh",
                           "PanelDeviceList: SelectCurrentDevice", "SpeakerVirtualHandler: StopWork",
                           "SpeakerVirtualHandler: Release"}));
  EXPECT_EQ(main_->CachedPanelNames(), std::vector<std::u16string>{u"HeadPhoneVirtual"});

  main_->ShowDevicePanel(u"HeadPhoneVirtual", 0);  // from the cache again
  Take();
  main_->ReloadDevicePanel();  // the hidden speaker panel goes; the shown one is rebuilt once
  EXPECT_EQ(Take(), (Lines{"SpeakerVirtualHandler: StopWork", "SpeakerVirtualHandler: Release",
                           "HeadPhoneVirtualHandler: SetPanel", "HeadPhoneVirtualHandler: Refresh",
                           "PanelDeviceList: SelectCurrentDevice", "HeadPhoneVirtualHandler: StopWork",
                           "HeadPhoneVirtualHandler: Release"}));
  EXPECT_TRUE(main_->CachedPanelNames().empty());

  // Panels switched while gain-control events refresh the shown one; then the window goes with a
  // hidden panel in the cache and another shown: each handler is released once.
  for (int round = 0; round < 3; ++round) {
    for (const char16_t* name : {u"MicInAGC", u"SpeakerVirtual", u"HeadPhoneVol", u"MicInAGC"}) {
      main_->ShowDevicePanel(name, 0);
      Outside(kEndpointMicIn, kAGCControl, round % 2 == 0 ? u"1" : u"0");
      EXPECT_EQ(main_->RefreshDevicePanelIf(u"AGC"), name == std::u16string(u"MicInAGC") ? 1 : 0);
    }
  }
  main_->ShowDevicePanel(u"HeadPhoneVirtual", 0);
  Take();
  window_.reset();
  Lines released;
  for (const std::string& line : Take())
    if (line.ends_with("Release")) released.push_back(line);
  std::sort(released.begin(), released.end());
  EXPECT_EQ(released, (Lines{"HeadPhoneVirtualHandler: Release", "PanelDeviceList: Release",
                             "PanelProfile: Release", "PanelStatus: Release", "SpeakerVirtualHandler: Release"}));
}

TEST_F(DevicePanels, TheOutsideEffectsProgramStartsInsteadOfAPanel) {
  struct Case {
    const char16_t* name;
    const char16_t* parameters;
  };
  const Case cases[] = {{u"NahimicAudioEffects", u"/SHOW_AUDIO"}, {u"NahimicMicEffects", u"/SHOW_MIC"}};
  CLayerWnd* shown = main_->DevicePanel();
  for (const Case& c : cases) {
    main_->ShowDevicePanel(c.name, 1);
    const std::vector<wsys::ShellCall> calls = wsys::ShellCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().file, u"C:\\Program Files\\Varko\\Lumet\\Effects\\Launcher.exe");
    EXPECT_EQ(calls.back().verb, u"");
    EXPECT_EQ(calls.back().parameters, c.parameters);
    EXPECT_EQ(calls.back().show, SW_SHOWNORMAL);
  }
  EXPECT_EQ(main_->DevicePanel(), shown);
  EXPECT_EQ(Shown(), "SpeakerVol");
  EXPECT_TRUE(Take().empty());

  std::vector<std::u16string> boxes;
  app_->SetDialogRunner([&](int, HWND, const std::u16string& markup) {
    boxes.push_back(markup.substr(markup.find_last_of(u'\\') + 1) + u": " + app_->GetLanguageText(u"Message_Text"));
    return IDOK;
  });
  wsys::SetShellResult(u"C:\\Program Files\\Varko\\Lumet\\Effects\\Launcher.exe", 2);
  main_->ShowDevicePanel(u"NahimicMicEffects", 0);
  EXPECT_EQ(boxes, std::vector<std::u16string>{u"DialogMessageBox.zml: Can't find Nahimic CPL."});
  EXPECT_EQ(main_->DevicePanel(), shown);
}

// Showing the microphone's noise-cancellation or beam-forming panel applies the microphone's listen
// setting again; other panels leave monitoring alone.
TEST_F(DevicePanels, MonitoringPanelsApplyTheMicrophonesListenSettingAgain) {
  struct Case {
    const char16_t* panel;
    int listen;
    const char* call;  // the monitoring export called, "" none
  };
  const Case cases[] = {{u"MicInENC", 1, "RunListen2Device"},
                        {u"MicInBeamForming", 0, "StopListen2Device"},
                        {u"MicInVol", 1, ""}};
  for (const Case& c : cases) {
    main_->ShowDevicePanel(u"SpeakerVol", 0);
    app_->GetSettings()->MicInListenToDevice = c.listen;
    simql::ClearLog();
    main_->ShowDevicePanel(c.panel, 0);
    std::string call;
    for (const simql::LogEntry& entry : simql::Log())
      if (entry.exportName.find("Listen2Device") != std::string::npos) call = entry.exportName;
    EXPECT_EQ(call, c.call) << wtext::ToUtf8(c.panel);
  }
}

TEST_F(DevicePanels, SettingAndSurroundRequestsShowTheEndpointsPanel) {
  struct Case {
    bool surround;
    int kind;
    const char* shown;
  };
  const Case cases[] = {
      {false, kEndpointSpeaker, "SpeakerSetting"},
      {false, kEndpointHeadPhone, "HeadPhoneSetting"},
      {true, kEndpointHeadPhone, "HeadPhoneQuavSurroundHeadPhone"},
      {true, kEndpointSpeaker, "SpeakerQuavSurroundSpeakers"},
      {true, kEndpointSPDIFOut, "SpeakerVol"},  // no surround panel for this kind
  };
  for (const Case& c : cases) {
    main_->ShowDevicePanel(u"SpeakerVol", 0);
    if (c.surround) main_->ShowSurroundPanel(c.kind);
    else main_->ShowSettingPanel(c.kind);
    EXPECT_EQ(Shown(), c.shown) << c.kind;
  }
  // A kind without an endpoint name (the auxiliary input, a handler named by no endpoint) asks for no
  // panel at all: nothing is loaded and the device stays.
  for (const int kind : {5, -1, 99}) {
    Take();
    main_->ShowSettingPanel(kind);
    EXPECT_EQ(Shown(), "SpeakerVol") << kind;
    EXPECT_TRUE(Attached(main_->DevicePanel())) << kind;
    EXPECT_TRUE(Take().empty()) << kind;
  }
}

// An unplugged panel's device gives way to the default device's volume panel (under the re-entrant
// lock); an active one is refreshed. A headset button refreshes the panel and is reported.
TEST_F(DevicePanels, DeviceChangesAndHeadsetButtonsReachTheShownPanel) {
  main_->ShowDevicePanel(u"HeadPhoneVol", 0);
  Take();
  main_->CheckDevicePanel();
  EXPECT_EQ(Take(), Lines{"HeadPhoneVolHandler: Refresh"});

  simql::SetState(Number(kEndpointHeadPhone), quenlink::kStateUnplugged);
  simql::WaitForEvents();
  driver_->EnumerateDevices();
  main_->CheckDevicePanel();
  EXPECT_EQ(Shown(), "SpeakerVol");

  Take();
  main_->OnHidButton(u"Enable_ENC_LFX");
  EXPECT_EQ(Take(), (Lines{"SpeakerVolHandler: Refresh", "report Enable_ENC_LFX 1",
                           "PanelStatus: OnPropertyChanged Enable_ENC_LFX"}));
}

// A device panel whose handler shows a message box: the headphones unplugged while it is open make way
// for the speakers' panel at once, but the headphones' panel goes only when the box has closed, the
// handler has finished and the main window's loop has come back (the address sanitizer watches).
class BoxHandler : public CBaseHandler {
 public:
  explicit BoxHandler(Lines* log) : log_(log) { m_Name = u"HeadPhoneVolHandler"; }
  ~BoxHandler() override { log_->push_back("HeadPhoneVolHandler: Release"); }
  BOOL OnEnter(const std::u16string&, const std::u16string&) override {
    ShowMessageBox(u"Out of range", u"Lumet", MB_OK);
    log_->push_back(std::string("after the box: ") + (GetPanel()->IsVisible() ? "shown" : "hidden"));
    return TRUE;
  }

 private:
  Lines* log_;
};

TEST_F(DevicePanels, APanelWhoseHandlerShowsABoxGoesOnlyOnceTheBoxHasClosed) {
  RegisterHandlerClass(HandlerClass::HeadPhoneVolHandler, [this](std::int32_t) { return new BoxHandler(&log_); });
  main_->ShowDevicePanel(u"HeadPhoneVol", 0);
  CLayerWnd* headphone = main_->DevicePanel();
  IHandler* handler = DevicePanelHandler();
  Take();
  app_->SetDialogRunner([&](int, HWND, const std::u16string&) {
    simql::SetState(Number(kEndpointHeadPhone), quenlink::kStateUnplugged);
    simql::WaitForEvents();
    driver_->EnumerateDevices();
    main_->CheckDevicePanel();
    uitest::Pump();  // the box's loop runs the window's other messages
    EXPECT_EQ(Shown(), "SpeakerVol");
    EXPECT_TRUE(CLayerWnd::IsLive(headphone));
    return IDOK;
  });
  handler->OnEnter(u"LdB", u"5");
  EXPECT_EQ(Take(), (Lines{"SpeakerVolHandler: SetPanel", "SpeakerVolHandler: Refresh",
                           "PanelDeviceList: SelectCurrentDevice", "after the box: hidden"}));
  EXPECT_TRUE(CLayerWnd::IsLive(headphone));
  EXPECT_FALSE(Attached(headphone));
  uitest::Pump();
  EXPECT_EQ(Take(), Lines{"HeadPhoneVolHandler: Release"});
  EXPECT_FALSE(CLayerWnd::IsLive(headphone));
}

// A gain-control event about the shown panel has the next change check ask what the panels show again.
TEST_F(DevicePanels, AGainControlEventOfTheShownPanelShowsItsChangeAtTheNextCheck) {
  main_->ShowDevicePanel(u"MicInAGC", 0);
  auto* button = Control<CxSkinButton>(u"BtnEnableAGC");
  ASSERT_NE(button, nullptr);
  Outside(kEndpointMicIn, kAGCControl, u"1");
  EXPECT_EQ(main_->RefreshDevicePanelIf(u"Boost"), 0);
  EXPECT_FALSE(shown::ChangeCheck());
  EXPECT_FALSE(button->GetCheck());
  EXPECT_EQ(main_->RefreshDevicePanelIf(u"AGC"), 1);
  EXPECT_FALSE(button->GetCheck());
  EXPECT_TRUE(shown::ChangeCheck());
  EXPECT_TRUE(button->GetCheck());
  Outside(kEndpointMicIn, kAGCControl, u"0");
  EXPECT_EQ(main_->RefreshDevicePanelIf(u"MicIn"), 1);
  EXPECT_TRUE(shown::ChangeCheck());
  EXPECT_FALSE(button->GetCheck());
}

TEST_F(DevicePanels, RotatingSpeakerPanelsStopManualWhenShownAndPausedWhenCached) {
  main_->ShowDevicePanel(u"HeadPhoneVirtual", 0);
  main_->ShowDevicePanel(u"SpeakerVirtual", 0);
  Take();
  main_->StopVirtualSpeakerPanels();
  EXPECT_EQ(Take(), (Lines{"SpeakerVirtualHandler: StopRotation 1", "HeadPhoneVirtualHandler: StopRotation 0"}));
  main_->ShowDevicePanel(u"SpeakerVol", 0);
  Take();
  main_->StopVirtualSpeakerPanels();
  EXPECT_EQ(Take(), (Lines{"HeadPhoneVirtualHandler: StopRotation 0", "SpeakerVirtualHandler: StopRotation 0"}));
}

// A speaker test playing when the panels are stopped: the library's stop, held 6000 ms, is waited for
// 5000 ms of the clock; the window then closes while the stop is still held, and the main handler's
// sequencer goes only after its stop worker has ended.
TEST_F(DevicePanels, StoppingThePanelsWaitsForTheTestSoundAtMostFiveSeconds) {
  WriteTestSound("L-Front.wav", 8000);
  main_->ShowDevicePanel(u"SpeakerVirtual", 0);
  CSoundPlay* player = main_->GetSoundPlay();
  player->SetListener(DevicePanelHandler());
  ASSERT_EQ(player->Play(0), 1);
  std::atomic<bool> entered{false};
  simql::SetCallHook(quenlink::kStopTestSound, [&] {
    entered = true;
    Sleep(6000);
  });
  std::atomic<bool> returned{false};
  std::thread clock([&] {
    while (wwin::TimedWaits() < 2 && !returned) std::this_thread::yield();
    sysclock::AdvanceMs(CBaseHandler::kStopTestSoundWaitMs);
  });
  Take();
  const std::int64_t before = sysclock::Now();
  main_->StopVirtualSpeakerPanels();
  const std::int64_t waited = sysclock::Now() - before;
  returned = true;
  clock.join();
  EXPECT_TRUE(entered);
  EXPECT_EQ(waited, CBaseHandler::kStopTestSoundWaitMs * sysclock::kTicksPerMs);
  EXPECT_EQ(Take(), (Lines{"SpeakerVirtualHandler: StopRotation 1", "SpeakerVirtualHandler: OnPlayEnd 0"}));
  EXPECT_FALSE(player->IsPlaying());
  sysclock::AdvanceMs(1000);  // the library's stop comes back
  window_.reset();
  simql::SetCallHook(quenlink::kStopTestSound, {});
}

}  // namespace device_panels_test
