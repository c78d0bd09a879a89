#pragma once
// CPanorelDlg: the main window and the program's only message loop. A markup dialog ("MainWindow")
// whose handler is the main handler, reached only through IMainWindowHandler on its event sink and
// only when there is one: the window runs, inert, while no main handler is registered. Around it the
// dialog owns what concerns the whole program: the device events and the headset's buttons (library
// threads only post to it), the private messages the handlers rely on, device arrival and removal,
// the open-dialog list (COpenDialogHost), the tray icon, hiding, minimising, restoring and quitting,
// the 500 ms change check, the second instance's hand-over and, before Vista, mixer and device-interface
// notifications.
//
// Destruction: the handler's StopWork, the device events detached (waiting for a callback in flight),
// the button device closed (its thread joined), the push slot cleared, then the markup dialog's own
// destruction, which releases the handler. The tray object goes at ID_QUIT before the window.

#include <atomic>
#include <string>

#include "app/OpenDialogHost.h"
#include "contract/ButtonApi.h"
#include "framework/DeviceEvents.h"
#include "framework/MainHandler.h"
#include "framework/ShownValues.h"
#include "win32/devices.h"

class CSystemTray;

// Hears what the main dialog does that the program's log shows.
class IShellObserver {
 public:
  // The single-instance message arrived with these flags.
  virtual void OnInstanceMessage(WPARAM flags) = 0;

 protected:
  ~IShellObserver() = default;
};
// Null: nobody hears (the default).
void SetShellObserver(IShellObserver* observer);

// The button library's callback: the press's work with the device on the button thread, then 1176
// posted to the main dialog (its key's row) when one is running.
void HidButtonCallback(dvhid::ButtonRecord* record);

class CPanorelDlg : public COpenDialogHost {
 public:
  static constexpr const char16_t* kMarkupName = u"MainWindow";
  static constexpr const char16_t* kTrayMessageName = u"Panorel tray notification";
  static constexpr UINT kApplicationIcon = 128;
  static constexpr const char16_t* kTrayIconFile = u"Main\\SystemTray.ico";

  explicit CPanorelDlg(CWnd* parent = nullptr);
  ~CPanorelDlg() override;

  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnOK() override { CDialog::OnOK(); }
  // Hides to the tray when the tray setting is on, else quits.
  void OnCancel() override;

  // Shows the tray icon (making the tray object the first time) or removes it for a while.
  void ShowTrayIcon(BOOL show);
  // Applies the bits 0x20, 2, 4, 0x10, 8 in that order.
  void ApplyCommandLineFlags(int flags);
  void ApplyCommandLineFlag(int bit);
  // A device arrived (1) or left (0).
  void OnDeviceChange(int arrived);
  void OnHidButton(const std::u16string& key);
  // The next tick of timer 1234 asks the device again for every value the shown panels show.
  void RequestChangeCheck() { shown::NoteOutsideChange(); }
  BOOL OpenMixer();
  BOOL CloseMixer();
  BOOL RegisterAudioNotification();
  // Every top-level window owned by this one whose text holds "ASIO" is sent WM_CLOSE.
  void CloseAsioPanels();

  // The main handler when the dialog has one.
  IMainWindowHandler* MainHandler() const;
  CSystemTray* GetTray() const { return m_pSystemTray; }
  UINT GetTrayMessage() const { return m_TrayMessage; }
  HICON GetTrayIcon() const { return m_hTrayIcon; }
  BOOL IsHidePending() const { return m_bHidePending; }
  BOOL IsWelcomePending() const { return m_bWelcomePending; }
  BOOL IsFullScreen() const { return m_bFullScreen; }

 protected:
  void OnDestroy();
  // The main window neither hides nor quits on Escape: a text box being edited keeps its edit.
  void OnEscapeKey() override {}
  DECLARE_MESSAGE_MAP()

 private:
  // What the library's event thread may do with the dialog: post to its window (no UI state).
  class EventSink : public IDeviceEventSink {
   public:
    void Attach(CPanorelDlg* dialog) { window_ = dialog->m_hWnd; }
    void PostUniqueMessage(UINT message) override;
    void PostMessage(UINT message, WPARAM wParam) override;
    // Posts 1175 with the feature's row; the dialog's thread refreshes the panel.
    void RefreshDevicePanelIf(const std::u16string& feature) override;
    void RequestChangeCheck() override;

   private:
    std::atomic<HWND> window_{nullptr};
  };

  // Steps of the initialisation.
  void StartDeviceAccess();
  bool LoadMainWindow();
  void ShowFirstView();
  // Handlers of messages (true when the message was one of them).
  bool OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam);
  bool OnCommand(UINT id);
  void OnSystemMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnChangeCheckTimer();
  void OnMixerChange();
  void OnInstanceMessage(WPARAM flags);
  void OnAppBarNotify(WPARAM code, LPARAM lParam);
  void OnDeviceArrived();
  void OnDeviceRemoved();
  // The commands.
  void OnHideToTray();
  void OnMinimize();
  void OnWelcomeMsg();
  void OnRestore();
  void OnQuitRequest();
  void OnAppSetting();
  void OnQuit();

  HICON m_hAppIcon = nullptr;
  HICON m_hTrayIcon = nullptr;
  bool m_bOwnTrayIcon = false;  // loaded from the skin's file (else the shared resource)
  CSystemTray* m_pSystemTray = nullptr;  // owned
  UINT m_TrayMessage = 0;
  UINT m_MixerCount = 0;
  HMIXER m_hMixer = nullptr;
  MIXERCAPSW m_MixerCaps{};
  HDEVNOTIFY m_hDeviceNotify = nullptr;
  UINT_PTR m_nTimerId = 0;
  BOOL m_bWelcomePending = FALSE;
  BOOL m_bHidePending = FALSE;
  BOOL m_bFullScreen = FALSE;
  UINT m_WinmmDeviceChange = 0;
  EventSink m_EventSink;
};
