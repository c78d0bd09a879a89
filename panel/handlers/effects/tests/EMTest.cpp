// The environment panel on the effects machine's speakers.

#include <functional>

#include "EffectRig.h"

namespace effects_test::environment {

// Sets three keys on the speakers, opens the panel and checks that the switch, the room buttons,
// the environment list and its quick buttons agree with the device after a click, a choice or a
// refusal. The table test keeps one panel open and brings it into line with the device before each
// action. The other test checks how stored numbers map to list items and buttons, and what an
// unreadable environment looks like.
constexpr std::int32_t kSpeaker = kEndpointSpeaker;

class EM : public EffectRig {
 public:
  // Rooms count from 0 (small, medium, large) but environments from 1, so Environment(u"1", u"1",
  // u"23") means on, medium room and list item 22.
  void Environment(const char16_t* enable, const char16_t* room, const char16_t* environment) {
    Set(kSpeaker, u"Enable_RFX_GFX", enable);
    Set(kSpeaker, u"RFX_ROOMSIZE", room);
    Set(kSpeaker, u"RFX_ENVIRONMENT", environment);
  }
};

TEST_F(EM, TheUserSwitchesChoosesARoomAndAnEnvironment) {
  struct Row {
    const char* what;
    const char16_t* enable;
    const char16_t* environment;
    const char16_t* refused;  // a key the device refuses to write, or null
    std::function<void(EM&)> action;
    std::vector<std::string> events;
    std::vector<std::string> looks;
  };
  // Both helpers return a function that runs later, once the row's state is on the panel. The name
  // is captured as a pointer, which holds because string literals live as long as the program.
  const auto click = [](const char16_t* name) { return [name](EM& t) { t.Click(name); }; };
  const auto choose = [](int index) { return [index](EM& t) { t.Choose(u"EffectList", index); }; };
  const Row rows[] = {
      {"on: every control of the effect comes back", u"0", u"1", nullptr, click(u"BtnEnableEM"),
       {"Enable_RFX_GFX=1", "report Enable_RFX_GFX 1"},
       {"BtnEnableEM checked", "BtnLargeRoom enabled", "TextRoomSize enabled", "EM_Logo enabled", "EffectList enabled",
        "TextEM enabled", "BtnPsychotic enabled", "BtnSmallRoom checked"}},
      {"off: every control but the switch greys", u"1", u"1", nullptr, click(u"BtnEnableEM"),
       {"Enable_RFX_GFX=0", "report Enable_RFX_GFX 1"},
       {"BtnEnableEM unchecked", "BtnEnableEM enabled", "BtnSmallRoom disabled", "EffectList disabled",
        "BtnConcertHall disabled", "EM_Logo disabled", "BtnEffectInCombox shown"}},
      {"a large room", u"1", u"1", nullptr, click(u"BtnLargeRoom"), {"RFX_ROOMSIZE=2", "report RFX_ROOMSIZE 0"},
       {"BtnLargeRoom checked", "BtnSmallRoom unchecked"}},
      {"the concert hall's button selects its list item", u"1", u"1", nullptr, click(u"BtnConcertHall"),
       {"RFX_ENVIRONMENT=8", "report RFX_ENVIRONMENT 0"}, {"EffectList sel 7", "BtnConcertHall checked"}},
      {"the concert hall from the list checks its button", u"1", u"4", nullptr, choose(7),
       {"RFX_ENVIRONMENT=8", "report RFX_ENVIRONMENT 0"},
       {"EffectList sel 7", "BtnConcertHall checked", "BtnBathroom unchecked"}},
      {"the first item writes 1 and no quick button is checked", u"1", u"4", nullptr, choose(0),
       {"RFX_ENVIRONMENT=1", "report RFX_ENVIRONMENT 0"},
       {"EffectList sel 0", "BtnBathroom unchecked", "BtnConcertHall unchecked", "BtnUnderWater unchecked",
        "BtnPsychotic unchecked"}},
      {"a refused quick button shows the device's environment again", u"1", u"8", u"RFX_ENVIRONMENT",
       click(u"BtnBathroom"), {"RFX_ENVIRONMENT refused"},
       {"EffectList sel 7", "BtnConcertHall checked", "BtnBathroom unchecked"}},
      {"a refused list item shows the device's environment again", u"1", u"8", u"RFX_ENVIRONMENT", choose(22),
       {"RFX_ENVIRONMENT refused"}, {"EffectList sel 7", "BtnConcertHall checked", "BtnUnderWater unchecked"}},
      {"a refused room checks the size the device holds", u"1", u"1", u"RFX_ROOMSIZE", click(u"BtnMediumRoom"),
       {"RFX_ROOMSIZE refused"}, {"BtnSmallRoom checked", "BtnMediumRoom unchecked"}},
      {"a refused switch shows the effect off", u"0", u"1", u"Enable_RFX_GFX", click(u"BtnEnableEM"),
       {"Enable_RFX_GFX refused"}, {"BtnEnableEM unchecked", "EffectList disabled"}},
  };
  Open(u"SpeakerEM");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Ends the refusal of the row before, so it cannot spill over into this one.
    simql::ClearFaults();
    // The room starts at 0 in each row, which is why the refused medium room has to fall back to
    // BtnSmallRoom.
    Environment(row.enable, u"0", row.environment);
    Reread();
    // The refusal comes after the reread, so the panel first shows the real state. Reads still
    // work, which lets the handler restore it: with environment 8 stored, a refused choice of item
    // 22 ends at item 7 with BtnConcertHall checked.
    if (row.refused != nullptr) Refuse(row.refused);
    row.action(*this);
    EXPECT_EQ(Events(), row.events);
    ExpectLooks(row.looks);
  }
}

TEST_F(EM, RefreshShowsTheEnvironmentOnTheListAndTheQuickButtons) {
  Environment(u"1", u"1", u"23");
  Open(u"SpeakerEM");
  auto* list = dynamic_cast<IxSkinComboBox*>(Find("EffectList"));
  // The pointer cast gives null for a missing control or one of another type, and the assert stops
  // the test before the list is used.
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 26);  // item i is environment i + 1
  std::u16string text;
  list->GetItemText(7, text);
  EXPECT_EQ(text, u"Concert hall");
  // The device holds environment 23, so item 22 is selected and BtnUnderWater is the one quick
  // button checked; room 1 is the medium one.
  ExpectLooks({"EffectList sel 22", "BtnUnderWater checked", "BtnPsychotic unchecked", "BtnBathroom unchecked",
               "BtnConcertHall unchecked", "BtnMediumRoom checked", "BtnEnableEM checked"});
  // An environment that cannot be read clears the list's selection and every quick button.
  simql::FailKey(u"RFX_ENVIRONMENT", simql::KeyFault{simql::kErrInjected, simql::Access::Reads});
  handler_->Refresh();
  ExpectLooks({"EffectList sel -1", "BtnUnderWater unchecked"});
  EXPECT_EQ(handler_->GetName(), u"SpeakerEMHandler");
  Open(u"SpeakerQuarterEM");
  // The quarter speakers' panel answers with the same handler name as the speakers' panel.
  EXPECT_EQ(handler_->GetName(), u"SpeakerEMHandler");
}

}  // namespace effects_test::environment
