// The microphone's switches on the effects machine: echo cancellation, beam forming, noise
// cancellation and noise reduction.

#include "EffectRig.h"
#include "effects/MicInAECHandler.h"

namespace effects_test::microphone {

constexpr std::int32_t kMicIn = kEndpointMicIn, kDesktopMic = kEndpointDesktopMic;

class Microphone : public EffectRig {
 public:
  void Switches(std::int32_t kind, const char16_t* aec, const char16_t* beam, const char16_t* enc, const char16_t* nr) {
    Set(kind, u"Enable_AEC_LFX", aec);
    if (kind == kMicIn) Set(kind, u"Enable_MICARRAY_LFX", beam);
    Set(kind, u"Enable_ENC_LFX", enc);
    Set(kind, u"Enable_NOISEREDUCTION_LFX", nr);
  }
};

// Turning echo cancellation or beam forming on switches noise cancellation off; turning them off
// leaves it alone.
TEST_F(Microphone, EchoCancellationAndBeamFormingTakeNoiseCancellationOff) {
  struct Row {
    const char* what;
    const char16_t* panel;
    const char16_t* state;  // the effect's switch before the click
    const char16_t* button;
    std::vector<std::string> events;
    std::vector<std::string> looks;
  };
  const Row rows[] = {
      {"echo cancellation on", u"MicInAEC", u"0", u"BtnEnableAEC",
       {"Enable_AEC_LFX=1", "Enable_ENC_LFX=0", "report Enable_ENC_LFX 1", "report Enable_AEC_LFX 1"},
       {"BtnEnableAEC checked", "Diagram_AECOn shown", "Diagram_AECOff hidden"}},
      {"echo cancellation off", u"MicInAEC", u"1", u"BtnEnableAEC", {"Enable_AEC_LFX=0", "report Enable_AEC_LFX 1"},
       {"BtnEnableAEC unchecked", "Diagram_AECOn hidden", "Diagram_AECOff shown"}},
      {"beam forming on", u"MicInBeamForming", u"0", u"BtnEnableBeamForming",
       {"Enable_MICARRAY_LFX=1", "report Enable_MICARRAY_LFX 1", "Enable_ENC_LFX=0", "report Enable_ENC_LFX 1"},
       {"BtnEnableBeamForming checked", "Diagram_BEAMOn shown", "Diagram_BEAMOff hidden"}},
      {"beam forming off", u"MicInBeamForming", u"1", u"BtnEnableBeamForming",
       {"Enable_MICARRAY_LFX=0", "report Enable_MICARRAY_LFX 1"},
       {"BtnEnableBeamForming unchecked", "Diagram_BEAMOn hidden", "Diagram_BEAMOff shown"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const bool beam = std::u16string(row.panel) == u"MicInBeamForming";
    Switches(kMicIn, beam ? u"0" : row.state, beam ? row.state : u"0", u"1", u"0");
    Open(row.panel);
    Click(row.button);
    EXPECT_EQ(Events(), row.events);
    ExpectLooks(row.looks);
  }
}

// Noise cancellation and noise reduction: one switch each, shown with a logo and two diagrams.
TEST_F(Microphone, NoiseSwitchesFlipWhatTheLastRefreshSaw) {
  struct Panel {
    const char16_t* name;
    const char16_t* key;
    const char* button;
    const char* logo;
    const char* on;
    const char* off;
  };
  const Panel panels[] = {
      {u"MicInENC", u"Enable_ENC_LFX", "BtnEnableENC", "MicInENC_Logo_Image", "Diagram_ENCOn", "Diagram_ENCOff"},
      {u"DesktopMicNoiseReduction", u"Enable_NOISEREDUCTION_LFX", "BtnEnableNR", "NR_Logo", "Diagram_NROn",
       "Diagram_NROff"},
  };
  for (const Panel& p : panels) {
    SCOPED_TRACE(Narrow(p.name));
    const std::int32_t kind = std::u16string(p.name).rfind(u"MicIn", 0) == 0 ? kMicIn : kDesktopMic;
    const std::string key = Narrow(p.key);
    const std::string button = p.button, logo = p.logo, on = p.on, off = p.off;
    simql::SetAnswerText(p.key, u"2");  // any value but 0 is on
    Open(p.name);
    ExpectLooks({button + " checked", logo + " enabled", on + " shown", off + " hidden"});
    simql::ClearFaults();
    handler_->OnClick(u"AnyButton");  // every button of the panel toggles
    EXPECT_EQ(Events(), (std::vector<std::string>{key + "=0", "report " + key + " 1"}));
    ExpectLooks({button + " unchecked", logo + " disabled", on + " hidden", off + " shown"});
    // Switched on elsewhere after the refresh: the click writes what the device already holds.
    Set(kind, p.key, u"1");
    Click(Wide(button));
    EXPECT_EQ(Events(), (std::vector<std::string>{key + "=1", "report " + key + " 1"}));
    // Refused: reported all the same, and the refresh shows the device's state.
    Refuse(p.key);
    Click(Wide(button));
    EXPECT_EQ(Events(), (std::vector<std::string>{key + " refused", "report " + key + " 1"}));
    ExpectLooks({button + " checked", on + " shown"});
    simql::ClearFaults();
    // The device changed: the panel shows it once the change check has refreshed it.
    Set(kind, p.key, u"0");
    EXPECT_TRUE(CSettleByMessage::ShowsOutsideChange(*handler_));
    CSettleByMessage::CheckOutsideChange();
    ExpectLooks({button + " unchecked", on + " hidden"});
    EXPECT_FALSE(CSettleByMessage::ShowsOutsideChange(*handler_));
  }
}

// A refused echo-cancellation switch is reported and the refresh shows the device's state; a
// refused beam-forming switch reports nothing, keeps the state it had, so the next click tries the
// same switch again, and shows the device's state once the write settles.
TEST_F(Microphone, RefusedSwitchesShowTheDevicesState) {
  Switches(kMicIn, u"0", u"0", u"1", u"0");
  Open(u"MicInAEC");
  Refuse(u"Enable_AEC_LFX");
  Click(u"BtnEnableAEC");
  EXPECT_EQ(Events(), (std::vector<std::string>{"Enable_AEC_LFX refused", "report Enable_AEC_LFX 1"}));
  ExpectLooks({"BtnEnableAEC unchecked", "Diagram_AECOff shown"});

  Open(u"MicInBeamForming");
  Refuse(u"Enable_MICARRAY_LFX");
  Click(u"BtnEnableBeamForming");
  EXPECT_EQ(Events(), std::vector<std::string>{"Enable_MICARRAY_LFX refused"});
  ExpectLooks({"BtnEnableBeamForming unchecked", "Diagram_BEAMOff shown", "Diagram_BEAMOn hidden"});
  simql::ClearFaults();
  Click(u"BtnEnableBeamForming");
  EXPECT_EQ(Events().front(), "Enable_MICARRAY_LFX=1");
  EXPECT_EQ(Value(kMicIn, u"Enable_ENC_LFX"), "0");
}

// Every echo-cancellation panel shares one state: the panel refreshed last decides.
TEST_F(Microphone, EchoCancellationPanelsShareOneState) {
  Switches(kMicIn, u"1", u"0", u"0", u"0");
  Switches(kDesktopMic, u"0", u"0", u"0", u"0");
  Open(u"MicInAEC");
  EXPECT_EQ(g_bAECEnabled.load(), 1);
  Open(u"DesktopMicAEC");
  EXPECT_EQ(handler_->GetName(), u"MicInAECHandler");
  EXPECT_EQ(g_bAECEnabled.load(), 0);
  driver_->SelectCurrentDevice(u"MicInAEC");  // the microphone's panel again, without a refresh
  handler_->OnClick(u"BtnEnableAEC");
  EXPECT_EQ(Events().front(), "Enable_AEC_LFX=1");
  EXPECT_EQ(Value(kMicIn, u"Enable_AEC_LFX"), "1");
}

// Kept as made: any button of the echo-cancellation and beam-forming panels toggles.
TEST_F(Microphone, AnyButtonToggles) {
  const struct {
    const char16_t* panel;
    const char* write;
  } rows[] = {{u"MicInAEC", "Enable_AEC_LFX=1"}, {u"MicInBeamForming", "Enable_MICARRAY_LFX=1"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.panel));
    Switches(kMicIn, u"0", u"0", u"0", u"0");
    Open(row.panel);
    EXPECT_EQ(handler_->OnClick(u"SomeOtherButton"), TRUE);
    EXPECT_EQ(Events().front(), row.write);
  }
}

}  // namespace effects_test::microphone
