// The delete-profile dialog: the listed user profiles of the dialog's endpoint in a combo box, the
// selected one's description, and its deletion after a confirmation.

#include <algorithm>

#include "app/PanorelApp.h"
#include "app/UIDialog.h"
#include "framework/DriverInstance.h"
#include "panel/Format.h"
#include "profiles/ProfileDialogHandlers.h"
#include "profiles/ProfileFiles.h"
#include "skin/SkinComboBox.h"
#include "win32/file.h"
#include "ProfileMessages.h"

using namespace profiles_detail;

namespace {

constexpr const char16_t* kBox = u"DelProfileBox";
constexpr const char16_t* kDescription = u"PanelProfileSeletDescription";
constexpr const char16_t* kYesButton = u"DelProFileBtnYes";
constexpr const char16_t* kNoButton = u"DelProFileBtnNo";
constexpr const char16_t* kConfirm = u"ml_PanelProfile_ProfileName_DeleteConfirm";
constexpr const char16_t* kDeleteFailed = u"ml_PanelProfile_DeleteFailed";
constexpr const char16_t* kTooltip = u"Tooltip";

// Gone: deleted now, or not there to begin with.
bool DeleteOrMissing(const std::u16string& path) {
  return DeleteFileW(path.c_str()) || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace

CProfileDeletingDlgHandler::CProfileDeletingDlgHandler() { m_Name = u"Dialog_DelProFile"; }

void CProfileDeletingDlgHandler::RefreshControls() {
  FillProfileBox();
  if (m_pPanel != nullptr) m_pPanel->Invalidate(FALSE);
}

void CProfileDeletingDlgHandler::FillProfileBox() {
  auto* box = FindControlAs<CxSkinComboBox>(kBox);
  if (box == nullptr) return;
  if (box->GetCount() == 0) {
    m_Files.clear();
    EnumProfileFiles(m_Files, {}, EndpointFile(u"*", u".zml"), 1);
    KeepListedProfiles();
    // Items the box cannot take leave their files out too, so that both lists stay index for index.
    for (std::size_t i = 0; i < m_Files.size();) {
      const std::u16string item = ProfileDataFileName(m_Files[i]);
      const int index = box->AddString(item);
      if (index == -1) {
        m_Files.erase(m_Files.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      box->SetItemName(index, item);
      ++i;
    }
  }
  if (box->GetCount() > 0) {
    box->SetCurSel(0, TRUE);
    ShowDescription(kBox, 0, FALSE);
  }
}

void CProfileDeletingDlgHandler::KeepListedProfiles() {
  const CUIDialog* dialog = GetOwningDialog();
  static const std::vector<std::u16string> kNone;
  const std::vector<std::u16string>& listed = dialog != nullptr ? dialog->m_StringList : kNone;
  std::erase_if(m_Files, [&](const std::u16string& file) {
    return std::find(listed.begin(), listed.end(), ProfileKeyFromPath(file, 0)) == listed.end();
  });
}

void CProfileDeletingDlgHandler::OnSelChange(const std::u16string& name, int index) {
  m_SelectedIndex = index;
  ShowDescription(name, index, TRUE);
}

void CProfileDeletingDlgHandler::ShowDescription(const std::u16string& comboBox, int index, BOOL redraw) {
  auto* box = FindControlAs<CxSkinComboBox>(comboBox);
  LoadDescription(box != nullptr ? box->GetItemName(index) : u"");
  if (redraw && m_pPanel != nullptr) m_pPanel->Invalidate(FALSE);
}

void CProfileDeletingDlgHandler::LoadDescription(const std::u16string& item) {
  if (item.empty()) {
    if (CxSkinCtrl* description = FindControl(kDescription)) description->SetText(u"");
    return;
  }
  const std::size_t dot = item.rfind(u'.');
  IProfileController* controller = GetProfileControl();
  if (controller == nullptr) return;
  controller->SetListener(this);
  controller->Load(EndpointFile(dot == std::u16string::npos ? item : item.substr(0, dot), u".zml"));
  controller->SetListener(nullptr);  // the listener must not outlive the dialog
}

void CProfileDeletingDlgHandler::OnLoaded(IXmlObject* root) {
  if (root == nullptr) return;
  if (CxSkinCtrl* description = FindControl(kDescription)) {
    std::u16string name, value;
    for (int i = 0; i < root->GetAttributeCount(); ++i)
      if (root->GetAttribute(&name, &value, i) != 0 && name == kTooltip) description->SetText(value);
  }
  root->Release();
}

BOOL CProfileDeletingDlgHandler::OnClick(const std::u16string& name) {
  if (name == kNoButton) {
    EndOwningDialog(kNo);
    return TRUE;
  }
  if (name != kYesButton) return FALSE;
  if (!KeepsItsEndpoint()) return TRUE;
  // The answer is about a profile of this endpoint: it counts only while the endpoint is the default.
  if (ShowBox(kConfirm, kConfirmTitle, kDeleteQuestion) == kYes) DeleteSelected();
  return TRUE;
}

// The profile shown in the box is the one deleted, and the deletion counts only once its settings
// file is gone: otherwise the item stays and an error says so. The item file follows; if it stays, it
// is never listed again without its settings file.
void CProfileDeletingDlgHandler::DeleteSelected() {
  auto* box = FindControlAs<CxSkinComboBox>(kBox);
  if (box == nullptr || box->GetCount() == 0) return;
  m_SelectedIndex = box->GetCurSel();
  if (m_SelectedIndex < 0 || m_SelectedIndex >= box->GetCount() ||
      static_cast<std::size_t>(m_SelectedIndex) >= m_Files.size())
    return;
  const std::u16string path = m_Files[static_cast<std::size_t>(m_SelectedIndex)];
  if (!DeleteOrMissing(ProfileDataPath(path))) {
    ShowBox(kDeleteFailed, kErrorTitle, kErrorBox);
    return;
  }
  DeleteFileW(path.c_str());
  CUIDialog* dialog = GetOwningDialog();
  std::u16string number;
  if (dialog != nullptr) dialog->SetParam(FormatString(number, u"%d", m_DeletedCount), path);
  ++m_DeletedCount;
  m_Files.erase(m_Files.begin() + m_SelectedIndex);
  box->DeleteString(m_SelectedIndex);
  m_SelectedIndex = 0;
  box->SetCurSel(0, TRUE);
  ShowDescription(kBox, 0, TRUE);
  if (dialog != nullptr) dialog->SetParam(u"DeletingFileCount", FormatString(number, u"%d", m_DeletedCount));
  if (box->GetCount() == 0) EndOwningDialog(kNo);
}
