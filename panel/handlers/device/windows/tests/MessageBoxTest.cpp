/*
 * Runs the program's modal dialogs and checks them from inside while they are open. Each test
 * hands Steps a lambda first and then calls RunDialog, which comes back with the dialog's result
 * code once a click, a key or a command id in that lambda has ended it. The message box takes its
 * title, text and style from language texts, so these are set before it opens. The two prompt
 * dialogs are judged by the settings in memory and by the settings file on the host.
 */
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "host_files.h"
#include "skin/SkinButton.h"
#include "uitest/Find.h"
#include "uitest/Input.h"
#include "windows/MessageBoxHandlers.h"
#include "windows/WindowHandlers.h"

namespace {

constexpr int kBold = 1;  // the font style bit of the markup's FontWeight "Bold"

class MessageDialogs : public ShellFixture {
 protected:
  void RegisterHandlers() override { RegisterWindowHandlers(); }
  void SetUp() override {
    ShellFixture::SetUp();
    realBoxes = true;
    StartMachine(simql::Fixture::Headset);
  }

  // The names among `names` whose controls the open window shows.
  static std::vector<std::string> Shown(const std::u16string& window, const std::vector<const char16_t*>& names) {
    // The result keeps the order of `names`, so an expected list must follow the order of the
    // call. A control that does not exist counts as not shown, the same as a hidden one.
    std::vector<std::string> shown;
    for (const char16_t* name : names) {
      CxSkinCtrl* control = uitest::FindControl(window + u"/" + name);
      if (control != nullptr && control->IsVisible()) shown.push_back(Narrow(name));
    }
    return shown;
  }
  // For the dialogs on the plain template; the message box tests call RunDialog themselves because
  // they need kMessageBoxTemplate.
  int Run(const char16_t* markup) { return app_->RunDialog(CPanorelApp::kDialogTemplate, window_->dialog->m_hWnd, markup); }

  uitest::Input input;
};

TEST_F(MessageDialogs, TheStyleKeepsOneIconAndItsButtonsWhichEndTheBoxWithTheirCodes) {
  struct Case {
    const char16_t* type;
    std::vector<std::string> icons;
    std::vector<std::string> buttons;
    // Need not be among `buttons`: BtnWinClose is clicked in two rows and gives IDCANCEL, both for
    // a box with one button and for one with Yes and No.
    const char16_t* click;
    int result;
  };
  const std::vector<std::string> ok = {"BtnClose"}, yesNo = {"BtnYes", "BtnNo"};
  const Case cases[] = {
      {u"16", {"ErrorIcon"}, ok, u"BtnClose", IDOK},
      {u"48", {"WarningIcon"}, ok, u"BtnWinClose", IDCANCEL},
      {u"64", {"ConfirmIcon"}, ok, u"BtnClose", IDOK},
      {u"36", {}, yesNo, u"BtnYes", IDYES},  // 0x24: a question without an icon
      {u"68", {"ConfirmIcon"}, yesNo, u"BtnNo", IDNO},
      {u"67", {"ConfirmIcon"}, yesNo, u"BtnWinClose", IDCANCEL},
      {u"32", {}, ok, u"BtnClose", IDOK},  // 0x20 has no icon of its own
      {u"0", {}, ok, u"BtnClose", IDOK},
      {u"abc", {}, ok, u"BtnClose", IDOK},  // no number: 0
  };
  for (const Case& c : cases) {
    app_->SetLanguageText(u"Message_Title", u"A title");
    app_->SetLanguageText(u"Message_Text", u"What happened");
    // The style travels as text, so a row can also hold something that is no number. All three
    // texts are set anew for every case, before the box that reads them opens.
    app_->SetLanguageText(u"Message_Type", c.type);
    Steps({[&] {
      EXPECT_EQ(Shown(u"DialogMessageBox", {u"ErrorIcon", u"WarningIcon", u"ConfirmIcon"}), c.icons) << Narrow(c.type);
      EXPECT_EQ(Shown(u"DialogMessageBox", {u"BtnYes", u"BtnNo", u"BtnClose"}), c.buttons) << Narrow(c.type);
      EXPECT_EQ(uitest::FindControl(u"DialogMessageBox/Message_Text")->Text(), u"What happened");
      EXPECT_EQ(uitest::FindControl(u"DialogMessageBox/Message_Title")->Text(), u"A title");
      WCHAR caption[64] = {};
      ::GetWindowTextW(::GetActiveWindow(), caption, 64);
      EXPECT_EQ(std::u16string(caption), u"A title") << "the desktop lists the box by its own title";
      std::string why;
      // Must stay the last step: it ends the box, and the checks above need its controls.
      EXPECT_TRUE(input.Click(u"DialogMessageBox/" + std::u16string(c.click), wwin::Button::Left, &why)) << why;
    }});
    EXPECT_EQ(app_->RunDialog(CPanorelApp::kMessageBoxTemplate, window_->dialog->m_hWnd, u"DialogMessageBox"), c.result)
        << Narrow(c.type);
    // The result code alone would not show that the checks inside the box ran.
    EXPECT_TRUE(StepsDone());
  }
}

// A box opens with the focus on its default answer, which Enter gives: its only button, or Yes, or No
// for a question that deletes or replaces something (its second button the default). The default
// answer is the one shown as the main action (the accent look: bold), the other is not.
TEST_F(MessageDialogs, EnterGivesTheDefaultAnswerAndNoForAQuestionThatDestroys) {
  struct Case {
    const char16_t* type;
    std::string focus;
    int result;
  };
  // The last two rows add 256 to a style of the test above: 324 is 68 + 256 and 323 is 67 + 256.
  // That moves the focus from BtnYes to BtnNo and with it the answer to Enter.
  const Case cases[] = {
      {u"16", "BtnClose", IDOK},
      {u"68", "BtnYes", IDYES},
      {u"324", "BtnNo", IDNO},  // 68 with the second button the default
      {u"323", "BtnNo", IDNO},  // yes, no and cancel, the same
  };
  for (const Case& c : cases) {
    app_->SetLanguageText(u"Message_Type", c.type);
    Steps({[&] {
      // FromHandlePermanent makes no temporary wrapper, so an active window that is not one of the
      // program's own gives null here.
      auto* box = dynamic_cast<CxSkinDialog*>(CWnd::FromHandlePermanent(::GetActiveWindow()));
      ASSERT_NE(box, nullptr);
      auto* focus = dynamic_cast<CxSkinCtrl*>(box->GetFocusLayer());
      EXPECT_EQ(focus != nullptr ? Narrow(focus->GetName()) : "-", c.focus) << Narrow(c.type);
      for (const char16_t* name : {u"BtnClose", u"BtnYes", u"BtnNo"}) {
        auto* button = dynamic_cast<CxSkinButton*>(uitest::FindControl(std::u16string(u"DialogMessageBox/") + name));
        // Hidden buttons are left out, so the look is compared only for those the user can choose
        // from.
        if (button == nullptr || !button->IsVisible()) continue;
        // Taken from the table and not from the focus found above, so focus, default state and
        // bold type are each held to the same expected name.
        const bool isDefault = Narrow(name) == c.focus;
        EXPECT_EQ(button->IsDefault() != FALSE, isDefault) << Narrow(name) << " " << Narrow(c.type);
        EXPECT_EQ((button->FontStyle() & kBold) != 0, isDefault) << Narrow(name) << " " << Narrow(c.type);
      }
      // The key names no button, so the result code shows which answer the box itself took as its
      // default.
      input.Key(VK_RETURN);
    }});
    EXPECT_EQ(app_->RunDialog(CPanorelApp::kMessageBoxTemplate, window_->dialog->m_hWnd, u"DialogMessageBox"), c.result)
        << Narrow(c.type);
    EXPECT_TRUE(StepsDone());
  }
}

// OnCommandId returns 0 for an id it answers and -1 for one it does not. The two refused ids come
// first because the answered one ends the box, here with IDNO.
TEST_F(MessageDialogs, AControlIdIsAnsweredLikeAClickOfItsName) {
  app_->SetLanguageText(u"Message_Type", u"36");
  Steps({[&] {
    auto* handler = dynamic_cast<CMessageBoxHandler*>(
        uitest::FindControl(u"DialogMessageBox/BtnNo")->GetRoot()->GetSkinObject()->m_pEventSink);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->OnCommandId(-5), -1);  // no control has it
    const int title = uitest::FindControl(u"DialogMessageBox/Message_Title")->GetID();
    EXPECT_EQ(handler->OnCommandId(title), -1);  // a control, but no answer
    EXPECT_EQ(handler->OnCommandId(uitest::FindControl(u"DialogMessageBox/BtnNo")->GetID()), 0);
  }});
  EXPECT_EQ(app_->RunDialog(CPanorelApp::kMessageBoxTemplate, window_->dialog->m_hWnd, u"DialogMessageBox"), IDNO);
}

TEST_F(MessageDialogs, TheWelcomeSwitchStoresItsSettingAtOnceAndASecondClickTurnsItBackOn) {
  const std::string file = "ProgramData/Panorel/setting.ini";
  std::vector<std::string> stored;
  Steps({[&] {
    for (int click = 0; click < 2; ++click) {
      ASSERT_TRUE(input.Click(u"Dialog_WelcomeMsg/BtnDisableWelcomeMsg"));
      // Read while the dialog is still open, so a setting written only on closing would be missed
      // and fail the test.
      const std::string bytes = wtesting::HostRead(file);
      stored.push_back(bytes.find("WelcomeMsg=0") != std::string::npos   ? "0"
                       : bytes.find("WelcomeMsg=1") != std::string::npos ? "1"
                                                                         : "none");
    }
    ASSERT_TRUE(input.Click(u"Dialog_WelcomeMsg/BtnExit"));
  }});
  EXPECT_EQ(Run(u"Dialog_WelcomeMsg"), IDCANCEL);
  // The first click must leave WelcomeMsg=0 in the file and the second WelcomeMsg=1. A file with
  // neither adds "none", which also fails here.
  EXPECT_EQ(stored, (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(app_->GetSettings()->WelcomeMsg, 1);
}

TEST_F(MessageDialogs, TheNoiseCancellationSwitchLastsUntilTheProgramEndsAndLeavesTheFileAsItWas) {
  const std::string file = "ProgramData/Panorel/setting.ini";
  // Saving first gives the later comparisons a file that already holds the current settings.
  ASSERT_TRUE(app_->GetSettings()->Save());
  const std::string before = wtesting::HostRead(file);
  Steps({[&] {
    ASSERT_TRUE(input.Click(u"Dialog_ENCPromptMsg/BtnDisableENCPromptMsg"));
    EXPECT_EQ(app_->GetSettings()->ENCPrompt, 0);
    EXPECT_EQ(wtesting::HostRead(file), before);
    ASSERT_TRUE(input.Click(u"Dialog_ENCPromptMsg/BtnExit"));
  }});
  EXPECT_EQ(Run(u"Dialog_ENCPromptMsg"), IDCANCEL);
  // Every run starts with the prompt on, whatever the last one left: the first click switches it off.
  Steps({[&] {
    ASSERT_TRUE(input.Click(u"Dialog_ENCPromptMsg/BtnDisableENCPromptMsg"));
    // The button toggles, so this also proves the starting value: had the 0 of the first run
    // lasted, this click would have turned the prompt on again.
    EXPECT_EQ(app_->GetSettings()->ENCPrompt, 0);
    ASSERT_TRUE(input.Click(u"Dialog_ENCPromptMsg/BtnExit"));
  }});
  EXPECT_EQ(Run(u"Dialog_ENCPromptMsg"), IDCANCEL);
  EXPECT_EQ(wtesting::HostRead(file), before);
}

}  // namespace
