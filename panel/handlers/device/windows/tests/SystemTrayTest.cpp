// The tray's handler: each menu command with what it starts, asks of the main handler and posts to the
// main dialog; the volume popup's mute (one rule with the main window's), its volume that moves the
// four outputs together, and its controls on a machine without playback device.

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "WindowsTestKit.h"
#include "skin/SkinButton.h"
#include "skin/SkinSlider.h"
#include "win32/system.h"
#include "windows/SystemTrayHandler.h"

namespace {

using namespace windowstest;

constexpr UINT kQuitRequest = 32888;
constexpr UINT kAppSetting = 32889;

class SystemTray : public WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    // The volume popup with the controls the handler knows, made by the factory's "SystemTray".
    WriteSkin("TestTrayPopup.zml",
              "<Window Name=\"SystemTray\" Width=\"220\" Height=\"60\">"
              "<CheckBox Name=\"SpeakerMute\" Left=\"10\" Top=\"20\" />"
              "<Slider Name=\"SpeakerVol\" Left=\"40\" Top=\"20\" Width=\"160\" Minimum=\"0\" Maximum=\"100\" "
              "SmallChange=\"1\" /></Window>");
  }
  void Start(simql::Fixture fixture) {
    Enumerated(fixture);
    OpenMainWindow(false);
    main_->Take();
  }
  // The WM_COMMAND ids posted to the main window, taken from its queue.
  std::vector<WPARAM> PostedCommands() {
    std::vector<WPARAM> commands;
    MSG message;
    while (PeekMessageW(&message, AfxGetApp()->m_pMainWnd->m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE))
      commands.push_back(message.wParam);
    return commands;
  }
  static std::int32_t NumberOf(std::int32_t kind) {
    for (const simql::EndpointInfo& endpoint : simql::Endpoints())
      if (endpoint.kind == kind && endpoint.flow == quenlink::kFlowRender) return endpoint.number;
    return 0;
  }
  static std::string Value(std::int32_t kind, const char16_t* key, std::int32_t slot = 0) {
    const auto value = simql::Value(NumberOf(kind), key, slot);
    return value ? Narrow(*value) : "-";
  }
  void SetLevel(std::int32_t kind, float level) {
    std::int32_t channel = -1;
    ASSERT_EQ(GetDriverInstance()->SetPropertyOfKind(kind, u"VolumeScalarControl", &level, kPropertyFloat, 0, &channel, 0, 0), 0);
  }
  static std::vector<std::string> Mutes() {
    std::vector<std::string> mutes;
    for (const std::int32_t kind : {kEndpointSpeaker, kEndpointHeadPhone, kEndpointSPDIFOut, kEndpointSpeakerQuarter})
      mutes.push_back(Value(kind, u"MuteControl"));
    return mutes;
  }
};

TEST_F(SystemTray, EachMenuItemRunsItsCommand) {
  struct Case {
    const char16_t* item;
    std::vector<std::string> mainCalls;
    std::vector<std::string> launches;  // file and parameters
    std::vector<WPARAM> posted;
  };
  const std::string recorder = "C:\\Program Files\\Varko\\Lumet\\/SoundRecorder/Recorder.exe";
  const Case cases[] = {
      {u"OpenMainWnd", {"RestoreMainWindow"}, {}, {}},
      {u"VolumeControl", {}, {"sndvol.exe"}, {}},
      {u"WindowMediaPlayer", {}, {"wmplayer.exe"}, {}},
      {u"SoundRecorder", {}, {recorder}, {}},
      {u"MultimediaProperties", {}, {"control.exe mmsys.cpl"}, {}},
      {u"ASIO", {"OpenAsioPanel"}, {}, {}},
      {u"Settings", {}, {}, {kAppSetting}},
      // The main window is restored and monitoring stopped before the quit request.
      {u"AppClose", {"RestoreMainWindow", "OnDriverEvent 32888"}, {}, {kQuitRequest}},
      {u"", {}, {}, {}},
      {u"openmainwnd", {}, {}, {}},
  };
  Start(simql::Fixture::Headset);
  // The menu's handler has the main window's root as its panel, as the tray attaches it.
  auto* tray = new CSystemTrayHandler();
  tray->SetPanel(static_cast<CLayerDialog*>(static_cast<CxSkinDialog*>(AfxGetApp()->m_pMainWnd)));
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.item));
    const std::size_t launchesBefore = wsys::ShellCalls().size();
    tray->OnSelect(u"SystemTrayRClick", 1, c.item);
    EXPECT_EQ(main_->Take(), c.mainCalls);
    std::vector<std::string> launches;
    const std::vector<wsys::ShellCall> calls = wsys::ShellCalls();
    for (std::size_t i = launchesBefore; i < calls.size(); ++i)
      launches.push_back(Narrow(calls[i].file) + (calls[i].parameters.empty() ? "" : " " + Narrow(calls[i].parameters)));
    EXPECT_EQ(launches, c.launches);
    EXPECT_EQ(PostedCommands(), c.posted);
  }
  tray->Release();

  // The program's tray menu offers every command the handler runs.
  std::ifstream file(kImage / "Skin" / "Panorel" / "SystemTrayRClick.zml");
  std::stringstream menu;
  menu << file.rdbuf();
  for (const Case& c : cases) {
    if (c.mainCalls.empty() && c.launches.empty() && c.posted.empty()) continue;
    EXPECT_NE(menu.str().find("Name=\"" + Narrow(c.item) + "\""), std::string::npos) << Narrow(c.item) << " is not in the menu";
  }
}

TEST_F(SystemTray, TheVolumeMovesEveryOutputByOneStepWithinZeroAndOne) {
  Start(simql::Fixture::Full);
  SetLevel(kEndpointSpeaker, 0.6f);
  SetLevel(kEndpointHeadPhone, 0.8f);
  SetLevel(kEndpointSPDIFOut, 0.2f);
  SetLevel(kEndpointSpeakerQuarter, 0.0f);
  Open(u"TestTrayPopup");
  EXPECT_FLOAT_EQ(Control<CxSkinSlider>(u"SystemTray/SpeakerVol")->GetPos(), 80.0f);
  main_->Take();
  std::string why;
  ASSERT_TRUE(input.Drag(u"SystemTray/SpeakerVol", 0.5, &why)) << why;
  // The loudest output lands on the slider's 50; the others keep their distance to it, held at 0.
  EXPECT_EQ(Value(kEndpointSpeaker, u"VolumeScalarControl", -1), "0.300000");
  EXPECT_EQ(Value(kEndpointHeadPhone, u"VolumeScalarControl", -1), "0.500000");
  EXPECT_EQ(Value(kEndpointSPDIFOut, u"VolumeScalarControl", -1), "0.000000");
  EXPECT_EQ(Value(kEndpointSpeakerQuarter, u"VolumeScalarControl", -1), "0.000000");
  // The last move; the popup's refresh once its writes settle reads the outputs' levels itself.
  const std::vector<std::string> calls = main_->Take();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{"GetMasterVolume", "RefreshMasterVolumeSlider", "CheckDevicePanel"}));
  // Up to the top: every output moves up, none beyond 1 (the quarter speaker's included).
  CSystemTrayHandler* tray = dynamic_cast<CSystemTrayHandler*>(Control(u"SystemTray/SpeakerMute")->GetRoot()->GetSkinObject()->m_pEventSink);
  ASSERT_NE(tray, nullptr);
  SetLevel(kEndpointSpeakerQuarter, 0.9f);
  tray->OnValueChanged(u"SpeakerVol", 100.0f, TRUE);
  EXPECT_EQ(Value(kEndpointSpeakerQuarter, u"VolumeScalarControl", -1), "1.000000");
  EXPECT_EQ(Value(kEndpointHeadPhone, u"VolumeScalarControl", -1), "0.600000");
  // A value that is not a number moves nothing, as on the main window's slider.
  simql::ClearLog();
  tray->OnValueChanged(u"SpeakerVol", std::numeric_limits<float>::quiet_NaN(), TRUE);
  for (const simql::LogEntry& entry : simql::Log()) EXPECT_NE(entry.set, 1) << Narrow(entry.key);
  EXPECT_EQ(Value(kEndpointHeadPhone, u"VolumeScalarControl", -1), "0.600000");
}

TEST_F(SystemTray, TheMuteButtonMutesEveryOutputUnlessAllAreMutedAlready) {
  struct Case {
    const char* name;
    simql::Fixture fixture;
    std::vector<std::int32_t> muted;
    std::vector<std::string> after;  // speaker, headphone, S/PDIF out, quarter speaker
  };
  const Case cases[] = {
      {"headset, playing", simql::Fixture::Headset, {}, {"-", "1", "-", "-"}},
      // The headset has only its headphone: muted, it counts as all muted and is unmuted.
      {"headset, muted", simql::Fixture::Headset, {kEndpointHeadPhone}, {"-", "0", "-", "-"}},
      {"full, two muted", simql::Fixture::Full, {kEndpointSpeaker, kEndpointHeadPhone}, {"1", "1", "1", "1"}},
      {"full, all muted", simql::Fixture::Full,
       {kEndpointSpeaker, kEndpointHeadPhone, kEndpointSPDIFOut, kEndpointSpeakerQuarter}, {"0", "0", "0", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.fixture);
    for (const std::int32_t kind : c.muted) ASSERT_EQ(WriteInt(GetDriverInstance(), kind, u"MuteControl", 1), 0);
    Open(u"TestTrayPopup");
    const bool allMuted = c.after[1] == "0";  // the click unmutes exactly when all were muted
    EXPECT_EQ(Control<CxSkinButton>(u"SystemTray/SpeakerMute")->GetCheck(), allMuted ? TRUE : FALSE);
    main_->Take();
    ASSERT_TRUE(Click(u"SystemTray/SpeakerMute"));
    EXPECT_EQ(Mutes(), c.after);
    // The main window follows the click.
    EXPECT_EQ(main_->Take(), (std::vector<std::string>{"RefreshMuteButton", "CheckDevicePanel"}));
    Restart();
  }
}

// A write an output refuses leaves the popup showing what the outputs keep: when the quarter speaker
// alone refuses to be muted, no output is (the speakers, written before it, are unmuted again) and the
// mute button shows them playing; the slider stays at the loudest level when the headphone, the
// loudest, refuses its new one.
TEST_F(SystemTray, ARefusedWriteShowsWhatTheOutputsKeep) {
  Start(simql::Fixture::Full);
  SetLevel(kEndpointSpeaker, 0.6f);
  SetLevel(kEndpointHeadPhone, 0.8f);
  Open(u"TestTrayPopup");
  const auto refusing = [](const char16_t* key, std::int32_t kind) {
    simql::FailKey(key, simql::KeyFault{simql::kErrInjected, simql::Access::Writes, NumberOf(kind), 0});
  };
  refusing(u"MuteControl", kEndpointSpeakerQuarter);
  ASSERT_TRUE(Click(u"SystemTray/SpeakerMute"));
  EXPECT_EQ(Mutes(), (std::vector<std::string>{"0", "0", "0", "0"}));
  EXPECT_FALSE(Control<CxSkinButton>(u"SystemTray/SpeakerMute")->GetCheck());

  refusing(u"VolumeScalarControl", kEndpointHeadPhone);
  std::string why;
  ASSERT_TRUE(input.Drag(u"SystemTray/SpeakerVol", 0.5, &why)) << why;
  EXPECT_EQ(Value(kEndpointHeadPhone, u"VolumeScalarControl", -1), "0.800000");
  EXPECT_FLOAT_EQ(Control<CxSkinSlider>(u"SystemTray/SpeakerVol")->GetPos(), 80.0f);
}

// No output's level can be read: the popup's slider shows no value, not 0.
TEST_F(SystemTray, WithNoLevelReadTheSliderShowsNoValue) {
  Start(simql::Fixture::Full);
  SetLevel(kEndpointHeadPhone, 0.8f);
  simql::FailKey(u"VolumeScalarControl", simql::KeyFault{simql::kErrInjected, simql::Access::Reads});
  Open(u"TestTrayPopup");
  EXPECT_FALSE(Control<CxSkinSlider>(u"SystemTray/SpeakerVol")->HasValue());
}

TEST_F(SystemTray, WithoutAPlaybackDeviceThePopupsControlsAreDisabled) {
  Start(simql::Fixture::Empty);
  Open(u"TestTrayPopup");
  EXPECT_FALSE(Control(u"SystemTray/SpeakerMute")->IsEnabled(FALSE));
  EXPECT_FALSE(Control(u"SystemTray/SpeakerVol")->IsEnabled(FALSE));
}

}  // namespace
