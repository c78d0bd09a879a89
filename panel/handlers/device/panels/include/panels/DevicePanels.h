#pragma once
// The device panels' handlers offered to the program: the volume, channel settings and format panels'
// classes registered with the handler factory, and the channel settings' start-up defaults with the
// start-up restore ("Setting"). The program calls this once at its start.

void RegisterDevicePanelHandlers();
