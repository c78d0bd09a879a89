// The recording volume panels: the monitoring group and the place of the recording group, the
// microphone's balance lock by its effects, and the mono microphone.

#include "DevicePanelFixture.h"
#include "panels/CaptureVolHandlers.h"
#include "skin/SkinPanel.h"

namespace capture_volume_test {

class CaptureVolume : public DevicePanel {
 protected:
  // The headset's microphone with other effects, channels or capabilities.
  static simql::EndpointSpec Microphone(std::int32_t words, std::vector<std::int32_t> channels = {2}) {
    simql::EndpointSpec mic = simql::FixtureEndpoints(simql::Fixture::Headset)[1];
    mic.words[0] = words;
    mic.channelCounts = std::move(channels);
    return mic;
  }
  std::int32_t Lock() const {
    std::int32_t lock = -1;
    DeviceAccess::ReadInt(driver_, kEndpointMicIn, u"__Balance", &lock);
    return lock;
  }
  CLayerWnd* GroupOf(const std::u16string& control) const { return Control(control)->GetParent(); }
  // Every control the window shows (its containers aside), named ("#n" when it has no name), with its
  // rectangle in the window.
  std::vector<std::pair<std::string, RECT>> ShownControls() const {
    std::vector<std::pair<std::string, RECT>> shown;
    const auto walk = [&](const auto& self, CLayerWnd* layer) -> void {
      for (int i = 0; i < layer->GetChildCount(); ++i) {
        CLayerWnd* child = layer->GetChild(i);
        if (!child->IsVisible()) continue;
        if (child->IsKindOf(RUNTIME_CLASS(CxSkinPanel))) {
          self(self, child);
          continue;
        }
        auto* control = dynamic_cast<CxSkinCtrl*>(child);
        RECT r;
        child->GetRectInRoot(&r);
        const std::string name = control != nullptr ? Narrow(control->GetName()) : "";
        shown.emplace_back(name.empty() ? "#" + std::to_string(shown.size()) : name, r);
      }
    };
    walk(walk, window_->dialog);
    return shown;
  }
};

TEST_F(CaptureVolume, TheMonitoringGroupShowsWhereTheDeviceHasItsLevelAndTheRecordingGroupCentresWithout) {
  simql::EndpointSpec plain = simql::FixtureEndpoints(simql::Fixture::Full)[6];
  ASSERT_EQ(plain.kind, kEndpointLineIn);
  const struct {
    std::uint32_t caps;
    bool monitoring;
    int channelsLeft;
    bool listen;
  } rows[] = {{simql::cap::kAALevel, true, 40, false}, {0, false, 40 + (270 - 40) / 2, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.monitoring ? "monitoring level" : "none");
    plain.caps = row.caps;
    Machine({plain});
    ASSERT_NE(Show(u"LineInVol"), nullptr);
    EXPECT_EQ(GroupOf(u"AALeft")->IsVisible() != 0, row.monitoring);
    EXPECT_EQ(GroupOf(u"LeftChannel")->GetPos().x, row.channelsLeft);
    EXPECT_EQ(Shown(u"ListenToDevice"), row.listen);
    EXPECT_EQ(dynamic_cast<CCaptureVolHandler*>(handler_)->AAVisibilityChanged(), row.monitoring ? 0 : 1);
    if (row.monitoring) {
      EXPECT_TRUE(Checked(u"AAMute"));
      EXPECT_EQ(BoxText(u"AALdB"), "0.00");
      handler_->OnValueChanged(u"AARight", 75, TRUE);
      EXPECT_EQ(Writes(), (std::vector<std::string>{"AAVolumeScalarControl channel=1 0.750000",
                                                    "AAVolumeScalarControl channel=0 0.750000"}));
      EXPECT_EQ(BoxText(u"AALdB"), "6.00");
    }
    handler_->Refresh();  // nothing changes the second time
    EXPECT_EQ(dynamic_cast<CCaptureVolHandler*>(handler_)->AAVisibilityChanged(), 0);
    EXPECT_EQ(GroupOf(u"LeftChannel")->GetPos().x, row.channelsLeft);
    window_.reset();
    driver_->Release();
    simbtn::Reset();
  }
}

// With noise cancellation the balance is locked and cannot be unlocked, whatever the user did before.
TEST_F(CaptureVolume, NoiseCancellationLocksTheBalance) {
  Machine(simql::Fixture::Headset);
  ASSERT_EQ(DeviceAccess::WriteInt(driver_, kEndpointMicIn, u"__Balance", 0), 0);
  ASSERT_NE(Show(u"MicInVol"), nullptr);
  EXPECT_FALSE(Control(u"Balance")->IsEnabled());
  EXPECT_TRUE(Checked(u"Balance"));
  EXPECT_EQ(Lock(), 1);
}

// Echo cancellation switched on elsewhere: the next refresh locks the balance and starts both
// channels at the left level; switched off, the button is free again and the lock stays.
TEST_F(CaptureVolume, AnEffectThatNeedsEqualChannelsLocksTheBalanceAndCopiesTheLeftLevel) {
  Machine({Microphone(simql::feature::kEchoCancellation | simql::feature::kNoiseReduction)});
  const std::int32_t mic = Number(kEndpointMicIn, quenlink::kFlowCapture);
  ASSERT_TRUE(simql::ExternalChange(mic, u"VolumeScalarControl", 0, u"0.3"));
  ASSERT_EQ(DeviceAccess::WriteInt(driver_, kEndpointMicIn, u"__Balance", 0), 0);
  ASSERT_NE(Show(u"MicInVol"), nullptr);
  EXPECT_TRUE(Control(u"Balance")->IsEnabled());
  EXPECT_FALSE(Checked(u"Balance"));

  ASSERT_TRUE(simql::ExternalChange(mic, u"Enable_AEC_LFX", 0, u"1"));
  CSettleByMessage::CheckOutsideChange();
  EXPECT_EQ(Writes(), std::vector<std::string>{"VolumeScalarControl channel=1 0.300000"});
  EXPECT_FALSE(Control(u"Balance")->IsEnabled());
  EXPECT_TRUE(Checked(u"Balance"));
  EXPECT_FLOAT_EQ(Position(u"RightChannel"), 30);

  ASSERT_TRUE(simql::ExternalChange(mic, u"Enable_AEC_LFX", 0, u"0"));
  handler_->Refresh();
  EXPECT_EQ(Writes(), std::vector<std::string>{});
  EXPECT_TRUE(Control(u"Balance")->IsEnabled());
  EXPECT_EQ(Lock(), 1);

  // The left level cannot be read: nothing is copied (a copy would silence the right channel).
  ASSERT_TRUE(simql::ExternalChange(mic, u"Enable_NOISEREDUCTION_LFX", 0, u"1"));
  simql::FailKey(u"VolumeScalarControl", simql::KeyFault{simql::kErrInjected, simql::Access::Reads});
  handler_->Refresh();
  EXPECT_EQ(Writes(), std::vector<std::string>{});
  EXPECT_FALSE(Control(u"Balance")->IsEnabled());
}

// A mono microphone: the right channel, the lock and the captions go, the left level stands in the
// middle of its card, in both groups.
TEST_F(CaptureVolume, AMonoMicrophoneShowsOneChannelInTheMiddle) {
  Machine({Microphone(0, {1})});
  ASSERT_NE(Show(u"MicInVol"), nullptr);
  for (const char16_t* hidden : {u"RightChannel", u"RdB", u"Balance", u"LeftTB", u"RightTB", u"AARight", u"AARdB",
                                 u"AABalance", u"AALeftTB", u"AARightTB"})
    EXPECT_FALSE(Shown(hidden)) << Narrow(hidden);
  const struct {
    const char16_t* name;
    POINT place;
  } placed[] = {{u"LeftChannel", {90, 31}}, {u"LdB", {66, 251}},   {u"Mute", {93, 273}},   {u"dBTB", {125, 255}},
                {u"AALeft", {90, 31}},      {u"AALdB", {66, 251}}, {u"AAMute", {93, 273}}, {u"AAdBTB", {125, 255}}};
  // The card is 210 wide: the level (30) on its middle, the box (48), the markup's 11 pixels and the
  // unit (20) as one row around it; a second refresh leaves them there.
  for (int refresh = 0; refresh < 2; ++refresh) {
    for (const auto& control : placed) {
      EXPECT_EQ(Corner(control.name).x, control.place.x) << Narrow(control.name);
      EXPECT_EQ(Corner(control.name).y, control.place.y) << Narrow(control.name);
    }
    handler_->Refresh();
  }
  EXPECT_TRUE(Shown(u"LeftChannel"));
  EXPECT_EQ(BoxText(u"LdB"), "-15.00");
}

// Every layout the recording panels take (the monitoring group there or not, the recording group in
// its own place or moved to the middle, a stereo or a mono microphone, after one refresh and after a
// second): no shown control lies over another, so no box covers a text.
TEST_F(CaptureVolume, NoShownControlLiesOverAnotherInAnyLayout) {
  simql::EndpointSpec lineIn = simql::FixtureEndpoints(simql::Fixture::Full)[6];
  ASSERT_EQ(lineIn.kind, kEndpointLineIn);
  simql::EndpointSpec monitoredLineIn = lineIn;
  monitoredLineIn.caps = simql::cap::kAALevel;
  lineIn.caps = 0;
  simql::EndpointSpec monoMicrophone = Microphone(0, {1});
  simql::EndpointSpec monitoredMonoMicrophone = monoMicrophone;
  monitoredMonoMicrophone.caps |= simql::cap::kAALevel;
  const struct {
    const char* name;
    simql::EndpointSpec endpoint;
    const char16_t* panel;
  } layouts[] = {
      {"line in, monitored", monitoredLineIn, u"LineInVol"},
      {"line in, recording group in the middle", lineIn, u"LineInVol"},
      {"stereo microphone", Microphone(0), u"MicInVol"},
      {"mono microphone", monoMicrophone, u"MicInVol"},
      {"mono microphone, monitored", monitoredMonoMicrophone, u"MicInVol"},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    Machine({layout.endpoint});
    ASSERT_NE(Show(layout.panel), nullptr);
    for (int refresh = 0; refresh < 2; ++refresh) {
      const std::vector<std::pair<std::string, RECT>> shown = ShownControls();
      for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
          RECT common;
          EXPECT_FALSE(::IntersectRect(&common, &shown[i].second, &shown[j].second))
              << shown[i].first << " and " << shown[j].first;
        }
      handler_->Refresh();
    }
    window_.reset();
    driver_->Release();
    simbtn::Reset();
  }
}

}  // namespace capture_volume_test
