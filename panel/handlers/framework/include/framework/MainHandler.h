#pragma once
// The main window's handler as the rest of the panel sees it, in two interfaces the main handler
// implements: IMainHandler, the one way other handlers reach it (CBaseHandler::GetMainHandler finds it
// as the event sink of their panel's root), and IMainWindowHandler, what the main dialog calls when
// its private messages, commands, timer and device changes arrive (it finds it on its event sink by
// dynamic_cast). The main handler's own handler operations (Refresh, OnDriverEvent, StopWork) are
// those of IHandler; OnDriverEvent and Refresh are entered through IMainHandler too.

#include <string>
#include <vector>

#include "win32/types.h"

class CSoundPlay;

class IMainHandler {
 public:
  // ---- the first eleven, in their fixed order -----------------------------------------------------
  virtual void ShowInfoDialog() = 0;
  virtual void ShowAppSettingDialog() = 0;
  virtual void RestoreMainWindow() = 0;
  virtual void MinimizeMainWindow() = 0;
  virtual void CloseMainWindow() = 0;
  virtual void OpenAsioPanel() = 0;
  // The main handler's device-event operation (the same as IHandler's), entered here; the tray
  // menu's quit entry passes the mask 32888.
  virtual void OnDriverEvent(int reserved, unsigned mask) = 0;
  virtual void OpenDocument(const std::u16string& target) = 0;
  // Mode 1 the status panel, 2 the profile panel; animate non-zero flips or fades.
  virtual void SwitchPanel(int mode, int animate) = 0;
  // A handler wrote a property: a bare key or endpoint name, "." and key; null counts apart from ""
  // (the status panel and the main window are refreshed whole).
  virtual void OnPropertyChanged(const char16_t* key, int fromDevice) = 0;
  // The loudest level of the four outputs (0..1), 0 when none answers.
  virtual float GetMasterVolume() = 0;

  // ---- the public operations other handlers call ------------------------------------------------
  // The main window's refresh (the main handler's IHandler::Refresh), after a profile was applied.
  virtual void RefreshMainWindow() = 0;
  // The channel test-sound sequencer the main handler owns.
  virtual CSoundPlay* GetSoundPlay() = 0;
  virtual void RefreshMuteButton() = 0;
  virtual void RefreshMasterVolumeSlider() = 0;
  virtual void ShowDevicePanel(const std::u16string& name, int force) = 0;
  virtual void CheckDevicePanel() = 0;
  virtual void RefreshAll() = 0;
  virtual void ReloadDevicePanel() = 0;
  virtual void RefreshDeviceList() = 0;
  virtual void RefreshStatusPanel() = 0;
  virtual void EnableTooltips(int on) = 0;
  virtual void StopVirtualSpeakerPanels() = 0;

  // A report with a key held in a string.
  void OnPropertyChanged(const std::u16string& key, int fromDevice) { OnPropertyChanged(key.c_str(), fromDevice); }

 protected:
  ~IMainHandler() = default;
};

class IMainWindowHandler {
 public:
  virtual void ShowSettingPanel(int kind) = 0;   // message 1124
  virtual void ShowSurroundPanel(int kind) = 0;  // message 1141
  virtual void OnDefaultDeviceChanged(WPARAM wParam, LPARAM lParam) = 0;  // message 1129
  // Message 1131 and the mixer's notifications; 1 when the device panel was refreshed.
  virtual int OnVolumeChanged() = 0;
  virtual void OnTestSoundEnded(WPARAM wParam, LPARAM lParam) = 0;  // message 1134
  // 0 when the window is restored or the device list grew, 1 after a device arrived or left.
  virtual void RefreshPanels(int afterDeviceChange) = 0;
  virtual void ShowAppSettingDialog() = 0;
  // The window was moved far off the screen (minimised): the device list's popup closes.
  virtual void CloseDeviceListPopup() = 0;
  // After a change check that asked the shown panels' values again following another program's change
  // (the panels themselves were settled): the profile panel, when shown, reports each key whose device
  // value differs from the value cache, as itself; with a device panel shown, the headset's buttons
  // are pushed their states again.
  virtual void ReportSidePanelChanges() = 0;
  // Before Windows Vista: the primary render device's mute or master level differs from the cache.
  virtual int HasMixerStateChanged() = 0;
  // When the shown device panel's name holds `part`, the library reported a change of its feature: the
  // next change check asks the shown panels' values again. 1 when the name held it.
  virtual int RefreshDevicePanelIf(const std::u16string& part) = 0;
  virtual void ShowDevicePanel(const std::u16string& name, int force) = 0;
  // After a device arrived: the first device panel, when none was loaded.
  virtual void EnsureDevicePanel() = 0;
  virtual void ApplyFactoryDefault() = 0;  // command-line flag "/i"
  virtual void OnHidButton(const std::u16string& key) = 0;

 protected:
  ~IMainWindowHandler() = default;
};
