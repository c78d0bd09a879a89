// The slider's value tip: creation with the status font, text and anchor, showing, hiding, painting.

#include "skin/IntelliTip.h"

#include <algorithm>

#include "gdiplus/layered.h"
#include "skin/DrawingHelpers.h"
#include "skin/SkinCtrl.h"

namespace {

constexpr LONG kFallbackFontHeight = 15;
constexpr LONG kFallbackFontWeight = 500;
constexpr UINT kTextFormat = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX;

// The system's status-bar font; 15 pixels, weight 500 and the controls' default face when the system
// cannot tell.
LOGFONTW StatusFont() {
  // The structure's size must be filled in before the call, since the system uses it to tell which
  // layout it was given.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return metrics.lfStatusFont;
  LOGFONTW font{};
  font.lfHeight = kFallbackFontHeight;
  font.lfWeight = kFallbackFontWeight;
  const std::u16string& face = DefaultFontName();
  // At most 31 characters are copied; the zeroed structure supplies the terminator.
  std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1), font.lfFaceName);
  return font;
}

}  // namespace

BEGIN_MESSAGE_MAP(CIntelliTip, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
END_MESSAGE_MAP()

CIntelliTip::~CIntelliTip() {
  // Destroyed here, while the object is still a CIntelliTip, so that OnDestroy runs and gives back
  // the DC.
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CIntelliTip::Create(CWnd* parent) {
  m_pParent = parent;
  // The window starts hidden and empty; SetText works out its size and Place applies it.
  return CreateEx(WS_EX_TOOLWINDOW, u"", WS_POPUP | WS_CLIPSIBLINGS, RECT{0, 0, 0, 0}, parent);
}

int CIntelliTip::OnCreate(CREATESTRUCTW*) {
  const LOGFONTW font = StatusFont();
  m_font.CreateFontIndirect(&font);
  // The DC is held as long as the window lives, so that SetText can measure at any time.
  m_dc.Attach(::GetDC(m_hWnd));
  return 0;
}

void CIntelliTip::OnDestroy() {
  KillTimer(kHideTimer);
  // Detached first, so that the wrapper no longer owns a handle that ReleaseDC gives back.
  if (m_dc.GetSafeHdc() != nullptr) ::ReleaseDC(m_hWnd, m_dc.Detach());
  Default();
}

void CIntelliTip::Place(UINT flags) {
  // The anchor is the tip's top right corner: with x = 200 and a width of 50 the window starts at
  // 150.
  SetWindowPos(nullptr, m_ptAnchor.x - m_size.cx, m_ptAnchor.y, m_size.cx, m_size.cy, flags);
}

void CIntelliTip::SetText(const std::u16string& text) {
  if (text == m_strText) return;
  m_strText = text;
  SIZE extent{0, 0};
  if (m_dc.GetSafeHdc() != nullptr) {
    // Text is measured with the font selected in the DC, so this must be the one OnEraseBkgnd
    // draws with.
    CFont* previous = m_dc.SelectObject(&m_font);
    ::GetTextExtentPoint32W(m_dc.GetSafeHdc(), text.c_str(), static_cast<int>(text.size()), &extent);
    m_dc.SelectObject(previous);
  }
  m_size = SIZE{extent.cx + kPadding.cx, extent.cy + kPadding.cy};
  // A hidden tip is not moved; the next Show places it with the stored size and anchor.
  if (m_hWnd != nullptr && IsWindowVisible()) Place(SWP_NOZORDER | SWP_NOACTIVATE);
}

void CIntelliTip::SetAnchor(POINT anchor) {
  if (anchor.x == m_ptAnchor.x && anchor.y == m_ptAnchor.y) return;
  m_ptAnchor = anchor;
  if (m_hWnd != nullptr && IsWindowVisible()) Place(SWP_NOZORDER | SWP_NOACTIVATE);
}

void CIntelliTip::Show() {
  if (m_hWnd == nullptr) return;
  if (IsWindowVisible()) Invalidate();
  else Place(SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Invalidate();
  // Setting a timer that is already running restarts it, so each Show gives the full time again.
  SetTimer(kHideTimer, kShownMs, nullptr);
}

void CIntelliTip::Hide() {
  if (m_hWnd == nullptr) return;
  SetWindowPos(nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
}

void CIntelliTip::OnTimer(UINT_PTR id) {
  if (id != kHideTimer) return;
  KillTimer(kHideTimer);
  Hide();
}

// Painting validates; the drawing happens on the erase the paint asks for, as the tip's class has no
// background brush.
void CIntelliTip::OnPaint() {
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  if (dc != nullptr) SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  ::EndPaint(m_hWnd, &paint);
}

BOOL CIntelliTip::OnEraseBkgnd(CDC* dc) {
  RECT client;
  GetClientRect(&client);
  CMemDC buffer(dc, &client);
  buffer.FillSolidRect(&client, ::GetSysColor(COLOR_INFOBK));
  CBrush black(RGB(0, 0, 0));
  // The frame goes on the full rectangle, before it is shrunk to the text area.
  buffer.FrameRect(&client, &black);
  ::InflateRect(&client, -kInset.cx, -kInset.cy);
  CFont* previous = buffer.SelectObject(&m_font);
  buffer.SetBkMode(TRANSPARENT);
  buffer.SetTextColor(::GetSysColor(COLOR_INFOTEXT));
  buffer.DrawText(m_strText, &client, kTextFormat);
  buffer.SelectObject(previous);
  return TRUE;
}
