#pragma once
// What the shell's parts share: the notification area's windows and icons, for the accessible
// objects, and the delivery of a message to a window on its own thread.

#include <string>
#include <vector>

#include "win32/shell.h"

namespace winternal {

enum class TrayPart { None, Notify, Pager, Toolbar };
// Which part of the notification area the window is.
TrayPart TrayPartOf(HWND window);
// Whether the notification area has a pager, and the toolbar's window.
bool TrayHasPager();
HWND TrayToolbar();

// Sends on the caller's thread when the window is its own, else as a sent message (waited for).
void SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace winternal
