// The brand spatialiser's headphone and speaker surround panels: their user actions, what a refresh
// shows, the refused writes, the change poll and the speaker test they share.

#include <functional>

#include "EffectRig.h"
#include "effects/QuavSurroundHeadPhoneHandler.h"
#include "effects/QuavSurroundSpeakersHandler.h"
#include "effects/SpeakerImages.h"
#include "framework/SoundPlay.h"
#include "TestSounds.h"

namespace effects_test::surround {

// Drives the two surround panels through a simulated device and compares the ordered log of writes
// and reports, then the state of the controls. Most tests put the device in a known state with
// Reset, open a panel, act on it by clicks or slides, and read the log and the looks. Reading the
// log also empties it, so each check sees just what happened since the one before. Faults set with
// Refuse and values set on the device outlast a single step, so a test that goes through several
// cases must clear or reset them itself. The speaker test cases add sound files, and the virtual
// surround case replaces one endpoint before any panel opens.
constexpr std::int32_t kSpeaker = kEndpointSpeaker;
constexpr std::int32_t kHeadPhone = kEndpointHeadPhone;
constexpr std::int32_t kQuarter = kEndpointSpeakerQuarter;

using Keys = std::vector<std::pair<const char16_t*, const char16_t*>>;

class Surround : public EffectRig {
 public:
  void SetKeys(std::int32_t kind, const Keys& values) {
    for (const auto& [key, value] : values) Set(kind, key, value);
  }
  // The spatialiser off, the headphone target, a medium room in music mode, no rival effect on.
  void Reset(std::int32_t kind) {
    // Rows share one device within a test, so every key a row may have changed has to be listed
    // here, or its value leaks into the next row. The values also serve as the baseline of the
    // expectations: room 1 is RoomSizeM, mode 0 is BtnQuavMusic and two channels keep the
    // headphone panel's warning hidden.
    SetKeys(kind, {{u"Enable_VELDAN_HPSPK_LFX", u"0"},
                   {u"VELDAN_HPSPK_USEHP", u"1"},
                   {u"VELDAN_HPSPK_ROOMSIZE", u"1"},
                   {u"VELDAN_HPSPK_MODE", u"0"},
                   {u"VELDAN_HPSPK_SFX", u"50"},
                   {u"VELDAN_HPSPK_SPKANGLE", u"1"},
                   {u"Enable_Channel_COPY_LFX", u"0"},
                   {u"GFSControl", u"0"},
                   {u"DevChannelNumControl", u"2"}});
  }
  CSoundPlay& Player() { return *main_->GetSoundPlay(); }
  // The library says the playing test sound ended; the window hands that to the sequencer.
  void SoundEnds() {
    // The order matters: the library must have ended the sound and its events must have been
    // handled before the sequencer is told, since OnPlayFinished may start the next channel at
    // once.
    simql::FinishTestSound();
    simql::WaitForEvents();
    Player().OnPlayFinished(0, 0);
  }
  static void WriteTestSounds() {
    // All eight are needed because a full run of the speaker test plays every channel. The list is
    // in channel order, 0 for front left up to 7 for right surround.
    static const char* const kFiles[] = {"L-Front.wav",  "R-Front.wav",   "L-BackSurround.wav", "R-BackSurround.wav",
                                         "Center.wav",   "Subwoofer.wav", "L-Surround.wav",     "R-Surround.wav"};
    for (const char* file : kFiles) WriteSilentTestSound(std::string("sound/") + file, 1000);  // one second
  }
};

// ---- headphone surround, plain ------------------------------------------------------------------------

struct ActionRow {
  const char* what;
  const char16_t* panel;
  std::int32_t kind;
  // Written over the values of Reset, so a row names only what differs from that baseline.
  Keys setup;
  std::function<void(Surround&)> action;
  // The complete log in order, not a selection: one extra or missing write fails the row. The
  // number at the end of a report is not the value written, as VELDAN_HPSPK_ROOMSIZE=2 is followed
  // by a report with 0.
  std::vector<std::string> events;
  // Only the controls worth checking for the row; an empty list leaves the row to its events.
  std::vector<std::string> looks;
};

// The device is set up before the panel opens, so the panel starts from the row's state and the
// log compared afterwards must hold the action's entries alone. Neither the setup nor the opening
// may leave an entry in it.
void RunActions(Surround& t, const std::vector<ActionRow>& rows) {
  for (const ActionRow& row : rows) {
    SCOPED_TRACE(row.what);
    t.Reset(row.kind);
    t.SetKeys(row.kind, row.setup);
    t.Open(row.panel);
    row.action(t);
    EXPECT_EQ(t.Events(), row.events);
    t.ExpectLooks(row.looks);
  }
}

// These build the action of a row. The lambdas keep the name as a pointer, which is fine for the
// string literals passed here but would dangle with a temporary string.
const auto click = [](const char16_t* name) { return [name](Surround& t) { t.Click(name); }; };
const auto slide = [](const char16_t* name, float value) { return [=](Surround& t) { t.Slide(name, value); }; };

// Switching on writes the effect first, then turns the rivals off, each with its own report, then
// sets the GFS and the target, and reports the effect's own keys last. Switching off reports
// channel copy twice, once right after its write and once in that closing group. Room sizes are
// stored as 0 large, 1 medium and 2 small.
TEST_F(Surround, HeadphoneClicksWriteReportAndShow) {
  RunActions(*this, {
    {"on: Dolby and DTS off, the target the headphones", u"HeadPhoneQuavSurroundHeadPhone", kHeadPhone,
     {{u"Enable_DHDVS_LFX", u"1"}, {u"VELDAN_HPSPK_USEHP", u"0"}},
     click(u"BtnEnableQuavSurroundHeadPhone"),
     {"Enable_VELDAN_HPSPK_LFX=1", "Enable_DHDVS_LFX=0", "report Enable_DHDVS_LFX 1", "Enable_SURRSENS_LFX=0",
      "report Enable_SURRSENS_LFX 1", "GFSControl=1", "VELDAN_HPSPK_USEHP=1", "report Enable_VELDAN_HPSPK_LFX 1",
      "report VELDAN_HPSPK_USEHP 1", "report Enable_Channel_COPY_LFX 1"},
     {"BtnEnableQuavSurroundHeadPhone checked", "Headphone_Diagram_On shown", "Headphone_Diagram_Off hidden",
      "SpeakerTestView shown", "RoomSizeM enabled"}},
    {"off: the GFS and channel copy go off", u"HeadPhoneQuavSurroundHeadPhone", kHeadPhone,
     {{u"Enable_VELDAN_HPSPK_LFX", u"1"}, {u"Enable_Channel_COPY_LFX", u"1"}, {u"GFSControl", u"1"}},
     click(u"BtnEnableQuavSurroundHeadPhone"),
     {"Enable_VELDAN_HPSPK_LFX=0", "GFSControl=0", "Enable_Channel_COPY_LFX=0", "report Enable_Channel_COPY_LFX 1",
      "report Enable_VELDAN_HPSPK_LFX 1", "report VELDAN_HPSPK_USEHP 1", "report Enable_Channel_COPY_LFX 1"},
     {"BtnEnableQuavSurroundHeadPhone unchecked", "Headphone_Diagram_Off shown", "SpeakerTestView hidden",
      "RoomSizeM disabled", "ChannelCopy unchecked"}},
    {"a small room", u"HeadPhoneQuavSurroundHeadPhone", kHeadPhone, {{u"Enable_VELDAN_HPSPK_LFX", u"1"}},
     click(u"RoomSizeS"), {"VELDAN_HPSPK_ROOMSIZE=2", "report VELDAN_HPSPK_ROOMSIZE 0"}, {"RoomSizeS checked"}},
    {"movie", u"HeadPhoneQuavSurroundHeadPhone", kHeadPhone, {{u"Enable_VELDAN_HPSPK_LFX", u"1"}},
     click(u"BtnQuavMovie"), {"VELDAN_HPSPK_MODE=1", "report VELDAN_HPSPK_MODE 0"}, {"BtnQuavMovie checked"}},
    {"channel copy", u"HeadPhoneQuavSurroundHeadPhone", kHeadPhone, {{u"Enable_VELDAN_HPSPK_LFX", u"1"}},
     click(u"ChannelCopy"), {"Enable_Channel_COPY_LFX=1", "report Enable_Channel_COPY_LFX 1"},
     {"ChannelCopy checked"}},
  });
}

TEST_F(Surround, HeadphoneRefreshShowsTheDevice) {
  struct Row {
    const char* what;
    const char16_t* panel;
    std::int32_t kind;
    Keys setup;
    // Null when every read succeeds; otherwise the one key whose reads fail while the panel opens.
    const char16_t* refusedRead;
    std::vector<std::string> looks;
  };
  // The first two rows store the same two values and expect opposite results. With the target at
  // 0, the speaker endpoint's headphone panel counts as off because the speaker surround owns the
  // effect, while the headphone endpoint has no such panel to share with and goes by the switch
  // alone.
  const Row rows[] = {
      {"speaker mode where the speaker surround is offered: off, the button unchecked", u"SpeakerQuavSurroundHeadPhone",
       kSpeaker, {{u"Enable_VELDAN_HPSPK_LFX", u"1"}, {u"VELDAN_HPSPK_USEHP", u"0"}}, nullptr,
       {"BtnEnableQuavSurroundHeadPhone unchecked", "Headphone_Diagram_Off shown", "SpeakerTestView hidden",
        "RoomSizeM disabled", "BtnQuavMusic disabled"}},
      {"the switch alone where the speaker surround is not offered", u"HeadPhoneQuavSurroundHeadPhone", kHeadPhone,
       {{u"Enable_VELDAN_HPSPK_LFX", u"1"}, {u"VELDAN_HPSPK_USEHP", u"0"}}, nullptr,
       {"BtnEnableQuavSurroundHeadPhone checked", "Headphone_Diagram_On shown", "SpeakerTestView shown",
        "RoomSizeM enabled", "RoomSizeM checked", "BtnQuavMusic checked", "WarningContent hidden"}},
      {"six channels: the warning, the controls still set", u"SpeakerQuavSurroundHeadPhone", kSpeaker,
       {{u"DevChannelNumControl", u"6"}, {u"VELDAN_HPSPK_ROOMSIZE", u"0"}}, nullptr,
       {"WarningContent shown", "RoomSizeL checked"}},
      {"an unreadable mode hides the mode buttons", u"HeadPhoneQuavSurroundHeadPhone", kHeadPhone, {},
       u"VELDAN_HPSPK_MODE",
       {"BtnQuavMusic hidden", "BtnQuavMovie hidden"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A refusal stays in force until it is cleared, so it has to go before the next row writes and
    // reads its own values.
    simql::ClearFaults();
    Reset(row.kind);
    SetKeys(row.kind, row.setup);
    // Set before Open, so that the first reads of the panel already fail.
    if (row.refusedRead != nullptr) Refuse(row.refusedRead, simql::Access::Reads);
    Open(row.panel);
    ExpectLooks(row.looks);
  }
}

// A mode or room no button stands for (the device takes modes 0 to 3, the panel has two) lights none,
// as does one that cannot be read; a mode that can be read again shows its buttons again.
TEST_F(Surround, AChoiceWithNoButtonOrThatCannotBeReadLightsNone) {
  Reset(kHeadPhone);
  Set(kHeadPhone, u"Enable_VELDAN_HPSPK_LFX", u"1");
  Open(u"HeadPhoneQuavSurroundHeadPhone");
  ExpectLooks({"BtnQuavMusic checked", "RoomSizeM checked"});
  // Mode 3 can be read but has no button, so both buttons stay visible and unchecked; the room is
  // untouched and keeps its mark.
  Set(kHeadPhone, u"VELDAN_HPSPK_MODE", u"3");
  Reread();
  ExpectLooks({"BtnQuavMusic unchecked", "BtnQuavMovie unchecked", "RoomSizeM checked"});
  // The two unreadable keys are shown differently: the mode buttons disappear, while the room
  // radios merely lose their mark.
  Refuse(u"VELDAN_HPSPK_MODE", simql::Access::Reads);
  Refuse(u"VELDAN_HPSPK_ROOMSIZE", simql::Access::Reads);
  Reread();
  ExpectLooks({"BtnQuavMusic hidden", "BtnQuavMovie hidden", "RoomSizeL unchecked", "RoomSizeM unchecked",
               "RoomSizeS unchecked"});
  // The room was never rewritten, so RoomSizeM returns from the stored 1 as soon as reads work
  // again, while the mode now shows the new value 1 as movie.
  simql::ClearFaults();
  Set(kHeadPhone, u"VELDAN_HPSPK_MODE", u"1");
  Reread();
  ExpectLooks({"BtnQuavMovie shown", "BtnQuavMovie checked", "BtnQuavMusic shown", "RoomSizeM checked"});
}

// A refused write leaves the member as it was, so the next click tries the same again; the button and
// radios show the device.
TEST_F(Surround, HeadphoneRefusedWritesShowTheDevice) {
  Reset(kHeadPhone);
  Set(kHeadPhone, u"Enable_VELDAN_HPSPK_LFX", u"1");
  Open(u"HeadPhoneQuavSurroundHeadPhone");
  // The refusals start after the panel has opened, so it holds good values when the clicks fail.
  for (const char16_t* key :
       {u"Enable_VELDAN_HPSPK_LFX", u"Enable_Channel_COPY_LFX", u"VELDAN_HPSPK_ROOMSIZE", u"VELDAN_HPSPK_MODE"})
    Refuse(key);
  Click(u"ChannelCopy");
  Click(u"RoomSizeS");
  Click(u"BtnQuavMovie");
  Click(u"BtnEnableQuavSurroundHeadPhone");
  // One entry per click: a refused write is followed by no report, and the refused switch ends the
  // sequence before the GFS and channel copy are written.
  EXPECT_EQ(Events(), (std::vector<std::string>{"Enable_Channel_COPY_LFX refused", "VELDAN_HPSPK_ROOMSIZE refused",
                                                "VELDAN_HPSPK_MODE refused", "Enable_VELDAN_HPSPK_LFX refused"}));
  ExpectLooks({"BtnEnableQuavSurroundHeadPhone checked", "ChannelCopy unchecked", "RoomSizeM checked",
               "BtnQuavMusic checked", "SpeakerTestView shown"});
  simql::ClearFaults();
  // The write is 1 again and not 0, which shows that the refused click did not flip the value the
  // handler keeps.
  Click(u"ChannelCopy");
  EXPECT_EQ(Events(), (std::vector<std::string>{"Enable_Channel_COPY_LFX=1", "report Enable_Channel_COPY_LFX 1"}));
  Click(u"BtnEnableQuavSurroundHeadPhone");
  // The first write is enough here, as it tells that the handler still took the effect to be on;
  // the rest of the sequence is covered by the row for switching off.
  EXPECT_EQ(Events().front(), "Enable_VELDAN_HPSPK_LFX=0");
}

// ---- speaker surround ---------------------------------------------------------------------------------

TEST_F(Surround, SpeakerClicksAndSlidersWriteReportAndShow) {
  // In the first row the switch is already 1 but the target is the headphones, so this panel
  // counts as off and the click turns it on, writing 1 again and moving the target to 0. The
  // slider rows have an empty setup, so the effect is off while they slide and the write is
  // expected all the same.
  RunActions(*this, {
    {"on from headphone mode: the rivals off, the target the speakers", u"SpeakerQuavSurroundSpeakers", kSpeaker,
     {{u"Enable_VELDAN_HPSPK_LFX", u"1"}, {u"VELDAN_HPSPK_USEHP", u"1"}},
     click(u"BtnEnableQuavSurroundSpeakers"),
     {"Enable_VELDAN_HPSPK_LFX=1", "Enable_DHDVS_LFX=0", "report Enable_DHDVS_LFX 1", "Enable_SURRSENS_LFX=0",
      "report Enable_SURRSENS_LFX 1", "GFSControl=1", "VELDAN_HPSPK_USEHP=0", "report Enable_VELDAN_HPSPK_LFX 1",
      "report VELDAN_HPSPK_USEHP 1", "report Enable_Channel_COPY_LFX 1"},
     {"BtnEnableQuavSurroundSpeakers checked", "Speaker_Diagram_On shown", "SFExpansion enabled", "Tick4 enabled"}},
    {"off", u"SpeakerQuavSurroundSpeakers", kSpeaker, {{u"Enable_VELDAN_HPSPK_LFX", u"1"}, {u"VELDAN_HPSPK_USEHP", u"0"}},
     click(u"BtnEnableQuavSurroundSpeakers"),
     {"Enable_VELDAN_HPSPK_LFX=0", "GFSControl=0", "Enable_Channel_COPY_LFX=0", "report Enable_Channel_COPY_LFX 1",
      "report Enable_VELDAN_HPSPK_LFX 1", "report VELDAN_HPSPK_USEHP 1", "report Enable_Channel_COPY_LFX 1"},
     {"BtnEnableQuavSurroundSpeakers unchecked", "Speaker_Diagram_Off shown", "SPKAngle disabled", "Angle30 disabled"}},
    {"an angle of 25 is the widest index", u"SpeakerQuavSurroundSpeakers", kSpeaker, {}, slide(u"SPKAngle", 25),
     {"VELDAN_HPSPK_SPKANGLE=4", "report VELDAN_HPSPK_SPKANGLE 0"}, {}},
    {"and so is 30", u"SpeakerQuavSurroundSpeakers", kSpeaker, {}, slide(u"SPKAngle", 30),
     {"VELDAN_HPSPK_SPKANGLE=4", "report VELDAN_HPSPK_SPKANGLE 0"}, {}},
    {"12.9 degrees is index 1", u"SpeakerQuavSurroundSpeakers", kSpeaker, {}, slide(u"SPKAngle", 12.9f),
     {"VELDAN_HPSPK_SPKANGLE=1", "report VELDAN_HPSPK_SPKANGLE 0"}, {}},
    {"below 10 degrees is index 0", u"SpeakerQuavSurroundSpeakers", kSpeaker, {}, slide(u"SPKAngle", 3),
     {"VELDAN_HPSPK_SPKANGLE=0", "report VELDAN_HPSPK_SPKANGLE 0"}, {}},
    {"the expansion truncated", u"SpeakerQuavSurroundSpeakers", kSpeaker, {}, slide(u"SFExpansion", 77.9f),
     {"VELDAN_HPSPK_SFX=77", "report VELDAN_HPSPK_SFX 0"}, {}},
    {"movie", u"SpeakerQuavSurroundSpeakers", kSpeaker, {{u"Enable_VELDAN_HPSPK_LFX", u"1"}, {u"VELDAN_HPSPK_USEHP", u"0"}},
     click(u"BtnQuavMovie"), {"VELDAN_HPSPK_MODE=1", "report VELDAN_HPSPK_MODE 0"}, {"BtnQuavMovie checked"}},
  });
}

TEST_F(Surround, SpeakerAnglesAsStoredAndShown) {
  struct Row {
    std::int32_t degrees;
    std::int32_t index;
  };
  // Indices go up in steps of five degrees from 10 and are held to 0 to 4: 9 gives 0, 10 gives 1,
  // 20 gives 3, and 25, 30 and 35 all give 4. A negative angle gives 0.
  for (const Row row : {Row{0, 0}, Row{5, 0}, Row{9, 0}, Row{10, 1}, Row{15, 2}, Row{20, 3}, Row{25, 4}, Row{30, 4},
                        Row{35, 4}, Row{-20, 0}})
    EXPECT_EQ(CQuavSurroundSpeakersHandler::AngleIndexOf(row.degrees), row.index) << row.degrees;
  struct Shown {
    const char16_t* index;
    std::string look;
  };
  // The way back is not an exact inverse. Index 4 stands for both 25 and 30 degrees and is shown
  // as 30, so a slider left at 25 stands at 30 when the panel is next opened.
  for (const Shown& row : {Shown{u"0", "SPKAngle pos 5"}, Shown{u"3", "SPKAngle pos 20"}, Shown{u"4", "SPKAngle pos 30"}}) {
    Reset(kSpeaker);
    Set(kSpeaker, u"VELDAN_HPSPK_SPKANGLE", row.index);
    Open(u"SpeakerQuavSurroundSpeakers");
    ExpectLooks({row.look});
  }
  // An index outside 0 to 4 falls back to 5 degrees on either side, so 7 is not held to the widest
  // angle.
  EXPECT_EQ(CQuavSurroundSpeakersHandler::AngleOfIndex(7), 5.0f);
  EXPECT_EQ(CQuavSurroundSpeakersHandler::AngleOfIndex(-1), 5.0f);
}

// ---- the speaker test ---------------------------------------------------------------------------------

class SpeakerTest : public Surround {
 public:
  // Only the tests of this class start a sound, so the files are written here and not for every
  // Surround test.
  void Install() override {
    WriteTestSounds();
    Surround::Install();
  }
};

TEST_F(SpeakerTest, PlaysEveryChannelInTurnAndLightsItsImage) {
  for (const char16_t* panel : {u"HeadPhoneQuavSurroundHeadPhone", u"HeadPhoneQuavSurroundSpeakers"}) {
    SCOPED_TRACE(Narrow(panel));
    Reset(kHeadPhone);
    Set(kHeadPhone, u"Enable_VELDAN_HPSPK_LFX", u"1");
    // The search starts at 9 to skip the endpoint's own "HeadPhone" prefix. The headphone panel
    // has the word again at 21 and gets target 1; the speakers panel does not and gets 0, so each
    // panel opens with its effect on.
    Set(kHeadPhone, u"VELDAN_HPSPK_USEHP", std::u16string(panel).find(u"HeadPhone", 9) != std::u16string::npos ? u"1" : u"0");
    Open(panel);
    Click(u"BtnSpeakerTest");
    std::vector<int> played;
    // The step limit keeps a sequence that never ends from hanging the test; one that ends early
    // shows up in the comparison of the played channels.
    for (int step = 0; step < effects::kSpeakerChannels && Player().IsPlaying(); ++step) {
      // Read before SoundEnds, which moves the player on to the next channel; the image name is
      // then kept to check that the same image goes dark.
      const int channel = Player().GetCurrentChannel();
      played.push_back(channel);
      const std::string image = Narrow(effects::GetSpeakerImageName(nullptr, channel));
      ExpectLooks({"BtnSpeakerTest checked", image + " checked"});
      SoundEnds();
      ExpectLooks({image + " unchecked"});
    }
    // By image this is front left, centre, front right, right surround, right back, left back,
    // left surround and last the woofer: once round the listener, not in channel order.
    EXPECT_EQ(played, (std::vector<int>{0, 4, 1, 7, 3, 2, 6, 5}));
    ExpectLooks({"BtnSpeakerTest unchecked"});
    // Clicking an image plays that channel alone: when its sound ends, the button goes off and no
    // other channel follows.
    Click(u"ImgRS");
    EXPECT_EQ(Player().GetCurrentChannel(), 7);
    ExpectLooks({"ImgRS checked", "BtnSpeakerTest checked"});
    SoundEnds();
    ExpectLooks({"ImgRS unchecked", "BtnSpeakerTest unchecked"});
  }
}

// Switching the effect off clears the test's images while the sound goes on; leaving the panel stops it.
TEST_F(SpeakerTest, SwitchingOffClearsTheImagesAndLeavingStopsTheSound) {
  Reset(kHeadPhone);
  Set(kHeadPhone, u"Enable_VELDAN_HPSPK_LFX", u"1");
  Open(u"HeadPhoneQuavSurroundHeadPhone");
  Click(u"BtnSpeakerTest");
  // Without a running sound the later checks that it goes on and then stops would prove nothing,
  // so the test ends here.
  ASSERT_TRUE(Player().IsPlaying());
  Click(u"BtnEnableQuavSurroundHeadPhone");
  ExpectLooks({"BtnSpeakerTest unchecked", "ImgLF unchecked", "SpeakerTestView hidden"});
  // Both sides are asked, the sequencer and the simulated library, because one could stop while
  // the other still counts the sound as playing.
  EXPECT_TRUE(Player().IsPlaying());
  EXPECT_TRUE(simql::IsTestSoundPlaying());
  Close();
  EXPECT_FALSE(Player().IsPlaying());
  EXPECT_FALSE(simql::IsTestSoundPlaying());
  // The player outlives the panel, so it must not keep a listener belonging to one that has
  // closed.
  EXPECT_EQ(Player().GetListener(), nullptr);
}

// ---- headphone surround over the output's own virtual surround ---------------------------------------------

// The rear speakers carry the headphone surround's virtual-surround effect and run eight channels.
class VirtualSurround : public Surround {
 public:
  // Does not call the base Install: the endpoint has to be exchanged between installing the
  // fixture and opening a panel. The fixture's rear endpoint is copied as a template, removed,
  // altered and brought back.
  void Install() override {
    simql::Install(Fixture());
    simql::EndpointSpec spec;
    for (const simql::EndpointSpec& each : simql::FixtureEndpoints(Fixture()))
      if (each.kind == kQuarter) spec = each;
    // Every endpoint of this kind goes, so that the altered one is the only one the panel can
    // find.
    for (const simql::EndpointInfo& endpoint : simql::Endpoints())
      if (endpoint.kind == kQuarter) simql::Remove(endpoint.number);
    spec.surroundGuid = u"{C7600B33-1AA6-4383-918D-30D848BBAD3E}";
    spec.channelCounts = {2, 4, 6, 8};
    // Starting at eight channels keeps the warning hidden when the panel opens; the test lowers
    // the count later to bring it up.
    spec.presets = {{u"DevChannelNumControl", 0, u"8"}};
    // The arrival is delivered as an event, so it is waited for before a test looks for the
    // endpoint.
    simql::Arrive(spec);
    simql::WaitForEvents();
  }
};

TEST_F(VirtualSurround, UsesTheGenericKeysAndWantsEightChannels) {
  constexpr const char16_t* kPanel = u"SpeakerQuarterVirtualQuavSurroundHeadPhone";
  // Checked first, since the panel depends on the altered endpoint being recognised; if it is not,
  // the test stops here and not in a run of misleading failures.
  ASSERT_NE(driver_->IsFeatureSupported(u"SpeakerQuarterVirtualQuavSurroundHeadPhone"), 0);
  Open(kPanel);
  // Channel copy is missing here, not just unchecked as on the plain headphone panel: this variant
  // has no such control.
  ExpectLooks({"WarningContent hidden", "ChannelCopy missing"});
  Click(u"BtnEnableQuavSurroundHeadPhone");
  Click(u"RoomSizeS");
  Click(u"BtnQuavMovie");
  // The three clicks write one control and differ in the middle number of the index: -1 for the
  // switch, 0 for the room size and 1 for the mode. The values match the plain panel's, 2 for
  // small and 1 for movie, but no rival effect is switched off and no target is written.
  EXPECT_EQ(Events(), (std::vector<std::string>{
                          "VirtualSurroundEffectControl[{4,-1,0}]=1", "report EnableVirtualSurroundEffect 1",
                          "report VirtualSurroundMode 1", "report VirtualSurroundRoomSize 1",
                          "VirtualSurroundEffectControl[{4,0,0}]=2", "report VirtualSurroundRoomSize 1",
                          "VirtualSurroundEffectControl[{4,1,0}]=1", "report VirtualSurroundMode 1"}));
  ExpectLooks({"BtnEnableQuavSurroundHeadPhone checked", "RoomSizeS checked", "BtnQuavMovie checked"});
  // The panel's own writes must not be taken for a change made from outside.
  EXPECT_FALSE(CSettleByMessage::ShowsOutsideChange(*handler_));
  // The rule is the reverse of the plain headphone panel's, where two channels are fine and six
  // bring up the warning.
  Set(kQuarter, u"DevChannelNumControl", u"2");
  Reread();
  ExpectLooks({"WarningContent shown"});
}

}  // namespace effects_test::surround
