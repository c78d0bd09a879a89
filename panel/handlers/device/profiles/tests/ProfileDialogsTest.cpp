#include "ProfileShellKit.h"
#include "host_files.h"
#include "skin/SkinComboBox.h"

namespace {

using Lines = std::vector<std::string>;

class ProfileDialogs : public ProfileShell {
 protected:
  void SetUp() override {
    ProfileShell::SetUp();
    StartMachine(simql::Fixture::Headset);  // the default render endpoint: HeadPhone
  }
  static std::string ItemFile(const std::string& name) {
    return wtesting::HostRead("ProgramData/Panorel/Profile/HeadPhone/" + name + ".zml");
  }
  static std::string SettingsFile(const std::string& name) {
    return wtesting::HostRead("ProgramData/Panorel/Profile/HeadPhone/" + name + ".profile");
  }
  // An item of the delete dialog's combo box chosen.
  void Choose(int index) {
    std::string why;
    EXPECT_TRUE(input.Choose(u"Dialog_DelProFile/DelProfileBox", index, &why)) << why;
  }
};

TEST_F(ProfileDialogs, ATypedNameIsCheckedThenSavedOrRefusedWithItsMessage) {
  const std::string kListedGame = "<Profile />\n";  // a listed profile "Game" that a "no" keeps
  struct Case {
    const char* name;
    std::u16string typed;
    std::u16string description;
    std::deque<int> answers;
    int result;
    Lines messages;
    Lines files;  // the endpoint folder afterwards
    Lines params;
  };
  const std::string invalid = "message ml_PanelProfile_ProfileName_Invalid ml_DialogMsgBox_Error 16";
  const std::string same = "message ml_PanelProfile_HasTheSameUserDefineName ml_DialogMsgBox_Warning 324";
  const Lines listedOnly = {"Game.profile", "Game.zml"};
  const Case cases[] = {
      {"blanks around", u"  Trip  ", u"", {}, IDYES, {}, {"Game.profile", "Game.zml", "Trip.profile", "Trip.zml"},
       {"AddingFile=Trip", "DescriptionName=Trip"}},
      {"with a description", u"Evening", u"  quiet  ", {}, IDYES, {},
       {"Evening.profile", "Evening.zml", "Game.profile", "Game.zml"}, {"AddingFile=Evening", "DescriptionName=  quiet  "}},
      {"a colon", u"a:b", u"", {}, IDNO, {invalid}, listedOnly, {}},
      {"a device name", u"CON", u"", {}, IDNO, {invalid}, listedOnly, {}},
      {"a trailing dot", u"a.", u"", {}, IDNO, {invalid}, listedOnly, {}},
      {"a control character", u"a\tb", u"", {}, IDNO, {invalid}, listedOnly, {}},
      {"300 characters", std::u16string(300, u'x'), u"", {}, IDNO, {invalid}, listedOnly, {}},
      {"a listed name in other case, kept", u"game", u"", {IDNO}, IDNO, {same}, listedOnly, {}},
      // Only "yes" replaces it: the question closed by Escape, its close button or the program is a "no".
      {"a listed name, the question cancelled", u"Game", u"", {IDCANCEL}, IDNO, {same}, listedOnly, {}},
      {"a listed name in other case, replaced", u"game", u"", {IDYES}, IDYES, {same}, listedOnly,
       {"AddingFile=Game", "DescriptionName=Game"}},
  };
  for (const Case& c : cases) {
    StartMachine(simql::Fixture::Headset);  // a fresh folder state for each row
    std::filesystem::remove_all(HostPath(kUserFolder));
    WriteUserProfile("HeadPhone", "Game", "");
    WriteProfileFile(kUserFolder + u"HeadPhone\\Game.profile", kListedGame);
    const std::string listedItem = ItemFile("Game");
    messages.clear();
    answers = c.answers;
    Steps({Fill(c.typed, c.description, u"AddProFileBtnYes")});
    EXPECT_EQ(RunDialog(kAddProfileDialog, {u"HeadPhone_Game"}), c.result) << c.name;
    EXPECT_EQ(messages, c.messages) << c.name;
    EXPECT_EQ(FilesOf("HeadPhone"), c.files) << c.name;
    EXPECT_EQ(params_, c.params) << c.name;
    if (c.result == IDYES) {
      const std::string name = c.params[0].substr(11);
      EXPECT_NE(SettingsFile(name), kListedGame) << c.name;  // written anew
      const std::string tooltip = "Tooltip=\"" + c.params[1].substr(16) + "\"";
      EXPECT_NE(ItemFile(name).find(tooltip), std::string::npos) << c.name << ": " << ItemFile(name);
    } else {
      EXPECT_EQ(SettingsFile("Game"), kListedGame) << c.name;
      EXPECT_EQ(ItemFile("Game"), listedItem) << c.name;
    }
  }
}

TEST_F(ProfileDialogs, AnEmptyNameKeepsTheDialogOpenAndCancelWritesNothing) {
  Steps({Fill(u"   ", u"text", u"AddProFileBtnYes"),
         [&] {
           EXPECT_EQ(messages, Lines{"message ml_PanelProfile_ProfileName_Prompt ml_DialogMsgBox_Error 16"});
           auto* box = dynamic_cast<CxSkinTextBox*>(uitest::FindControl(u"Dialog_AddProFile/AddProfileDescription"));
           EXPECT_EQ(static_cast<IxSkinTextBox*>(box)->GetText(), u"text");  // the texts stay
           Click(u"Dialog_AddProFile/AddProFileBtnNo");
         }});
  EXPECT_EQ(RunDialog(kAddProfileDialog, {}), IDNO);
  EXPECT_TRUE(FilesOf("HeadPhone").empty());
  EXPECT_TRUE(params_.empty());
}

TEST_F(ProfileDialogs, ASaveThatFailsSaysSoEndsWithNoAndLeavesNoFileItCreated) {
  const std::string failed = "message ml_PanelProfile_SaveFailed ml_DialogMsgBox_Error 16";
  // The settings file cannot take its name.
  wfile::FailOperation(wfile::Op::Rename, ERROR_ACCESS_DENIED, u"Trip.profile");
  Steps({Fill(u"Trip", u"", u"AddProFileBtnYes")});
  EXPECT_EQ(RunDialog(kAddProfileDialog, {}), IDNO);
  EXPECT_EQ(messages, Lines{failed});
  EXPECT_TRUE(FilesOf("HeadPhone").empty());
  wfile::ClearFailures();

  // The item template is missing: the settings file this click wrote goes again, an older one stays.
  std::filesystem::remove(HostPath(app_->GetFactoryProfileFolder() + u"UserDefineFormwork.zml"));
  messages.clear();
  Steps({Fill(u"Trip", u"", u"AddProFileBtnYes")});
  EXPECT_EQ(RunDialog(kAddProfileDialog, {}), IDNO);
  EXPECT_EQ(messages, Lines{failed});
  EXPECT_TRUE(FilesOf("HeadPhone").empty());

  WriteUserProfile("HeadPhone", "Game", Settings("Headphone"));
  std::filesystem::remove(HostPath(kUserFolder + u"HeadPhone\\Game.zml"));
  messages.clear();
  answers = {IDYES};
  Steps({Fill(u"Game", u"", u"AddProFileBtnYes")});
  EXPECT_EQ(RunDialog(kAddProfileDialog, {u"HeadPhone_Game"}), IDNO);
  EXPECT_EQ(messages.back(), failed);
  EXPECT_EQ(FilesOf("HeadPhone"), Lines{"Game.profile"});
  EXPECT_EQ(SettingsFile("Game"), Settings("Headphone"));
}

// Saving over a listed profile changes both of its files or neither: whichever step fails, the two
// files the name had before stay byte for byte.
TEST_F(ProfileDialogs, AFailedOverwriteLeavesBothFilesOfTheProfileAsTheyWere) {
  const struct {
    const char* name;
    wfile::Op op;
    const char16_t* file;
  } cases[] = {
      {"the item file cannot take its name", wfile::Op::Rename, u"Game.zml"},
      {"the item file cannot be written", wfile::Op::Write, u"Game.zml"},
      {"the settings file cannot take its name", wfile::Op::Rename, u"Game.profile"},
      {"the old settings file cannot be read back", wfile::Op::Read, u"Game.profile"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(HostPath(kUserFolder));
    WriteUserProfile("HeadPhone", "Game", Settings("Headphone"), "old");
    const std::string item = ItemFile("Game"), settings = SettingsFile("Game");
    wfile::FailOperation(c.op, ERROR_ACCESS_DENIED, c.file, -1);
    messages.clear();
    answers = {IDYES};
    Steps({Fill(u"Game", u"new", u"AddProFileBtnYes")});
    EXPECT_EQ(RunDialog(kAddProfileDialog, {u"HeadPhone_Game"}), IDNO);
    wfile::ClearFailures();
    EXPECT_EQ(messages.back(), "message ml_PanelProfile_SaveFailed ml_DialogMsgBox_Error 16");
    EXPECT_EQ(FilesOf("HeadPhone"), (Lines{"Game.profile", "Game.zml"}));
    EXPECT_EQ(ItemFile("Game"), item);
    EXPECT_EQ(SettingsFile("Game"), settings);
  }
}

// The item file is replaced whole, so its old bytes are not needed: one that cannot be read does not
// stop the overwrite.
TEST_F(ProfileDialogs, AnOverwriteNeedsNotTheOldItem) {
  WriteUserProfile("HeadPhone", "Game", Settings("Headphone"), "old");
  wfile::FailOperation(wfile::Op::Read, ERROR_ACCESS_DENIED, u"Game.zml", -1);
  answers = {IDYES};
  Steps({Fill(u"Game", u"new", u"AddProFileBtnYes")});
  EXPECT_EQ(RunDialog(kAddProfileDialog, {u"HeadPhone_Game"}), IDYES);
  wfile::ClearFailures();
  EXPECT_NE(ItemFile("Game").find("Tooltip=\"new\""), std::string::npos) << ItemFile("Game");
}

// When the item file fails and the settings file cannot be put back either, the log names the file
// left with the new settings, and the user is told what the files hold. Beside the name's old item
// file the new settings are that profile's now: a message of its own, and 6 without a description
// (the item keeps its own), so that the panel takes the profile as it is. A new name's settings file
// beside no item file is no profile: the save failed.
TEST_F(ProfileDialogs, AFailedPutBackIsToldAsWhatTheFilesHold) {
  const struct {
    const char* name;
    bool existed;     // "Game" had both files, and is listed
    wfile::Op putBack;  // how the settings file would have been made as it was
    int result;
    const char* message;
    Lines params;
    Lines files;
  } cases[] = {
      {"an overwrite", true, wfile::Op::Rename, IDYES, "ml_PanelProfile_SavedSettingsOnly", {"AddingFile=Game"},
       {"Game.profile", "Game.zml"}},
      {"a new name", false, wfile::Op::Delete, IDNO, "ml_PanelProfile_SaveFailed", {}, {"Game.profile"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(HostPath(kUserFolder));
    if (c.existed) WriteUserProfile("HeadPhone", "Game", Settings("Headphone"), "old");
    const std::string item = c.existed ? ItemFile("Game") : "";
    const std::string settings = c.existed ? SettingsFile("Game") : "";
    wfile::FailOperation(wfile::Op::Rename, ERROR_ACCESS_DENIED, u"Game.zml", -1);
    wfile::FailOperation(c.putBack, ERROR_ACCESS_DENIED, u"Game.profile", -1, c.existed ? 1 : 0);
    messages.clear();
    log.clear();
    answers = {IDYES};
    Steps({Fill(u"Game", u"new", u"AddProFileBtnYes")});
    EXPECT_EQ(RunDialog(kAddProfileDialog, c.existed ? std::vector<std::u16string>{u"HeadPhone_Game"}
                                                     : std::vector<std::u16string>{}),
              c.result);
    wfile::ClearFailures();
    EXPECT_EQ(messages.back(), std::string("message ") + c.message + " ml_DialogMsgBox_Error 16");
    EXPECT_EQ(params_, c.params);
    EXPECT_EQ(FilesOf("HeadPhone"), c.files);
    if (c.existed) {
      EXPECT_EQ(ItemFile("Game"), item);
    }
    EXPECT_NE(SettingsFile("Game"), settings);  // the new settings stayed
    const auto said = std::find_if(log.begin(), log.end(), [](const std::string& line) {
      return line.find("Game.profile keeps the settings of a save that failed") != std::string::npos;
    });
    EXPECT_NE(said, log.end());
  }
}

TEST_F(ProfileDialogs, WithoutADefaultRenderEndpointTheDialogSavesNothing) {
  StartMachine(std::vector<simql::EndpointSpec>{simql::FixtureEndpoints(simql::Fixture::Headset)[1]});
  Steps({Fill(u"Trip", u"", u"AddProFileBtnYes")});
  EXPECT_EQ(RunDialog(kAddProfileDialog, {}), IDNO);
  EXPECT_EQ(messages, Lines{"message ml_PanelProfile_SaveFailed ml_DialogMsgBox_Error 16"});
  EXPECT_TRUE(FilesOf("").empty());
}

// The headphones leave while the dialog is open and stay the default: "Save" says that there is
// nothing to save, ends the dialog and writes no file.
TEST_F(ProfileDialogs, AnEndpointThatLeftWhileTheDialogWasOpenIsNotSaved) {
  Steps({[&] {
           UnplugAsDefault(*driver_, kEndpointHeadPhone);
           ASSERT_EQ(driver_->GetDefaultRenderName(), u"HeadPhone");
         },
         Fill(u"Trip", u"", u"AddProFileBtnYes")});
  EXPECT_EQ(RunDialog(kAddProfileDialog, {}), IDNO);
  EXPECT_EQ(messages, Lines{"message ml_PanelProfile_EndpointNotPresent ml_DialogMsgBox_Warning 48"});
  EXPECT_TRUE(FilesOf("HeadPhone").empty());
  EXPECT_TRUE(params_.empty());
}

// ---- deleting ----------------------------------------------------------------------------------------

class DeleteDialog : public ProfileDialogs {
 protected:
  void SetUp() override {
    ProfileDialogs::SetUp();
    for (const char* name : {"Alpha", "Beta", "Gamma"})
      WriteUserProfile("HeadPhone", name, Settings("Headphone"), std::string("The ") + name + " one");
  }
  static const std::vector<std::u16string>& Listed() {
    static const std::vector<std::u16string> listed = {u"HeadPhone_Alpha", u"HeadPhone_Beta", u"HeadPhone_Gamma"};
    return listed;
  }
  static CxSkinComboBox* Box() {
    return dynamic_cast<CxSkinComboBox*>(uitest::FindControl(u"Dialog_DelProFile/DelProfileBox"));
  }
  // The box's items with the selected one marked, and the description shown.
  static std::string Shown() {
    CxSkinComboBox* box = Box();
    std::string shown;
    for (int i = 0; i < box->GetCount(); ++i)
      shown += (i == box->GetCurSel() ? "[" : "") + Narrow(box->GetItemName(i)) + (i == box->GetCurSel() ? "] " : " ");
    return shown + "| " + Narrow(uitest::FindControl(u"Dialog_DelProFile/PanelProfileSeletDescription")->Text());
  }
  static std::string Path(const char* name) {
    return "C:\\ProgramData\\Panorel\\Profile\\HeadPhone\\" + std::string(name) + ".zml";
  }
};

TEST_F(DeleteDialog, TheChosenProfileGoesAfterAYesAndTheDeletionsAreHandedBack) {
  answers = {IDYES, IDNO, IDYES, IDYES};
  Steps({[&] {
           EXPECT_EQ(Shown(), "[Alpha.profile] Beta.profile Gamma.profile | The Alpha one");
           Choose(2);
           EXPECT_EQ(Shown(), "Alpha.profile Beta.profile [Gamma.profile] | The Gamma one");
           Click(u"Dialog_DelProFile/DelProFileBtnYes");
           EXPECT_EQ(Shown(), "[Alpha.profile] Beta.profile | The Alpha one");
           EXPECT_EQ(FilesOf("HeadPhone"), (Lines{"Alpha.profile", "Alpha.zml", "Beta.profile", "Beta.zml"}));
           Click(u"Dialog_DelProFile/DelProFileBtnYes");  // answered "no": nothing changes
           EXPECT_EQ(Shown(), "[Alpha.profile] Beta.profile | The Alpha one");
           Click(u"Dialog_DelProFile/DelProFileBtnYes");
         },
         [&] { Click(u"Dialog_DelProFile/DelProFileBtnYes"); }});
  EXPECT_EQ(RunDialog(kDeleteProfileDialog, Listed()), IDNO);  // ended by itself after the last one
  EXPECT_EQ(params_, (Lines{"DeletingFileCount=3", "0=" + Path("Gamma"), "1=" + Path("Alpha"), "2=" + Path("Beta")}));
  EXPECT_TRUE(FilesOf("HeadPhone").empty());
  EXPECT_EQ(messages.size(), 4u);
}

TEST_F(DeleteDialog, TheProfileShownAtTheClickIsTheOneDeleted) {
  answers = {IDYES};
  Steps({[&] {
    Choose(2);
    CUIDialog* dialog = dynamic_cast<CUIDialog*>(Box()->GetRoot());
    dialog->GetHandler()->Refresh();  // shows the first item again
    EXPECT_EQ(Shown(), "[Alpha.profile] Beta.profile Gamma.profile | The Alpha one");
    Click(u"Dialog_DelProFile/DelProFileBtnYes");
    Click(u"Dialog_DelProFile/DelProFileBtnNo");
  }});
  EXPECT_EQ(RunDialog(kDeleteProfileDialog, Listed()), IDNO);
  EXPECT_EQ(params_, (Lines{"DeletingFileCount=1", "0=" + Path("Alpha")}));
  EXPECT_EQ(FilesOf("HeadPhone"), (Lines{"Beta.profile", "Beta.zml", "Gamma.profile", "Gamma.zml"}));
}

TEST_F(DeleteDialog, OnlyListedProfilesWithSettingsAreOfferedAndADescriptionWithoutTooltipKeepsTheLastText) {
  WriteUserProfile("HeadPhone", "NoSettings", "", "Never offered");
  WriteUserProfile("HeadPhone", "Delta", Settings("Headphone"));  // no tooltip
  WriteUserProfile("HeadPhone", "Unlisted", Settings("Headphone"), "Not the panel's");
  Steps({[&] {
    EXPECT_EQ(Shown(), "[Alpha.profile] Delta.profile Gamma.profile | The Alpha one");
    Choose(1);
    EXPECT_EQ(Shown(), "Alpha.profile [Delta.profile] Gamma.profile | The Alpha one");
    Click(u"Dialog_DelProFile/DelProFileBtnNo");
  }});
  EXPECT_EQ(RunDialog(kDeleteProfileDialog,
                      {u"HeadPhone_Alpha", u"HeadPhone_Delta", u"HeadPhone_Gamma", u"HeadPhone_NoSettings"}),
            IDNO);
  EXPECT_TRUE(params_.empty());
}

TEST_F(DeleteDialog, ASettingsFileThatStaysIsReportedAndItsProfileKept) {
  wfile::FailOperation(wfile::Op::Delete, ERROR_ACCESS_DENIED, u"Alpha.profile");
  answers = {IDYES};
  Steps({[&] {
    Click(u"Dialog_DelProFile/DelProFileBtnYes");
    EXPECT_EQ(Shown(), "[Alpha.profile] Beta.profile Gamma.profile | The Alpha one");
    Click(u"Dialog_DelProFile/DelProFileBtnNo");
  }});
  EXPECT_EQ(RunDialog(kDeleteProfileDialog, Listed()), IDNO);
  EXPECT_EQ(messages, (Lines{"message ml_PanelProfile_ProfileName_DeleteConfirm ml_DialogMsgBox_Confirm 323",
                             "message ml_PanelProfile_DeleteFailed ml_DialogMsgBox_Error 16"}));
  EXPECT_TRUE(params_.empty());
  EXPECT_EQ(FilesOf("HeadPhone").size(), 6u);

  // An item file that stays does no harm; a settings file gone meanwhile counts as deleted.
  wfile::ClearFailures();
  wfile::FailOperation(wfile::Op::Delete, ERROR_ACCESS_DENIED, u"Beta.zml");
  answers = {IDYES, IDYES};
  Steps({[&] {
    Choose(1);
    Click(u"Dialog_DelProFile/DelProFileBtnYes");
    std::filesystem::remove(HostPath(kUserFolder + u"HeadPhone\\Gamma.profile"));
    Choose(1);
    Click(u"Dialog_DelProFile/DelProFileBtnYes");
    Click(u"Dialog_DelProFile/DelProFileBtnNo");
  }});
  EXPECT_EQ(RunDialog(kDeleteProfileDialog, Listed()), IDNO);
  EXPECT_EQ(params_, (Lines{"DeletingFileCount=2", "0=" + Path("Beta"), "1=" + Path("Gamma")}));
  EXPECT_EQ(FilesOf("HeadPhone"), (Lines{"Alpha.profile", "Alpha.zml", "Beta.zml"}));
}

// ---- the endpoint a dialog belongs to --------------------------------------------------------------

// Both speakers and headphones hold a "Mine" of their own; a dialog opened for the speakers (the
// default render endpoint) meets the headphones made the default by another program. No file of either
// endpoint may change then, whatever is typed or answered: the dialog's list, its question and its
// files are the speakers'.
class DialogEndpoint : public ProfileDialogs {
 protected:
  // A fresh machine whose default render endpoint is Speaker, with the profiles written.
  void Prepare() {
    StartMachine(simql::Fixture::Full);
    std::filesystem::remove_all(HostPath(kUserFolder));
    WriteUserProfile("Speaker", "Mine", Settings("Speakers"), "speakers");
    WriteUserProfile("Speaker", "Zed", Settings("Speakers"), "zed");
    WriteUserProfile("HeadPhone", "Mine", Settings("Headphone"), "headphones");
    before_ = {Contents("Speaker"), Contents("HeadPhone")};
    messages.clear();
    answers = {IDYES};
    app_->SetDialogRunner([this](int templateId, HWND parent, const std::u16string& path) {
      return RunBox(templateId, parent, path);
    });
  }
  // Every file of the endpoint's folder with its bytes.
  static Lines Contents(const std::string& endpoint) {
    Lines contents;
    for (const std::string& name : FilesOf(endpoint))
      contents.push_back(name + ": " + wtesting::HostRead("ProgramData/Panorel/Profile/" + endpoint + "/" + name));
    return contents;
  }
  void ExpectNoFileChanged() {
    EXPECT_EQ(Contents("Speaker"), before_[0]);
    EXPECT_EQ(Contents("HeadPhone"), before_[1]);
  }
  void SwitchToHeadphones() { driver_->SetDefaultRender(u"HeadPhone"); }
  // The nth message box from now (1: the next) opens while the headphones become the default; it is
  // answered then.
  void SwitchWhileBoxIsOpen(int nth = 1) {
    app_->SetDialogRunner([this, nth, opened = 0](int templateId, HWND parent, const std::u16string& path) mutable {
      if (++opened == nth) SwitchToHeadphones();
      return RunBox(templateId, parent, path);
    });
  }

 private:
  std::vector<Lines> before_;
};

TEST_F(DialogEndpoint, TheAddDialogOfAnEndpointNoLongerTheDefaultWritesNothing) {
  const std::string sameName = "message ml_PanelProfile_HasTheSameUserDefineName ml_DialogMsgBox_Warning 324";
  const struct {
    const char* name;
    bool whileAsked;  // switched while the question is open, else before the save
    std::u16string typed;
    Lines messages;
  } cases[] = {
      {"before the save, a name both endpoints list", false, u"Mine", {}},
      {"before the save, a new name", false, u"Other", {}},
      {"while the question is open, answered yes", true, u"Mine", {sameName}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare();
    std::deque<std::function<void()>> steps;
    if (c.whileAsked) SwitchWhileBoxIsOpen();
    else steps.push_back([this] { SwitchToHeadphones(); });
    steps.push_back(Fill(c.typed, u"other settings", u"AddProFileBtnYes"));
    Steps(std::move(steps));
    EXPECT_EQ(RunDialog(kAddProfileDialog, {u"Speaker_Mine"}), IDNO);
    EXPECT_EQ(messages, c.messages);
    EXPECT_TRUE(params_.empty());
    ExpectNoFileChanged();
  }
}

// The speakers' "Mine" saved again while its item file cannot be put in place nor its old settings file
// put back: the message that it holds only the new settings is open when the headphones become the
// default. Whatever it answers, the dialog has ended for them: it is no save (6), though the speakers'
// settings file changed ("AddingFile" names it, for the panel to read it again).
TEST_F(DialogEndpoint, AMessageOverTheDialogOfAnEndpointNoLongerTheDefaultTurnsNothingIntoASave) {
  Prepare();
  const auto speakersItem = [] { return wtesting::HostRead("ProgramData/Panorel/Profile/Speaker/Mine.zml"); };
  const std::string item = speakersItem();
  wfile::FailOperation(wfile::Op::Rename, ERROR_ACCESS_DENIED, u"Mine.zml", -1);
  wfile::FailOperation(wfile::Op::Rename, ERROR_ACCESS_DENIED, u"Mine.profile", -1, 1);
  SwitchWhileBoxIsOpen(2);
  answers = {IDYES, IDOK};
  Steps({Fill(u"Mine", u"other settings", u"AddProFileBtnYes")});
  EXPECT_EQ(RunDialog(kAddProfileDialog, {u"Speaker_Mine"}), IDNO);
  wfile::ClearFailures();
  EXPECT_EQ(messages, (Lines{"message ml_PanelProfile_HasTheSameUserDefineName ml_DialogMsgBox_Warning 324",
                             "message ml_PanelProfile_SavedSettingsOnly ml_DialogMsgBox_Error 16"}));
  EXPECT_EQ(params_, Lines{"AddingFile=Mine"});
  EXPECT_EQ(speakersItem(), item);
}

TEST_F(DialogEndpoint, TheDeleteDialogOfAnEndpointNoLongerTheDefaultDeletesNothing) {
  const std::string confirm = "message ml_PanelProfile_ProfileName_DeleteConfirm ml_DialogMsgBox_Confirm 323";
  for (const bool whileAsked : {false, true}) {
    SCOPED_TRACE(whileAsked ? "while the confirmation is open" : "before the click");
    Prepare();
    Steps({[&] {
      if (whileAsked) SwitchWhileBoxIsOpen();
      else SwitchToHeadphones();
      Choose(1);
      Choose(0);  // the description of the speakers' "Mine", which stays the chosen one
      EXPECT_EQ(Narrow(uitest::FindControl(u"Dialog_DelProFile/PanelProfileSeletDescription")->Text()), "speakers");
      Click(u"Dialog_DelProFile/DelProFileBtnYes");
    }});
    EXPECT_EQ(RunDialog(kDeleteProfileDialog, {u"Speaker_Mine", u"Speaker_Zed"}), IDNO);
    EXPECT_EQ(messages, whileAsked ? Lines{confirm} : Lines{});
    EXPECT_TRUE(params_.empty());
    ExpectNoFileChanged();
  }
}

}  // namespace
