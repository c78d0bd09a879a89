// The device panel area: showing, loading, caching and destroying device panels, the first panel, the
// setting and surround panels, and what device changes and headset buttons do to the shown panel.

#include <algorithm>
#include <utility>

#include "app/PanorelApp.h"
#include "framework/DevicePanelFiles.h"
#include "framework/DriverInstance.h"
#include "framework/EndpointKinds.h"
#include "framework/HandlerSeams.h"
#include "framework/ShownValues.h"
#include "MainInternal.h"
#include "main/MainHandler.h"
#include "markup/ZmlController.h"
#include "markup/ZmlElements.h"
#include "win32/system.h"

using namespace main_detail;

namespace {

constexpr const char16_t* kMonitoringPanels[] = {u"MicInENC", u"MicInBeamForming"};

}  // namespace

// ---- showing a panel ----------------------------------------------------------------------------------

bool CMainHandler::LaunchEffectsProgram(const std::u16string& name) {
  WCHAR path[MAX_PATH] = {};
  const DWORD needed = ExpandEnvironmentStringsW(kEffectsLauncher, path, MAX_PATH);
  const char16_t* parameters = name == kEffectsAudioPanel ? u"/SHOW_AUDIO" : u"/SHOW_MIC";
  const bool started = needed > 0 && needed <= MAX_PATH &&
                       reinterpret_cast<LONG_PTR>(ShellExecuteW(nullptr, nullptr, path, parameters, nullptr,
                                                                SW_SHOWNORMAL)) > 32;
  if (!started) {
    RunModal([](CPanorelApp& app) {
      app.ShowNahimicMissingMessage();
      return 0;
    });
  }
  return started;
}

// The shown panel goes only once the new one is there: a panel that cannot be loaded leaves the shown
// one, its name and its device as they were.
void CMainHandler::ShowDevicePanel(const std::u16string& name, int force) {
  if (name == kEffectsAudioPanel || name == kEffectsMicPanel) {
    LaunchEffectsProgram(name);
    return;
  }
  if (name.empty() || (force == 0 && name == m_DevicePanelName)) return;
  LockScope lock(m_Lock);
  CLayerWnd* shown = m_pDevicePanel;
  const std::u16string shownName = m_DevicePanelName;
  CLayerWnd* cached = FindCachedPanel(name);
  if (cached != nullptr && cached != shown) {
    PutAwayDevicePanel(shown, shownName, force);
    m_pDevicePanel = cached;
    cached->SetVisible(TRUE, TRUE);
    m_DevicePanelName = name;
    m_pPanel->AddChild(cached);
    GetDriver()->SelectCurrentDevice(name);
    if (IHandler* handler = HandlerOf(cached)) handler->Refresh();
  } else if (LoadDevicePanel(name, m_DevicePanelRect) != 0) {
    PutAwayDevicePanel(shown, shownName, force);
  } else if (shown != nullptr) {
    GetDriver()->MakeCurrentDevice(shownName);  // the shown panel's device, as it was
  }
  SaveCurrentPanelName();
  if (IsOneOf(name, kMonitoringPanels)) {
    const CSettingFile* settings = Settings();
    GetDriver()->SetListen(kEndpointMicIn, settings != nullptr ? settings->MicInListenToDevice : 0);
  }
}

// The cache takes the panel only while it is hidden: the one shown belongs to the window's tree. The
// new panel was drawn while this one was still attached, so the area it covered is drawn again once
// it is out of the tree: its see-through parts (its title) would stay on the window otherwise.
void CMainHandler::PutAwayDevicePanel(CLayerWnd* panel, const std::u16string& name, int force) {
  if (panel == nullptr) return;
  RECT covered;
  panel->GetRect(&covered);
  m_pPanel->RemoveChild(panel);
  m_pPanel->InvalidateRect(&covered, FALSE);
  IHandler* handler = HandlerOf(panel);
  if (force == 0 && handler != nullptr && handler->KeepPanelCached() != 0) {
    if (FindCachedPanel(name) == nullptr)
      m_PanelCache.push_back(std::make_unique<PanelCacheEntry>(PanelCacheEntry{name, panel}));
    panel->SetVisible(FALSE, FALSE);  // its area was drawn again above
  } else {
    DestroyPanel(panel);
  }
}

void CMainHandler::DestroyPanel(CLayerWnd* panel) {
  std::erase_if(m_PanelCache, [panel](const std::unique_ptr<PanelCacheEntry>& entry) { return entry->panel == panel; });
  if (IHandler* handler = HandlerOf(panel)) handler->StopWork();
  m_Disposer.Dispose(panel);  // its handler goes with it
}

void CMainHandler::RunQueuedWork() {
  CBaseHandler::RunQueuedWork();
  m_Disposer.Reap();
}

// The panel's handler reads its device while the markup loads, so the device is current from the
// start; it is selected (the device taking the panel's name, its tile in the device list) only once
// the panel is there: a load that fails leaves the selection as it was.
int CMainHandler::LoadDevicePanel(const std::u16string& name, RECT frame) {
  IDriverInstance* driver = GetDriver();
  driver->MakeCurrentDevice(name);
  int loaded = 0;
  CLayerWnd* root = m_pPanel != nullptr ? m_pPanel->GetRoot() : nullptr;
  CxSkinObject* dialog = root != nullptr ? root->GetSkinObject() : nullptr;
  if (IZmlObject* window = dialog != nullptr ? CreateZmlWindow(dialog) : nullptr) {
    // The name may come from the settings file: it must name a file of the skin folder.
    const std::u16string path = DevicePanelMarkupPath(name);
    CPanorelApp* app = GetPanorelApp();
    IZmlController* controller = app != nullptr ? app->GetZmlController() : nullptr;
    IxSkinObject* made = nullptr;
    if (path.empty()) {
      ZmlLog(u"a device panel names no file of the skin folder: \"" + name + u"\"");
    } else if (controller != nullptr) {
      made = controller->LoadInto(path, window, frame);
    }
    auto* object = dynamic_cast<CxSkinObject*>(made);
    if (object != nullptr && object->m_pLayer != nullptr) {
      m_pDevicePanel = object->m_pLayer;
      m_DevicePanelName = name;
      loaded = 1;
    } else {
      m_pPanel->Invalidate(FALSE);
    }
    window->Destroy();
  }
  if (loaded != 0) {
    driver->SelectCurrentDevice(name);
    if (IPanelDeviceListHandler* list = DeviceList()) list->SelectCurrentDevice();
  }
  if (m_pPanel != nullptr) m_pPanel->OnMouseMove(0, POINT{0, 0});
  SaveCurrentPanelName();
  return loaded;
}

void CMainHandler::SaveCurrentPanelName() {
  if (CSettingFile* settings = Settings()) settings->LastAPOName = m_DevicePanelName;
}

void CMainHandler::ShowInitialDevicePanel(IxSkinObject*, const RECT& frame) {
  IDriverInstance* driver = GetDriver();
  if (driver->GetDeviceListSize() <= 0) {
    if (!IsRectEmpty(&frame)) m_DevicePanelRect = frame;
    return;
  }
  const CSettingFile* settings = Settings();
  m_DevicePanelName = settings != nullptr ? settings->GetLastAPOName() : u"";
  if (!m_DevicePanelName.empty() && driver->IsFeatureSupported(m_DevicePanelName) == 0) m_DevicePanelName.clear();
  if (m_DevicePanelName.empty()) m_DevicePanelName = driver->GetVolumePanelName(driver->GetDefaultRenderName());
  if (m_DevicePanelName.empty()) m_DevicePanelName = driver->GetVolumePanelName(driver->GetDefaultCaptureName());
  if (!IsRectEmpty(&frame)) m_DevicePanelRect = frame;
  m_bDevicePanelLoaded = LoadDevicePanel(m_DevicePanelName, m_DevicePanelRect);
}

void CMainHandler::EnsureDevicePanel() {
  if (m_bDevicePanelLoaded == 0) ShowInitialDevicePanel(nullptr, RECT{0, 0, 0, 0});
}

void CMainHandler::ReloadDevicePanel() {
  ClearPanelCache();
  ShowDevicePanel(m_DevicePanelName, 1);
}

// ---- the cache ------------------------------------------------------------------------------------

CLayerWnd* CMainHandler::FindCachedPanel(const std::u16string& name) const {
  for (const std::unique_ptr<PanelCacheEntry>& entry : m_PanelCache)
    if (entry->name == name) return entry->panel;
  return nullptr;
}

void CMainHandler::ClearPanelCache() {
  std::vector<std::unique_ptr<PanelCacheEntry>> entries;
  entries.swap(m_PanelCache);
  for (const std::unique_ptr<PanelCacheEntry>& entry : entries)
    if (entry->panel != nullptr && entry->panel != m_pDevicePanel) DestroyPanel(entry->panel);
}

std::vector<std::u16string> CMainHandler::CachedPanelNames() const {
  std::vector<std::u16string> names;
  for (const std::unique_ptr<PanelCacheEntry>& entry : m_PanelCache) names.push_back(entry->name);
  return names;
}

// ---- setting and surround panels ------------------------------------------------------------------

void CMainHandler::ShowSettingPanel(int kind) {
  const std::u16string endpoint = GetDriver()->EndpointKindName(kind);
  if (EndpointKindFromName(endpoint) > 0) ShowDevicePanel(endpoint + u"Setting", 0);
}

void CMainHandler::ShowSurroundPanel(int kind) {
  IDriverInstance* driver = GetDriver();
  const std::u16string endpoint = driver->EndpointKindName(kind);
  if (endpoint.empty()) return;
  const char16_t* speakers = u"QuavSurroundSpeakers";
  const char16_t* headphone = u"QuavSurroundHeadPhone";
  const char16_t* candidates[2] = {nullptr, nullptr};
  if (kind == kEndpointSpeaker || kind == kEndpointSpeakerQuarter) {
    candidates[0] = speakers;
    candidates[1] = headphone;
  } else if (kind == kEndpointHeadPhone) {
    candidates[0] = headphone;
    candidates[1] = speakers;
  }
  for (const char16_t* candidate : candidates) {
    if (candidate != nullptr && driver->IsFeatureSupported(endpoint + candidate) != 0) {
      ShowDevicePanel(endpoint + candidate, 0);
      return;
    }
  }
}

// ---- device changes and the shown panel -------------------------------------------------------------

void CMainHandler::CheckDevicePanel() {
  LockScope lock(m_Lock);
  if (m_pDevicePanel == nullptr) return;
  IDriverInstance* driver = GetDriver();
  const std::u16string endpoint = driver->EndpointKindName(driver->EndpointKindFromPrefix(m_DevicePanelName));
  if (driver->GetEndpointState(endpoint) == quenlink::kStateActive) {
    if (IHandler* handler = DevicePanelHandler()) handler->Refresh();
    return;
  }
  std::u16string name = driver->GetVolumePanelName(driver->GetDefaultRenderName());
  if (name.empty()) name = driver->GetVolumePanelName(driver->GetDefaultCaptureName());
  ShowDevicePanel(name, 0);
}

int CMainHandler::RefreshDevicePanelIf(const std::u16string& part) {
  if (m_pDevicePanel == nullptr || ControlName(m_pDevicePanel).find(part) == std::u16string::npos) return 0;
  shown::NoteOutsideChange();
  return 1;
}

void CMainHandler::OnHidButton(const std::u16string& key) {
  if (IHandler* handler = DevicePanelHandler()) handler->Refresh();
  OnPropertyChanged(key, 1);
}

void CMainHandler::StopVirtualSpeakerPanels() {
  const auto stop = [](CLayerWnd* panel, BOOL setManual) {
    IHandler* handler = HandlerOf(panel);
    if (handler == nullptr || handler->GetName().find(u"VirtualHandler") == std::u16string::npos) return;
    if (auto* speakers = dynamic_cast<IVirtualSpeakerHandler*>(handler)) speakers->StopRotation(setManual);
  };
  stop(m_pDevicePanel, TRUE);
  for (const std::unique_ptr<PanelCacheEntry>& entry : m_PanelCache)
    if (entry->panel != m_pDevicePanel) stop(entry->panel, FALSE);
  StopTestSoundAndWait(1);
}
