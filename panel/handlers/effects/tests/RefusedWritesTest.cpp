// A write the device refuses never leaves a control showing what the device did not take: once the
// write settles, the switch, the radio buttons or list, the slider and the number box show the device's
// value again, and a rival effect goes off only when the effect's own switch was taken.

#include <algorithm>
#include <functional>

#include "EffectRig.h"
#include "skin/SkinSlider.h"
#include "skin/SkinTextBox.h"

namespace effects_test::refused {

// Runs one refused write per table row and checks that the panel falls back to the value the
// device kept. Run puts the starting values on the device, opens the panel, makes one key refuse
// and performs the user's action. The events must contain that refusal, and then the controls and
// any listed device values are compared. Rows of one table share a fixture, so each states the
// values it relies on.
constexpr std::int32_t kSpeaker = kEndpointSpeaker, kHeadPhone = kEndpointHeadPhone, kSPDIFOut = kEndpointSPDIFOut,
                       kMicIn = kEndpointMicIn, kDesktopMic = kEndpointDesktopMic;

using Values = std::vector<std::pair<const char16_t*, const char16_t*>>;

class RefusedWrites : public EffectRig {
 public:
  // One refused action on a panel: the device's values before, the key it refuses, what the user does,
  // what the panel then shows and the device's values afterwards (untouched rivals among them).
  struct Row {
    const char* what;
    // The values before and after are set and read on this endpoint, so it has to be the one the
    // panel's name starts with: with kSpeaker, a HeadPhone panel would show values the row never
    // set.
    std::int32_t kind;
    const char16_t* panel;
    Values before;
    const char16_t* refused;
    std::function<void(RefusedWrites&)> action;
    std::vector<std::string> looks;
    // Empty when the looks alone settle the row; no device value is compared then.
    Values after;
  };

  // A row passes only if its write was really tried and refused. The looks alone would not prove
  // that, since a click that wrote nothing would also leave an unchecked switch unchecked.
  void Run(const Row& row) {
    SCOPED_TRACE(row.what);
    // The refusal of the row before is still in force and would otherwise reach into this one, for
    // instance where two rows in succession use Enable_MICECHO.
    simql::ClearFaults();
    for (const auto& [key, value] : row.before) Set(row.kind, key, value);
    Open(row.panel);
    // Comes after Open, so that the panel starts from the device's values and the refusal meets
    // the user's action.
    Refuse(row.refused);
    row.action(*this);
    const std::vector<std::string> events = Events();
    const std::string key = Narrow(row.refused);
    // Looks for the refusal anywhere in the events, since an action may log others around it. The
    // whole key is compared, or the key followed by a bracket, so that a refused EQ_Slider10 is
    // not taken for EQ_Slider1. With position 0, rfind matches at the start of the text and
    // nowhere else.
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](const std::string& event) {
      return event.ends_with(" refused") && (event == key + " refused" || event.rfind(key + "[", 0) == 0);
    }));
    ExpectLooks(row.looks);
    for (const auto& [key, value] : row.after) EXPECT_EQ(Value(row.kind, key), Narrow(value)) << Narrow(key);
  }
  // The lambda keeps the pointer, not a copy of the text, so the name has to outlive the row; the
  // string literals in the tables do.
  static std::function<void(RefusedWrites&)> Clicks(const char16_t* name) {
    return [name](RefusedWrites& rig) { rig.Click(name); };
  }
  // The slider dragged there: it moves, then reports the position.
  static std::function<void(RefusedWrites&)> Slides(const char16_t* name, float position) {
    return [name, position](RefusedWrites& rig) {
      // The slider is moved first because the refusal has to undo something. With BassLevel stored
      // as 5 and dragged to 8, the final position 5 proves that it was put back; had it stayed at
      // 5 throughout, it would prove nothing.
      if (auto* slider = dynamic_cast<IxSkinSlider*>(rig.Find(Narrow(name)))) slider->SetPos(position, FALSE);
      rig.Slide(name, position);
    };
  }
};

// Switched on or off, the refused switch shows the device's state again (and the sections it enables
// with it), so that the next click acts on what the device holds.
TEST_F(RefusedWrites, ARefusedSwitchShowsTheDevicesState) {
  // The rows cover both directions: a refused switch-on must end unchecked, a refused switch-off
  // checked. Where a section depends on the switch, it is often checked too, since it could follow
  // the click and not come back. DevChannelNumControl is set again where it matters, because the
  // speaker keeps the 6 of the Neo:PC row until the DTS row sets 2.
  const Row rows[] = {
      {"dynamic bass switched on", kSpeaker, u"SpeakerQuavDynamicBass", {{u"Enable_VIRTUALBASS_LFX", u"0"}},
       u"Enable_VIRTUALBASS_LFX", Clicks(u"BtnEnableDynamicBass"),
       {"BtnEnableDynamicBass unchecked", "MainContent disabled"}, {{u"Enable_VIRTUALBASS_LFX", u"0"}}},
      {"smart volume switched off", kSpeaker, u"SpeakerQuavSmartVolume", {{u"Enable_ADAPTIVEVOLUME_GFX", u"1"}},
       u"Enable_ADAPTIVEVOLUME_GFX", Clicks(u"BtnEnableSmartVol"), {"BtnEnableSmartVol checked", "MainContent enabled"},
       {{u"Enable_ADAPTIVEVOLUME_GFX", u"1"}}},
      {"treble brilliance switched on", kSpeaker, u"SpeakerQuavAudioSheenor", {{u"Enable_AUDIOSHEENOR_LFX", u"0"}},
       u"Enable_AUDIOSHEENOR_LFX", Clicks(u"BtnEnableAudioSheenor"), {"BtnEnableAudioSheenor unchecked"}, {}},
      {"voice clarity switched off", kHeadPhone, u"HeadPhoneQuavVoiceClarity", {{u"Enable_VOICECLARITY_LFX", u"1"}},
       u"Enable_VOICECLARITY_LFX", Clicks(u"BtnEnableVoiceClarity"), {"BtnEnableVoiceClarity checked"}, {}},
      {"bass management switched on", kSpeaker, u"SpeakerGravelo", {{u"Enable_BM_GFX", u"0"}}, u"Enable_BM_GFX",
       Clicks(u"BtnEnableGravelo"), {"BtnEnableGravelo unchecked", "MainContent disabled"}, {}},
      {"Pro Logic IIx switched on: Neo:PC and channel copy stay on", kSpeaker, u"SpeakerDolbyPLIIx",
       {{u"DevChannelNumControl", u"6"}, {u"Enable_PLIIX_LFX", u"0"}, {u"Enable_NEOPC_LFX", u"1"},
        {u"Enable_Channel_COPY_LFX", u"1"}},
       u"Enable_PLIIX_LFX", Clicks(u"BtnEnableDolby_PLIIx"), {"BtnEnableDolby_PLIIx unchecked", "BtnMusicMode disabled"},
       {{u"Enable_NEOPC_LFX", u"1"}, {u"Enable_Channel_COPY_LFX", u"1"}}},
      {"Neo:PC switched off", kSpeaker, u"SpeakerDTSNeoPC", {{u"DevChannelNumControl", u"6"}, {u"Enable_NEOPC_LFX", u"1"}},
       u"Enable_NEOPC_LFX", Clicks(u"BtnEnableDTSNeoPC"), {"BtnEnableDTSNeoPC checked", "BtnMusicMode enabled"}, {}},
      {"DTS Surround Sensation switched off", kSpeaker, u"SpeakerDTSSS", {{u"DevChannelNumControl", u"2"}, {u"Enable_SURRSENS_LFX", u"1"}},
       u"Enable_SURRSENS_LFX", Clicks(u"EnableDTSSS"), {"EnableDTSSS checked", "CanvasEnableDTSSS enabled"}, {}},
      {"Dolby headphone switched off", kSpeaker, u"SpeakerDolbyHPVS",
       {{u"DevChannelNumControl", u"2"}, {u"Enable_DHDVS_LFX", u"1"}}, u"Enable_DHDVS_LFX",
       Clicks(u"BtnEnableDolbySurroundEffect"), {"BtnEnableDolbySurroundEffect checked", "BtnEnableHP enabled"}, {}},
      {"environment switched off", kSPDIFOut, u"SPDIFOutEM", {{u"Enable_RFX_GFX", u"1"}}, u"Enable_RFX_GFX",
       Clicks(u"BtnEnableEM"), {"BtnEnableEM checked", "EffectList enabled"}, {}},
      {"echo switched off", kMicIn, u"MicInKaraoke", {{u"Enable_MICECHO", u"1"}, {u"Enable_MORPHEL", u"0"}},
       u"Enable_MICECHO", Clicks(u"BtnEnableMircophoneEffects"), {"BtnEnableMircophoneEffects checked", "EchoLevel enabled"},
       {}},
      {"echo switched on: the voice changer stays on", kMicIn, u"MicInKaraoke",
       {{u"Enable_MICECHO", u"0"}, {u"Enable_MORPHEL", u"1"}}, u"Enable_MICECHO", Clicks(u"BtnEnableMircophoneEffects"),
       {"BtnEnableMircophoneEffects unchecked", "BtnEnableMorphel checked", "BtnMonster enabled"},
       {{u"Enable_MORPHEL", u"1"}}},
      {"voice changer switched on: the echo stays on", kMicIn, u"MicInKaraoke",
       {{u"Enable_MICECHO", u"1"}, {u"Enable_MORPHEL", u"0"}}, u"Enable_MORPHEL", Clicks(u"BtnEnableMorphel"),
       {"BtnEnableMorphel unchecked", "BtnEnableMircophoneEffects checked", "EchoLevel enabled"},
       {{u"Enable_MICECHO", u"1"}}},
      {"boost as a check box switched on", kDesktopMic, u"DesktopMicBoost", {{u"BoostControl", u"0"}}, u"BoostControl",
       Clicks(u"BtnEnableBoost"), {"BtnEnableBoost unchecked", "BoostValue text 0"}, {}},
  };
  for (const Row& row : rows) Run(row);
}

// A refused choice selects the device's radio button or list item again.
TEST_F(RefusedWrites, ARefusedChoiceSelectsTheDevicesAgain) {
  // The effect's own switch is on in each row, so the choice is what gets refused. For radio
  // buttons both the device's button and the clicked one are checked, because one could be
  // restored without the other: with Morphel_Selection at 1, clicking BtnWoman must end with
  // BtnCartoon checked and BtnWoman unchecked.
  const Row rows[] = {
      {"DTS content type", kSpeaker, u"SpeakerDTSSS",
       {{u"DevChannelNumControl", u"2"}, {u"Enable_SURRSENS_LFX", u"1"}, {u"SURRSENS_CONTENTTYPE", u"0"}}, u"SURRSENS_CONTENTTYPE",
       Clicks(u"ContentTypeMusic"), {"ContentTypeMovie checked", "ContentTypeMusic unchecked"}, {}},
      {"DTS output", kSpeaker, u"SpeakerDTSSS",
       {{u"DevChannelNumControl", u"2"}, {u"Enable_SURRSENS_LFX", u"1"}, {u"Enable_SURRSENS_USEHP", u"0"}}, u"Enable_SURRSENS_USEHP",
       Clicks(u"ModeHeadphone"), {"ModeSpeaker checked", "ModeHeadphone unchecked", "DiagramSpeaker shown"}, {}},
      {"DTS check boxes", kSpeaker, u"SpeakerDTSSS",
       {{u"DevChannelNumControl", u"2"}, {u"Enable_SURRSENS_LFX", u"1"}, {u"ENABLE_SURRSENS_DIALOGCLARITY", u"0"}},
       u"ENABLE_SURRSENS_DIALOGCLARITY", Clicks(u"DTSVoiceClarity"),
       {"DTSVoiceClarity unchecked", "CanvasDTSVoiceClarityGain disabled"}, {}},
      {"Pro Logic IIx panorama", kSpeaker, u"SpeakerDolbyPLIIx",
       {{u"DevChannelNumControl", u"6"}, {u"Enable_PLIIX_LFX", u"1"}, {u"PLIIX_MODE", u"1"}, {u"PLIIX_PANORAMA", u"0"}},
       u"PLIIX_PANORAMA", Clicks(u"BtnPanorama"), {"BtnPanorama unchecked"}, {}},
      {"smart volume mode", kSpeaker, u"SpeakerQuavSmartVolume",
       {{u"Enable_ADAPTIVEVOLUME_GFX", u"1"}, {u"ADAPTIVEVOLUME_MODE", u"0"}}, u"ADAPTIVEVOLUME_MODE",
       [](RefusedWrites& rig) { rig.Choose(u"Mode", 1); }, {"Mode sel 0"}, {}},
      {"voice changer preset", kMicIn, u"MicInKaraoke", {{u"Enable_MORPHEL", u"1"}, {u"Morphel_Selection", u"1"}},
       u"Morphel_Selection", Clicks(u"BtnWoman"), {"BtnCartoon checked", "BtnWoman unchecked"}, {}},
  };
  for (const Row& row : rows) Run(row);
}

// A refused slider position (or typed number) puts the slider and its number back on the device's value.
TEST_F(RefusedWrites, ARefusedLevelShowsTheDevicesAgain) {
  // The target differs from the stored value in every row, so a slider left where it was dragged
  // fails. Some panels use another scale than the device: a voice clarity level stored as 7 comes
  // back as 3, a bass management level of 12 as position 0 and a surround angle of 1 as position
  // 10. Others show the number as stored, such as the key shift level 4 after a drag to -6.
  const Row rows[] = {
      {"dynamic bass level", kSpeaker, u"SpeakerQuavDynamicBass",
       {{u"Enable_VIRTUALBASS_LFX", u"1"}, {u"VIRTUALBASS_Level", u"5"}}, u"VIRTUALBASS_Level", Slides(u"BassLevel", 8),
       {"BassLevel pos 5", "LevelTextBox text 5"}, {}},
      {"voice clarity level typed", kHeadPhone, u"HeadPhoneQuavVoiceClarity",
       {{u"Enable_VOICECLARITY_LFX", u"1"}, {u"VOICECLARITY_LEVEL", u"7"}}, u"VOICECLARITY_LEVEL",
       [](RefusedWrites& rig) {
         // Puts the typed text into the box first, so that it stands at 5 when Enter is handled
         // and the final 3 shows that the panel set it back.
         if (auto* box = dynamic_cast<IxSkinTextBox*>(rig.Find("LevelTextBox"))) box->SetText(u"5", FALSE);
         rig.handler_->OnEnter(u"LevelTextBox", u"5");
       },
       {"LevelTextBox text 3", "VoiceClarityLevel pos 3"}, {}},
      {"bass management level", kSpeaker, u"SpeakerGravelo", {{u"Enable_BM_GFX", u"1"}, {u"BM_Slider_BassLevel", u"12"}},
       u"BM_Slider_BassLevel", Slides(u"BassLevel", 5), {"BassLevel pos 0"}, {}},
      {"Pro Logic IIx dimension", kSpeaker, u"SpeakerDolbyPLIIx",
       {{u"DevChannelNumControl", u"6"}, {u"Enable_PLIIX_LFX", u"1"}, {u"PLIIX_MODE", u"1"}, {u"PLIIX_SLIDER_DIMENSION", u"7"}},
       u"PLIIX_SLIDER_DIMENSION", Slides(u"Dimension", 3), {"Dimension pos 7"}, {}},
      {"DTS speaker angle", kSpeaker, u"SpeakerDTSSS",
       {{u"DevChannelNumControl", u"2"}, {u"Enable_SURRSENS_LFX", u"1"}, {u"SURRSENS_SPEAKERANGLE", u"5"}}, u"SURRSENS_SPEAKERANGLE",
       Slides(u"PhysicalSpeakerAngle", 20), {"PhysicalSpeakerAngle pos 5"}, {}},
      {"echo level", kMicIn, u"MicInKaraoke", {{u"Enable_MICECHO", u"1"}, {u"MICECHO_Level", u"10"}}, u"MICECHO_Level",
       Slides(u"EchoLevel", 30), {"EchoLevel pos 10"}, {}},
      {"boost as a slider", kMicIn, u"MicInBoost", {{u"BoostControl", u"10"}}, u"BoostControl", Slides(u"Boost", 20),
       {"Boost pos 10", "BoostValue text 10"}, {}},
      {"equaliser band", kSpeaker, u"SpeakerEQ", {{u"Enable_EQ_GFX", u"1"}, {u"EQ_Slider3", u"5"}}, u"EQ_Slider3",
       Slides(u"Hz120", 12), {"Hz120 pos 5", "BtnUserDefine checked"}, {}},
      {"key shift level", kSpeaker, u"SpeakerKaraoke", {{u"Enable_KEYSHIFT_GFX", u"1"}, {u"KEYSHIFT_LEVEL", u"4"}},
       u"KEYSHIFT_LEVEL", Slides(u"KeyShifting", -6), {"KeyShifting pos 4", "KeyShiftValue text 4"}, {}},
      {"speaker surround expansion", kSpeaker, u"SpeakerQuavSurroundSpeakers",
       {{u"Enable_VELDAN_HPSPK_LFX", u"1"}, {u"VELDAN_HPSPK_USEHP", u"0"}, {u"VELDAN_HPSPK_SFX", u"50"}},
       u"VELDAN_HPSPK_SFX", Slides(u"SFExpansion", 80), {"SFExpansion pos 50"}, {}},
      {"speaker surround angle", kSpeaker, u"SpeakerQuavSurroundSpeakers",
       {{u"Enable_VELDAN_HPSPK_LFX", u"1"}, {u"VELDAN_HPSPK_USEHP", u"0"}, {u"VELDAN_HPSPK_SPKANGLE", u"1"}},
       u"VELDAN_HPSPK_SPKANGLE", Slides(u"SPKAngle", 25), {"SPKAngle pos 10"}, {}},
  };
  for (const Row& row : rows) Run(row);
}

}  // namespace effects_test::refused
