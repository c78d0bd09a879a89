// The microphone boost: a slider over the device's range, or a check box for a range of one step;
// the older form of Windows, where it is always a check box.

#include <climits>

#include "EffectRig.h"
#include "effects/MicInBoostHandler.h"
#include "win32/system.h"

namespace effects_test::boost {

constexpr std::int32_t kMicIn = kEndpointMicIn, kDesktopMic = kEndpointDesktopMic;

TEST(BoostMode, ACheckBoxForOneStepOrAnEmptyRange) {
  const struct {
    std::int32_t low, high, step;
    bool checkBox;
  } rows[] = {
      {0, 20, 20, true},          {0, 30, 1, false},   {0, 40, 20, false},  {0, 39, 20, true},
      {0, 30, 0, false},          {0, 30, -5, false},  {10, 10, 1, true},   {20, 0, 1, true},
      {INT_MIN, INT_MAX, 1, false}, {INT_MIN, INT_MAX, INT_MAX, false}, {-1, INT_MAX, INT_MAX, true},
  };
  for (const auto& row : rows)
    EXPECT_EQ(CMicInBoostHandler::IsCheckBoxMode(row.low, row.high, row.step), row.checkBox)
        << row.low << ".." << row.high << " step " << row.step;
}

class Boost : public EffectRig {};

TEST_F(Boost, TheSliderFollowsTheDevicesRangeAndWritesEveryMove) {
  Open(u"MicInBoost");
  ExpectLooks({"ShowSlider shown", "ShowCheckBox hidden", "Boost range 0..30 step 1", "Boost pos 0",
               "BoostLowValue text 0", "BoostHighValue text 30", "BoostValue text 0"});
  Slide(u"Boost", 12.7f);
  EXPECT_EQ(Events(), std::vector<std::string>{"BoostControl[limit=0]=12.700000"});  // no report
  ExpectLooks({"BoostValue text 12"});
  // Refused: the value text shows the level before; the slider stays until the next refresh.
  Refuse(u"BoostControl");
  Slide(u"Boost", 20.0f);
  EXPECT_EQ(Events(), std::vector<std::string>{"BoostControl[limit=0] refused"});
  ExpectLooks({"BoostValue text 12"});
  simql::ClearFaults();
  // Changed elsewhere: the change check finds it.
  EXPECT_FALSE(CSettleByMessage::ShowsOutsideChange(*handler_));
  Set(kMicIn, u"BoostControl", u"12.75");
  EXPECT_TRUE(CSettleByMessage::ShowsOutsideChange(*handler_));
}

TEST_F(Boost, OneStepIsACheckBoxBetweenTheEnds) {
  Open(u"DesktopMicBoost");
  ExpectLooks({"ShowSlider hidden", "ShowCheckBox shown", "BtnEnableBoost unchecked"});
  Click(u"BtnEnableBoost");
  Click(u"BtnEnableBoost");
  EXPECT_EQ(Events(), (std::vector<std::string>{"BoostControl[limit=0]=20.000000", "BoostControl[limit=0]=0.000000"}));
  ExpectLooks({"BoostValue text 0"});
  // A level that cannot be read switches boost off.
  Set(kDesktopMic, u"BoostControl", u"20");
  simql::FailKey(u"BoostControl", simql::KeyFault{simql::kErrInjected, simql::Access::Reads});
  Click(u"BtnEnableBoost");
  EXPECT_EQ(Events(), std::vector<std::string>{"BoostControl[limit=0]=0.000000"});
}

// A device whose boost answers a step of 0: the step counts as 1, so the range is a slider.
class BoostWithoutStep : public EffectRig {
 public:
  void Install() override {
    simql::Install(Fixture());
    std::string state = simql::StateText();
    const std::size_t at = state.find("limits BoostControl ");  // the desktop microphone's one step
    ASSERT_NE(at, std::string::npos) << state;
    state.replace(at, state.find('\n', at) - at, "limits BoostControl 0 30 0");
    std::string error;
    ASSERT_TRUE(simql::InstallFromStateText(state, &error)) << error;
  }
};

TEST_F(BoostWithoutStep, IsASliderOfSmallChangeOne) {
  Open(u"DesktopMicBoost");
  ExpectLooks({"ShowSlider shown", "ShowCheckBox hidden", "Boost range 0..30 step 1", "BoostHighValue text 30"});
  Slide(u"Boost", 7.0f);
  EXPECT_EQ(Events(), std::vector<std::string>{"BoostControl[limit=0]=7.000000"});
}

// Older Windows: the boost is a switch without argument, always shown as a check box; on shows 20.
// (There the headset's USB microphone offers no boost; the card's microphone does.)
class OlderBoost : public EffectRig {
 public:
  void BeforeStart() override { wsys::SetReportedVersion({VER_PLATFORM_WIN32_NT, 5u, 1, 2600, u""}); }
};

TEST_F(OlderBoost, IsAnOnOffSwitch) {
  Open(u"DesktopMicBoost");
  ExpectLooks({"ShowSlider hidden", "ShowCheckBox shown", "BtnEnableBoost unchecked"});
  Click(u"BtnEnableBoost");
  ExpectLooks({"BoostValue text 20"});
  Click(u"BtnEnableBoost");
  EXPECT_EQ(Events(), (std::vector<std::string>{"BoostControl=1", "BoostControl=0"}));
  ExpectLooks({"BoostValue text 0"});
  Set(kDesktopMic, u"BoostControl", u"1");
  EXPECT_TRUE(CSettleByMessage::ShowsOutsideChange(*handler_));
  CSettleByMessage::CheckOutsideChange();
  ExpectLooks({"BtnEnableBoost checked"});
  EXPECT_FALSE(CSettleByMessage::ShowsOutsideChange(*handler_));
}

}  // namespace effects_test::boost
