// The standard tooltip control: tools, the subclass that watches their windows, the delay timer,
// placing and painting the tip.

#include "mfc/afxcmn.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "gdiplus/layered.h"

namespace {

constexpr int kMarginX = 4;
constexpr int kMarginY = 2;
constexpr LONG kFallbackFontHeight = -12;
constexpr const char16_t* kFallbackFace = u"Tahoma";
// DT_NOPREFIX draws an ampersand as it stands instead of underlining the next letter. Show and
// OnPaint share these flags so that the measured and the painted text agree.
constexpr UINT kTextFormat = DT_SINGLELINE | DT_NOPREFIX;

// The windows a tooltip watches: their own procedure and the controls watching them.
struct Watched {
  WNDPROC previous = nullptr;
  std::vector<CToolTipCtrl*> watchers;
};
struct Watches {
  std::mutex lock;
  std::map<HWND, Watched> windows;
};
Watches& TheWatches() {
  static auto* watches = new Watches();
  return *watches;
}

bool HidesTip(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK: case WM_KEYDOWN: case WM_SYSKEYDOWN: case WM_MOUSEWHEEL:
      return true;
    default:
      return false;
  }
}

// The system's status font, or a plain 12-pixel face when the system cannot tell.
LOGFONTW StatusFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return metrics.lfStatusFont;
  LOGFONTW font{};
  font.lfHeight = kFallbackFontHeight;
  font.lfWeight = FW_NORMAL;
  std::copy_n(kFallbackFace, std::char_traits<char16_t>::length(kFallbackFace), font.lfFaceName);
  return font;
}

}  // namespace

// The procedure of a watched window: its tooltips see the message first, then the window gets it.
LRESULT ToolTipWatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Watched watched;
  {
    // The entry is copied under the lock, and the lock is released before the tooltips are called.
    // Hiding a tip can send messages to a watched window, which come back here and would block on
    // the same lock.
    std::lock_guard<std::mutex> guard(TheWatches().lock);
    const auto it = TheWatches().windows.find(window);
    if (it == TheWatches().windows.end()) return ::DefWindowProcW(window, message, wParam, lParam);
    watched = it->second;
    // WM_NCDESTROY is the last message a window gets. The entry goes now because the handle may be
    // reused later; the copy still supplies previous for the final call below.
    if (message == WM_NCDESTROY) {
      if (::GetWindowLongPtrW(window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&ToolTipWatchProc))
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watched.previous));
      TheWatches().windows.erase(it);
    }
  }
  for (CToolTipCtrl* tip : watched.watchers) {
    if (message == WM_NCDESTROY) std::erase_if(tip->tools_, [&](const auto& t) { return t.window == window; });
    else tip->OnWatchedMessage(window, message, lParam);
  }
  return ::CallWindowProcW(watched.previous, window, message, wParam, lParam);
}

IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

BEGIN_MESSAGE_MAP(CToolTipCtrl, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_MOUSEACTIVATE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CToolTipCtrl::~CToolTipCtrl() {
  // The window goes while the object is still a CToolTipCtrl, so OnDestroy is reached. In ~CWnd
  // the message map would already be that of the base class.
  if (m_hWnd != nullptr) DestroyWindow();
  std::vector<HWND> windows;
  for (const Tool& t : tools_) windows.push_back(t.window);
  for (HWND w : windows) StopWatching(w);
}

BOOL CToolTipCtrl::Create(CWnd* parent) {
  if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT, u"", WS_POPUP, RECT{0, 0, 0, 0}, parent)) return FALSE;
  const LOGFONTW font = StatusFont();
  font_.CreateFontIndirect(&font);
  return TRUE;
}

void CToolTipCtrl::Activate(BOOL activate) {
  active_ = activate != FALSE;
  if (!active_) Hide();
}

BOOL CToolTipCtrl::AddTool(CWnd* window, const std::u16string& text, const RECT* rect, UINT_PTR id) {
  if (window == nullptr || window->m_hWnd == nullptr) return FALSE;
  const HWND hwnd = window->m_hWnd;
  Tool tool{hwnd, id, rect != nullptr ? *rect : RECT{}, rect == nullptr, text};
  // Window and id together identify a tool. Adding the pair again replaces its text and area, and
  // the watch on the window is already in place.
  const auto it = std::find_if(tools_.begin(), tools_.end(), [&](const Tool& t) { return t.window == hwnd && t.id == id; });
  if (it != tools_.end()) {
    *it = tool;
    return TRUE;
  }
  tools_.push_back(tool);
  std::lock_guard<std::mutex> guard(TheWatches().lock);
  Watched& watched = TheWatches().windows[hwnd];
  // Only the first watch on a window swaps the procedure. Doing it again would store
  // ToolTipWatchProc as its own previous, and passing a message on would never end.
  if (watched.previous == nullptr)
    watched.previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ToolTipWatchProc)));
  if (std::find(watched.watchers.begin(), watched.watchers.end(), this) == watched.watchers.end())
    watched.watchers.push_back(this);
  return TRUE;
}

void CToolTipCtrl::DelTool(CWnd* window, UINT_PTR id) {
  if (window == nullptr) return;
  const HWND hwnd = window->m_hWnd;
  const auto removed = std::erase_if(tools_, [&](const Tool& t) { return t.window == hwnd && t.id == id; });
  if (removed == 0) return;
  // A tool still waiting for its delay can be left to OnTimer, which no longer finds it and clears
  // currentWindow_.
  if (hwnd == currentWindow_ && id == currentId_ && !pending_) {
    Hide();
    currentWindow_ = nullptr;
  }
  if (std::none_of(tools_.begin(), tools_.end(), [&](const Tool& t) { return t.window == hwnd; })) StopWatching(hwnd);
}

void CToolTipCtrl::StopWatching(HWND window) {
  std::lock_guard<std::mutex> guard(TheWatches().lock);
  const auto it = TheWatches().windows.find(window);
  if (it == TheWatches().windows.end()) return;
  std::erase(it->second.watchers, this);
  if (!it->second.watchers.empty()) return;
  // Another procedure put over ours keeps calling ours, which then only passes messages on.
  if (::GetWindowLongPtrW(window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&ToolTipWatchProc)) return;
  ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.previous));
  TheWatches().windows.erase(it);
}

// The pointer leads into tools_ and is good only until the list changes, which is why the current
// tool is remembered by window and id.
const CToolTipCtrl::Tool* CToolTipCtrl::FindTool(HWND window, UINT_PTR id) const {
  const auto it = std::find_if(tools_.begin(), tools_.end(), [&](const Tool& t) { return t.window == window && t.id == id; });
  return it != tools_.end() ? &*it : nullptr;
}

// Where areas overlap, the tool added first wins. PtInRect leaves out the right and bottom edges:
// an area from 0 to 10 contains 9 but not 10.
const CToolTipCtrl::Tool* CToolTipCtrl::ToolAt(HWND window, POINT client) const {
  for (const Tool& t : tools_) {
    if (t.window != window) continue;
    RECT area = t.rect;
    if (t.wholeClient) ::GetClientRect(window, &area);
    if (::PtInRect(&area, client)) return &t;
  }
  return nullptr;
}

void CToolTipCtrl::OnWatchedMessage(HWND window, UINT message, LPARAM lParam) {
  if (m_hWnd == nullptr) return;
  if (HidesTip(message)) {
    Hide();  // the tool stays current: it shows again only after the pointer was elsewhere
    return;
  }
  if (message == WM_MOUSELEAVE) {
    Hide();
    currentWindow_ = nullptr;
    return;
  }
  if (message != WM_MOUSEMOVE || !active_) return;
  const Tool* tool = ToolAt(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  if (tool == nullptr) {
    Hide();
    currentWindow_ = nullptr;
    return;
  }
  // Further moves within the same tool do not restart the timer, so the delay counts from entering
  // the tool.
  if (tool->window == currentWindow_ && tool->id == currentId_) return;
  // Hide clears pending_ and kills the timer, so it has to come before both are set for the new
  // tool.
  Hide();
  currentWindow_ = tool->window;
  currentId_ = tool->id;
  pending_ = true;
  SetTimer(kDelayTimer, kInitialDelayMs, nullptr);
}

void CToolTipCtrl::OnTimer(UINT_PTR id) {
  if (id != kDelayTimer) return;
  KillTimer(kDelayTimer);
  // KillTimer does not take back a WM_TIMER already queued, so one can still arrive after Hide.
  // pending_ is false then and the message is ignored.
  if (!pending_) return;
  pending_ = false;
  const Tool* tool = FindTool(currentWindow_, currentId_);
  POINT cursor;
  ::GetCursorPos(&cursor);
  POINT client = cursor;
  // The pointer may have left during the delay, so the tip appears only if the cursor is still
  // over the same tool. Clearing currentWindow_ lets the next move start a new delay.
  if (tool == nullptr || !::ScreenToClient(tool->window, &client) || ToolAt(tool->window, client) != tool) {
    currentWindow_ = nullptr;
    return;
  }
  if (active_ && !tool->text.empty()) Show(*tool);
}

void CToolTipCtrl::Show(const Tool& tool) {
  shown_ = tool.text;
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CFont* previous = dc.SelectObject(&font_);
  RECT text{0, 0, 0, 0};
  // DT_CALCRECT draws nothing and only sets text to the needed size. A text of 50 by 14 gives a
  // window of 58 by 18 once the margins are added.
  dc.DrawText(shown_, &text, kTextFormat | DT_CALCRECT);
  dc.SelectObject(previous);
  const int width = text.right - text.left + 2 * kMarginX;
  const int height = text.bottom - text.top + 2 * kMarginY;
  POINT at;
  ::GetCursorPos(&at);
  at.y += kPointerOffsetY;
  const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
  // The lower bound is applied last. On a screen 1920 wide, a tip of width 58 at x 1900 moves to
  // 1862, and one wider than the screen starts at 0.
  at.x = std::max(0, std::min<int>(at.x, screenWidth - width));
  at.y = std::max(0, std::min<int>(at.y, screenHeight - height));
  SetWindowPos(nullptr, at.x, at.y, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
  Invalidate();
}

void CToolTipCtrl::Hide() {
  // Cleared before the window check, so hiding also works on a tooltip that has no window yet.
  pending_ = false;
  if (m_hWnd == nullptr) return;
  KillTimer(kDelayTimer);
  if (IsWindowVisible()) ShowWindow(SW_HIDE);
}

void CToolTipCtrl::OnPaint() {
  PAINTSTRUCT paint;
  CDC* dc = CDC::FromHandle(::BeginPaint(m_hWnd, &paint));
  if (dc != nullptr) {
    RECT client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, ::GetSysColor(COLOR_INFOBK));
    CBrush frame(RGB(0, 0, 0));
    dc->FrameRect(&client, &frame);
    CFont* previous = dc->SelectObject(&font_);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(::GetSysColor(COLOR_INFOTEXT));
    // Taking the margins off again leaves the area Show measured: 58 by 18 becomes 50 by 14.
    RECT text{client.left + kMarginX, client.top + kMarginY, client.right - kMarginX, client.bottom - kMarginY};
    dc->DrawText(shown_, &text, kTextFormat);
    dc->SelectObject(previous);
  }
  ::EndPaint(m_hWnd, &paint);
}

void CToolTipCtrl::OnDestroy() {
  KillTimer(kDelayTimer);
  Default();
}
