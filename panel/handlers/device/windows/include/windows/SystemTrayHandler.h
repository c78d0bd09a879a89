#pragma once
// The handler of the notification-area icon's two popups ("SystemTray"): the right-click menu starts
// the Windows sound tools, opens the ASIO panel, reopens the main window, opens the application
// settings or asks to quit; the left-click popup sets the master volume and mute of the four outputs.
// One class serves both; which one it serves follows from the controls and items that reach it.
//
// The menu's handler has the main window's root layer as its panel (its posts reach the main dialog,
// its main handler is the main window's); the volume popup's handler has the popup's own root and
// reaches the main window's handler through the application's main window.
//
// User-interface thread only.

#include <string>

#include "framework/BaseHandler.h"

class CSystemTrayHandler : public CBaseHandler {
 public:
  CSystemTrayHandler();

  // The popup's mute check and volume slider from the device (disabled without a primary render device).
  void RefreshControls() override;
  // "SpeakerMute" mutes the four outputs, or unmutes them when all are muted.
  BOOL OnClick(const std::u16string& name) override;
  // The volume slider (0..100) moves every output by the same step, the loudest to the slider's value.
  BOOL OnValueChanged(const std::u16string& name, float value, BOOL final) override;
  // The tray menu's commands.
  void OnSelect(const std::u16string& menuName, int itemId, const std::u16string& itemName) override;
  void OnShow(const std::u16string&, int) override {}

 private:
  // The handler of the application's main window, when it is a main handler.
  IMainHandler* MainWindowHandler() const;
};
