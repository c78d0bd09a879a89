#pragma once
// The main window's handler as the main dialog sees it, recorded: each call of IMainWindowHandler and
// of the handler operations the dialog uses (Refresh, OnDriverEvent, StopWork, Release) becomes one
// line in a log that outlives the handler ("RefreshDevicePanelIf AGC", "OnDriverEvent 128"); StopWork
// and Release also say whether the headset's button device is still open then.

#include <string>
#include <vector>

#include "buttons/SimButtons.h"
#include "framework/BaseHandler.h"
#include "framework/MainHandler.h"
#include "win32/text.h"

class RecordingMainWindow : public CBaseHandler, public IMainWindowHandler {
 public:
  explicit RecordingMainWindow(std::vector<std::string>* log) : log_(log) { m_Name = u"MainWindow"; }

  // Answers of the panel refresh and the mixer check (what the test makes them say).
  int panelNameHolds = 0;
  int mixerChanged = 0;

  void SetPanel(CLayerWnd* panel) override {
    Add("SetPanel");
    CBaseHandler::SetPanel(panel);
  }
  void RefreshControls() override { Add("Refresh"); }
  void OnDriverEvent(int, unsigned mask) override { Add("OnDriverEvent " + std::to_string(mask)); }
  void StopWork() override {
    Add(simbtn::IsOpen() ? "StopWork (buttons open)" : "StopWork");
    CBaseHandler::StopWork();
  }
  void Release() override {
    Add(simbtn::IsOpen() ? "Release (buttons open)" : "Release");
    CBaseHandler::Release();
  }

  void ShowSettingPanel(int kind) override { Add("ShowSettingPanel " + std::to_string(kind)); }
  void ShowSurroundPanel(int kind) override { Add("ShowSurroundPanel " + std::to_string(kind)); }
  void OnDefaultDeviceChanged(WPARAM wParam, LPARAM lParam) override {
    Add("OnDefaultDeviceChanged " + std::to_string(wParam) + " " + std::to_string(lParam));
  }
  int OnVolumeChanged() override {
    Add("OnVolumeChanged");
    return 0;
  }
  void OnTestSoundEnded(WPARAM wParam, LPARAM) override { Add("OnTestSoundEnded " + std::to_string(wParam)); }
  void RefreshPanels(int afterDeviceChange) override { Add("RefreshPanels " + std::to_string(afterDeviceChange)); }
  void ShowAppSettingDialog() override { Add("ShowAppSettingDialog"); }
  void CloseDeviceListPopup() override { Add("CloseDeviceListPopup"); }
  void ReportSidePanelChanges() override { Add("ReportSidePanelChanges"); }
  int HasMixerStateChanged() override {
    Add("HasMixerStateChanged");
    return mixerChanged;
  }
  int RefreshDevicePanelIf(const std::u16string& part) override {
    Add("RefreshDevicePanelIf " + wtext::ToUtf8(part));
    return panelNameHolds;
  }
  void ShowDevicePanel(const std::u16string& name, int force) override {
    Add("ShowDevicePanel " + wtext::ToUtf8(name) + " " + std::to_string(force));
  }
  void EnsureDevicePanel() override { Add("EnsureDevicePanel"); }
  void ApplyFactoryDefault() override { Add("ApplyFactoryDefault"); }
  void OnHidButton(const std::u16string& key) override { Add("OnHidButton " + wtext::ToUtf8(key)); }

 private:
  void Add(std::string line) { log_->push_back(std::move(line)); }
  std::vector<std::string>* log_;
};
