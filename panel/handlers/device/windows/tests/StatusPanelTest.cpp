#include <string>
#include <thread>
#include <vector>

#include "ShellFixture.h"
#include "gdiplus/layered.h"
#include "windows/PanelStatusHandler.h"
#include "windows/WindowHandlers.h"

namespace {

namespace f = simql::feature;

// A machine's default speakers (every render effect, the given channel counts, rates from 32 to
// 192 kHz) and microphone (every capture effect).
simql::EndpointSpec Speakers(std::vector<std::int32_t> channels) {
  simql::EndpointSpec spec;
  spec.kind = 1;
  spec.name = u"Speakers (Status test)";
  spec.deviceId = u"hdaudio\\func_01&ven_7a21&dev_0301\\4&1&0&0001";
  spec.words[0] = f::kVirtual | f::kEnvironment | f::kEqualizer | f::kBassManagement | f::kSurroundHeadphone |
                  f::kSurroundSpeakers | f::kChannelCopy | f::kPitchShifter | f::kVocalFading | f::kDynamicBass |
                  f::kSmartVolume | f::kAudioSheenor | f::kVoiceClarity;
  spec.words[1] = f::kDolbyHeadphone | f::kDolbyVirtualSpeaker | f::kDolbyPLIIx | f::kDtsNeoPC |
                  f::kDtsSurroundSensation | f::kDolbyHeadphoneV2;
  spec.caps = simql::cap::kDolbyDigitalLive | simql::cap::kDtsInteractive;
  spec.channelCounts = std::move(channels);
  spec.sampleRates = {32000, 44100, 48000, 96000, 176400, 192000};
  spec.defaultRoles = 0x7;
  return spec;
}

// The machine's headphones: the equaliser and the headphone surround, no Dolby or DTS effect.
simql::EndpointSpec Headphones() {
  simql::EndpointSpec spec;
  spec.kind = 7;
  spec.name = u"Headphones (Status test)";
  spec.deviceId = u"usb\\vid_3a7d&pid_0c15&mi_00\\7&1&0&0001";
  spec.words[0] = f::kEqualizer | f::kSurroundHeadphone;
  spec.channelCounts = {2};
  spec.sampleRates = {48000};
  return spec;
}

simql::EndpointSpec Microphone() {
  simql::EndpointSpec spec;
  spec.kind = 2;
  spec.flow = quenlink::kFlowCapture;
  spec.name = u"Microphone (Status test)";
  spec.deviceId = u"usb\\vid_3a7d&pid_0c15&mi_00\\7&1&0&0000";
  spec.words[0] = f::kNoiseReduction | f::kBeamForming | f::kEchoCancellation | f::kNoiseCancellation |
                  f::kSingingEcho | f::kMorphel;
  spec.defaultRoles = 0x7;
  return spec;
}

class StatusPanel : public ShellFixture {
 protected:
  void RegisterHandlers() override { RegisterWindowHandlers(); }

  // The panel on a machine of these speakers and the microphone.
  CPanelStatusHandler* Open(std::vector<simql::EndpointSpec> endpoints = {Speakers({2, 4, 6, 8}), Microphone()}) {
    StartMachine(endpoints);
    handler_ = HandlerOf<CPanelStatusHandler>(LoadPanel(u"PanelStatus"));
    return handler_;
  }

  CxSkinCtrl* Find(const char16_t* name) const { return handler_->FindControl(name); }
  std::vector<std::string> Shown(const std::vector<const char16_t*>& names) const {
    std::vector<std::string> shown;
    for (const char16_t* name : names)
      if (Find(name)->IsVisible()) shown.push_back(Narrow(name));
    return shown;
  }
  std::vector<std::string> Enabled(const std::vector<const char16_t*>& names) const {
    std::vector<std::string> enabled;
    for (const char16_t* name : names)
      if (Find(name)->IsEnabled()) enabled.push_back(Narrow(name));
    return enabled;
  }
  void Write(std::int32_t kind, const char16_t* key, std::int32_t value) {
    ASSERT_EQ(WriteInt(driver_, kind, key, value), 0) << Narrow(key);
  }
  // Another program changes a value of the first endpoint of the kind.
  static void ChangeOutside(std::int32_t kind, const char16_t* key, const char16_t* value) {
    for (const simql::EndpointInfo& e : simql::Endpoints())
      if (e.kind == kind) {
        ASSERT_TRUE(simql::ExternalChange(e.number, key, 0, value)) << Narrow(key);
        return;
      }
  }

  CPanelStatusHandler* handler_ = nullptr;
};

TEST_F(StatusPanel, TheRateShowsInKilohertzWithTheUnitLabelOfItsRow) {
  ASSERT_NE(Open(), nullptr);
  struct Case {
    const char16_t* rate;  // nullptr: the read fails
    std::u16string text;
    std::vector<std::string> units;
  };
  const Case cases[] = {
      {u"32000", u"32", {}},  // no row for 320
      {u"44100", u"44.1", {"KHz2"}},
      {u"48000", u"48", {"KHz3"}},
      {u"176400", u"176.4", {"KHz"}},
      {u"192000", u"192", {"KHz2"}},  // the last row shows the label two rows before it hid again
      {nullptr, u"", {}},
  };
  for (const Case& c : cases) {
    if (c.rate != nullptr)
      ChangeOutside(1, u"DevSampleRateControl", c.rate);
    else
      simql::FailKey(u"DevSampleRateControl", simql::KeyFault{simql::kErrInjected, simql::Access::Reads});
    handler_->Refresh();
    EXPECT_EQ(Find(u"KHzVaule")->Text(), c.text);
    EXPECT_EQ(Shown({u"KHz", u"KHz2", u"KHz3"}), c.units) << Narrow(c.text);
  }
}

TEST_F(StatusPanel, TheConfigurationsTheDeviceTakesAreShownAndTheCurrentOneIsLit) {
  struct Case {
    std::vector<std::int32_t> counts;  // the device's channel counts: its maximum is the last
    const char16_t* current;
    std::vector<std::string> shown;
    std::vector<std::string> enabled;
  };
  const Case cases[] = {
      {{2, 4, 6, 8}, u"6", {"2", "2/", "4", "4/", "5.1", "5.1/", "7.1"}, {"5.1"}},
      // "5.1" stays enabled while it is hidden.
      {{2, 4}, u"6", {"2", "2/", "4"}, {"5.1"}},
      {{2}, u"2", {"2"}, {"2"}},
  };
  const std::vector<const char16_t*> labels = {u"2", u"2/", u"4", u"4/", u"5.1", u"5.1/", u"7.1"};
  for (const Case& c : cases) {
    ASSERT_NE(Open({Speakers(c.counts), Microphone()}), nullptr);
    simql::SetAnswerText(u"DevChannelNumControl", c.current);
    handler_->Refresh();
    EXPECT_EQ(Shown(labels), c.shown) << c.counts.size();
    EXPECT_EQ(Enabled({u"2", u"4", u"5.1", u"7.1"}), c.enabled) << c.counts.size();
  }
}

TEST_F(StatusPanel, TheSurroundAndDolbyTagsFollowTheChannelCountAndTheVoiceTagEitherMicrophoneEffect) {
  ASSERT_NE(Open(), nullptr);
  struct Value {
    std::int32_t kind;
    const char16_t* key;
    std::int32_t value;
  };
  struct Case {
    const char* name;
    std::vector<Value> writes;
    int row;
    std::int32_t active;
  };
  constexpr int kQSS = 23, kQSH = 24, kDHDVS = 31, kPLIIX = 35, kSurrSens = 37, kNeo = 38, kVoice = 11;
  const Value surroundOn{1, u"Enable_VELDAN_HPSPK_LFX", 1}, stereo{1, u"DevChannelNumControl", 2},
      six{1, u"DevChannelNumControl", 6}, eight{1, u"DevChannelNumControl", 8};
  const Case cases[] = {
      {"headphone mode, stereo: QSS", {surroundOn, stereo, {1, u"VELDAN_HPSPK_USEHP", 1}}, kQSS, 0},
      {"headphone mode, stereo: QSH", {}, kQSH, 1},
      {"speaker mode, stereo: QSS", {{1, u"VELDAN_HPSPK_USEHP", 0}}, kQSS, 1},
      {"speaker mode, stereo: QSH", {}, kQSH, 0},
      {"six channels: QSS", {six}, kQSS, 0},
      {"six channels: QSH", {{1, u"VELDAN_HPSPK_USEHP", 1}}, kQSH, 0},
      {"surround off", {stereo, {1, u"Enable_VELDAN_HPSPK_LFX", 0}}, kQSH, 0},
      {"Pro Logic IIx, stereo", {{1, u"Enable_PLIIX_LFX", 1}}, kPLIIX, 0},
      {"Pro Logic IIx, six channels", {six}, kPLIIX, 1},
      {"Neo:PC, six channels", {{1, u"Enable_NEOPC_LFX", 1}}, kNeo, 1},
      {"Dolby Headphone, eight channels", {eight, {1, u"Enable_DHDVS_LFX", 1}}, kDHDVS, 0},
      {"Surround Sensation, eight channels", {{1, u"Enable_SURRSENS_LFX", 1}}, kSurrSens, 0},
      {"Dolby Headphone, stereo", {stereo}, kDHDVS, 1},
      {"Surround Sensation, stereo", {}, kSurrSens, 1},
      {"echo and voice changer off", {{2, u"Enable_MICECHO", 0}, {2, u"Enable_MORPHEL", 0}}, kVoice, 0},
      {"voice changer alone", {{2, u"Enable_MORPHEL", 1}}, kVoice, 1},
      {"echo alone", {{2, u"Enable_MORPHEL", 0}, {2, u"Enable_MICECHO", 1}}, kVoice, 1},
  };
  for (const Case& c : cases) {
    for (const Value& w : c.writes) Write(w.kind, w.key, w.value);
    EXPECT_EQ(handler_->IsEffectActive(c.row) != 0, c.active != 0) << c.name;
  }
  // A failed read of the surround's mode lights neither tag.
  Write(1, u"Enable_VELDAN_HPSPK_LFX", 1);
  simql::FailKey(u"VELDAN_HPSPK_USEHP", simql::KeyFault{simql::kErrInjected, simql::Access::Reads});
  EXPECT_EQ(handler_->IsEffectActive(kQSS), 0);
  EXPECT_EQ(handler_->IsEffectActive(kQSH), 0);
}

// Every change of the panel is one picture: a refresh after the default output changed draws once,
// with the new endpoint's name, tags and group headings together, and a changed key the panel shows
// refreshes it whole (the later row of a tag still decides), so no picture shows an endpoint's name
// beside another's tags. A key the panel does not show draws nothing.
TEST_F(StatusPanel, EveryChangeIsOnePictureOfTheWholePanel) {
  ASSERT_NE(Open({Speakers({2, 4, 6, 8}), Microphone(), Headphones()}), nullptr);
  window_->Show();
  int presents = 0;
  wgdi::SetPresentObserver([&](const wgdi::Presented&) { ++presents; });
  Write(1, u"DevChannelNumControl", 2);
  Write(1, u"Enable_DHV2_LFX", 0);
  Write(1, u"Enable_DHDVS_LFX", 1);
  handler_->Refresh();
  EXPECT_FALSE(Find(u"DS")->IsEnabled());  // row 32, the version 2 switch, is off

  ASSERT_EQ(driver_->SetDefaultRender(u"HeadPhone"), 1);
  presents = 0;
  handler_->Refresh();
  EXPECT_EQ(presents, 1);
  EXPECT_EQ(Find(u"Render_Method")->Text(), u"Headphones");
  EXPECT_EQ(Shown({u"EQ", u"QSH", u"QSS", u"PLIIX", u"SS", u"Neo:PC"}), (std::vector<std::string>{"EQ", "QSH"}));
  EXPECT_EQ(Shown({u"Out", u"Dolby", u"dts"}), std::vector<std::string>{"Out"});
  ASSERT_EQ(driver_->SetDefaultRender(u"Speaker"), 1);

  struct Case {
    const char16_t* key;
    int presents;
  };
  const Case cases[] = {
      {u"Enable_DHDVS_LFX", 1}, {u"DevChannelNumControl", 1}, {u"DevSampleRateControl", 1},
      {u"VELDAN_HPSPK_USEHP", 1}, {u"", 1}, {u"DevBitDepthControl", 0},
  };
  for (const Case& c : cases) {
    Find(u"Render_Method")->SetText(u"stale");
    presents = 0;
    handler_->OnPropertyChanged(c.key);
    EXPECT_EQ(presents, c.presents) << Narrow(c.key);
    EXPECT_EQ(Find(u"Render_Method")->Text(), c.presents != 0 ? u"Speakers" : u"stale") << Narrow(c.key);
    EXPECT_FALSE(Find(u"DS")->IsEnabled()) << Narrow(c.key);
    EXPECT_EQ(Shown({u"EQ", u"QSH", u"QSS", u"PLIIX", u"SS", u"Neo:PC"}),
              (std::vector<std::string>{"EQ", "QSH", "QSS", "PLIIX", "SS", "Neo:PC"}))
        << Narrow(c.key);
  }
  // The default endpoints by the device list's names, in the chosen language.
  EXPECT_EQ(Find(u"Capture_Method")->Text(), u"Microphone");
  ASSERT_TRUE(app_->LoadLanguage(u"ru-RU"));
  handler_->OnPropertyChanged(u"");
  EXPECT_EQ(Find(u"Render_Method")->Text(), app_->GetLanguageText(u"ml_DeviceList_Speaker"));
  EXPECT_EQ(Find(u"Capture_Method")->Text(), app_->GetLanguageText(u"ml_DeviceList_MicIn"));
  EXPECT_EQ(Find(u"Capture_Method")->Text(), u"Микрофон");
  wgdi::SetPresentObserver(nullptr);
}

TEST_F(StatusPanel, VisibleTagsFlowThreeToAColumnAndAGroupWithoutAnyHidesItsLabel) {
  simql::EndpointSpec speakers = Speakers({2, 4, 6, 8});
  speakers.words[0] &= ~f::kEnvironment;  // no "EM": the tags after it close up
  speakers.words[1] &= ~(f::kDtsNeoPC | f::kDtsSurroundSensation);
  speakers.caps &= ~simql::cap::kDtsInteractive;
  ASSERT_NE(Open({speakers, Microphone()}), nullptr);
  handler_->Refresh();
  const auto at = [&](const char16_t* name) {
    const POINT p = Find(name)->GetPos();
    return std::to_string(p.x) + "," + std::to_string(p.y);
  };
  EXPECT_FALSE(Find(u"EM")->IsVisible());
  // EQ VSS GV | KS VF QSS | QSH ...: the seventh visible tag starts the third column; the columns lie
  // a tag's width and a pixel apart.
  RECT tag{};
  Find(u"EQ")->GetRect(&tag);
  const int column = tag.right - tag.left + 1;
  ASSERT_GT(column, 25);  // the skin's tags are wider than the first skins' 24 pixels
  const auto x = [&](int columns) { return std::to_string(columns * column); };
  EXPECT_EQ(at(u"VSS"), "0,16");
  EXPECT_EQ(at(u"KS"), x(1) + ",0");
  EXPECT_EQ(at(u"QSH"), x(2) + ",0");
  EXPECT_EQ(at(u"AOX"), x(3) + ",32");  // the twelfth
  EXPECT_EQ(Shown({u"Out", u"In", u"Dolby", u"dts"}), (std::vector<std::string>{"Out", "In", "Dolby"}));
  // The voice changer's tag keeps its place in the echo's slot.
  EXPECT_EQ(at(u"KV"), "0,0");
  EXPECT_EQ(at(u"MP"), "0,0");
  EXPECT_EQ(at(u"ENC"), "0,16");
}

// What the change check asks again: every value the panel shows.
TEST_F(StatusPanel, AValueChangedOutsideTheProgramIsSeenUntilTheNextRefresh) {
  ASSERT_NE(Open(), nullptr);
  Write(1, u"DevChannelNumControl", 2);
  Write(1, u"Enable_VELDAN_HPSPK_LFX", 1);  // so that a refresh reads the surround's mode
  handler_->Refresh();
  EXPECT_FALSE(handler_->ShowsChangedValue(*driver_, false));
  struct Case {
    std::int32_t kind;
    const char16_t* key;
    const char16_t* value;
  };
  const Case cases[] = {
      {1, u"DevSampleRateControl", u"96000"}, {1, u"Enable_EQ_GFX", u"1"},         {2, u"Enable_MORPHEL", u"1"},
      {1, u"VELDAN_HPSPK_USEHP", u"1"},       {1, u"DevChannelNumControl", u"6"},
  };
  for (const Case& c : cases) {
    ChangeOutside(c.kind, c.key, c.value);
    EXPECT_TRUE(handler_->ShowsChangedValue(*driver_, false)) << Narrow(c.key);
    handler_->Refresh();
    EXPECT_FALSE(handler_->ShowsChangedValue(*driver_, false)) << Narrow(c.key);
  }
}

TEST_F(StatusPanel, PropertyReportsRunOnTheInterfaceThreadOnly) {
  ASSERT_NE(Open(), nullptr);
  EXPECT_DEBUG_DEATH(std::thread([&] { handler_->OnPropertyChanged(u"Enable_EQ_GFX"); }).join(),
                     "user-interface thread");
}

TEST(StatusTables, CodeListsSplitAtEveryBar) {
  EXPECT_EQ(SplitCodeList(u""), std::vector<std::u16string>{});
  EXPECT_EQ(SplitCodeList(u"KV"), std::vector<std::u16string>{u"KV"});
  EXPECT_EQ(SplitCodeList(u"|a||b|"), (std::vector<std::u16string>{u"", u"a", u"", u"b", u""}));
  EXPECT_EQ(SplitCodeList(StatusEffectGroups[3].second), (std::vector<std::u16string>{u"SS", u"Neo:PC", u"Interactive"}));
}

}  // namespace
