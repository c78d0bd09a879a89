// The Dolby Headphone / Virtual Speaker panels on the effects machine: what the user's clicks write
// and report, what a refresh shows, when the panel counts as changed, and the refused writes.

#include <functional>

#include "EffectRig.h"
#include "effects/DolbyHPVSHandler.h"
#include "framework/HandlerMessages.h"

namespace effects_test::dolby {

// Puts simulated devices into a known state, opens a panel on them and checks what the handler
// records and how the controls look afterwards. Two tables share that pattern: one clicks a
// control after rereading the panel, the other only refreshes and expects nothing to be recorded.
// The remaining tests call the handler directly, look for the message behind the channel settings
// button, and run the virtual form, which uses a different key. Device values outlive a table row,
// so the setup of a row has to overwrite whatever the row before it left behind.
constexpr std::int32_t kSpeaker = kEndpointSpeaker, kHeadPhone = kEndpointHeadPhone;

class DolbyHPVS : public EffectRig {
 public:
  // The Dolby keys of the headphones: switch, output (1 headphones), headphone room, speaker field.
  void Dolby(int enable, int useHeadphone, int room, int field) {
    // The values go to the device as text. Rooms count from 0 here while the buttons count from 1,
    // so Dolby(1, 1, 2, 1) means switch on, headphone output, BtnHPDH3 and BtnVSLarge.
    Set(kHeadPhone, u"Enable_DHDVS_LFX", Wide(std::to_string(enable)));
    Set(kHeadPhone, u"DHDVS_USEDH", Wide(std::to_string(useHeadphone)));
    Set(kHeadPhone, u"DH_Mode", Wide(std::to_string(room)));
    Set(kHeadPhone, u"DVS_Mode", Wide(std::to_string(field)));
  }
  // The reference cast throws std::bad_cast if the open panel has another kind of handler, so a
  // wrong panel name fails loudly.
  CDolbyHPVSHandler& Handler() { return dynamic_cast<CDolbyHPVSHandler&>(*handler_); }
};

TEST_F(DolbyHPVS, ClicksWriteReportAndUpdateThePanel) {
  struct Row {
    const char* what;
    std::function<void(DolbyHPVS&)> setup;
    const char16_t* click;
    std::vector<std::string> events;
    std::vector<std::string> looks;
  };
  const Row rows[] = {
      {"on, with DTS on: DTS and the spatialiser go off first",
       [](DolbyHPVS& t) {
         t.Dolby(0, 0, 0, 0);
         // With this key at 1 the click has another effect to turn off. The expected order is the
         // Dolby switch written first, then each other effect written off and reported, and the
         // report of the Dolby switch last.
         t.Set(kHeadPhone, u"Enable_SURRSENS_LFX", u"1");
       },
       u"BtnEnableDolbySurroundEffect",
       {"Enable_DHDVS_LFX=1", "Enable_SURRSENS_LFX=0", "report Enable_SURRSENS_LFX 1", "Enable_VELDAN_HPSPK_LFX=0",
        "GFSControl=0", "report Enable_VELDAN_HPSPK_LFX 1", "report Enable_DHDVS_LFX 1"},
       {"BtnEnableDolbySurroundEffect checked", "LogoHP enabled", "BtnHPDH1 enabled", "ImgVSSmall enabled"}},
      {"off: only the switch is written",
       [](DolbyHPVS& t) { t.Dolby(1, 0, 0, 0); },
       u"BtnEnableDolbySurroundEffect",
       {"Enable_DHDVS_LFX=0", "report Enable_DHDVS_LFX 1"},
       {"BtnEnableDolbySurroundEffect unchecked", "BtnEnableDolbySurroundEffect enabled", "LogoHP disabled",
        "BtnHPDH1 disabled", "BtnEnableVS disabled"}},
      {"headphone output",
       [](DolbyHPVS& t) { t.Dolby(1, 0, 1, 0); },
       u"BtnEnableHP",
       {"DHDVS_USEDH=1", "report DHDVS_USEDH 0"},
       {"BtnEnableHP checked", "BtnEnableVS unchecked", "BSDHP shown", "BSDVS hidden", "ImgHPDH2 shown",
        "ImgHPDH1 hidden", "ImgVSSmall hidden"}},
      {"headphone room 3",
       [](DolbyHPVS& t) { t.Dolby(1, 1, 0, 0); },
       u"BtnHPDH3",
       {"DH_Mode=2", "report DH_Mode 0"},
       {"BtnHPDH3 checked", "BtnHPDH1 unchecked", "ImgHPDH3 shown", "ImgHPDH1 hidden"}},
      {"wide speaker field",
       [](DolbyHPVS& t) { t.Dolby(1, 0, 0, 0); },
       u"BtnVSLarge",
       {"DVS_Mode=1", "report DVS_Mode 0"},
       {"BtnVSLarge checked", "BtnVSSmall unchecked", "ImgVSLarge shown", "ImgVSSmall hidden", "BSDVS shown"}},
      {"a refused switch shows the button off and reports nothing",
       [](DolbyHPVS& t) {
         t.Dolby(0, 0, 0, 0);
         // The refusal is in place before the reread and the click, so the write fails while the
         // device still holds 0, and the button has to come back unchecked.
         Refuse(u"Enable_DHDVS_LFX");
       },
       u"BtnEnableDolbySurroundEffect",
       {"Enable_DHDVS_LFX refused"},
       {"BtnEnableDolbySurroundEffect unchecked", "LogoHP disabled"}},
  };
  Open(u"HeadPhoneDolbyHPVS");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Faults are cleared before the setup, not after it, because a setup may install a refusal of
    // its own that must last until the click.
    simql::ClearFaults();
    row.setup(*this);
    // The click acts on a panel that already shows the row's state. Without the reread it would
    // still show the outcome of the previous row, as one panel serves the whole table.
    Reread();
    Click(row.click);
    EXPECT_EQ(Events(), row.events);
    ExpectLooks(row.looks);
  }
}

TEST_F(DolbyHPVS, RefreshShowsTheDevicesState) {
  struct Row {
    const char* what;
    std::function<void(DolbyHPVS&)> setup;
    std::vector<std::string> looks;
  };
  // The channel rows pin down how the two counts combine: a 6 on either device brings up the
  // warning in place of the main content. Unreadable counts differ by device: on the default
  // output the panel stays usable, on the headphones it gives way to the warning.
  const Row rows[] = {
      {"six channels: the warning only",
       [](DolbyHPVS& t) { t.Set(kHeadPhone, u"DevChannelNumControl", u"6"); },
       {"WarningContent shown", "MainContent hidden"}},
      {"stereo here, six channels on the default output: the default output decides",
       [](DolbyHPVS& t) { t.Set(kSpeaker, u"DevChannelNumControl", u"6"); },
       {"WarningContent shown", "MainContent hidden"}},
      {"the default output's count unreadable counts as stereo",
       [](DolbyHPVS&) {
         // Both devices have a key of this name, so the last field narrows the fault to one
         // device, here the default output; the headphones still read 2.
         simql::FailKey(u"DevChannelNumControl", simql::KeyFault{simql::kErrInjected, simql::Access::Reads, 1});
       },
       {"WarningContent hidden", "MainContent shown"}},
      {"this device's count unreadable counts as none",
       [](DolbyHPVS& t) {
         // Same fault, aimed at the headphones by their device number, while the default output
         // still reads 2.
         simql::FailKey(u"DevChannelNumControl",
                        simql::KeyFault{simql::kErrInjected, simql::Access::Reads, t.Number(kHeadPhone)});
       },
       {"WarningContent shown", "MainContent hidden"}},
      {"effect off: the dependent controls are greyed, the switch is not",
       [](DolbyHPVS& t) { t.Dolby(0, 1, 2, 0); },
       {"BtnEnableDolbySurroundEffect unchecked", "BtnEnableDolbySurroundEffect enabled", "BtnEnableHP disabled",
        "LogoHP disabled", "BtnHPDH3 disabled", "ImgHPDH3 disabled",
        "BtnVSSmall disabled", "TitleDolbyHPVS enabled", "BSDHP enabled"}},
      {"headphones in room 3",
       [](DolbyHPVS& t) { t.Dolby(1, 1, 2, 1); },
       {"BSDHP shown", "ImgHPDH3 shown", "BSDVS hidden", "ImgHPDH1 hidden", "ImgHPDH2 hidden", "ImgVSSmall hidden",
        "ImgVSLarge hidden", "BtnHPDH3 checked", "BtnEnableHP checked", "BtnVSLarge checked", "BtnHPDH3 enabled"}},
  };
  Open(u"HeadPhoneDolbyHPVS");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    simql::ClearFaults();
    // Both counts go back to stereo before each setup. Otherwise the 6 that the first row leaves
    // on the headphones would bring up the warning in the second row, which would then prove
    // nothing about the default output.
    Set(kSpeaker, u"DevChannelNumControl", u"2");
    Set(kHeadPhone, u"DevChannelNumControl", u"2");
    row.setup(*this);
    handler_->Refresh();
    ExpectLooks(row.looks);
    // A refresh may only read: a write or a report made while showing the state would turn up
    // here.
    EXPECT_EQ(Events(), std::vector<std::string>{});
  }
}

// The feature operations answer whether their write was done; the controls ignore it.
TEST_F(DolbyHPVS, OperationsAnswerTheWriteAndClicksAnswerHandled) {
  Dolby(1, 0, 0, 0);
  Open(u"HeadPhoneDolbyHPVS");
  EXPECT_EQ(Handler().SetHeadphoneMode(1), 1);
  EXPECT_EQ(Handler().SetHeadphoneMode(3), 0);  // out of the device's range: refused
  // Rooms 0 to 2 are the ones the buttons offer, so 3 is refused. The room is reported after the
  // refusal too, unlike the refused switch, which reports nothing.
  EXPECT_EQ(Events(), (std::vector<std::string>{"DH_Mode=1", "report DH_Mode 0", "DH_Mode refused", "report DH_Mode 0"}));
  Refuse(u"Enable_DHDVS_LFX");
  EXPECT_EQ(Handler().ToggleEnable(), 0);
  // The refusal is still in force, so the toggle behind this click fails as well, yet the click
  // counts as handled. FALSE is kept for a name the handler does not know.
  EXPECT_EQ(handler_->OnClick(u"BtnEnableDolbySurroundEffect"), TRUE);
  EXPECT_EQ(handler_->OnClick(u"NoSuchButton"), FALSE);
}

TEST_F(DolbyHPVS, ChannelSettingsAreAskedForTheHandlersEndpoint) {
  Set(kSpeaker, u"DevChannelNumControl", u"6");
  Open(u"SpeakerQuarterDolbyHPVS");
  EXPECT_EQ(handler_->GetName(), u"SpeakerDolbyHPVSHandler");
  ExpectLooks({"WarningContent shown", "MainContent hidden"});
  EXPECT_EQ(handler_->OnClick(u"ChannelsSetting"), TRUE);
  // PeekMessageW returns posted messages, and the equal lower and upper bounds pick out this one
  // alone. The assert matters because the zeroed structure would otherwise be compared below.
  MSG message{};
  ASSERT_TRUE(PeekMessageW(&message, window_->Dialog()->m_hWnd, panelmsg::kShowEndpointSetting,
                           panelmsg::kShowEndpointSetting, PM_REMOVE));
  // The panel was opened under its SpeakerQuarter name, but the endpoint sent along is the plain
  // speaker.
  EXPECT_EQ(message.wParam, static_cast<WPARAM>(kSpeaker));
}

TEST_F(DolbyHPVS, TheVirtualFormSwitchesTheVirtualSurroundAndItsRoom) {
  Open(u"SpeakerVirtualDolbyHPVS");
  EXPECT_EQ(handler_->GetName(), u"SpeakerVirtualDolbyHPVSHandler");
  ExpectLooks({"BtnEnableDolbySurroundEffect unchecked", "BSDHP disabled", "BtnHPDH1 checked", "ImgHPDH1 shown",
               "ImgHPDH2 hidden", "WarningContent hidden", "MainContent shown"});
  Click(u"BtnEnableDolbySurroundEffect");
  Click(u"BtnHPDH3");
  // One key carries both settings, told apart by the middle number in the braces: -1 for the
  // switch and 0 for the room. BtnHPDH3 writes 2, as on the plain form, while the reports go out
  // under names of their own.
  EXPECT_EQ(Events(), (std::vector<std::string>{"VirtualSurroundEffectControl[{4,-1,0}]=1",
                                                "report EnableVirtualSurroundEffect 1",
                                                "VirtualSurroundEffectControl[{4,0,0}]=2",
                                                "report VirtualSurroundRoomSize 1"}));
  ExpectLooks({"BtnEnableDolbySurroundEffect checked", "BSDHP enabled", "BtnEnableDolbySurroundEffect enabled",
               "BtnHPDH3 checked", "ImgHPDH3 shown", "ImgHPDH1 hidden"});
  // Changes made by the panel's own clicks must not count as a change from outside.
  EXPECT_FALSE(CSettleByMessage::ShowsOutsideChange(*handler_));
  // Only 1 counts as on: a switch reading 2 shows off, and a click writes 1.
  simql::SetAnswerText(u"VirtualSurroundEffectControl", u"2");
  handler_->Refresh();
  ExpectLooks({"BtnEnableDolbySurroundEffect unchecked"});
  Click(u"BtnEnableDolbySurroundEffect");
  // The earlier call to Events() already took the four entries of the first two clicks, so only
  // the last click is left here.
  EXPECT_EQ(Events(), (std::vector<std::string>{"VirtualSurroundEffectControl[{4,-1,0}]=1",
                                                "report EnableVirtualSurroundEffect 1"}));
}

}  // namespace effects_test::dolby
