#pragma once
// Private messages handlers post to the window that owns their panel.

#include "win32/types.h"

namespace panelmsg {
inline constexpr UINT kShowEndpointSetting = 1124;   // wParam: an endpoint kind; the main window shows its setting panel
inline constexpr UINT kShowEndpointSurround = 1141;  // wParam: an endpoint kind; the main window shows its surround panel
inline constexpr UINT kRedrawControl = 1133;         // wParam: a control (its layer), redrawn on the window's thread
}  // namespace panelmsg
