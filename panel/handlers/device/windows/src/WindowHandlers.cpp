// The library's handler classes, registered with the factory.

#include "windows/WindowHandlers.h"

#include "framework/HandlerFactory.h"
#include "windows/MessageBoxHandlers.h"
#include "windows/PanelStatusHandler.h"

namespace {

template <typename Handler>
void Register(HandlerClass id) {
  RegisterHandlerClass(id, [](std::int32_t) -> IHandler* { return new Handler(); });
}

}  // namespace

void RegisterWindowHandlers() {
  Register<CPanelStatusHandler>(HandlerClass::PanelStatusHandler);
  Register<CMessageBoxHandler>(HandlerClass::MessageBoxHandler);
  Register<CWelcomeMsgHandler>(HandlerClass::WelcomeMsgHandler);
  Register<CENCPromptMsgHandler>(HandlerClass::ENCPromptMsgHandler);
}
