#pragma once
// The main dialog's commands and the private messages it handles besides those of the device events
// (framework/DeviceEvents.h), the handlers' requests (framework/HandlerMessages.h) and the markup
// dialogs' redraws (app/UIDialog.h).

#include "win32/types.h"

namespace shellmsg {

// Commands (WM_COMMAND to the main dialog).
inline constexpr UINT kHideToTray = 1001;
inline constexpr UINT kMinimize = 1002;
inline constexpr UINT kWelcomeMessage = 1010;
inline constexpr UINT kRestore = 32887;
inline constexpr UINT kQuitRequest = 32888;
inline constexpr UINT kAppSetting = 32889;
inline constexpr UINT kQuit = 32890;

// Private messages.
inline constexpr UINT kRefreshLayered = 1135;     // the display changed, a full-screen program ended
inline constexpr UINT kCloseTrayPopups = 1136;    // to the tray object's window
inline constexpr UINT kAppBarNotify = 1174;       // the shell's appbar notices (wParam the code)
inline constexpr UINT kRefreshDevicePanel = 1175;  // wParam: the feature's row in kDevicePanelFeatures
inline constexpr UINT kHidButton = 1176;          // wParam: the key's row in the button table, or kNoButtonKey
inline constexpr UINT kSettleShownPanels = 1177;  // the program wrote to the device: framework/ShownValues.h

// The features a refresh of the shown device panel names (1175's wParam is the row).
inline constexpr const char16_t* kDevicePanelFeatures[] = {u"Boost", u"AGC", u"HWEQ"};
// 1176 for a button whose key is in no row (a button without a property).
inline constexpr WPARAM kNoButtonKey = 0xFFFF;

// Timers.
inline constexpr UINT_PTR kChangeCheckTimer = 1234;
inline constexpr UINT kChangeCheckMs = 500;
inline constexpr UINT_PTR kTrayClickTimer = 3456;
inline constexpr UINT kTrayClickMs = 300;

// The arrival's wait before the device list is read again.
inline constexpr DWORD kArrivalSettleMs = 500;

}  // namespace shellmsg
