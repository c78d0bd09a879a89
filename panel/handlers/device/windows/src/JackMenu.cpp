// The jack menus of the device list: opening one from the skin folder without the items the device
// lacks, closing it (later when asked from inside its own listener), and the menu's handler.

#include <utility>

#include "app/PanorelApp.h"
#include "framework/DevicePanelFiles.h"
#include "framework/DriverInstance.h"
#include "framework/HandlerFactory.h"
#include "framework/MainHandler.h"
#include "markup/ZmlController.h"
#include "mfc/afxwnd.h"
#include "skin/SkinMenu.h"
#include "windows/DeviceListHandler.h"

namespace {

constexpr const char16_t* kJackMenuHandlerName = u"PanelJackMenu";
constexpr UINT kReapMessage = WM_USER + 1;

void DestroyMenu(CxSkinMenu* menu) {
  if (menu->m_hWnd != nullptr) menu->DestroyWindow();  // releases the menu's handler
  delete menu;
}

}  // namespace

// A hidden window of the device list whose one message deletes the menus closed during a listener
// call, once the message loop has left that call.
class CJackMenuReaper : public CWnd {
 public:
  explicit CJackMenuReaper(CPanelDeviceListHandler* owner) : owner_(owner) {
    CreateEx(0, u"", WS_POPUP, RECT{0, 0, 0, 0}, nullptr);
  }
  ~CJackMenuReaper() override {
    if (m_hWnd != nullptr) DestroyWindow();
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kReapMessage) {
      owner_->ReapClosedMenus();
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

 private:
  CPanelDeviceListHandler* owner_;
};

CPanelDeviceListHandler::CPanelDeviceListHandler() { m_Name = u"PanelDeviceListHandler"; }

CPanelDeviceListHandler::~CPanelDeviceListHandler() {
  CloseJackMenu();
  ReapClosedMenus();
}

void CPanelDeviceListHandler::CloseJackMenu() {
  CxSkinMenu* menu = std::exchange(m_pJackMenu, nullptr);
  if (menu == nullptr) return;
  if (m_nMenuCallDepth > 0) {
    m_ClosedMenus.push_back(menu);  // its listener is running: deleted when that call is over
    return;
  }
  DestroyMenu(menu);
}

void CPanelDeviceListHandler::LeaveMenuCall() {
  if (--m_nMenuCallDepth > 0 || m_ClosedMenus.empty()) return;
  if (!m_pReaper) m_pReaper = std::make_unique<CJackMenuReaper>(this);
  m_pReaper->PostMessage(kReapMessage);
}

void CPanelDeviceListHandler::ReapClosedMenus() {
  for (CxSkinMenu* menu : std::exchange(m_ClosedMenus, {})) DestroyMenu(menu);
}

BOOL CPanelDeviceListHandler::OnRClick(const std::u16string& name) {
  for (const char16_t* menuName : DeviceListMenuNames) {
    if (name != menuName) continue;
    OpenJackMenu(name);
    return TRUE;
  }
  return FALSE;
}

void CPanelDeviceListHandler::OpenJackMenu(const std::u16string& name) {
  CloseJackMenu();
  CPanorelApp* app = GetPanorelApp();
  // The device list lives in the main window: its root is where the menu's handler reaches the main
  // handler, and its window owns the menu.
  CLayerWnd* root = m_pPanel != nullptr ? m_pPanel->GetRoot() : nullptr;
  CxSkinObject* owner = root != nullptr ? root->GetSkinObject() : nullptr;
  if (app == nullptr || app->GetZmlController() == nullptr || owner == nullptr) return;

  auto* menu = new CxSkinMenu();
  m_pJackMenu = menu;
  if (IHandler* handler = CreateHandler(kJackMenuHandlerName)) {
    handler->SetPanel(root);
    if (auto* jack = dynamic_cast<CPanelJackMenuHandler*>(handler)) jack->SetDeviceList(this);
    menu->m_pEventSink = handler;
  }
  menu->m_bDestroyLayersAfterWindow = TRUE;
  menu->SetAutoHide(TRUE);  // dismissed by a click elsewhere; kept, hidden, until closed
  static_cast<IxSkinObject*>(menu)->SetOwner(owner);
  const std::u16string path = app->GetSkinFolder() + name + u".zml";
  if (app->GetZmlController()->LoadWindow(path, menu, nullptr) == 0 || !static_cast<IxSkinObject*>(menu)->Create()) {
    DestroyMenu(std::exchange(m_pJackMenu, nullptr));
    return;
  }
  const CSettingFile* settings = app->GetSettings();
  menu->SetTransparency(settings != nullptr ? settings->UITransparent : 0, FALSE);
  RemoveUnsupportedMenuItems();

  RECT rect{};
  if (CxSkinCtrl* control = FindControl(name)) control->GetRectInRoot(&rect);
  POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  root->ClientToScreen(&centre);
  menu->SetName(name);  // the menu reports its name with every call
  menu->TrackPopup(centre.x, centre.y);
}

// An item stays when it starts the effects program, or when the endpoint offers its feature and the
// skin has its panel: an item the main window could not load would leave the panel area as it was.
void CPanelDeviceListHandler::RemoveUnsupportedMenuItems() {
  IDriverInstance* driver = GetDriver();
  int index = 0;
  while (IxSkinMenuItem* item = m_pJackMenu->GetItem(index)) {
    const std::u16string name = item->GetName();
    const bool offered = name == kJackMenuAudioEffects || name == kJackMenuMicEffects ||
                         (driver->IsFeatureSupported(name) != 0 && HasDevicePanel(name));
    if (offered) ++index;
    else m_pJackMenu->RemoveItem(index);
  }
}

// ---- the jack menu's handler -------------------------------------------------------------------------

namespace {

// Marks a listener call of the jack menu on its device list, so that a close asked for inside it
// waits until it is over.
class MenuCall {
 public:
  explicit MenuCall(CPanelDeviceListHandler* list) : list_(list) {
    if (list_ != nullptr) list_->EnterMenuCall();
  }
  ~MenuCall() {
    if (list_ != nullptr) list_->LeaveMenuCall();
  }
  MenuCall(const MenuCall&) = delete;
  MenuCall& operator=(const MenuCall&) = delete;

 private:
  CPanelDeviceListHandler* list_;
};

}  // namespace

CPanelJackMenuHandler::CPanelJackMenuHandler() { m_Name = u"PanelJackMenuHandler"; }

void CPanelJackMenuHandler::OnShow(const std::u16string&, int shown) {
  MenuCall call(m_pDeviceList);
  if (IMainHandler* main = GetMainHandler()) main->EnableTooltips(shown ? 0 : 1);
}

void CPanelJackMenuHandler::OnSelect(const std::u16string&, int, const std::u16string& itemName) {
  MenuCall call(m_pDeviceList);
  if (IMainHandler* main = GetMainHandler()) main->ShowDevicePanel(itemName, FALSE);
}
