// Master mute and master volume over the four outputs, the mute button and the volume slider, the
// volume events and the mixer check of older Windows.

#include <limits>

#include "MainWindowFixture.h"
#include "framework/DeviceEvents.h"
#include "win32/system.h"

namespace master_volume_test {

using namespace maintest;

constexpr const char16_t* kLevel = u"VolumeScalarControl";
constexpr const char16_t* kMute = u"MuteControl";
constexpr std::int32_t kOutputs[] = {kEndpointSpeaker, kEndpointHeadPhone, kEndpointSPDIFOut, kEndpointSpeakerQuarter};

// The messages of one kind queued for the window, taken off the queue: how many.
int TakePosted(HWND window, UINT message) {
  int count = 0;
  MSG msg{};
  while (PeekMessageW(&msg, window, message, message, PM_REMOVE)) ++count;
  return count;
}

class MasterVolume : public MainWindowTest {
 protected:
  // The library's reads of a key fail on the endpoint of the kind.
  static void Unreadable(std::int32_t kind, const char16_t* key) {
    simql::FailKey(key, simql::KeyFault{simql::kErrInjected, simql::Access::Reads, Number(kind), 0});
  }
  CxSkinSlider* Slider() const { return Control<CxSkinSlider>(u"SpeakerVol"); }
  CxSkinButton* MuteButton() const { return Control<CxSkinButton>(u"SpeakerMute"); }
};

// One unmuted output: all four are muted, in the order speaker, quarter speaker, headphone, S/PDIF;
// all four muted: all four unmuted. The button follows (the panels that show the mutes are settled
// after the writes, framework/ShownValues.h).
TEST_F(MasterVolume, TheMuteButtonMutesAllFourOutputsUnlessAllAreMuted) {
  struct Case {
    const char16_t* mutes[4];  // speaker, headphone, S/PDIF out, quarter speaker
    const char* written;
  };
  const Case cases[] = {
      {{u"1", u"1", u"0", u"1"}, "1"},
      {{u"0", u"0", u"0", u"0"}, "1"},
      {{u"1", u"1", u"1", u"1"}, "0"},
  };
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < std::size(kOutputs); ++i) Outside(kOutputs[i], kMute, c.mutes[i]);
    simql::ClearLog();
    Take();
    main_->OnClick(u"SpeakerMute");
    const std::string w = c.written;
    EXPECT_EQ(Writes(), (Lines{"Speaker MuteControl " + w, "SpeakerQuarter MuteControl " + w,
                               "HeadPhone MuteControl " + w, "SPDIFOut MuteControl " + w}));
    EXPECT_EQ(MuteButton()->GetCheck() != 0, w == "1");
  }
}

// The main window and the tray share the rule: an output whose read is refused takes no part, so the
// others being muted is enough to unmute them all.
TEST_F(MasterVolume, AnOutputWhoseReadIsRefusedTakesNoPartInTheMute) {
  for (std::int32_t kind : kOutputs) Outside(kind, kMute, u"1");
  Unreadable(kEndpointSpeakerQuarter, kMute);
  main_->RefreshMuteButton();
  EXPECT_NE(MuteButton()->GetCheck(), 0);
  simql::ClearLog();
  main_->OnClick(u"SpeakerMute");
  EXPECT_EQ(Writes(), (Lines{"Speaker MuteControl 0", "SpeakerQuarter MuteControl 0", "HeadPhone MuteControl 0",
                             "SPDIFOut MuteControl 0"}));
}

// A write the outputs refuse, wholly or in part, leaves the button and the slider showing what the
// outputs keep once the writes settle, as their refresh does.
TEST_F(MasterVolume, ARefusedWriteShowsWhatTheOutputsKeep) {
  struct Case {
    const char* what;
    const char16_t* muted;             // every output before the click
    std::vector<std::int32_t> refusing;  // the outputs refusing the mute, 0 every one
    bool checked;
  };
  const Case cases[] = {
      {"muting refused by every output", u"0", {0}, false},
      {"muting refused by the quarter speaker", u"0", {kEndpointSpeakerQuarter}, false},
      {"unmuting refused by every output", u"1", {0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    simql::ClearFaults();
    for (std::int32_t kind : kOutputs) Outside(kind, kMute, c.muted);
    main_->RefreshMuteButton();
    for (std::int32_t kind : c.refusing) {
      const std::int32_t device = kind != 0 ? Number(kind) : 0;
      simql::FailKey(kMute, simql::KeyFault{simql::kErrInjected, simql::Access::Writes, device, 0});
    }
    main_->OnClick(u"SpeakerMute");
    EXPECT_EQ(MuteButton()->GetCheck() != 0, c.checked);
  }

  // The headphone, the loudest, refuses its new level: the slider shows it again.
  simql::ClearFaults();
  for (std::int32_t kind : kOutputs) Outside(kind, kLevel, kind == kEndpointHeadPhone ? u"0.5" : u"0.2", -1);
  simql::FailKey(kLevel, simql::KeyFault{simql::kErrInjected, simql::Access::Writes, Number(kEndpointHeadPhone), 0});
  Slider()->SetPos(80, FALSE);
  EXPECT_TRUE(main_->OnValueChanged(u"SpeakerVol", 80, FALSE));
  EXPECT_EQ(Held(kEndpointSpeaker, kLevel, -1), "0.500000");
  EXPECT_FLOAT_EQ(Slider()->GetPos(), 50);
}

// No output's level can be read: the slider shows no value (not 0); once one can, it shows the loudest.
TEST_F(MasterVolume, WithNoLevelReadTheSliderShowsNoValue) {
  for (std::int32_t kind : kOutputs) {
    Outside(kind, kLevel, u"0.3", -1);
    Unreadable(kind, kLevel);
  }
  main_->RefreshMasterVolumeSlider();
  EXPECT_FALSE(Slider()->HasValue());
  simql::ClearKeyFaults(kLevel);
  main_->RefreshMuteAndVolume(1);
  EXPECT_TRUE(Slider()->HasValue());
  EXPECT_FLOAT_EQ(Slider()->GetPos(), 30);
}

class HeadsetOnly : public MasterVolume {
 protected:
  HeadsetOnly() { fixture_ = simql::Fixture::Headset; }
};

// Outputs the machine does not have answer -1 and count as muted: the headphone alone decides.
TEST_F(HeadsetOnly, AnOutputThatAnswersMinusOneCountsAsMuted) {
  for (const char* muted : {"1", "0"}) {
    Outside(kEndpointHeadPhone, kMute, wtext::FromUtf8(muted));
    simql::ClearLog();
    main_->RefreshMuteButton();
    EXPECT_EQ(MuteButton()->GetCheck() != 0, std::string(muted) == "1");
    main_->OnClick(u"SpeakerMute");
    EXPECT_EQ(Writes(), Lines{std::string("HeadPhone MuteControl ") + (std::string(muted) == "1" ? "0" : "1")});
  }
}

// Speaker 0.2, headphone 0.5, the other two unreadable: the slider shows 50; moved to 80 every output
// moves by 0.3 (those that could not be read from 0), kept within 0..1; a volume panel shown is
// refreshed through the window. A value that is not a number moves nothing.
TEST_F(MasterVolume, TheLoudestOutputFollowsTheSliderAndTheOthersKeepTheirDistance) {
  Outside(kEndpointSpeaker, kLevel, u"0.2", -1);
  Outside(kEndpointHeadPhone, kLevel, u"0.5", -1);
  Unreadable(kEndpointSPDIFOut, kLevel);
  Unreadable(kEndpointSpeakerQuarter, kLevel);
  main_->RefreshMasterVolumeSlider();
  EXPECT_FLOAT_EQ(Slider()->GetPos(), 50);
  EXPECT_FLOAT_EQ(main_->GetMasterVolume(), 0.5f);
  simql::ClearLog();
  Take();

  EXPECT_TRUE(main_->OnValueChanged(u"SpeakerVol", 80, FALSE));
  EXPECT_EQ(Writes(), (Lines{"Speaker VolumeScalarControl 0.500000", "HeadPhone VolumeScalarControl 0.800000",
                             "SPDIFOut VolumeScalarControl 0.300000", "SpeakerQuarter VolumeScalarControl 0.300000"}));

  simql::ClearFaults();
  struct Move {
    float value;
    const char* levels[4];
  };
  const Move moves[] = {
      {100, {"0.700000", "1.000000", "0.500000", "0.500000"}},  // the loudest reaches 1
      {40, {"0.100000", "0.400000", "0.000000", "0.000000"}},   // none below 0
      {0, {"0.000000", "0.000000", "0.000000", "0.000000"}},
  };
  for (const Move& m : moves) {
    main_->OnValueChanged(u"SpeakerVol", m.value, TRUE);
    Lines expected;
    for (std::size_t i = 0; i < std::size(kOutputs); ++i)
      expected.push_back(wtext::ToUtf8(EndpointKindName(kOutputs[i])) + " VolumeScalarControl " + m.levels[i]);
    EXPECT_EQ(Writes(), expected) << m.value;
  }
  uitest::Pump();
  Take();
  for (float odd : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    EXPECT_FALSE(main_->OnValueChanged(u"SpeakerVol", odd, TRUE));
  EXPECT_FALSE(main_->OnValueChanged(u"Balance", 50, TRUE));
  EXPECT_TRUE(Writes().empty());
  uitest::Pump();
  EXPECT_TRUE(Take().empty());
}

class MasterVolumeWithoutDevice : public MasterVolume {
 protected:
  MasterVolumeWithoutDevice() { fixture_ = simql::Fixture::Empty; }
};

TEST_F(MasterVolumeWithoutDevice, WithoutAPrimaryRenderDeviceMuteAndVolumeAreDisabled) {
  EXPECT_FALSE(MuteButton()->CLayerWnd::IsEnabled());
  EXPECT_FALSE(Slider()->CLayerWnd::IsEnabled());
  EXPECT_FLOAT_EQ(main_->GetMasterVolume(), 0);
}

// Before Vista the volume refresh posts itself again while the slider cannot take the level (here the
// window has no slider), at most once per change-check tick; from Vista on never.
TEST_F(MasterVolume, BeforeVistaTheVolumeRefreshPostsItselfAgainAtMostOncePerTick) {
  delete Slider();
  Outside(kEndpointSpeaker, kLevel, u"0.9", -1);  // 90 %, the slider last showed 75
  EXPECT_EQ(main_->OnVolumeChanged(), 1);  // the volume panel shown was refreshed
  EXPECT_EQ(TakePosted(Window(), panelmsg::kRefreshVolume), 0);

  wsys::SetReportedVersion({VER_PLATFORM_WIN32_NT, 5, 1, 2600, u"Service Pack 3"});
  app_->InitFolders();
  ASSERT_FALSE(app_->IsVistaOrLater());
  EXPECT_EQ(main_->OnVolumeChanged(), 1);
  EXPECT_EQ(TakePosted(Window(), panelmsg::kRefreshVolume), 1);
  main_->OnVolumeChanged();
  sysclock::AdvanceMs(kVolumeRepostIntervalMs - 1);
  main_->OnVolumeChanged();
  EXPECT_EQ(TakePosted(Window(), panelmsg::kRefreshVolume), 0);
  sysclock::AdvanceMs(1);
  main_->OnVolumeChanged();
  EXPECT_EQ(TakePosted(Window(), panelmsg::kRefreshVolume), 1);
  uitest::Pump();
}

// Older Windows' mixer check: the primary render device's mute or level differing between device and
// value cache (the level by 0.0019 or more), else the volume panel's own check.
TEST_F(MasterVolume, TheMixerCheckComparesThePrimaryOutputWithTheValueCache) {
  wsys::SetReportedVersion({VER_PLATFORM_WIN32_NT, 5, 1, 2600, u"Service Pack 3"});
  app_->InitFolders();
  const std::int32_t primary = EndpointKindFromName(driver_->GetPrimaryRenderName());
  main_->RefreshMuteButton();  // reads the mute into the value cache
  main_->RefreshMasterVolumeSlider();
  EXPECT_EQ(main_->HasMixerStateChanged(), 0);
  struct Case {
    const char16_t* key;
    const char16_t* value;
    int changed;
  };
  const Case cases[] = {{kMute, u"1", 1}, {kLevel, u"0.751", 0}, {kLevel, u"0.753", 1}};
  for (const Case& c : cases) {
    main_->RefreshMuteButton();
    Outside(primary, c.key, c.value, c.key == kLevel ? -1 : 0);
    EXPECT_EQ(main_->HasMixerStateChanged(), c.changed) << wtext::ToUtf8(c.value);
    main_->RefreshMasterVolumeSlider();
  }
}

}  // namespace master_volume_test
