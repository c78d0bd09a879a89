// Bass management on the speakers.

#include "TuningRig.h"

namespace effects_test::gravelo {

using Lines = std::vector<std::string>;

constexpr std::int32_t kSpeaker = kEndpointSpeaker;

class Gravelo : public TuningRig {
 public:
  void Channels(const char16_t* count) {
    Set(kSpeaker, u"DevChannelNumControl", count);
    Reread();
  }
};

// The front pair is two speakers: two writes, the left bit first, and two reports.
TEST_F(Gravelo, TheFrontPairIsWrittenLeftThenBoth) {
  Set(kSpeaker, u"Enable_BM_GFX", u"1");
  Open(u"SpeakerGravelo");
  Choose(u"FrontLR", 1);
  EXPECT_EQ(Events(), (Lines{"BM_LargeSpeaker=1", "report BM_LargeSpeaker 0", "BM_LargeSpeaker=3", "report BM_LargeSpeaker 0"}));
  ExpectLooks({"FrontL_LARGE shown", "FrontL hidden", "FrontR_LARGE shown", "FrontLR sel 1"});
}

TEST_F(Gravelo, AllSevenLargeGiveTheWholeMask) {
  Set(kSpeaker, u"Enable_BM_GFX", u"1");
  Open(u"SpeakerGravelo");
  Channels(u"8");
  for (const char16_t* list : {u"FrontLR", u"CenterCombox", u"SideLR", u"BackLR"}) Choose(list, 1);
  EXPECT_EQ(Value(kSpeaker, u"BM_LargeSpeaker"), std::to_string(0x637));
  Choose(u"CenterCombox", 0);
  EXPECT_EQ(Value(kSpeaker, u"BM_LargeSpeaker"), std::to_string(0x633));
}

// What the channel count shows: at 2 the front pair only, from 4 the back, from 6 the centre and the
// subwoofer, at 8 the sides too.
TEST_F(Gravelo, TheChannelCountDecidesWhatIsShown) {
  Open(u"SpeakerGravelo");
  const struct {
    const char16_t* channels;
    Lines looks;
  } rows[] = {
      {u"2", {"FrontL shown", "FrontR shown", "Center hidden", "Center_LARGE hidden", "BackLB hidden", "SideRS hidden",
              "BackLR hidden", "ComboxTitle_LbRb hidden", "CenterCombox hidden", "ComboxTitle_C hidden", "SideLR hidden",
              "ComboxTitle_LsRs hidden", "ImgWoofer hidden", "FrontLR shown"}},
      {u"4", {"BackLB shown", "BackLR shown", "ComboxTitle_LbRb shown", "Center hidden", "SideLS hidden",
              "CenterCombox hidden", "ImgWoofer hidden"}},
      {u"6", {"Center shown", "CenterCombox shown", "ComboxTitle_C shown", "ImgWoofer shown", "SideLS hidden",
              "SideLR hidden"}},
      {u"8", {"FrontL shown", "Center shown", "SideLS shown", "SideRS shown", "BackRB shown", "BackLR shown",
              "CenterCombox shown", "SideLR shown", "ComboxTitle_LsRs shown", "ImgWoofer shown"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.channels));
    Channels(row.channels);
    ExpectLooks(row.looks);
  }
}

// A refused size shows the device's choice again and no later size change carries its bit.
TEST_F(Gravelo, ARefusedSizeIsNotCarriedToTheNextOne) {
  Set(kSpeaker, u"Enable_BM_GFX", u"1");
  Open(u"SpeakerGravelo");
  Channels(u"8");
  Refuse(u"BM_LargeSpeaker");
  Choose(u"CenterCombox", 1);
  EXPECT_EQ(Events(), Lines{"BM_LargeSpeaker refused"});
  ExpectLooks({"CenterCombox sel 0", "Center shown", "Center_LARGE hidden"});
  simql::ClearFaults();
  Choose(u"BackLR", 1);
  EXPECT_EQ(Events(), (Lines{"BM_LargeSpeaker=16", "report BM_LargeSpeaker 0", "BM_LargeSpeaker=48",
                             "report BM_LargeSpeaker 0"}));
}

// The level is kept as level + 12; the frequency as it is; the switch refreshes and reports from the device.
TEST_F(Gravelo, LevelFrequencyAndSwitch) {
  Open(u"SpeakerGravelo");
  Slide(u"BassLevel", 0.0f);
  Slide(u"BassLevel", -7.6f);
  Slide(u"CutFrequency", 180.9f);
  EXPECT_EQ(Events(), (Lines{"BM_Slider_BassLevel=12", "report BM_Slider_BassLevel 0", "BM_Slider_BassLevel=5",
                             "report BM_Slider_BassLevel 0", "BM_Slider_Frequency=180", "report BM_Slider_Frequency 0"}));
  Set(kSpeaker, u"BM_Slider_BassLevel", u"15");
  Reread();
  ExpectLooks({"BassLevel pos 3", "CutFrequency pos 180", "MainContent disabled", "GV_Logo disabled"});
  Click(u"BtnEnableGravelo");
  EXPECT_EQ(Events(), (Lines{"Enable_BM_GFX=1", "report Enable_BM_GFX 1"}));
  ExpectLooks({"BtnEnableGravelo checked", "MainContent enabled"});
  EXPECT_EQ(handler_->OnValueChanged(u"Volume", 1, TRUE), FALSE);
}

}  // namespace effects_test::gravelo
