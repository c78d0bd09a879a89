#include <thread>

#include "ProfileShellKit.h"
#include "framework/ShownValues.h"
#include "skin/SkinCheckbox.h"
#include "uitest/Pictures.h"

namespace {

using Lines = std::vector<std::string>;

class ProfilePanel : public ProfileShell {
 protected:
  // The list's items in the order they stand, shown ones only, as "key@x".
  Lines Placed() const {
    std::vector<std::pair<int, std::string>> shown;
    CLayerWnd* list = panel_->FindControl(u"PanelProfileList");
    for (int i = 0; i < list->GetChildCount(); ++i) {
      auto* item = dynamic_cast<CxSkinCtrl*>(list->GetChild(i));
      if (item != nullptr && item->IsVisible())
        shown.emplace_back(item->GetPos().x, Narrow(item->GetName()) + "@" + std::to_string(item->GetPos().x));
    }
    std::sort(shown.begin(), shown.end());
    Lines placed;
    for (const auto& [x, line] : shown) placed.push_back(line);
    return placed;
  }
  std::string Scrolls() const {
    return std::string(panel_->FindControl(u"ScrollLeft")->IsEnabled() ? "left" : "-") + " " +
           (panel_->FindControl(u"ScrollRight")->IsEnabled() ? "right" : "-");
  }
  // The writes that reached the library since the last call.
  static long Writes() {
    long writes = 0;
    for (const simql::LogEntry& entry : simql::Log()) writes += entry.set == 1 ? 1 : 0;
    simql::ClearLog();
    return writes;
  }
  std::string Checked() const {
    for (const char16_t* key : {u"Game*", u"Movie*", u"Music*", u"UserDefine$", u"HeadPhone_Game"})
      if (auto* item = dynamic_cast<CxSkinButton*>(panel_->FindItem(key)); item != nullptr && item->GetCheck())
        return Narrow(key);
    return "none";
  }
};

TEST_F(ProfilePanel, ProfilesOfTheRenderEndpointStandOnePageApartDefaultsFirstAndThePageButtonsFollowTheScroll) {
  WriteUserProfile("Speaker", "Mine", Settings("Speakers"));
  WriteUserProfile("HeadPhone", "Beta", Settings("Headphone"));
  WriteUserProfile("HeadPhone", "Alpha", Settings("Headphone"));
  ASSERT_NE(OpenPanel(simql::Fixture::Full, u"HeadPhone"), nullptr);
  EXPECT_EQ(Placed(), (Lines{"Game*@0", "Movie*@82", "Music*@164", "HeadPhone_Alpha@246", "HeadPhone_Beta@328",
                             "UserDefine$@410"}));
  EXPECT_FALSE(panel_->FindItem(u"Speaker_Mine")->IsVisible());
  EXPECT_EQ(panel_->Engine().FindRecord(u"Speaker_Mine")->visible, 0);
  EXPECT_EQ(Scrolls(), "- right");
  Click(u"ScrollRight");
  EXPECT_EQ(Scrolls(), "left right");
  EXPECT_EQ(Placed().front(), "Game*@-82");
  Click(u"ScrollRight");  // the end: six tiles of 82 less the list's 320
  EXPECT_EQ(Scrolls(), "left -");
  EXPECT_EQ(Placed().back(), "UserDefine$@248");
  Click(u"ScrollLeft");
  Click(u"ScrollLeft");
  EXPECT_EQ(Scrolls(), "- right");

  // Speakers as the default: the headphone profiles leave, the speaker's closes up behind the defaults,
  // and a list that fits scrolls no more.
  driver_->SetDefaultRender(u"Speaker");
  panel_->Reload();
  EXPECT_EQ(Placed(), (Lines{"Game*@0", "Movie*@82", "Music*@164", "Speaker_Mine@246", "UserDefine$@328"}));
  EXPECT_EQ(Scrolls(), "- right");  // one tile beyond the list's width
}

TEST_F(ProfilePanel, TheListFillsOnceADeviceArrives) {
  ASSERT_NE(OpenPanel(simql::Fixture::Empty), nullptr);
  EXPECT_EQ(panel_->ItemCount(), 0u);
  for (const simql::EndpointSpec& endpoint : simql::FixtureEndpoints(simql::Fixture::Headset)) simql::Arrive(endpoint);
  driver_->EnumerateDevices();
  panel_->Refresh();
  EXPECT_EQ(Placed(), (Lines{"Game*@0", "Movie*@82", "Music*@164", "UserDefine$@246"}));
  EXPECT_EQ(Checked(), "UserDefine$");
}

TEST_F(ProfilePanel, AClickAppliesItsProfileOnceAndTheAddButtonWarnsWhileAListedProfileMatches) {
  ASSERT_NE(OpenPanel(simql::Fixture::Headset), nullptr);
  main_->Take();
  simql::ClearLog();
  Click(u"Game*");
  EXPECT_GT(Writes(), 0);
  EXPECT_EQ(main_->Take(), (Lines{"StopVirtualSpeakerPanels", "Refresh", "CheckDevicePanel"}));
  EXPECT_EQ(Checked(), "Game*");
  EXPECT_TRUE(panel_->OnClick(u"Game*"));  // already current: nothing is written
  EXPECT_TRUE(Writes() == 0);
  EXPECT_TRUE(panel_->OnClick(u"UserDefine$"));  // names no record
  EXPECT_TRUE(Writes() == 0);
  EXPECT_FALSE(panel_->OnClick(u"NoSuchControl"));

  Steps({});  // no dialog may open
  Click(u"AddProfile");
  EXPECT_EQ(messages, Lines{"message ml_PanelProfile_HasTheSameSettingInProfileList ml_DialogMsgBox_Warning 48"});
}

// A profile the device took only in part is not shown as chosen: right after the click the list marks
// what it marks when it is shown anew, from what the device keeps. Once the device takes it whole, it
// is chosen, then and shown anew.
TEST_F(ProfilePanel, AProfileTheDeviceTookInPartIsNotShownAsChosen) {
  ASSERT_NE(OpenPanel(simql::Fixture::Headset), nullptr);
  ASSERT_EQ(Checked(), "UserDefine$");
  simql::FailKey(u"EQ_Slider1", simql::KeyFault{simql::kErrInjected, simql::Access::Writes});  // Game's -2
  Click(u"Game*");
  EXPECT_GT(Writes(), 0);
  EXPECT_EQ(Checked(), "UserDefine$");
  panel_->Reload();
  EXPECT_EQ(Checked(), "UserDefine$");

  simql::ClearKeyFaults(u"EQ_Slider1");
  Click(u"Game*");
  EXPECT_EQ(Checked(), "Game*");
  panel_->Reload();
  EXPECT_EQ(Checked(), "Game*");
}

// The mark follows what the device keeps, however it changed: a press on "Custom", which applies nothing,
// leaves it on the chosen profile; a value the chosen profile holds written elsewhere (another panel's
// control) moves it to "Custom" once the write settles, and written back, to the profile again.
TEST_F(ProfilePanel, TheMarkFollowsWhatTheDeviceKeepsWhateverChangedIt) {
  ASSERT_NE(OpenPanel(simql::Fixture::Headset), nullptr);
  Click(u"Game*");
  ASSERT_EQ(Checked(), "Game*");
  Click(u"UserDefine$");
  EXPECT_EQ(Checked(), "Game*") << "a press that applies nothing";
  const auto writeBand = [this](std::int32_t value) {
    driver_->SetPropertyOfKind(kEndpointHeadPhone, u"EQ_Slider1", &value, kPropertyInt, 0, nullptr, 0, 0);
    shown::Settle();
  };
  writeBand(5);
  EXPECT_EQ(Checked(), "UserDefine$");
  writeBand(-2);  // Game's
  EXPECT_EQ(Checked(), "Game*");
}

// The shipped profiles hold values the devices take: each one, applied on every fixture to each of the
// outputs it names there (made the default), is current then, and shown anew.
TEST_F(ProfilePanel, EveryShippedProfileAppliedOnEveryFixtureIsCurrent) {
  int applied = 0;
  for (const simql::Fixture fixture : simql::AllFixtures()) {
    for (const char16_t* output : {u"Speaker", u"HeadPhone"}) {
      for (const char16_t* profile : {u"Game*", u"Movie*", u"Music*"}) {
        SCOPED_TRACE(std::string(simql::FixtureName(fixture)) + " " + Narrow(output) + " " + Narrow(profile));
        StartMachine(fixture);
        driver_->SetDefaultRender(output);
        if (driver_->GetDefaultRenderName() != output || OpenPanelHere() == nullptr) continue;
        CxSkinCtrl* item = panel_->FindItem(profile);
        if (item == nullptr || !item->IsVisible() || !item->IsEnabled(FALSE)) continue;
        ++applied;
        Click(profile);
        EXPECT_EQ(Checked(), Narrow(profile));
        panel_->Reload();
        EXPECT_EQ(Checked(), Narrow(profile));
      }
    }
  }
  EXPECT_GT(applied, 0);
}

TEST_F(ProfilePanel, AProfileAddedAndDeletedThroughTheDialogsJoinsAndLeavesTheList) {
  ASSERT_NE(OpenPanel(simql::Fixture::Headset), nullptr);
  EXPECT_EQ(Checked(), "UserDefine$");
  main_->Take();
  Steps({Fill(u"Game", u"", u"AddProFileBtnYes")});
  Click(u"AddProfile");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(main_->Take().front(), "StopVirtualSpeakerPanels");
  EXPECT_EQ(FilesOf("HeadPhone"), (Lines{"Game.profile", "Game.zml"}));
  EXPECT_EQ(Checked(), "HeadPhone_Game");
  EXPECT_EQ(Placed().back(), "UserDefine$@328");
  EXPECT_EQ(panel_->FindItem(u"HeadPhone_Game")->GetToolTipText(), u"Game");

  answers = {IDYES};
  Steps({[&] { Click(u"Dialog_DelProFile/DelProFileBtnYes"); }});
  Click(u"DeleteProfile");  // the dialog ends by itself after its last profile
  EXPECT_EQ(messages, Lines{"message ml_PanelProfile_ProfileName_DeleteConfirm ml_DialogMsgBox_Confirm 323"});
  EXPECT_TRUE(FilesOf("HeadPhone").empty());
  EXPECT_EQ(panel_->FindItem(u"HeadPhone_Game"), nullptr);
  EXPECT_EQ(panel_->Engine().FindRecord(u"HeadPhone_Game"), nullptr);
  EXPECT_EQ(panel_->Engine().GetCurrentProfileKey(), u"P_UD");
  EXPECT_EQ(Checked(), "UserDefine$");
  EXPECT_EQ(Placed().back(), "UserDefine$@246");

  Steps({});
  Click(u"DeleteProfile");  // no user profile left: no dialog
  EXPECT_TRUE(StepsDone());
}

// A saved profile's tile stands in line with the listed ones at once; a long name keeps to the band
// under the tile's face (the face drawn as it is without the name) and the tooltip tells it whole
// before the description; the same when the panel is made again from the files.
TEST_F(ProfilePanel, ASavedProfileLinesUpWithTheOthersAndItsLongNameKeepsUnderItsFace) {
  // The tile's face: its upper rows, above the band under it that holds the name.
  constexpr int kFaceRows = 48;
  const auto nameOnFace = [this](CxSkinCtrl* tile) {
    RECT at;
    tile->GetRectInRoot(&at);
    const auto face = [&] {
      window_->dialog->CLayerWnd::Invalidate(TRUE);
      const wgdi::Picture frame = uitest::CaptureFrame(window_->dialog->m_hWnd);
      std::vector<std::uint32_t> pixels;
      for (int y = at.top; y < at.top + kFaceRows; ++y)
        for (int x = at.left; x < at.right; ++x) pixels.push_back(frame.At(x, y));
      return pixels;
    };
    const std::vector<std::uint32_t> named = face();
    const std::u16string text = tile->Text();
    tile->SetText(u"");
    const std::vector<std::uint32_t> bare = face();
    tile->SetText(text);
    int differing = 0;
    for (std::size_t i = 0; i < named.size(); ++i) differing += named[i] != bare[i] ? 1 : 0;
    return differing;
  };
  const std::u16string name = u"Evening movies with the subwoofer turned down low";
  const std::u16string key = u"HeadPhone_" + name;
  ASSERT_NE(OpenPanel(simql::Fixture::Headset), nullptr);
  Steps({Fill(name, u"Quiet nights", u"AddProFileBtnYes")});
  Click(u"AddProfile");
  for (const char* when : {"saved", "made again"}) {
    SCOPED_TRACE(when);
    CxSkinCtrl* tile = panel_->FindItem(key);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->GetPos().y, panel_->FindItem(u"Game*")->GetPos().y);
    EXPECT_EQ(Placed(), (Lines{"Game*@0", "Movie*@82", "Music*@164", Narrow(key) + "@246", "UserDefine$@328"}));
    EXPECT_EQ(tile->Text(), name);
    EXPECT_EQ(tile->GetToolTipText(), name + u"\nQuiet nights");
    EXPECT_EQ(nameOnFace(tile), 0);
    StartMachine(simql::Fixture::Headset);
    ASSERT_NE(OpenPanelHere(), nullptr);
  }
}

TEST_F(ProfilePanel, WithoutADefaultRenderEndpointTheAddButtonReportsThatNothingCanBeSaved) {
  simql::EndpointSpec microphone = simql::FixtureEndpoints(simql::Fixture::Headset)[1];
  StartMachine(std::vector<simql::EndpointSpec>{microphone});
  ASSERT_NE(OpenPanelHere(), nullptr);
  EXPECT_EQ(Placed(), Lines{"UserDefine$@0"});
  Steps({});
  Click(u"AddProfile");
  EXPECT_EQ(messages, Lines{"message ml_PanelProfile_SaveFailed ml_DialogMsgBox_Error 16"});
}

// The headphones unplugged and yet the default render endpoint: their settings cannot be read, so
// "Save" says so and opens no dialog (a step-less modal loop would fail the test).
TEST_F(ProfilePanel, TheAddButtonOfAnEndpointThatIsNotThereRefusesWithAMessage) {
  StartMachine(simql::Fixture::Full);
  UnplugAsDefault(*driver_, kEndpointHeadPhone);
  ASSERT_EQ(driver_->GetDefaultRenderName(), u"HeadPhone");
  ASSERT_NE(OpenPanelHere(), nullptr);
  Steps({});
  Click(u"AddProfile");
  EXPECT_EQ(messages, Lines{"message ml_PanelProfile_EndpointNotPresent ml_DialogMsgBox_Warning 48"});
  EXPECT_TRUE(FilesOf("HeadPhone").empty());
}

TEST_F(ProfilePanel, ItemFilesAreCheckedAndEachKeyKeepsOneItem) {
  WriteUserProfile("HeadPhone", "Good", Settings("Headphone"));
  WriteProfileFile(kUserFolder + u"HeadPhone\\Evil.zml", "<Button Name=\"Evil\" />");
  WriteProfileFile(kUserFolder + u"HeadPhone\\Evil.profile", Settings("Headphone", "5"));
  // A second item beside the template: both would be the user-defined item.
  WriteProfileFile(app_->GetFactoryProfileFolder() + u"Another.zml",
                   "<RadioButton Style=\"ProfileItem\" Image.Content=\"Images\\profile_custom.png\" />");
  ASSERT_NE(OpenPanel(simql::Fixture::Headset), nullptr);
  Lines refused;  // the file's name and whether the key was taken already
  for (const std::string& line : log) {
    if (line.rfind("profile item ", 0) != 0) continue;
    const std::string path = line.substr(0, line.find(" refused"));
    refused.push_back(path.substr(path.rfind('\\') + 1) + (line.find("already") != std::string::npos ? " taken" : ""));
  }
  EXPECT_EQ(refused, (Lines{"Evil.zml", "UserDefine.zml taken"})) << ::testing::PrintToString(log);
  EXPECT_EQ(panel_->FindItem(u"HeadPhone_Evil"), nullptr);
  EXPECT_NE(panel_->Engine().FindRecord(u"HeadPhone_Evil"), nullptr);  // its settings still load
  CLayerWnd* list = panel_->FindControl(u"PanelProfileList");
  ASSERT_EQ(static_cast<std::size_t>(list->GetChildCount()), panel_->ItemCount());
  for (int i = 0; i < list->GetChildCount(); ++i) {
    auto* item = dynamic_cast<CxSkinRadioButton*>(list->GetChild(i));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetChildCount(), 0);
    EXPECT_EQ(panel_->FindItem(item->GetName()), item);
  }
}

TEST_F(ProfilePanel, RemovingUserProfilesDeletesTheRootFolderFilesAndEveryUserItem) {
  WriteUserProfile("HeadPhone", "Kept", Settings("Headphone"));
  WriteProfileFile(kUserFolder + u"Root.zml", "<RadioButton />");
  WriteProfileFile(kUserFolder + u"Root.profile", Settings("Headphone"));
  WriteProfileFile(kUserFolder + u"Lone.zml", "<RadioButton />");
  ASSERT_NE(OpenPanel(simql::Fixture::Headset), nullptr);
  ASSERT_NE(panel_->FindItem(u"HeadPhone_Kept"), nullptr);
  EXPECT_TRUE(panel_->RemoveUserProfiles(TRUE));
  EXPECT_FALSE(Exists(kUserFolder + u"Root.zml"));
  EXPECT_FALSE(Exists(kUserFolder + u"Root.profile"));
  EXPECT_TRUE(Exists(kUserFolder + u"Lone.zml"));  // no settings file: not a profile
  EXPECT_EQ(FilesOf("HeadPhone"), (Lines{"Kept.profile", "Kept.zml"}));  // only the root folder's go
  EXPECT_EQ(panel_->FindItem(u"HeadPhone_Kept"), nullptr);
  EXPECT_EQ(panel_->Engine().FindRecord(u"HeadPhone_Kept"), nullptr);
  EXPECT_TRUE(panel_->RemoveUserProfiles(TRUE));  // none left
}

TEST_F(ProfilePanel, PropertyReportsAndTheSelectionAfterThemRunOnTheInterfaceThreadOnly) {
  ASSERT_NE(OpenPanel(simql::Fixture::Headset), nullptr);
  EXPECT_DEBUG_DEATH(std::thread([&] { panel_->OnPropertyChanged(u"HeadPhone.EQ_Slider1"); }).join(),
                     "user-interface thread");
  EXPECT_DEBUG_DEATH(std::thread([&] { panel_->SelectCurrentProfileItem(TRUE); }).join(), "user-interface thread");
}

}  // namespace
