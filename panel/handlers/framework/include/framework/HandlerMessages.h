#pragma once
// Private messages handlers post to the main window (the redraw requests every markup dialog handles
// are those of app/UIDialog.h).

#include "win32/types.h"

namespace panelmsg {
inline constexpr UINT kShowEndpointSetting = 1124;   // wParam: an endpoint kind; the main window shows its setting panel
inline constexpr UINT kShowEndpointSurround = 1141;  // wParam: an endpoint kind; the main window shows its surround panel
}  // namespace panelmsg
