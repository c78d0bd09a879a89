// The library's handler classes, registered with the factory.

#include "windows/WindowHandlers.h"

#include "framework/HandlerFactory.h"
#include "windows/AppSettingHandler.h"
#include "windows/DeviceListHandler.h"
#include "windows/InfoHandler.h"
#include "windows/MessageBoxHandlers.h"
#include "windows/PanelStatusHandler.h"
#include "windows/SystemTrayHandler.h"

namespace {

// The factory passes a mode to each creating function; it is dropped here, so this suits only
// classes that can be constructed without arguments.
template <typename Handler>
void Register(HandlerClass id) {
  RegisterHandlerClass(id, [](std::int32_t) -> IHandler* { return new Handler(); });
}

}  // namespace

// RegisterDeviceListAndDialogHandlers registers five of these ids with the same classes, so a
// change to how one of those is constructed must be made in both functions. The information
// handler cannot use the template because its constructor needs the mode.
void RegisterWindowHandlers() {
  Register<CPanelStatusHandler>(HandlerClass::PanelStatusHandler);
  Register<CMessageBoxHandler>(HandlerClass::MessageBoxHandler);
  Register<CWelcomeMsgHandler>(HandlerClass::WelcomeMsgHandler);
  Register<CENCPromptMsgHandler>(HandlerClass::ENCPromptMsgHandler);
  Register<CPanelDeviceListHandler>(HandlerClass::PanelDeviceListHandler);
  Register<CPanelJackMenuHandler>(HandlerClass::PanelJackMenuHandler);
  Register<CSystemTrayHandler>(HandlerClass::SystemTrayHandler);
  Register<CAppSettingHandler>(HandlerClass::AppSettingHandler);
  // The information dialog and its detail window are one class in two modes.
  RegisterHandlerClass(HandlerClass::InfoHandler, [](std::int32_t mode) -> IHandler* { return new CInfoHandler(mode); });
}
