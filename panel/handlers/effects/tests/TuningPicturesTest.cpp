// The tuning panels as the user sees them, against stored pictures: the equaliser and the karaoke
// panels in use, the voice changer in the echo section's place, bass management at two and eight
// channels and each level effect on.

#include "EffectRig.h"

namespace effects_test::tuning_pictures {

// Each test stores effect settings on an endpoint, shows a panel and compares the drawn frame with
// a stored PNG. The settings go in as changes from outside the panel, and SetAll waits for their
// events before the panel is opened or read again, so the picture reflects what was stored.
// Nothing is clicked here: the tests cover how stored values are drawn, not what the panels write.
class TuningPictures : public EffectRig {
 public:
  void ExpectPicture(const char* reference) {
    uitest::Pump();
    const std::string path = std::string(CORVANE_EFFECT_REFERENCES) + "/" + reference + ".png";
    const uitest::Comparison c = uitest::CompareWithReference(Frame(), path, uitest::Tolerance::Text);
    // EXPECT lets the test go on after a mismatch, so the later pictures of the same test are
    // still compared.
    EXPECT_TRUE(c.same) << c.message;
  }
  void SetAll(std::int32_t kind, const std::vector<std::pair<const char16_t*, const char16_t*>>& values) {
    for (const auto& [key, value] : values) ASSERT_TRUE(simql::ExternalChange(Number(kind), key, 0, value));
    simql::WaitForEvents();
  }
};

TEST_F(TuningPictures, EqualiserAndKaraoke) {
  SetAll(kEndpointSpeaker, {{u"Enable_EQ_GFX", u"1"}, {u"EQ_Slider1", u"6"}, {u"EQ_Slider2", u"3"}, {u"EQ_Slider3", u"-8"},
                            {u"EQ_Slider4", u"-12"}, {u"EQ_Slider5", u"-4"}, {u"EQ_Slider6", u"3"}, {u"EQ_Slider7", u"8"},
                            {u"EQ_Slider8", u"10"}, {u"EQ_Slider9", u"10"}, {u"EQ_Slider10", u"7"},
                            {u"Enable_KEYSHIFT_GFX", u"1"}, {u"KEYSHIFT_LEVEL", u"-3"}, {u"VOCALCANCEL_LEVEL", u"70"}});
  Open(u"SpeakerEQ");
  ExpectPicture("eq-rock");
  Open(u"SpeakerKaraoke");
  ExpectPicture("karaoke-key-shift");
  SetAll(kEndpointDesktopMic, {{u"Enable_MORPHEL", u"1"}, {u"Morphel_Selection", u"2"}});
  Open(u"DesktopMicQuavMorphel");
  ExpectPicture("mic-karaoke-voice-only");
}

TEST_F(TuningPictures, BassManagementAtTwoAndEightChannels) {
  SetAll(kEndpointSpeaker, {{u"Enable_BM_GFX", u"1"}, {u"BM_LargeSpeaker", u"3"}, {u"BM_Slider_Frequency", u"120"}});
  Open(u"SpeakerGravelo");
  ExpectPicture("gravelo-2");
  // The switch and the 120 frequency stay from the first call. The panel is still open, so Reread
  // is what brings the new channel count and speaker value into it.
  SetAll(kEndpointSpeaker, {{u"DevChannelNumControl", u"8"}, {u"BM_LargeSpeaker", u"51"}});
  Reread();
  ExpectPicture("gravelo-8");
}

TEST_F(TuningPictures, LevelEffectsOn) {
  SetAll(kEndpointSpeaker, {{u"Enable_AUDIOSHEENOR_LFX", u"1"}, {u"Enable_VIRTUALBASS_LFX", u"1"},
                            {u"Enable_ADAPTIVEVOLUME_GFX", u"1"}});
  // The last row below shows a headphone panel, so its settings go to that endpoint. Both calls
  // come before the loop, whose rows only open and compare.
  SetAll(kEndpointHeadPhone, {{u"Enable_VOICECLARITY_LFX", u"1"}, {u"VOICECLARITY_NOISESUPP_LEVEL", u"8"}});
  const struct {
    const char16_t* panel;
    const char* picture;
  } rows[] = {{u"SpeakerQuavAudioSheenor", "level-sheenor"},
              {u"SpeakerQuavDynamicBass", "level-dynamic-bass"},
              {u"SpeakerQuavSmartVolume", "level-smart-volume"},
              {u"HeadPhoneQuavVoiceClarity", "level-voice-clarity"}};
  for (const auto& row : rows) {
    Open(row.panel);
    ExpectPicture(row.picture);
  }
}

}  // namespace effects_test::tuning_pictures
