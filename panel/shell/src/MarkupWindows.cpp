// Markup windows the shell loads itself (the main window, the tray's popup and menu).

#include "Internal.h"

#include "app/PanorelApp.h"
#include "panel/Format.h"

namespace shell_detail {

bool LoadMarkupWindow(CxSkinDialog& dialog, const std::u16string& name) {
  const CPanorelApp* app = GetPanorelApp();
  IZmlController* controller = app != nullptr ? app->GetZmlController() : nullptr;
  if (controller == nullptr) return false;
  std::u16string path;
  FormatString(path, u"%s%s.zml", app->GetSkinFolder(), name);
  return controller->LoadWindow(path, static_cast<CxSkinObject*>(&dialog), nullptr) != 0;
}

void BuildFrameWithoutHandler(CxSkinDialog& dialog) {
  if (dialog.m_pEventSink != nullptr) return;
  dialog.Create();
  dialog.CLayerWnd::Invalidate(FALSE);  // what a handler's refresh would do: the window is drawn
}

}  // namespace shell_detail
