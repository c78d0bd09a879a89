// The application's shell part: device access and the main dialog.

#include "shell/LumetApp.h"

#include "framework/DriverInstance.h"
#include "shell/PanorelDlg.h"

// Runs the main dialog modally once the driver is ready, or without a device when
// kFlagStayWithoutDevice is set, and publishes the stack-allocated dialog as m_pMainWnd only while
// DoModal runs.
void CLumetApp::RunShell() {
  CDriverInstance* driver = GetDriverInstance();
  if (driver == nullptr || !driver->IsReady()) {
    if (!(GetCommandLineFlags() & kFlagStayWithoutDevice)) {
      if (driver != nullptr && driver->IsDevicePresentButInactive()) ShowDeviceJackEmptyMessage();
      else ShowDeviceNotExistMessage();
      return;
    }
    SetCommandLineFlags(GetCommandLineFlags() | kFlagWaitingForDevice);
  }
  const bool tray = GetSettings() != nullptr && GetSettings()->SystemTray != 0;
  // Tested even with a ready driver: the flag without the tray setting ends the run before a
  // dialog exists.
  if ((GetCommandLineFlags() & kFlagStayWithoutDevice) && !tray) return;
  CPanorelDlg dialog(nullptr);
  m_pMainWnd = &dialog;
  dialog.DoModal();
  m_pMainWnd = nullptr;
}

void CLumetApp::ReleaseDeviceAccess() {
  if (CDriverInstance* driver = PeekDriverInstance()) driver->Release();
}
