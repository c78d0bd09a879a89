/*
 * Carries out the choices of the tray menu, its mute button and its volume slider, and fills those
 * two controls from the driver. A menu choice is looked up by item name in a table of functions.
 * Mute and volume changes go to the driver first, and then the main window's handler, if there is
 * one, is told to refresh. No level or mute state is kept here: it is read anew for each event.
 */
#include "windows/SystemTrayHandler.h"

#include <array>

#include "app/WindowsVersion.h"
#include "framework/DriverInstance.h"
#include "framework/HandlerMessages.h"
#include "framework/MainHandler.h"
#include "framework/MasterLevel.h"
#include "framework/MasterMute.h"
#include "framework/NoValue.h"
#include "mfc/afxwnd.h"
#include "skin/SkinButton.h"
#include "skin/SkinDialog.h"
#include "skin/SkinSlider.h"

namespace {

constexpr const char16_t* kMuteButton = u"SpeakerMute";
constexpr const char16_t* kVolumeSlider = u"SpeakerVol";
// A level of 0.35 stands at slider position 35, and position 35 goes back as 0.35.
constexpr float kSliderScale = 100.0f;

// The tray menu's items and what each does, tried in this order.
struct MenuCommand {
  const char16_t* item;
  // A plain function pointer takes only lambdas without captures, which is why the tray handler is
  // passed in. The main handler may be null, so an entry that uses it must test it.
  void (*run)(CSystemTrayHandler& tray, IMainHandler* main);
};

}  // namespace

CSystemTrayHandler::CSystemTrayHandler() { m_Name = u"SystemTrayHandler"; }

// Reached through the application's main window and its event sink. A missing application, window
// or sink, or one of another type, gives null, which callers must test.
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
         // Goes out even without a main handler, so quitting does not depend on one.
         tray.PostToOwner(WM_COMMAND, panelcmd::kQuitRequest);
       }},
  }};
  // The first match ends the search, and an unknown item name does nothing.
  for (const MenuCommand& command : kCommands) {
    if (itemName != command.item) continue;
    command.run(*this, GetMainHandler());
    return;
  }
}

BOOL CSystemTrayHandler::OnClick(const std::u16string& name) {
  if (name != kMuteButton) return TRUE;
  IDriverInstance* driver = GetDriver();
  // Unmutes only when every output is muted; with one of two outputs muted, the click mutes.
  WriteMasterMute(driver, AreAllOutputsMuted(driver) ? 0 : 1);
  // Only after the write, so that the main window refreshes from the new state.
  if (IMainHandler* main = MainWindowHandler()) {
    main->RefreshMuteButton();
    main->CheckDevicePanel();
  }
  return TRUE;
}

// The master level by the framework's one rule (framework/MasterLevel.h), as the main window's slider
// sets it; a value that is not a finite number moves nothing.
BOOL CSystemTrayHandler::OnValueChanged(const std::u16string&, float value, BOOL) {
  IDriverInstance* driver = GetDriver();
  const MasterLevels levels = ReadMasterLevels(driver);
  IMainHandler* main = MainWindowHandler();
  // The main window's own master value comes first; without that window the loudest level read
  // stands in for it.
  const float master = main != nullptr ? main->GetMasterVolume() : levels.loudest;
  // The levels are moved by a difference, not set to a value: position 60 with a master of 0.45
  // moves them by 0.15.
  MoveMasterLevels(driver, levels, value / kSliderScale - master);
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
    // The master level by the framework's rule; no value when no output's level could be read.
    const std::optional<float> master = ReadMasterLevels(driver).Master();
    // A master of 0.5 shows at 50. Without an output the qualified call runs the base class's
    // Enable, whatever the slider class defines itself.
    if (hasOutput) ShowPosition(*this, kVolumeSlider, master ? std::optional<float>(kSliderScale * *master) : std::nullopt, TRUE);
    else slider->CxSkinCtrl::Enable(FALSE, FALSE);
    slider->Redraw(TRUE);
  }
}
