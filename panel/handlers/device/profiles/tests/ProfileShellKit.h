#pragma once
// The profile panel and its dialogs on the build's skin: the shell fixture with the profile handlers
// registered, user profiles written where the panel finds them, the panel loaded into the window, and
// the two dialogs run by themselves with a string list of the test's choosing.

#include <string>
#include <vector>

#include "ProfileTestKit.h"
#include "ShellFixture.h"
#include "profiles/PanelProfileHandler.h"
#include "profiles/ProfileDialogHandlers.h"
#include "skin/SkinTextBox.h"
#include "uitest/Find.h"
#include "uitest/Input.h"

class ProfileShell : public ShellFixture {
 protected:
  static inline const std::u16string kUserFolder = u"C:\\ProgramData\\Panorel\\Profile\\";

  void RegisterHandlers() override { RegisterProfileHandlers(); }

  // The panel on the fixture's machine, refreshed as the main handler does when it shows it.
  CPanelProfileHandler* OpenPanel(simql::Fixture fixture, const char16_t* defaultRender = nullptr) {
    StartMachine(fixture);
    if (defaultRender != nullptr) driver_->SetDefaultRender(defaultRender);
    return OpenPanelHere();
  }
  CPanelProfileHandler* OpenPanelHere() {
    panel_ = HandlerOf<CPanelProfileHandler>(LoadPanel(u"PanelProfile"));
    if (panel_ == nullptr) return nullptr;
    panel_->Refresh();
    window_->Show();
    return panel_;
  }

  // A user profile of the endpoint folder: its item file (a tile with the description as tooltip,
  // none when empty) and, unless `settings` is empty, its settings file.
  static void WriteUserProfile(const std::string& endpoint, const std::string& name, const std::string& settings,
                               const std::string& description = "") {
    const std::u16string base = kUserFolder + wtext::FromUtf8(endpoint) + u"\\" + wtext::FromUtf8(name);
    std::string item = "<RadioButton Style=\"ProfileItem\" Name=\"" + name + "\" Image.Content=\"Images\\profile_user.png\"";
    if (!description.empty()) item += " Tooltip=\"" + description + "\" Tooltip.Check=\"" + description + "\"";
    WriteProfileFile(base + u".zml", item + " />");
    if (!settings.empty()) WriteProfileFile(base + u".profile", settings);
  }
  // Settings of one endpoint row ("Headphone", "Speakers") with an equaliser slider.
  static std::string Settings(const std::string& endpoint, const std::string& slider = "3") {
    return SettingsText({{endpoint, "Out", {{"Enable_EQ_GFX", "1"}, {"EQ_Slider1", slider}}}});
  }

  // Runs one of the profile dialogs on the window for the default render endpoint, with the keys the
  // panel would list; its result.
  int RunDialog(const char16_t* markup, std::vector<std::u16string> listed, CUIDialog** running = nullptr) {
    CUIDialog dialog(CPanorelApp::kDialogTemplate, window_->dialog);
    dialog.m_strMarkupPath = app_->GetSkinFolder() + markup + u".zml";
    dialog.SetParam(kProfileDialogEndpoint, driver_->GetDefaultRenderName());
    dialog.m_StringList = std::move(listed);
    if (running != nullptr) *running = &dialog;
    const int result = static_cast<int>(dialog.DoModal());
    params_.clear();
    for (const char16_t* key : {u"AddingFile", u"DescriptionName", u"DeletingFileCount", u"0", u"1", u"2"})
      if (!dialog.GetParam(key).empty()) params_.push_back(Narrow(key) + "=" + Narrow(dialog.GetParam(key)));
    if (running != nullptr) *running = nullptr;
    return result;
  }

  // A step typing into the add dialog's boxes (as a paste would: the boxes' length limit aside) and
  // clicking a button.
  std::function<void()> Fill(const std::u16string& name, const std::u16string& description, const char16_t* button) {
    return [=, this] {
      for (const auto& [box, text] : {std::pair{u"AddProfileName", name}, std::pair{u"AddProfileDescription", description}}) {
        auto* edit = dynamic_cast<CxSkinTextBox*>(uitest::FindControl(std::u16string(u"Dialog_AddProFile/") + box));
        ASSERT_NE(edit, nullptr);
        static_cast<IxSkinTextBox*>(edit)->SetText(text, TRUE);
      }
      Click(std::u16string(u"Dialog_AddProFile/") + button);
    };
  }
  void Click(const std::u16string& path) {
    std::string why;
    EXPECT_TRUE(input.Click(path, wwin::Button::Left, &why)) << why;
  }

  // The names of the files of an endpoint's folder.
  static std::vector<std::string> FilesOf(const std::string& endpoint) {
    std::vector<std::string> names;
    const std::filesystem::path folder = HostPath(kUserFolder + wtext::FromUtf8(endpoint));
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  CPanelProfileHandler* panel_ = nullptr;
  std::vector<std::string> params_;
  uitest::Input input;
};
