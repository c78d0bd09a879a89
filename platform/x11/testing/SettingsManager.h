#pragma once
// A desktop's settings manager for tests (the XSETTINGS protocol), on a connection of its own: it
// writes its settings into _XSETTINGS_SETTINGS of a window of its own, owns _XSETTINGS_S<screen> and
// announces itself (MANAGER on the root), as xsettingsd does. Publish replaces the property, as a
// manager does when the user changes a setting; Stop closes the connection, so the window and the
// selection's ownership go, as when the manager ends. The property is any bytes, so a test can
// publish one that does not hold what it says.

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

// One setting of a property: an integer, or a string when `text` is set.
struct XSetting {
  std::string name;
  std::int32_t integer = 0;
  const char* text = nullptr;
};

// The property of these settings, in the protocol's layout (least significant byte first unless
// `mostSignificantFirst`).
std::vector<unsigned char> SettingsProperty(const std::vector<XSetting>& settings, std::uint32_t serial,
                                            bool mostSignificantFirst = false);

class SettingsManager {
 public:
  SettingsManager() = default;
  ~SettingsManager() { Stop(); }
  SettingsManager(const SettingsManager&) = delete;
  SettingsManager& operator=(const SettingsManager&) = delete;

  // Publishes `property` and takes the selection; false (with `error` set) when the display cannot be
  // opened or another manager runs.
  bool Start(const std::string& display, const std::vector<unsigned char>& property, std::string* error);
  void Publish(const std::vector<unsigned char>& property);
  void Stop();

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
};
