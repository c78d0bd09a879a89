// The skinned dialog's tooltip: tools, the pointer relay, the two timers, measuring, placing, painting.

#include "skin/SkinToolTip.h"

#include <algorithm>
#include <cstring>

#include "gdiplus/layered.h"
#include "skin/LayerWnd.h"
#include "skin/SkinCtrl.h"

namespace {

constexpr int kInitialSize = 10;
constexpr LONG kFallbackFontHeight = 15;
constexpr LONG kFallbackFontWeight = 500;
constexpr const char16_t* kTwoSpaces = u"  ";

// Tells which messages close the tip: keyboard input and mouse presses. WM_LBUTTONDOWN is missing
// because RelayEvent handles it apart, as that click may be on the tip itself.
bool IsHidingMessage(UINT message) {
  if (message >= WM_KEYFIRST && message <= WM_UNICHAR) return true;
  switch (message) {
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: case WM_NCLBUTTONDOWN: case WM_NCLBUTTONDBLCLK: case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK: case WM_NCMBUTTONDOWN: case WM_NCMBUTTONDBLCLK:
      return true;
    default:
      return false;
  }
}

// The system message font; 15 pixels, weight 500 and the controls' default face when the system
// cannot tell.
LOGFONTW SystemMessageFont() {
  NONCLIENTMETRICSW metrics{};
  // Windows reads the structure's size to know its layout, so it must be set before the call.
  metrics.cbSize = sizeof metrics;
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return metrics.lfMessageFont;
  LOGFONTW font{};
  font.lfHeight = kFallbackFontHeight;
  font.lfWeight = kFallbackFontWeight;
  const std::u16string& face = DefaultFontName();
  // At most 31 characters are copied; the zeroed structure supplies the closing NUL.
  std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1), font.lfFaceName);
  return font;
}

bool SameFont(const LOGFONTW& a, const LOGFONTW& b) {
  return a.lfHeight == b.lfHeight && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
         a.lfCharSet == b.lfCharSet && std::u16string(a.lfFaceName) == std::u16string(b.lfFaceName);
}

// The first and second texts of a tool text "first\rsecond", each with its two-space margin.
std::u16string PartOf(const std::u16string& text, bool second) {
  // "Save\rSave all files" gives "Save  " as the first part and "  Save all files" as the second.
  // The two spaces leave room for the triangle that DrawMarker paints.
  const size_t cr = text.find(u'\r');
  if (!second) return text.substr(0, cr) + kTwoSpaces;
  const std::u16string rest = text.substr(cr + 1);
  return kTwoSpaces + rest.substr(0, rest.find(u'\r'));
}

}  // namespace

// The owner passes its messages to RelayEvent, which finds the tool under the pointer and starts
// the delay timer. When that fires over the same tool, the tip is shown and the poll timer takes
// over, hiding it once the pointer leaves or the time is up. current_ is a bare pointer into
// tools_ that these steps share.
BEGIN_MESSAGE_MAP(CxSkinToolTip, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_SETFOCUS()
ON_WM_DESTROY()
ON_WM_SETTINGCHANGE()
ON_WM_MOUSEACTIVATE()
ON_MESSAGE(WM_SETFONT, OnSetFontMessage)
ON_MESSAGE(WM_GETFONT, OnGetFontMessage)
END_MESSAGE_MAP()

CxSkinToolTip::CxSkinToolTip() = default;

CxSkinToolTip::~CxSkinToolTip() {
  // Done here while this class's handlers can still be reached; during the base destructor
  // OnDestroy would no longer be called.
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CxSkinToolTip::Create(CWnd* owner) {
  owner_ = owner;
  if (!CreateEx(WS_EX_TOPMOST, u"", WS_POPUP, RECT{0, 0, kInitialSize, kInitialSize}, owner)) return FALSE;
  SetTipFont(SystemMessageFont(), false);
  return TRUE;
}

// A null id matches any id of the layer. whileDisabled must match in each case, so one control can
// have a tip for its enabled state and another for its disabled state under the same id.
std::vector<std::unique_ptr<CxSkinToolTipInfo>>::iterator CxSkinToolTip::Find(CLayerWnd* layer, const int* id,
                                                                                bool whileDisabled) {
  return std::find_if(tools_.begin(), tools_.end(), [&](const auto& t) {
    return t->layer == layer && (id == nullptr || t->id == *id) && t->whileDisabled == whileDisabled;
  });
}

CxSkinToolTipInfo* CxSkinToolTip::NewTool(CLayerWnd* layer, int id, bool whileDisabled) {
  // Each tool is allocated on its own, so its address, which current_ may hold, stays good when
  // the vector grows.
  tools_.push_back(std::make_unique<CxSkinToolTipInfo>());
  CxSkinToolTipInfo* tool = tools_.back().get();
  tool->layer = layer;
  tool->id = id;
  tool->whileDisabled = whileDisabled;
  tool->maxWidth = defaultMaxWidth_;
  tool->textColour = defaultText_;
  tool->backColour = defaultBack_;
  return tool;
}

BOOL CxSkinToolTip::AddTool(CLayerWnd* layer, const WCHAR* text, const RECT* rect, int id) {
  if (layer == nullptr) return FALSE;
  // An existing tool is updated in place instead of replaced, so current_ stays valid if it points
  // to it.
  auto found = Find(layer, &id, false);
  CxSkinToolTipInfo* tool = found != tools_.end() ? found->get() : nullptr;
  if (tool == nullptr) tool = NewTool(layer, id, false);
  // The callback marker is a special pointer value, not a string, so it must be recognised before
  // the text is read.
  tool->callback = text == LPSTR_TEXTCALLBACKW;
  tool->text = tool->callback || text == nullptr ? std::u16string() : std::u16string(text);
  tool->ownRect = rect != nullptr;
  if (rect != nullptr) tool->area = *rect;
  layer->GetRectInRoot(&tool->rect);
  return TRUE;
}

// Must run before a tool is erased: current_ would otherwise point to freed memory at the next
// timer tick or paint.
void CxSkinToolTip::Forget(CxSkinToolTipInfo* tool) {
  if (tool != current_) return;
  Hide();
  current_ = nullptr;
}

void CxSkinToolTip::SetDisabledTip(CLayerWnd* layer, const std::u16string& text, int id) {
  if (layer == nullptr) return;
  if (const auto old = Find(layer, &id, true); old != tools_.end()) {
    Forget(old->get());
    tools_.erase(old);
  }
  // An empty text just removes the old tip.
  if (text.empty()) return;
  CxSkinToolTipInfo* tool = NewTool(layer, id, true);
  tool->text = text;
  layer->GetRectInRoot(&tool->rect);
}

void CxSkinToolTip::RemoveTool(CLayerWnd* layer, int id) {
  const auto it = Find(layer, &id, false);
  if (it == tools_.end()) return;
  Forget(it->get());
  tools_.erase(it);
}

void CxSkinToolTip::RemoveTools(CLayerWnd* layer) {
  for (auto it = tools_.begin(); it != tools_.end();) {
    if ((*it)->layer != layer) {
      ++it;
      continue;
    }
    Forget(it->get());
    // erase returns the next element, so the loop must not advance again here.
    it = tools_.erase(it);
  }
}

BOOL CxSkinToolTip::UpdateTipText(const std::u16string& text, CLayerWnd* layer) {
  // Takes the layer's first tool for the enabled state, whatever its id.
  const auto it = Find(layer, nullptr, false);
  if (it == tools_.end()) return FALSE;
  (*it)->callback = false;
  (*it)->text = text;
  return TRUE;
}

BOOL CxSkinToolTip::HasTool(CLayerWnd* layer) const {
  return std::any_of(tools_.begin(), tools_.end(), [&](const auto& t) { return t->layer == layer; });
}

void CxSkinToolTip::Hide() {
  if (m_hWnd != nullptr) ShowWindow(SW_HIDE);
  // The timers keep running; the next tick sees the flag and stops itself. current_ also stays, so
  // a tip hidden by a click or key does not come back until the pointer has left the tool.
  hidden_ = true;
}

bool CxSkinToolTip::OverTool(POINT client, const CxSkinToolTipInfo* tool) {
  if (tool == nullptr) return false;
  RECT area;
  tool->layer->GetRectInRoot(&area);
  // The tool's own area is relative to its layer: with the layer at (100, 50), an area from (5, 5)
  // to (20, 20) becomes (105, 55) to (120, 70). The layer is asked for its place each time, so a
  // moved control is still found.
  if (tool->ownRect) {
    RECT own = tool->area;
    ::OffsetRect(&own, area.left, area.top);
    area = own;
  }
  return ::PtInRect(&area, client) != FALSE;
}

CxSkinToolTipInfo* CxSkinToolTip::ToolAt(POINT client) {
  auto* root = dynamic_cast<CLayerWnd*>(owner_);
  if (root == nullptr) return nullptr;
  POINT at = client;
  CLayerWnd* layer = root->ChildFromPoint(&at);
  if (layer == nullptr) return nullptr;
  // Picks between the two kinds of tip by the layer's present state.
  const bool disabled = !layer->IsEnabled(TRUE);
  for (const auto& tool : tools_)
    if (tool->layer == layer && tool->whileDisabled == disabled && OverTool(client, tool.get())) return tool.get();
  return nullptr;
}

POINT CxSkinToolTip::CursorInOwner() {
  POINT cursor;
  ::GetCursorPos(&cursor);
  if (owner_ != nullptr) owner_->ScreenToClient(&cursor);
  return cursor;
}

bool CxSkinToolTip::CursorOverTip() {
  if (hidden_ || m_hWnd == nullptr || !IsWindowVisible()) return false;
  POINT cursor;
  ::GetCursorPos(&cursor);
  RECT r;
  GetWindowRect(&r);
  return ::PtInRect(&r, cursor) != FALSE;
}

void CxSkinToolTip::Activate(CxSkinToolTipInfo* tool) {
  KillTimer(kDelayTimer);
  KillTimer(kPollTimer);
  Hide();
  // Must follow Hide, which sets the flag; left set, it would make the first delay tick give up.
  hidden_ = false;
  current_ = tool;
  SetTimer(kDelayTimer, kInitialDelayMs, nullptr);
}

void CxSkinToolTip::RelayEvent(MSG* message) {
  if (m_hWnd == nullptr) return;
  if (message->message == WM_MOUSEMOVE) {
    // The point in the message is in screen coordinates, while the tools are compared in the
    // owner's client area.
    POINT client = message->pt;
    if (owner_ != nullptr) owner_->ScreenToClient(&client);
    if (CxSkinToolTipInfo* tool = ToolAt(client)) {
      // Staying on the same tool does not restart the delay, and a pointer on the tip does not
      // switch to a tool that lies beneath it.
      if (tool == current_ || (current_ != nullptr && CursorOverTip())) return;
      Activate(tool);
    } else if (!(twoPart_ && IsShown() && !hidden_)) {
      // With no current tool the next timer tick hides the tip. A shown two-part tip keeps its
      // tool here, so that the pointer can move onto it for a click.
      current_ = nullptr;
    }
  } else if (message->message == WM_LBUTTONDOWN) {
    if (!CursorOverTip()) Hide();
  } else if (IsHidingMessage(message->message)) {
    Hide();
  }
}

void CxSkinToolTip::OnTimer(UINT_PTR id) {
  if (current_ == nullptr || hidden_) {
    KillTimer(id);
    Hide();
    return;
  }
  const POINT cursor = CursorInOwner();
  if (id == kDelayTimer) {
    KillTimer(kDelayTimer);
    // The pointer may have moved on during the delay without a message reaching RelayEvent, so the
    // tool is looked up again.
    if (ToolAt(cursor) != current_) {
      current_ = nullptr;
      return;
    }
    POINT at;
    ::GetCursorPos(&at);
    secondPart_ = false;
    Show(false, POINT{at.x + kPointerOffset.x, at.y + kPointerOffset.y});
    shownTime_ = 0;
    SetTimer(kPollTimer, kPollMs, nullptr);
  } else if (id == kPollTimer) {
    shownTime_ += static_cast<int>(kPollMs);
    const CxSkinToolTipInfo* under = ToolAt(cursor);
    // The tip stays while no other tool is under the pointer and the pointer is either on its own
    // tool, up to the time limit, or on the tip itself, where no limit applies.
    const bool stays = (under == nullptr || under == current_) &&
                       ((OverTool(cursor, current_) && shownTime_ < static_cast<int>(kAutoHideMs)) || CursorOverTip());
    if (!stays) {
      KillTimer(kPollTimer);
      Hide();
    }
  }
}

std::u16string CxSkinToolTip::ToolText(const CxSkinToolTipInfo& tool) {
  if (!tool.callback) return tool.text;
  // The owner fills in the text; tools here have no string resources, so only the pointer or the
  // inline buffer can answer.
  NMTTDISPINFOW info{};
  info.hdr = NMHDR{m_hWnd, static_cast<UINT_PTR>(tool.id), TTN_GETDISPINFOW};
  if (owner_ != nullptr) owner_->SendMessage(WM_NOTIFY, static_cast<WPARAM>(tool.id), reinterpret_cast<LPARAM>(&info));
  if (info.lpszText != nullptr) return info.lpszText;
  // The handler may have filled the buffer to its last place, so the end is forced. With no owner
  // or no answer the buffer is empty, and Show then shows nothing.
  info.szText[std::size(info.szText) - 1] = u'\0';
  return info.szText;
}

void CxSkinToolTip::Show(bool second, POINT at) {
  if (current_ == nullptr) return;
  const std::u16string text = ToolText(*current_);
  if (text.empty()) return;
  twoPart_ = text.find(u'\r') != std::u16string::npos;
  shownText_ = twoPart_ ? PartOf(text, second) : text;
  const SIZE size = MeasureTip(shownText_, current_->maxWidth);
  RECT r;
  PositionTip(at, current_, size, &r);
  ShowWindow(SW_HIDE);
  // SWP_NOACTIVATE shows the tip without taking the activation away from the window the user works
  // in.
  SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOCOPYBITS | SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
  Invalidate();  // no bits are kept: the tip paints itself anew
}

SIZE CxSkinToolTip::MeasureTip(const std::u16string& text, int maxWidth) {
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CFont* previous = dc.SelectObject(&font_);
  // A width of 0 means as wide as the widest line. "Open\nOpen all" is measured as "Open  " and
  // "Open all  ", and the second decides.
  int width = maxWidth;
  if (width == 0) {
    std::u16string_view rest = text;
    while (!rest.empty() && rest.front() != u'\n') {
      const size_t lf = rest.find(u'\n');
      const std::u16string line = std::u16string(rest.substr(0, lf)) + kTwoSpaces;
      width = std::max<int>(width, dc.GetTextExtent(line).cx);
      if (lf == std::u16string_view::npos) break;
      rest.remove_prefix(lf + 1);
    }
  }
  RECT r{0, 0, width, 0};
  // DT_CALCRECT draws nothing and sets the rectangle to the text's height. The format must be the
  // one OnPaint uses, or the lines could break differently from what was measured.
  dc.DrawText(text, &r, kFormat | DT_CALCRECT);
  dc.SelectObject(previous);
  return SIZE{width + kMarginLeft + kMarginRight, (r.bottom - r.top) + kMarginTop + kMarginBottom};
}

void CxSkinToolTip::PositionTip(POINT point, const CxSkinToolTipInfo*, SIZE size, RECT* out) {
  RECT r{point.x, point.y, point.x + size.cx, point.y + size.cy};
  // The one screen is the monitor nearest to any rectangle.
  const RECT monitor{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  // On a screen 1920 wide, a tip 100 wide at 1900 would end at 2000 and is moved left by 80 to
  // 1820. The left side is checked after the right, so a tip wider than the screen keeps its
  // beginning visible.
  if (r.right > monitor.right) ::OffsetRect(&r, monitor.right - r.right, 0);
  if (r.left < monitor.left) ::OffsetRect(&r, monitor.left - r.left, 0);
  if (r.bottom > monitor.bottom) ::OffsetRect(&r, 0, -(r.bottom - monitor.bottom + kBottomLift));
  *out = r;
}

void CxSkinToolTip::DrawMarker(CDC* dc, const RECT& textRect) {
  TEXTMETRICW metrics{};
  dc->GetTextMetrics(&metrics);
  const SIZE spaces = dc->GetTextExtent(kTwoSpaces);
  const LONG inset = std::max(metrics.tmDescent, metrics.tmInternalLeading + metrics.tmExternalLeading);
  // Rounding down to an even height puts the point halfway between the base corners: for a height
  // of 15, even is 14 and the middle is 7.
  const LONG even = spaces.cy & ~1L;
  const LONG top = textRect.top + inset;
  const LONG bottom = textRect.top + even - inset;
  const LONG middle = textRect.top + spaces.cy / 2;
  const LONG depth = spaces.cx - metrics.tmAveCharWidth / 2;
  // The first part has its triangle at the right edge, pointing right; the second has it at the
  // left edge, pointing left. The base lies inward by the depth.
  const LONG edge = secondPart_ ? textRect.left : textRect.right;
  const LONG base = secondPart_ ? edge + depth : edge - depth;
  const POINT triangle[] = {{edge, middle}, {base, top}, {base, bottom}};
  const HGDIOBJ oldBrush = dc->SelectObject(::GetStockObject(BLACK_BRUSH));
  const HGDIOBJ oldPen = dc->SelectObject(::GetStockObject(BLACK_PEN));
  dc->Polygon(triangle, 3);
  dc->SelectObject(oldPen);
  dc->SelectObject(oldBrush);
}

void CxSkinToolTip::OnPaint() {
  PAINTSTRUCT paint;
  // BeginPaint and EndPaint run even when there is nothing to draw; without them the window would
  // stay invalid and WM_PAINT would keep coming.
  CDC* dc = CDC::FromHandle(::BeginPaint(m_hWnd, &paint));
  if (dc != nullptr && current_ != nullptr && !shownText_.empty()) {
    RECT client;
    GetClientRect(&client);
    // The system colours are looked up at each paint, so a change of colour scheme shows without
    // touching the tools.
    const COLORREF back = current_->backColour == CxSkinToolTipInfo::kSystemColour ? ::GetSysColor(COLOR_INFOBK)
                                                                                   : current_->backColour;
    const COLORREF fore = current_->textColour == CxSkinToolTipInfo::kSystemColour ? ::GetSysColor(COLOR_INFOTEXT)
                                                                                   : current_->textColour;
    dc->FillSolidRect(&client, back);
    CBrush frame(RGB(0, 0, 0));
    dc->FrameRect(&client, &frame);
    CFont* previous = dc->SelectObject(&font_);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(fore);
    // The margins MeasureTip added are taken off again, which leaves the text the width it was
    // measured for.
    RECT text{client.left + kMarginLeft, client.top + kMarginTop, client.right - kMarginRight,
              client.bottom - kMarginBottom};
    dc->DrawText(shownText_, &text, kFormat);
    if (twoPart_) DrawMarker(dc, text);
    dc->SelectObject(previous);
  }
  ::EndPaint(m_hWnd, &paint);
}

void CxSkinToolTip::OnLButtonDown(UINT, POINT) {
  if (current_ == nullptr || hidden_) return;
  if (twoPart_) {
    // Each click turns to the other part, shown at the window's present corner so that the tip
    // does not jump back to the pointer.
    secondPart_ = !secondPart_;
    RECT r;
    GetWindowRect(&r);
    Show(secondPart_, POINT{r.left, r.top});
  }
  // The focus goes back to the window that had it before the tip; that window may be gone by now,
  // hence the check.
  if (previousFocus_ != nullptr && ::IsWindow(previousFocus_)) ::SetFocus(previousFocus_);
}

void CxSkinToolTip::OnSetFocus(CWnd* old) { previousFocus_ = old != nullptr ? old->m_hWnd : nullptr; }

void CxSkinToolTip::OnDestroy() {
  KillTimer(kDelayTimer);
  KillTimer(kPollTimer);
  Default();
}

void CxSkinToolTip::OnSettingChange(UINT, LPCWSTR) {
  if (usesSystemFont_) SetTipFont(SystemMessageFont(), true);
}

void CxSkinToolTip::SetTipFont(const LOGFONTW& font, bool redraw) {
  logFont_ = font;
  // Decided when the font is set, so after the system font has changed the flag still tells
  // whether the tip was following it.
  usesSystemFont_ = SameFont(font, SystemMessageFont());
  font_.DeleteObject();
  font_.CreateFontIndirect(&logFont_);
  if (redraw && m_hWnd != nullptr) Invalidate();
}

LRESULT CxSkinToolTip::OnSetFontMessage(WPARAM wParam, LPARAM) {
  LOGFONTW font{};
  // Anything but a full LOGFONTW, such as for a null handle, falls back to the system font. The
  // description is copied and a font of the tip's own made from it, so the caller's handle is not
  // kept.
  if (::GetObjectW(reinterpret_cast<HGDIOBJ>(wParam), sizeof font, &font) != static_cast<int>(sizeof font))
    font = SystemMessageFont();
  SetTipFont(font, true);
  return 0;
}
