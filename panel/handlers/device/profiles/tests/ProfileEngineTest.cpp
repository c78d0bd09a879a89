/*
 * Drives the profile engine against a simulated sound library and a scratch file tree, and checks
 * what it returns, writes, posts and logs. A test picks a fixture machine through Engine(), stores
 * settings files with Write or LoadDefault, then calls the engine by profile key. Results are read
 * from four places: the engine's records and current key, TakeWrites() for property writes,
 * host.calls for requests to the panel, and log for messages. TakeWrites hands out a write once,
 * while host.calls keeps growing until a test clears it. simql::ExternalChange stands for another
 * program altering a device behind the engine's back.
 */
#include "ProfileTestKit.h"

namespace {

using ProfileEngine = ProfileEngineFixture;

// Beta is stored before Alpha, so the expected Alpha-first list proves the order does not come
// from the order of creation. NoSettings.zml has no .profile beside it and must stay out, as must
// UserDefineFormwork.zml, which is the template for new items.
TEST_F(ProfileEngine, FillingListsDefaultUserAndUserDefinedItemsOnceADeviceIsPresent) {
  WriteDefault("Beta", SettingsText({{"Speakers", "Out", {{"EQ_Slider1", "1"}}}}));
  WriteDefault("Alpha", SettingsText({{"Headphone", "Out", {{"EQ_Slider1", "2"}}}}));
  Write(std::u16string(kDefaults) + u"NoSettings.zml", "<RadioButton />");
  Write(kUserSpeaker + u"Mine.zml", "<RadioButton />");
  Write(kUserSpeaker + u"Mine.profile", SettingsText({{"Speakers", "Out", {{"EQ_Slider2", "3"}}}}));
  const std::u16string profileFolder = std::u16string(kProgram) + u"profile\\";
  for (const char16_t* item : {u"UserDefineFormwork.zml", u"UserDefine.zml", u"Other.zml"})
    Write(profileFolder + item, "<RadioButton />");

  struct Items : IProfileItemSink {
    void AddProfileItem(const std::u16string& path, const std::u16string& name) override {
      // Joins the item name and the bare file name, so one string checks both: the name "Alpha*"
      // with a path ending in "\Alpha.zml" gives "Alpha* Alpha.zml".
      added.push_back(Narrow(name) + " " + Narrow(path.substr(path.rfind(u'\\') + 1)));
    }
    std::vector<std::string> added;
  } items;

  // The call with no device must not use up the one fill the engine allows itself, or a panel
  // opened before the device arrives would stay without profiles.
  EXPECT_EQ(Engine(simql::Fixture::Empty).FillProfileRecords(&items), 0);  // no device: nothing yet
  EXPECT_TRUE(items.added.empty());
  CProfileEngine& engine = Engine(simql::Fixture::Full);
  ASSERT_EQ(engine.FillProfileRecords(&items), 1);
  EXPECT_EQ(items.added, (std::vector<std::string>{"Alpha* Alpha.zml", "Beta* Beta.zml", "Speaker_Mine Mine.zml",
                                                   "UserDefine$ Other.zml", "UserDefine$ UserDefine.zml"}));
  // Five items were added but only three have records: the two "UserDefine$" items are shown in
  // the list without stored settings behind them.
  std::vector<std::string> keys;
  for (const auto& [key, record] : engine.Records()) keys.push_back(Narrow(key));
  EXPECT_EQ(keys, (std::vector<std::string>{"Alpha*", "Beta*", "Speaker_Mine"}));
  // The folders of the present render endpoints exist, filled or not; the value cache is primed.
  for (const char* folder : {"Speaker", "HeadPhone", "SPDIFOut", "SpeakerQuarter"})
    EXPECT_NE(GetFileAttributesW((u"C:\\ProgramData\\Panorel\\Profile\\" + wtext::FromUtf8(folder)).c_str()),
              INVALID_FILE_ATTRIBUTES)
        << folder;
  // Cache keys have the form endpoint, dot, property. The other tests pass the same form to
  // OnPropertyChanged and get it back from FindChangedProperty.
  EXPECT_TRUE(driver_->GetValueCache().Lookup(u"Speaker.EQ_Slider5").has_value());
  EXPECT_EQ(engine.FillProfileRecords(&items), 0);  // once for the engine's life
  EXPECT_EQ(items.added.size(), 5u);
}

// Entries are stored in file order, and a value takes the state its switch has at that moment.
// EQ_Slider1 follows Enable_EQ_GFX=0 and so becomes inactive, while VOCALCANCEL_LEVEL precedes its
// switch and stays active although that switch is also 0. Reordering the lines below changes the
// expected results.
TEST_F(ProfileEngine, ARecordKeepsKeptValuesWithTheirSwitchesAndCountsUnnamedSwitchesAsOff) {
  CProfileEngine& engine = Engine(simql::Fixture::Full);
  const std::u16string key = LoadDefault("Mixed", SettingsText({{"Speakers",
                                                                 "Out",
                                                                 {{"Enable_EQ_GFX", "0"},
                                                                  {"EQ_Slider1", "4"},
                                                                  {"VOCALCANCEL_LEVEL", "30"},
                                                                  {"Enable_VOCALCANCEL_GFX", "0"},
                                                                  {"MuteControl", "1"},
                                                                  {"DevChannelNumControl", "6"},
                                                                  {"__WiseArround", "1", true}}},
                                                                {"DesktopMic", "In", {{"AGCControl", "1"}}}}));
  const ProfileRecord* record = engine.FindRecord(key);
  ASSERT_NE(record, nullptr);
  // Bit 1 is the Speaker and bit 16 the MicIn, so the two sections together give 17.
  EXPECT_EQ(record->endpointBits, 1 | 16);  // "DesktopMic" holds "Mic": the MicIn bit
  // Looks the key up with find, which leaves the map as it is; operator[] would add a missing
  // entry and make a later "absent" check meaningless.
  const auto entry = [&](const char16_t* name) -> std::string {
    const auto it = record->entries.find(name);
    if (it == record->entries.end()) return "absent";
    return Narrow(it->second.value) + " type " + std::to_string(it->second.valueType) + " active " +
           std::to_string(it->second.active);
  };
  EXPECT_EQ(entry(u"Speaker.EQ_Slider1"), "4 type 0 active 0");          // its switch is stored off before it
  EXPECT_EQ(entry(u"Speaker.VOCALCANCEL_LEVEL"), "30 type 0 active 1");  // its switch comes after it
  EXPECT_EQ(entry(u"Speaker.DevChannelNumControl"), "6 type 5 active 1");
  EXPECT_EQ(entry(u"Speaker.MuteControl"), "absent");  // levels are not kept
  EXPECT_EQ(entry(u"Speaker.__WiseArround"), "absent");
  EXPECT_EQ(entry(u"Speaker.Enable_BM_GFX"), "0 type 0 active 1");  // an unnamed switch: off
  EXPECT_EQ(entry(u"Speaker.HWEQBassControl"), "0 type 2 active 1");
  // One section feeds two key prefixes here. Named values go under the exact row's name,
  // DesktopMic, whereas the fill of unnamed switches follows the endpoint bits and so lands under
  // MicIn.
  EXPECT_EQ(entry(u"DesktopMic.AGCControl"), "1 type 0 active 1");  // exact row: DesktopMic
  EXPECT_EQ(entry(u"MicIn.AGCControl"), "0 type 0 active 1");       // the MicIn bit's unnamed switch
  // Only switches are filled in when a file does not name them. An unnamed format value stays
  // absent, so it can neither be compared nor applied as 0.
  EXPECT_EQ(entry(u"Speaker.DevSampleRateControl"), "absent");
  // The headphone bit is not set in this record, so none of its switches are filled in.
  EXPECT_EQ(entry(u"HeadPhone.Enable_EQ_GFX"), "absent");
}

// One unusable number refuses the whole file: EQ_Slider1=3 is valid, yet it must not survive on
// its own, since half a profile would then be applied.
TEST_F(ProfileEngine, ARefusedFileGivesNoRecordIsNeverAppliedAndIsLoggedOnce) {
  CProfileEngine& engine = Engine(simql::Fixture::Full);
  const std::u16string bad =
      LoadDefault("Bad", SettingsText({{"Speakers", "Out", {{"EQ_Slider1", "3"}, {"HWEQBassControl", "nan"}}}}));
  const std::u16string good = LoadDefault("Good", SettingsText({{"Speakers", "Out", {{"EQ_Slider1", "3"}}}}));
  EXPECT_EQ(engine.FindRecord(bad), nullptr);
  EXPECT_NE(engine.FindRecord(good), nullptr);
  // Checked after both loads, so it also shows that the good file added no message. The message
  // has to name the file, the value and the property.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Bad.profile"), std::string::npos) << log[0];
  EXPECT_NE(log[0].find("\"nan\" of \"HWEQBassControl\""), std::string::npos) << log[0];
  // Drops the library calls made while loading, so that what TakeWrites returns below can only
  // come from ApplyProfile.
  simql::ClearLog();
  EXPECT_EQ(engine.ApplyProfile(bad), 0);
  EXPECT_TRUE(TakeWrites().empty());
  EXPECT_TRUE(host.calls.empty());
}

// The applied profile names only the headphone while the Speaker is the default render endpoint.
// Its values must therefore reach neither device, yet the profile still becomes the current one.
TEST_F(ProfileEngine, AStoredProfileChangesOnlyTheDefaultRenderEndpointAndNothingWhenCurrent) {
  CProfileEngine& engine = Engine(simql::Fixture::Full);  // the Speaker is the default render endpoint
  const std::u16string headphone =
      LoadDefault("HeadphoneOnly", SettingsText({{"Headphone", "Out", {{"Enable_EQ_GFX", "1"}, {"EQ_Slider1", "5"}}}}));
  const std::u16string loose = LoadDefault("Loose", "<Profile><Property Name=\"EQ_Slider1\" Value=\"7\" /></Profile>");
  // Keys without a stored record return 0 and write nothing. That includes the two "UserDefine"
  // forms, which are item names and not stored profiles.
  EXPECT_EQ(engine.ApplyProfile(u"UserDefine"), 0);
  EXPECT_EQ(engine.ApplyProfile(u"UserDefine$"), 0);
  EXPECT_EQ(engine.ApplyProfile(u"Nowhere*"), 0);
  EXPECT_TRUE(TakeWrites().empty());

  ASSERT_EQ(engine.ApplyProfile(headphone), 1);
  // Looks at every logged call before TakeWrites is used. For a call that is not a write the
  // Speaker's number is compared with itself, so only writes can fail the check.
  for (const simql::LogEntry& e : simql::Log())
    EXPECT_EQ(e.set == 1 ? e.device : Number(kEndpointSpeaker), Number(kEndpointSpeaker));
  const std::vector<std::string> writes = TakeWrites();
  EXPECT_EQ(writes.size(), 27u);  // the Speaker's switches reset, nothing else
  EXPECT_EQ(host.calls, (std::vector<std::string>{"StopVirtualSpeakerPanels", "Refresh", "CheckDevicePanel"}));
  EXPECT_EQ(engine.GetCurrentProfileKey(), headphone);

  host.calls.clear();
  // Applying the current key again still returns 1, so the result means that the profile is in
  // force and not that something was written.
  EXPECT_EQ(engine.ApplyProfile(headphone), 1);  // already current: nothing
  EXPECT_TRUE(TakeWrites().empty());
  EXPECT_TRUE(host.calls.empty());

  // A walk starts without an endpoint: the last file's "Headphone" does not carry over.
  ASSERT_EQ(engine.ApplyProfile(loose), 1);
  // The property in this file stands outside any endpoint, so EQ_Slider1=7 has no target and must
  // not be written, although the call succeeds.
  EXPECT_TRUE(Only(TakeWrites(), {"EQ_Slider1"}).empty());
}

// A changed format value is written when the walk meets it and is also remembered. After the walk
// a single remembered value is written once more, while two or more go out together as
// DevFormatControl in the order sample rate, bit depth, channels. That is why the "one" case
// expects the same write twice.
TEST_F(ProfileEngine, PendingFormatValuesAreWrittenAsOneRecordFromTwoChangesOn) {
  const struct {
    const char* name;
    std::vector<PropertyLine> properties;
    // This is the name used in the settings file, which can differ from the driver's own: "SPDIF"
    // here is "SPDIFOut" in GetDefaultRenderName.
    std::string endpoint;              // the default render endpoint's row name
    const char16_t* failKey;           // a key the library fails
    std::vector<std::string> formats;  // the format writes
  } cases[] = {
      {"one",
       {{"DevChannelNumControl", "6"}},
       "Speakers",
       nullptr,
       {"DevChannelNumControl=6", "DevChannelNumControl=6"}},
      {"one equal",
       {{"DevChannelNumControl", "8"}, {"DevBitDepthControl", "24"}},
       "Speakers",
       nullptr,
       {"DevBitDepthControl=24", "DevBitDepthControl=24"}},
      // The bit depth is not named: the device's own goes into the record, never a 0.
      {"two",
       {{"DevChannelNumControl", "6"}, {"DevSampleRateControl", "44100"}},
       "Speakers",
       nullptr,
       {"DevChannelNumControl=6", "DevSampleRateControl=44100", "DevFormatControl=44100,16,6"}},
      {"three",
       {{"DevSampleRateControl", "96000"}, {"DevBitDepthControl", "24"}, {"DevChannelNumControl", "2"}},
       "Speakers",
       nullptr,
       {"DevSampleRateControl=96000", "DevBitDepthControl=24", "DevChannelNumControl=2",
        "DevFormatControl=96000,24,2"}},
      // The digital output always takes two channels.
      {"digital",
       {{"DevSampleRateControl", "44100"}, {"DevBitDepthControl", "24"}},
       "SPDIF",
       nullptr,
       {"DevSampleRateControl=44100", "DevBitDepthControl=24", "DevFormatControl=44100,24,2"}},
      // The unnamed bit depth cannot be read: each changed value once more on its own.
      {"unreadable",
       {{"DevChannelNumControl", "6"}, {"DevSampleRateControl", "44100"}},
       "Speakers",
       u"DevBitDepthControl",
       {"DevChannelNumControl=6", "DevSampleRateControl=44100", "DevChannelNumControl=6",
        "DevSampleRateControl=44100"}},
      {"refused",
       {{"DevChannelNumControl", "6"}, {"DevSampleRateControl", "44100"}},
       "Speakers",
       u"DevFormatControl",
       {"DevChannelNumControl=6", "DevSampleRateControl=44100", "DevFormatControl=44100,16,6 !12556",
        "DevChannelNumControl=6", "DevSampleRateControl=44100"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs the fixture's starting values back. "one equal" relies on the device having
    // 8 channels although the case before it wrote 6, and "two" relies on a depth of 16 after a
    // case that wrote 24.
    CProfileEngine& engine = Engine(simql::Fixture::Full);
    // Engine() leaves the Speaker as the default, so the digital case moves the default in the
    // library and then has the driver read it again. The assertion stops the test if the driver
    // still holds the old name.
    if (c.endpoint == "SPDIF") {
      simql::SetDefault(Number(kEndpointSPDIFOut), quenlink::kRoleConsole);
      driver_->RefreshDefaultDevices();
      ASSERT_EQ(driver_->GetDefaultRenderName(), u"SPDIFOut");
    }
    // The failure is set after the engine exists, so it only touches the load and the apply. A
    // failed write appears in the list with its error code after an exclamation mark.
    if (c.failKey != nullptr) simql::FailKey(c.failKey, simql::kErrInjected);
    const std::u16string key = LoadDefault("Formats", SettingsText({{c.endpoint, "Out", c.properties}}));
    simql::ClearLog();
    ASSERT_EQ(engine.ApplyProfile(key), 1);
    // Applying also resets switches, so only the four format keys are compared, in the order they
    // were written.
    EXPECT_EQ(
        Only(TakeWrites(), {"DevChannelNumControl", "DevSampleRateControl", "DevBitDepthControl", "DevFormatControl"}),
        c.formats);
  }
}

// The profile holds 0.50. A device value 0.02 away still matches and one 0.04 away does not, so
// the tolerance lies between the two.
TEST_F(ProfileEngine, FloatsMatchWithinTheToleranceAndUnnamedSwitchesMatchOnlyWhenOff) {
  CProfileEngine& engine = Engine(simql::Fixture::Full);
  const std::u16string key = LoadDefault("Tone", SettingsText({{"Speakers", "Out", {{"HWEQBassControl", "0.50"}}}}));
  const std::int32_t speaker = Number(kEndpointSpeaker);
  const struct {
    const char16_t* key;
    const char16_t* value;
    bool matches;
  } steps[] = {
      {u"HWEQBassControl", u"0.52", true},                                    // 0.02 apart
      {u"HWEQBassControl", u"0.54", false},                                   // 0.04 apart
      {u"HWEQBassControl", u"0.48", true},  {u"Enable_EQ_GFX", u"1", false},  // the profile holds it as "0"
      {u"Enable_EQ_GFX", u"0", true},       {u"EQ_Slider3", u"9", true},      // not in the profile
  };
  // The steps share one device and each leaves its value behind. The 0.48 step has to restore a
  // match after 0.54, or the Enable_EQ_GFX step would fail for the wrong reason.
  for (const auto& step : steps) {
    SCOPED_TRACE(Narrow(step.key) + "=" + Narrow(step.value));
    ASSERT_TRUE(simql::ExternalChange(speaker, step.key, 0, step.value));
    EXPECT_EQ(engine.MatchesDevice(engine.FindRecord(key)), step.matches ? 1 : 0);
    // With no match the result is the key "P_UD" and not an empty string.
    EXPECT_EQ(engine.FindMatchingProfile(), step.matches ? key : u"P_UD");
  }
  // The last step left the device matching, so hiding the profile is the only thing that can
  // change the answer.
  engine.FindRecord(key)->visible = 0;  // a hidden profile never matches
  EXPECT_EQ(engine.FindMatchingProfile(), u"P_UD");
}

TEST_F(ProfileEngine, ApplicabilityFollowsTheFeaturesOfActiveEndpointsOnly) {
  CProfileEngine& engine = Engine(simql::Fixture::Full);
  // Writes the settings text by hand so the effect name can be chosen. The slider value 0 is what
  // the device already has, which leaves the effect as the only difference between the profiles.
  const auto withEffect = [](const char* endpoint, const char* effect) {
    return std::string("<Profile><Endpoint Name=\"") + endpoint + "\" DataFlow=\"Out\"><ApoEffect Name=\"" + effect +
           "\"><Property Name=\"EQ_Slider1\" Value=\"0\" /></ApoEffect></Endpoint></Profile>";
  };
  const std::u16string fits = LoadDefault("Fits", withEffect("Speakers", "SpeakerEQ"));
  const std::u16string lacks = LoadDefault("Lacks", withEffect("Speakers", "SpeakerDolbyHPV2"));
  const std::u16string unplugged = LoadDefault("Unplugged", withEffect("HDMI", "HDMIDolbyHPV2"));  // skipped
  engine.RefreshApplicability();
  // Every record is reported to the panel, in key order, whether or not its state changed.
  // HDMIDolbyHPV2 is not checked because its endpoint is not active, so that item stays enabled.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"EnableProfileItem Fits* 1", "EnableProfileItem Lacks* 0",
                                                  "EnableProfileItem Unplugged* 1"}));
  EXPECT_EQ(engine.FindRecord(lacks)->applicable, 0);
  // The values of "Lacks" equal the device's, yet it must not match: an inapplicable profile is
  // ruled out before its values count.
  EXPECT_EQ(engine.MatchesDevice(engine.FindRecord(lacks)), 0);
  EXPECT_EQ(engine.MatchesDevice(engine.FindRecord(fits)), 1);
  host.calls.clear();
  engine.RefreshApplicability();  // once per request
  EXPECT_TRUE(host.calls.empty());
  // Arms the check again. SelectCurrentProfile then runs it, which gives the three host calls,
  // before it looks for the match; the key is emptied first so that the selection has to set it.
  engine.RequestApplicabilityCheck();
  engine.SetCurrentProfileKey(u"");
  engine.SelectCurrentProfile();
  EXPECT_EQ(host.calls.size(), 3u);
  EXPECT_EQ(engine.GetCurrentProfileKey(), fits);
  (void)unplugged;
}

// The two profiles differ only in EQ_Slider1, -2 against 2, so that slider alone decides which of
// them is current.
TEST_F(ProfileEngine, APropertyChangeMovesTheCurrentKeyBetweenProfilesAndToNone) {
  CProfileEngine& engine = Engine(simql::Fixture::Full);
  const std::u16string low = LoadDefault("Low", SettingsText({{"Speakers", "Out", {{"EQ_Slider1", "-2"}}}}));
  const std::u16string high = LoadDefault("High", SettingsText({{"Speakers", "Out", {{"EQ_Slider1", "2"}}}}));
  const std::int32_t speaker = Number(kEndpointSpeaker);
  engine.SelectCurrentProfile();
  EXPECT_EQ(engine.GetCurrentProfileKey(), u"P_UD");  // the device's slider is at 0
  // The steps build on one another: 2 selects High, -2 selects Low, 1 fits neither and gives
  // "P_UD", and 3 changes nothing because no profile was current any more.
  const struct {
    const char16_t* cacheKey;
    const char16_t* value;  // set on the Speaker first, when given
    // Tells whether the current key moved, not whether the property changed: a slider going from 1
    // to 3 is a real change and still gives 0.
    BOOL changed;
    std::u16string current;
  } steps[] = {
      {u"Speaker.EQ_Slider1", u"2", 1, high},         {u"Speaker.EQ_Slider1", u"-2", 1, low},
      {u"Speaker.EQ_Slider2", u"5", 0, low},   // not a value of the current profile
      {u"Speaker.EQ_Slider1", u"-2", 0, low},  // as the profile holds it
      {u"Speaker.EQ_Slider1", u"1", 1, u"P_UD"},      {u"Speaker.EQ_Slider1", u"3", 0, u"P_UD"},  // still nothing
      {u"MicIn.Enable_ENC_LFX", nullptr, 0, u"P_UD"}, {u"Speaker", nullptr, 0, u"P_UD"},
      {u".EQ_Slider1", nullptr, 0, u"P_UD"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(Narrow(step.cacheKey) + "=" + (step.value != nullptr ? Narrow(step.value) : "-"));
    const std::u16string cacheKey = step.cacheKey;
    if (step.value != nullptr) {
      // "Speaker." is 8 characters long, so the rest is the property name. Rows with a value must
      // therefore be Speaker rows; for the bare "Speaker", 7 characters, substr would throw, which
      // is why it carries no value.
      ASSERT_TRUE(simql::ExternalChange(speaker, cacheKey.substr(8), 0, step.value));
    }
    EXPECT_EQ(engine.OnPropertyChanged(cacheKey), step.changed);
    EXPECT_EQ(engine.GetCurrentProfileKey(), step.current);
  }
}

// Values another program changed together are all found by one check, each once, in catalogue order;
// each reported value read into the cache is not found again.
TEST_F(ProfileEngine, ChangesBehindThePanelAreAllFoundUntilTheCacheIsRefreshed) {
  CProfileEngine& engine = Engine(simql::Fixture::Full);
  // A null sink is accepted: the fill does its work without listing any items.
  ASSERT_EQ(engine.FillProfileRecords(nullptr), 1);  // primes the value cache
  // Starts with an old entry to show that the list is emptied even when nothing is found.
  std::vector<std::u16string> changed = {u"stale"};
  EXPECT_EQ(engine.FindChangedProperty(&changed), 0);
  EXPECT_TRUE(changed.empty());
  const struct {
    std::int32_t kind;
    const char16_t* key;
    const char16_t* value;
  } together[] = {
      {kEndpointHeadPhone, u"EQ_Slider7", u"2"},
      {kEndpointSpeaker, u"EQ_Slider7", u"-14"},
      {kEndpointHeadPhone, u"Enable_EQ_GFX", u"1"},
      {kEndpointSpeaker, u"Enable_EQ_GFX", u"1"},
      {kEndpointSpeaker, u"Enable_Channel_COPY_LFX", u"1"},   // a key four rows share: one value
      {kEndpointHeadPhone, u"DevChannelNumControl", u"6"},    // a 16-bit value
  };
  for (const auto& change : together)
    ASSERT_TRUE(simql::ExternalChange(Number(change.kind), change.key, 0, change.value)) << Narrow(change.key);
  ASSERT_EQ(engine.FindChangedProperty(&changed), 1);
  // The order is not the one in which the changes were made. Properties follow the catalogue, and
  // for the same property the Speaker comes before the HeadPhone, so EQ_Slider7 of the headphone
  // was changed first and is listed last.
  EXPECT_EQ(changed, (std::vector<std::u16string>{u"HeadPhone.DevChannelNumControl", u"Speaker.Enable_Channel_COPY_LFX",
                                                  u"Speaker.Enable_EQ_GFX", u"HeadPhone.Enable_EQ_GFX",
                                                  u"Speaker.EQ_Slider7", u"HeadPhone.EQ_Slider7"}));
  for (const std::u16string& key : changed) engine.OnPropertyChanged(key);  // each read into the cache
  EXPECT_EQ(engine.FindChangedProperty(&changed), 0);
  // A fresh change on its own shows that the six earlier ones are really settled and do not come
  // back beside it.
  ASSERT_TRUE(simql::ExternalChange(Number(kEndpointSpeaker), u"EQ_Slider3", 0, u"5"));
  ASSERT_EQ(engine.FindChangedProperty(&changed), 1);
  EXPECT_EQ(changed, std::vector<std::u16string>{u"Speaker.EQ_Slider3"});
}

// Whatever a reported change means for the current profile, its value goes into the cache: else the
// change check reports that same key at every later poll and never sees the next change.
TEST_F(ProfileEngine, EveryReportedChangeIsReadIntoTheCacheSoTheNextOneIsSeen) {
  CProfileEngine& engine = Engine(simql::Fixture::Full);
  ASSERT_EQ(engine.FillProfileRecords(nullptr), 1);
  const std::u16string band = LoadDefault("Band", SettingsText({{"Speakers", "Out", {{"EQ_Slider1", "5"}}}}));
  // Makes the profile current without applying it. The device's slider is still at its old value,
  // so the second row below can change it to the 5 the profile holds.
  engine.SetCurrentProfileKey(band);
  const struct {
    std::int32_t kind;
    const char16_t* key;
    const char16_t* value;
  } changes[] = {
      {kEndpointSpeaker, u"Enable_SwapSrBk_LFX", u"1"},  // a value the current profile does not hold
      {kEndpointSpeaker, u"EQ_Slider1", u"5"},           // held, and as the profile holds it
      {kEndpointHeadPhone, u"EQ_Slider4", u"3"},         // not the default render endpoint
  };
  for (const auto& change : changes) {
    const std::u16string cacheKey = EndpointKindName(change.kind) + u"." + change.key;
    SCOPED_TRACE(Narrow(cacheKey));
    ASSERT_TRUE(simql::ExternalChange(Number(change.kind), change.key, 0, change.value));
    std::vector<std::u16string> changed;
    ASSERT_EQ(engine.FindChangedProperty(&changed), 1);
    EXPECT_EQ(changed, std::vector<std::u16string>{cacheKey});
    // Returns 0 in all three rows because the current profile stays in force, but the value must
    // still be cached, which the empty check below proves.
    EXPECT_EQ(engine.OnPropertyChanged(cacheKey), 0);
    EXPECT_EQ(engine.GetCurrentProfileKey(), band);
    EXPECT_EQ(engine.FindChangedProperty(&changed), 0) << Narrow(changed.empty() ? u"" : changed.front());
  }
  // The next change the profile holds is seen, and the profile is no longer current.
  ASSERT_TRUE(simql::ExternalChange(Number(kEndpointSpeaker), u"Enable_RFX_GFX", 0, u"1"));
  // Enable_RFX_GFX is not named in the file, so the record holds it as off. Turning it on
  // contradicts the profile, unlike the SwapSrBk switch above, which the record does not hold at
  // all.
  std::vector<std::u16string> changed;
  ASSERT_EQ(engine.FindChangedProperty(&changed), 1);
  EXPECT_EQ(changed, std::vector<std::u16string>{u"Speaker.Enable_RFX_GFX"});
  EXPECT_EQ(engine.OnPropertyChanged(changed.front()), 1);
  EXPECT_EQ(engine.GetCurrentProfileKey(), u"P_UD");
}

TEST_F(ProfileEngine, NoMatchingProfileComparesTheShownProfilesEntriesOfTheRenderName) {
  CProfileEngine& engine = Engine(simql::Fixture::Full);
  // The quarter endpoint's entries hold "Speaker" in their key: they are compared on the Speaker too.
  const std::u16string both = LoadDefault("Both", SettingsText({{"Speakers", "Out", {{"EQ_Slider1", "0"}}},
                                                                {"SpeakersQuarter", "Out", {{"EQ_Slider1", "4"}}}}));
  // MatchesDevice looks at the default render endpoint alone: the Speaker's slider is 0 as stored,
  // and the quarter endpoint's 4 plays no part.
  EXPECT_EQ(engine.MatchesDevice(engine.FindRecord(both)), 1);
  EXPECT_EQ(engine.HasNoMatchingProfile(), 1);
  // The quarter entry is compared with the quarter endpoint's own value, so setting it to 4 there
  // removes the last difference and the answer turns to 0.
  ASSERT_TRUE(simql::ExternalChange(Number(kEndpointSpeakerQuarter), u"EQ_Slider1", 0, u"4"));
  EXPECT_EQ(engine.HasNoMatchingProfile(), 0);
  ASSERT_TRUE(simql::ExternalChange(Number(kEndpointSpeaker), u"EQ_Slider1", 0, u"1"));
  EXPECT_EQ(engine.HasNoMatchingProfile(), 1);
  // Puts the Speaker back so that all values agree again; the final 1 can then only come from the
  // profile being hidden.
  ASSERT_TRUE(simql::ExternalChange(Number(kEndpointSpeaker), u"EQ_Slider1", 0, u"0"));
  engine.FindRecord(both)->visible = 0;
  EXPECT_EQ(engine.HasNoMatchingProfile(), 1);
}

// ---- factory defaults ---------------------------------------------------------------------------

const std::u16string kFactory = u"C:\\Program Files\\Varko\\Lumet\\FactoryDefault.xml";

// A missing file is an ordinary case and logs nothing, while a file with an unusable value, here
// "inf", is refused with one message. Neither may write a property or call the host.
TEST_F(ProfileEngine, ARefusedOrMissingFactoryFileChangesNothing) {
  // The missing case has to run first, before the file is written.
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present ? "refused" : "missing");
    CProfileEngine& engine = Engine(simql::Fixture::Full);
    if (present) Write(kFactory, SettingsText({{"Speakers", "Out", {{"EQ_Slider1", "2"}, {"VolumeControl", "inf"}}}}));
    simql::ClearLog();
    EXPECT_EQ(engine.LoadFactoryDefault(), 0);
    EXPECT_TRUE(TakeWrites().empty());
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(log.size(), present ? 1u : 0u);
  }
}

// Unlike ApplyProfile, the factory load writes every endpoint the file names, here the microphone
// as well, and it also sets levels such as MuteControl that a profile record drops.
TEST_F(ProfileEngine, FactoryDefaultsWithoutTerminalsApplyEveryEndpointOnceAndLeaveNoPendingFormat) {
  CProfileEngine& engine = Engine(simql::Fixture::Headset);
  Write(kFactory, SettingsText({{"Headphone", "Out", {{"EQ_Slider1", "3"}, {"DevChannelNumControl", "6"}}},
                                {"Mic", "In", {{"MuteControl", "1"}, {"AGCControl", "1"}}}}));
  simql::ClearLog();
  EXPECT_EQ(engine.LoadFactoryDefault(), 1);
  // DevChannelNumControl=6 appears once, without the second write that follows an applied profile.
  EXPECT_EQ(TakeWrites(),
            (std::vector<std::string>{"EQ_Slider1=3", "DevChannelNumControl=6", "MuteControl=1", "AGCControl=1"}));
  EXPECT_TRUE(host.calls.empty());
  // The channel count the factory load remembered does not join the next profile's format.
  const std::u16string key =
      LoadDefault("Rate", SettingsText({{"Headphone", "Out", {{"DevSampleRateControl", "44100"}}}}));
  // Only the sample rate is pending here, so it is written twice on its own. Had the 6 channels
  // stayed pending, there would be two values and a DevFormatControl write.
  ASSERT_EQ(engine.ApplyProfile(key), 1);
  EXPECT_EQ(Only(TakeWrites(), {"DevChannelNumControl", "DevSampleRateControl", "DevFormatControl"}),
            (std::vector<std::string>{"DevSampleRateControl=44100", "DevSampleRateControl=44100"}));
}

// The whole file is loaded once for each terminal offered, and each load writes only the section
// that belongs to that terminal. Afterwards the default kinds seen in the file are tried from last
// to first until a terminal is accepted.
TEST_F(ProfileEngine, FactoryDefaultsRunOncePerOutputTerminalAndRestoreTheLastDefaultOutput) {
  CProfileEngine& engine = Engine(simql::Fixture::Full);  // the Speaker offers terminals 1 and 2
  Write(kFactory, SettingsText({{"Speakers", "Out", {{"DefaultDeviceControl", "1"}, {"EQ_Slider1", "1"}}},
                                {"Headphone", "Out", {{"DefaultDeviceControl", "1"}}},
                                {"SPDIF", "Out", {{"DefaultDeviceControl", "1"}}}}));
  // The effect restore between the loads may use the profile controller itself.
  host.onRestore = [] { GetProfileControl()->SetListener(nullptr); };
  simql::ClearLog();
  // The refused terminal 3 does not make the load fail: the next kind back is taken and the result
  // is still 1.
  EXPECT_EQ(engine.LoadFactoryDefault(), 1);
  EXPECT_EQ(
      Only(TakeWrites(), {"OutputTerminalTypeControl", "DefaultDeviceControl", "EQ_Slider1"}),
      (std::vector<std::string>{"OutputTerminalTypeControl=1", "DefaultDeviceControl=1", "EQ_Slider1=1",  // speakers
                                "OutputTerminalTypeControl=2", "DefaultDeviceControl=1",                  // headphones
                                // The default kinds from the back: the digital output's terminal 3 is not offered,
                                // the headphone's is.
                                "OutputTerminalTypeControl=3 !12553", "OutputTerminalTypeControl=2"}));
  // Two restores match the two terminals, and the closing message is posted only once, after both
  // loads.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"RestoreAllEffects", "RestoreAllEffects", "post 1129"}));
}

}  // namespace
