// The level effects: treble brilliance, dynamic bass, smart volume and voice clarity.

#include "TuningRig.h"
#include "effects/LevelEffectHandlers.h"

namespace effects_test::level {

using Lines = std::vector<std::string>;

constexpr std::int32_t kSpeaker = kEndpointSpeaker;
constexpr std::int32_t kHeadPhone = kEndpointHeadPhone;

// The tests share one pattern: device values are set from outside, a panel is opened or reread,
// the user acts, and then Events() and ExpectLooks() are compared. Open() and Reread() empty the
// event list at their end, so the events compared belong to the action alone.
class LevelEffects : public TuningRig {
 public:
  // Every parameter of the effects at its start-up value on the device, every effect on.
  void Defaults() {
    const struct {
      std::int32_t kind;
      const char16_t* key;
      const char16_t* value;
    } rows[] = {{kSpeaker, u"VIRTUALBASS_Level", u"5"},      {kSpeaker, u"VIRTUALBASS_CutOffFrequency", u"200"},
                {kSpeaker, u"AUDIOSHEENOR_LEVEL", u"7"},     {kSpeaker, u"ADAPTIVEVOLUME_LEVEL", u"70"},
                {kHeadPhone, u"VOICECLARITY_LEVEL", u"7"},   {kHeadPhone, u"VOICECLARITY_NOISESUPP_LEVEL", u"0"},
                {kSpeaker, u"Enable_VIRTUALBASS_LFX", u"1"}, {kSpeaker, u"Enable_AUDIOSHEENOR_LFX", u"1"},
                {kSpeaker, u"Enable_ADAPTIVEVOLUME_GFX", u"1"}, {kHeadPhone, u"Enable_ADAPTIVEVOLUME_GFX", u"1"},
                {kHeadPhone, u"Enable_VOICECLARITY_LFX", u"1"}};
    // The changes are made in one go and waited for once after the loop, where Set() would wait
    // after each row. Number() picks the first endpoint of the kind, so the speaker and headphone
    // copies of the smart volume switch are set separately.
    for (const auto& row : rows) ASSERT_TRUE(simql::ExternalChange(Number(row.kind), row.key, 0, row.value));
    simql::WaitForEvents();
  }
  // The text confirmed in the box with Enter, as the box reports it.
  void Enter(const char16_t* box, const std::u16string& text) {
    // The text goes into the box first because the real box would already hold it when Enter is
    // reported. A later look at the box then proves that the handler replaced it: after "05" the
    // box must read "5".
    if (auto* control = dynamic_cast<IxSkinTextBox*>(Find(Narrow(box)))) control->SetText(text, FALSE);
    handler_->OnEnter(box, text);
  }
};

// The parser is a free function, so this test needs no rig, window or device. Reading stops at the
// first character that is no digit, so "\t+12abc" gives 12, while in "- 3" the blank after the
// sign ends it at 0. Numbers too large for 32 bits stop at the nearest limit instead of wrapping.
TEST(TypedNumbers, ReadAsTheDigitsAfterBlanksAndASign) {
  const struct {
    const char16_t* text;
    std::int32_t value;
  } rows[] = {{u"7", 7},   {u"  7", 7},       {u"\t+12abc", 12},        {u"-1", -1},
              {u"", 0},    {u"abc", 0},       {u"05", 5},               {u"99999999999", 2147483647},
              {u"- 3", 0}, {u"-99999999999", -2147483647 - 1}};
  for (const auto& row : rows) EXPECT_EQ(effects::ParseTypedNumber(row.text), row.value) << Narrow(row.text);
}

// Typed entries per box: the range message (untranslated) and the stored value back, or the write.
TEST_F(LevelEffects, TypedEntriesAreCheckedAgainstTheirBoxsRange) {
  // The expected title is looked up by its text key, unlike the message itself, which the rows
  // spell out literally.
  const std::string caption = Text(u"ml_Message_Caption");
  // Text without digits counts as 0, so an empty entry is written as level 0 where the range
  // starts at 0, but is rejected for the frequency, which starts at 100. "12abc" is read as 12 and
  // fails against 10. An entry equal to the stored value, such as "05" over 5, writes nothing and
  // is only shown tidied. Brilliance shows the device value less 4: typing 6 writes 10 and typing
  // 1 writes 5, while a clarity entry of 0 is written as 0, not 4.
  const struct {
    const char16_t* panel;
    const char16_t* box;
    const char16_t* text;
    Lines events;
    std::string shown;
  } rows[] = {
      {u"SpeakerQuavDynamicBass", u"LevelTextBox", u"-1", {"message Please input 0 -- 10"}, "5"},
      {u"SpeakerQuavDynamicBass", u"LevelTextBox", u"12abc", {"message Please input 0 -- 10"}, "5"},
      {u"SpeakerQuavDynamicBass", u"LevelTextBox", u"  7", {"VIRTUALBASS_Level=7", "report VIRTUALBASS_Level 0"}, "7"},
      {u"SpeakerQuavDynamicBass", u"LevelTextBox", u"05", {}, "5"},
      {u"SpeakerQuavDynamicBass", u"LevelTextBox", u"", {"VIRTUALBASS_Level=0", "report VIRTUALBASS_Level 0"}, "0"},
      {u"SpeakerQuavDynamicBass", u"FrequencyTextBox", u"99", {"message Please input 100 -- 400"}, "200"},
      {u"SpeakerQuavDynamicBass", u"FrequencyTextBox", u"400",
       {"VIRTUALBASS_CutOffFrequency=400", "report VIRTUALBASS_CutOffFrequency 0"}, "400"},
      {u"SpeakerQuavDynamicBass", u"FrequencyTextBox", u"401", {"message Please input 100 -- 400"}, "200"},
      {u"SpeakerQuavDynamicBass", u"FrequencyTextBox", u"", {"message Please input 100 -- 400"}, "200"},
      {u"SpeakerQuavAudioSheenor", u"LevelTextBox", u"-1", {"message Please input 0 -- 6"}, "3"},
      {u"SpeakerQuavAudioSheenor", u"LevelTextBox", u"  6", {"AUDIOSHEENOR_LEVEL=10", "report AUDIOSHEENOR_LEVEL 0"}, "6"},
      {u"SpeakerQuavAudioSheenor", u"LevelTextBox", u"1", {"AUDIOSHEENOR_LEVEL=5", "report AUDIOSHEENOR_LEVEL 0"}, "1"},
      {u"SpeakerQuavAudioSheenor", u"LevelTextBox", u"7", {"message Please input 0 -- 6"}, "3"},
      {u"SpeakerQuavSmartVolume", u"LevelTextBox", u"101", {"message Please input 0 -- 100"}, "70"},
      {u"SpeakerQuavSmartVolume", u"LevelTextBox", u"070", {}, "70"},
      {u"HeadPhoneQuavVoiceClarity", u"SuppLevelTextBox", u"21", {"message Please input 0 -- 20"}, "0"},
      {u"HeadPhoneQuavVoiceClarity", u"SuppLevelTextBox", u"20",
       {"VOICECLARITY_NOISESUPP_LEVEL=20", "report VOICECLARITY_NOISESUPP_LEVEL 0"}, "20"},
      {u"HeadPhoneQuavVoiceClarity", u"LevelTextBox", u"0", {"VOICECLARITY_LEVEL=0", "report VOICECLARITY_LEVEL 0"}, "0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.panel) + " " + Narrow(row.box) + " '" + Narrow(row.text) + "'");
    // Each row needs the start-up values again, since an earlier row may have written to the same
    // key: "  7" leaves the bass level at 7, and "05" two rows or fewer later expects 5. Setting
    // them before Open() lets the new panel load them.
    Defaults();
    Open(row.panel);
    Enter(row.box, row.text);
    EXPECT_EQ(Events(), row.events);
    ExpectLooks({Narrow(row.box) + " text " + row.shown});
    // A taken write gives two events, the write and its report, and an unchanged value gives none,
    // so a single event marks a row that showed a message.
    if (row.events.size() == 1) {
      EXPECT_EQ(types_.back(), static_cast<int>(MB_ICONINFORMATION));
      EXPECT_EQ(titles_.back(), caption);
    }
  }
}

// Brilliance and clarity: device 0 to 4 shows 0, 7 shows 3, 10 shows 6, a negative level 0.
TEST_F(LevelEffects, MappedLevelsShowFromTheirDeviceValue) {
  Open(u"SpeakerQuavAudioSheenor");
  // Above 4 the shown level is the device value less 4, and both the box and the slider must agree
  // on it. The values 0 and 4 both show 0, so the shown level alone does not tell which one the
  // device holds.
  const struct {
    const char16_t* device;
    std::string shown;
  } rows[] = {{u"0", "0"}, {u"4", "0"}, {u"5", "1"}, {u"7", "3"}, {u"10", "6"}};
  for (const auto& row : rows) {
    Set(kSpeaker, u"AUDIOSHEENOR_LEVEL", row.device);
    Reread();
    ExpectLooks({"LevelTextBox text " + row.shown, "SheenorLevel pos " + row.shown});
  }
}

// A device whose smart-volume level can go below 0 (its own range on the speakers).
class NegativeLevel : public LevelEffects {
 public:
  // SetUp() calls this before it obtains the driver instance, so the changed range is in place
  // from the start. The fixture is installed first only to get its state as text, which is then
  // edited and installed again.
  void Install() override {
    simql::Install(Fixture());
    std::string state = simql::StateText();
    const std::string line = "value ADAPTIVEVOLUME_LEVEL 0 70\n";  // the speakers' come first
    // find() returns the first match, which is what selects the speakers' entry, and the assertion
    // stops the edit if the fixture's text no longer holds this exact line.
    const std::size_t at = state.find(line);
    ASSERT_NE(at, std::string::npos) << state;
    state.replace(at, line.size(), "limits ADAPTIVEVOLUME_LEVEL -100 100 1\nvalue ADAPTIVEVOLUME_LEVEL 0 -30\n");
    std::string error;
    ASSERT_TRUE(simql::InstallFromStateText(state, &error)) << error;
  }
};

// The device holds -30 here, and both the box and the slider show the bottom of their range
// instead.
TEST_F(NegativeLevel, ShowsAsZero) {
  Open(u"SpeakerQuavSmartVolume");
  ExpectLooks({"LevelTextBox text 0", "VolumeLevel pos 0"});
}

TEST_F(LevelEffects, ResetsWriteOnlyWhatDiffers) {
  Defaults();
  Open(u"HeadPhoneQuavVoiceClarity");
  // The device already holds 7, the reset value, so this click must cause no write.
  Click(u"ResetVoiceLevel");
  EXPECT_EQ(Events(), Lines{});
  // The slider position is cut to a whole number before mapping: 5.9 becomes 5 and is written as 5
  // + 4 = 9. The reset then differs from the stored value and writes 7, shown as 3.
  Slide(u"VoiceClarityLevel", 5.9f);
  EXPECT_EQ(Events(), (Lines{"VOICECLARITY_LEVEL=9", "report VOICECLARITY_LEVEL 0"}));
  ExpectLooks({"LevelTextBox text 5"});
  Click(u"ResetVoiceLevel");
  EXPECT_EQ(Events(), (Lines{"VOICECLARITY_LEVEL=7", "report VOICECLARITY_LEVEL 0"}));
  ExpectLooks({"LevelTextBox text 3", "VoiceClarityLevel pos 3"});
  // A slide is written without comparing, unlike a reset or a typed entry: 0.5 is cut to 0 and
  // sent although the device already holds 0.
  Slide(u"SuppLevel", 0.5f);
  EXPECT_EQ(Events(), (Lines{"VOICECLARITY_NOISESUPP_LEVEL=0", "report VOICECLARITY_NOISESUPP_LEVEL 0"}));
}

// Dynamic bass on writes its mode after the switch, once the device took it; off writes the switch
// alone. A refused switch writes nothing more and keeps the stored state, so the next click tries the
// same again.
TEST_F(LevelEffects, DynamicBassSetsItsModeWhenSwitchedOn) {
  Open(u"SpeakerQuavDynamicBass");
  EXPECT_EQ(handler_->GetName(), u"");
  Click(u"BtnEnableDynamicBass");
  // The mode comes after the switch's report and has no report of its own.
  EXPECT_EQ(Events(), (Lines{"Enable_VIRTUALBASS_LFX=1", "report Enable_VIRTUALBASS_LFX 1", "VIRTUALBASS_Mode=1"}));
  ExpectLooks({"BtnEnableDynamicBass checked", "MainContent enabled", "DynamicBass_Logo enabled"});
  Click(u"BtnEnableDynamicBass");
  EXPECT_EQ(Events(), (Lines{"Enable_VIRTUALBASS_LFX=0", "report Enable_VIRTUALBASS_LFX 1"}));
  Refuse(u"Enable_VIRTUALBASS_LFX");
  // Two clicks are needed: a panel that had kept the refused state would treat the second as
  // switching off.
  for (int click = 0; click < 2; ++click) {
    Click(u"BtnEnableDynamicBass");
    EXPECT_EQ(Events(), (Lines{"Enable_VIRTUALBASS_LFX refused"}));
  }
  EXPECT_EQ(dynamic_cast<IQuavDynamicBassHandler*>(handler_)->Reserved(1), 0);
}

TEST_F(LevelEffects, SmartVolumeShowsAnyModeButZeroAsTheSecond) {
  Defaults();
  // Mode 2 has no entry of its own in the list, so it shows as index 1; choosing index 0 writes 0
  // directly.
  Set(kHeadPhone, u"ADAPTIVEVOLUME_MODE", u"2");
  Open(u"HeadPhoneQuavSmartVolume");
  ExpectLooks({"Mode sel 1"});
  Choose(u"Mode", 0);
  EXPECT_EQ(Events(), (Lines{"ADAPTIVEVOLUME_MODE=0", "report ADAPTIVEVOLUME_MODE 0"}));
}

// Leaving a box after typing without Enter puts the stored value back; a refused entry likewise.
TEST_F(LevelEffects, LeavingABoxShowsTheStoredValue) {
  Open(u"SpeakerQuavDynamicBass");
  auto* box = dynamic_cast<IxSkinTextBox*>(Find("FrequencyTextBox"));
  ASSERT_NE(box, nullptr);
  box->SetText(u"250", FALSE);
  // 250 lies within 100 to 400, so it is dropped because Enter was never pressed, not because of
  // its range.
  handler_->OnKillFocus(u"FrequencyTextBox", u"250");
  ExpectLooks({"FrequencyTextBox text 200"});
  // A refused entry shows the device's value once the write settles.
  Refuse(u"VIRTUALBASS_CutOffFrequency");
  // 300 passes the range check and reaches the device, so the refusal comes from the library and
  // no message appears among the events.
  Enter(u"FrequencyTextBox", u"300");
  EXPECT_EQ(Events(), Lines{"VIRTUALBASS_CutOffFrequency refused"});
  ExpectLooks({"FrequencyTextBox text 200", "CutoffFrequency pos 200"});
  // Leaving the box afterwards must still give 200, which shows that the refused 300 was not kept
  // as the stored value.
  handler_->OnKillFocus(u"FrequencyTextBox", u"200");
  ExpectLooks({"FrequencyTextBox text 200", "CutoffFrequency pos 200"});
}

}  // namespace effects_test::level
