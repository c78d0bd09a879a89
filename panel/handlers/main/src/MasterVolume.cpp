// Master mute and master volume: the four outputs (speaker, headphone, S/PDIF out, quarter speaker)
// treated as one, the main window's mute button and volume slider, and the volume events.

#include <cmath>

#include "MainInternal.h"
#include "app/UIDialog.h"
#include "framework/DeviceEvents.h"
#include "framework/DriverInstance.h"
#include "framework/EndpointKinds.h"
#include "framework/MasterLevel.h"
#include "framework/MasterMute.h"
#include "framework/NoValue.h"
#include "main/MainHandler.h"
#include "skin/SkinButton.h"
#include "skin/SkinSlider.h"
#include "win32/sync.h"

using namespace main_detail;

namespace {

constexpr const char16_t* kMuteButton = u"SpeakerMute";
constexpr const char16_t* kVolumeSlider = u"SpeakerVol";
constexpr const char16_t* kMuteKey = u"MuteControl";
constexpr const char16_t* kLevelKey = u"VolumeScalarControl";
constexpr std::int32_t kAllChannels = -1;
constexpr float kPercent = 100.0f;
// How far apart the device's level and the cached one may lie before the mixer check counts a change.
constexpr float kLevelTolerance = 0.0019f;

// The whole percent of a level.
std::int32_t WholePercent(float level) { return static_cast<std::int32_t>(level * kPercent); }

}  // namespace

// ---- master mute ---------------------------------------------------------------------------------------

// The button shows the new mute only once every output there took it; the panels that show the mutes
// are settled after the writes.
void CMainHandler::ToggleMute() {
  const std::int32_t muted = AreAllOutputsMuted(GetDriver()) ? 0 : 1;
  const bool taken = WriteMasterMute(GetDriver(), muted);
  if (CxSkinButton* button = Button(kMuteButton); button != nullptr && taken) button->SetCheck(muted, TRUE);
}

void CMainHandler::RefreshMuteButton() {
  CxSkinButton* button = Button(kMuteButton);
  if (button == nullptr) return;
  if (GetDriver()->HasPrimaryRender() == 0) {
    button->Enable(FALSE, TRUE);
    return;
  }
  button->Enable(TRUE, TRUE);
  button->SetCheck(AreAllOutputsMuted(GetDriver()), TRUE);
}

// ---- master volume --------------------------------------------------------------------------------------

float CMainHandler::GetMasterVolume() {
  m_fMasterVolume = ReadMasterLevels(GetDriver()).loudest;
  return m_fMasterVolume;
}

void CMainHandler::RefreshMasterVolumeSlider() {
  auto* slider = FindControlAs<CxSkinSlider>(kVolumeSlider);
  if (slider == nullptr) return;
  if (GetDriver()->HasPrimaryRender() == 0) {
    slider->Enable(FALSE, TRUE);
    return;
  }
  slider->Enable(TRUE, TRUE);
  ShowMasterPosition(TRUE);
}

// The slider at the loudest output's level, no value when no output's level could be read; the level.
float CMainHandler::ShowMasterPosition(BOOL redraw) {
  const MasterLevels levels = ReadMasterLevels(GetDriver());
  m_fMasterVolume = levels.loudest;
  const std::optional<float> master = levels.Master();
  ShowPosition(*this, kVolumeSlider, master ? std::optional<float>(*master * kPercent) : std::nullopt, redraw);
  return levels.loudest;
}

void CMainHandler::RefreshMuteAndVolume(int redraw) {
  const bool primary = GetDriver()->HasPrimaryRender() != 0;
  CxSkinButton* button = Button(kMuteButton);
  if (button != nullptr) {
    button->Enable(primary, FALSE);
    if (primary) button->SetCheck(AreAllOutputsMuted(GetDriver()), FALSE);
  }
  auto* slider = FindControlAs<CxSkinSlider>(kVolumeSlider);
  if (slider != nullptr) {
    slider->Enable(primary, FALSE);
    if (primary) m_nLastVolumePercent = WholePercent(ShowMasterPosition(FALSE));
  }
  if (redraw == 0) return;
  if (button != nullptr) button->Redraw(FALSE);
  if (slider != nullptr) slider->Redraw(FALSE);
}

// The loudest output follows the slider and the others keep their distance to it (the framework's one
// rule, framework/MasterLevel.h). A value that is not a finite number moves nothing.
BOOL CMainHandler::OnValueChanged(const std::u16string& name, float value, BOOL) {
  if (name != kVolumeSlider) return FALSE;
  if (!std::isfinite(value)) return FALSE;
  const MasterLevels levels = ReadMasterLevels(GetDriver());
  m_fMasterVolume = levels.loudest;
  MoveMasterLevels(GetDriver(), levels, value / kPercent - m_fMasterVolume);
  return TRUE;
}

int CMainHandler::OnVolumeChanged() {
  LockScope lock(m_Lock);
  RefreshMuteAndVolume(1);
  int refreshed = 0;
  if (m_pDevicePanel != nullptr && Contains(m_DevicePanelName, u"Vol")) {
    if (IHandler* handler = DevicePanelHandler()) handler->Refresh();
    refreshed = 1;
  }
  const CPanorelApp* app = GetPanorelApp();
  if (app != nullptr && app->IsVistaOrLater() == 0 && WholePercent(GetMasterVolume()) != m_nLastVolumePercent) {
    // The slider may never take the level (no slider, or no primary render device): the refresh is
    // posted again at most once per change-check tick, not on every message.
    const DWORD now = GetTickCount();
    if (!m_bVolumeReposted || now - m_dwLastVolumeRepost >= kVolumeRepostIntervalMs) {
      m_bVolumeReposted = true;
      m_dwLastVolumeRepost = now;
      PostToOwner(panelmsg::kRefreshVolume, 0);
    }
  }
  return refreshed;
}

int CMainHandler::HasMixerStateChanged() {
  IDriverInstance* driver = GetDriver();
  const CPanorelApp* app = GetPanorelApp();
  if (app != nullptr && app->IsVistaOrLater() == 0) {
    std::int32_t mute[2] = {0, 0};  // device, value cache
    for (std::int32_t fromCache : {0, 1}) {
      void* pointer = &mute[fromCache];
      driver->GetPropertyOfPrimaryRender(kMuteKey, &pointer, kPropertyInt, 0, nullptr, 0, 0, 0, fromCache);
    }
    if (mute[0] != mute[1]) return 1;
    if (FindControl(kVolumeSlider) != nullptr && driver->HasPrimaryRender() != 0) {
      float level[2] = {0, 0};
      for (std::int32_t fromCache : {0, 1}) {
        std::int32_t channel = kAllChannels;
        void* valuePointer = &level[fromCache];
        void* argPointer = &channel;
        driver->GetPropertyOfPrimaryRender(kLevelKey, &valuePointer, kPropertyFloat, 0, &argPointer, 0, 0, 0, fromCache);
      }
      if (IsNearlyEqual(level[0], level[1], kLevelTolerance) == 0) return 1;
    }
  }
  return 0;
}
