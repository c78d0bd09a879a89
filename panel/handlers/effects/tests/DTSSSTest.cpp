// The DTS Surround Sensation panel on the effects machine's speakers.

#include <functional>

#include "EffectRig.h"
#include "effects/DTSSSHandler.h"

namespace effects_test::dts {

// Checks the DTS panel in both directions: clicks and slider moves must give the right key writes,
// reports and control looks, and a refresh must show what the device holds. The table tests share
// one open panel, so each row first resets the device keys and then sets its own differences. Two
// further tests cover refused writes and the codes that setters and slider changes return.
constexpr std::int32_t kSpeaker = kEndpointSpeaker;

class DTSSS : public EffectRig {
 public:
  void SetKeys(const std::vector<std::pair<const char16_t*, const char16_t*>>& values) {
    for (const auto& [key, value] : values) Set(kSpeaker, key, value);
  }
  // Every key of the effect at its first value, the Dolby effect off.
  void Reset() {
    // Two channels keep the main content visible; with eight the panel shows its warning instead.
    // GFSControl and Enable_VELDAN_HPSPK_LFX are not reset here, so they keep what an earlier row
    // wrote.
    SetKeys({{u"Enable_SURRSENS_LFX", u"0"},
             {u"Enable_SURRSENS_USEHP", u"0"},
             {u"SURRSENS_CONTENTTYPE", u"0"},
             {u"SURRSENS_EXPFACTOR", u"50"},
             {u"SURRSENS_SPEAKERANGLE", u"5"},
             {u"SURRSENS_MIXLFE", u"0"},
             {u"ENABLE_SURRSENS_DIALOGCLARITY", u"0"},
             {u"SURRSENS_DIALOGCLARITY_GAIN", u"50"},
             {u"Enable_DHDVS_LFX", u"0"},
             {u"DevChannelNumControl", u"2"}});
  }
  // Needs an open panel, since it dereferences the handler. The cast is to a reference, so a
  // handler of another type throws std::bad_cast rather than giving null.
  IDTSSSHandler& Feature() { return dynamic_cast<IDTSSSHandler&>(*handler_); }
};

TEST_F(DTSSS, ClicksAndSlidersWriteReportAndUpdateThePanel) {
  struct Row {
    const char* what;
    std::vector<std::pair<const char16_t*, const char16_t*>> setup;
    // The action receives the fixture when the row runs, so the table can be built before the
    // panel is opened.
    std::function<void(DTSSS&)> action;
    std::vector<std::string> events;
    std::vector<std::string> looks;
  };
  // The inner lambda copies the name pointer because it outlives the call that made it; the string
  // literals it points to last for the whole program.
  const auto click = [](const char16_t* name) { return [name](DTSSS& t) { t.Click(name); }; };
  const auto slide = [](const char16_t* name, float value) { return [=](DTSSS& t) { t.Slide(name, value); }; };
  // In the first row the effect's own switch is written first but reported last, after the writes
  // and reports for Dolby and the spatialiser. The number in a report is not the value written:
  // switching off reports 1, and an angle of 12 reports 0. Slider values lose their fraction
  // instead of being rounded, so 77.99 gives 77 and 0.5 gives 0. The slider rows run with the
  // effect off and still write.
  const Row rows[] = {
      {"on, with Dolby on: Dolby and the spatialiser go off first",
       {{u"Enable_DHDVS_LFX", u"1"}},
       click(u"EnableDTSSS"),
       {"Enable_SURRSENS_LFX=1", "Enable_DHDVS_LFX=0", "report Enable_DHDVS_LFX 1", "Enable_VELDAN_HPSPK_LFX=0",
        "GFSControl=0", "report Enable_VELDAN_HPSPK_LFX 1", "report Enable_SURRSENS_LFX 1"},
       {"EnableDTSSS checked", "CanvasEnableDTSSS enabled"}},
      {"off: only the switch",
       {{u"Enable_SURRSENS_LFX", u"1"}},
       click(u"EnableDTSSS"),
       {"Enable_SURRSENS_LFX=0", "report Enable_SURRSENS_LFX 1"},
       {"EnableDTSSS unchecked", "CanvasEnableDTSSS disabled"}},
      {"headphones: the speaker-only sections grey",
       {{u"Enable_SURRSENS_LFX", u"1"}},
       click(u"ModeHeadphone"),
       {"Enable_SURRSENS_USEHP=1", "report Enable_SURRSENS_USEHP 0"},
       {"ModeHeadphone checked", "DiagramHeadphone shown", "DiagramSpeaker hidden", "CanvasExpanFactor disabled",
        "CanvasSpeakerAngle disabled"}},
      {"back to speakers",
       {{u"Enable_SURRSENS_LFX", u"1"}, {u"Enable_SURRSENS_USEHP", u"1"}},
       click(u"ModeSpeaker"),
       {"Enable_SURRSENS_USEHP=0", "report Enable_SURRSENS_USEHP 0"},
       {"ModeSpeaker checked", "DiagramSpeaker shown", "DiagramHeadphone hidden", "CanvasExpanFactor enabled",
        "CanvasSpeakerAngle enabled"}},
      {"music", {{u"Enable_SURRSENS_LFX", u"1"}}, click(u"ContentTypeMusic"),
       {"SURRSENS_CONTENTTYPE=1", "report SURRSENS_CONTENTTYPE 0"}, {"ContentTypeMusic checked"}},
      {"the LFE mixed in", {{u"Enable_SURRSENS_LFX", u"1"}}, click(u"MixLFEChanneltoOutput"),
       {"SURRSENS_MIXLFE=1", "report SURRSENS_MIXLFE 0"}, {"MixLFEChanneltoOutput checked"}},
      {"dialog clarity unticked: its gain greys",
       {{u"Enable_SURRSENS_LFX", u"1"}, {u"ENABLE_SURRSENS_DIALOGCLARITY", u"1"}},
       click(u"DTSVoiceClarity"),
       {"ENABLE_SURRSENS_DIALOGCLARITY=0", "report ENABLE_SURRSENS_DIALOGCLARITY 0"},
       {"DTSVoiceClarity unchecked", "CanvasDTSVoiceClarityGain disabled"}},
      {"a speaker angle of 12.9 is 12", {}, slide(u"PhysicalSpeakerAngle", 12.9f),
       {"SURRSENS_SPEAKERANGLE=12", "report SURRSENS_SPEAKERANGLE 0"}, {}},
      {"an expansion of 77.99 is 77", {}, slide(u"SoundStageExpansionFactor", 77.99f),
       {"SURRSENS_EXPFACTOR=77", "report SURRSENS_EXPFACTOR 0"}, {}},
      {"a gain of 0.5 is 0", {}, slide(u"DTSVoiceClarityGain", 0.5f),
       {"SURRSENS_DIALOGCLARITY_GAIN=0", "report SURRSENS_DIALOGCLARITY_GAIN 0"}, {}},
  };
  Open(u"SpeakerDTSSS");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The order matters: the reset removes what the row before wrote, such as the
    // SURRSENS_CONTENTTYPE of 1 left by "music", and the row's own keys then override the
    // defaults. The reread comes last so that the action starts from both.
    Reset();
    SetKeys(row.setup);
    Reread();
    row.action(*this);
    EXPECT_EQ(Events(), row.events);
    ExpectLooks(row.looks);
  }
}

// A parameter the device refuses is reported all the same (kept as made: the main handler reads it
// back); a refused switch or clarity reports nothing. Every refused control shows the device's value
// again.
TEST_F(DTSSS, RefusedWrites) {
  Reset();
  // The effect is on before the panel opens, so the refused click below is an attempt to switch it
  // off, and a checked box afterwards shows that the panel went back to the device's state.
  Set(kSpeaker, u"Enable_SURRSENS_LFX", u"1");
  Open(u"SpeakerDTSSS");
  Refuse(u"SURRSENS_CONTENTTYPE");
  Refuse(u"Enable_SURRSENS_LFX");
  Refuse(u"ENABLE_SURRSENS_DIALOGCLARITY");
  Click(u"ContentTypeMusic");
  Click(u"EnableDTSSS");
  Click(u"DTSVoiceClarity");
  // The events follow the order of the clicks, not that of the refusals set up above. Only the
  // content type has a report after its refusal.
  EXPECT_EQ(Events(), (std::vector<std::string>{"SURRSENS_CONTENTTYPE refused", "report SURRSENS_CONTENTTYPE 0",
                                                "Enable_SURRSENS_LFX refused", "ENABLE_SURRSENS_DIALOGCLARITY refused"}));
  // Every control shows the device's state again.
  ExpectLooks({"EnableDTSSS checked", "CanvasEnableDTSSS enabled", "ContentTypeMovie checked",
               "ContentTypeMusic unchecked", "DTSVoiceClarity unchecked", "CanvasDTSVoiceClarityGain disabled"});
  EXPECT_EQ(Value(kSpeaker, u"Enable_SURRSENS_LFX"), "1");
}

// The setters answer the device's code, 0 when written; so does a slider's report.
TEST_F(DTSSS, SettersAnswerTheDeviceCode) {
  Reset();
  Open(u"SpeakerDTSSS");
  EXPECT_EQ(Feature().SetSpeakerAngle(20), 0);
  // The refused 31 must leave the earlier 20 in place, which the getter confirms on the next line.
  EXPECT_EQ(Feature().SetSpeakerAngle(31), simql::kErrOutOfRange);
  EXPECT_EQ(Feature().GetSpeakerAngle(), 20);
  EXPECT_EQ(handler_->OnValueChanged(u"PhysicalSpeakerAngle", 25.0f, FALSE), 0);
  EXPECT_EQ(handler_->OnValueChanged(u"PhysicalSpeakerAngle", 40.0f, FALSE), simql::kErrOutOfRange);
  // An unknown slider answers FALSE, which is the same number as the 0 of a successful write, so
  // the return value alone cannot tell the two apart.
  EXPECT_EQ(handler_->OnValueChanged(u"NoSuchSlider", 1.0f, TRUE), FALSE);
  // The setter accepts 7 and the device ends up holding 1, so the number is turned into a switch
  // value before it is stored.
  EXPECT_EQ(Feature().SetMixLFE(7), 0);
  EXPECT_EQ(Value(kSpeaker, u"SURRSENS_MIXLFE"), "1");
}

TEST_F(DTSSS, RefreshShowsTheDevicesState) {
  struct Row {
    const char* what;
    std::vector<std::pair<const char16_t*, const char16_t*>> values;
    std::vector<std::string> looks;
  };
  // Headphone mode greys the expansion and speaker angle sections on its own account, while the
  // effect's switch greys CanvasEnableDTSSS. The second row has both conditions at once.
  const Row rows[] = {
      {"every value",
       {{u"Enable_SURRSENS_LFX", u"1"},
        {u"SURRSENS_CONTENTTYPE", u"1"},
        {u"ENABLE_SURRSENS_DIALOGCLARITY", u"1"},
        {u"SURRSENS_MIXLFE", u"1"},
        {u"SURRSENS_DIALOGCLARITY_GAIN", u"40"},
        {u"SURRSENS_EXPFACTOR", u"60"},
        {u"SURRSENS_SPEAKERANGLE", u"20"}},
       {"WarningContent hidden", "MainContent shown", "EnableDTSSS checked", "CanvasEnableDTSSS enabled",
        "ModeSpeaker checked", "ModeHeadphone unchecked", "DiagramSpeaker shown", "DiagramHeadphone hidden",
        "CanvasExpanFactor enabled", "ContentTypeMusic checked", "ContentTypeMovie unchecked", "DTSVoiceClarity checked",
        "CanvasDTSVoiceClarityGain enabled", "MixLFEChanneltoOutput checked", "DTSVoiceClarityGain pos 40",
        "SoundStageExpansionFactor pos 60", "PhysicalSpeakerAngle pos 20"}},
      {"headphones, effect off",
       {{u"Enable_SURRSENS_USEHP", u"1"}},
       {"EnableDTSSS unchecked", "CanvasEnableDTSSS disabled", "ModeHeadphone checked", "DiagramHeadphone shown",
        "DiagramSpeaker hidden", "CanvasExpanFactor disabled", "CanvasSpeakerAngle disabled",
        "CanvasDTSVoiceClarityGain disabled"}},
      {"eight channels: the warning, and no key of the effect is read",
       {{u"DevChannelNumControl", u"8"}},
       {"WarningContent shown", "MainContent hidden"}},
  };
  Open(u"SpeakerDTSSS");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Reset();
    SetKeys(row.values);
    // Emptied after the keys are set, so that the entries searched below come from the refresh
    // alone.
    simql::ClearLog();
    handler_->Refresh();
    ExpectLooks(row.looks);
    bool readEffectKey = false;
    // Looks for the part that the effect's key names share, which finds Enable_SURRSENS_LFX and
    // ENABLE_SURRSENS_DIALOGCLARITY as well as SURRSENS_MIXLFE. One match is enough to set the
    // flag.
    for (const simql::LogEntry& entry : simql::Log())
      readEffectKey |= entry.key.find(u"SURRSENS") != std::u16string::npos;
    // The expectation comes from the row's first look: a row that expects the warning must list
    // "WarningContent shown" first, and no row may have an empty list. The eight-channel row
    // therefore expects no effect key in the log, the other two at least one.
    EXPECT_EQ(readEffectKey, row.looks.front() != "WarningContent shown");
  }
}

}  // namespace effects_test::dts
