// The application settings dialog run modally over a main window: the transparency mapping both
// ways, the preview undone or kept, "Apply" and what "OK" saves, the two checks, and a language switch
// that translates the dialog and the main window.

#include "WindowsTestKit.h"
#include "app/PanorelApp.h"
#include "skin/SkinButton.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinSlider.h"
#include "uitest/Pump.h"
#include "win32/desktop.h"
#include "win32/system.h"
#include "windows/AppSettingHandler.h"

namespace {

using namespace windowstest;

// The way back is not an exact inverse: position 1 gives 70, but 70 gives position 0, and position
// 10 gives 0, which returns as 9. Both tables pin these values, so a change to either mapping
// shows here.
TEST(TransparencyMapping, SliderPositionsAndTransparenciesBothWays) {
  const int transparencies[] = {77, 70, 62, 54, 46, 38, 31, 23, 15, 1, 0};  // positions 0..10
  for (int position = 0; position <= 10; ++position)
    EXPECT_EQ(TransparencyOfSliderPosition(static_cast<float>(position)), transparencies[position]) << position;
  const std::pair<int, int> back[] = {{0, 9}, {1, 9}, {15, 8}, {23, 7}, {31, 6}, {38, 5}, {46, 4},
                                      {54, 3}, {62, 2}, {70, 0}, {77, 0}};
  for (const auto& [transparency, position] : back)
    EXPECT_EQ(SliderPositionOfTransparency(transparency), position) << transparency;
}

// Each test starts with an open main window and a transparency of 1, which the dialog shows as
// position 9.
class AppSetting : public WindowsTest {
 protected:
  static constexpr const char16_t* kDialog = u"Dialog_AppSetting";

  void SetUp() override {
    WindowsTest::SetUp();
    Enumerated(simql::Fixture::Headset);
    OpenMainWindow(false);
    // Empties the record of calls made while the window opened, so that a later Take returns only
    // what the test itself caused.
    main_->Take();
    // Set in memory only; nothing is saved, so a test can still tell whether the dialog wrote the
    // file.
    settings().UITransparent = 1;
  }
  CSettingFile& settings() { return *app_->GetSettings(); }
  static CxSkinDialog* MainWindow() { return static_cast<CxSkinDialog*>(AfxGetApp()->m_pMainWnd); }
  // The transparency slider dragged to the middle of a whole position's step (0..10).
  void DragTo(int position) {
    std::string why;
    // Aiming at the middle of a step keeps rounding from reaching a neighbour: position 8 drags to
    // 0.85 of the width. Position 10 would give 1.05 and is capped at the end.
    EXPECT_TRUE(input.Drag(u"Dialog_AppSetting/UITransparent", std::min(1.0, (position + 0.5) / 10), &why)) << why;
    EXPECT_FLOAT_EQ(Control<CxSkinSlider>(u"Dialog_AppSetting/UITransparent")->GetPos(), static_cast<float>(position));
  }
  bool ApplyEnabled() { return Control(u"Dialog_AppSetting/Apply")->IsEnabled(FALSE) != 0; }
  static std::string SettingsFile() { return wtesting::HostRead("ProgramData/Panorel/setting.ini"); }
};

TEST_F(AppSetting, TheTransparencyIsPreviewedAndUndoneByCancel) {
  // The steps in braces run while the dialog is open, and RunModal returns the dialog's result
  // once a step has closed it.
  const INT_PTR result = RunModal(kDialog, {[&] {
    EXPECT_FLOAT_EQ(Control<CxSkinSlider>(u"Dialog_AppSetting/UITransparent")->GetPos(), 9.0f);
    DragTo(8);
    EXPECT_EQ(MainWindow()->GetTransparency(), 15);
    // The preview changes the settings in memory as well as the window, so Cancel has to put both
    // back.
    EXPECT_EQ(settings().UITransparent, 15);
    Click(u"Dialog_AppSetting/Cancel");
  }});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(MainWindow()->GetTransparency(), 1);
  EXPECT_EQ(settings().UITransparent, 1);
  EXPECT_EQ(SettingsFile(), "");  // nothing saved
}

// Apply moves the point Cancel returns to. Transparency goes from 1 to 15 and is applied, then to
// 38 and is applied, then to 77 by the last drag, which closing undoes to 38.
TEST_F(AppSetting, CancelAfterApplyKeepsTheAppliedTransparencyAndApplyIsOnlyEnabledWhileSomethingChanged) {
  const INT_PTR result = RunModal(kDialog, {[&] {
    EXPECT_FALSE(ApplyEnabled());
    DragTo(8);
    EXPECT_TRUE(ApplyEnabled());
    Click(u"Dialog_AppSetting/Apply");
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_NE(SettingsFile().find("UITransparent=15"), std::string::npos);
    DragTo(5);
    EXPECT_EQ(MainWindow()->GetTransparency(), 38);
    // Switches the tray check off together with the second transparency change, so one Apply has
    // to take both.
    Click(u"Dialog_AppSetting/SystemTray");
    Click(u"Dialog_AppSetting/Apply");
    EXPECT_FALSE(ApplyEnabled());
    DragTo(0);
    // The window's close button must end the dialog as Cancel does.
    Click(u"Dialog_AppSetting/BtnWinClose");
  }});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(MainWindow()->GetTransparency(), 38);
  EXPECT_EQ(settings().UITransparent, 38);
  EXPECT_EQ(settings().SystemTray, 0);
}

// Without a compositing manager the transparency cannot show: the slider and the texts that name it
// and its ends are disabled, the slider saying why, and the saved transparency stays; they follow the
// desktop while the dialog is open, both ways.
TEST_F(AppSetting, TheTransparencySliderFollowsWhetherTheDesktopCanShowIt) {
  // Composition is a setting of the simulated desktop, outside the dialog. The destructor turns it
  // back on even when an ASSERT leaves the test early.
  struct ComposedBack {
    ~ComposedBack() { wwin::SetComposition(true); }
  } back;
  wwin::SetComposition(false);
  uitest::Pump();
  const std::u16string why = app_->GetLanguageText(u"ml_AppSetting_TransparencyNeedsCompositor");
  // If the lookup merely gave its key back, the comparison of the tip below would pass without a
  // real text.
  ASSERT_NE(why, u"ml_AppSetting_TransparencyNeedsCompositor");
  // Whether the slider and its three texts are enabled, each.
  const auto partsEnabled = [&] {
    std::vector<bool> enabled;
    for (const char16_t* part : {u"UITransparent", u"UITransparentLabel", u"UITransparentClear", u"UITransparentSolid"})
      enabled.push_back(Control(std::u16string(u"Dialog_AppSetting/") + part)->IsEnabled(FALSE) != FALSE);
    return enabled;
  };
  RunModal(kDialog, {[&] {
    auto* slider = Control<CxSkinSlider>(u"Dialog_AppSetting/UITransparent");
    EXPECT_EQ(partsEnabled(), std::vector<bool>(4, false));
    EXPECT_EQ(slider->GetDisabledTip(), why);
    std::string ignored;
    // The outcome of the drag is not checked, since the slider is disabled; what counts is that
    // the setting stays at 1.
    input.Drag(u"Dialog_AppSetting/UITransparent", 0.05, &ignored);
    EXPECT_EQ(settings().UITransparent, 1) << "a disabled slider changes nothing";
    EXPECT_FALSE(ApplyEnabled());

    wwin::SetComposition(true);  // a compositing manager started
    // The dialog learns of the change through the messages handled here, so the checks must come
    // after the pump.
    uitest::Pump();
    EXPECT_EQ(partsEnabled(), std::vector<bool>(4, true));
    DragTo(8);
    EXPECT_EQ(MainWindow()->GetTransparency(), 15);
    wwin::SetComposition(false);  // and ended
    uitest::Pump();
    EXPECT_EQ(partsEnabled(), std::vector<bool>(4, false));
    // The preview of 15 was never applied, so Cancel must return to 1 even though the slider is
    // disabled again.
    Click(u"Dialog_AppSetting/Cancel");
  }});
  EXPECT_EQ(MainWindow()->GetTransparency(), 1);
  EXPECT_EQ(settings().UITransparent, 1);
}

TEST_F(AppSetting, OkWithoutAChangeSavesNothingAndOkAfterChangesSavesThem) {
  settings().WelcomeMsg = 0;
  // Writes a file to compare with, since an OK that saves nothing must leave its text unchanged.
  ASSERT_TRUE(settings().Save());
  const std::string before = SettingsFile();
  int trayChanges = 0;
  // Counts over both runs of the dialog, so the final count of 1 also shows that the first OK
  // reported no change.
  settings().onSystemTrayChanged = [&](int) { ++trayChanges; };
  EXPECT_EQ(RunModal(kDialog, {[&] { Click(u"Dialog_AppSetting/OK"); }}), IDOK);
  EXPECT_EQ(SettingsFile(), before);

  const INT_PTR result = RunModal(kDialog, {[&] {
    // The welcome message is off: its check opens set.
    EXPECT_TRUE(Control<CxSkinButton>(u"Dialog_AppSetting/DisableWelcomeMsg")->GetCheck());
    // The check means the opposite of the setting: clearing it turns WelcomeMsg from 0 to 1.
    Click(u"Dialog_AppSetting/DisableWelcomeMsg");
    Click(u"Dialog_AppSetting/SystemTray");
    Click(u"Dialog_AppSetting/OK");
  }});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(settings().WelcomeMsg, 1);
  EXPECT_EQ(settings().SystemTray, 0);
  EXPECT_EQ(trayChanges, 1);
  const std::string after = SettingsFile();
  EXPECT_NE(after.find("WelcomeMsg=1"), std::string::npos) << after;
  EXPECT_NE(after.find("SystemTray=0"), std::string::npos) << after;
  // The language was not touched, yet it must stand in the saved file beside the two changes.
  EXPECT_NE(after.find("MultiLanguage=en-US"), std::string::npos) << after;
}

TEST_F(AppSetting, TheLanguageListNamesEachLanguageInItsOwnWordsAndShowsTheDeviceAndSkin) {
  settings().AudioDevice = u"Headphones (Test)";
  RunModal(kDialog, {[&] {
    auto* languages = Control<CxSkinComboBox>(u"Dialog_AppSetting/MultiLanguage");
    // An ASSERT inside a step leaves only that step, not the whole test.
    ASSERT_EQ(languages->GetCount(), 17);
    std::u16string text;
    languages->GetItemText(languages->GetCurSel(), text);
    EXPECT_EQ(text, u"English");
    EXPECT_EQ(languages->GetItemName(languages->GetCurSel()), u"en-US");
    languages->GetItemText(1, text);
    EXPECT_EQ(text, u"Deutsch");
    EXPECT_EQ(languages->GetItemName(1), u"de-DE");
    for (const char16_t* name : {u"Dialog_AppSetting/AudioDevice", u"Dialog_AppSetting/Skin"}) {
      auto* combo = Control<CxSkinComboBox>(name);
      // The device and skin lists only inform: each is disabled and holds a single entry, the
      // device's being the name set before the dialog opened.
      EXPECT_FALSE(combo->IsEnabled(FALSE));
      ASSERT_EQ(combo->GetCount(), 1);
      combo->GetItemText(0, text);
      EXPECT_EQ(text, std::u16string(name).ends_with(u"Skin") ? u"Panorel" : u"Headphones (Test)");
    }
    Click(u"Dialog_AppSetting/Cancel");
  }});
}

TEST_F(AppSetting, AnotherLanguageTranslatesTheDialogAndTheMainWindow) {
  // A test language in place of Swedish: one dialog text and one main-window text of its own.
  fs::remove(Host("lang/sv-SE"));
  WriteHost("lang/sv-SE/common.xaml",
            "<ResourceDictionary><sys:String x:Key=\"LanguageName\">sv-SE</sys:String>"
            "<sys:String x:Key=\"LanguageDescription\">Testspråk</sys:String>"
            "<sys:String x:Key=\"ml_AppSetting_Title\">Inställningar</sys:String>"
            "<sys:String x:Key=\"ml_Test_MainText\">Testfönstrets text</sys:String></ResourceDictionary>");
  ASSERT_TRUE(app_->LoadLanguage(u"en-US"));
  // The pointer is kept across the dialog, so the test expects the same control to receive the new
  // text.
  CxSkinCtrl* mainText = Control(u"MainWindow/MainText");
  ASSERT_NE(mainText, nullptr);
  EXPECT_EQ(mainText->Text(), u"Text of the test main window");
  const INT_PTR result = RunModal(kDialog, {[&] {
    auto* languages = Control<CxSkinComboBox>(u"Dialog_AppSetting/MultiLanguage");
    // Found by name, so the test does not depend on where the language stands in the list; -1
    // means it is not there.
    int swedish = -1;
    for (int i = 0; i < languages->GetCount(); ++i)
      if (languages->GetItemName(i) == u"sv-SE") swedish = i;
    ASSERT_NE(swedish, -1);
    std::string why;
    EXPECT_TRUE(input.Choose(u"Dialog_AppSetting/MultiLanguage", swedish, &why)) << why;
    EXPECT_TRUE(ApplyEnabled());
    Click(u"Dialog_AppSetting/Apply");
    // The dialog's title is its first control.
    EXPECT_EQ(dynamic_cast<CxSkinCtrl*>(Control(u"Dialog_AppSetting/BtnWinClose")->GetRoot()->GetFirstChild())->Text(),
              u"Inställningar");
    // So is its caption, the name a task switcher lists it by.
    auto* dialog = dynamic_cast<CxSkinDialog*>(Control(u"Dialog_AppSetting/BtnWinClose")->GetRoot());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetWindowText(), u"Inställningar");
    // The main window is translated by Apply, while the dialog is still open.
    EXPECT_EQ(mainText->Text(), u"Testfönstrets text");
    Click(u"Dialog_AppSetting/Cancel");
  }});
  EXPECT_EQ(result, IDCANCEL);
  // Cancel after Apply keeps the language, as it keeps an applied transparency.
  EXPECT_EQ(settings().MultiLanguage, u"sv-SE");
  EXPECT_EQ(app_->GetLanguageText(u"ml_AppSetting_Title"), u"Inställningar");
  // The exact list checks that each of the three refreshes was asked for once, and in this order.
  EXPECT_EQ(main_->Take(), (std::vector<std::string>{"RefreshDeviceList", "RefreshStatusPanel", "ReloadDevicePanel"}));
}

TEST_F(AppSetting, ClosingTheOpenDialogsUndoesAnUnappliedPreview) {
  RunModal(kDialog, {[&] {
    DragTo(3);
    EXPECT_EQ(MainWindow()->GetTransparency(), 54);
    // What the main dialog does to its open dialogs before it hides or quits.
    CxSkinObject* root = Control(u"Dialog_AppSetting/OK")->GetRoot()->GetSkinObject();
    // Called on the dialog's event sink directly. It must undo the preview, from 54 back to 1,
    // while the dialog is still open, and the Cancel that follows then closes it.
    root->m_pEventSink->StopWork();
    EXPECT_EQ(MainWindow()->GetTransparency(), 1);
    Click(u"Dialog_AppSetting/Cancel");
  }});
}

}  // namespace
