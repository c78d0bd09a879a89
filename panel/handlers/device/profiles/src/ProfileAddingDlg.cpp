// The add-profile dialog: the typed name checked, an existing profile of that name overwritten only
// when the user says so, and both files of the profile written before the dialog says it saved one.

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
// The characters a file name cannot hold.
constexpr std::u16string_view kForbidden = u"/\\:*?\"<>|";

std::u16string TrimSpaces(std::u16string text) {
  const std::size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string::npos) return u"";
  return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

// "<data>Profile\<default render endpoint>\<name><extension>".
std::u16string ProfileFilePath(const std::u16string& name, const char16_t* extension) {
  std::u16string path;
  return FormatString(path, u"%sProfile\\%s\\%s%s", GetPanorelApp()->GetDataFolder(),
                      CBaseHandler::GetDriver()->GetDefaultRenderName(), name, extension);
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

void CProfileAddingDlgHandler::Refresh() {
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
  std::u16string name = TrimSpaces(TextOf(kNameBox));
  const std::u16string description = TextOf(kDescriptionBox);
  if (name.empty()) {
    ShowMessage(*this, kPrompt, kErrorTitle, kErrorBox);
    return;
  }
  if (!IsValidProfileName(name)) {
    EndOwningDialog(kNo);
    ShowMessage(*this, kInvalid, kErrorTitle, kErrorBox);
    return;
  }
  // Without a default render endpoint there is no folder of its own to save into.
  const std::u16string renderName = GetDriver()->GetDefaultRenderName();
  if (renderName.empty()) {
    ShowMessage(*this, kSaveFailed, kErrorTitle, kErrorBox);
    EndOwningDialog(kNo);
    return;
  }
  // A listed name in other letter case is the same file on a case-blind file system: it is that
  // profile, saved under its listed spelling.
  const CUIDialog* dialog = GetOwningDialog();
  if (dialog != nullptr) {
    const std::u16string key = JoinProfileKey(renderName, name);
    const auto listed = std::find_if(dialog->m_StringList.begin(), dialog->m_StringList.end(),
                                     [&](const std::u16string& entry) { return wtext::EqualsUpper(entry, key); });
    if (listed != dialog->m_StringList.end()) {
      // Only "yes" replaces it: a box closed otherwise (Escape, its close button, the program closing
      // it) answers as "no" does.
      if (ShowMessage(*this, kSameName, kWarningTitle, kYesNoBox) != kYes) {
        EndOwningDialog(kNo);
        return;
      }
      name = listed->substr(listed->size() - name.size());
    }
  }
  if (CreateProfileFiles(name, description) == 0) {
    ShowMessage(*this, kSaveFailed, kErrorTitle, kErrorBox);
    EndOwningDialog(kNo);
    return;
  }
  EndOwningDialog(kYes);
}

int CProfileAddingDlgHandler::CreateProfileFiles(const std::u16string& name, const std::u16string& description) {
  const std::u16string settingsPath = ProfileFilePath(name, u".profile");
  m_ProfileName = name;
  m_ProfileDescription = description.empty() ? name : description;
  if (CUIDialog* dialog = GetOwningDialog()) {
    dialog->SetParam(u"AddingFile", m_ProfileName);
    dialog->SetParam(u"DescriptionName", m_ProfileDescription);
  }
  MakeSureDirectoryPathExists(WideToAnsi(settingsPath.c_str()).get());
  KeptFile settings;
  if (!settings.Keep(settingsPath)) return 0;
  // Each write replaces its file whole or leaves it as it was.
  if (SaveProfile(settingsPath, *GetDriver()) != 1) return 0;
  if (WriteItemFile() == 1) return 1;
  if (!settings.PutBack()) {
    std::u16string line;
    ZmlLog(FormatString(line,
                        u"profile %s keeps the settings of a save that failed: its old file could not be put back",
                        settingsPath));
  }
  return 0;
}

int CProfileAddingDlgHandler::WriteItemFile() {
  const CPanorelApp* app = GetPanorelApp();
  return SaveProfileItem(app->GetFactoryProfileFolder(), ProfileFilePath(m_ProfileName, u".zml"), m_ProfileName,
                         m_ProfileDescription);
}
