// The side panels and the window: property reports routed to the status or profile panel, switching
// sides with the 3-D flip, the device-event masks, refreshes after device changes, the change poll, the
// factory defaults, and the window's commands and dialogs.

#include "MainWindowFixture.h"
#include "d3d9/control.h"
#include "framework/HandlerMessages.h"
#include "skin/SkinDialog.h"
#include "win32/system.h"

namespace side_panels_test {

using namespace maintest;

class SidePanels : public MainWindowTest {
 protected:
  CxSkinCtrl* Status() const { return main_->FindControl(u"PanelStatus"); }
  CxSkinCtrl* Profile() const { return main_->FindControl(u"PanelProfile"); }
  ProfileRecorder* ProfileHandler() const { return HandlerOf<ProfileRecorder>(u"PanelProfile"); }
  // The log without the reports' own lines.
  Lines TakeRouted() {
    Lines routed;
    for (const std::string& line : Take())
      if (!line.starts_with("report ")) routed.push_back(line);
    return routed;
  }
  // The commands posted to the window, taken off its queue.
  std::vector<WPARAM> TakeCommands() {
    std::vector<WPARAM> commands;
    MSG msg{};
    while (PeekMessageW(&msg, Window(), WM_COMMAND, WM_COMMAND, PM_REMOVE)) commands.push_back(msg.wParam);
    return commands;
  }
};

// With the status panel shown only device reports reach it (the part after the endpoint's dot); with
// the profile panel shown every report reaches it as "<endpoint>.<key>" (a bare key gets the current
// device's name), and a match it reports is selected again; with neither shown nothing is routed.
TEST_F(SidePanels, ReportsAreRoutedToTheSidePanelShown) {
  struct Case {
    int mode;  // 1 status, 2 profile, 0 neither shown
    const char16_t* key;  // null: a report without key
    int fromDevice;
    int selectAgain;
    Lines routed;
  };
  const Case cases[] = {
      {1, u"Enable_EQ_GFX", 1, 0, {"PanelStatus: OnPropertyChanged Enable_EQ_GFX"}},
      {1, u"HeadPhone.DevSampleRateControl", 1, 0, {"PanelStatus: OnPropertyChanged DevSampleRateControl"}},
      {1, u"", 1, 0, {"PanelStatus: OnPropertyChanged "}},
      {1, u"Enable_Channel_COPY_LFX", 0, 0, {}},
      {1, nullptr, 1, 0, {"PanelStatus: Refresh"}},  // the window and the status panel refreshed whole
      {2, u"Enable_Channel_COPY_LFX", 0, 0, {"PanelProfile: OnPropertyChanged Speaker.Enable_Channel_COPY_LFX"}},
      {2, u"HeadPhone.EXControl", 1, 1,
       {"PanelProfile: OnPropertyChanged HeadPhone.EXControl", "PanelProfile: SelectCurrentProfileItem 1"}},
      {2, nullptr, 1, 0, {"PanelProfile: OnPropertyChanged "}},
      {0, u"Enable_EQ_GFX", 1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key != nullptr ? wtext::ToUtf8(c.key) : "(null)");
    main_->SwitchPanel(c.mode == 2 ? 2 : 1, 0);
    if (c.mode == 0) {
      Profile()->SetVisible(FALSE, FALSE);
      Status()->SetVisible(FALSE, FALSE);
    }
    ProfileHandler()->selectAgain = c.selectAgain;
    Take();
    main_->OnPropertyChanged(c.key, c.fromDevice);
    EXPECT_EQ(TakeRouted(), c.routed);
  }
}

// The switch button flips between the sides in 3-D: the side coming up is refreshed first (the
// profile panel with its current profile cleared), the mouse is locked only while it turns. Without
// Direct3D the layer animation switches them.
TEST_F(SidePanels, TheSwitchButtonFlipsBetweenStatusAndProfile) {
  EXPECT_EQ(main_->PanelMode(), 1);
  EXPECT_TRUE(Status()->IsVisible());
  EXPECT_FALSE(Profile()->IsVisible());
  main_->OnClick(u"PanelSwitchButton");
  EXPECT_EQ(main_->PanelMode(), 2);
  EXPECT_FALSE(Status()->IsVisible());
  EXPECT_TRUE(Profile()->IsVisible());
  EXPECT_EQ(Take(), (Lines{"PanelProfile: ClearCurrentProfile", "PanelProfile: Refresh"}));
  EXPECT_FALSE(static_cast<CLayerDialog*>(window_->Dialog())->m_bInputLocked);
  main_->OnClick(u"PanelSwitchButton");
  EXPECT_EQ(main_->PanelMode(), 1);
  EXPECT_TRUE(Status()->IsVisible());
  EXPECT_FALSE(Profile()->IsVisible());
  EXPECT_EQ(Take(), Lines{"PanelStatus: Refresh"});

  // The flip cannot be made: the side is refreshed for it, then again by the layer animation's path.
  wd3d::FailCall(wd3d::Call::Direct3DCreate9, 1);
  main_->TogglePanel();
  EXPECT_TRUE(Profile()->IsVisible());
  EXPECT_FALSE(Status()->IsVisible());
  EXPECT_EQ(Take(), (Lines{"PanelProfile: ClearCurrentProfile", "PanelProfile: Refresh",
                           "PanelProfile: ClearCurrentProfile", "PanelProfile: Refresh"}));
  uitest::Pump();
}

TEST_F(SidePanels, WithoutBothSidePanelsASwitchOnlyStoresTheMode) {
  delete Status();
  EXPECT_EQ(Take(), Lines{"PanelStatus: Release"});
  main_->SwitchPanel(2, 1);
  EXPECT_EQ(main_->PanelMode(), 2);
  EXPECT_TRUE(Take().empty());
  main_->OnPropertyChanged(u"Enable_EQ_GFX", 1);  // the profile panel is hidden; no status panel
  EXPECT_EQ(Take(), Lines{"report Enable_EQ_GFX 1"});
  EXPECT_FALSE(Profile()->IsVisible());
}

// Device events by mask: the spatialiser rules (128, 256), the microphone's monitoring restored (512,
// 256, 64, 4, 1) or stopped (the quit entry's 32888), the device panel refreshed (0); a virtual surround
// switch changed outside is reported whatever the mask.
TEST_F(SidePanels, DeviceEventsActByTheirMask) {
  app_->GetSettings()->MicInListenToDevice = 1;
  struct Case {
    unsigned mask;
    const char* monitoring;  // the monitoring export called, "" none
    Lines panel;
  };
  const Case cases[] = {
      {512, "RunListen2Device", {}}, {256, "RunListen2Device", {}}, {64, "RunListen2Device", {}},
      {4, "RunListen2Device", {}},   {1, "RunListen2Device", {}},   {32888, "StopListen2Device", {}},
      {0, "", {"SpeakerVolHandler: Refresh"}}, {1024, "", {}}, {128, "", {}},
  };
  for (const Case& c : cases) {
    simql::ClearLog();
    Take();
    main_->OnDriverEvent(0, c.mask);
    std::string monitoring;
    for (const simql::LogEntry& entry : simql::Log())
      if (entry.exportName.find("Listen2Device") != std::string::npos) monitoring = entry.exportName;
    EXPECT_EQ(monitoring, c.monitoring) << c.mask;
    EXPECT_EQ(Take(), c.panel) << c.mask;
  }
  std::int32_t on = 0;
  ReadInt(driver_, kEndpointSpeaker, u"EnableVirtualSurroundEffect", &on);  // now in the value cache
  Outside(kEndpointSpeaker, u"VirtualSurroundEffectControl", u"1", -1);
  main_->OnDriverEvent(0, 1024);
  EXPECT_EQ(Take(), (Lines{"report EnableVirtualSurroundEffect 1", "PanelStatus: OnPropertyChanged EnableVirtualSurroundEffect"}));
}

// After device changes the window, the device list and the side panel shown are refreshed; with the
// profile panel shown its selection is made again (and its list reloaded after an arrival or removal).
TEST_F(SidePanels, DeviceChangesRefreshTheWindowTheListAndTheSidePanelShown) {
  struct Case {
    int mode;
    int afterDeviceChange;
    Lines calls;
  };
  const Case cases[] = {
      {1, 0, {"PanelDeviceList: Refresh", "PanelStatus: Refresh", "SpeakerVolHandler: Refresh"}},
      {2, 0,
       {"PanelDeviceList: Refresh", "PanelProfile: ClearCurrentProfile", "PanelProfile: SetItemCheckFlag 1",
        "PanelProfile: SelectCurrentProfileItem 1", "SpeakerVolHandler: Refresh"}},
      {2, 1,
       {"PanelDeviceList: Refresh", "PanelProfile: ClearCurrentProfile", "PanelProfile: SetItemCheckFlag 1",
        "PanelProfile: SelectCurrentProfileItem 0", "PanelProfile: Reload", "SpeakerVolHandler: Refresh"}},
  };
  for (const Case& c : cases) {
    main_->SwitchPanel(c.mode, 0);
    Take();
    main_->RefreshPanels(c.afterDeviceChange);
    EXPECT_EQ(TakeRouted(), c.calls) << c.mode << " " << c.afterDeviceChange;
  }

  // Another default output: monitoring restored, default marks shown, everything refreshed.
  main_->SwitchPanel(1, 0);
  simql::SetDefault(Number(kEndpointHeadPhone), quenlink::kRoleConsole);
  simql::SetDefault(Number(kEndpointHeadPhone), quenlink::kRoleMultimedia);
  simql::WaitForEvents();
  Take();
  main_->OnDefaultDeviceChanged(0, 0);
  EXPECT_EQ(TakeRouted(), (Lines{"PanelDeviceList: ShowDefaultMarks 1", "PanelStatus: Refresh"}));
  main_->OnDefaultDeviceChanged(0, 0);  // nothing changed since
  EXPECT_TRUE(Take().empty());
}

// After another program's change the profile panel reports each key it found changed, from the device
// and as itself, all in the one check; the status panel reports nothing there (the settle shows what
// changed on it).
TEST_F(SidePanels, TheChangeCheckReportsEveryKeyTheProfilePanelFoundChanged) {
  Take();
  main_->ReportSidePanelChanges();
  EXPECT_EQ(Take(), Lines{});

  main_->SwitchPanel(2, 0);
  Take();
  main_->ReportSidePanelChanges();
  EXPECT_EQ(Take(), Lines{"PanelProfile: HasDeviceChanges"});
  ProfileHandler()->changed = 1;
  ProfileHandler()->changedKeys = {u"Speaker.Enable_EQ_GFX", u"HeadPhone.EQ_Slider7"};
  main_->ReportSidePanelChanges();
  EXPECT_EQ(Take(), (Lines{"PanelProfile: HasDeviceChanges", "report Speaker.Enable_EQ_GFX 1",
                           "PanelProfile: OnPropertyChanged Speaker.Enable_EQ_GFX", "report HeadPhone.EQ_Slider7 1",
                           "PanelProfile: OnPropertyChanged HeadPhone.EQ_Slider7"}));
}

TEST_F(SidePanels, FactoryDefaultsAreAppliedThroughTheProfilePanel) {
  main_->ShowDevicePanel(u"HeadPhoneVol", 0);
  ProfileHandler()->factory = 0;
  Take();
  main_->ApplyFactoryDefault();
  EXPECT_EQ(Take(), Lines{"PanelProfile: LoadFactoryDefault"});

  ProfileHandler()->factory = 1;
  main_->ApplyFactoryDefault();
  EXPECT_EQ(TakeRouted(), (Lines{"PanelProfile: LoadFactoryDefault", "SpeakerVolHandler: SetPanel",
                                 "SpeakerVolHandler: Refresh", "PanelDeviceList: SelectCurrentDevice",
                                 "HeadPhoneVolHandler: StopWork", "HeadPhoneVolHandler: Release",
                                 "PanelDeviceList: ShowDefaultMarks 1", "SpeakerVolHandler: Refresh",
                                 "PanelStatus: Refresh"}));
}

// What the device list and the status panel are asked for by the handlers of other panels.
TEST_F(SidePanels, TheDeviceListAndStatusPanelServeOtherHandlers) {
  main_->RefreshDeviceList();
  main_->CloseDeviceListPopup();
  main_->RefreshStatusPanel();
  EXPECT_EQ(Take(), (Lines{"PanelDeviceList: UpdateCaptions", "PanelDeviceList: CloseJackMenu", "PanelStatus: UpdateLanguage"}));
}

// The window's buttons: close hides to the tray or quits by the setting, minimise, the logo's link,
// the settings and information dialogs as markup dialogs owned by the window.
TEST_F(SidePanels, TheWindowsButtonsPostItsCommandsAndOpenItsDialogs) {
  struct Case {
    const char16_t* button;
    int systemTray;
    std::vector<WPARAM> commands;
  };
  const Case cases[] = {
      {u"BtnClose", 1, {panelcmd::kHideToTray}},
      {u"BtnClose", 0, {panelcmd::kQuitRequest}},
      {u"BtnMinimize", 1, {panelcmd::kMinimize}},
  };
  for (const Case& c : cases) {
    app_->GetSettings()->SystemTray = c.systemTray;
    EXPECT_TRUE(main_->OnClick(c.button));
    EXPECT_EQ(TakeCommands(), c.commands) << wtext::ToUtf8(c.button);
  }
  main_->RestoreMainWindow();
  EXPECT_EQ(TakeCommands(), std::vector<WPARAM>{panelcmd::kRestore});

  main_->OnClick(u"BtnMainLogo");
  ASSERT_EQ(wsys::ShellCalls().size(), 1u);
  EXPECT_EQ(wsys::ShellCalls()[0].verb, u"open");
  EXPECT_EQ(wsys::ShellCalls()[0].file, u"https://example.org/lumet");
  EXPECT_EQ(wsys::ShellCalls()[0].show, SW_SHOW);
  main_->FindControl(u"BtnMainLogo")->SetTag(u"");
  main_->OnClick(u"BtnMainLogo");
  EXPECT_EQ(wsys::ShellCalls().size(), 1u);

  std::vector<std::u16string> dialogs;
  app_->SetDialogRunner([&](int templateId, HWND parent, const std::u16string& markup) {
    EXPECT_EQ(templateId, CPanorelApp::kDialogTemplate);
    EXPECT_EQ(parent, Window());
    dialogs.push_back(markup);
    return IDOK;
  });
  main_->OnClick(u"BtnSetting");
  main_->OnClick(u"BtnInfo");
  EXPECT_EQ(dialogs, (std::vector<std::u16string>{u"C:\\Program Files\\Varko\\Lumet\\Skin\\Panorel\\Dialog_AppSetting.zml",
                                                  u"C:\\Program Files\\Varko\\Lumet\\Skin\\Panorel\\DialogInfo.zml"}));
  EXPECT_TRUE(main_->OnClick(u"NoSuchButton"));
  EXPECT_TRUE(TakeCommands().empty());
}

}  // namespace side_panels_test
