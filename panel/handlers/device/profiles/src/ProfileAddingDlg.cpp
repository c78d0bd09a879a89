// The add-profile dialog: the typed name checked against the profiles of the dialog's endpoint, an
// existing profile of that name overwritten only when the user says so, and the profile's files
// written before the dialog says it saved one.

#include <algorithm>

#include "app/PanorelApp.h"
#include "app/UIDialog.h"
#include "framework/DriverInstance.h"
#include "markup/ZmlServices.h"
#include "panel/Format.h"
#include "panel/Strings.h"
#include "profiles/ProfileDialogHandlers.h"
#include "profiles/ProfileFiles.h"
#include "skin/SkinTextBox.h"
#include "xml/XmlReader.h"
#include "win32/file.h"
#include "win32/text.h"
#include "ProfileMessages.h"

using namespace profiles_detail;

namespace {

constexpr const char16_t* kNameBox = u"AddProfileName";
constexpr const char16_t* kDescriptionBox = u"AddProfileDescription";
constexpr const char16_t* kYesButton = u"AddProFileBtnYes";
constexpr const char16_t* kNoButton = u"AddProFileBtnNo";
constexpr const char16_t* kPrompt = u"ml_PanelProfile_ProfileName_Prompt";
constexpr const char16_t* kInvalid = u"ml_PanelProfile_ProfileName_Invalid";
constexpr const char16_t* kSameName = u"ml_PanelProfile_HasTheSameUserDefineName";
constexpr const char16_t* kSavedSettingsOnly = u"ml_PanelProfile_SavedSettingsOnly";
// The characters a file name cannot hold.
constexpr std::u16string_view kForbidden = u"/\\:*?\"<>|";

std::u16string TrimSpaces(std::u16string text) {
  const std::size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string::npos) return u"";
  return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

// The settings file as it stood before a save, to put back when the item file cannot follow it (the
// item file is replaced whole or not at all: its old bytes are never needed).
class KeptFile {
 public:
  // False when the file exists but cannot be read whole.
  bool Keep(const std::u16string& path) {
    m_Path = path;
    m_Existed = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    return !m_Existed || wfile::ReadWholeFile(path.c_str(), CXmlReader::kMaxFileBytes, &m_Bytes);
  }
  // False when the file could not be made as it was.
  bool PutBack() const {
    if (m_Existed) return wfile::WriteFileAtomically(m_Path.c_str(), m_Bytes.data(), m_Bytes.size());
    return DeleteFileW(m_Path.c_str()) != FALSE;
  }

 private:
  std::u16string m_Path;
  bool m_Existed = false;
  std::string m_Bytes;
};

}  // namespace

CProfileAddingDlgHandler::CProfileAddingDlgHandler() { m_Name = u"Dialog_AddProFile"; }

void CProfileAddingDlgHandler::RefreshControls() {
  if (m_pPanel != nullptr) m_pPanel->Invalidate(FALSE);
  if (CxSkinCtrl* box = FindControl(kNameBox)) box->SetFocus();
}

bool CProfileAddingDlgHandler::IsValidProfileName(const std::u16string& name) {
  return name.size() <= kMaxProfileNameLength && name.find_first_of(kForbidden) == std::u16string::npos &&
         wfile::IsValidFileName(name);
}

std::u16string CProfileAddingDlgHandler::TextOf(const char16_t* box) const {
  auto* text = FindControlAs<CxSkinTextBox>(box);
  return text != nullptr ? static_cast<IxSkinTextBox*>(text)->GetText() : u"";
}

BOOL CProfileAddingDlgHandler::OnClick(const std::u16string& name) {
  if (name == kNoButton) {
    EndOwningDialog(kNo);
    return TRUE;
  }
  if (name != kYesButton) return FALSE;
  SaveButton();
  return TRUE;
}

void CProfileAddingDlgHandler::SaveButton() {
  if (!KeepsItsEndpoint()) return;
  std::u16string name = TrimSpaces(TextOf(kNameBox));
  const std::u16string description = TextOf(kDescriptionBox);
  if (!IsNameToSave(name) || !MayReplaceListed(&name)) return;
  switch (CreateProfileFiles(name, description)) {
    case Saved::Both: break;
    case Saved::SettingsOnly:
      if (!ShowBox(kSavedSettingsOnly, kErrorTitle, kErrorBox)) return;
      break;
    case Saved::Nothing:
      ShowBox(kSaveFailed, kErrorTitle, kErrorBox);
      EndOwningDialog(kNo);
      return;
  }
  EndOwningDialog(kYes);
}

bool CProfileAddingDlgHandler::IsNameToSave(const std::u16string& name) {
  if (name.empty()) {
    ShowBox(kPrompt, kErrorTitle, kErrorBox);
    return false;
  }
  if (!IsValidProfileName(name)) {
    EndOwningDialog(kNo);
    ShowBox(kInvalid, kErrorTitle, kErrorBox);
    return false;
  }
  // Without a default render endpoint there is no folder of its own to save into.
  if (Endpoint().empty()) {
    ShowBox(kSaveFailed, kErrorTitle, kErrorBox);
    EndOwningDialog(kNo);
    return false;
  }
  // The endpoint may have left while the dialog was open.
  if (!CanSaveProfileOf(*GetDriver(), Endpoint())) {
    ShowBox(kEndpointNotPresent, kWarningTitle, kWarningBox);
    EndOwningDialog(kNo);
    return false;
  }
  return true;
}

// A listed name in other letter case is the same file on a case-blind file system: it is that profile,
// saved under its listed spelling.
bool CProfileAddingDlgHandler::MayReplaceListed(std::u16string* name) {
  const CUIDialog* dialog = GetOwningDialog();
  if (dialog == nullptr) return true;
  const std::u16string key = JoinProfileKey(Endpoint(), *name);
  const auto listed = std::find_if(dialog->m_StringList.begin(), dialog->m_StringList.end(),
                                   [&](const std::u16string& entry) { return wtext::EqualsUpper(entry, key); });
  if (listed == dialog->m_StringList.end()) return true;
  // Only "yes" replaces it: a box closed otherwise (Escape, its close button, the program closing it)
  // answers as "no" does.
  const std::optional<int> answer = ShowBox(kSameName, kWarningTitle, kReplaceQuestion);
  if (!answer) return false;
  if (*answer != kYes) {
    EndOwningDialog(kNo);
    return false;
  }
  *name = listed->substr(listed->size() - name->size());
  return true;
}

CProfileAddingDlgHandler::Saved CProfileAddingDlgHandler::CreateProfileFiles(const std::u16string& name,
                                                                            const std::u16string& description) {
  const std::u16string settingsPath = EndpointFile(name, u".profile");
  m_ProfileName = name;
  m_ProfileDescription = description.empty() ? name : description;
  MakeSureDirectoryPathExists(WideToAnsi(settingsPath.c_str()).get());
  KeptFile settings;
  if (!settings.Keep(settingsPath)) return Saved::Nothing;
  // Each write replaces its file whole or leaves it as it was.
  if (SaveProfile(settingsPath, *GetDriver()) != 1) return Saved::Nothing;
  Saved saved = Saved::Both;
  if (WriteItemFile() != 1) saved = settings.PutBack() ? Saved::Nothing : AfterFailedPutBack(settingsPath);
  CUIDialog* dialog = GetOwningDialog();
  if (dialog != nullptr && saved != Saved::Nothing) {
    dialog->SetParam(u"AddingFile", m_ProfileName);
    if (saved == Saved::Both) dialog->SetParam(u"DescriptionName", m_ProfileDescription);
  }
  return saved;
}

// The new settings stay: with the name's item file beside them they are that profile's now, else they
// are a settings file no profile lists.
CProfileAddingDlgHandler::Saved CProfileAddingDlgHandler::AfterFailedPutBack(const std::u16string& settingsPath) const {
  std::u16string line;
  ZmlLog(FormatString(line, u"profile %s keeps the settings of a save that failed: its old file could not be put back",
                      settingsPath));
  const bool listable = GetFileAttributesW(EndpointFile(m_ProfileName, u".zml").c_str()) != INVALID_FILE_ATTRIBUTES;
  return listable ? Saved::SettingsOnly : Saved::Nothing;
}

int CProfileAddingDlgHandler::WriteItemFile() {
  const CPanorelApp* app = GetPanorelApp();
  return SaveProfileItem(app->GetFactoryProfileFolder(), EndpointFile(m_ProfileName, u".zml"), m_ProfileName,
                         m_ProfileDescription);
}
