// The surround, up-mixer and virtual room panels as the user sees them, against stored pictures.

#include "EffectRig.h"
#include "framework/SoundPlay.h"
#include "TestSounds.h"

namespace effects_test::surround_pictures {

// Each test writes effect values to a simulated device, opens a panel and compares the rendered
// frame with a PNG named after the state. Later states are mostly reached with the panel still
// open, by writing new values and calling Reread, so those pictures also show that a refresh
// redraws everything. Values stay stored between the steps of a test, which makes the order of the
// writes part of what a picture shows.
constexpr std::int32_t kSpeaker = kEndpointSpeaker;
constexpr std::int32_t kHeadPhone = kEndpointHeadPhone;

class SurroundPictures : public EffectRig {
 public:
  void Install() override {
    // The one test that plays sound gets as far as the second channel, so the front left and
    // centre files are enough.
    for (const char* file : {"L-Front.wav", "Center.wav"}) WriteSilentTestSound(std::string("sound/") + file, 1000);
    EffectRig::Install();
  }
  void ExpectPicture(const char* reference) {
    uitest::Pump();
    const std::string path = std::string(CORVANE_EFFECT_REFERENCES) + "/" + reference + ".png";
    const uitest::Comparison c = uitest::CompareWithReference(Frame(), path, uitest::Tolerance::Text);
    EXPECT_TRUE(c.same) << c.message;
  }
};

// The headphone surround in the middle of its speaker test: the centre plays.
TEST_F(SurroundPictures, HeadphoneSurroundDuringTheSpeakerTest) {
  Set(kHeadPhone, u"Enable_VELDAN_HPSPK_LFX", u"1");
  Open(u"HeadPhoneQuavSurroundHeadPhone");
  Click(u"BtnSpeakerTest");
  // Ending the first sound, front left, moves the sequence on to the centre, whose image the
  // picture must show lit.
  simql::FinishTestSound();
  simql::WaitForEvents();
  main_->GetSoundPlay()->OnPlayFinished(0, 0);
  ExpectPicture("surround-headphone-testing");
  Close();
}

TEST_F(SurroundPictures, SpeakerSurroundOnAndOff) {
  Set(kSpeaker, u"Enable_VELDAN_HPSPK_LFX", u"1");
  Set(kSpeaker, u"VELDAN_HPSPK_USEHP", u"0");
  Open(u"SpeakerQuavSurroundSpeakers");
  ExpectPicture("surround-speakers");
  Set(kSpeaker, u"Enable_VELDAN_HPSPK_LFX", u"0");
  Reread();
  ExpectPicture("surround-speakers-off");
}

TEST_F(SurroundPictures, UpmixFansAtBothEnds) {
  Set(kSpeaker, u"DevChannelNumControl", u"6");
  Set(kSpeaker, u"Enable_PLIIX_LFX", u"1");
  Set(kSpeaker, u"PLIIX_MODE", u"1");
  Set(kSpeaker, u"PLIIX_SLIDER_CENTERWIDTH", u"0");
  Set(kSpeaker, u"PLIIX_SLIDER_DIMENSION", u"0");
  Open(u"SpeakerDolbyPLIIx");
  ExpectPicture("upmix-pliix-min");
  Set(kSpeaker, u"PLIIX_SLIDER_CENTERWIDTH", u"7");
  Set(kSpeaker, u"PLIIX_SLIDER_DIMENSION", u"14");
  Reread();
  ExpectPicture("upmix-pliix-max");
  Set(kSpeaker, u"Enable_NEOPC_LFX", u"1");
  Set(kSpeaker, u"NEOPC_MODE", u"0");
  Open(u"SpeakerDTSNeoPC");
  ExpectPicture("upmix-neopc-movie");
}

TEST_F(SurroundPictures, RoomPlacedTurnedAndOff) {
  Set(kSpeaker, u"Enable_SS_LFX", u"1");
  Open(u"SpeakerVirtual");
  ExpectPicture("room-default");
  // All seven angles and one distance are written before the single Reread, so the picture holds
  // the whole new layout and no half-moved one.
  const std::pair<const char16_t*, const char16_t*> turned[] = {
      {u"SS_C_ANGLE", u"45"},   {u"SS_LF_ANGLE", u"0"},   {u"SS_LB_ANGLE", u"-90"}, {u"SS_LS_ANGLE", u"-45"},
      {u"SS_RF_ANGLE", u"90"},  {u"SS_RB_ANGLE", u"179"}, {u"SS_RS_ANGLE", u"135"}, {u"SS_C_DIST", u"20"}};
  for (const auto& [key, value] : turned) Set(kSpeaker, key, value);
  Reread();
  ExpectPicture("room-turned");
  // Only the switch changes here, so the off picture still has the turned positions from above.
  Set(kSpeaker, u"Enable_SS_LFX", u"0");
  Reread();
  ExpectPicture("room-off");
}

}  // namespace effects_test::surround_pictures
