#pragma once
// What the main handler calls on the handlers of the panels it keeps in step, each found on the
// panel's event sink by dynamic_cast and skipped when that handler does not offer it: the profile
// and status side panels, the device list, and the virtual-speaker handlers whose panels rotate.

#include <cstdint>
#include <string>
#include <vector>

#include "win32/types.h"

// The handler of the side panel "PanelProfile".
class IProfilePanelHandler {
 public:
  // Empties the current profile's name.
  virtual void ClearCurrentProfile() = 0;
  // Clears the current profile and refreshes the panel.
  virtual void Reload() = 0;
  // Marks the current profile's list item ("UserDefine$" when the settings match no profile).
  virtual void SelectCurrentProfileItem(BOOL redraw) = 0;
  // A property changed (endpoint name, "." and key): non-zero when the selection must be shown again.
  virtual int OnPropertyChanged(const std::u16string& key) = 0;
  // Applies the factory defaults; 0 on failure.
  virtual int LoadFactoryDefault() = 0;
  // 1, with `keys` holding each as endpoint name, "." and key, when profile properties' device values
  // differ from the value cache (every one that differs, so that values changed together are all
  // reported by one check); else 0 with `keys` empty.
  virtual int HasDeviceChanges(std::vector<std::u16string>* keys) = 0;
  // The item-check flag: set to 1 before SelectCurrentProfileItem, the panel re-evaluates at its next
  // update which profile items can be applied and clears it.
  virtual void SetItemCheckFlag(std::int32_t flag) = 0;

 protected:
  ~IProfilePanelHandler() = default;
};

// The handler of the side panel "PanelStatus".
class IStatusPanelHandler {
 public:
  // A changed value: the whole panel is refreshed in one step when it shows the key ("" included).
  virtual void OnPropertyChanged(const std::u16string& key) = 0;
  // Translates the texts of every control of the panel again, then refreshes it.
  virtual void UpdateLanguage() = 0;

 protected:
  ~IStatusPanelHandler() = default;
};

// The handler of the device list "PanelDeviceList".
class IPanelDeviceListHandler {
 public:
  // Selects the icon panel of the current device.
  virtual void SelectCurrentDevice() = 0;
  // Shows the "Default" marks on the default render and capture devices.
  virtual void ShowDefaultMarks(BOOL show) = 0;
  // Appends the device name in parentheses to each visible caption that has none yet.
  virtual void UpdateCaptions() = 0;
  // Closes and deletes the open jack popup menu, if any.
  virtual void CloseJackMenu() = 0;

 protected:
  ~IPanelDeviceListHandler() = default;
};

// A virtual-speaker handler, whose speaker panel may rotate by itself.
class IVirtualSpeakerHandler {
 public:
  // While the panel rotates: non-zero switches the rotation to manual, zero only pauses it and
  // refreshes the mode buttons. Nothing when it does not rotate.
  virtual void StopRotation(BOOL setManual) = 0;

 protected:
  ~IVirtualSpeakerHandler() = default;
};
