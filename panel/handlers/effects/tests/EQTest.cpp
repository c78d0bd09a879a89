// The equaliser panels: bands and built-in presets on the device, the user presets in their file.

#include <cmath>
#include <cstring>

#include "TuningRig.h"
#include "effects/EQHandler.h"
#include "effects/EQPresetFile.h"

namespace effects_test::eq {

using effects::EQGains;
using effects::EQPresetMap;
using Lines = std::vector<std::string>;

constexpr std::int32_t kSpeaker = kEndpointSpeaker;

// A record of the preset file, built byte by byte: the declared length, the name's code units, gains.
std::string Record(std::uint32_t length, std::u16string name, const std::vector<float>& gains) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(length >> (8 * i)));
  for (char16_t unit : name) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  for (float gain : gains) {
    std::uint32_t bits;
    std::memcpy(&bits, &gain, 4);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(bits >> (8 * i)));
  }
  return bytes;
}
std::string Record(std::u16string name, float gain) {
  return Record(static_cast<std::uint32_t>(name.size()), name, std::vector<float>(10, gain));
}
EQGains All(float gain) {
  EQGains gains;
  gains.fill(gain);
  return gains;
}

TEST(EQPresets, TheFirstBuiltInPresetWithinFiveHundredthsMatches) {
  for (int preset = 0; preset < 12; ++preset) EXPECT_EQ(effects::MatchEQPreset(effects::BuiltInEQPreset(preset)), preset);
  const struct {
    int band;
    float offset;
    int expected;
  } rows[] = {{0, 0.04f, 5}, {9, -0.04f, 5}, {3, 0.06f, 12}, {6, -0.06f, 12}, {0, 0.5f, 12}};
  for (const auto& row : rows) {
    EQGains rock = effects::BuiltInEQPreset(5);
    rock[row.band] += row.offset;
    EXPECT_EQ(effects::MatchEQPreset(rock), row.expected) << row.band << " " << row.offset;
  }
  EXPECT_EQ(effects::MatchEQPreset(All(0)), 11);
  EXPECT_EQ(effects::MatchEQPreset(All(0.04f)), 11);
  EXPECT_EQ(effects::MatchEQPreset(All(std::nanf(""))), 12);
}

// The records the reader keeps: complete ones before the first fault; a bad gain skips its record.
TEST(EQPresets, TheReaderKeepsTheCompleteRecordsBeforeAFault) {
  const float nan = std::nanf("");
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::u16string> names;
  } rows[] = {
      {"two records", Record(u"b", 1) + Record(u"a", 2), {u"a", u"b"}},
      {"cut short after the length", Record(u"a", 1) + Record(3, u"", {}), {u"a"}},
      {"cut short in the gains", Record(u"a", 1) + Record(u"b", 2).substr(0, 30), {u"a"}},
      {"a length of 0 ends the list", Record(u"a", 1) + Record(0, u"", {}) + Record(u"b", 1), {u"a"}},
      {"a length above 255 ends the list", Record(u"a", 1) + Record(256, std::u16string(256, u'x'), std::vector<float>(10, 1)),
       {u"a"}},
      {"a huge length", Record(u"a", 1) + Record(0xFFFFFFFFu, u"x", {}), {u"a"}},
      {"a NaN gain skips its record", Record(u"a", nan) + Record(u"b", 1), {u"b"}},
      {"an infinite gain", Record(u"a", INFINITY) + Record(u"b", 1), {u"b"}},
      {"a name stops at its NUL", Record(3, std::u16string(u"ab\0c", 3), std::vector<float>(10, 1)), {u"ab"}},
      {"a name that is only NULs skips its record",
       Record(2, std::u16string(u"\0\0", 2), std::vector<float>(10, 1)) + Record(u"b", 1), {u"b"}},
      {"255 code units", Record(std::u16string(255, u'n'), 1), {std::u16string(255, u'n')}},
      {"the first of two records with one name", Record(u"a", 1) + Record(u"a", 2), {u"a"}},
      {"three bytes", std::string(3, '\x01'), {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const EQPresetMap presets = effects::ReadEQPresets(row.bytes);
    std::vector<std::u16string> names;
    for (const auto& [name, gains] : presets) names.push_back(name);
    EXPECT_EQ(names, row.names);
  }
  EXPECT_EQ(effects::ReadEQPresets(Record(u"a", 1) + Record(u"a", 2)).at(u"a"), All(1));
}

TEST(EQPresets, WrittenInPlainCodeUnitOrderWithoutAClosingLength) {
  EQGains gains = All(0);
  gains[0] = -7.5f;
  const EQPresetMap presets = {{u"b", All(1)}, {u"B", gains}, {u"\u00e9", All(2)}};
  const std::string bytes = effects::WriteEQPresets(presets);
  std::vector<float> first(10, 0);
  first[0] = -7.5f;
  EXPECT_EQ(bytes, Record(1, u"B", first) + Record(u"b", 1) + Record(u"\u00e9", 2));
  EXPECT_EQ(effects::ReadEQPresets(bytes), presets);
}

class EQ : public TuningRig {
 public:
  // The equaliser on, with these bands on the device, and the panel read again.
  void Bands(const EQGains& gains, std::int32_t kind = kSpeaker) {
    ASSERT_TRUE(simql::ExternalChange(Number(kind), u"Enable_EQ_GFX", 0, u"1"));
    for (int band = 0; band < 10; ++band)
      ASSERT_TRUE(simql::ExternalChange(Number(kind), u"EQ_Slider" + Wide(std::to_string(band + 1)), 0,
                                        Wide(std::to_string(static_cast<int>(gains[band])))));
    simql::WaitForEvents();
    Reread();
  }
  CEQHandler* Handler() const { return dynamic_cast<CEQHandler*>(handler_); }
  // The name box emptied, clicked and typed into; a name longer than the box takes is put in whole.
  void TypeName(const std::u16string& name) {
    auto* box = dynamic_cast<IxSkinTextBox*>(Find("EQProfileName"));
    ASSERT_NE(box, nullptr);
    box->SetText(u"", FALSE);
    Click(u"EQProfileName");
    if (name.size() > effects::kMaxEQPresetName) box->SetText(name, FALSE);
    else input_.Type(name);
  }
  Lines ListItems() const {
    auto* list = dynamic_cast<IxSkinComboBox*>(Find("EQProfileList"));
    Lines items;
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) items.push_back(Narrow(list->GetItemName(i)));
    return items;
  }
  std::string FileBytes(const std::u16string& path) const {
    std::string bytes;
    return wfile::ReadWholeFile(path.c_str(), 1 << 20, &bytes) ? bytes : "missing";
  }
  // Saves the user-define bands with `gain` in the first band under the name.
  void SaveAs(const std::u16string& name, int gain = 3) {
    EQGains gains = All(0);
    gains[0] = static_cast<float>(gain);
    Bands(gains);
    TypeName(name);
    Click(u"BtnSave");
  }
};

TEST_F(EQ, ABuiltInPresetWritesTheTenBandsInOrder) {
  Open(u"SpeakerEQ");
  Bands(All(0));
  Click(u"BtnRock");
  const int rock[10] = {6, 3, -8, -12, -4, 3, 8, 10, 10, 7};
  Lines expected;
  for (int band = 0; band < 10; ++band) {
    const std::string key = "EQ_Slider" + std::to_string(band + 1);
    expected.push_back(key + "=" + std::to_string(rock[band]));
    expected.push_back("report " + key + " 0");
  }
  EXPECT_EQ(Events(), expected);
  ExpectLooks({"BtnRock checked", "BtnDefault unchecked", "BtnUserDefine unchecked", "Hz250 pos -12", "Hz16K pos 7"});
}

// A slider writes whole dB and keeps its own value: 7.9 writes 7 and no longer matches a preset.
TEST_F(EQ, ASliderWritesWholeDecibelsAndLightsTheUserButton) {
  Open(u"SpeakerEQ");
  Bands(effects::BuiltInEQPreset(5));
  ExpectLooks({"BtnRock checked"});
  EXPECT_EQ(handler_->OnValueChanged(u"Hz1K", 7.9f, TRUE), TRUE);
  EXPECT_EQ(Events(), (Lines{"EQ_Slider6=7", "report EQ_Slider6 0"}));
  ExpectLooks({"BtnRock unchecked", "BtnUserDefine checked"});
  ASSERT_TRUE(input_.Drag(u"Hz1K", 0.75));
  for (const std::string& event : Events()) EXPECT_TRUE(event == "report EQ_Slider6 0" || event.rfind("EQ_Slider6=", 0) == 0) << event;
  EXPECT_EQ(Value(kSpeaker, u"EQ_Slider6"), "10");
  EXPECT_EQ(handler_->OnValueChanged(u"Volume", 1, TRUE), FALSE);
  EXPECT_EQ(Events(), Lines{});
}

TEST_F(EQ, ARefusedSwitchLeavesTheButtonAsTheDeviceHasIt) {
  Open(u"SpeakerEQ");
  Bands(All(0));
  Refuse(u"Enable_EQ_GFX");
  Click(u"BtnEnableEQ");
  EXPECT_EQ(Events(), Lines{"Enable_EQ_GFX refused"});
  ExpectLooks({"BtnEnableEQ checked", "Hz30 enabled"});
  simql::ClearFaults();
  Click(u"BtnEnableEQ");
  EXPECT_EQ(Events(), (Lines{"Enable_EQ_GFX=0", "report Enable_EQ_GFX 1"}));
  ExpectLooks({"BtnEnableEQ unchecked", "Hz30 disabled", "BtnRock disabled", "EQProfileList disabled"});
}

// Save and delete as the user meets them, each step with the message it shows.
TEST_F(EQ, SavingAndDeletingUserPresets) {
  Open(u"SpeakerEQ");
  const std::u16string path = Handler()->PresetFilePath();
  EXPECT_EQ(Narrow(path.substr(path.rfind(u"\\EffectPlugins\\"))), "\\EffectPlugins\\SpeakerEQProfile.dat");
  Bands(effects::BuiltInEQPreset(0));
  Click(u"BtnSave");
  EXPECT_EQ(Events(), Lines{Message(u"ml_SpeakerEQ_ProfileName_ContentSameAsPreset")});
  EXPECT_EQ(types_.back(), static_cast<int>(MB_ICONERROR));
  EXPECT_EQ(titles_.back(), Text(u"ml_DialogMsgBox_Error"));

  const struct {
    const char* what;
    std::u16string name;
    int gain;
    int answer;  // 0: no question expected
    std::string message;
    Lines list;
  } rows[] = {
      {"blanks around the name are dropped", u"  Mine  ", 3, 0, "", {"Mine"}},
      {"the same bands under another name", u"Other", 3, 0, Message(u"ml_PanelProfile_HasTheSameSettingInProfileList"),
       {"Mine"}},
      {"a character Windows refuses", u"a:b", 4, 0, Message(u"ml_SpeakerEQ_ProfileName_Invalid"), {"Mine"}},
      {"the hint text", Wide(Text(u"ml_SpeakerEQ_ProfileName_Prompt")), 4, 0, Message(u"ml_SpeakerEQ_ProfileName_Invalid"),
       {"Mine"}},
      {"blanks only", u"   ", 4, 0, Message(u"ml_SpeakerEQ_ProfileName_Invalid"), {"Mine"}},
      {"256 code units", std::u16string(256, u'n'), 4, 0, Message(u"ml_SpeakerEQ_ProfileName_Invalid"), {"Mine"}},
      {"a built-in button's text", Wide(Text(u"ml_EQ_Rock")), 4, 0, Message(u"ml_SpeakerEQ_ProfileName_NameSameAsPreset"),
       {"Mine"}},
      {"a second preset", u"Alpha", 5, 0, "", {"Alpha", "Mine"}},
      {"the same name answered no", u"Mine", 6, IDNO, Message(u"ml_SpeakerEQ_HasTheSameUserDefineName"), {"Alpha", "Mine"}},
      {"the same name answered yes", u"Mine", 7, IDYES, Message(u"ml_SpeakerEQ_HasTheSameUserDefineName"),
       {"Alpha", "Mine"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string before = FileBytes(path);
    if (row.answer != 0) Answer(row.answer);
    SaveAs(row.name, row.gain);
    Lines messages;
    for (const std::string& event : Events())
      if (event.rfind("message ", 0) == 0) messages.push_back(event);
    EXPECT_EQ(messages, row.message.empty() ? Lines{} : Lines{row.message});
    EXPECT_EQ(ListItems(), row.list);
    const bool saved = row.message.empty() || row.answer == IDYES;
    if (!saved) {
      EXPECT_EQ(FileBytes(path), before);
    }
  }
  EXPECT_EQ(types_.back(), static_cast<int>(MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON2));
  EXPECT_EQ(titles_.back(), Text(u"ml_DialogMsgBox_Warning"));
  EQGains alpha = All(0), mine = All(0);
  alpha[0] = 5;
  mine[0] = 7;
  EXPECT_EQ(FileBytes(path), effects::WriteEQPresets({{u"Alpha", alpha}, {u"Mine", mine}}));
  EXPECT_NE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  ExpectLooks({"EQProfileName text ", "EQProfileList sel 1"});
  EXPECT_EQ(stage_->App().GetSettings()->EQIndex, 1);

  // Applying "Alpha" from the list writes its bands; deleting goes down to an empty file.
  Choose(u"EQProfileList", 0);
  Lines events = Events();
  ASSERT_EQ(events.size(), 20u);
  EXPECT_EQ(events[0], "EQ_Slider1=5");
  ExpectLooks({"Hz30 pos 5", "BtnUserDefine checked"});
  Click(u"BtnDelete");
  EXPECT_EQ(ListItems(), Lines{"Mine"});
  Click(u"BtnDelete");
  EXPECT_EQ(ListItems(), Lines{});
  EXPECT_EQ(FileBytes(path), "");
  EXPECT_EQ(stage_->App().GetSettings()->EQIndex, 0);
  Events();
  handler_->OnClick(u"BtnUserDefine");
  EXPECT_EQ(Events(), Lines{Message(u"ml_SpeakerEQ_ProfileName_LoadError")});
}

// A user preset the device took only in part is not the current preset: the panel shows and acts on
// the preset the device's bands make (here the built-in "Default", which is not saved again as a user
// preset). Taken whole, it is the user-define state.
TEST_F(EQ, AUserPresetTheDeviceTookInPartIsNotCurrent) {
  Open(u"SpeakerEQ");
  SaveAs(u"Mine", 3);
  Bands(All(0));
  Events();
  Refuse(u"EQ_Slider1");
  Choose(u"EQProfileList", 0);
  ExpectLooks({"Hz30 pos 0", "BtnDefault checked", "BtnUserDefine unchecked"});
  TypeName(u"Zero");
  Click(u"BtnSave");
  Lines messages;
  for (const std::string& event : Events())
    if (event.rfind("message ", 0) == 0) messages.push_back(event);
  EXPECT_EQ(messages, Lines{Message(u"ml_SpeakerEQ_ProfileName_ContentSameAsPreset")});
  EXPECT_EQ(ListItems(), Lines{"Mine"});

  simql::ClearFaults();
  Choose(u"EQProfileList", 0);
  ExpectLooks({"Hz30 pos 3", "BtnDefault unchecked", "BtnUserDefine checked"});
}

// The presets outlive the panel: a new handler reads the file and selects the kept entry.
TEST_F(EQ, ASecondPanelListsTheSavedPresets) {
  Open(u"SpeakerEQ");
  SaveAs(u"Mine");
  SaveAs(u"Zed", 4);
  Open(u"SpeakerEQ");
  EXPECT_EQ(ListItems(), (Lines{"Mine", "Zed"}));
  ExpectLooks({"EQProfileList sel 1"});
  Open(u"HeadPhoneEQ");
  EXPECT_EQ(ListItems(), Lines{});
}

// The file cannot be replaced: the family's message, the map, the list and the old file as before.
TEST_F(EQ, AFileThatCannotBeReplacedKeepsEverythingAsItWas) {
  Open(u"SpeakerEQ");
  SaveAs(u"Mine");
  const std::u16string path = Handler()->PresetFilePath();
  const std::string before = FileBytes(path);
  wfile::FailOperation(wfile::Op::Rename, ERROR_ACCESS_DENIED, u"SpeakerEQProfile.dat", -1);
  Events();
  SaveAs(u"Other", 5);
  EXPECT_EQ(Events().back(), Message(u"ml_SpeakerEQ_ProfileName_SaveError"));
  EXPECT_EQ(ListItems(), Lines{"Mine"});
  ExpectLooks({"EQProfileList sel 0"});
  Click(u"BtnDelete");
  EXPECT_EQ(Events().back(), Message(u"ml_SpeakerEQ_ProfileName_DeleteError"));
  EXPECT_EQ(ListItems(), Lines{"Mine"});
  EXPECT_EQ(FileBytes(path), before);
  wfile::ClearFailures();
  SaveAs(u"Other", 5);  // the refused entry did not stay behind: this one is new
  EXPECT_EQ(ListItems(), (Lines{"Mine", "Other"}));
}

// A list entry the map does not hold: the delete is refused and the list shows the map again.
TEST_F(EQ, DeletingAnEntryTheFileDoesNotHoldRefillsTheList) {
  Open(u"SpeakerEQ");
  SaveAs(u"Mine");
  auto* list = dynamic_cast<IxSkinComboBox*>(Find("EQProfileList"));
  list->SetItemName(list->AddString(u"Ghost"), u"Ghost");
  EXPECT_EQ(Handler()->DeleteUserPreset(1), 0);
  EXPECT_EQ(Events().back(), Message(u"ml_SpeakerEQ_ProfileName_DeleteError"));
  EXPECT_EQ(ListItems(), Lines{"Mine"});
}

// The family decides the file, the texts and the setting; the quarter speakers use the speaker texts.
TEST_F(EQ, EachFamilyHasItsFileTextsAndSetting) {
  const struct {
    const char16_t* panel;
    const char* file;
    const char16_t* loadError;
    bool quarter;
  } rows[] = {
      {u"SpeakerQuarterEQ", "SpeakerQuarterEQProfile.dat", u"ml_SpeakerEQ_ProfileName_LoadError", true},
      {u"HeadPhoneEQ", "HeadphoneEQProfile.dat", u"ml_HeadPhoneEQ_ProfileName_LoadError", false},
      {u"SPDIFOutEQ", "SPDIFOutEQProfile.dat", u"ml_SPDIFOutEQ_ProfileName_LoadError", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.panel));
    Open(row.panel);
    const std::u16string path = Handler()->PresetFilePath();
    EXPECT_EQ(Narrow(path.substr(path.rfind(u'\\') + 1)), row.file);
    handler_->OnClick(u"BtnUserDefine");
    EXPECT_EQ(Events(), Lines{Message(row.loadError)});
    CSettingFile* settings = stage_->App().GetSettings();
    settings->EQIndex = settings->QuarterEQIndex = 0;
    handler_->OnSelChange(u"EQProfileList", 3);
    EXPECT_EQ(settings->QuarterEQIndex, row.quarter ? 3 : 0);
    EXPECT_EQ(settings->EQIndex, row.quarter ? 0 : 3);
  }
}

// A preset file written by someone else: the complete records before the cut load, shown in order.
TEST_F(EQ, AForeignFileLoadsItsCompleteRecords) {
  std::u16string folder = stage_->App().GetDataFolder() + u"EffectPlugins";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::string bytes = Record(u"Zed", 2) + Record(u"Alpha", -7.9f) + Record(u"Nan", std::nanf("")) + Record(u"Cut", 1).substr(0, 20);
  ASSERT_TRUE(wfile::WriteFileAtomically((folder + u"\\SPDIFOutEQProfile.dat").c_str(), bytes.data(), bytes.size()));
  Open(u"SPDIFOutEQ");
  EXPECT_EQ(ListItems(), (Lines{"Alpha", "Zed"}));
  Bands(All(0), kEndpointSPDIFOut);
  Choose(u"EQProfileList", 0);
  const Lines events = Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0], "EQ_Slider1=-7");  // whole dB on the device
  ExpectLooks({"Hz30 pos -7", "BtnUserDefine checked"});
}

// Applying a user preset answers whether the device holds it, and from its return on the handler keeps,
// and the buttons show, the preset the device's bands make: a user preset with "Rock"'s bands is "Rock",
// which is not saved again as a user preset. Nothing is pumped between the apply and the save.
TEST_F(EQ, AUserPresetAnswersWhetherTheDeviceHoldsItAndIsThePresetItsBandsMake) {
  EQGains mine = All(0);
  mine[0] = 3;
  const std::string bytes = effects::WriteEQPresets({{u"Alike", effects::BuiltInEQPreset(5)}, {u"Mine", mine}});
  const std::u16string folder = stage_->App().GetDataFolder() + u"EffectPlugins";
  CreateDirectoryW(folder.c_str(), nullptr);
  ASSERT_TRUE(wfile::WriteFileAtomically((folder + u"\\SpeakerEQProfile.dat").c_str(), bytes.data(), bytes.size()));
  Open(u"SpeakerEQ");
  Bands(All(0));
  const struct {
    const char* what;
    int index;
    const char16_t* refused;  // a band the device refuses, or none
    int answer;
    Lines looks;
  } rows[] = {
      {"the built-in preset's bands", 0, nullptr, 1, {"BtnRock checked", "BtnUserDefine unchecked"}},
      {"the same again: nothing to write", 0, nullptr, 1, {"BtnRock checked", "BtnUserDefine unchecked"}},
      {"its first band refused", 1, u"EQ_Slider1", 0, {"Hz30 pos 6", "BtnRock unchecked", "BtnUserDefine checked"}},
      {"taken whole", 1, nullptr, 1, {"Hz30 pos 3", "BtnUserDefine checked"}},
      {"no such entry", 5, nullptr, 0, {"BtnUserDefine checked"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.refused != nullptr) Refuse(row.refused);
    EXPECT_EQ(Handler()->ApplyUserPreset(row.index), row.answer);
    for (const std::string& look : row.looks) EXPECT_EQ(Look(look), look);
    simql::ClearFaults();
  }
  Handler()->ApplyUserPreset(0);
  dynamic_cast<IxSkinTextBox*>(Find("EQProfileName"))->SetText(u"Rocky", FALSE);
  Events();
  EXPECT_EQ(Handler()->SaveUserPreset(), 0);
  EXPECT_EQ(Events(), Lines{Message(u"ml_SpeakerEQ_ProfileName_ContentSameAsPreset")});
}

// A band that cannot be read is no gain: its slider shows none, no preset is lit (not "Flat" for the
// zeros it is not), a user preset is written whole and nothing is saved from it.
TEST_F(EQ, BandsThatCannotBeReadLightNoPresetAndSaveNothing) {
  Open(u"SpeakerEQ");
  SaveAs(u"Mine");
  Bands(All(0));
  Refuse(u"EQ_Slider2", simql::Access::Reads);
  Reread();
  ExpectLooks({"Hz60 pos none", "Hz30 pos 0", "BtnDefault unchecked", "BtnUserDefine unchecked"});
  TypeName(u"Unread");
  Events();
  Click(u"BtnSave");
  EXPECT_EQ(Events(), Lines{});
  EXPECT_EQ(ListItems(), Lines{"Mine"});
  Choose(u"EQProfileList", 0);  // the unread band may not hold Mine's 0: written whole
  EXPECT_EQ(Events().size(), 20u);
}

}  // namespace effects_test::eq
