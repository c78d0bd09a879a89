// The stereo volume panels: what Refresh shows, typed dB values, the balance lock, mute, listening,
// the range message, the change check and the rules of older Windows.

#include <cfloat>

#include "DevicePanelFixture.h"
#include "panels/VolHandler.h"
#include "win32/system.h"

namespace volume_panel_test {

class VolumePanel : public DevicePanel {
 protected:
  CVolHandler* Volume() { return dynamic_cast<CVolHandler*>(handler_); }
};

TEST_F(VolumePanel, RefreshShowsEachChannelsLevelFromTheDevice) {
  Machine(simql::Fixture::Headset);
  const std::int32_t headphone = Number(kEndpointHeadPhone);
  ASSERT_TRUE(simql::ExternalChange(headphone, u"VolumeScalarControl", 1, u"0.4"));
  ASSERT_TRUE(simql::ExternalChange(headphone, u"MuteControl", 0, u"1"));
  ASSERT_NE(Show(u"HeadPhoneVol"), nullptr);
  EXPECT_FLOAT_EQ(Position(u"LeftChannel"), 75);
  EXPECT_FLOAT_EQ(Position(u"RightChannel"), 40);
  EXPECT_EQ(BoxText(u"LdB"), "-15.00");
  EXPECT_EQ(BoxText(u"RdB"), "-36.00");
  EXPECT_TRUE(Checked(u"Mute"));
  EXPECT_TRUE(Checked(u"Balance"));  // the local lock starts locked
  EXPECT_EQ(main_->Take(), std::vector<std::string>{});
  handler_->Refresh();
  EXPECT_EQ(main_->Take(), std::vector<std::string>{"RefreshMasterVolumeSlider"});
}

// Typed values, one after the other on the left channel with the lock off: refused texts and values
// outside -60..0 dB show the message and put the device's value back; the others are written.
TEST_F(VolumePanel, TypedDecibelsAreCheckedWrittenAndShown) {
  Machine(simql::Fixture::Headset);
  ASSERT_NE(Show(u"HeadPhoneVol"), nullptr);
  Volume()->SetBalance(u"Balance", FALSE);
  const std::string fortyDigits(40, '9');
  const struct {
    std::string text;
    BOOL accepted;
    std::vector<std::string> writes;
    std::string shown;
  } rows[] = {
      {"-", FALSE, {}, "-15.00"},
      {"1-2", FALSE, {}, "-15.00"},
      {"1.2.3", FALSE, {}, "-15.00"},
      {".", FALSE, {}, "-15.00"},
      {"0.01", FALSE, {}, "-15.00"},
      {"-60.01", FALSE, {}, "-15.00"},
      {"nan", FALSE, {}, "-15.00"},
      {fortyDigits, FALSE, {}, "-15.00"},
      {"-" + fortyDigits, FALSE, {}, "-15.00"},
      {"-.5", TRUE, {"VolumeControl channel=0 -0.500000"}, "-0.50"},
      {"-3.", TRUE, {"VolumeControl channel=0 -3.000000"}, "-3.00"},
      {"0", TRUE, {"VolumeControl channel=0 0.000000"}, "0.00"},
      {"-60", TRUE, {"VolumeControl channel=0 -60.000000"}, "-60.00"},
      {"-0.004", TRUE, {"VolumeControl channel=0 -0.004000"}, "0.00"},
      {"", TRUE, {"VolumeControl channel=0 0.000000"}, "0.00"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    messages.clear();
    Writes();
    EXPECT_EQ(handler_->OnEnter(u"LdB", std::u16string(row.text.begin(), row.text.end())), TRUE);
    EXPECT_EQ(Writes(), row.writes);
    EXPECT_EQ(BoxText(u"LdB"), row.shown);
    EXPECT_EQ(messages.size(), row.accepted ? 0u : 1u);
  }
  EXPECT_EQ(Volume()->CVolHandler::OnDbEnter(u"LdB", u"x-"), FALSE);  // the leaf answers TRUE, the base the refusal
  EXPECT_EQ(messages.back(),
            "The headphone takes levels from -60.00 dB to 0.00 dB. Type a number in that range and press Enter.");
}

// A limit that cannot be read holds nothing: a typed level is checked and shown against the limit that
// was read alone, not against a 0 the device never answered; the range message names no number for it.
TEST_F(VolumePanel, ALimitThatCannotBeReadHoldsNothing) {
  Machine(simql::Fixture::Headset);
  ASSERT_NE(Show(u"HeadPhoneVol"), nullptr);
  Volume()->SetBalance(u"Balance", FALSE);
  simql::FailKey(u"GetMinVol", simql::KeyFault{simql::kErrInjected, simql::Access::Reads});
  Writes();
  EXPECT_EQ(handler_->OnEnter(u"LdB", u"-30"), TRUE);
  EXPECT_EQ(Writes(), std::vector<std::string>{"VolumeControl channel=0 -30.000000"});
  EXPECT_EQ(BoxText(u"LdB"), "-30.00");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(handler_->OnEnter(u"LdB", u"1"), TRUE);  // above the maximum that was read
  EXPECT_EQ(Writes(), std::vector<std::string>{});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages.back(), "The headphone takes levels from  dB to 0.00 dB. Type a number in that range and press Enter.");
}

TEST_F(VolumePanel, TheBalanceLockMovesThePartnerByTheSameStepWithinItsRange) {
  Machine(simql::Fixture::Headset);
  const std::int32_t headphone = Number(kEndpointHeadPhone);
  ASSERT_TRUE(simql::ExternalChange(headphone, u"VolumeScalarControl", 0, u"0.4"));
  ASSERT_TRUE(simql::ExternalChange(headphone, u"VolumeScalarControl", 1, u"0.7"));
  ASSERT_NE(Show(u"HeadPhoneVol"), nullptr);
  ASSERT_TRUE(Checked(u"Balance"));
  handler_->OnValueChanged(u"LeftChannel", 90, TRUE);
  EXPECT_EQ(Writes(), (std::vector<std::string>{"VolumeScalarControl channel=0 0.900000",
                                                "VolumeScalarControl channel=1 1.000000"}));
  EXPECT_FLOAT_EQ(Position(u"RightChannel"), 100);
  EXPECT_EQ(BoxText(u"RdB"), "0.00");
  // The main window's slider follows: after the move, after the leaf's, and after the panel's refresh
  // once the writes settle.
  EXPECT_EQ(main_->Take(), (std::vector<std::string>{"RefreshMasterVolumeSlider", "RefreshMasterVolumeSlider",
                                                     "RefreshMasterVolumeSlider"}));

  // A typed step that would take the partner below its minimum leaves it at the minimum.
  handler_->OnEnter(u"RdB", u"-59");
  EXPECT_EQ(Writes(), (std::vector<std::string>{"VolumeControl channel=1 -59.000000",
                                                "VolumeControl channel=0 -60.000000"}));
  EXPECT_EQ(BoxText(u"LdB"), "-60.00");
  EXPECT_FLOAT_EQ(Position(u"LeftChannel"), 0);

  // Unlocked, the partner stays.
  Click(u"Balance");
  EXPECT_FALSE(Checked(u"Balance"));
  handler_->OnValueChanged(u"LeftChannel", 20, TRUE);
  EXPECT_EQ(Writes(), std::vector<std::string>{"VolumeScalarControl channel=0 0.200000"});
}

// The mute box shows what the device holds after the click, so a refused write never shows muted.
TEST_F(VolumePanel, MuteFollowsTheDeviceAfterEachClick) {
  Machine(simql::Fixture::Headset);
  ASSERT_NE(Show(u"HeadPhoneVol"), nullptr);
  Click(u"Mute");
  EXPECT_EQ(Writes(), std::vector<std::string>{"MuteControl 1"});
  EXPECT_TRUE(Checked(u"Mute"));
  // The main window's mute button follows the click; its slider, the panel's refresh once the write
  // settles.
  EXPECT_EQ(main_->Take(), (std::vector<std::string>{"RefreshMuteButton", "RefreshMasterVolumeSlider"}));
  simql::FailKey(u"MuteControl", simql::KeyFault{simql::kErrInjected, simql::Access::Writes});
  Click(u"Mute");
  Click(u"Mute");
  EXPECT_EQ(Writes(), (std::vector<std::string>{"MuteControl 0 refused", "MuteControl 0 refused"}));
  EXPECT_TRUE(Checked(u"Mute"));
}

TEST_F(VolumePanel, ListeningToTheLineInputIsSwitchedSavedAndStarted) {
  Machine(simql::Fixture::Full);
  ASSERT_NE(Show(u"LineInVol"), nullptr);
  const std::int32_t line = Number(kEndpointLineIn, quenlink::kFlowCapture);
  // With the monitoring level the switch is hidden; without it the panel offers it.
  EXPECT_FALSE(Shown(u"ListenToDevice"));
  handler_->OnClick(u"ListenToDevice");
  EXPECT_EQ(app_->GetSettings()->LineInListenToDevice, 1);
  EXPECT_NE(wtesting::HostRead("ProgramData/Panorel/setting.ini").find("LineInListenToDevice=1"), std::string::npos);
  EXPECT_TRUE(Listening(line));
  handler_->OnClick(u"ListenToDevice");
  EXPECT_EQ(app_->GetSettings()->LineInListenToDevice, 0);
  EXPECT_FALSE(Listening(line));
  app_->GetSettings()->LineInListenToDevice = 1;
  handler_->Refresh();
  EXPECT_TRUE(Checked(u"ListenToDevice"));
}

// Listening the library refuses to start is not switched on: the setting, the saved file and the box
// stay off, and the next click tries again.
TEST_F(VolumePanel, ListeningTheLibraryRefusesStaysOff) {
  Machine(simql::Fixture::Full);
  ASSERT_NE(Show(u"LineInVol"), nullptr);
  const std::int32_t line = Number(kEndpointLineIn, quenlink::kFlowCapture);
  simql::FailExport("RunListen2Device", simql::kErrInjected);
  handler_->OnClick(u"ListenToDevice");
  EXPECT_FALSE(Listening(line));
  EXPECT_EQ(app_->GetSettings()->LineInListenToDevice, 0);
  EXPECT_EQ(wtesting::HostRead("ProgramData/Panorel/setting.ini").find("LineInListenToDevice=1"), std::string::npos);
  EXPECT_FALSE(Checked(u"ListenToDevice"));
  simql::ClearFaults();
  handler_->OnClick(u"ListenToDevice");
  EXPECT_TRUE(Listening(line));
  EXPECT_EQ(app_->GetSettings()->LineInListenToDevice, 1);
  EXPECT_TRUE(Checked(u"ListenToDevice"));
}

TEST_F(VolumePanel, TheRangeMessageFallsBackToTheHeadphoneTextAndFillsTheMaximumOnlyAfterTheMinimum) {
  Machine(simql::Fixture::Headset);
  ASSERT_NE(Show(u"HeadPhoneVol"), nullptr);
  const struct {
    std::u16string headPhoneText;
    std::u16string headphoneText;
    std::vector<std::string> shown;
  } rows[] = {
      {u"", u"Between {0:F2} and {1:F2}.", {"Between -60.00 and 0.00."}},
      {u"Up to {1:F2} only.", u"", {"Up to {1:F2} only."}},
      {u"", u"", {}},
  };
  for (const auto& row : rows) {
    app_->SetLanguageText(u"ml_HeadPhoneVol_VoldB_Range_Error", row.headPhoneText);
    app_->SetLanguageText(u"ml_HeadphoneVol_VoldB_Range_Error", row.headphoneText);
    messages.clear();
    handler_->OnEnter(u"LdB", u"5");
    EXPECT_EQ(messages, row.shown);
  }
}

// The panel's own writes settle it at once; what another program changes is what the change check finds.
TEST_F(VolumePanel, ChangesFromOutsideCountButThePanelsOwnWritesDoNot) {
  Machine(simql::Fixture::Headset);
  const std::int32_t headphone = Number(kEndpointHeadPhone);
  ASSERT_NE(Show(u"HeadPhoneVol"), nullptr);
  EXPECT_FALSE(CSettleByMessage::ShowsOutsideChange(*handler_));
  handler_->OnValueChanged(u"RightChannel", 30, TRUE);
  Click(u"Mute");
  EXPECT_FALSE(CSettleByMessage::ShowsOutsideChange(*handler_));
  ASSERT_TRUE(simql::ExternalChange(headphone, u"VolumeScalarControl", 1, u"0.302"));
  EXPECT_TRUE(CSettleByMessage::ShowsOutsideChange(*handler_));
  CSettleByMessage::CheckOutsideChange();
  EXPECT_FLOAT_EQ(Position(u"RightChannel"), 30.2f);
  EXPECT_FALSE(CSettleByMessage::ShowsOutsideChange(*handler_));
  ASSERT_TRUE(simql::ExternalChange(headphone, u"MuteControl", 0, u"0"));
  EXPECT_TRUE(CSettleByMessage::ShowsOutsideChange(*handler_));
}

// A digital output whose level cannot be read: greyed channels showing no level, nothing written;
// once the level can be read, the channels show it and take it again.
TEST_F(VolumePanel, ADigitalOutputWithoutLevelShowsGreyedChannelsWithNoValue) {
  Machine(simql::Fixture::Full);
  simql::FailKey(u"VolumeScalarControl", simql::KeyFault{simql::kErrInjected, simql::Access::Reads});
  ASSERT_NE(Show(u"SPDIFOutVol"), nullptr);
  for (const char16_t* name : {u"LeftChannel", u"RightChannel", u"Balance", u"LdB", u"RdB"})
    EXPECT_FALSE(Control(name)->IsEnabled()) << Narrow(name);
  EXPECT_FALSE(HasValue(u"LeftChannel"));
  EXPECT_EQ(BoxText(u"RdB"), "");
  EXPECT_TRUE(Control(u"Mute")->IsEnabled());
  EXPECT_EQ(Writes(), std::vector<std::string>{});
  simql::ClearKeyFaults(u"VolumeScalarControl");
  handler_->Refresh();
  EXPECT_TRUE(HasValue(u"LeftChannel"));
  EXPECT_NE(BoxText(u"RdB"), "");
  EXPECT_TRUE(Control(u"LeftChannel")->IsEnabled());
}

// Older Windows: the slider shows the level rounded down (after 0.1 is added), and the digital input
// has no level the panel can read.
TEST_F(VolumePanel, OlderWindowsRoundTheSliderDownAndGreyTheDigitalInput) {
  wsys::SetReportedVersion({VER_PLATFORM_WIN32_NT, 5u, 1, 2600, u""});
  app_->InitFolders();
  Machine(simql::Fixture::Full);
  ASSERT_NE(Show(u"SPDIFInVol"), nullptr);
  EXPECT_FALSE(HasValue(u"LeftChannel"));
  EXPECT_EQ(BoxText(u"LdB"), "");
  EXPECT_FALSE(Control(u"RightChannel")->IsEnabled());
  window_.reset();
  ASSERT_NE(Show(u"HeadPhoneVol"), nullptr);
  handler_->OnValueChanged(u"LeftChannel", 37.8f, TRUE);
  handler_->Refresh();
  EXPECT_FLOAT_EQ(Position(u"LeftChannel"), 37);
}

}  // namespace volume_panel_test
