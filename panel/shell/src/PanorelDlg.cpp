// The main dialog: initialisation, destruction, message dispatch and the commands.

#include "shell/PanorelDlg.h"

#include <atomic>
#include <iterator>
#include <utility>
#include <vector>

#include "Internal.h"
#include "app/PanorelApp.h"
#include "framework/DriverInstance.h"
#include "framework/ShownValues.h"
#include "framework/HandlerFactory.h"
#include "framework/HandlerMessages.h"
#include "framework/PanelLifetime.h"
#include "gdiplus/gdi.h"
#include "gdiplus/icons.h"
#include "panel/Format.h"
#include "shell/ShellMessages.h"
#include "shell/SystemTray.h"
#include "skin/ScreenMetrics.h"
#include "win32/icon.h"
#include "win32/shell.h"
#include "win32/system.h"

namespace {

using namespace shellmsg;

// Runs the main window: it loads the markup and its handler, connects the driver, the button
// device and the tray icon, and turns window messages into calls on the main handler. Device
// events, button presses and settle requests may come from other threads and reach the window as
// posted messages. WindowProc offers a message to OnCommand, then OnPrivateMessage, then
// OnSystemMessage. OnInitDialog and StartDeviceAccess install the callbacks, and OnDestroy takes
// them down again while the window still exists. Quitting goes through OnQuit, which puts itself
// off while a modal loop runs.
std::atomic<IShellObserver*> g_shellObserver{nullptr};
// The main dialog's window while the button device may call back (set after the window exists,
// cleared once the button thread has been joined).
std::atomic<HWND> g_buttonTarget{nullptr};

CPanorelApp* App() { return GetPanorelApp(); }
// Null without an application object; the two setting getters below then answer 0.
CSettingFile* Settings() { return App() != nullptr ? App()->GetSettings() : nullptr; }
CDriverInstance* Driver() { return PeekDriverInstance(); }
int TraySetting() { return Settings() != nullptr ? Settings()->SystemTray : 0; }
int TransparencySetting() { return Settings() != nullptr ? Settings()->UITransparent : 0; }
// Without an application object the answer is TRUE, which skips the mixer and device-notification
// paths.
BOOL IsVista() { return App() != nullptr ? App()->IsVistaOrLater() : TRUE; }

// The flags the single-instance message applies (others only bring the window forward).
constexpr WPARAM kFirstAppliedFlags = 1, kLastAppliedFlags = 16;
// The order in which command-line flags are applied.
constexpr int kFlagOrder[] = {kFlagWaitingForDevice, kFlagHidden, kFlagDeleteDataFiles, kFlagFactoryDefaults, kFlagQuit};
constexpr int kFarOffScreen = 10000;  // a window moved this far is minimised or out of sight
// A longer title is cut to 99 units and the terminating zero, so CloseAsioPanels searches only
// that much of it.
constexpr size_t kWindowTextUnits = 100;
constexpr const char16_t* kWelcomeDialog = u"Dialog_WelcomeMsg";
constexpr const char16_t* kAppSettingDialog = u"Dialog_AppSetting";

// The common header is checked before the cast, because records of other device types have another
// layout. lParam is null for device events that carry no record.
bool IsAudioInterface(LPARAM lParam) {
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
  if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return false;
  const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
  return IsEqualGUID(record->dbcc_classguid, KSCATEGORY_AUDIO);
}

}  // namespace

// The observer is not owned. OnInstanceMessage calls it on the dialog's thread before it acts on
// the flags; null removes it.
void SetShellObserver(IShellObserver* observer) { g_shellObserver = observer; }

// Runs on the button thread. The key's text cannot travel in a posted message, so its row in the
// key table is sent and OnPrivateMessage turns the row back into the key. The driver handles the
// press even while no target window is set; only the post is left out.
void HidButtonCallback(dvhid::ButtonRecord* record) {
  if (record == nullptr) return;
  CDriverInstance* driver = Driver();
  const std::u16string key = driver != nullptr ? driver->HidButtonPress(record, &g_HidPushFunction) : u"";
  if (HWND target = g_buttonTarget.load()) {
    // A key outside the table gives a negative row, which is sent as kNoButtonKey.
    const int row = HidButtonKeyRow(key);
    ::PostMessageW(target, kHidButton, row >= 0 ? static_cast<WPARAM>(row) : kNoButtonKey, 0);
  }
}

// ---- the sink of the library's events (its event thread) -------------------------------------------

void CPanorelDlg::EventSink::PostUniqueMessage(UINT message) {
  // From this thread the dialog's queue cannot be searched: the dialog coalesces it (1074).
  if (HWND window = window_.load()) ::PostMessageW(window, WM_POST_COALESCED, message, 0);
}

// Posting returns at once, so the event thread does not wait for the dialog. Without an attached
// window the event is dropped.
void CPanorelDlg::EventSink::PostMessage(UINT message, WPARAM wParam) {
  if (HWND window = window_.load()) ::PostMessageW(window, message, wParam, 0);
}

// Sends the feature's index, not its text; the receiver reads the name from the same table. A
// feature that is not listed posts nothing.
void CPanorelDlg::EventSink::RefreshDevicePanelIf(const std::u16string& feature) {
  for (size_t row = 0; row < std::size(kDevicePanelFeatures); ++row)
    if (feature == kDevicePanelFeatures[row]) PostMessage(kRefreshDevicePanel, row);
}

// Only notes the change; the panels are asked again at the dialog's next change check.
void CPanorelDlg::EventSink::RequestChangeCheck() {
  if (window_.load() != nullptr) shown::NoteOutsideChange();
}

// ---- life cycle ------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPanorelDlg, COpenDialogHost)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CPanorelDlg::CPanorelDlg(CWnd* parent) : COpenDialogHost(IDD_MAIN_DIALOG, parent) {
  m_hAppIcon = AfxGetApp() != nullptr ? AfxGetApp()->LoadIcon(kApplicationIcon) : nullptr;
  // The system gives one number per registered name, so this id cannot collide with the fixed
  // private messages. ShowTrayIcon hands it to the tray icon as its callback message.
  m_TrayMessage = RegisterWindowMessageW(kTrayMessageName);
  if (App() != nullptr) {
    const std::u16string path = App()->GetSkinFolder() + kTrayIconFile;
    m_hTrayIcon = static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
  }
  // Only an icon loaded from the skin's file is destroyed by the destructor. The fallback on the
  // next line is the application's shared icon, which must not be destroyed here.
  m_bOwnTrayIcon = m_hTrayIcon != nullptr;
  if (m_hTrayIcon == nullptr) m_hTrayIcon = m_hAppIcon;
  // Read once; whichever of ShowFirstView and OnRestore first shows the window clears it, so the
  // welcome message is posted once per run.
  m_bWelcomePending = Settings() != nullptr ? Settings()->WelcomeMsg : 0;
}

CPanorelDlg::~CPanorelDlg() {
  if (m_bOwnTrayIcon) DestroyIcon(m_hTrayIcon);
  g_HidPushFunction = nullptr;
  delete m_pSystemTray;  // normally gone at ID_QUIT already
}

// Null when no handler is set or when it is not a main-window handler, so callers test the result
// each time.
IMainWindowHandler* CPanorelDlg::MainHandler() const { return dynamic_cast<IMainWindowHandler*>(m_pEventSink); }

// Device access starts before the markup is loaded, so that the driver has listed its devices by
// the time the window's handler is created and refreshed. Command-line flags come last, because
// they act on the loaded window and its handler.
BOOL CPanorelDlg::OnInitDialog() {
  CUIDialog::OnInitDialog();
  if (HDC desktop = ::GetDC(::GetDesktopWindow())) {
    ScreenMetrics().ScreenDpi = ::GetDeviceCaps(desktop, LOGPIXELSX);
    ::ReleaseDC(::GetDesktopWindow(), desktop);
  }
  ModifyStyle(0, WS_SYSMENU | WS_MINIMIZEBOX);
  SetIcon(m_hAppIcon, TRUE);
  SetIcon(m_hAppIcon, FALSE);
  SetTransparency(TransparencySetting(), FALSE);
  if (!IsVista()) {
    OpenMixer();
    RegisterAudioNotification();
    m_WinmmDeviceChange = RegisterWindowMessageW(u"winmm_devicechange");
  }
  // The callback captures this dialog, so OnDestroy clears it before the dialog goes.
  if (Settings() != nullptr)
    Settings()->onSystemTrayChanged = [this](int value) {
      ShowTrayIcon(value != 0);
      if (value == 0 && !IsWindowVisible()) CWnd::ShowWindow(SW_RESTORE);  // never unreachable
    };
  StartDeviceAccess();
  if (!LoadMainWindow()) {
    // Posted, because the dialog is still being initialised; the quit runs when its message loop
    // takes the command.
    PostMessage(WM_COMMAND, kQuit);
  } else {
    // Loading the markup can leave another transparency than the one set above, so the setting is
    // applied again if they differ.
    if (GetTransparency() != TransparencySetting()) SetTransparency(TransparencySetting(), FALSE);
    ShowFirstView();
    m_nTimerId = SetTimer(kChangeCheckTimer, kChangeCheckMs, nullptr);
    if (TraySetting() != 0) ShowTrayIcon(TRUE);
    if (App() != nullptr && App()->GetCommandLineFlags() != 0) ApplyCommandLineFlags(App()->GetCommandLineFlags());
  }
  if (CDriverInstance* driver = Driver()) driver->RestoreListenStates();
  // The shell reports full-screen programs to an appbar. It is never unregistered.
  APPBARDATA appBar{};
  appBar.cbSize = sizeof appBar;
  appBar.hWnd = m_hWnd;
  // The shell sends its appbar codes under this message; OnAppBarNotify acts on the full-screen
  // one.
  appBar.uCallbackMessage = kAppBarNotify;
  SHAppBarMessage(ABM_NEW, &appBar);
  return TRUE;
}

// The sink, the settle request and the button target are in place before the driver is told to
// call back, so that its first events already find the window. Without a driver they stay
// installed and OnDestroy removes them all the same.
void CPanorelDlg::StartDeviceAccess() {
  m_EventSink.Attach(this);
  SetDeviceEventSink(&m_EventSink);
  // Whoever wrote to the device, and from whatever thread, the shown panels are settled on this one.
  shown::SetSettleRequest([window = m_hWnd] { ::PostMessageW(window, kSettleShownPanels, 0, 0); });
  g_buttonTarget = m_hWnd;
  CDriverInstance* driver = Driver();
  if (driver == nullptr) return;
  driver->RegisterEventCallback(&DriverEventCallback);
  // The devices are listed before the effects are restored, the same order as in OnDeviceArrived.
  driver->EnumerateDevices();
  driver->StartHidDevice(&HidButtonCallback, &g_HidPushFunction);
  driver->RestoreAllEffects();
}

// The handler is attached before the markup is loaded, because the frame is built only for a
// window that has one. A missing handler class is no failure: the window then shows inert. Only
// markup that cannot be loaded returns false.
bool CPanorelDlg::LoadMainWindow() {
  if (IHandler* handler = CreateHandler(kMarkupName)) {
    handler->SetPanel(static_cast<CLayerDialog*>(this));
    m_pEventSink = handler;
  }
  if (!shell_detail::LoadMarkupWindow(*this, kMarkupName)) return false;
  shell_detail::BuildFrameWithoutHandler(*this);
  return true;
}

void CPanorelDlg::ShowFirstView() {
  const int flags = App() != nullptr ? App()->GetCommandLineFlags() : 0;
  // A hidden or waiting start leaves m_bWelcomePending set, so the message follows when OnRestore
  // first shows the window.
  if (flags & (kFlagHidden | kFlagWaitingForDevice)) return;
  if (m_pEventSink != nullptr) m_pEventSink->Refresh();
  CLayerWnd::Invalidate(FALSE);
  CDriverInstance* driver = Driver();
  // A device may have become active since the list was made: with 2 active and 1 listed, the list
  // is read again and the panels refreshed.
  if (driver != nullptr && driver->CountActiveDevices() > driver->GetDeviceListSize()) {
    driver->EnumerateDevices();
    if (IMainWindowHandler* main = MainHandler()) main->RefreshPanels(0);
  }
  if (m_bWelcomePending) {
    m_bWelcomePending = FALSE;
    PostMessage(WM_COMMAND, kWelcomeMessage);
  }
}

// The handler's work stops first, while window and driver are still there. The callbacks that hold
// this dialog or its window are then removed, and g_buttonTarget is cleared only after the button
// thread has been joined, so no press can still be between reading the target and posting to it.
void CPanorelDlg::OnDestroy() {
  if (m_pEventSink != nullptr) m_pEventSink->StopWork();
  if (!IsVista()) {
    CloseMixer();
    if (m_hDeviceNotify != nullptr) UnregisterDeviceNotification(std::exchange(m_hDeviceNotify, nullptr));
  }
  if (Settings() != nullptr) Settings()->onSystemTrayChanged = nullptr;
  SetDeviceEventSink(nullptr);  // returns once no event callback uses this dialog
  shown::SetSettleRequest(nullptr);
  if (CDriverInstance* driver = Driver()) driver->CloseHidDevice();  // joins the button thread
  g_buttonTarget = nullptr;
  g_HidPushFunction = nullptr;
  CUIDialog::OnDestroy();
}

// ---- messages --------------------------------------------------------------------------------------

LRESULT CPanorelDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A zero high word means a menu choice, a plain button click or one of the dialog's own posted
  // commands. Other notifications and unknown ids go on to the base class.
  if (message == WM_COMMAND && HIWORD(wParam) == 0 && OnCommand(LOWORD(wParam))) return 0;
  if (message == WM_QUERYDRAGICON) return reinterpret_cast<LRESULT>(m_hAppIcon);
  if (!OnPrivateMessage(message, wParam, lParam)) OnSystemMessage(message, wParam, lParam);
  // The base class sees handled messages too; only an executed command and the drag-icon query
  // return earlier.
  return COpenDialogHost::WindowProc(message, wParam, lParam);
}

// True means that the message is one of the dialog's own, even if no main handler was there to act
// on it. It keeps OnSystemMessage from looking at the message.
bool CPanorelDlg::OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  IMainWindowHandler* main = MainHandler();
  switch (message) {
    case panelmsg::kShowEndpointSetting:
      if (main != nullptr) main->ShowSettingPanel(static_cast<int>(wParam));
      return true;
    case panelmsg::kShowEndpointSurround:
      if (main != nullptr) main->ShowSurroundPanel(static_cast<int>(wParam));
      return true;
    case panelmsg::kDeviceRemoved: OnDeviceChange(0); return true;
    case panelmsg::kDeviceArrived:
      OnDeviceChange(1);
      if (CDriverInstance* driver = Driver()) driver->StartHidDevice(&HidButtonCallback, &g_HidPushFunction);
      return true;
    case panelmsg::kDeviceListChanged:
      if (main != nullptr) main->OnDefaultDeviceChanged(wParam, lParam);
      return true;
    case panelmsg::kRefreshVolume:
      if (main != nullptr) main->OnVolumeChanged();
      // The tray's popup shows the volume as well, so it is refreshed together with the main
      // window.
      if (m_pSystemTray != nullptr) m_pSystemTray->RefreshClickPopup();
      return true;
    case panelmsg::kTestSoundDone:
      if (main != nullptr) main->OnTestSoundEnded(wParam, lParam);
      return true;
    case kRefreshLayered: RefreshLayeredWindow(); return true;
    case kAppBarNotify: OnAppBarNotify(wParam, lParam); return true;
    case kRefreshDevicePanel:
      // The row arrives as a bare number, so it is checked against the table before it is used as
      // an index.
      if (main != nullptr && wParam < std::size(kDevicePanelFeatures)) main->RefreshDevicePanelIf(kDevicePanelFeatures[wParam]);
      return true;
    case kSettleShownPanels: shown::Settle(); return true;
    case kHidButton:
      // Reverses HidButtonCallback: kNoButtonKey becomes row -1, other values are the row itself.
      OnHidButton(HidButtonKeyOfRow(wParam == kNoButtonKey ? -1 : static_cast<int>(wParam)));
      return true;
    default: break;
  }
  // The library's change events reach the main handler's own device-event operation.
  static constexpr struct {
    UINT message;
    unsigned mask;
  } kDriverEvents[] = {{panelmsg::kVolumeEvent, 128},
                       {panelmsg::kDriverEvent512, 512},
                       {panelmsg::kDriverEvent1024, 1024},
                       {panelmsg::kDriverEvent256, 256},
                       {panelmsg::kDriverEvent0, 0}};
  // Each message stands for one mask; kVolumeEvent, for example, reaches OnDriverEvent as 128. The
  // call goes through m_pEventSink, so a handler that is not a main-window handler gets it too.
  for (const auto& event : kDriverEvents) {
    if (event.message != message) continue;
    if (m_pEventSink != nullptr) m_pEventSink->OnDriverEvent(0, event.mask);
    return true;
  }
  // This id is known only at run time, so it cannot be a case label above.
  if (App() != nullptr && message == App()->GetInstanceMessage()) {
    OnInstanceMessage(wParam);
    return true;
  }
  // WM_NULL is message 0, so without the first test an unregistered id of 0 would match it.
  if (m_WinmmDeviceChange != 0 && message == m_WinmmDeviceChange) {
    PostUniqueMessage(panelmsg::kDeviceListChanged, 0, 0);
    return true;
  }
  return false;
}

// Only reacts to the messages and consumes none: WindowProc passes them on to the base class
// afterwards.
void CPanorelDlg::OnSystemMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOVE: {
      // The macros keep the sign, which matters for windows left of or above the primary screen.
      // Windows parks a minimised window near -32000, beyond the limit of 10000, so minimising
      // closes the popups as well.
      const int left = GET_X_LPARAM(lParam), top = GET_Y_LPARAM(lParam);
      if (left > kFarOffScreen || left < -kFarOffScreen || top > kFarOffScreen || top < -kFarOffScreen) {
        if (IMainWindowHandler* main = MainHandler()) main->CloseDeviceListPopup();
        if (m_pSystemTray != nullptr) m_pSystemTray->ClosePopups();
      }
      break;
    }
    case WM_QUERYENDSESSION:
      // Saved at the question already, since the session may end soon after the answer.
      if (Settings() != nullptr) Settings()->Save();
      break;
    case WM_DISPLAYCHANGE:
      // During a full-screen program the redraw is left out; OnAppBarNotify posts it when that
      // program ends.
      if (!m_bFullScreen) PostMessage(kRefreshLayered);
      break;
    case WM_TIMER:
      if (wParam == kChangeCheckTimer) OnChangeCheckTimer();
      break;
    case WM_POWERBROADCAST:
      if (wParam == PBT_APMRESUMESUSPEND)
        if (CDriverInstance* driver = Driver()) driver->RefreshHidButtons();
      break;
    case WM_DEVICECHANGE:
      if (!IsAudioInterface(lParam)) break;
      if (wParam == DBT_DEVICEARRIVAL) {
        // OpenMixer closes the old handle first, so the mixer is opened anew for the changed set
        // of devices.
        if (!IsVista()) OpenMixer();
        // Posted, so that the broadcast is answered before OnDeviceArrived sleeps and lists the
        // devices.
        PostUniqueMessage(panelmsg::kDeviceArrived, 0, 0);
      } else if (wParam == DBT_DEVICEREMOVECOMPLETE) {
        PostUniqueMessage(panelmsg::kDeviceRemoved, 0, 0);
      }
      break;
    case MM_MIXM_LINE_CHANGE:
    case MM_MIXM_CONTROL_CHANGE:
      if (!IsVista()) OnMixerChange();
      break;
    default: break;
  }
}

// The one decision of what the panels show anew at the check is the settle's; after a change another
// program made, the profile panel reports the keys it changed besides.
void CPanorelDlg::OnChangeCheckTimer() {
  if (!shown::ChangeCheck()) return;
  if (IMainWindowHandler* main = MainHandler()) main->ReportSidePanelChanges();
}

// A mixer's notification is a change made to the device: what the panels show is asked again at the
// next change check; a changed master mute or level shows at once.
void CPanorelDlg::OnMixerChange() {
  IMainWindowHandler* main = MainHandler();
  if (main == nullptr) return;
  shown::NoteOutsideChange();
  if (main->HasMixerStateChanged()) {
    main->OnVolumeChanged();
    if (m_pSystemTray != nullptr) m_pSystemTray->RefreshClickPopup();
  }
}

void CPanorelDlg::OnInstanceMessage(WPARAM flags) {
  if (IShellObserver* observer = g_shellObserver.load()) observer->OnInstanceMessage(flags);
  if (flags >= kFirstAppliedFlags && flags <= kLastAppliedFlags) {
    // The received flags replace the stored ones; they are not added to them.
    if (App() != nullptr) App()->SetCommandLineFlags(static_cast<int>(flags));
    ApplyCommandLineFlags(static_cast<int>(flags));
    return;
  }
  CDriverInstance* driver = Driver();
  if (driver != nullptr && driver->CountListedActiveDevices() > 0) {
    OnRestore();
    SetForegroundWindow();
    // Being topmost for a moment lifts the window above the others even where Windows refuses the
    // foreground change; the second call takes the topmost state away again.
    constexpr UINT kInPlace = SWP_NOMOVE | SWP_NOSIZE;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, kInPlace);
    ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, kInPlace);
  } else if (App() != nullptr) {
    if (driver != nullptr && driver->IsDevicePresentButInactive()) App()->ShowDeviceJackEmptyMessage();
    else App()->ShowDeviceNotExistMessage();
  }
}

// lParam is nonzero when a full-screen program opens and zero when the last one closes. A close
// without a recorded open does nothing.
void CPanorelDlg::OnAppBarNotify(WPARAM code, LPARAM lParam) {
  if (code != ABN_FULLSCREENAPP) return;
  if (lParam != 0) {
    m_bFullScreen = TRUE;
  } else if (m_bFullScreen) {
    m_bFullScreen = FALSE;
    PostMessage(kRefreshLayered);
  }
}

void CPanorelDlg::OnHidButton(const std::u16string& key) {
  if (IMainWindowHandler* main = MainHandler()) main->OnHidButton(key);
}

// ---- command-line flags ----------------------------------------------------------------------------

void CPanorelDlg::ApplyCommandLineFlags(int flags) {
  // Several bits are applied in the list's order, not by value, so quitting comes after the
  // others. Bits that are not listed, such as kFlagStayWithoutDevice, have no effect here.
  for (int bit : kFlagOrder)
    if (flags & bit) ApplyCommandLineFlag(bit);
}

void CPanorelDlg::ApplyCommandLineFlag(int bit) {
  switch (bit) {
    case kFlagWaitingForDevice:
      // Posted, since at startup this runs inside OnInitDialog; the hiding then follows once
      // initialisation is over.
      PostMessage(WM_COMMAND, kHideToTray);
      ShowTrayIcon(FALSE);  // the program waits invisibly for a device
      break;
    case kFlagHidden:
      if (TraySetting() != 0) {
        // Until the posted hide has run, OnRestore does nothing, so a restore that arrives in
        // between cannot show the window.
        m_bHidePending = TRUE;
        PostMessage(WM_COMMAND, kHideToTray);
      } else {
        CLayerWnd::Invalidate(FALSE);
        // Without a tray icon the window is minimised, not hidden, so that the taskbar still
        // offers a way back.
        PostMessage(WM_COMMAND, kMinimize);
      }
      break;
    case kFlagDeleteDataFiles:
      if (App() != nullptr) App()->DeleteDataFiles();
      break;
    case kFlagFactoryDefaults:
      if (IMainWindowHandler* main = MainHandler()) main->ApplyFactoryDefault();
      break;
    case kFlagQuit: PostMessage(WM_COMMAND, kQuitRequest); break;
    default: break;
  }
}

// ---- commands --------------------------------------------------------------------------------------

bool CPanorelDlg::OnCommand(UINT id) {
  switch (id) {
    case kHideToTray: OnHideToTray(); return true;
    case kMinimize: OnMinimize(); return true;
    case kWelcomeMessage: OnWelcomeMsg(); return true;
    case kRestore: OnRestore(); return true;
    case kQuitRequest: OnQuitRequest(); return true;
    case kAppSetting: OnAppSetting(); return true;
    case kQuit: OnQuit(); return true;
    default: return false;
  }
}

// The base class is not called, as it would end the modal dialog; closing either hides the window
// or goes through OnQuit.
void CPanorelDlg::OnCancel() {
  if (TraySetting() != 0) OnHideToTray();
  else OnQuit();
}

void CPanorelDlg::OnHideToTray() {
  CloseOpenDialogs();
  HWND active = ::GetActiveWindow();
  // Hiding an owner does not hide the windows it owns, so an active popup of this dialog is hidden
  // by itself.
  if (active != nullptr && active != m_hWnd && ::GetWindow(active, GW_OWNER) == m_hWnd) ::ShowWindow(active, SW_HIDE);
  CWnd::ShowWindow(SW_HIDE);
  m_bHidePending = FALSE;
}

void CPanorelDlg::OnMinimize() {
  // With a dialog open the command is ignored.
  if (OpenDialogs().empty()) CWnd::ShowWindow(SW_MINIMIZE);
}

void CPanorelDlg::OnWelcomeMsg() {
  if (IsDialogOpen(kWelcomeDialog)) return;
  CloseOpenDialogs();
  if (App() != nullptr) App()->RunDialog(IDD_SKIN_DIALOG, m_hWnd, kWelcomeDialog);
}

void CPanorelDlg::OnRestore() {
  if (m_bHidePending) return;
  // Refreshed before the window is shown, so that it does not appear with old contents.
  if (IMainWindowHandler* main = MainHandler()) main->RefreshPanels(0);
  CWnd::ShowWindow(SW_RESTORE);
  if (m_bWelcomePending) {
    m_bWelcomePending = FALSE;
    PostMessage(WM_COMMAND, kWelcomeMessage);
  }
}

void CPanorelDlg::OnQuitRequest() {
  CloseOpenDialogs();
  // Posted, so that the closed dialogs can return before OnQuit runs.
  PostMessage(WM_COMMAND, kQuit);
}

void CPanorelDlg::OnAppSetting() {
  if (IsDialogOpen(kAppSettingDialog)) return;
  if (!OpenDialogs().empty()) {
    // The command comes back through the queue: when it finds no open dialog, the settings dialog
    // opens; until then it closes and posts again.
    CloseOpenDialogs();
    PostMessage(WM_COMMAND, kAppSetting);
    return;
  }
  if (IMainWindowHandler* main = MainHandler()) main->ShowAppSettingDialog();
}

void CPanorelDlg::OnQuit() {
  KillTimer(kChangeCheckTimer);
  m_nTimerId = 0;
  // A second quit, for instance one that arrives while the window is being destroyed, ends here.
  if (IsQuitting()) return;
  // The quit destroys every tree of the window: not while a handler's box or dialog runs, whoever asks
  // (framework/PanelLifetime.h). Those loops are ended; the quit comes back once the last has returned.
  if (IsModalLoopRunning()) {
    CloseOpenDialogs();
    AfterModalLoops([window = m_hWnd] { ::PostMessageW(window, WM_COMMAND, kQuit, 0); });
    return;
  }
  SetQuitting(true);
  // The notification area is redrawn whole, so that no trace of the icon stays.
  if (HWND taskbar = FindWindowW(u"Shell_TrayWnd", u""))
    if (HWND area = FindWindowExW(taskbar, nullptr, u"TrayNotifyWnd", u"")) ::InvalidateRect(area, nullptr, TRUE);
  delete std::exchange(m_pSystemTray, nullptr);  // removes the icon
  DestroyWindow();
}

// ---- tray icon -------------------------------------------------------------------------------------

void CPanorelDlg::ShowTrayIcon(BOOL show) {
  if (!show) {
    if (m_pSystemTray != nullptr) m_pSystemTray->HideTrayIcon();
    return;
  }
  // The icon is created at the first request and kept; later calls only bring it back. With a null
  // parent the tray object's own window receives the icon's messages.
  if (m_pSystemTray == nullptr) {
    m_pSystemTray = new CSystemTray();
    std::u16string tip = App() != nullptr ? App()->GetLanguageText(u"ml_Main_TrayMenu_SystemTray") : u"";
    // An empty translation falls back to the application's title.
    if (tip.empty() && App() != nullptr) tip = App()->GetTitle();
    m_pSystemTray->CreateTrayIcon(nullptr, m_TrayMessage, tip, m_hTrayIcon, kTrayIconId);
  }
  m_pSystemTray->RestoreTrayIcon();
}

// ---- device changes --------------------------------------------------------------------------------

void CPanorelDlg::OnDeviceChange(int arrived) {
  if (arrived) OnDeviceArrived();
  else OnDeviceRemoved();
}

void CPanorelDlg::OnDeviceArrived() {
  CDriverInstance* driver = Driver();
  if (driver == nullptr) return;
  // Blocks the dialog's thread for kArrivalSettleMs before the driver is asked about its devices.
  Sleep(kArrivalSettleMs);
  // Listening stops before the list is rebuilt; RestoreListenStates at the end brings it back.
  driver->StopAllListen(0);
  if (driver->CountActiveDevices() <= 0) return;
  if (driver->GetDeviceListSize() == 0) CloseOpenDialogs();
  driver->EnumerateDevices();
  driver->RestoreAllEffects();
  IMainWindowHandler* main = MainHandler();
  CPanorelApp* app = App();
  // One-shot: the mark is reset below, so the next arrival skips this block unless it is set
  // again.
  if (app != nullptr && app->m_TerminalTypeChanged == 1) {
    std::int32_t value = 0, argument = 1;
    void* valuePointer = &value;
    void* argumentPointer = &argument;
    // The property is written only if reading it succeeded and gave 0; a failed read changes
    // nothing.
    if (driver->GetPropertyOfPrimaryRender(u"DefaultDeviceControl", &valuePointer, 0, 0, &argumentPointer, 0, 0, 1, 0) == 0 &&
        value == 0)
      driver->SetPropertyOfPrimaryRender(u"DefaultDeviceControl", &value, 0, 0, &argument, 0, 0);
    // Moves the window to the primary playback device's panel when another device is current.
    if (driver->GetCurrentDeviceName() != driver->GetPrimaryRenderName() && main != nullptr)
      main->ShowDevicePanel(driver->GetVolumePanelName(driver->GetPrimaryRenderName()), 0);
    app->m_TerminalTypeChanged = 0;
  }
  if (main != nullptr) main->RefreshPanels(1);
  // Brings back the icon that OnDeviceRemoved or a waiting start has hidden.
  if (TraySetting() != 0) ShowTrayIcon(TRUE);
  if (main != nullptr) main->EnsureDevicePanel();
  driver->RestoreListenStates();
}

void CPanorelDlg::OnDeviceRemoved() {
  CDriverInstance* driver = Driver();
  if (driver == nullptr) return;
  const std::int32_t active = driver->CountActiveDevices();
  // Nothing listed has gone: with 2 listed and 2 active the message is ignored, with 2 listed and
  // 1 active it is handled.
  if (active >= driver->GetDeviceListSize()) return;
  // Taken before the list is rebuilt, because the current device may be another one afterwards;
  // its state is asked for below.
  const std::u16string current = driver->GetCurrentDeviceName();
  if (active == 0) driver->StopAllListen(1);
  driver->EnumerateDevices();
  IMainWindowHandler* main = MainHandler();
  if (active == 0) {
    // With the last device gone the program waits out of sight, without window or icon.
    // OnDeviceArrived shows the icon again if the tray setting is on.
    CloseAsioPanels();
    OnHideToTray();
    ShowTrayIcon(FALSE);
    return;
  }
  if (main == nullptr) return;
  // The panel changes only if the device shown before is no longer active; it then goes to the
  // device that is current after the new listing.
  if (driver->GetEndpointState(current) != quenlink::kStateActive)
    main->ShowDevicePanel(driver->GetVolumePanelName(driver->GetCurrentDeviceName()), 0);
  main->RefreshPanels(1);
}

// ---- before Vista: mixer and device-interface notifications ----------------------------------------

BOOL CPanorelDlg::OpenMixer() {
  // Closing first makes the call repeatable without losing an open handle.
  CloseMixer();
  m_MixerCount = mixerGetNumDevs();
  m_MixerCaps = MIXERCAPSW{};
  // A computer without a mixer is not an error; the handle simply stays null.
  if (m_MixerCount == 0) return TRUE;
  // Opens mixer 0 with this window as its callback target; from here on MM_MIXM messages arrive in
  // OnSystemMessage.
  if (mixerOpen(&m_hMixer, 0, reinterpret_cast<DWORD_PTR>(m_hWnd), 0, CALLBACK_WINDOW) != MMSYSERR_NOERROR) {
    m_hMixer = nullptr;
    return FALSE;
  }
  return mixerGetDevCapsW(0, &m_MixerCaps, sizeof m_MixerCaps) == MMSYSERR_NOERROR;
}

BOOL CPanorelDlg::CloseMixer() {
  if (m_hMixer == nullptr) return TRUE;
  const bool closed = mixerClose(m_hMixer) == MMSYSERR_NOERROR;
  // The handle is forgotten even if closing failed, so it is never closed twice.
  m_hMixer = nullptr;
  return closed;
}

BOOL CPanorelDlg::RegisterAudioNotification() {
  // An earlier registration is given up first, so that one device event does not arrive twice.
  if (m_hDeviceNotify != nullptr) UnregisterDeviceNotification(std::exchange(m_hDeviceNotify, nullptr));
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = KSCATEGORY_AUDIO;
  m_hDeviceNotify = RegisterDeviceNotificationW(m_hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  if (m_hDeviceNotify != nullptr) return TRUE;
  std::u16string text;
  FormatString(text, u"RegisterDeviceNotification failed: %d\n", static_cast<int>(GetLastError()));
  MessageBoxW(m_hWnd, text.c_str(), u"Registration", MB_OK);
  return FALSE;
}

// Walks the top-level windows and takes those that this dialog owns and whose title contains
// "ASIO" in capitals. WM_CLOSE is sent, not posted, so each panel has handled it before the next
// one gets it.
void CPanorelDlg::CloseAsioPanels() {
  std::vector<HWND> panels;  // found first: a closed panel leaves the list being walked
  for (HWND window = FindWindowExW(nullptr, nullptr, nullptr, nullptr); window != nullptr;
       window = FindWindowExW(nullptr, window, nullptr, nullptr)) {
    if (::GetWindow(window, GW_OWNER) != m_hWnd) continue;
    WCHAR text[kWindowTextUnits] = {};
    ::GetWindowTextW(window, text, static_cast<int>(kWindowTextUnits));
    if (std::u16string_view(text).find(u"ASIO") != std::u16string_view::npos) panels.push_back(window);
  }
  for (HWND window : panels) ::SendMessageW(window, WM_CLOSE, 0, 0);
}
