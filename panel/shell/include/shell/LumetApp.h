#pragma once
// CLumetApp: the control panel's application with its shell: after the application's own start-up it
// makes sure the device access is ready (else the device messages end the program, or with "/d" it
// waits invisibly for a device), runs the main dialog modally, and releases the device access at exit.

#include "app/PanorelApp.h"

class CLumetApp : public CPanorelApp {
 protected:
  void RunShell() override;
  void ReleaseDeviceAccess() override;
};
