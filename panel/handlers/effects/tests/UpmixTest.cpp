// The Pro Logic IIx and Neo:PC panels on the effects machine's speakers running six channels.

#include <functional>

#include "EffectRig.h"
#include "effects/UpmixHandlers.h"
#include "skin/SkinCtrl.h"
#include "skin/SkinShape.h"

namespace effects_test::upmix {

// The tests put the speaker endpoint into a known state, open an up-mixer panel and act on it,
// then check the ordered log of writes and reports and the look of the controls. Reset comes first
// and a test's own settings after it, before the panel opens, because tests and table rows share
// the same device keys. Clicks go through the panel, while drags and the refused writes call the
// handler directly. The fan and gradient arithmetic is also checked without a panel.
constexpr std::int32_t kSpeaker = kEndpointSpeaker;
using Keys = std::vector<std::pair<const char16_t*, const char16_t*>>;

class Upmix : public EffectRig {
 public:
  void SetKeys(const Keys& values) {
    for (const auto& [key, value] : values) Set(kSpeaker, key, value);
  }
  // Both up-mixers off in music mode at their defaults, channel copy off, six channels.
  void Reset() {
    // The table rows change only keys listed here, so a Reset before each row removes what the row
    // before it left behind. A row that starts using another key needs it added here.
    SetKeys({{u"Enable_PLIIX_LFX", u"0"},           {u"PLIIX_MODE", u"1"},
             {u"PLIIX_SLIDER_CENTERWIDTH", u"4"},   {u"PLIIX_SLIDER_DIMENSION", u"7"},
             {u"PLIIX_PANORAMA", u"0"},             {u"Enable_NEOPC_LFX", u"0"},
             {u"NEOPC_MODE", u"1"},                 {u"NEOPC_SLIDER_CENTERGAIN", u"5"},
             {u"NEOPC_SLIDER_DIMENSION", u"7"},     {u"Enable_Channel_COPY_LFX", u"0"},
             {u"DevChannelNumControl", u"6"}});
  }
  // Reads the angle from the control itself, so a panel with a fan must be open.
  int FanAngle() { return Find("Fan")->GetClipAngle(); }
};

TEST_F(Upmix, ClicksAndSlidersWriteReportAndShow) {
  struct Row {
    const char* what;
    const char16_t* panel;
    Keys setup;
    // Takes the fixture as an argument because the table is built before its rows run; the loop
    // passes the current test in.
    std::function<void(Upmix&)> action;
    std::vector<std::string> events;
    std::vector<std::string> looks;
  };
  const auto click = [](const char16_t* name) { return [name](Upmix& t) { t.Click(name); }; };
  const auto drag = [](const char16_t* name, float value, BOOL final) {
    // Calls the handler as a slider would, with no mouse input. The captures are copies, since the
    // returned action runs after this helper has ended.
    return [=](Upmix& t) { t.handler_->OnValueChanged(name, value, final); };
  };
  // The event lists fix the order: the effect's own switch is written first, then its rivals are
  // written and reported, and its own report comes last. Rivals are written even when already off:
  // the Neo:PC row expects Enable_Channel_COPY_LFX=0 although Reset stored 0. The resets likewise
  // write a dimension of 7 over a stored 7.
  const Row rows[] = {
      {"Pro Logic IIx on while Neo:PC is on: Neo:PC and channel copy go off", u"SpeakerDolbyPLIIx",
       {{u"Enable_NEOPC_LFX", u"1"}, {u"Enable_Channel_COPY_LFX", u"1"}},
       click(u"BtnEnableDolby_PLIIx"),
       {"Enable_PLIIX_LFX=1", "Enable_NEOPC_LFX=0", "report Enable_NEOPC_LFX 1", "Enable_Channel_COPY_LFX=0",
        "report Enable_Channel_COPY_LFX 1", "report Enable_PLIIX_LFX 1"},
       {"BtnEnableDolby_PLIIx checked", "ProLogic_Logo enabled", "CenterGain enabled", "BtnPanorama enabled"}},
      {"Pro Logic IIx off switches nothing else", u"SpeakerDolbyPLIIx", {{u"Enable_PLIIX_LFX", u"1"}},
       click(u"BtnEnableDolby_PLIIx"), {"Enable_PLIIX_LFX=0", "report Enable_PLIIX_LFX 1"},
       {"BtnEnableDolby_PLIIx unchecked", "BtnMusicMode disabled"}},
      {"movie mode leaves the switch, logo and modes enabled only", u"SpeakerDolbyPLIIx", {{u"Enable_PLIIX_LFX", u"1"}},
       click(u"BtnMovieMode"), {"PLIIX_MODE=0", "report PLIIX_MODE 0"},
       {"BtnMovieMode checked", "BtnEnableDolby_PLIIx enabled", "ProLogic_Logo enabled", "BtnMusicMode enabled",
        "CenterGain disabled", "Dimension disabled", "BtnReset disabled", "BtnPanorama disabled", "Speaker_L disabled",
        "Fan disabled"}},
      {"panorama", u"SpeakerDolbyPLIIx", {{u"Enable_PLIIX_LFX", u"1"}}, click(u"BtnPanorama"), {"PLIIX_PANORAMA=1", "report PLIIX_PANORAMA 0"},
       {"BtnPanorama checked"}},
      {"a drag writes each step, reporting at the release", u"SpeakerDolbyPLIIx", {{u"Enable_PLIIX_LFX", u"1"}},
       [&](Upmix& t) {
         // The position is cut to a whole step, not rounded: 5.7 is written as 5 and 6.2 as 6.
         // Only the second call, marked final, adds a report.
         drag(u"CenterGain", 5.7f, FALSE)(t);
         drag(u"CenterGain", 6.2f, TRUE)(t);
       },
       {"PLIIX_SLIDER_CENTERWIDTH=5", "PLIIX_SLIDER_CENTERWIDTH=6", "report PLIIX_SLIDER_CENTERWIDTH 0"}, {}},
      {"reset: both sliders and the panorama reported", u"SpeakerDolbyPLIIx",
       {{u"Enable_PLIIX_LFX", u"1"}, {u"PLIIX_SLIDER_CENTERWIDTH", u"7"}, {u"PLIIX_PANORAMA", u"1"}},
       click(u"BtnReset"),
       {"PLIIX_SLIDER_CENTERWIDTH=4", "report PLIIX_SLIDER_CENTERWIDTH 0", "PLIIX_SLIDER_DIMENSION=7",
        "report PLIIX_SLIDER_DIMENSION 0", "PLIIX_PANORAMA=0", "report PLIIX_PANORAMA 0"},
       {"CenterGain pos 4", "Dimension pos 7", "BtnPanorama unchecked"}},
      {"Neo:PC on while Pro Logic IIx is on", u"SpeakerDTSNeoPC", {{u"Enable_PLIIX_LFX", u"1"}},
       click(u"BtnEnableDTSNeoPC"),
       {"Enable_NEOPC_LFX=1", "Enable_PLIIX_LFX=0", "report Enable_PLIIX_LFX 1", "Enable_Channel_COPY_LFX=0",
        "report Enable_Channel_COPY_LFX 1", "report Enable_NEOPC_LFX 1"},
       {"BtnEnableDTSNeoPC checked", "NeoPC_Logo enabled"}},
      {"Neo:PC reset: no panorama", u"SpeakerDTSNeoPC", {{u"Enable_NEOPC_LFX", u"1"}, {u"NEOPC_SLIDER_CENTERGAIN", u"9"}},
       click(u"BtnReset"),
       {"NEOPC_SLIDER_CENTERGAIN=5", "report NEOPC_SLIDER_CENTERGAIN 0", "NEOPC_SLIDER_DIMENSION=7",
        "report NEOPC_SLIDER_DIMENSION 0"},
       {"CenterGain pos 5", "Dimension pos 7"}},
      {"Neo:PC movie", u"SpeakerDTSNeoPC", {{u"Enable_NEOPC_LFX", u"1"}}, click(u"BtnMovieMode"),
       {"NEOPC_MODE=0", "report NEOPC_MODE 0"}, {"BtnMovieMode checked", "CenterGain disabled", "NeoPC_Logo enabled"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Reset();
    SetKeys(row.setup);
    Open(row.panel);
    row.action(*this);
    // The whole list is compared, so an extra, missing or reordered write fails the row. The looks
    // cover only the controls a row names.
    EXPECT_EQ(Events(), row.events);
    ExpectLooks(row.looks);
  }
}

// The fan opens with the Pro Logic IIx centre width and closes with the Neo:PC centre gain; the
// shape's gradient centre follows the dimension.
TEST_F(Upmix, FanAndShapeFollowTheSliders) {
  struct Row {
    const char16_t* panel;
    const char16_t* centerKey;
    const char16_t* center;
    int angle;
  };
  // Both ends of each slider are tried, and the middle for Neo:PC: a gain of 5 out of 10 gives 90
  // - 80 * 5 / 10 = 50 degrees.
  for (const Row& row : {Row{u"SpeakerDolbyPLIIx", u"PLIIX_SLIDER_CENTERWIDTH", u"0", 10},
                         Row{u"SpeakerDolbyPLIIx", u"PLIIX_SLIDER_CENTERWIDTH", u"7", 90},
                         Row{u"SpeakerDTSNeoPC", u"NEOPC_SLIDER_CENTERGAIN", u"0", 90},
                         Row{u"SpeakerDTSNeoPC", u"NEOPC_SLIDER_CENTERGAIN", u"10", 10},
                         Row{u"SpeakerDTSNeoPC", u"NEOPC_SLIDER_CENTERGAIN", u"5", 50}}) {
    SCOPED_TRACE(Narrow(row.panel) + " " + Narrow(row.center));
    Reset();
    // The value is stored before the panel opens, so this checks the angle drawn on opening rather
    // than after a drag.
    Set(kSpeaker, row.centerKey, row.center);
    Open(row.panel);
    EXPECT_EQ(FanAngle(), row.angle);
  }
  struct Numbers {
    float position;
    int maximum;
    bool opens;
    int angle;
    double centre;
  };
  // Angles run from 10 to 90 degrees: 3.5 of 7 gives 10 + 80 * 0.5 = 50. The centre is 1 minus the
  // same fraction, here 0.5. Positions outside the range count as its nearest end, so 9 of 7 gives
  // 90 and 0.0, and -2 gives 10 and 1.0.
  for (const Numbers& n : {Numbers{0, 7, true, 10, 1.0}, Numbers{7, 7, true, 90, 0.0}, Numbers{3.5f, 7, true, 50, 0.5},
                           Numbers{9, 7, true, 90, 0.0}, Numbers{-2, 7, true, 10, 1.0}, Numbers{14, 14, false, 10, 0.0}}) {
    EXPECT_EQ(effects::FanAngle(n.position, n.maximum, n.opens), n.angle) << n.position << "/" << n.maximum;
    // The centre takes no opening direction: a slider at its maximum gives 0.0 both for 7 of 7 and
    // for 14 of 14, whose fans turn opposite ways.
    EXPECT_DOUBLE_EQ(effects::ShapeCentre(n.position, n.maximum), n.centre) << n.position << "/" << n.maximum;
  }
}

TEST_F(Upmix, StereoShowsTheWarningAndTheChangeCheckWatchesTheEffectsKeys) {
  Reset();
  Set(kSpeaker, u"DevChannelNumControl", u"2");
  Open(u"SpeakerDolbyPLIIx");
  ExpectLooks({"WarningContent shown", "MainContent hidden"});
  Reset();
  Open(u"SpeakerDolbyPLIIx");
  ExpectLooks({"WarningContent hidden", "MainContent shown"});
  // Opening has just read the device, so there is no difference to find yet. Each Set below
  // changes a stored value behind the panel's back, and Reread makes the panel current again.
  EXPECT_FALSE(CSettleByMessage::ShowsOutsideChange(*handler_));
  Set(kSpeaker, u"Enable_PLIIX_LFX", u"1");
  EXPECT_TRUE(CSettleByMessage::ShowsOutsideChange(*handler_));
  Reread();
  EXPECT_FALSE(CSettleByMessage::ShowsOutsideChange(*handler_));
  Set(kSpeaker, u"PLIIX_PANORAMA", u"1");
  EXPECT_TRUE(CSettleByMessage::ShowsOutsideChange(*handler_));
}

// The switches and modes answer whether the device took their write; a refused slider is not reported.
// A refused switch leaves the rivals as they are.
TEST_F(Upmix, RefusedWritesAnswerZero) {
  Reset();
  // Both rivals start on, so a switch-off that wrongly followed the refused switch would show in
  // their values below.
  SetKeys({{u"Enable_NEOPC_LFX", u"1"}, {u"Enable_Channel_COPY_LFX", u"1"}});
  Open(u"SpeakerDolbyPLIIx");
  // The handler is called directly to get at the return values, which a click does not give. The
  // reference cast throws if the open panel has another handler.
  auto& pliix = dynamic_cast<ISpeakerDolbyPLIIxHandler&>(*handler_);
  Refuse(u"Enable_PLIIX_LFX");
  Refuse(u"PLIIX_MODE");
  Refuse(u"PLIIX_SLIDER_DIMENSION");
  EXPECT_EQ(pliix.ToggleEnable(), 0);
  EXPECT_EQ(pliix.SetMovieMode(), 0);
  EXPECT_EQ(pliix.SetDimension(3, 1), 0);
  // A refused switch or mode is still reported, but the slider is not, although its call is marked
  // final.
  EXPECT_EQ(Events(), (std::vector<std::string>{"Enable_PLIIX_LFX refused", "report Enable_PLIIX_LFX 1",
                                                "PLIIX_MODE refused", "report PLIIX_MODE 0",
                                                "PLIIX_SLIDER_DIMENSION refused"}));
  ExpectLooks({"BtnEnableDolby_PLIIx unchecked"});
  EXPECT_EQ(Value(kSpeaker, u"Enable_NEOPC_LFX"), "1");
  EXPECT_EQ(Value(kSpeaker, u"Enable_Channel_COPY_LFX"), "1");
  // With the refusals lifted, the same call answers 1, so the zeros above came from the device and
  // not from the panel's state.
  simql::ClearFaults();
  EXPECT_EQ(pliix.ToggleEnable(), 1);
}

}  // namespace effects_test::upmix
