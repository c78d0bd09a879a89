// The speaker's volume panel: the channel-pair groups laid out by the channel count, the master level,
// the pair locks with the master following, the device's output and the change check.

#include "DevicePanelFixture.h"
#include "panels/SpeakerVolHandler.h"

namespace speaker_volume_test {

class SpeakerVolume : public DevicePanel {
 protected:

  // Speakers that also take 3 channels, and the card's rear speakers with their output choice.
  static std::vector<simql::EndpointSpec> Speakers() {
    std::vector<simql::EndpointSpec> specs = simql::FixtureEndpoints(simql::Fixture::Full);
    std::erase_if(specs, [](const simql::EndpointSpec& spec) { return spec.kind != 1 && spec.kind != 12; });
    specs[0].channelCounts = {2, 3, 4, 6, 8};
    return specs;
  }

  // Where each group stands: its left edge, or -1 when hidden.
  std::vector<int> Groups() const {
    std::vector<int> lefts;
    for (const char16_t* group : CSpeakerVolHandler::kGroups) lefts.push_back(Shown(group) ? Corner(group).x : -1);
    return lefts;
  }

  // Reads of a level of a channel at or beyond `channel` since the log was cleared.
  static int ReadsOfChannelsFrom(int channel) {
    int reads = 0;
    for (const simql::LogEntry& entry : simql::Log()) {
      if (entry.set != 0 || !entry.args.starts_with(u"channel=")) continue;
      reads += std::stoi(Narrow(entry.args.substr(8))) >= channel ? 1 : 0;
    }
    return reads;
  }

};

// The groups' places in the markup: 106, 208, 310, 412; the spacing (412 - 208) / 2 = 102.
TEST_F(SpeakerVolume, TheChannelCountLaysOutTheGroupsFromTheirFirstPlaces) {
  Machine(Speakers());
  ASSERT_NE(Show(u"SpeakerVol"), nullptr);
  auto* speaker = dynamic_cast<CSpeakerVolHandler*>(handler_);
  ASSERT_EQ(speaker->GetGroupSpacing(), 102);
  const std::int32_t number = Number(kEndpointSpeaker);
  const struct {
    const char16_t* count;
    std::vector<int> lefts;
    std::vector<bool> locks;  // the four balance buttons refreshed (checked) or left as they were
  } rows[] = {
      {u"2", {106 + 153, -1, -1, -1}, {true, false, false, false}},
      {u"4", {106 + 102, 208 + 102, -1, -1}, {true, true, false, false}},
      {u"6", {106 + 51, 208 + 51, 310 + 51, -1}, {true, true, true, false}},
      {u"8", {106, 208, 310, 412}, {true, true, true, true}},
      {u"3", {106, 208, 310, 412}, {true, false, false, false}},  // any other count: the front group only
      {u"2", {106 + 153, -1, -1, -1}, {true, false, false, false}},
      {u"8", {106, 208, 310, 412}, {true, true, true, true}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.count));
    ASSERT_TRUE(simql::ExternalChange(number, u"DevChannelNumControl", 0, row.count));
    for (const char16_t* lock : {u"FrontBalance", u"RearBalance", u"CWBalance", u"SideBalance"})
      Control<CxSkinButton>(lock)->SetCheck(FALSE, FALSE);
    simql::ClearLog();
    handler_->Refresh();
    EXPECT_EQ(Groups(), row.lefts);
    const std::vector<bool> locks = {Checked(u"FrontBalance"), Checked(u"RearBalance"), Checked(u"CWBalance"),
                                     Checked(u"SideBalance")};
    EXPECT_EQ(locks, row.locks);
    const int count = row.count[0] - u'0';
    EXPECT_EQ(speaker->GetChannelCount(), count);
    EXPECT_EQ(ReadsOfChannelsFrom(count), 0) << "a channel beyond the count was read";
  }
}

TEST_F(SpeakerVolume, AFailedChannelCountKeepsTheLayoutAndAPanelWithoutOuterGroupsMovesNothing) {
  Machine(Speakers());
  ASSERT_TRUE(simql::ExternalChange(Number(kEndpointSpeaker), u"DevChannelNumControl", 0, u"4"));
  ASSERT_NE(Show(u"SpeakerVol"), nullptr);
  simql::FailKey(u"DevChannelNumControl", simql::KeyFault{simql::kErrInjected, simql::Access::Reads});
  handler_->Refresh();
  EXPECT_EQ(Groups(), (std::vector<int>{208, 310, -1, -1}));

  // Without the side group at the first refresh the spacing is 0: a layout moves no group.
  simql::ClearFaults();
  ASSERT_TRUE(simql::ExternalChange(Number(kEndpointSpeaker), u"DevChannelNumControl", 0, u"2"));
  Control(u"SideChannels")->SetName(u"Elsewhere");
  CSpeakerVolHandler bare;
  bare.SetPanel(static_cast<CBaseHandler*>(handler_)->GetPanel());
  bare.Refresh();
  EXPECT_EQ(bare.GetGroupSpacing(), 0);
  EXPECT_EQ(Groups(), (std::vector<int>{208, -1, -1, -1}));
  bare.SetPanel(nullptr);
}

// A count the layout does not know: above eight the eight rows and four locks, none at 0 or less.
TEST_F(SpeakerVolume, CountsBeyondTheRowsVisitEightAndNoneVisitNone) {
  Machine(simql::Fixture::Full);
  ASSERT_NE(Show(u"SpeakerVol"), nullptr);
  auto* speaker = dynamic_cast<CSpeakerVolHandler*>(handler_);
  const struct {
    const char16_t* answer;
    int reads;  // levels of channels 0 to 7 read (scalar and dB each)
  } rows[] = {{u"10", 16}, {u"0", 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.answer));
    simql::SetAnswerText(u"DevChannelNumControl", row.answer);
    simql::ClearLog();
    handler_->Refresh();
    EXPECT_EQ(ReadsOfChannelsFrom(0), row.reads);
    EXPECT_EQ(Groups(), (std::vector<int>{106, 208, 310, 412}));
    EXPECT_FALSE(CSettleByMessage::ShowsOutsideChange(*handler_));
    EXPECT_EQ(speaker->GetChannelCount(), std::stoi(Narrow(row.answer)));
  }
}

TEST_F(SpeakerVolume, ALockedPairMovesTogetherAndTheMasterFollowsTheDevice) {
  Machine(simql::Fixture::Full);
  const std::int32_t number = Number(kEndpointSpeaker);
  ASSERT_TRUE(simql::ExternalChange(number, u"VolumeScalarControl", 0, u"0.5"));
  ASSERT_TRUE(simql::ExternalChange(number, u"VolumeScalarControl", 1, u"0.6"));
  ASSERT_NE(Show(u"SpeakerVol"), nullptr);
  ASSERT_TRUE(Checked(u"FrontBalance"));
  handler_->OnValueChanged(u"FrontLeft", 70, TRUE);
  EXPECT_EQ(Writes(), (std::vector<std::string>{"VolumeScalarControl channel=0 0.700000",
                                                "VolumeScalarControl channel=1 0.800000",
                                                "VolumeScalarControl channel=-1 0.750000"}));
  EXPECT_FLOAT_EQ(Position(u"FrontRight"), 80);
  EXPECT_FLOAT_EQ(Position(u"MasterVol"), 75);
  EXPECT_EQ(BoxText(u"MasterdB"), "-15.00");
  EXPECT_EQ(main_->Take(), (std::vector<std::string>{"RefreshMasterVolumeSlider", "RefreshMasterVolumeSlider"}));

  handler_->OnValueChanged(u"MasterVol", 40, TRUE);
  EXPECT_EQ(Writes(), std::vector<std::string>{"VolumeScalarControl channel=-1 0.400000"});
  EXPECT_EQ(BoxText(u"MasterdB"), "-36.00");
  EXPECT_EQ(main_->Take(), std::vector<std::string>{"RefreshMasterVolumeSlider"});
}

TEST_F(SpeakerVolume, TheMasterBoxTakesTheSpeakersRangeAndItsMessageAlsoOnTheRearSpeakers) {
  Machine(simql::Fixture::Full);
  ASSERT_NE(Show(u"SpeakerQuarterVol"), nullptr);
  EXPECT_EQ(handler_->OnEnter(u"MasterdB", u"0.5"), FALSE);
  EXPECT_EQ(Writes(), std::vector<std::string>{});
  EXPECT_EQ(BoxText(u"MasterdB"), "-15.00");
  EXPECT_EQ(messages, std::vector<std::string>{"The speaker takes levels from -60.00 dB to 0.00 dB. Type a number in "
                                               "that range and press Enter."});
  EXPECT_EQ(handler_->OnEnter(u"MasterdB", u"-30"), TRUE);
  EXPECT_EQ(Writes(), std::vector<std::string>{"VolumeControl channel=-1 -30.000000"});
  EXPECT_FLOAT_EQ(Position(u"MasterVol"), 50);
  EXPECT_EQ(BoxText(u"MasterdB"), "-30.00");
  EXPECT_EQ(main_->Take(), std::vector<std::string>{"RefreshMasterVolumeSlider"});
  // A channel's box: the base entry, then the master row.
  EXPECT_EQ(handler_->OnEnter(u"RFdB", u"-6"), TRUE);
  EXPECT_EQ(Writes(), (std::vector<std::string>{"VolumeControl channel=1 -6.000000", "VolumeControl channel=0 -6.000000"}));
  EXPECT_EQ(handler_->OnEnter(u"RFdB", u"-"), FALSE);
}

// A master level near a limit is shown as read (within 0.05 dB), one further off is held to the limit.
TEST_F(SpeakerVolume, AMasterLevelCloseToALimitIsShownAsRead) {
  Machine(simql::Fixture::Full);
  const struct {
    const char16_t* maximum;
    std::string shown;
  } rows[] = {{u"-0.03", "0.00"}, {u"-0.1", "-0.10"}};
  ASSERT_TRUE(simql::ExternalChange(Number(kEndpointSpeaker), u"VolumeScalarControl", -1, u"1.0"));
  for (const auto& row : rows) {
    simql::SetAnswerText(u"GetMaxVol", row.maximum);
    ASSERT_NE(Show(u"SpeakerVol"), nullptr);
    EXPECT_EQ(BoxText(u"MasterdB"), row.shown);
  }
}

TEST_F(SpeakerVolume, TheOutputRadiosShowWhatTheDeviceKeeps) {
  Machine(simql::Fixture::Full);
  ASSERT_NE(Show(u"SpeakerQuarterVol"), nullptr);
  EXPECT_TRUE(Checked(u"BtnDeviceSpecificControlHP"));
  Click(u"BtnDeviceSpecificControlRCA");
  EXPECT_EQ(Writes(), std::vector<std::string>{"DeviceSpecificControl 1"});
  EXPECT_EQ(main_->Take(), std::vector<std::string>{"OnPropertyChanged DeviceSpecificControl 0"});
  EXPECT_TRUE(Checked(u"BtnDeviceSpecificControlRCA"));
  simql::FailKey(u"DeviceSpecificControl", simql::KeyFault{simql::kErrInjected, simql::Access::Writes});
  Click(u"BtnDeviceSpecificControlHP");
  EXPECT_EQ(main_->Take(), std::vector<std::string>{});
  EXPECT_TRUE(Checked(u"BtnDeviceSpecificControlRCA"));
  EXPECT_FALSE(Checked(u"BtnDeviceSpecificControlHP"));
}

// An output choice that cannot be read is none the device offers: neither radio chosen, both greyed, on
// the speakers, which have no output switch, and on the rear speakers while their reads are refused;
// once the device answers, the refresh shows its output again.
TEST_F(SpeakerVolume, AnOutputThatCannotBeReadChoosesNoRadioAndGreysBoth) {
  Machine(simql::Fixture::Full);
  const auto showsNone = [this] {
    for (const char16_t* radio : {u"BtnDeviceSpecificControlHP", u"BtnDeviceSpecificControlRCA"}) {
      EXPECT_FALSE(Checked(radio)) << Narrow(radio);
      EXPECT_FALSE(Control(radio)->IsEnabled(FALSE)) << Narrow(radio);
    }
  };
  ASSERT_NE(Show(u"SpeakerVol"), nullptr);
  showsNone();
  ASSERT_TRUE(simql::ExternalChange(Number(kEndpointSpeakerQuarter), u"DeviceSpecificControl", 0, u"1"));
  simql::FailKey(u"DeviceSpecificControl", simql::KeyFault{simql::kErrInjected, simql::Access::Reads});
  ASSERT_NE(Show(u"SpeakerQuarterVol"), nullptr);
  showsNone();
  simql::ClearKeyFaults(u"DeviceSpecificControl");
  handler_->Refresh();
  EXPECT_TRUE(Checked(u"BtnDeviceSpecificControlRCA"));
  EXPECT_FALSE(Checked(u"BtnDeviceSpecificControlHP"));
  EXPECT_TRUE(Control(u"BtnDeviceSpecificControlHP")->IsEnabled(FALSE));
}

TEST_F(SpeakerVolume, MuteIsWrittenAsTheOppositeOfWhatTheDeviceHolds) {
  Machine(simql::Fixture::Full);
  ASSERT_NE(Show(u"SpeakerVol"), nullptr);
  Click(u"BtnMute");
  EXPECT_EQ(Writes(), std::vector<std::string>{"MuteControl 1"});
  EXPECT_TRUE(Checked(u"BtnMute"));
  EXPECT_EQ(main_->Take(), std::vector<std::string>{"RefreshMuteButton"});
  simql::FailKey(u"MuteControl", simql::KeyFault{simql::kErrInjected, simql::Access::Writes});
  Click(u"BtnMute");
  EXPECT_TRUE(Checked(u"BtnMute"));
}

TEST_F(SpeakerVolume, ChangesOfCountLevelsMuteAndOutputFromOutsideCount) {
  Machine(simql::Fixture::Full);
  const std::int32_t number = Number(kEndpointSpeaker);
  ASSERT_NE(Show(u"SpeakerVol"), nullptr);
  const struct {
    const char16_t* key;
    std::int32_t slot;
    const char16_t* value;
  } changes[] = {
      {u"DevChannelNumControl", 0, u"6"},
      {u"MuteControl", 0, u"1"},
      {u"VolumeScalarControl", -1, u"0.2"},
      {u"VolumeScalarControl", 5, u"0.2"},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(Narrow(change.key));
    EXPECT_FALSE(CSettleByMessage::ShowsOutsideChange(*handler_));
    ASSERT_TRUE(simql::ExternalChange(number, change.key, change.slot, change.value));
    EXPECT_TRUE(CSettleByMessage::ShowsOutsideChange(*handler_));
    CSettleByMessage::CheckOutsideChange();
  }
  EXPECT_FALSE(CSettleByMessage::ShowsOutsideChange(*handler_));
}

}  // namespace speaker_volume_test
