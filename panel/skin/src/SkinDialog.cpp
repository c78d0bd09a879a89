// The skinned dialog: window messages to layer-tree input, the markup interface, life cycle.

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "skin/SkinDialog.h"
#include "skin/Gesture.h"
#include "skin/SkinToolTip.h"
#include "win32/system.h"

namespace {

constexpr int kFarOutside = 10000;  // a move this far outside the window only ends the capture's hover

bool IsMouseMessage(UINT message) { return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST; }

IWindowObserver* g_windowObserver = nullptr;

// Key messages and the input-method messages an edit box handles.
bool IsKeyboardOrImeMessage(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || message == WM_IME_STARTCOMPOSITION ||
         message == WM_IME_ENDCOMPOSITION || message == WM_IME_COMPOSITION || message == WM_IME_SETCONTEXT;
}

bool IsKeyDown(const MSG* message, UINT key) { return message->message == WM_KEYDOWN && message->wParam == key; }

// Whether the layer lies at least partly inside its parent's area (a panel's scrolled-out control does
// not).
bool OnParentArea(CLayerWnd* parent, CLayerWnd* layer) {
  RECT area, r, common;
  parent->GetClientRect(&area);
  layer->GetRect(&r);
  return ::IntersectRect(&common, &area, &r) != FALSE;
}

// The controls below `layer` in tree order that `keep` takes among those the keyboard can reach:
// visible and enabled, in visible, enabled containers (which are entered), at least partly inside
// their panel's area (not scrolled out of it).
template <class Keep>
void CollectReachable(CLayerWnd* layer, const Keep& keep, std::vector<CLayerWnd*>* order) {
  for (int i = 0; i < layer->GetChildCount(); ++i) {
    CLayerWnd* child = layer->GetChild(i);
    if (!child->IsVisible() || !child->IsEnabled() || !OnParentArea(layer, child)) continue;
    if (child->IsContainer()) CollectReachable(child, keep, order);
    else if (keep(child)) order->push_back(child);
  }
}

bool TakesTab(CLayerWnd* layer) { return layer->IsTabStop() != FALSE; }

// A field: a tab stop that is no push button (an edit box, a list, a slider, a switch).
bool IsField(CLayerWnd* stop) { return !stop->TakesEnter(); }

// Whether the stops are those of a box with an opt-out switch: a default button, and one switch as the
// only field ("Do not show this message again"), which stands beside the box's answer.
bool IsOptOutBox(const std::vector<CLayerWnd*>& stops, const CLayerWnd* defaultButton) {
  const auto field = std::find_if(stops.begin(), stops.end(), IsField);
  return defaultButton != nullptr && field != stops.end() && (*field)->IsSwitch() &&
         std::find_if(field + 1, stops.end(), IsField) == stops.end();
}

// Whether the pointer, pressed at `press`, has left the drag rectangle: the system's drag size
// (SM_CXDRAG x SM_CYDRAG, the desktop's drag threshold either way) centred on the press, within which
// a hand that shakes still clicks.
bool LeftDragRectangle(POINT press, POINT now) {
  return std::abs(now.x - press.x) > ::GetSystemMetrics(SM_CXDRAG) / 2 ||
         std::abs(now.y - press.y) > ::GetSystemMetrics(SM_CYDRAG) / 2;
}

// The stop after (or before) the focus in the order, round at the ends; null when there is none.
CLayerWnd* NextTabStop(const std::vector<CLayerWnd*>& order, const CLayerWnd* focus, bool backwards) {
  const int count = static_cast<int>(order.size());
  const auto found = std::find(order.begin(), order.end(), focus);
  const int at = found != order.end() ? static_cast<int>(found - order.begin()) : backwards ? count : -1;
  for (int step = 1; step <= count; ++step) {
    const int index = ((at + (backwards ? -step : step)) % count + count) % count;
    if (order[static_cast<size_t>(index)]->IsTabStop()) return order[static_cast<size_t>(index)];
  }
  return nullptr;
}

}  // namespace

void SetWindowObserver(IWindowObserver* observer) { g_windowObserver = observer; }

const CRuntimeClass CxSkinDialog::classCxSkinDialog = {"CxSkinDialog", static_cast<int>(sizeof(CxSkinDialog)),
                                                       RUNTIME_CLASS(CDialog), nullptr};
const CRuntimeClass* CxSkinDialog::GetRuntimeClass() const { return &classCxSkinDialog; }

BEGIN_MESSAGE_MAP(CxSkinDialog, CDialog)
ON_MESSAGE(WM_DESTROY, OnDestroyMessage)
ON_MESSAGE(WM_ERASEBKGND, OnEraseBackground)
ON_MESSAGE(WM_LBUTTONDOWN, OnLeftDown)
ON_MESSAGE(WM_LBUTTONUP, OnLeftUp)
ON_MESSAGE(WM_MOUSEMOVE, OnMove)
ON_MESSAGE(WM_RBUTTONDOWN, OnRightDown)
ON_MESSAGE(WM_RBUTTONDBLCLK, OnRightDown)  // a quick second press is a press
ON_MESSAGE(WM_RBUTTONUP, OnRightUp)
ON_MESSAGE(WM_MOUSEWHEEL, OnWheel)
ON_MESSAGE(WM_LBUTTONDBLCLK, OnDoubleClick)
ON_MESSAGE(WM_KEYDOWN, OnKey)
ON_MESSAGE(WM_SIZE, OnSizeMessage)
ON_MESSAGE(WM_SHOWWINDOW, OnShow)
ON_MESSAGE(WM_GETDLGCODE, OnDialogCode)
ON_MESSAGE(WM_ACTIVATE, OnActivateMessage)
ON_MESSAGE(WM_MOUSELEAVE, OnLeave)
ON_COMMAND(57667, OnHelpCommand)
ON_COMMAND(57669, OnHelpCommand)
ON_COMMAND(57670, OnHelpCommand)
ON_COMMAND(57671, OnHelpCommand)
END_MESSAGE_MAP()

CxSkinDialog::CxSkinDialog() { m_pLayer = static_cast<CLayerDialog*>(this); }

CxSkinDialog::CxSkinDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {
  m_pLayer = static_cast<CLayerDialog*>(this);
}

CxSkinDialog::~CxSkinDialog() {
  if (m_hWnd != nullptr) CDialog::DestroyWindow();  // while every part of the dialog is still alive
  DestroyLayers();
}

BOOL CxSkinDialog::Create() {
  std::unique_ptr<Gdiplus::GraphicsPath> frame;
  // The outline runs along the window's edges: half of the 2-pixel pen falls outside, so the frame is
  // one pixel wide on every side (an outline through the last row and column would be two there).
  if (m_nCornerRadius > 0 && m_nWidth > 0 && m_nHeight > 0)
    frame.reset(RoundRectPath(POINT{0, 0}, POINT{m_nWidth, m_nHeight}, kFrameCornerSize));
  BuildBackground(m_nWidth, m_nHeight, frame.get(), kFrameWidth, kFrameColour);
  return TRUE;
}

void CxSkinDialog::SetTransparency(int percent, BOOL redraw) {
  CLayerDialog::SetTransparency(percent);
  if (redraw) CLayerWnd::Invalidate(TRUE);
}

BOOL CxSkinDialog::PreTranslateMessage(MSG* message) {
  if (m_bInputLocked && IsMouseMessage(message->message)) return TRUE;
  if (!m_bInputLocked && m_pCaptureLayer == nullptr && m_bToolTipsEnabled && m_pToolTip != nullptr)
    m_pToolTip->RelayEvent(message);
  // Tab belongs to the dialog manager before any control: it moves the focus and never becomes a typed
  // tab (the key is not translated into a character).
  if (IsKeyDown(message, VK_TAB)) {
    MoveFocusByTab(::GetKeyState(VK_SHIFT) < 0);
    return TRUE;
  }
  const bool enter = IsKeyDown(message, VK_RETURN);
  CLayerWnd* focus = m_pFocusLayer;
  if (!m_bInputLocked && focus != nullptr && IsKeyboardOrImeMessage(message->message) &&
      focus->WantsKeyboardFirst()) {
    const BOOL consumed = focus->PreTranslateMessage(message);
    if (!RootAlive()) return TRUE;  // a handler may have destroyed the window
    if (consumed && !enter) return TRUE;  // an edit box's Enter (its report) goes on to the default button
  }
  if (message->message == WM_INPUTLANGCHANGEREQUEST) {
    ::ActivateKeyboardLayout(reinterpret_cast<HKL>(message->lParam), static_cast<UINT>(message->wParam));
    return TRUE;
  }
  if (enter) {
    // Enter never ends the dialog: a focused push button takes it, else the default button is pressed.
    focus = m_pFocusLayer;
    CLayerWnd* target = focus != nullptr && focus->TakesEnter() ? focus : DefaultButton();
    if (target != nullptr)
      target->OnKeyDown(VK_RETURN, LOWORD(static_cast<DWORD_PTR>(message->lParam)),
                        HIWORD(static_cast<DWORD_PTR>(message->lParam)));
    return TRUE;
  }
  return CDialog::PreTranslateMessage(message);
}

void CxSkinDialog::Paint(CDC* dc, const RECT* clip) {
  if (CDC* background = m_backgroundBuffer.GetDC()) {
    const RECT area = clip != nullptr ? *clip : RECT{0, 0, m_size.cx, m_size.cy};
    dc->BitBlt(area.left, area.top, area.right - area.left, area.bottom - area.top, background, area.left, area.top,
               SRCCOPY);
  }
  CLayerWnd::Paint(dc, clip);
}

void CxSkinDialog::SetFocusLayer(CLayerWnd* layer) {
  if (layer == m_pFocusLayer) return;
  CLayerWnd* old = m_pFocusLayer;
  if (old != nullptr) {
    old->OnKillFocus(layer);
    if (!RootAlive()) return;
  }
  // The old focus's handler may have deleted the layer that was to take the focus.
  m_pFocusLayer = CLayerWnd::IsLive(layer) ? layer : nullptr;
  if (m_bFocusCues) {
    RedrawFocusMark(old);
    RedrawFocusMark(m_pFocusLayer);
  }
}

void CxSkinDialog::RedrawFocusMark(CLayerWnd* layer) {
  if (CLayerWnd::IsLive(layer) && layer->GetRoot() == static_cast<CLayerWnd*>(this)) layer->Invalidate(FALSE);
}

void CxSkinDialog::HideFocusCues() {
  if (!m_bFocusCues) return;
  m_bFocusCues = FALSE;
  RedrawFocusMark(m_pFocusLayer);
}

void CxSkinDialog::MoveFocusByTab(bool backwards) {
  std::vector<CLayerWnd*> order;
  // The focus among the stops where it lies, even when it is none: Tab goes on from there.
  const CLayerWnd* focus = m_pFocusLayer;
  CollectReachable(this, [focus](CLayerWnd* layer) { return layer == focus || TakesTab(layer); }, &order);
  CLayerWnd* next = NextTabStop(order, m_pFocusLayer, backwards);
  if (next == nullptr) return;
  m_bFocusCues = TRUE;
  if (next == m_pFocusLayer) RedrawFocusMark(next);  // the only stop: it keeps the focus, now marked
  else next->FocusByKeyboard();
}

void CxSkinDialog::FocusFirstTabStop() {
  std::vector<CLayerWnd*> stops;
  CollectReachable(this, TakesTab, &stops);
  if (stops.empty()) return;
  CLayerWnd* defaultButton = DefaultButton();
  const auto field = std::find_if(stops.begin(), stops.end(), IsField);
  CLayerWnd* first = field != stops.end() && !IsOptOutBox(stops, defaultButton) ? *field : defaultButton;
  (first != nullptr ? first : stops.front())->FocusByKeyboard();
}

CLayerWnd* CxSkinDialog::DefaultButton() {
  std::vector<CLayerWnd*> buttons;
  CollectReachable(this, [](CLayerWnd* layer) { return layer->IsDefaultButton() != FALSE; }, &buttons);
  return buttons.empty() ? nullptr : buttons.front();
}

void CxSkinDialog::ForgetLayer(CLayerWnd* layer) {
  // Directly: the layer is going away or cut off from the window, it is not told it lost the focus.
  if (m_pFocusLayer == layer) m_pFocusLayer = nullptr;
  if (m_pCaptureLayer == layer) m_pCaptureLayer = nullptr;
  CLayerDialog::ForgetLayer(layer);
  if (m_pToolTip != nullptr) m_pToolTip->RemoveTools(layer);
}

void CxSkinDialog::EnableToolTips(BOOL enable) {
  m_bToolTipsEnabled = enable;
  if (!enable && m_pToolTip != nullptr) m_pToolTip->Hide();
}

void CxSkinDialog::DestroyLayers() {
  m_pFocusLayer = m_pCaptureLayer = m_pHoverLayer = nullptr;
  CLayerWnd::DestroyChildren();
  if (CxSkinToolTip* tip = std::exchange(m_pToolTip, nullptr)) {
    tip->DestroyWindow();
    delete tip;
  }
}

void CxSkinDialog::ResetInputState() {
  m_bDragPending = false;
  if (CLayerWnd* capture = std::exchange(m_pCaptureLayer, nullptr)) {
    {
      skin::GestureInput input(this);
      capture->OnMouseOut(0, POINT{0, 0});
    }
    if (!RootAlive()) return;
  }
  skin::EndGesture(this);
  if (CLayerWnd* focus = m_pFocusLayer) {
    focus->OnWindowActivation(FALSE);
    if (!RootAlive()) return;
    if (m_bFocusCues) RedrawFocusMark(focus);
  }
  ClearHover(FALSE);
}

BOOL CxSkinDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  CLayerDialog::Attach(this);
  m_pToolTip = new CxSkinToolTip();
  m_pToolTip->Create(this);
  return TRUE;
}

LRESULT CxSkinDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= kFirstLayerMessage && message <= kLastLayerMessage && wParam != 0) {
    // A layer deleted while its message was queued, or one of another window, gets nothing.
    auto* layer = reinterpret_cast<CLayerWnd*>(wParam);
    if (CLayerWnd::IsLive(layer) && layer->GetRoot() == static_cast<CLayerWnd*>(this)) {
      skin::GestureInput input(this);  // a held control's repeat is part of the gesture
      layer->OnPostedMessage(message, lParam, 0);
    }
    if (!RootAlive()) return 0;
  } else if (message == RepaintMessage() && m_hWnd != nullptr) {
    CLayerWnd::Invalidate(TRUE);
    return 0;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

void CxSkinDialog::PostNcDestroy() {
  if (m_bDestroyLayersAfterWindow) DestroyLayers();
}

void CxSkinDialog::OnMarkupLoaded(const std::u16string& markupName) {
  m_strMarkupName = markupName;
  m_bOpenFromMarkup = true;
  if (g_windowObserver != nullptr) g_windowObserver->OnWindowOpened(*this);
}

void CxSkinDialog::NoteClosed() {
  if (std::exchange(m_bOpenFromMarkup, false) && g_windowObserver != nullptr)
    g_windowObserver->OnWindowClosed(*this, GetEndResult());
}

LRESULT CxSkinDialog::OnDestroyMessage(WPARAM, LPARAM) {
  skin::EndGesture(this);
  NoteClosed();
  m_pCaptureLayer = m_pFocusLayer = nullptr;
  StopBackgroundWorkBelow();  // no timer or worker reaches the handler released next
  m_pMarkupSink = nullptr;
  if (IHandler* sink = std::exchange(m_pEventSink, nullptr)) sink->Release();
  DestroyLayers();
  ReleaseSinks();  // the parked ones, after the tree whose controls may have reported to them
  m_pLayer = nullptr;
  return Default();
}

LRESULT CxSkinDialog::OnLeftDown(WPARAM wParam, LPARAM lParam) { return OnLeftPress(wParam, lParam, false); }

LRESULT CxSkinDialog::OnDoubleClick(WPARAM wParam, LPARAM lParam) { return OnLeftPress(wParam, lParam, true); }

LRESULT CxSkinDialog::OnLeftPress(WPARAM wParam, LPARAM lParam, bool doubleClick) {
  const POINT p = ClientPoint(lParam);
  const UINT flags = static_cast<UINT>(wParam);
  m_bLeftButtonDown = TRUE;
  if (IsPointOnChild(p, TRUE)) {
    HideFocusCues();
    skin::BeginGesture(this);
    {
      skin::GestureInput input(this);
      if (doubleClick) CLayerWnd::OnLButtonDblClk(flags, p);
      else CLayerWnd::OnLButtonDown(flags, p);
    }
    if (RootAlive() && m_hWnd != nullptr) ::SetCapture(m_hWnd);
  } else if (m_bDraggable) {
    ::GetCursorPos(&m_ptDragStart);
    m_bDragPending = true;
    ::SetCapture(m_hWnd);
  }
  return 0;
}

void CxSkinDialog::StartDrag() {
  POINT cursor;
  ::GetCursorPos(&cursor);
  if (!LeftDragRectangle(m_ptDragStart, cursor)) return;
  m_bDragPending = false;
  RECT r;
  GetWindowRect(&r);
  SetWindowPos(nullptr, r.left + cursor.x - m_ptDragStart.x, r.top + cursor.y - m_ptDragStart.y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessage(WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION), MAKELPARAM(cursor.x, cursor.y));
}

LRESULT CxSkinDialog::OnLeftUp(WPARAM wParam, LPARAM lParam) {
  const POINT p = ClientPoint(lParam);
  const UINT flags = static_cast<UINT>(wParam);
  if (std::exchange(m_bDragPending, false)) {
    // A click on the background: nothing was pressed.
  } else {
    skin::GestureInput input(this);
    if (CLayerWnd* capture = m_pCaptureLayer) {
      RECT r;
      capture->GetRectInRoot(&r);
      capture->OnLButtonUp(flags, POINT{p.x - r.left, p.y - r.top});
      if (!RootAlive()) return 0;
      // Re-read: the release may have changed or destroyed the capture layer.
      if (m_pCaptureLayer == capture && !::PtInRect(&r, p)) capture->OnMouseOut(flags, p);
    } else {
      CLayerWnd::OnLButtonUp(flags, p);
    }
  }
  if (!RootAlive()) return 0;
  skin::EndGesture(this);
  m_pCaptureLayer = nullptr;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  m_bLeftButtonDown = FALSE;
  return 0;
}

LRESULT CxSkinDialog::OnMove(WPARAM wParam, LPARAM lParam) {
  const POINT p = ClientPoint(lParam);
  const UINT flags = static_cast<UINT>(wParam);
  if (m_bDragPending) {
    StartDrag();
  } else if (std::abs(p.x) > kFarOutside || std::abs(p.y) > kFarOutside) {
    skin::GestureInput input(this);
    if (m_pCaptureLayer != nullptr) m_pCaptureLayer->OnMouseOut(flags, p);
  } else if (CLayerWnd* capture = m_pCaptureLayer) {
    RECT r;
    capture->GetRectInRoot(&r);
    skin::GestureInput input(this);
    capture->OnMouseMove(flags, POINT{p.x - r.left, p.y - r.top});
  } else {
    CLayerDialog::OnMouseMove(flags, p);
  }
  return 0;
}

LRESULT CxSkinDialog::OnRightDown(WPARAM wParam, LPARAM lParam) {
  const POINT p = ClientPoint(lParam);
  if (IsPointOnChild(p, TRUE)) HideFocusCues();
  CLayerWnd::OnRButtonDown(static_cast<UINT>(wParam), p);
  return 0;
}

LRESULT CxSkinDialog::OnRightUp(WPARAM wParam, LPARAM lParam) {
  CLayerWnd::OnRButtonUp(static_cast<UINT>(wParam), ClientPoint(lParam));
  if (RootAlive() && !m_bLeftButtonDown) m_pCaptureLayer = nullptr;
  return 0;
}

LRESULT CxSkinDialog::OnWheel(WPARAM wParam, LPARAM lParam) {
  CLayerWnd::OnMouseWheel(GET_KEYSTATE_WPARAM(wParam), GET_WHEEL_DELTA_WPARAM(wParam), ClientPoint(lParam));
  return 0;  // handled
}

LRESULT CxSkinDialog::OnKey(WPARAM wParam, LPARAM lParam) {
  if (CLayerWnd* focus = m_pFocusLayer) {
    focus->OnKeyDown(static_cast<UINT>(wParam), LOWORD(static_cast<DWORD_PTR>(lParam)),
                     HIWORD(static_cast<DWORD_PTR>(lParam)));
    if (!RootAlive()) return 0;  // a handler may have destroyed the window
  }
  if (wParam == VK_ESCAPE && m_hWnd != nullptr) OnEscapeKey();
  return 0;
}

void CxSkinDialog::OnEscapeKey() { SendMessage(WM_COMMAND, IDCANCEL, 0); }

LRESULT CxSkinDialog::OnSizeMessage(WPARAM, LPARAM lParam) {
  const int cx = GET_X_LPARAM(lParam);
  const int cy = GET_Y_LPARAM(lParam);
  if (cx > 0 && cy > 0) m_rect = RECT{0, 0, cx, cy};
  return Default();
}

LRESULT CxSkinDialog::OnShow(WPARAM wParam, LPARAM) {
  if (!wParam) {
    // A window that hides itself when it loses the focus (a popup, a menu) is done once it hides: it
    // stays, hidden, only until the next one replaces it.
    if (m_bAutoHide) NoteClosed();
    return 0;
  }
  HWND foreground = ::GetForegroundWindow();
  bool ownerChain = false;
  for (HWND h = m_hWnd; h != nullptr && !ownerChain; h = ::GetWindow(h, GW_OWNER)) ownerChain = h == foreground;
  if (!ownerChain) GetTopLevelParent()->SetForegroundWindow();
  CWnd::SetFocus();
  // A window of the skin opens as the dialog manager opens a dialog, with the focus on a field (unless
  // its handler chose the focus already), so that its keys work without a first Tab.
  if (m_bOpenFromMarkup && m_pFocusLayer == nullptr && RootAlive()) FocusFirstTabStop();
  return 0;
}

LRESULT CxSkinDialog::OnActivateMessage(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == WA_INACTIVE) {
    m_bInactive = TRUE;
    if (m_bAutoHide && IsWindowVisible()) CWnd::ShowWindow(SW_HIDE);
    ResetInputState();
    return 0;
  }
  const LRESULT result = DefWindowProc(WM_ACTIVATE, wParam, lParam);
  // Activated again (by the user's switch back, a click, the close of a box over it): the focused
  // control gets the keyboard back as it was.
  if (std::exchange(m_bInactive, FALSE) && RootAlive()) {
    if (CLayerWnd* focus = m_pFocusLayer) {
      focus->OnWindowActivation(TRUE);
      if (RootAlive() && m_bFocusCues) RedrawFocusMark(focus);
    }
  }
  return result;
}

LRESULT CxSkinDialog::OnLeave(WPARAM, LPARAM) {
  m_bHover = FALSE;
  return 0;
}
