// The karaoke panels: key shift and vocal cancel on an output, echo and voice changer on a microphone.

#include "TuningRig.h"

namespace effects_test::karaoke {

using Lines = std::vector<std::string>;

constexpr std::int32_t kSpeaker = kEndpointSpeaker;
constexpr std::int32_t kMic = kEndpointMicIn;

class Karaoke : public TuningRig {
 public:
  void Both(const char16_t* keyShift, const char16_t* vocalCancel) {
    Set(kSpeaker, u"Enable_KEYSHIFT_GFX", keyShift);
    Set(kSpeaker, u"Enable_VOCALCANCEL_GFX", vocalCancel);
    Reread();
  }
  RECT RectOf(const char* name) const {
    RECT rect{};
    if (CxSkinCtrl* control = Find(name)) control->GetRect(&rect);
    return rect;
  }
};

// Every step of a drag is written and shown; the level reaches the device as a whole number.
TEST_F(Karaoke, AKeyShiftDragWritesEveryStep) {
  Open(u"SpeakerKaraoke");
  Both(u"1", u"0");
  EXPECT_EQ(handler_->OnValueChanged(u"KeyShifting", 3.7f, FALSE), TRUE);
  EXPECT_EQ(Events(), (Lines{"KEYSHIFT_LEVEL=3", "report KEYSHIFT_LEVEL 0"}));
  ExpectLooks({"KeyShiftValue text 3"});
  ASSERT_TRUE(input_.Drag(u"KeyShifting", 0.0));
  const Lines events = Events();
  ASSERT_GE(events.size(), 4u);
  for (std::size_t i = 0; i < events.size(); i += 2) {
    EXPECT_EQ(events[i].rfind("KEYSHIFT_LEVEL=", 0), 0u) << events[i];
    EXPECT_EQ(events[i + 1], "report KEYSHIFT_LEVEL 0");
  }
  EXPECT_EQ(events[events.size() - 2], "KEYSHIFT_LEVEL=-12");
  ExpectLooks({"KeyShiftValue text -12"});
  EXPECT_EQ(handler_->OnValueChanged(u"EchoLevel", 1, TRUE), FALSE);
}

TEST_F(Karaoke, AResetWritesItsLevelOnceAndMovesTheSlider) {
  Set(kSpeaker, u"VOCALCANCEL_LEVEL", u"20");
  Open(u"SpeakerKaraoke");
  Both(u"0", u"1");
  ExpectLooks({"VocalCanellation pos 20", "VocalCancelValue text 20", "BtnVCReset enabled", "BtnKSReset disabled"});
  Click(u"BtnVCReset");
  EXPECT_EQ(Events(), (Lines{"VOCALCANCEL_LEVEL=50", "report VOCALCANCEL_LEVEL 0"}));
  ExpectLooks({"VocalCanellation pos 50", "VocalCancelValue text 50"});
  EXPECT_EQ(handler_->OnClick(u"Anything"), TRUE);
  EXPECT_EQ(Events(), Lines{});
}

// The logo is lit while either effect is on; each switch shows its column and reports its key.
TEST_F(Karaoke, EachSwitchLightsItsColumnAndTheLogo) {
  Open(u"SpeakerKaraoke");
  const struct {
    const char16_t* keyShift;
    const char16_t* vocalCancel;
    std::string logo;
  } rows[] = {{u"0", u"0", "Karivo_Logo disabled"}, {u"1", u"0", "Karivo_Logo enabled"},
              {u"0", u"1", "Karivo_Logo enabled"}, {u"1", u"1", "Karivo_Logo enabled"}};
  for (const auto& row : rows) {
    Both(row.keyShift, row.vocalCancel);
    ExpectLooks({row.logo});
  }
  Both(u"0", u"0");
  Click(u"BtnEnableKeyShifting");
  EXPECT_EQ(Events(), (Lines{"Enable_KEYSHIFT_GFX=1", "report Enable_KEYSHIFT_GFX 1"}));
  ExpectLooks({"BtnEnableKeyShifting checked", "KeyShifting enabled", "Tick3 enabled", "High enabled",
               "VocalCanellation disabled", "Tick8 disabled", "Karivo_Logo enabled"});
}

// A refused switch shows the device's state and the next click tries the same again.
TEST_F(Karaoke, ARefusedSwitchLeavesNoRefusedState) {
  Open(u"SpeakerKaraoke");
  Both(u"0", u"0");
  Refuse(u"Enable_VOCALCANCEL_GFX");
  Click(u"BtnEnableVocalCanellation");
  EXPECT_EQ(Events(), Lines{"Enable_VOCALCANCEL_GFX refused"});
  ExpectLooks({"BtnEnableVocalCanellation unchecked", "VocalCanellation disabled"});
  Click(u"BtnEnableVocalCanellation");
  EXPECT_EQ(Events(), Lines{"Enable_VOCALCANCEL_GFX refused"});
  simql::ClearFaults();
  Click(u"BtnEnableVocalCanellation");
  EXPECT_EQ(Events(), (Lines{"Enable_VOCALCANCEL_GFX=1", "report Enable_VOCALCANCEL_GFX 1"}));
}

// An output without the pitch shifter: the key-shift switch is disabled and the column off, even
// when the device says on; on an output that has it again, the switch comes back.
TEST_F(Karaoke, ASectionTheDeviceLacksIsSwitchedOffUntilItIsOfferedAgain) {
  Open(u"HeadPhoneQuavKarivo");
  EXPECT_EQ(handler_->GetName(), u"HeadPhoneKaraokeHandler");
  ExpectLooks({"BtnEnableKeyShifting disabled", "BtnEnableKeyShifting unchecked", "KeyShifting disabled", "Low disabled",
               "BtnEnableVocalCanellation disabled", "Karivo_Logo disabled"});
  Set(kSpeaker, u"Enable_KEYSHIFT_GFX", u"1");
  driver_->SelectCurrentDevice(u"SpeakerKaraoke");
  Reread();
  ExpectLooks({"BtnEnableKeyShifting enabled", "BtnEnableKeyShifting checked", "KeyShifting enabled",
               "BtnEnableVocalCanellation enabled"});
}

// ---- the microphone -----------------------------------------------------------------------------

// Each switch off its rival once the device took it: the rival's write follows.
TEST_F(Karaoke, EchoThenVoiceChangerSwitchEachOtherOff) {
  Open(u"MicInKaraoke");
  Click(u"BtnEnableMircophoneEffects");
  EXPECT_EQ(Events(), (Lines{"Enable_MICECHO=1", "Enable_MORPHEL=0", "report Enable_MORPHEL 1", "report Enable_MICECHO 1"}));
  ExpectLooks({"EchoLevel enabled", "MicEcho_Logo shown", "MicEcho_Logo enabled", "Morphel_Logo hidden"});
  Click(u"BtnEnableMorphel");
  EXPECT_EQ(Events(), (Lines{"Enable_MORPHEL=1", "Enable_MICECHO=0", "report Enable_MORPHEL 1", "report Enable_MICECHO 1"}));
  ExpectLooks({"BtnEnableMircophoneEffects unchecked", "EchoLevel disabled", "Defaul disabled", "BtnMonster enabled",
               "Morphel_Logo shown", "MicEcho_Logo hidden"});
  EXPECT_EQ(Value(kMic, u"Enable_MICECHO"), "0");
}

// The echo level is written at every step and reported once, when the drag ends.
TEST_F(Karaoke, TheEchoLevelIsReportedWhenTheDragEnds) {
  Set(kMic, u"Enable_MICECHO", u"1");
  Open(u"MicInKaraoke");
  handler_->OnValueChanged(u"EchoLevel", 12.5f, FALSE);
  handler_->OnValueChanged(u"EchoLevel", 30.9f, TRUE);
  EXPECT_EQ(Events(), (Lines{"MICECHO_Level=12", "MICECHO_Level=30", "report MICECHO_Level 0"}));
  Click(u"BtnMEReset");
  EXPECT_EQ(Events(), Lines{"MICECHO_Level=0"});
  ExpectLooks({"EchoLevel pos 0"});
}

// A voice: written and reported even when the device refuses it (the report is kept as it is). A
// refused echo writes nothing else and leaves the voice changer on; both keys are still reported.
TEST_F(Karaoke, AVoiceIsReportedWhateverTheDeviceAnswers) {
  Set(kMic, u"Enable_MORPHEL", u"1");
  Open(u"MicInKaraoke");
  Click(u"BtnCartoon");
  EXPECT_EQ(Events(), (Lines{"Morphel_Selection=1", "report Morphel_Selection 0"}));
  Refuse(u"Morphel_Selection");
  Click(u"BtnWoman");
  EXPECT_EQ(Events(), (Lines{"Morphel_Selection refused", "report Morphel_Selection 0"}));
  Refuse(u"Enable_MICECHO");
  Click(u"BtnEnableMircophoneEffects");
  EXPECT_EQ(Events(), (Lines{"Enable_MICECHO refused", "report Enable_MORPHEL 1", "report Enable_MICECHO 1"}));
  ExpectLooks({"BtnEnableMircophoneEffects unchecked", "BtnEnableMorphel checked"});
}

// A voice the panel has no button for (another program's, the device takes 0 to 7) lights none, state
// and picture, as does one that cannot be read; a voice with a button lights it again.
TEST_F(Karaoke, AVoiceWithNoButtonOrThatCannotBeReadLightsNone) {
  Set(kMic, u"Enable_MORPHEL", u"1");
  Set(kMic, u"Morphel_Selection", u"0");
  Open(u"MicInKaraoke");
  ExpectLooks({"BtnMonster checked"});
  const Lines none = {"BtnMonster unchecked", "BtnCartoon unchecked", "BtnMan unchecked", "BtnWoman unchecked"};
  const struct {
    const char* what;
    const char16_t* voice;
    bool unreadable;
    Lines looks;
  } rows[] = {
      {"the device's highest voice", u"7", false, none},
      {"a voice with a button", u"1", false, {"BtnCartoon checked", "BtnMonster unchecked"}},
      {"a voice that cannot be read", u"2", true, none},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Set(kMic, u"Morphel_Selection", row.voice);
    if (row.unreadable) Refuse(u"Morphel_Selection", simql::Access::Reads);
    Reread();
    ExpectLooks(row.looks);
    simql::ClearFaults();
  }
  // Drawn as the panel shown anew draws it.
  Set(kMic, u"Morphel_Selection", u"4");
  Reread();
  const wgdi::Picture changed = Frame();
  Open(u"MicInKaraoke");
  EXPECT_TRUE(Frame().pixels == changed.pixels);
}

// A microphone with the voice changer only: the echo section is hidden and the voice changer takes
// its place; on a microphone with both, the sections are back where the markup put them.
TEST_F(Karaoke, AVoiceOnlyMicrophoneMovesTheVoiceChangerUp) {
  Open(u"DesktopMicQuavMorphel");
  const RECT echo = RectOf("CanvasMicEcho");
  ExpectLooks({"CanvasMicEcho hidden", "CanvasMorphel shown", "MicEcho_Logo shown", "Morphel_Logo hidden"});
  const RECT moved = RectOf("CanvasMorphel");
  EXPECT_EQ(moved.top, echo.top);
  EXPECT_EQ(moved.left, echo.left);
  driver_->SelectCurrentDevice(u"MicInKaraoke");
  Reread();
  ExpectLooks({"CanvasMicEcho shown", "CanvasMorphel shown"});
  EXPECT_GT(RectOf("CanvasMorphel").top, RectOf("CanvasMicEcho").top);
  EXPECT_EQ(RectOf("CanvasMorphel").top - RectOf("CanvasMicEcho").top, 124);
}

}  // namespace effects_test::karaoke
