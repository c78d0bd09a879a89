#pragma once
// The report of lumet-devices: what the panel sees of the simulated library through the device-access
// object, section by section.

#include <string>

class CDriverInstance;

// Status, device list, feature support, the handlers' keys read per endpoint.
std::string DeviceReport(CDriverInstance& driver);
// The files of the program's "sound\" folder as the panel finds them.
std::string SoundReport();
