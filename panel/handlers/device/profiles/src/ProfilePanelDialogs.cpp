// The profile panel's additions and deletions: the add and delete dialogs run from the panel, the
// items that follow them, and the removal of every user profile.

#include <algorithm>
#include <utility>

#include "app/OpenDialogHost.h"
#include "app/PanorelApp.h"
#include "app/UIDialog.h"
#include "framework/DriverInstance.h"
#include "framework/MainHandler.h"
#include "panel/Format.h"
#include "panel/Strings.h"
#include "profiles/PanelProfileHandler.h"
#include "profiles/ProfileDialogHandlers.h"
#include "ProfileMessages.h"
#include "skin/SkinButton.h"
#include "skin/SkinPanel.h"
#include "win32/file.h"

using namespace profiles_detail;

namespace {

constexpr const char16_t* kList = u"PanelProfileList";
constexpr const char16_t* kSameSettings = u"ml_PanelProfile_HasTheSameSettingInProfileList";
constexpr int kSaved = kYes;
// Far more deletions than one dialog can make: the count is the dialog's own, but it is read as text.
constexpr int kMaxDeletions = 100000;

std::u16string SkinMarkup(const char16_t* name) {
  std::u16string path;
  return FormatString(path, u"%s%s.zml", GetPanorelApp()->GetSkinFolder(), std::u16string(name));
}

}  // namespace

void CPanelProfileHandler::AddProfile() {
  const std::u16string render = GetDriver()->GetDefaultRenderName();
  // Without a default render endpoint there is no folder to save into.
  if (render.empty()) {
    ShowMessage(*this, kSaveFailed, kErrorTitle, kErrorBox);
    return;
  }
  if (!CanSaveProfileOf(*GetDriver(), render)) {
    ShowMessage(*this, kEndpointNotPresent, kWarningTitle, kWarningBox);
    return;
  }
  auto* userDefine = dynamic_cast<CxSkinButton*>(FindItem(std::u16string(kUserDefineItemKey)));
  if (userDefine == nullptr || !userDefine->GetCheck() || !m_Engine->HasNoMatchingProfile()) {
    ShowMessage(*this, kSameSettings, kWarningTitle, kWarningBox);
    return;
  }
  RunAddProfileDialog(SkinMarkup(kAddProfileDialog));
}

int CPanelProfileHandler::RunEndpointDialog(CUIDialog& dialog) {
  dialog.SetParam(kProfileDialogEndpoint, GetDriver()->GetDefaultRenderName());
  CollectUserProfileKeys(dialog.m_StringList, 1);
  m_pEndpointDialog = &dialog;
  const int result = RunDialog(dialog);
  m_pEndpointDialog = nullptr;
  return result;
}

// As when the device leaves: the dialog, and a question over it, end as a cancel, before anything
// was written for the endpoint it no longer shows.
void CPanelProfileHandler::EndDialogOfFormerDefault() {
  if (m_pEndpointDialog == nullptr ||
      m_pEndpointDialog->GetParam(kProfileDialogEndpoint) == GetDriver()->GetDefaultRenderName())
    return;
  CUIDialog* dialog = std::exchange(m_pEndpointDialog, nullptr);
  if (IOpenDialogHost* host = GetOpenDialogHost()) host->CloseDialogsFrom(dialog);
}

void CPanelProfileHandler::RunAddProfileDialog(const std::u16string& markupPath) {
  CUIDialog dialog(CPanorelApp::kDialogTemplate, OwnerWindow());
  dialog.m_strMarkupPath = markupPath;
  const bool saved = RunEndpointDialog(dialog) == kSaved;
  const std::u16string name = dialog.GetParam(u"AddingFile");
  if (name.empty()) return;  // no file was written
  // Of the endpoint the dialog saved for, whichever is the default now.
  const std::u16string itemPath =
      UserProfileFolder(GetPanorelApp()->GetDataFolder(), dialog.GetParam(kProfileDialogEndpoint)) + name + u".zml";
  const std::u16string key = ProfileKeyFromPath(itemPath, 0);
  if (!saved) {
    // A listed profile's settings were written before the dialog ended as a cancel (its endpoint
    // stopped being the default while the message about that save was open): the record follows its
    // file, and nothing else changes.
    if (m_Engine->FindRecord(key) != nullptr) m_Engine->LoadProfileRecord(ProfileDataPath(itemPath), 0);
    return;
  }
  CxSkinPanel* list = FindControlAs<CxSkinPanel>(kList);
  if (list == nullptr) return;
  if (IMainHandler* main = GetMainHandler()) main->StopVirtualSpeakerPanels();
  if (CxSkinCtrl* item = FindItem(key)) {
    // A description only when the item file took it too.
    const std::u16string description = dialog.GetParam(u"DescriptionName");
    if (!description.empty()) SetUserItemTooltip(item, description);
  } else {
    m_pFillList = list;
    m_FillRect = NewItemRect(list);  // where the listed items were made, so that it lines up with them
    AddProfileItem(itemPath, key);
    m_pFillList = nullptr;
  }
  m_Engine->SetCurrentProfileKey(key);
  m_Engine->LoadProfileRecord(ProfileDataPath(itemPath), 0);
  Refresh();
}

void CPanelProfileHandler::DeleteProfile() {
  std::vector<std::u16string> keys;
  CollectUserProfileKeys(keys, 1);
  if (!keys.empty()) RunDeleteProfileDialog(SkinMarkup(kDeleteProfileDialog));
}

void CPanelProfileHandler::RunDeleteProfileDialog(const std::u16string& markupPath) {
  CUIDialog dialog(CPanorelApp::kDialogTemplate, OwnerWindow());
  dialog.m_strMarkupPath = markupPath;
  RunEndpointDialog(dialog);  // the deletions are in the parameters whatever it answers
  if (FindControlAs<CxSkinPanel>(kList) != nullptr) {
    const int count = std::min(ToInt32(dialog.GetParam(u"DeletingFileCount")), kMaxDeletions);
    for (int i = 0; i < count; ++i) {
      std::u16string number;
      const std::u16string key = ProfileKeyFromPath(dialog.GetParam(FormatString(number, u"%d", i)), 0);
      DestroyItem(key);
      m_Engine->EraseRecord(key);
    }
  }
  Refresh();
  if (m_pPanel != nullptr) m_pPanel->Invalidate(FALSE);
  dialog.ClearParams();
}

BOOL CPanelProfileHandler::RemoveUserProfiles(BOOL refresh) {
  std::vector<std::u16string> keys;
  CollectUserProfileKeys(keys, 0);
  if (keys.empty()) return TRUE;
  DeleteRootProfileFiles();
  if (FindControlAs<CxSkinPanel>(kList) == nullptr) return FALSE;
  for (const std::u16string& key : keys) {
    DestroyItem(key);
    m_Engine->EraseRecord(key);
  }
  if (refresh) Refresh();
  return TRUE;
}

void CPanelProfileHandler::DeleteRootProfileFiles() {
  std::vector<std::u16string> items;
  EnumProfileFiles(items, {}, UserProfileRoot(GetPanorelApp()->GetDataFolder()) + u"*.zml", 1);
  for (const std::u16string& item : items) {
    DeleteFileW(item.c_str());
    DeleteFileW(ProfileDataPath(item).c_str());
  }
}
