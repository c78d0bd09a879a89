/*
 * Ties five handler ids to functions that create their handlers with new, so that the factory can
 * build a handler without its caller naming the class. Registering constructs nothing, and only
 * the information handler uses the mode it is given.
 */
#include "windows/Registration.h"

#include "framework/HandlerFactory.h"
#include "windows/AppSettingHandler.h"
#include "windows/DeviceListHandler.h"
#include "windows/InfoHandler.h"
#include "windows/SystemTrayHandler.h"

void RegisterDeviceListAndDialogHandlers() {
  RegisterHandlerClass(HandlerClass::PanelDeviceListHandler, [](std::int32_t) -> IHandler* { return new CPanelDeviceListHandler(); });
  RegisterHandlerClass(HandlerClass::PanelJackMenuHandler, [](std::int32_t) -> IHandler* { return new CPanelJackMenuHandler(); });
  RegisterHandlerClass(HandlerClass::SystemTrayHandler, [](std::int32_t) -> IHandler* { return new CSystemTrayHandler(); });
  RegisterHandlerClass(HandlerClass::AppSettingHandler, [](std::int32_t) -> IHandler* { return new CAppSettingHandler(); });
  RegisterHandlerClass(HandlerClass::InfoHandler, [](std::int32_t mode) -> IHandler* { return new CInfoHandler(mode); });
}
