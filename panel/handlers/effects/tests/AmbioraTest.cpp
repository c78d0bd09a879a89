// The Ambiora channel-copy panel on the effects machine's speakers.

#include "EffectRig.h"
#include "framework/HandlerMessages.h"

namespace effects_test::ambiora {

// Sets device keys, then clicks or refreshes the Ambiora panel and compares two results: the
// ordered key writes and reports, and the looks of named controls. The panel keeps the state of
// its last refresh, so a key set behind its back stays unseen by a click until the panel rereads
// it. The table tests open the panel once and run their rows on it; one test leaves out the reread
// on purpose.
constexpr std::int32_t kSpeaker = kEndpointSpeaker;

class Ambiora : public EffectRig {
 public:
  // Channel copy, the headphone surround, the speaker surround, "GFSControl", the channel count.
  void Keys(const char16_t* copy, const char16_t* headphone, const char16_t* speaker, const char16_t* gfs,
            const char16_t* channels) {
    // The keys go to the speaker endpoint whichever panel is open, so the headphone panel's test
    // sets them on the speakers too.
    Set(kSpeaker, u"Enable_Channel_COPY_LFX", copy);
    Set(kSpeaker, u"Enable_VELDAN_HPSPK_LFX", headphone);
    Set(kSpeaker, u"Enable_SS_LFX", speaker);
    Set(kSpeaker, u"GFSControl", gfs);
    Set(kSpeaker, u"DevChannelNumControl", channels);
  }
};

// Channel copy on switches "GFSControl" off; off, "GFSControl" follows an active headphone surround.
TEST_F(Ambiora, TheSwitchSetsGFSByTheRules) {
  // GFSControl is written only where the rule changes something: the second row finds it at 0 and
  // leaves it, the last keeps its 1. The report carries 1 for switching off as well as on, so it
  // is not the new state.
  const struct {
    const char* what;
    const char16_t* copy;
    const char16_t* headphone;
    const char16_t* gfs;
    std::vector<std::string> events;
  } rows[] = {
      {"on while GFS is on", u"0", u"0", u"1",
       {"Enable_Channel_COPY_LFX=1", "GFSControl=0", "report Enable_Channel_COPY_LFX 1"}},
      {"on while GFS is off", u"0", u"0", u"0", {"Enable_Channel_COPY_LFX=1", "report Enable_Channel_COPY_LFX 1"}},
      {"off with the headphone surround on", u"1", u"1", u"0",
       {"Enable_Channel_COPY_LFX=0", "GFSControl=1", "report Enable_Channel_COPY_LFX 1"}},
      {"off with the headphone surround off", u"1", u"0", u"1",
       {"Enable_Channel_COPY_LFX=0", "report Enable_Channel_COPY_LFX 1"}},
  };
  Open(u"SpeakerAmbiora");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Keys(row.copy, row.headphone, u"1", row.gfs, u"6");
    // Brings the panel in line with the keys before the click. Without it the second row would
    // start from the "on" left by the first, and its click would write 0 instead of 1.
    Reread();
    Click(u"BtnEnableAO");
    EXPECT_EQ(Events(), row.events);
  }
  // The last row switched channel copy off, so the off diagram replaces the one for six channels
  // although the count is still 6.
  ExpectLooks({"BtnEnableAO unchecked", "Diagram_AO_Off shown", "Diagram_AO_6 hidden"});
}

TEST_F(Ambiora, RefreshShowsTheWarningAndTheDiagramOfTheChannels) {
  // The warning needs two channels and both surrounds off; four or six channels do without a
  // surround. An active headphone surround with channel copy on shows the diagram for eight
  // although the count is 2.
  const struct {
    const char* what;
    const char16_t* copy;
    const char16_t* headphone;
    const char16_t* speaker;
    const char16_t* channels;
    std::vector<std::string> looks;
  } rows[] = {
      {"stereo without a surround: the warning, the panel greyed", u"0", u"0", u"0", u"2",
       {"WarningContent shown", "GreyMainContent disabled", "Diagram_AO_Off shown"}},
      {"stereo with the speaker surround", u"0", u"0", u"1", u"2", {"WarningContent hidden", "GreyMainContent enabled"}},
      {"stereo, the headphone surround and channel copy on: eight speakers", u"1", u"1", u"0", u"2",
       {"WarningContent hidden", "Diagram_AO_8 shown", "Diagram_AO_Off hidden", "BtnEnableAO checked",
        "Ambiora_Logo_Image enabled"}},
      {"four channels", u"1", u"0", u"0", u"4", {"Diagram_AO_4 shown", "Diagram_AO_6 hidden", "Diagram_AO_8 hidden"}},
      {"six channels", u"1", u"0", u"0", u"6", {"Diagram_AO_6 shown", "Diagram_AO_4 hidden", "Diagram_AO_8 hidden"}},
      {"six channels, channel copy off", u"0", u"0", u"0", u"6",
       {"Diagram_AO_6 hidden", "Diagram_AO_Off shown", "Ambiora_Logo_Image disabled", "WarningContent hidden"}},
  };
  Open(u"SpeakerAmbiora");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Keys(row.copy, row.headphone, row.speaker, u"0", row.channels);
    handler_->Refresh();
    ExpectLooks(row.looks);
  }
  // A count without a diagram (5) shows none.
  Keys(u"1", u"0", u"0", u"0", u"8");
  // Reads now answer 5 over the 8 just set, so a visible Diagram_AO_8 would mean the answer was
  // not used. Channel copy is on, which keeps the off diagram hidden too.
  simql::SetAnswerText(u"DevChannelNumControl", u"5");
  handler_->Refresh();
  ExpectLooks({"Diagram_AO_4 hidden", "Diagram_AO_6 hidden", "Diagram_AO_8 hidden", "Diagram_AO_Off hidden"});
}

// Kept as made: the click flips the state of the last refresh without reading the device, and the
// refresh after it shows what the device holds; a refused write touches "GFSControl" not.
TEST_F(Ambiora, TheClickFlipsWhatTheLastRefreshSaw) {
  Keys(u"0", u"0", u"1", u"1", u"6");
  Open(u"SpeakerAmbiora");
  // No reread follows: the panel still holds 0 while the device holds 1, so the click below writes
  // 1 again.
  Set(kSpeaker, u"Enable_Channel_COPY_LFX", u"1");  // switched on elsewhere
  Click(u"BtnEnableAO");
  EXPECT_EQ(Events(), (std::vector<std::string>{"Enable_Channel_COPY_LFX=1", "GFSControl=0",
                                                "report Enable_Channel_COPY_LFX 1"}));
  ExpectLooks({"BtnEnableAO checked"});
  Set(kSpeaker, u"GFSControl", u"1");
  Refuse(u"Enable_Channel_COPY_LFX");
  Click(u"BtnEnableAO");
  // The report goes out even though the write was refused, and no GFSControl write follows.
  EXPECT_EQ(Events(), (std::vector<std::string>{"Enable_Channel_COPY_LFX refused",
                                                "report Enable_Channel_COPY_LFX 1"}));
  ExpectLooks({"BtnEnableAO checked"});
  EXPECT_EQ(Value(kSpeaker, u"GFSControl"), "1");
}

TEST_F(Ambiora, ChannelsSettingAsksForTheSurroundPanel) {
  Keys(u"0", u"0", u"0", u"0", u"2");
  Open(u"HeadPhoneAmbiora");
  EXPECT_EQ(handler_->GetName(), u"HeadPhoneAmbioraHandler");
  EXPECT_EQ(handler_->OnClick(u"ChannelsSetting"), TRUE);
  EXPECT_EQ(handler_->OnClick(u"Diagram_AO_8"), TRUE);  // any other name does nothing
  MSG message{};
  // The filter's two equal bounds pick out this one message. PeekMessageW returns posted messages,
  // not sent ones, so the request must be waiting in the dialog's queue. The assertion stops the
  // test here because wParam means nothing without a message.
  ASSERT_TRUE(PeekMessageW(&message, window_->Dialog()->m_hWnd, panelmsg::kShowEndpointSurround,
                           panelmsg::kShowEndpointSurround, PM_REMOVE));
  EXPECT_EQ(message.wParam, static_cast<WPARAM>(kEndpointHeadPhone));
  EXPECT_EQ(Events(), std::vector<std::string>{});
  // A second panel name leads to the same speaker handler.
  Open(u"SpeakerQuarterAmbiora");
  EXPECT_EQ(handler_->GetName(), u"SpeakerAmbioraHandler");
}

}  // namespace effects_test::ambiora
