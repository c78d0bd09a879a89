// Until the skinned menu exists: the jack menu's operations without a menu.
#include "windows/DeviceListHandler.h"

// Gives the device list and the jack menu handler their operations with no menu behind them: a
// right click returns FALSE, and closing or reaping does nothing.
class CJackMenuReaper {};
CPanelDeviceListHandler::CPanelDeviceListHandler() { m_Name = u"PanelDeviceListHandler"; }
// Defaulted below CJackMenuReaper because destroying m_pReaper needs the complete type.
CPanelDeviceListHandler::~CPanelDeviceListHandler() = default;
void CPanelDeviceListHandler::CloseJackMenu() {}
void CPanelDeviceListHandler::LeaveMenuCall() { --m_nMenuCallDepth; }
void CPanelDeviceListHandler::ReapClosedMenus() {}
BOOL CPanelDeviceListHandler::OnRClick(const std::u16string&) { return FALSE; }
CPanelJackMenuHandler::CPanelJackMenuHandler() { m_Name = u"PanelJackMenuHandler"; }
void CPanelJackMenuHandler::OnShow(const std::u16string&, int) {}
void CPanelJackMenuHandler::OnSelect(const std::u16string&, int, const std::u16string&) {}
