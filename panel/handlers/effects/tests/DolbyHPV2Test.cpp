// The Dolby Headphone V2 panels: the headphones' own switch and the rear speakers' virtual surround.

#include "EffectRig.h"
#include "effects/DolbyHPV2Handler.h"

namespace effects_test::dolbyv2 {

// Drives the two panels through table rows and one refused write, then compares the recorded
// writes and reports with the looks of the controls. The fixture adds only a typed view of the
// handler that Open leaves in handler_, so a panel has to be open before Feature() is used.
// Events() hands over what was recorded since its last call, so an expectation covers just the
// steps in between.
constexpr std::int32_t kHeadPhone = kEndpointHeadPhone;

class DolbyHPV2 : public EffectRig {
 public:
  IDolbyHPV2Handler& Feature() { return dynamic_cast<IDolbyHPV2Handler&>(*handler_); }
};

// Only 1 is on: the switch reads, writes the other state, refreshes, then reports.
TEST_F(DolbyHPV2, OnlyOneIsOn) {
  const struct {
    const char* what;
    const char16_t* panel;
    const char16_t* answer;  // what the switch reads before the click
    std::vector<std::string> events;
    std::vector<std::string> looks;
  } rows[] = {
      {"plain, on", u"HeadPhoneDolbyHPV2", u"1", {"Enable_DHV2_LFX=0", "report Enable_DHV2_LFX 1"},
       {"BtnEnableDolbySurroundEffect unchecked", "BtnEnableDolbySurroundEffect enabled", "BSDHP disabled"}},
      {"plain, reading 2", u"HeadPhoneDolbyHPV2", u"2", {"Enable_DHV2_LFX=1", "report Enable_DHV2_LFX 1"},
       {"BtnEnableDolbySurroundEffect checked", "BSDHP enabled"}},
      {"virtual, reading 2", u"SpeakerQuarterVirtualDolbyHPV2", u"2",
       {"VirtualSurroundEffectControl[{4,-1,0}]=1", "report EnableVirtualSurroundEffect 1"},
       {"BtnEnableDolbySurroundEffect checked", "BSDHP enabled"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const bool plain = std::u16string(row.panel) == u"HeadPhoneDolbyHPV2";
    const char16_t* key = plain ? u"Enable_DHV2_LFX" : u"VirtualSurroundEffectControl";
    // A 1 is stored on the device itself; a 2 is only forced as the answer to reads, so
    // ClearFaults can take it away later.
    if (Narrow(row.answer) == "1") Set(plain ? kHeadPhone : kEndpointSpeakerQuarter, key, u"1", plain ? 0 : -1);
    else simql::SetAnswerText(key, row.answer);
    Open(row.panel);
    ExpectLooks({std::string("BtnEnableDolbySurroundEffect ") + (Narrow(row.answer) == "1" ? "checked" : "unchecked")});
    EXPECT_EQ(handler_->OnClick(u"BtnEnableDolbySurroundEffect"), TRUE);
    EXPECT_EQ(Events(), row.events);
    // While the forced 2 stands, a refresh would read it and show the switch off. With it gone,
    // the refresh reads the 1 the click wrote.
    simql::ClearFaults();
    handler_->Refresh();  // what the device holds now
    ExpectLooks(row.looks);
  }
}

TEST_F(DolbyHPV2, ARefusedSwitchIsReportedAndShowsTheDevice) {
  Open(u"HeadPhoneDolbyHPV2");
  Refuse(u"Enable_DHV2_LFX");
  EXPECT_EQ(Feature().ToggleEnable(), 0);
  // The report follows even a refused write; the 0 from ToggleEnable carries the failure.
  EXPECT_EQ(Events(), (std::vector<std::string>{"Enable_DHV2_LFX refused", "report Enable_DHV2_LFX 1"}));
  ExpectLooks({"BtnEnableDolbySurroundEffect unchecked"});
  EXPECT_EQ(handler_->OnClick(u"BSDHP"), FALSE);
  EXPECT_EQ(Events(), std::vector<std::string>{});
}

}  // namespace effects_test::dolbyv2
