// The skinned message box and the welcome and noise-cancellation prompts.

#include "windows/MessageBoxHandlers.h"

#include <array>
#include <vector>

#include "app/PanorelApp.h"
#include "panel/Strings.h"
#include "skin/SkinButton.h"
#include "win32/system.h"

namespace {

constexpr const char16_t* kTitle = u"Message_Title";
constexpr const char16_t* kText = u"Message_Text";
constexpr const char16_t* kType = u"Message_Type";
constexpr unsigned kIconBits = 0xF0;
constexpr unsigned kButtonBits = 0x7;

struct IconRow {
  unsigned bits;
  const char16_t* icon;
};
constexpr std::array<IconRow, 3> kIcons = {{{0x10, u"ErrorIcon"}, {0x30, u"WarningIcon"}, {0x40, u"ConfirmIcon"}}};

constexpr const char16_t* kClose = u"BtnClose";
constexpr const char16_t* kYes = u"BtnYes";
constexpr const char16_t* kNo = u"BtnNo";
constexpr const char16_t* kWindowClose = u"BtnWinClose";
constexpr const char16_t* kExit = u"BtnExit";

constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kYesCode = 6;
constexpr int kNoCode = 7;

}  // namespace

// ---- message box -----------------------------------------------------------------------------------

void CMessageBoxHandler::RefreshControls() {
  const CPanorelApp* app = GetPanorelApp();
  if (app == nullptr) return;
  for (const char16_t* key : {kTitle, kText})
    if (CxSkinCtrl* control = FindControl(key)) control->SetText(app->GetLanguageText(key));
  // The window is named by the box's own title, as the desktop lists it, not by the program's.
  const std::u16string title = app->GetLanguageText(kTitle);
  CWnd* window = m_pPanel != nullptr ? m_pPanel->GetOwnerWnd() : nullptr;
  if (window != nullptr && window->GetSafeHwnd() != nullptr && !title.empty()) window->SetWindowText(title);
  // A style that is no number counts as 0: no icon and the one close button.
  const auto type = static_cast<unsigned>(ToInt32(app->GetLanguageText(kType)));
  for (const IconRow& row : kIcons)
    if ((type & kIconBits) != row.bits)
      if (CxSkinCtrl* icon = FindControl(row.icon)) icon->ShowWindow(SW_HIDE);
  const bool yesNo = (type & kButtonBits) != 0;
  const std::vector<const char16_t*> hidden = yesNo ? std::vector{kClose} : std::vector{kYes, kNo};
  for (const char16_t* button : hidden)
    if (CxSkinCtrl* control = FindControl(button)) control->ShowWindow(SW_HIDE);
  // A question that deletes or replaces something makes its second answer ("No") the default, shown as
  // the main action, so that Enter keeps the data.
  if (yesNo && (type & MB_DEFMASK) == MB_DEFBUTTON2) {
    auto* yes = FindControlAs<CxSkinButton>(kYes);
    auto* no = FindControlAs<CxSkinButton>(kNo);
    if (yes != nullptr && no != nullptr && yes->IsDefault()) yes->HandDefaultTo(no);
  }
}

bool CMessageBoxHandler::Answer(const std::u16string& name) {
  if (name == kClose)
    Ok();
  else if (name == kWindowClose)
    Cancel();
  else if (name == kYes)
    Yes();
  else if (name == kNo)
    No();
  else
    return false;
  return true;
}

BOOL CMessageBoxHandler::OnClick(const std::u16string& name) {
  Answer(name);
  return TRUE;
}

int CMessageBoxHandler::OnCommandId(int id) { return Answer(GetControlNameById(id)) ? 0 : -1; }

void CMessageBoxHandler::Yes() { EndOwningDialog(kYesCode); }
void CMessageBoxHandler::No() { EndOwningDialog(kNoCode); }
void CMessageBoxHandler::Cancel() { EndOwningDialog(kCancel); }
void CMessageBoxHandler::Ok() { EndOwningDialog(kOk); }

// ---- prompts -------------------------------------------------------------------------------------------

void CPromptMsgHandler::RefreshControls() {
  if (m_pPanel != nullptr) m_pPanel->Invalidate(FALSE);
}

BOOL CPromptMsgHandler::OnPromptClick(const std::u16string& name, const char16_t* switchName) {
  if (name == kExit) {
    EndOwningDialog(kCancel);
  } else if (name == switchName) {
    m_PromptFlag = m_PromptFlag == 0 ? 1 : 0;
    StoreFlag(m_PromptFlag);
  }
  return TRUE;
}

BOOL CWelcomeMsgHandler::OnClick(const std::u16string& name) {
  return OnPromptClick(name, u"BtnDisableWelcomeMsg");
}

void CWelcomeMsgHandler::StoreFlag(std::int32_t flag) {
  const CPanorelApp* app = GetPanorelApp();
  CSettingFile* settings = app != nullptr ? app->GetSettings() : nullptr;
  if (settings == nullptr) return;
  settings->WelcomeMsg = flag;
  settings->Save();
}

BOOL CENCPromptMsgHandler::OnClick(const std::u16string& name) {
  return OnPromptClick(name, u"BtnDisableENCPromptMsg");
}

void CENCPromptMsgHandler::StoreFlag(std::int32_t flag) {
  const CPanorelApp* app = GetPanorelApp();
  CSettingFile* settings = app != nullptr ? app->GetSettings() : nullptr;
  if (settings == nullptr) return;
  settings->ENCPrompt = flag;
  settings->Save();  // the file holds no such key: the choice lasts until the program ends
}
