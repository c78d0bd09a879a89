#include "windows/SystemTrayHandler.h"

#include <algorithm>
#include <array>

#include "app/WindowsVersion.h"
#include "framework/DriverInstance.h"
#include "framework/HandlerMessages.h"
#include "framework/MainHandler.h"
#include "framework/MasterMute.h"
#include "mfc/afxwnd.h"
#include "skin/SkinButton.h"
#include "skin/SkinDialog.h"
#include "skin/SkinSlider.h"

namespace {

constexpr const char16_t* kMuteButton = u"SpeakerMute";
constexpr const char16_t* kVolumeSlider = u"SpeakerVol";
constexpr const char16_t* kLevelKey = u"VolumeScalarControl";
constexpr std::int32_t kAllChannels = -1;
constexpr float kSliderScale = 100.0f;

// The master levels of the four outputs: 0 for one that cannot be read.
struct OutputLevels {
  std::array<float, kMasterOutputKinds.size()> level{};
  std::array<bool, kMasterOutputKinds.size()> read{};
  float loudest = 0;
};

OutputLevels ReadOutputLevels(IDriverInstance* driver) {
  OutputLevels levels;
  for (std::size_t i = 0; i < kMasterOutputKinds.size(); ++i) {
    std::int32_t channel = kAllChannels;
    void* pointer = &levels.level[i];
    void* args = &channel;
    const std::int32_t kind = kMasterOutputKinds[i];
    levels.read[i] = driver->GetPropertyOfKind(kind, kLevelKey, &pointer, kPropertyFloat, 0, &args, 0, 0, 1, 0) == 0;
    if (!levels.read[i]) levels.level[i] = 0;
    levels.loudest = std::max(levels.loudest, levels.level[i]);
  }
  return levels;
}

// Every level moves by the same step and stays within 0..1, so the loudest output lands on the
// slider's value and the others keep their distance to it where they can. False when an output whose
// level was read refused its new one.
bool MoveOutputLevels(IDriverInstance* driver, const OutputLevels& levels, float delta) {
  bool taken = true;
  for (std::size_t i = 0; i < kMasterOutputKinds.size(); ++i) {
    float level = std::clamp(levels.level[i] + delta, 0.0f, 1.0f);
    std::int32_t channel = kAllChannels;
    const std::int32_t written =
        driver->SetPropertyOfKind(kMasterOutputKinds[i], kLevelKey, &level, kPropertyFloat, 0, &channel, 0, 0);
    if (written != 0 && levels.read[i]) taken = false;
  }
  return taken;
}

// The tray menu's items and what each does, tried in this order.
struct MenuCommand {
  const char16_t* item;
  void (*run)(CSystemTrayHandler& tray, IMainHandler* main);
};

}  // namespace

CSystemTrayHandler::CSystemTrayHandler() { m_Name = u"SystemTrayHandler"; }

IMainHandler* CSystemTrayHandler::MainWindowHandler() const {
  CWinApp* app = AfxGetApp();
  auto* window = app != nullptr ? dynamic_cast<CxSkinDialog*>(app->m_pMainWnd) : nullptr;
  return window != nullptr ? dynamic_cast<IMainHandler*>(window->m_pEventSink) : nullptr;
}

void CSystemTrayHandler::OnSelect(const std::u16string&, int, const std::u16string& itemName) {
  static const std::array<MenuCommand, 8> kCommands = {{
      {u"OpenMainWnd", [](CSystemTrayHandler&, IMainHandler* main) { if (main) main->RestoreMainWindow(); }},
      {u"VolumeControl", [](CSystemTrayHandler&, IMainHandler*) { LaunchVolumeMixer(); }},
      {u"WindowMediaPlayer", [](CSystemTrayHandler&, IMainHandler*) { LaunchMediaPlayer(); }},
      {u"SoundRecorder", [](CSystemTrayHandler&, IMainHandler*) { LaunchSoundRecorder(); }},
      {u"MultimediaProperties", [](CSystemTrayHandler&, IMainHandler*) { LaunchSoundControlPanel(); }},
      {u"ASIO", [](CSystemTrayHandler&, IMainHandler* main) { if (main) main->OpenAsioPanel(); }},
      {u"Settings", [](CSystemTrayHandler& tray, IMainHandler*) { tray.PostToOwner(WM_COMMAND, panelcmd::kAppSetting); }},
      // The main window is shown while it closes its open dialogs; monitoring stops before the quit.
      {u"AppClose",
       [](CSystemTrayHandler& tray, IMainHandler* main) {
         if (main) {
           main->RestoreMainWindow();
           main->OnDriverEvent(0, panelcmd::kQuitRequest);
         }
         tray.PostToOwner(WM_COMMAND, panelcmd::kQuitRequest);
       }},
  }};
  for (const MenuCommand& command : kCommands) {
    if (itemName != command.item) continue;
    command.run(*this, GetMainHandler());
    return;
  }
}

// A write an output refused shows the popup as the outputs keep it (Refresh), as the main window's
// button does.
BOOL CSystemTrayHandler::OnClick(const std::u16string& name) {
  if (name != kMuteButton) return TRUE;
  IDriverInstance* driver = GetDriver();
  if (!WriteMasterMute(driver, AreAllOutputsMuted(driver) ? 0 : 1)) Refresh();
  if (IMainHandler* main = MainWindowHandler()) {
    main->RefreshMuteButton();
    main->CheckDevicePanel();
  }
  return TRUE;
}

BOOL CSystemTrayHandler::OnValueChanged(const std::u16string&, float value, BOOL) {
  IDriverInstance* driver = GetDriver();
  const OutputLevels levels = ReadOutputLevels(driver);
  IMainHandler* main = MainWindowHandler();
  const float delta = value / kSliderScale - (main != nullptr ? main->GetMasterVolume() : levels.loudest);
  if (!MoveOutputLevels(driver, levels, delta)) Refresh();
  if (main != nullptr) {
    main->RefreshMasterVolumeSlider();
    main->CheckDevicePanel();
  }
  return TRUE;
}

void CSystemTrayHandler::RefreshControls() {
  IDriverInstance* driver = GetDriver();
  const bool hasOutput = driver->HasPrimaryRender() != 0;
  if (auto* mute = FindControlAs<CxSkinButton>(kMuteButton)) {
    if (hasOutput) mute->SetCheck(AreAllOutputsMuted(driver) ? TRUE : FALSE, TRUE);
    else mute->Enable(FALSE, FALSE);
    mute->Redraw(TRUE);
  }
  if (auto* slider = FindControlAs<CxSkinSlider>(kVolumeSlider)) {
    IMainHandler* main = MainWindowHandler();
    if (hasOutput) slider->SetPos(kSliderScale * (main != nullptr ? main->GetMasterVolume() : 0.0f), TRUE);
    else slider->CxSkinCtrl::Enable(FALSE, FALSE);
    slider->Redraw(TRUE);
  }
}
