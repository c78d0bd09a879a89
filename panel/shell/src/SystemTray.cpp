// The notification-area icon, its popup and menu, and finding the icon on the taskbar.

#include "shell/SystemTray.h"

#include <algorithm>
#include <array>
#include <vector>
#include <utility>

#include "Internal.h"
#include "app/PanorelApp.h"
#include "framework/DriverInstance.h"
#include "framework/HandlerFactory.h"
#include "shell/ShellMessages.h"
#include "skin/SkinMenu.h"
#include "win32/oleacc.h"
#include "win32/system.h"

namespace {

// From the pager to the icons' toolbar: its client, the toolbar's window object, its client.
constexpr std::array<LONG, 3> kPagerPath = {3, 0, 3};
// Without a pager the search starts at the toolbar's own window object, so one step reaches its
// client. Positions count from 0: 3 is the fourth child.
constexpr std::array<LONG, 1> kToolbarPath = {3};
constexpr int kPopupGap = 2;  // between the popup and the icon
constexpr DWORD kFirstTrayVersion = 4;
constexpr const char16_t* kTrayHandlerName = u"SystemTray";
constexpr const char16_t* kClickPopupMarkup = u"SystemTrayLClick";
constexpr const char16_t* kTrayMenuMarkup = u"SystemTrayRClick";
constexpr const char16_t* kAsioItem = u"ASIO";

// These units open a surrogate pair and mean nothing without the unit that follows.
bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// The child at `index` as an accessible object of its own, or null.
IAccessible* AccessibleChild(IAccessible* object, LONG index) {
  LONG count = 0;
  if (FAILED(object->get_accChildCount(&count)) || index >= count) return nullptr;
  std::vector<VARIANT> children(static_cast<size_t>(count));
  LONG obtained = 0;
  // Fewer children than counted may come back without an error, so the index is checked against
  // the number obtained too. Those obtained are cleared on both ways out.
  if (FAILED(AccessibleChildren(object, 0, count, children.data(), &obtained)) || index >= obtained) {
    for (LONG i = 0; i < obtained; ++i) VariantClear(&children[static_cast<size_t>(i)]);
    return nullptr;
  }
  IDispatch* dispatch = nullptr;
  VARIANT& child = children[static_cast<size_t>(index)];
  // A child given as a number has to be turned into an object by its parent, which may have none
  // for it; the result is then null.
  if (child.vt == VT_I4) object->get_accChild(child, &dispatch);
  else if (child.vt == VT_DISPATCH && child.pdispVal != nullptr) (dispatch = child.pdispVal)->AddRef();
  for (LONG i = 0; i < obtained; ++i) VariantClear(&children[static_cast<size_t>(i)]);
  IAccessible* accessible = nullptr;
  if (dispatch != nullptr) {
    // The reference obtained here passes to the caller, who must release it.
    dispatch->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&accessible));
    dispatch->Release();
  }
  return accessible;
}

// Down the positions from `start` (kept by the caller); intermediate objects are released. Null when
// a position is not below its object's child count or an object is missing.
template <size_t N>
IAccessible* AccessibleDescendant(IAccessible* start, const std::array<LONG, N>& positions) {
  IAccessible* current = start;
  for (LONG position : positions) {
    if (current == nullptr) return nullptr;
    LONG count = 0;
    // If the count cannot be read, this step is skipped and the same object is used for the next
    // position.
    if (FAILED(current->get_accChildCount(&count))) continue;
    IAccessible* next = position < count ? AccessibleChild(current, position) : nullptr;
    if (current != start) current->Release();
    current = next;
    if (current == nullptr) return nullptr;
  }
  return current;
}

// The child named `title` among the object's children 1..count: its screen rectangle.
bool FindNamedChild(IAccessible* object, const std::u16string& title, RECT* rect) {
  LONG count = 0;
  if (FAILED(object->get_accChildCount(&count))) return false;
  // Child ids start at 1, since 0 means the object itself.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT child{};
    child.vt = VT_I4;
    child.lVal = i;
    BSTR name = nullptr;
    // The name must match in full; a name that merely contains the title is passed over.
    const bool match = SUCCEEDED(object->get_accName(child, &name)) && name != nullptr && title == name;
    SysFreeString(name);
    if (!match) continue;
    LONG left = 0, top = 0, width = 0, height = 0;
    object->accLocation(&left, &top, &width, &height, child);
    *rect = RECT{left, top, left + width, top + height};
    return true;
  }
  return false;
}

// The taskbar's edge from its rectangle and the screen's size.
int EdgeOf(const RECT& bar) {
  // On a 1920 by 1080 screen a bar from (0, 1040) to (1920, 1080) is not left, as 1920 is not
  // below 960, and not top, as 1040 is not below 540; both 1040 and 1080 exceed 540, so it is at
  // the bottom. Whatever fits none of the tests counts as right.
  const int halfWidth = GetSystemMetrics(SM_CXSCREEN) / 2;
  const int halfHeight = GetSystemMetrics(SM_CYSCREEN) / 2;
  if (bar.left < halfWidth && bar.right < halfWidth) return wshell::kLeft;
  if (bar.top < halfHeight && bar.bottom < halfHeight) return wshell::kTop;
  if (bar.top > halfHeight && bar.bottom > halfHeight) return wshell::kBottom;
  return wshell::kRight;
}

// The taskbar's window rectangle; false when there is no taskbar.
bool TaskbarRect(RECT* bar) {
  HWND taskbar = FindWindowW(u"Shell_TrayWnd", nullptr);
  // An empty rectangle counts as no taskbar.
  return taskbar != nullptr && ::GetWindowRect(taskbar, bar) && !::IsRectEmpty(bar);
}

std::u16string AppTitle() {
  const CPanorelApp* app = GetPanorelApp();
  return app != nullptr ? app->GetTitle() : CPanorelApp::kDefaultTitle;
}

}  // namespace

// A tip of up to kTrayTipUnits units is returned unchanged; a longer one loses its end, and one
// unit more if the cut would split a surrogate pair.
std::u16string CutTrayTip(const std::u16string& tip) {
  if (tip.size() <= kTrayTipUnits) return tip;
  size_t length = kTrayTipUnits;
  if (IsHighSurrogate(tip[length - 1])) --length;  // its low half would be cut off
  return tip.substr(0, length);
}

const CRuntimeClass CSystemTray::classCSystemTray = {"CSystemTray", static_cast<int>(sizeof(CSystemTray)),
                                                     RUNTIME_CLASS(CWnd), nullptr};
const CRuntimeClass* CSystemTray::GetRuntimeClass() const { return &classCSystemTray; }

BEGIN_MESSAGE_MAP(CSystemTray, CWnd)
ON_WM_DESTROY()
ON_WM_TIMER()
END_MESSAGE_MAP()

CSystemTray::CSystemTray() = default;

// The icon is removed while its window still exists. If OnDestroy has already closed the popups,
// the last two calls find null and do nothing.
CSystemTray::~CSystemTray() {
  RemoveTrayIcon();
  if (m_hWnd != nullptr) DestroyWindow();
  CloseClickPopup();
  CloseTrayMenu();
}

BOOL CSystemTray::CreateTrayIcon(CWnd* parent, UINT callbackMessage, const std::u16string& tip, HICON icon, UINT id) {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExW(&version);
  m_bIconExists = FALSE;
  if (version.dwMajorVersion < kFirstTrayVersion) return FALSE;
  // This window is never shown; it receives the icon's messages and the click timer.
  if (m_hWnd == nullptr && !CreateEx(0, u"", WS_POPUP, RECT{0, 0, 10, 10}, nullptr)) return FALSE;
  m_IconData = NOTIFYICONDATAW{};
  m_IconData.cbSize = sizeof m_IconData;
  m_IconData.hWnd = parent != nullptr && parent->m_hWnd != nullptr ? parent->m_hWnd : m_hWnd;
  m_IconData.uID = id;
  m_IconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  m_IconData.uCallbackMessage = callbackMessage;
  m_IconData.hIcon = icon;
  const std::u16string cut = CutTrayTip(tip);
  // The structure was zeroed above, so the shortened text is followed by zeros.
  std::copy(cut.begin(), cut.end(), m_IconData.szTip);
  m_bIconExists = Shell_NotifyIconW(NIM_ADD, &m_IconData);
  return m_bIconExists;
}

void CSystemTray::RemoveTrayIcon() {
  if (!m_bIconExists) return;
  // The shell finds the icon to delete by its window and id, so no flags are needed.
  m_IconData.uFlags = 0;
  Shell_NotifyIconW(NIM_DELETE, &m_IconData);
  m_bIconExists = FALSE;
}

// Takes the icon off the taskbar but keeps m_IconData and m_bIconExists, so that RestoreTrayIcon
// can add the same icon again.
void CSystemTray::HideTrayIcon() {
  if (!m_bIconExists || m_bIconHidden) return;
  m_IconData.uFlags = NIF_ICON;
  Shell_NotifyIconW(NIM_DELETE, &m_IconData);
  m_bIconHidden = TRUE;
}

void CSystemTray::RestoreTrayIcon() {
  if (!m_bIconExists || !m_bIconHidden) return;
  m_IconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  Shell_NotifyIconW(NIM_ADD, &m_IconData);
  m_bIconHidden = FALSE;
}

LRESULT CSystemTray::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NULL is message 0 and would match a callback id that has not been set, hence the second
  // test.
  if (message == m_IconData.uCallbackMessage && message != 0) return OnIconNotify(wParam, lParam);
  if (message == shellmsg::kCloseTrayPopups) DestroyPopupWindows();
  return CWnd::WindowProc(message, wParam, lParam);
}

void CSystemTray::DestroyPopupWindows() {
  // The windows go now (their handlers are released with them); the objects at the next click.
  if (m_pClickPopup != nullptr && m_pClickPopup->m_hWnd != nullptr) m_pClickPopup->CDialog::DestroyWindow();
  if (m_pTrayMenu != nullptr && m_pTrayMenu->m_hWnd != nullptr) m_pTrayMenu->CDialog::DestroyWindow();
}

// Used when the timer fires and when a double click or a right press overrides the single click.
void CSystemTray::StopClickTimer() {
  if (m_nClickTimer == 0) return;
  KillTimer(shellmsg::kTrayClickTimer);
  m_nClickTimer = 0;
}

LRESULT CSystemTray::OnIconNotify(WPARAM wParam, LPARAM lParam) {
  // wParam carries the icon's id and lParam the mouse message.
  if (wParam != m_IconData.uID) return 0;
  // Handling a click can pump messages, as the menu does; notifications that arrive meanwhile are
  // swallowed.
  if (m_bBusy) return 1;
  m_bBusy = TRUE;
  switch (LOWORD(static_cast<DWORD_PTR>(lParam))) {
    case WM_LBUTTONDOWN: m_bLeftButtonDown = TRUE; break;
    case WM_LBUTTONUP:
      // A double click arrives as down, up, double click, up. The first up clears the mark, so the
      // last one starts no new timer.
      if (!m_bLeftButtonDown) break;
      m_bLeftButtonDown = FALSE;
      LocateTrayIcon(&m_rcIcon, &m_nTaskbarEdge);
      // The popup waits for kTrayClickMs, so that a double click can still cancel it and restore
      // the window instead.
      m_nClickTimer = SetTimer(shellmsg::kTrayClickTimer, shellmsg::kTrayClickMs, nullptr);
      break;
    case WM_LBUTTONDBLCLK:
      StopClickTimer();
      if (CWnd* main = AfxGetApp() != nullptr ? AfxGetApp()->m_pMainWnd : nullptr) {
        // Sent, so the window has been restored before it is brought to the front.
        main->SendMessage(WM_COMMAND, shellmsg::kRestore, 0);
        main->SetForegroundWindow();
      }
      break;
    case WM_RBUTTONDOWN: StopClickTimer(); break;
    case WM_RBUTTONUP: OpenTrayMenu(); break;
    default: break;
  }
  m_bBusy = FALSE;
  return 1;
}

void CSystemTray::OnTimer(UINT_PTR id) {
  if (id != shellmsg::kTrayClickTimer) return;
  // A window timer repeats until it is killed; stopping it gives one popup per click.
  StopClickTimer();
  OpenClickPopup();
}

void CSystemTray::OpenClickPopup() {
  // The previous popup object goes here, even if its window was destroyed earlier.
  CloseClickPopup();
  m_pClickPopup = new CxSkinDialog();
  IHandler* handler = CreateHandler(kTrayHandlerName);
  if (handler != nullptr) {
    handler->SetPanel(static_cast<CLayerDialog*>(m_pClickPopup));
    m_pClickPopup->m_pEventSink = handler;
  }
  m_pClickPopup->SetAutoHide(TRUE);
  m_pClickPopup->m_bDraggable = FALSE;
  CWnd* main = AfxGetApp() != nullptr ? AfxGetApp()->m_pMainWnd : nullptr;
  // The window must exist before the markup is loaded into it. If either step fails, the
  // half-built popup is removed.
  if (!m_pClickPopup->CDialog::Create(IDD_SKIN_DIALOG, main) ||
      !shell_detail::LoadMarkupWindow(*m_pClickPopup, kClickPopupMarkup)) {
    CloseClickPopup();
    return;
  }
  if (m_pClickPopup->m_pEventSink != nullptr) m_pClickPopup->m_pEventSink->Refresh();
  else shell_detail::BuildFrameWithoutHandler(*m_pClickPopup);
  PlaceClickPopup();
}

void CSystemTray::PlaceClickPopup() {
  if (m_pClickPopup == nullptr || m_pClickPopup->m_hWnd == nullptr) return;
  RECT popup;
  m_pClickPopup->GetWindowRect(&popup);
  const int width = popup.right - popup.left, height = popup.bottom - popup.top;
  // At the icon, and clear of the taskbar the icon lies in (the taskbar stays on top of it): beyond the
  // bar's inner edge where the icon's own edge lies inside the bar.
  RECT bar{};
  const bool hasBar = TaskbarRect(&bar);
  // With an icon from 1800 to 1824 and a popup 300 wide, left is 1812 - 150 = 1662. With the
  // icon's top at 1050, the bar's top at 1040 and a height of 200, a bottom bar gives 1040 - 2 -
  // 200 = 838, so the popup clears the bar, not just the icon.
  int left = (m_rcIcon.left + m_rcIcon.right) / 2 - width / 2;
  int top = m_rcIcon.top - kPopupGap - height;
  if (m_nTaskbarEdge == wshell::kTop) top = std::max(m_rcIcon.bottom, hasBar ? bar.bottom : m_rcIcon.bottom) + kPopupGap;
  else if (m_nTaskbarEdge == wshell::kBottom && hasBar) top = std::min(m_rcIcon.top, bar.top) - kPopupGap - height;
  else if (m_nTaskbarEdge == wshell::kLeft && hasBar) left = std::max(left, bar.right + kPopupGap);
  else if (m_nTaskbarEdge == wshell::kRight && hasBar) left = std::min(left, bar.left - kPopupGap - width);
  // Held on the screen sideways only: with a top taskbar it may still leave the screen at the bottom.
  if (left < 0) left = 1;
  else if (left + width > GetSystemMetrics(SM_CXSCREEN)) left = GetSystemMetrics(SM_CXSCREEN) - 1 - width;
  // Moved before it is shown, so it does not flash at another place; the zero sizes are ignored
  // because of SWP_NOSIZE.
  m_pClickPopup->SetWindowPos(nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
  m_pClickPopup->CWnd::ShowWindow(SW_SHOW);
}

void CSystemTray::OpenTrayMenu() {
  CloseTrayMenu();
  auto* main = AfxGetApp() != nullptr ? dynamic_cast<CxSkinDialog*>(AfxGetApp()->m_pMainWnd) : nullptr;
  m_pTrayMenu = new CxSkinMenu();
  if (IHandler* handler = CreateHandler(kTrayHandlerName)) {
    // The handler's panel is the main dialog, not the menu, unlike the click popup's handler,
    // which gets its own window.
    handler->SetPanel(main != nullptr ? static_cast<CLayerDialog*>(main) : nullptr);
    m_pTrayMenu->m_pEventSink = handler;
  }
  m_pTrayMenu->SetAutoHide(TRUE);
  m_pTrayMenu->SetOwner(main);
  // Without a main dialog of the expected class no menu opens, and what was made so far is
  // deleted.
  if (main == nullptr || !shell_detail::LoadMarkupWindow(*m_pTrayMenu, kTrayMenuMarkup) ||
      !static_cast<IxSkinObject*>(m_pTrayMenu)->Create()) {
    CloseTrayMenu();
    return;
  }
  m_pTrayMenu->SetName(kTrayMenuMarkup);
  DropAsioItem();
  if (LocateTrayIcon(&m_rcIcon, &m_nTaskbarEdge)) {
    // Only a top taskbar opens the menu downwards; for the other three edges it opens above the
    // icon.
    const bool top = m_nTaskbarEdge == wshell::kTop;
    m_pTrayMenu->SetTrackingAlign(top ? kMenuAlignBelow : kMenuAlignAbove);
    m_pTrayMenu->TrackPopup((m_rcIcon.left + m_rcIcon.right) / 2, top ? m_rcIcon.bottom : m_rcIcon.top);
  } else {
    // Used when the notification area's toolbar cannot be reached; the menu then opens at the
    // cursor.
    POINT cursor;
    GetCursorPos(&cursor);
    m_pTrayMenu->TrackPopup(cursor.x, cursor.y);
  }
}

// Without a driver, ASIO counts as not supported and the item goes. Returning right after the
// removal also avoids walking on with shifted indexes.
void CSystemTray::DropAsioItem() {
  CDriverInstance* driver = PeekDriverInstance();
  if (m_pTrayMenu == nullptr || (driver != nullptr && driver->IsAsioSupported())) return;
  for (int index = 0; index < m_pTrayMenu->ItemCount(); ++index) {
    IxSkinMenuItem* item = m_pTrayMenu->GetItem(index);
    if (item != nullptr && item->GetName() == kAsioItem) {
      m_pTrayMenu->RemoveItem(index);  // the first only
      return;
    }
  }
}

void CSystemTray::CloseClickPopup() {
  // The member is cleared first, so code that runs during the destruction finds no popup. The
  // window goes before the object that serves it.
  CxSkinDialog* popup = std::exchange(m_pClickPopup, nullptr);
  if (popup == nullptr) return;
  if (popup->m_hWnd != nullptr) popup->CDialog::DestroyWindow();
  delete popup;
}

void CSystemTray::CloseTrayMenu() {
  CxSkinMenu* menu = std::exchange(m_pTrayMenu, nullptr);
  if (menu == nullptr) return;
  if (menu->m_hWnd != nullptr) menu->CDialog::DestroyWindow();
  delete menu;
}

// Posted, so the popups are destroyed from this window's own queue and not inside the caller's
// message.
void CSystemTray::ClosePopups() { PostMessage(shellmsg::kCloseTrayPopups); }

void CSystemTray::RefreshClickPopup() {
  if (m_pClickPopup != nullptr && m_pClickPopup->m_pEventSink != nullptr) m_pClickPopup->m_pEventSink->Refresh();
}

// FALSE means that the taskbar or its toolbar could not be reached, and leaves both results
// unwritten. TRUE does not prove that the icon was found: the rectangle may stand for the cursor's
// place.
BOOL CSystemTray::LocateTrayIcon(RECT* rect, int* edge) {
  HWND taskbar = FindWindowW(u"Shell_TrayWnd", nullptr);
  if (taskbar == nullptr) return FALSE;
  RECT bar;
  ::GetWindowRect(taskbar, &bar);
  HWND area = FindWindowExW(taskbar, nullptr, u"TrayNotifyWnd", u"");
  if (area == nullptr) return FALSE;
  HWND pager = FindWindowExW(area, nullptr, u"SysPager", u"");
  HWND holder = pager != nullptr ? pager : FindWindowExW(area, nullptr, u"ToolbarWindow32", u"");
  if (holder == nullptr) return FALSE;
  IAccessible* window = nullptr;
  if (FAILED(AccessibleObjectFromWindow(holder, OBJID_WINDOW, IID_IAccessible, reinterpret_cast<void**>(&window))) ||
      window == nullptr)
    return FALSE;
  IAccessible* toolbar = pager != nullptr ? AccessibleDescendant(window, kPagerPath) : AccessibleDescendant(window, kToolbarPath);
  // The icon is recognised by its accessible name, which must equal the application's title.
  const bool found = toolbar != nullptr && FindNamedChild(toolbar, AppTitle(), rect);
  // The descent returns its start if no step could read a child count; that object is released
  // once, by the next line.
  if (toolbar != nullptr && toolbar != window) toolbar->Release();
  window->Release();
  if (toolbar == nullptr) return FALSE;
  if (!found) {
    // A 2 by 2 rectangle at the cursor stands in for an icon that was not found by name.
    POINT cursor;
    GetCursorPos(&cursor);
    *rect = RECT{cursor.x, cursor.y - 1, cursor.x + 2, cursor.y + 1};
  }
  *edge = EdgeOf(bar);
  return TRUE;
}

// The popups are closed along with this window, whichever way it is destroyed.
void CSystemTray::OnDestroy() {
  CloseTrayMenu();
  CloseClickPopup();
  Default();
}
