#pragma once
// CRecordingMainHandler: the main handler of a panel under test, without the main window. Made the
// event sink of a window's root (Attach), it is the main handler that GetMainHandler finds for every
// handler of that window's panels. It records each call it gets as one line ("OnPropertyChanged
// Enable_EQ_GFX 1", "SwitchPanel 2 1"; a null key reads "(null)"), answers GetMasterVolume with
// `masterVolume` and owns a real test-sound sequencer on the process's device-access object, so that a
// handler's speaker test plays through the simulated library and its end reports can be handed to
// the sequencer (GetSoundPlay()->OnPlayFinished) as the main dialog would.
//
// The user-interface thread only; the window that holds it releases it.

#include <string>
#include <vector>

#include "framework/BaseHandler.h"
#include "framework/MainHandler.h"
#include "framework/SoundPlay.h"

class CxSkinDialog;

class CRecordingMainHandler : public CBaseHandler, public IMainHandler {
 public:
  // Needs the device-access object (GetDriverInstance); the sequencer is made on it.
  CRecordingMainHandler();
  // A new recorder made the dialog's event sink, with the dialog's root layer as its panel.
  static CRecordingMainHandler* Attach(CxSkinDialog* dialog);

  // The calls so far, cleared.
  std::vector<std::string> Take();

  std::vector<std::string> calls;
  float masterVolume = 0;

  // IHandler: recorded.
  void RefreshControls() override;
  void RefreshMainWindow() override { Refresh(); }
  void OnDriverEvent(int reserved, unsigned mask) override;

  // IMainHandler: recorded.
  void ShowInfoDialog() override;
  void ShowAppSettingDialog() override;
  void RestoreMainWindow() override;
  void MinimizeMainWindow() override;
  void CloseMainWindow() override;
  void OpenAsioPanel() override;
  void OpenDocument(const std::u16string& target) override;
  void SwitchPanel(int mode, int animate) override;
  using IMainHandler::OnPropertyChanged;
  void OnPropertyChanged(const char16_t* key, int fromDevice) override;
  float GetMasterVolume() override;
  CSoundPlay* GetSoundPlay() override { return &m_SoundPlay; }
  void RefreshMuteButton() override;
  void RefreshMasterVolumeSlider() override;
  void ShowDevicePanel(const std::u16string& name, int force) override;
  void CheckDevicePanel() override;
  void RefreshAll() override;
  void ReloadDevicePanel() override;
  void RefreshDeviceList() override;
  void RefreshStatusPanel() override;
  void EnableTooltips(int on) override;
  void StopVirtualSpeakerPanels() override;

 private:
  void Record(std::string line) { calls.push_back(std::move(line)); }

  CSoundPlay m_SoundPlay;
};
