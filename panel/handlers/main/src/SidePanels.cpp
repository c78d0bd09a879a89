// The side panels (status and profile) and the device list: switching sides with the 3-D flip or the
// layer animation, routing property reports, refreshing after device changes, the change check's report and
// the factory defaults.

#include "MainInternal.h"
#include "framework/DriverInstance.h"
#include "framework/HandlerSeams.h"
#include "main/MainHandler.h"
#include "panel/Format.h"
#include "panel/Messages.h"
#include "skin/PanelFlip3D.h"
#include "skin/SkinDialog.h"
#include "skin/SkinPanel.h"

using namespace main_detail;

namespace {

constexpr const char16_t* kStatusPanel = u"PanelStatus";
constexpr const char16_t* kProfilePanel = u"PanelProfile";
constexpr const char16_t* kSwitchButton = u"PanelSwitchButton";
// RefreshSidePanel and RefreshAll treat every mode but 1 as the profile side, while RefreshPanels
// and ReportSidePanelChanges test for exactly 2.
constexpr int kStatusMode = 1;
constexpr int kProfileMode = 2;
constexpr int kFlipStyle = 2;

}  // namespace

// ---- switching sides ------------------------------------------------------------------------------

void CMainHandler::RefreshSidePanel(int mode) {
  if (mode == kStatusMode) {
    if (m_pStatusHandler != nullptr) m_pStatusHandler->Refresh();
    return;
  }
  if (IProfilePanelHandler* profile = ProfilePanel()) profile->ClearCurrentProfile();
  if (m_pProfileHandler != nullptr) m_pProfileHandler->Refresh();
}

// Records the mode, takes both handlers again, then tries the flip if the profile panel has that
// style and falls back to the layer animation or a plain show and hide.
void CMainHandler::SwitchPanel(int mode, int animate) {
  // Set before the early return below, so the mode changes even when a panel is missing.
  m_nPanelMode = mode;
  CxSkinCtrl* status = FindControl(kStatusPanel);
  CxSkinCtrl* profile = FindControl(kProfilePanel);
  // Taken again on every switch; a panel that is gone leaves no handler behind.
  m_pStatusHandler = status != nullptr ? status->m_pEventSink : nullptr;
  m_pProfileHandler = profile != nullptr ? profile->m_pEventSink : nullptr;
  if (status == nullptr || profile == nullptr) return;
  auto* profilePanel = dynamic_cast<CxSkinPanel*>(profile);
  // When FlipPanels answers false it has changed no visibility, so the code below does the whole
  // switch and refreshes the side a second time.
  if (animate != 0 && profilePanel != nullptr && profilePanel->GetAnimateStyle() == kFlipStyle &&
      FlipPanels(mode, status, profile))
    return;
  RefreshSidePanel(mode);
  if (mode == kStatusMode) {
    status->SetVisible(TRUE, FALSE);
    if (animate != 0) profile->AnimateShowHide(FALSE);
    // The second argument asks for a redraw. Without animation this last call is the only one that
    // redraws, covering both panels.
    profile->SetVisible(FALSE, animate == 0);
  } else {
    if (animate != 0) profile->AnimateShowHide(TRUE);
    else profile->SetVisible(TRUE, FALSE);  // shown as the animation would show it
    status->SetVisible(FALSE, animate == 0);
  }
}

// The side to be shown is refreshed before the flip is set up. False means Init failed, before the
// mouse was locked.
bool CMainHandler::FlipPanels(int mode, CLayerWnd* status, CLayerWnd* profile) {
  RefreshSidePanel(mode);
  CPanelFlip3D flip;
  flip.SetPanels(status, profile);
  if (CxSkinCtrl* button = FindControl(kSwitchButton)) flip.SetOverlayLayer(button);
  if (!flip.Init()) {
    flip.Release();
    return false;
  }
  auto* dialog = dynamic_cast<CxSkinDialog*>(m_pPanel->GetRoot());
  // The lock must come off again below; a return added in between would leave the dialog deaf to
  // the mouse.
  if (dialog != nullptr) dialog->SetMouseLocked(TRUE);
  if (mode == kStatusMode) {
    flip.Flip(TRUE);
    // Hidden without a redraw, so that the window is redrawn once, with the other side already
    // visible.
    profile->SetVisible(FALSE, FALSE);
    status->SetVisible(TRUE, TRUE);
  } else {
    flip.Flip(FALSE);
    status->SetVisible(FALSE, FALSE);
    profile->SetVisible(TRUE, TRUE);
  }
  flip.Release();
  if (dialog != nullptr) dialog->SetMouseLocked(FALSE);
  FlushMouseMessages();
  return true;
}

void CMainHandler::TogglePanel() { SwitchPanel(m_nPanelMode == kStatusMode ? kProfileMode : kStatusMode, 1); }

// ---- property reports ------------------------------------------------------------------------------

namespace {
CMainHandler::ReportObserver& Observer() {
  // Created on first use and never deleted, so a report made while the program's statics are
  // destroyed still finds it. There is one slot, and a new observer replaces the last.
  static auto* observer = new CMainHandler::ReportObserver();
  return *observer;
}
}  // namespace

void CMainHandler::SetReportObserver(ReportObserver observer) { Observer() = std::move(observer); }

// The visible panel, not m_nPanelMode, decides the route, and the status panel wins if both are
// visible. The profile side wants the device name in the key, the status side wants it removed.
void CMainHandler::OnPropertyChanged(const char16_t* key, int fromDevice) {
  // Told before any filtering, so it also hears reports that no panel takes.
  if (Observer()) Observer()(key, fromDevice);
  CxSkinCtrl* status = FindControl(kStatusPanel);
  if (status == nullptr || !status->IsVisible()) {
    CxSkinCtrl* profile = FindControl(kProfilePanel);
    IProfilePanelHandler* handler = ProfilePanel();
    if (profile == nullptr || !profile->IsVisible() || handler == nullptr) return;
    std::u16string full;
    if (key != nullptr && *key != u'\0') {
      // With "Speaker" as the current device, "EXControl" becomes "Speaker.EXControl"; a key with
      // a dot passes unchanged. A null or empty key leaves the text empty, and the handler is
      // still called.
      if (Contains(key, u".")) full = key;
      else FormatString(full, u"%s.%s", GetDriver()->GetCurrentDeviceName(), std::u16string(key));
    }
    if (handler->OnPropertyChanged(full) != 0) handler->SelectCurrentProfileItem(TRUE);
    return;
  }
  // The status side ignores the panel's own changes, which is why ToggleSwitch tells it about
  // noise cancellation itself.
  if (fromDevice == 0) return;
  // Only null means refresh everything; an empty key goes on to the handler as an empty name.
  if (key == nullptr) {
    Refresh();
    if (m_pStatusHandler != nullptr) m_pStatusHandler->Refresh();
    return;
  }
  if (IStatusPanelHandler* handler = StatusPanel()) {
    const std::u16string whole = key;
    const std::size_t dot = whole.find(u'.');
    // Cut after the first dot: "MicIn.Enable_ENC_LFX" arrives as "Enable_ENC_LFX".
    handler->OnPropertyChanged(dot == std::u16string::npos ? whole : whole.substr(dot + 1));
  }
}

// ---- device changes ---------------------------------------------------------------------------------

void CMainHandler::OnDefaultDeviceChanged(WPARAM, LPARAM) {
  IDriverInstance* driver = GetDriver();
  // On 0 the listen states, default marks and panels all stay as they are.
  if (driver->RefreshDefaultDevices() == 0) return;
  driver->RestoreListenStates();
  if (IPanelDeviceListHandler* list = DeviceList()) list->ShowDefaultMarks(TRUE);
  RefreshAll();
}

void CMainHandler::RefreshAll() {
  Refresh();
  if (m_nPanelMode == kStatusMode) {
    if (m_pStatusHandler != nullptr) m_pStatusHandler->Refresh();
  } else if (IProfilePanelHandler* profile = ProfilePanel()) {
    profile->Reload();
  }
}

void CMainHandler::RefreshPanels(int afterDeviceChange) {
  Refresh();
  if (IHandler* list = ControlHandler(u"PanelDeviceList")) list->Refresh();
  if (m_nPanelMode == kStatusMode && m_pStatusHandler != nullptr) {
    m_pStatusHandler->Refresh();
  } else if (m_nPanelMode == kProfileMode) {
    if (IProfilePanelHandler* profile = ProfilePanel()) {
      profile->ClearCurrentProfile();
      profile->SetItemCheckFlag(1);
      // With 0 the item is selected with TRUE and nothing is reloaded; after a device change it is
      // selected with FALSE and Reload follows.
      profile->SelectCurrentProfileItem(afterDeviceChange == 0);
      if (afterDeviceChange != 0) profile->Reload();
    }
  }
  CheckDevicePanel();
}

void CMainHandler::RefreshDeviceList() {
  if (IPanelDeviceListHandler* list = DeviceList()) list->UpdateCaptions();
}

void CMainHandler::RefreshStatusPanel() {
  if (auto* status = dynamic_cast<IStatusPanelHandler*>(ControlHandler(kStatusPanel))) status->UpdateLanguage();
}

void CMainHandler::CloseDeviceListPopup() {
  if (IPanelDeviceListHandler* list = DeviceList()) list->CloseJackMenu();
}

// ---- the change check's report ------------------------------------------------------------------------

void CMainHandler::ReportSidePanelChanges() {
  // Held to the end, so the observer and the panel handlers called through OnPropertyChanged run
  // under this lock.
  LockScope lock(m_Lock);
  if (m_nPanelMode == kProfileMode) {
    std::vector<std::u16string> keys;
    IProfilePanelHandler* profile = ProfilePanel();
    // Values another program changed together are each reported as themselves, in this one check: a key
    // left out would wait in the value cache until some later outside change.
    if (profile != nullptr && profile->HasDeviceChanges(&keys) != 0) {
      // Changes without named keys still make one report, with an empty key rather than null.
      if (keys.empty()) OnPropertyChanged(u"", 1);
      for (const std::u16string& key : keys) OnPropertyChanged(key, 1);
    }
  }
  if (DevicePanelHandler() != nullptr) GetDriver()->RefreshHidButtons();
}

// ---- factory defaults --------------------------------------------------------------------------------

void CMainHandler::ApplyFactoryDefault() {
  IProfilePanelHandler* profile = dynamic_cast<IProfilePanelHandler*>(ControlHandler(kProfilePanel));
  if (profile == nullptr) return;
  // Comes before the load, so the panels stay stopped even if loading answers 0. A playing test
  // sound can hold this call for up to five seconds.
  StopVirtualSpeakerPanels();
  if (profile->LoadFactoryDefault() == 0) return;
  IDriverInstance* driver = GetDriver();
  // Only when no device is current: each line tries the first name and takes the second if the
  // answer is 0.
  if (driver->GetCurrentDeviceName().empty()) {
    if (driver->SelectCurrentDevice(u"SpeakerVol") == 0) driver->SelectCurrentDevice(u"SpeakerQuarterVol");
    if (driver->SetDefaultRender(u"Speaker") == 0) driver->SetDefaultRender(u"SpeakerQuarter");
    if (driver->SetDefaultCapture(u"MicIn") == 0) driver->SetDefaultCapture(u"DesktopMic");
  }
  // Must precede reading the default render name, which picks the panel to show.
  driver->RefreshDefaultDevices();
  const std::u16string render = driver->GetDefaultRenderName();
  if (!render.empty()) {
    // With 0, a panel already shown under this name is not rebuilt; CheckDevicePanel below
    // refreshes it.
    ShowDevicePanel(driver->GetVolumePanelName(render), 0);
    if (IPanelDeviceListHandler* list = DeviceList()) list->ShowDefaultMarks(TRUE);
  }
  CheckDevicePanel();
  if (m_nPanelMode == kStatusMode) {
    if (m_pStatusHandler != nullptr) m_pStatusHandler->Refresh();
  } else {
    profile->ClearCurrentProfile();
    if (IHandler* handler = ControlHandler(kProfilePanel)) handler->Refresh();
  }
}
