/*
 * Fills the language map from the XAML language files, answers lookups in it, and runs the modal
 * boxes, whose contents travel through the same map. LoadLanguage picks a folder and gives its
 * files to a parser that reports back to this object, where OnLoaded stores the texts.
 * ShowMessageBox writes its text, title and type into the map before RunDialog starts the markup
 * dialog. The map must therefore exist before a box is shown.
 */
#include "panel/Format.h"
#include "app/PanorelApp.h"
#include "app/UIDialog.h"
#include "win32/system.h"

namespace {

constexpr std::u16string_view kTextElement = u"sys:String";
constexpr std::u16string_view kKeyAttribute = u"x:Key";
constexpr const char16_t* kLanguageName = u"LanguageName";
constexpr const char16_t* kLanguageDescription = u"LanguageDescription";

// Clears a re-entrance flag when the box it guards closes, also on an exception.
class Guard {
 public:
  explicit Guard(bool* flag) : flag_(flag) { *flag_ = true; }
  ~Guard() { *flag_ = false; }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  bool* flag_;
};

}  // namespace

// The outcome is in `*search`: a valid handle means an *.xaml entry exists, is already in
// `*found`, and must be closed by the caller. A refused code gives an empty folder and no handle,
// just as a failed search gives no handle.
std::u16string CPanorelApp::FindLanguageFolder(const std::u16string& code, HANDLE* search, WIN32_FIND_DATAW* found) {
  std::u16string folder, pattern;
  if (!wfile::IsValidFileName(code)) {
    *search = INVALID_HANDLE_VALUE;
    return folder;
  }
  FormatString(folder, u"%slang\\%s\\", m_ProgramFolder, code);
  *search = FindFirstFileW((folder + u"*.xaml").c_str(), found);
  return folder;
}

BOOL CPanorelApp::LoadLanguage(const std::u16string& code) {
  // Emptied before the search, so a failed load leaves an existing but empty map and lookups then
  // return "".
  if (m_LanguageMap) m_LanguageMap->clear();
  else m_LanguageMap = std::make_unique<std::map<std::u16string, std::u16string>>();

  WIN32_FIND_DATAW found{};
  HANDLE search = INVALID_HANDLE_VALUE;
  std::u16string folder = FindLanguageFolder(code, &search, &found);
  // Runs only while no folder has been found. With code "xx-XX" and only en-US and zh-CN present,
  // indexes 0 and 1 fail, index 2 opens en-US, and the settings record takes "en-US", which the
  // save at exit then keeps.
  for (size_t i = 0; search == INVALID_HANDLE_VALUE && i < kCultureCodes.size(); ++i) {
    folder = FindLanguageFolder(kCultureCodes[i], &search, &found);
    if (search != INVALID_HANDLE_VALUE && m_Settings) m_Settings->MultiLanguage = kCultureCodes[i];
  }
  if (search == INVALID_HANDLE_VALUE) return FALSE;

  if (IProfileParser* parser = CreateProfileParser(this)) {
    std::u16string path;
    // The common files of all cultures go in first and the chosen folder's files after them,
    // because a later text replaces an earlier one under the same key. The chosen language
    // therefore wins.
    for (const char16_t* culture : kCultureCodes)
      parser->Load(FormatString(path, u"%slang\\%s\\common.xaml", m_ProgramFolder, culture));
    do {
      // In a do-while, `continue` jumps to the condition, so the search still advances past a
      // skipped entry.
      if (found.cFileName[0] == u'.' || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
      parser->Load(folder + found.cFileName);
    } while (FindNextFileW(search, &found));
    parser->Release();
  }
  // Closed outside the parser block, so the handle is freed even when no parser could be created.
  FindClose(search);
  return m_LanguageMap->empty() ? FALSE : TRUE;
}

IXmlObject* CPanorelApp::CreateObject(const std::u16string&) { return new CProfileObject(); }

// Takes over the root and releases it at the end, so everything kept is copied into strings first.
// Only direct children are looked at.
void CPanorelApp::OnLoaded(IXmlObject* root) {
  if (root == nullptr) return;
  std::u16string name, key;
  for (int i = 0; i < root->GetChildCount(); ++i) {
    IXmlObject* child = root->GetChild(i);
    // Only attribute 0 is read, so x:Key has to be the element's first attribute.
    if (child->GetName() != kTextElement || child->GetAttribute(&name, &key, 0) == 0 || name != kKeyAttribute) continue;
    const std::u16string text = child->GetText();
    if (key.empty() || text.empty() || !m_LanguageMap) continue;
    // The order within a file matters: a description is stored under the name read last.
    // LanguageName "Deutsch" followed by LanguageDescription "German" gives the entry "Deutsch" =
    // "German".
    if (key == kLanguageName) m_LanguageName = text;
    (*m_LanguageMap)[key == kLanguageDescription ? m_LanguageName : key] = text;
  }
  root->Release();
}

// Parse errors are dropped; LoadLanguage judges the result only by whether the map has entries.
void CPanorelApp::OnError(const std::u16string&) {}

std::u16string CPanorelApp::GetLanguageText(const std::u16string& key) const {
  if (!m_LanguageMap) return u"";
  const auto it = m_LanguageMap->find(key);
  return it == m_LanguageMap->end() ? u"" : it->second;
}

// Searches the values in key order, so when keys "a" and "b" share one text the answer is "a".
std::u16string CPanorelApp::GetLanguageKey(const std::u16string& text) const {
  if (!m_LanguageMap) return u"";
  for (const auto& [key, value] : *m_LanguageMap)
    if (value == text) return key;
  return u"";
}

void CPanorelApp::SetLanguageText(const std::u16string& key, const std::u16string& text) {
  if (m_LanguageMap) (*m_LanguageMap)[key] = text;
}

int CPanorelApp::RunDialog(int templateId, HWND parent, const std::u16string& markupName) {
  std::u16string path;
  FormatString(path, u"%s%s.zml", m_SkinFolder, markupName);
  if (m_DialogRunner) return m_DialogRunner(templateId, parent, path);
  CUIDialog dialog(static_cast<UINT>(templateId), CWnd::FromHandle(parent));
  dialog.m_strMarkupPath = path;
  return static_cast<int>(dialog.DoModal());
}

// The type is passed as decimal text: MB_ICONERROR | MB_OK is 16 and becomes "16". All boxes share
// these three keys, so each call overwrites the values of the one before.
int CPanorelApp::ShowMessageBox(HWND parent, const std::u16string& text, const std::u16string& title, UINT type) {
  std::u16string typeText;
  SetLanguageText(u"Message_Text", text);
  SetLanguageText(u"Message_Title", title);
  SetLanguageText(u"Message_Type", FormatString(typeText, u"%d", type));
  return RunDialog(kMessageBoxTemplate, parent, u"DialogMessageBox");
}

void CPanorelApp::ShowErrorBox(bool* guard, const std::u16string& text) {
  if (*guard) return;  // this box is open already
  // Made only after the test above; a guard made for a refused second call would clear the flag
  // while the first box is still open.
  Guard open(guard);
  ShowMessageBox(nullptr, text, GetLanguageText(u"ml_Main_Info"), MB_ICONERROR | MB_OK);
}

void CPanorelApp::ShowDeviceNotExistMessage() {
  ShowErrorBox(&m_DeviceNotExistOpen, GetLanguageText(u"ml_Main_DeviceNotExist"));
}

void CPanorelApp::ShowDeviceJackEmptyMessage() {
  ShowErrorBox(&m_DeviceJackEmptyOpen, GetLanguageText(u"ml_Main_DeviceJackEmpty"));
}

void CPanorelApp::ShowNahimicMissingMessage() { ShowErrorBox(&m_NahimicMissingOpen, u"Can't find Nahimic CPL."); }

void CPanorelApp::ShowENCPromptDialog() {
  RunDialog(kDialogTemplate, m_pMainWnd != nullptr ? m_pMainWnd->m_hWnd : nullptr, u"Dialog_ENCPromptMsg");
}
