// The text-box menu of the handler base: the skin's "MenuTextBox.zml" opened where the box was
// right-clicked (or at its centre for the menu key), its items enabled from the box's clipboard and
// selection, and the chosen command run on the box.

#include <new>
#include <utility>

#include "app/PanorelApp.h"
#include "framework/BaseHandler.h"
#include "skin/SkinMenu.h"
#include "skin/SkinTextBox.h"

namespace {

constexpr const char16_t* kMenuFile = u"MenuTextBox.zml";
constexpr const char16_t* kPaste = u"TextBox_Paste";
constexpr const char16_t* kCut = u"TextBox_Cut";
constexpr const char16_t* kCopy = u"TextBox_Copy";

bool IsTextBoxCommand(const std::u16string& name) {
  for (const char16_t* command : TextBoxCommandNames)
    if (name == command) return true;
  return false;
}

}  // namespace

BOOL CBaseHandler::OnContextMenu(const std::u16string& name) {
  ReleaseTextBoxMenu();
  CPanorelApp* app = GetPanorelApp();
  if (app == nullptr) return FALSE;
  const std::u16string path = app->GetSkinFolder() + kMenuFile;
  m_pTextBoxMenu = new (std::nothrow) CxSkinMenu();
  if (m_pTextBoxMenu == nullptr) return FALSE;
  auto* box = FindControlAs<CxSkinTextBox>(name);
  if (box == nullptr) return FALSE;  // the menu object stays until the next menu or the end
  // The box keeps the focus and stops blinking, so that its selection shows while the menu is open.
  box->SetFocus();
  box->StopBackgroundWork();
  CLayerWnd* root = m_pPanel->GetRoot();
  auto* owner = root != nullptr ? dynamic_cast<CxSkinDialog*>(root->GetSkinObject()) : nullptr;
  IZmlController* controller = app->GetZmlController();
  m_pTextBoxMenu->SetDirectListener(this);
  m_pTextBoxMenu->SetAutoHide(TRUE);
  m_pTextBoxMenu->SetOwner(owner);
  if (owner == nullptr || controller == nullptr || controller->LoadWindow(path, m_pTextBoxMenu, nullptr) == 0 ||
      !static_cast<IxSkinObject*>(m_pTextBoxMenu)->Create())
    return FALSE;
  if (const CSettingFile* settings = app->GetSettings()) m_pTextBoxMenu->SetTransparency(settings->UITransparent, FALSE);
  UpdateTextBoxMenu(box->CanPaste(), box->HasSelection());
  RECT inRoot{};
  box->GetRectInRoot(&inRoot);
  const POINT click = box->GetContextMenuPoint();
  POINT at{inRoot.left + click.x, inRoot.top + click.y};
  owner->CWnd::ClientToScreen(&at);
  // Named before it shows: the menu reports its name with every call.
  m_MenuTextBoxName = name;
  m_pTextBoxMenu->SetName(name);
  m_pTextBoxMenu->TrackPopup(at.x, at.y);
  return TRUE;
}

void CBaseHandler::UpdateTextBoxMenu(BOOL canPaste, BOOL hasSelection) {
  if (m_pTextBoxMenu == nullptr) return;
  if (!canPaste) m_pTextBoxMenu->EnableItem(kPaste, FALSE);
  if (!hasSelection) {
    m_pTextBoxMenu->EnableItem(kCut, FALSE);
    m_pTextBoxMenu->EnableItem(kCopy, FALSE);
  }
}

// Runs inside the menu's own hiding. The box's name is taken out first and nothing of the menu or the
// handler's menu state is touched after the command or the focus-lost handling, either of which may
// destroy the menu, the box or the panel.
void CBaseHandler::OnSelect(const std::u16string& menuName, int itemId, const std::u16string& itemName) {
  if (menuName != m_MenuTextBoxName) return;
  const std::u16string boxName = std::exchange(m_MenuTextBoxName, std::u16string());
  auto* box = FindControlAs<CxSkinTextBox>(boxName);
  if (box == nullptr) return;
  if (itemId != 0 || !itemName.empty()) {
    if (IsTextBoxCommand(itemName)) box->ExecuteCommand(itemName);
  } else {
    box->OnKillFocus(nullptr);
  }
}

void CBaseHandler::ReleaseTextBoxMenu() {
  m_MenuTextBoxName.clear();
  CxSkinMenu* menu = std::exchange(m_pTextBoxMenu, nullptr);
  if (menu == nullptr) return;
  menu->SetDirectListener(nullptr);  // its hiding reports to nobody now
  if (menu->m_hWnd != nullptr) menu->DestroyWindow();
  delete menu;
}
