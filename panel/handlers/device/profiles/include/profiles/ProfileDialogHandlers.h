#pragma once
// The handlers of the two profile dialogs the profile panel runs (profiles/PanelProfileHandler.h):
//
// - CProfileAddingDlgHandler ("Dialog_AddProFile"): stores the default render endpoint's settings as a
//   user profile under a typed name and description. It ends the dialog with 6 only when both files
//   were written; the parameters "AddingFile" and "DescriptionName" tell the panel which. A listed
//   profile of that name is replaced only when the question is answered "yes".
// - CProfileDeletingDlgHandler ("Dialog_DelProFile"): deletes the listed user profiles one after
//   another; "0", "1", ... hold the deleted item files' paths and "DeletingFileCount" their number.
//
// Both read the keys the panel lists from the dialog's string list. User-interface thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/BaseHandler.h"
#include "xml/ProfileParser.h"

// The longest profile name the add dialog takes.
inline constexpr std::size_t kMaxProfileNameLength = 64;

class CProfileAddingDlgHandler : public CBaseHandler {
 public:
  CProfileAddingDlgHandler();

  // Gives the name box the keyboard focus.
  void Refresh() override;
  BOOL OnClick(const std::u16string& name) override;

  // Writes the settings file and then the item file of the name; 1 when both were written. Either
  // both files change or neither: each file is replaced whole, the settings file the name had is kept
  // first (nothing is written when it cannot be read back), and when the item file cannot be written
  // the settings file is put back as it was (removed when the name had none). A put-back that fails
  // too is reported on the markup log (ZmlLog) naming the file left with the new settings.
  int CreateProfileFiles(const std::u16string& name, const std::u16string& description);
  // The item file of the name, made from the program's template; 1 when it was written.
  int WriteItemFile();

  // Whether the name is one the file layer takes for a profile: none of the nine characters a file
  // name cannot hold, no name the file layer refuses, at most kMaxProfileNameLength characters.
  static bool IsValidProfileName(const std::u16string& name);

 private:
  std::u16string TextOf(const char16_t* box) const;
  void SaveButton();

  // The save in progress: its name and description (the name when none was typed).
  std::u16string m_ProfileName;
  std::u16string m_ProfileDescription;
};

class CProfileDeletingDlgHandler : public CBaseHandler, public IProfileControllerListener {
 public:
  CProfileDeletingDlgHandler();

  void Refresh() override;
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
