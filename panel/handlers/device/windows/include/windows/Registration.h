#pragma once
// The device list, jack menu, tray, application settings and information handlers registered with
// the handler factory; the program calls this once at its start.

void RegisterDeviceListAndDialogHandlers();
