// The main handler: construction, the window refresh, its buttons and window commands, the dialogs it
// opens, device events, and the handlers of the panels it keeps in step.

#include "main/MainHandler.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "app/PanorelApp.h"
#include "framework/DriverInstance.h"
#include "framework/HandlerFactory.h"
#include "framework/HandlerMessages.h"
#include "framework/HandlerSeams.h"
#include "main/AGCHandler.h"
#include "skin/SkinButton.h"
#include "skin/SkinDialog.h"
#include "win32/system.h"

namespace {

constexpr const char16_t* kVirtualSurroundKey = u"EnableVirtualSurroundEffect";

// The masks the main dialog passes with its device events (what they mean is the library's), and the
// tray's quit entry.
constexpr unsigned kMaskRefreshPanel = 0;
constexpr unsigned kMaskVolumeEvent = 128;
constexpr unsigned kMaskEvent256 = 256;
constexpr unsigned kMaskQuit = panelcmd::kQuitRequest;
constexpr unsigned kMasksRestoringMonitoring[] = {512, 256, 64, 4, 1};

bool RestoresMonitoring(unsigned mask) {
  return std::find(std::begin(kMasksRestoringMonitoring), std::end(kMasksRestoringMonitoring), mask) !=
         std::end(kMasksRestoringMonitoring);
}

// A read of "EnableVirtualSurroundEffect" of the default render device, fresh or from the value cache.
bool ReadVirtualSurround(std::int32_t fromCache, std::int32_t* value) {
  void* pointer = value;
  return CBaseHandler::GetDriver()->GetPropertyOfDefaultRender(kVirtualSurroundKey, &pointer, kPropertyInt, 0, nullptr,
                                                               0, 0, 0, fromCache) == 0;
}

}  // namespace

// The disposer's wake posts the handler's work to the main window, which runs it from its message
// loop, after the listener that ran the modal loop has returned.
CMainHandler::CMainHandler()
    : m_SoundPlay(GetDriver()),
      m_Disposer([this] { PostToOwner(WM_HANDLER_WORK, reinterpret_cast<WPARAM>(static_cast<IHandler*>(this))); }) {
  m_Name = u"MainWindow";
}

CMainHandler::~CMainHandler() { ClearPanelCache(); }

// ---- the panels' handlers -------------------------------------------------------------------------

IHandler* CMainHandler::HandlerOf(CLayerWnd* panel) {
  CxSkinObject* object = panel != nullptr ? panel->GetSkinObject() : nullptr;
  return object != nullptr ? object->m_pEventSink : nullptr;
}

IHandler* CMainHandler::ControlHandler(const std::u16string& name) const {
  CxSkinCtrl* control = FindControl(name);
  return control != nullptr ? control->m_pEventSink : nullptr;
}

IStatusPanelHandler* CMainHandler::StatusPanel() const { return dynamic_cast<IStatusPanelHandler*>(m_pStatusHandler); }

IProfilePanelHandler* CMainHandler::ProfilePanel() const {
  return dynamic_cast<IProfilePanelHandler*>(m_pProfileHandler);
}

IPanelDeviceListHandler* CMainHandler::DeviceList() const {
  return dynamic_cast<IPanelDeviceListHandler*>(ControlHandler(u"PanelDeviceList"));
}

CxSkinButton* CMainHandler::Button(const std::u16string& name) const { return FindControlAs<CxSkinButton>(name); }

// ---- refresh, buttons, window commands -------------------------------------------------------------

// Each control is drawn again where it shows something new, not the whole window: the panels that show
// a written key are refreshed after every write (framework/ShownValues.h), a mute or a level step
// among them.
void CMainHandler::RefreshControls() {
  if (m_nPanelMode == 0) SwitchPanel(1, 0);
  RefreshMuteAndVolume(1);
  if (CxSkinCtrl* asio = FindControl(u"BtnASIO")) asio->SetVisible(GetDriver()->IsAsioSupported() != 0, TRUE);
  RefreshSmartVolAndGX(1);
  RefreshNoiseCancellation(1);
  AlignChannelCopyAndGFS();
}

BOOL CMainHandler::OnClick(const std::u16string& name) {
  if (name == u"BtnClose") {
    CloseMainWindow();
  } else if (name == u"BtnMinimize") {
    MinimizeMainWindow();
  } else if (name == u"BtnMainLogo") {
    if (CxSkinCtrl* logo = FindControl(name); logo != nullptr && !logo->GetTag().empty()) OpenDocument(logo->GetTag());
  } else if (name == u"BtnSetting") {
    ShowAppSettingDialog();
  } else if (name == u"BtnInfo") {
    ShowInfoDialog();
  } else if (name == u"PanelSwitchButton") {
    TogglePanel();
  } else if (name == u"SpeakerMute") {
    ToggleMute();
  } else if (name == u"EnableSmartVol") {
    ToggleSmartVolume();
  } else if (name == u"EnableGX") {
    ToggleGX();
  } else if (name == u"BtnASIO") {
    OpenAsioPanel();
  } else if (name == u"EnableENC") {
    ToggleENC();
  }
  return TRUE;
}

void CMainHandler::RestoreMainWindow() { PostToOwner(WM_COMMAND, panelcmd::kRestore); }
void CMainHandler::MinimizeMainWindow() { PostToOwner(WM_COMMAND, panelcmd::kMinimize); }

void CMainHandler::CloseMainWindow() {
  const CPanorelApp* app = GetPanorelApp();
  const CSettingFile* settings = app != nullptr ? app->GetSettings() : nullptr;
  const bool toTray = settings == nullptr || settings->SystemTray != 0;
  PostToOwner(WM_COMMAND, toTray ? panelcmd::kHideToTray : panelcmd::kQuitRequest);
}

void CMainHandler::OpenAsioPanel() { GetDriver()->OpenAsioPanel(); }

void CMainHandler::OpenDocument(const std::u16string& target) {
  ShellExecuteW(nullptr, u"open", target.c_str(), nullptr, nullptr, SW_SHOW);
}

void CMainHandler::ShowInfoDialog() { RunDialog(u"DialogInfo"); }

void CMainHandler::ShowAppSettingDialog() { RunDialog(u"Dialog_AppSetting"); }

void CMainHandler::EnableTooltips(int on) {
  CLayerWnd* root = m_pPanel != nullptr ? m_pPanel->GetRoot() : nullptr;
  if (auto* dialog = dynamic_cast<CxSkinDialog*>(root)) dialog->EnableToolTips(on != 0);
}

void CMainHandler::StopWork() {
  if (IHandler* handler = DevicePanelHandler()) handler->StopWork();
  CBaseHandler::StopWork();
}

void CMainHandler::OnTestSoundEnded(WPARAM wParam, LPARAM lParam) { m_SoundPlay.OnPlayFinished(wParam, lParam); }

// ---- device events ------------------------------------------------------------------------------

void CMainHandler::OnDriverEvent(int, unsigned mask) {
  if (mask == kMaskVolumeEvent || mask == kMaskEvent256) ApplySurroundRules();
  std::int32_t device = 0, cached = 0;
  if (ReadVirtualSurround(0, &device) && ReadVirtualSurround(1, &cached) && device != cached)
    OnPropertyChanged(kVirtualSurroundKey, 1);
  if (RestoresMonitoring(mask)) {
    GetDriver()->RestoreListenStates();
  } else if (mask == kMaskQuit) {
    GetDriver()->StopAllListen(0);
  } else if (mask == kMaskRefreshPanel) {
    if (IHandler* handler = DevicePanelHandler()) handler->Refresh();
  }
}

// ---- registration --------------------------------------------------------------------------------

void RegisterMainHandlers() {
  // Both need the device access; without it the factory gives no handler.
  RegisterHandlerClass(HandlerClass::MainHandler, [](std::int32_t) -> IHandler* {
    return GetDriverInstance() != nullptr ? new (std::nothrow) CMainHandler() : nullptr;
  });
  RegisterHandlerClass(HandlerClass::AGCHandler, [](std::int32_t) -> IHandler* {
    return GetDriverInstance() != nullptr ? new (std::nothrow) CAGCHandler() : nullptr;
  });
}
