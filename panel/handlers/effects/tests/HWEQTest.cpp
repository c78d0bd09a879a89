// The hardware bass and treble panel on the effects machine's headphones.

#include "EffectRig.h"

namespace effects_test::hweq {

constexpr std::int32_t kHeadPhone = kEndpointHeadPhone;

class HWEQ : public EffectRig {
 public:
  void Levels(const char16_t* bass, const char16_t* treble) {
    Set(kHeadPhone, u"HWEQBassControl", bass);
    Set(kHeadPhone, u"HWEQTrebleControl", treble);
  }
};

TEST_F(HWEQ, EveryMoveIsWrittenAndAFloatReported) {
  Open(u"HeadPhoneHWEQ");
  EXPECT_EQ(handler_->GetName(), u"SpeakerHWEQ");
  handler_->OnValueChanged(u"BassLevel", 3.5f, FALSE);
  handler_->OnValueChanged(u"TrebleLevel", -12.0f, TRUE);
  EXPECT_EQ(handler_->OnValueChanged(u"Volume", 1.0f, TRUE), FALSE);
  EXPECT_EQ(Events(), (std::vector<std::string>{"HWEQBassControl=3.500000", "report HWEQBassControl 0",
                                                "HWEQTrebleControl=-12.000000", "report HWEQTrebleControl 0"}));
}

// A refused level does not leave the slider where the user put it: it shows the device's level again.
TEST_F(HWEQ, ARefusedLevelPutsTheSliderBack) {
  Levels(u"2", u"0");
  Open(u"HeadPhoneHWEQ");
  ExpectLooks({"BassLevel pos 2"});
  Refuse(u"HWEQBassControl");
  ASSERT_TRUE(input_.Drag(u"BassLevel", 0.9));
  const std::vector<std::string> events = Events();
  ASSERT_FALSE(events.empty());
  for (const std::string& event : events) EXPECT_EQ(event, "HWEQBassControl refused");
  ExpectLooks({"BassLevel pos 2", "TrebleLevel pos 0"});
}

// A level that cannot be read is no level: its slider shows none, not the level it showed before.
TEST_F(HWEQ, RefreshShowsTheLevelsAndNoneForOneItCannotRead) {
  Levels(u"4", u"-6");
  Open(u"HeadPhoneHWEQ");
  ExpectLooks({"BassLevel pos 4", "TrebleLevel pos -6"});
  simql::FailKey(u"HWEQBassControl", simql::KeyFault{simql::kErrInjected, simql::Access::Reads});
  Levels(u"7", u"8");
  handler_->Refresh();
  ExpectLooks({"BassLevel pos none", "TrebleLevel pos 8"});
  simql::ClearFaults();
  handler_->Refresh();
  ExpectLooks({"BassLevel pos 7"});
}

}  // namespace effects_test::hweq
