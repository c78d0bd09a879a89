// The channel settings panels: channel counts and the speaker layout, the surround effect a layout
// turns off, the switches, the output terminal list, the headphone amplifier and the start-up
// defaults.

#include "DevicePanelFixture.h"
#include "framework/EffectRestore.h"
#include "panels/SettingHandler.h"

namespace setting_panel_test {

class SettingPanel : public DevicePanel {
 protected:
  // The optional speakers and canvases the layout shows, in a fixed order.
  std::vector<bool> Layout() const {
    std::vector<bool> shown;
    for (const char16_t* name : {u"ImgLB", u"ImgRB", u"ImgCenter", u"ImgWoofer", u"ImgLS", u"ImgRS",
                                 u"Canvas_ChannelCopy", u"Canvas_WooferCenterSwap"})
      shown.push_back(Shown(name));
    return shown;
  }
  std::vector<std::string> Items(const std::u16string& list) const {
    std::vector<std::string> items;
    auto* combo = Control<CxSkinComboBox>(list);
    for (int i = 0; i < combo->GetCount(); ++i) items.push_back(Narrow(combo->GetItemName(i)));
    return items;
  }
  int Selected(const std::u16string& list) const { return Control<CxSkinComboBox>(list)->GetCurSel(); }
  void Choose(const std::u16string& list, int index) {
    std::string why;
    ASSERT_TRUE(input_.Choose(list, index, &why)) << why;
  }
};

TEST_F(SettingPanel, ChannelCountsLayTheSpeakersOutAndASurroundLayoutTurnsTheHeadphoneSurroundOff) {
  Machine(simql::Fixture::Full);
  ASSERT_TRUE(simql::ExternalChange(Number(kEndpointSpeaker), u"Enable_VELDAN_HPSPK_LFX", 0, u"1"));
  ASSERT_NE(Show(u"SpeakerSetting"), nullptr);
  EXPECT_TRUE(Checked(u"Channels8"));
  EXPECT_EQ(Layout(), std::vector<bool>(8, true));
  const std::vector<std::string> none;
  const struct {
    const char16_t* radio;
    std::vector<std::string> writes;
    std::vector<std::string> reports;
    std::vector<bool> layout;
  } rows[] = {
      {u"Channels8", none, none, std::vector<bool>(8, true)},  // the current count: nothing
      {u"Channels2",
       {"DevChannelNumControl 2"},
       {"OnPropertyChanged DevChannelNumControl 1"},
       {false, false, false, false, false, false, false, false}},
      {u"Channels4",
       {"DevChannelNumControl 4", "Enable_VELDAN_HPSPK_LFX 0", "GFSControl 0"},
       {"OnPropertyChanged Enable_VELDAN_HPSPK_LFX 1", "OnPropertyChanged DevChannelNumControl 1"},
       {true, true, false, false, false, false, true, false}},
      {u"Channels6",
       {"DevChannelNumControl 6"},
       {"OnPropertyChanged DevChannelNumControl 1"},
       {true, true, true, true, false, false, true, true}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.radio));
    Click(row.radio);
    EXPECT_EQ(Writes(), row.writes);
    EXPECT_EQ(main_->Take(), row.reports);
    EXPECT_EQ(Layout(), row.layout);
    EXPECT_TRUE(Checked(row.radio));
  }
  // A refused count leaves the handler's count and shows the device's at once: its radio button and
  // its speakers.
  simql::FailKey(u"DevChannelNumControl", simql::KeyFault{simql::kErrInjected, simql::Access::Writes});
  Click(u"Channels8");
  EXPECT_EQ(main_->Take(), none);
  EXPECT_EQ(dynamic_cast<CSettingHandler*>(handler_)->GetChannelCount(), 6);
  EXPECT_TRUE(Checked(u"Channels6"));
  EXPECT_FALSE(Checked(u"Channels8"));
  EXPECT_EQ(Layout(), (std::vector<bool>{true, true, true, true, false, false, true, true}));
}

TEST_F(SettingPanel, CountsTheDeviceCannotPlayAreHidden) {
  std::vector<simql::EndpointSpec> specs = simql::FixtureEndpoints(simql::Fixture::Full);
  specs.resize(1);
  specs[0].channelCounts = {2, 4, 6};
  Machine(specs);
  ASSERT_NE(Show(u"SpeakerSetting"), nullptr);
  EXPECT_TRUE(Shown(u"Canvas_Channels4"));
  EXPECT_TRUE(Shown(u"Canvas_Channels6"));
  EXPECT_FALSE(Shown(u"Canvas_Channels8"));
  EXPECT_TRUE(Checked(u"Channels6"));
}

TEST_F(SettingPanel, ChannelCopyOnTurnsTheUpmixersOffAndAFailedSwitchShowsItsOldState) {
  Machine(simql::Fixture::Full);
  ASSERT_NE(Show(u"SpeakerSetting"), nullptr);
  Click(u"ChannelCopy");
  EXPECT_EQ(Writes(), (std::vector<std::string>{"Enable_Channel_COPY_LFX 1", "Enable_PLIIX_LFX 0", "Enable_NEOPC_LFX 0"}));
  EXPECT_EQ(main_->Take(), (std::vector<std::string>{"OnPropertyChanged Enable_PLIIX_LFX 1",
                                                     "OnPropertyChanged Enable_NEOPC_LFX 1",
                                                     "OnPropertyChanged Enable_Channel_COPY_LFX 1"}));
  Click(u"ChannelCopy");
  EXPECT_EQ(Writes(), std::vector<std::string>{"Enable_Channel_COPY_LFX 0"});
  EXPECT_EQ(main_->Take(), std::vector<std::string>{"OnPropertyChanged Enable_Channel_COPY_LFX 1"});
  EXPECT_FALSE(Checked(u"ChannelCopy"));

  simql::FailKey(u"Enable_SwapLfeCn_LFX", simql::KeyFault{simql::kErrInjected, simql::Access::Writes});
  Click(u"WooferCenterSwap");
  EXPECT_FALSE(Checked(u"WooferCenterSwap"));
  EXPECT_EQ(main_->Take(), std::vector<std::string>{});
  // A switch whose read fails is written on.
  simql::FailKey(u"Enable_SwapSrBk_LFX", simql::KeyFault{simql::kErrInjected, simql::Access::Reads});
  Writes();
  Click(u"SideBackSwap");
  EXPECT_EQ(Writes(), std::vector<std::string>{"Enable_SwapSrBk_LFX 1"});

  simql::ClearFaults();
  uitest::Advance(CSettleByMessage::kChangeCheckMs);  // the check asks the read that failed again
  EXPECT_FALSE(CSettleByMessage::ShowsOutsideChange(*handler_));
  ASSERT_TRUE(simql::ExternalChange(Number(kEndpointSpeaker), u"Enable_SwapLfeCn_LFX", 0, u"1"));
  EXPECT_TRUE(CSettleByMessage::ShowsOutsideChange(*handler_));
  CSettleByMessage::CheckOutsideChange();
  EXPECT_TRUE(Checked(u"WooferCenterSwap"));
  EXPECT_FALSE(CSettleByMessage::ShowsOutsideChange(*handler_));
}

// The list holds the terminals the device offers (its mask), refilled only when the offer changes; its
// caption shows exactly while the list does (on the headphone panel of the full machine, neither).
TEST_F(SettingPanel, TheTerminalListFollowsTheDevicesOffer) {
  std::vector<simql::EndpointSpec> specs = simql::FixtureEndpoints(simql::Fixture::Full);
  specs.resize(1);
  const struct {
    std::int32_t mask;
    std::vector<std::string> items;
    bool shown;
  } rows[] = {{1, {"Speaker"}, true}, {0, {}, false}, {7, {"Speaker", "HeadPhone", "SPDIF Out"}, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mask);
    specs[0].terminals = row.mask;
    Machine(specs);
    ASSERT_NE(Show(u"SpeakerSetting"), nullptr);
    EXPECT_EQ(Items(u"OutputTerminalTypeControl"), row.items);
    EXPECT_EQ(Shown(u"OutputTerminalTypeControl"), row.shown);
    EXPECT_EQ(Shown(u"OutputTerminalTB"), row.shown);
    EXPECT_EQ(Selected(u"OutputTerminalTypeControl"), row.shown ? 0 : -1);
    // The same offer again: the list is left as it is.
    Control<CxSkinComboBox>(u"OutputTerminalTypeControl")->AddString(u"Extra");
    handler_->Refresh();
    EXPECT_EQ(Items(u"OutputTerminalTypeControl").size(), row.items.size() + 1);
    window_.reset();
    driver_->Release();
    simbtn::Reset();
  }
  Machine(simql::Fixture::Full);
  ASSERT_NE(Show(u"HeadPhoneSetting"), nullptr);
  ASSERT_NE(Control(u"OutputTerminalTB"), nullptr);
  EXPECT_FALSE(Shown(u"OutputTerminalTypeControl"));
  EXPECT_FALSE(Shown(u"OutputTerminalTB"));
}

// The list shows each terminal by its text in the chosen language; its items keep the terminals' names,
// which a choice is read back by.
TEST_F(SettingPanel, TheTerminalListShowsItsTerminalsInTheChosenLanguage) {
  ASSERT_TRUE(app_->LoadLanguage(u"de-DE"));
  Machine(simql::Fixture::Full);
  ASSERT_NE(Show(u"SpeakerSetting"), nullptr);
  auto* list = Control<CxSkinComboBox>(u"OutputTerminalTypeControl");
  ASSERT_EQ(Items(u"OutputTerminalTypeControl"), (std::vector<std::string>{"Speaker", "HeadPhone"}));
  for (int i = 0; i < list->GetCount(); ++i) {
    std::u16string text;
    list->GetItemText(i, text);
    EXPECT_EQ(text, app_->GetLanguageText(std::u16string(OutputTerminalTypes[static_cast<std::size_t>(i)].textKey)));
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, list->GetItemName(i)) << "the German text, not the terminal's name";
  }
  Choose(u"OutputTerminalTypeControl", 1);
  EXPECT_EQ(Writes(), std::vector<std::string>{"OutputTerminalTypeControl selector=0 2"});
}

// A chosen terminal is written and the main dialog told (at the next arrival); a refused one is not,
// and the list shows the device's terminal again.
TEST_F(SettingPanel, AChosenTerminalIsWrittenAndFlaggedOnlyWhenTheDeviceTakesIt) {
  Machine(simql::Fixture::Full);
  ASSERT_NE(Show(u"SpeakerSetting"), nullptr);
  ASSERT_EQ(Items(u"OutputTerminalTypeControl"), (std::vector<std::string>{"Speaker", "HeadPhone"}));
  Choose(u"OutputTerminalTypeControl", 1);
  EXPECT_EQ(Writes(), std::vector<std::string>{"OutputTerminalTypeControl selector=0 2"});
  EXPECT_EQ(app_->m_TerminalTypeChanged.exchange(0), 1);
  EXPECT_EQ(main_->Take(), std::vector<std::string>{});

  simql::FailKey(u"OutputTerminalTypeControl", simql::KeyFault{simql::kErrInjected, simql::Access::Writes});
  Choose(u"OutputTerminalTypeControl", 0);
  EXPECT_EQ(Writes(), std::vector<std::string>{"OutputTerminalTypeControl selector=0 1 refused"});
  EXPECT_EQ(app_->m_TerminalTypeChanged.load(), 0);
  EXPECT_EQ(Selected(u"OutputTerminalTypeControl"), 1);
}

// The markup's list holds the most levels; the panel keeps the device's count and selects its gain.
// A step the range cannot be divided by hides the list, and nothing is written.
TEST_F(SettingPanel, TheAmplifierListIsCutToTheDevicesStepsAndHiddenWithoutUsableSteps) {
  simql::EndpointSpec headphone = simql::FixtureEndpoints(simql::Fixture::Headset)[0];
  headphone.presets = {{u"HPAmplifierControl", 0, u"6"}};
  const struct {
    std::vector<simql::EndpointSpec::Limits> limits;
    bool shown;
    std::size_t items;
    int selected;
  } rows[] = {
      {{}, true, 7, 3},                                 // 0..12 step 2, gain 6
      {{{u"HPAmplifierControl", 0, 12, 0}}, false, 13, -1},  // step 0
      {{{u"HPAmplifierControl", 6, 6, 2}}, true, 1, 0},      // one level
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.items);
    headphone.limits = row.limits;
    Machine({headphone});
    ASSERT_NE(Show(u"HeadPhoneSetting"), nullptr);
    EXPECT_EQ(Shown(u"Amplifier"), row.shown);
    EXPECT_EQ(Shown(u"AmplifierTB"), row.shown);
    EXPECT_EQ(Items(u"Amplifier").size(), row.items);
    EXPECT_EQ(Selected(u"Amplifier"), row.selected);
    handler_->OnSelChange(u"Amplifier", 0);
    EXPECT_EQ(Writes(), row.shown ? std::vector<std::string>{"HPAmplifierControl limit=0 " +
                                                             std::to_string(row.limits.empty() ? 0 : 6)}
                                  : std::vector<std::string>{});
    window_.reset();
    driver_->Release();
    simbtn::Reset();
  }
  Machine({headphone});
  simql::FailKey(u"HPAmplifierControl", simql::KeyFault{simql::kErrInjected, simql::Access::Reads, 0, 4});
  ASSERT_NE(Show(u"HeadPhoneSetting"), nullptr);
  EXPECT_FALSE(Shown(u"Amplifier"));  // the step could not be read
}

TEST_F(SettingPanel, TheHeadphonePanelSetsTwoChannelsWithoutReportingAndTestsTheFrontPair) {
  Machine(simql::Fixture::Headset);
  ASSERT_TRUE(simql::ExternalChange(Number(kEndpointHeadPhone), u"DevChannelNumControl", 0, u"6"));
  ASSERT_NE(Show(u"HeadPhoneSetting"), nullptr);
  EXPECT_EQ(loadWrites_, std::vector<std::string>{"DevChannelNumControl 2"});
  EXPECT_EQ(loadReports_, std::vector<std::string>{});
  EXPECT_TRUE(Checked(u"HeadPhone"));
  EXPECT_TRUE(Shown(u"ChannelCopy"));  // the headset plays stereo on all channels
  Show(u"HeadPhoneSetting");
  EXPECT_EQ(loadWrites_, std::vector<std::string>{});
}

// The channel radios show the count the device keeps: when it refuses the headphone's two channels
// the two-channel radio is not chosen (and a click asks for two again), and a count that cannot be
// read leaves no radio chosen.
TEST_F(SettingPanel, TheChannelRadiosShowTheCountTheDeviceKeeps) {
  Machine(simql::Fixture::Headset);
  ASSERT_TRUE(simql::ExternalChange(Number(kEndpointHeadPhone), u"DevChannelNumControl", 0, u"8"));
  simql::FailKey(u"DevChannelNumControl", simql::KeyFault{simql::kErrInjected, simql::Access::Writes});
  ASSERT_NE(Show(u"HeadPhoneSetting"), nullptr);
  EXPECT_EQ(loadWrites_, std::vector<std::string>{"DevChannelNumControl 2 refused"});
  EXPECT_FALSE(Checked(u"HeadPhone"));
  EXPECT_EQ(dynamic_cast<CSettingHandler*>(handler_)->GetChannelCount(), 8);
  simql::ClearKeyFaults(u"DevChannelNumControl");
  Click(u"HeadPhone");
  EXPECT_EQ(Writes(), std::vector<std::string>{"DevChannelNumControl 2"});
  EXPECT_EQ(main_->Take(), std::vector<std::string>{"OnPropertyChanged DevChannelNumControl 1"});
  EXPECT_TRUE(Checked(u"HeadPhone"));

  // Nothing is written over a count that cannot be read: the headphone's two channels are asked for
  // only of a count read as another.
  const struct {
    const char16_t* panel;
    const char16_t* radio;  // chosen while the count can be read
  } panels[] = {{u"SpeakerSetting", u"Channels8"}, {u"SPDIFOutSetting", u"Channels2"}, {u"HeadPhoneSetting", u"HeadPhone"}};
  for (const auto& row : panels) {
    SCOPED_TRACE(Narrow(row.panel));
    window_.reset();
    driver_->Release();
    simbtn::Reset();
    simql::ClearFaults();
    Machine(simql::Fixture::Full);
    ASSERT_NE(Show(row.panel), nullptr);
    ASSERT_TRUE(Checked(row.radio));
    simql::FailKey(u"DevChannelNumControl", simql::KeyFault{simql::kErrInjected, simql::Access::Reads});
    Writes();
    handler_->Refresh();
    EXPECT_EQ(Writes(), std::vector<std::string>{});
    for (const char16_t* radio : {u"HeadPhone", u"Channels2", u"Channels4", u"Channels6", u"Channels8"})
      EXPECT_FALSE(Checked(radio)) << Narrow(radio);
  }
}

// At start-up a device that cannot report its channel count gets the defaults (the ones it refuses
// are logged as such); one that remembers its settings keeps them.
TEST_F(SettingPanel, StartUpDefaultsAreWrittenOnlyToADeviceThatCannotReportItsChannels) {
  const struct {
    simql::Fixture fixture;
    std::vector<std::string> writes;
  } rows[] = {
      {simql::Fixture::Fresh,
       {"DevChannelNumControl 2", "Enable_SwapSrBk_LFX 0 refused", "Enable_SwapLfeCn_LFX 0 refused",
        "Enable_Channel_COPY_LFX 0", "OutputTerminalTypeControl selector=0 1 refused"}},
      {simql::Fixture::Remembered, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(simql::FixtureName(row.fixture));
    Machine(row.fixture);
    simql::ClearLog();
    driver_->RestoreAllEffects();
    driver_->WaitForDirectXWorker();
    EXPECT_EQ(Writes(), row.writes);
    driver_->Release();
    simbtn::Reset();
  }
}

}  // namespace setting_panel_test
