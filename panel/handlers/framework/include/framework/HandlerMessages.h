#pragma once
// Private messages handlers post to the main window (the redraw requests every markup dialog handles
// are those of app/UIDialog.h), and the main window's commands the main handler posts.

#include "win32/types.h"

namespace panelmsg {
inline constexpr UINT kShowEndpointSetting = 1124;   // wParam: an endpoint kind; the main window shows its setting panel
inline constexpr UINT kShowEndpointSurround = 1141;  // wParam: an endpoint kind; the main window shows its surround panel
}  // namespace panelmsg

// WM_COMMAND identifiers of the main window.
namespace panelcmd {
inline constexpr UINT kHideToTray = 1001;
inline constexpr UINT kMinimize = 1002;
inline constexpr UINT kRestore = 32887;
inline constexpr UINT kQuitRequest = 32888;
}  // namespace panelcmd
