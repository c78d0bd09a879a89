#pragma once
// The handlers of the two profile dialogs the profile panel runs (profiles/PanelProfileHandler.h):
//
// - CProfileAddingDlgHandler ("Dialog_AddProFile"): stores the default render endpoint's settings as a
//   user profile under a typed name and description. It ends the dialog with 6 once the profile holds
//   the settings of this save; the parameters "AddingFile" and "DescriptionName" tell the panel which
//   (the second only when the item file was written too). A listed profile of that name is replaced
//   only when the question is answered "yes".
// - CProfileDeletingDlgHandler ("Dialog_DelProFile"): deletes the listed user profiles one after
//   another; "0", "1", ... hold the deleted item files' paths and "DeletingFileCount" their number.
//
// Both belong to one render endpoint: the panel names it in the dialog's "Endpoint" parameter, and the
// dialog's string list holds the keys the panel lists for it. Every name check, question, write and
// deletion concerns that endpoint's folder, and only while it is still the default render endpoint:
// once another endpoint is the default (switched, or the device left), the dialog ends without
// touching a file. Every box either dialog shows is modal, so the default may change while it is open:
// after each one the dialog checks again, and a dialog that has ended so acts on no answer.
// User-interface thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/BaseHandler.h"
#include "xml/ProfileParser.h"

// The longest profile name the add dialog takes.
inline constexpr std::size_t kMaxProfileNameLength = 64;

// The dialog's parameter that names the render endpoint it was opened for.
inline constexpr const char16_t* kProfileDialogEndpoint = u"Endpoint";

// What both dialogs share: the endpoint they belong to.
class CProfileDialogHandler : public CBaseHandler {
 protected:
  // The render endpoint the dialog was opened for ("" when none was named).
  std::u16string Endpoint() const;
  // "<data>Profile\<endpoint>\<base><extension>": a file of the endpoint's folder.
  std::u16string EndpointFile(const std::u16string& base, const char16_t* extension) const;
  // Whether the endpoint is still the default render endpoint; when it is not, the dialog ends with 7.
  bool KeepsItsEndpoint() const;
  // Every box of the dialog (texts by language key): its answer, or none when the dialog no longer
  // belongs to its endpoint once the box has closed (it has ended then, and the answer counts for nothing).
  std::optional<int> ShowBox(const char16_t* textKey, const char16_t* titleKey, UINT type) const;
};

class CProfileAddingDlgHandler : public CProfileDialogHandler {
 public:
  CProfileAddingDlgHandler();

  // Gives the name box the keyboard focus.
  void RefreshControls() override;
  BOOL OnClick(const std::u16string& name) override;

  // What a save left in the endpoint's folder.
  enum class Saved {
    Nothing,       // both files as they were (or new settings beside no item file: the log names them)
    Both,          // the settings file and the item file of this save
    SettingsOnly,  // this save's settings beside the item file the name had: a profile, not as asked
  };
  // Writes the settings file and then the item file of the name. Each file is replaced whole, the
  // settings file the name had is kept first (nothing is written when it cannot be read back), and
  // when the item file cannot be written the settings file is put back as it was (removed when the
  // name had none), so that both files change or neither. A put-back that fails too is named on the
  // markup log (ZmlLog); the name's old item file then stands beside the new settings (SettingsOnly).
  // Sets "AddingFile" once the settings are written, "DescriptionName" once the item file is.
  Saved CreateProfileFiles(const std::u16string& name, const std::u16string& description);
  // The item file of the name, made from the program's template; 1 when it was written.
  int WriteItemFile();

  // Whether the name is one the file layer takes for a profile: none of the nine characters a file
  // name cannot hold, no name the file layer refuses, at most kMaxProfileNameLength characters.
  static bool IsValidProfileName(const std::u16string& name);

 private:
  std::u16string TextOf(const char16_t* box) const;
  void SaveButton();
  // Whether the trimmed name can be saved; else its message is shown (and the dialog ended when it
  // cannot be saved at all).
  bool IsNameToSave(const std::u16string& name);
  // Whether a save of the name may go on: it names no listed profile of the endpoint, or the question
  // about that profile was answered "yes" (the name then takes its listed spelling); else the dialog
  // has ended.
  bool MayReplaceListed(std::u16string* name);
  // After the item file and the put-back of the settings file failed: logged, and what is left.
  Saved AfterFailedPutBack(const std::u16string& settingsPath) const;

  // The save in progress: its name and description (the name when none was typed).
  std::u16string m_ProfileName;
  std::u16string m_ProfileDescription;
};

class CProfileDeletingDlgHandler : public CProfileDialogHandler, public IProfileControllerListener {
 public:
  CProfileDeletingDlgHandler();

  void RefreshControls() override;
  BOOL OnClick(const std::u16string& name) override;
  void OnSelChange(const std::u16string& name, int index) override;

  void FillProfileBox();
  // Keeps only the files whose keys the panel listed (the dialog's string list).
  void KeepListedProfiles();
  void ShowDescription(const std::u16string& comboBox, int index, BOOL redraw);
  void LoadDescription(const std::u16string& item);

  // IProfileControllerListener: the item file whose "Tooltip" is the description.
  void OnLoaded(IXmlObject* root) override;
  void OnError(const std::u16string&) override {}

  const std::vector<std::u16string>& Files() const { return m_Files; }

 private:
  void DeleteSelected();

  std::int32_t m_DeletedCount = 0;
  std::int32_t m_SelectedIndex = 0;
  std::vector<std::u16string> m_Files;  // the item files, index for index with the combo box's items
};
