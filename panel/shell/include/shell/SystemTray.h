#pragma once
// CSystemTray: the program's icon in the notification area and the mouse on it. A hidden 10 x 10
// window receives the icon's callback message: a double click restores the main window, a left
// click opens the left-click popup ("SystemTrayLClick") after 300 ms unless a second click or a right
// press comes first, a right click opens the tray menu ("SystemTrayRClick"). Both are served by a
// "SystemTray" handler and placed at the icon, which is found through the accessible objects of the
// taskbar's notification area (the cursor when it cannot be).
//
// The popup and the menu belong to the tray object; message 1136 destroys their windows (the
// objects go at the next click or with the tray object), so a torn-down popup hears nothing more.

#include <string>

#include "mfc/afxwnd.h"
#include "win32/shell.h"

class CxSkinDialog;

// The icon's id in the notification area.
inline constexpr UINT kTrayIconId = 484;
// The tip's length at most (its buffer's 128 units with the terminator).
inline constexpr size_t kTrayTipUnits = 127;

// The tip as the icon data holds it: at most 127 units, a surrogate pair never split.
std::u16string CutTrayTip(const std::u16string& tip);

class CSystemTray : public CWnd {
 public:
  static const CRuntimeClass classCSystemTray;
  const CRuntimeClass* GetRuntimeClass() const override;

  CSystemTray();
  // Removes the icon and destroys the window.
  ~CSystemTray() override;

  // Creates the hidden window and adds the icon (the parent's window gets the callbacks when given,
  // else the tray object's own); TRUE when the icon exists.
  BOOL CreateTrayIcon(CWnd* parent, UINT callbackMessage, const std::u16string& tip, HICON icon, UINT id);
  void RemoveTrayIcon();
  // Removes the icon for a while (it still exists), and adds it again.
  void HideTrayIcon();
  void RestoreTrayIcon();
  // The mouse on the icon (lParam the mouse message): 0 for another id, else 1.
  virtual LRESULT OnIconNotify(WPARAM wParam, LPARAM lParam);
  // Posts 1136 to the tray window: the popup's and the menu's windows are destroyed.
  void ClosePopups();
  // The left-click popup's handler refreshed, when there is a popup with a handler.
  void RefreshClickPopup();
  // The icon's screen rectangle (the cursor's 2 x 2 square when the icon is not found) and the
  // taskbar's edge (0 left, 1 top, 2 bottom, 3 right); FALSE when the notification area is missing.
  BOOL LocateTrayIcon(RECT* rect, int* edge);
  void CloseClickPopup();
  void CloseTrayMenu();

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  BOOL IconExists() const { return m_bIconExists; }
  BOOL IconHidden() const { return m_bIconHidden; }
  const NOTIFYICONDATAW& IconData() const { return m_IconData; }
  CxSkinDialog* ClickPopup() const { return m_pClickPopup; }
  const RECT& IconRect() const { return m_rcIcon; }
  int TaskbarEdge() const { return m_nTaskbarEdge; }

 protected:
  void OnDestroy();
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  void StopClickTimer();
  // The left-click popup made anew, loaded, refreshed and placed at the icon.
  void OpenClickPopup();
  void PlaceClickPopup();
  // The right-click menu made anew and opened at the icon.
  void OpenTrayMenu();
  // The 1136 tear-down: the windows go, the objects stay until replaced.
  void DestroyPopupWindows();

  BOOL m_bIconExists = FALSE;
  BOOL m_bIconHidden = FALSE;
  NOTIFYICONDATAW m_IconData{};
  UINT_PTR m_nClickTimer = 0;
  BOOL m_bLeftButtonDown = FALSE;
  CxSkinDialog* m_pClickPopup = nullptr;  // owned
  BOOL m_bBusy = FALSE;
  RECT m_rcIcon{0, 0, 0, 0};
  int m_nTaskbarEdge = wshell::kRight;
};
