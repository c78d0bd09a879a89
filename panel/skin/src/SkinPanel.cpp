// The panel container: off-screen composition, scrolling, paging and the wheel.

#include "skin/SkinPanel.h"

#include <utility>
#include <vector>

#include "skin/ItemAnimation.h"

namespace {

constexpr int kPercent = 100;

}  // namespace

// Splits a scroll distance into whole-pixel moves whose sum is exactly the distance. The division
// remainder is spread as a fractional share per step: 10 over 4 steps gives quotient 2 and share
// 0.5, and the moves come out as 2, 2, 3, 3. The step count is a divisor, so it must not be zero.
ScrollSteps::ScrollSteps(int distance, int steps)
    : left_(distance),
      quotient_(distance / steps),
      share_(static_cast<float>(distance - distance / steps * steps) / static_cast<float>(steps)),
      stepsLeft_(steps) {}

int ScrollSteps::Next() {
  // The last step hands out whatever is left, so float rounding in the shares cannot leave the
  // children a pixel off.
  if (--stepsLeft_ <= 0) return std::exchange(left_, 0);
  int move = quotient_;
  fraction_ += share_;
  if (fraction_ > 1) {
    ++move;
    fraction_ -= 1;
  } else if (fraction_ < -1) {
    --move;
    fraction_ += 1;
  }
  left_ -= move;
  return move;
}

IMPLEMENT_DYNAMIC(CxSkinPanel, CxSkinCtrl)

BOOL CxSkinPanel::Create() {
  return m_bCreated ? TRUE : CreateAtGeometry();
}

BOOL CxSkinPanel::SetBackgroundBitmap(Gdiplus::Bitmap* bitmap) {
  // The panel takes ownership of the bitmap and drops the one it held; null removes the
  // background.
  m_pBackground.reset(bitmap);
  return TRUE;
}

void CxSkinPanel::SetPageSize(int size, BOOL vertical) {
  // A negative size is ignored. Zero is accepted and makes paging and the wheel do nothing on that
  // axis.
  if (size >= 0) Axis(vertical).page = size;
}

// Changes only the stored position, clamped to 0..size; the children move when Animate() runs.
// With size 100, position 90 and delta 30 it stops at 100 and returns true, and a repeat returns
// false.
bool CxSkinPanel::ScrollBy(int delta, BOOL vertical) {
  if (static_cast<IxSkinPanel*>(this)->GetScrollSize(vertical) == 0) return false;
  ScrollAxis& axis = Axis(vertical);
  const int before = axis.position;
  // The sum is widened so that a large delta cannot overflow int before the clamp.
  const long long moved = static_cast<long long>(axis.position) + delta;
  axis.position = static_cast<int>(moved > axis.size ? axis.size : moved < 0 ? 0 : moved);
  return axis.position != before;
}

void CxSkinPanel::ScrollTo(int position, BOOL vertical, BOOL animate) {
  Axis(vertical).position = position;
  // With a single step, the first Next() returns the whole distance at once.
  Animate(animate ? kScrollSteps : 1);
}

void CxSkinPanel::PageForward(BOOL vertical) {
  if (ScrollBy(Axis(vertical).page, vertical)) Animate(kScrollSteps);
}

void CxSkinPanel::PageBack(BOOL vertical) {
  if (ScrollBy(-Axis(vertical).page, vertical)) Animate(kScrollSteps);
}

void CxSkinPanel::Animate(int steps) {
  // Applied minus wanted, because the content moves against the position: going from 0 to 30
  // shifts the children by -30.
  ScrollSteps dx(m_applied.x - m_x.position, steps);
  ScrollSteps dy(m_applied.y - m_y.position, steps);
  for (int i = 0; i < steps; ++i) {
    const int mx = dx.Next();
    const int my = dy.Next();
    for (CLayerWnd* child = GetFirstChild(); child != nullptr; child = GetChildAfter(child)) {
      if (!child->IsKindOf(RUNTIME_CLASS(CxSkinCtrl))) continue;
      RECT r;
      child->GetRect(&r);
      ::OffsetRect(&r, mx, my);
      child->SetRect(&r, FALSE);
    }
    Redraw(FALSE);
    std::vector<CLayerWnd*> animating;
    if (CLayerWnd* root = GetRoot()) root->CollectAnimatingLayers(animating);
    for (CLayerWnd* layer : animating) layer->Invalidate(FALSE);
  }
  // The children now stand at these positions, and the next Animate() measures its distance from
  // here.
  m_applied = POINT{m_x.position, m_y.position};
  Redraw(FALSE);
}

BOOL CxSkinPanel::OnMouseWheel(UINT flags, short delta, POINT point) {
  if (!m_bVisible || !IsEnabled(TRUE)) return FALSE;
  if (CLayerWnd::OnMouseWheel(flags, delta, point)) return TRUE;
  // The handlers run by the base call may have destroyed this panel, so no member may be touched
  // before this check.
  if (!IsLive(this)) return TRUE;
  RECT screen;
  GetClientRect(&screen);
  RectToScreen(&screen);
  if (!::PtInRect(&screen, point)) return FALSE;
  IHandler* sink = FindEventSink(this);
  IxSkinPanelListener* listener = ListenerOf<IxSkinPanelListener>(sink);
  const int sign = delta < 0 ? 1 : -1;  // toward the user scrolls forward
  // The horizontal axis gets the wheel only when the vertical one cannot move. One message scrolls
  // one page, however large its delta.
  for (const BOOL vertical : {TRUE, FALSE}) {
    if (!ScrollBy(sign * Axis(vertical).page, vertical)) continue;
    Animate(kScrollSteps);
    if (listener != nullptr) listener->OnScroll(vertical, Axis(vertical).position);
    return TRUE;
  }
  return FALSE;
}

BOOL CxSkinPanel::SaveBackground(CDC* dc) {
  if (!m_pBackground) return TRUE;
  // The base fills the buffer first and the bitmap is drawn over it, so Compose() can copy both in
  // one blit.
  CxSkinCtrl::SaveBackground(dc);
  CDC* buffer = m_backgroundBuffer.GetDC();
  if (buffer == nullptr) return TRUE;
  Gdiplus::Graphics graphics(buffer->GetSafeHdc());
  TransformScope scope(&graphics);
  ApplyGraphicsState(&graphics);
  DrawImageStretch(&graphics, m_pBackground.get(), LogicalRect(), m_nStretchMode, m_nTransparency, FALSE);
  return TRUE;
}

int CxSkinPanel::DrawTransparency() const {
  const int fade = m_pAnimation != nullptr ? m_nAnimTransparency : 0;
  if (fade >= 1) return (kPercent - m_nTransparency) * fade / kPercent;
  return m_nTransparency;
}

namespace {

// Whether a copy of `saved` replaces every pixel of a fresh buffer of the client's size.
bool CoversClient(CDC* saved, const RECT& client) {
  const HDC dc = saved->GetSafeHdc();
  BITMAP bitmap{};
  POINT origin{};
  const HGDIOBJ selected = ::GetCurrentObject(dc, OBJ_BITMAP);
  // A failed query counts as not covering, which merely costs Compose() one extra copy.
  return selected != nullptr && ::GetObjectW(selected, sizeof bitmap, &bitmap) == sizeof bitmap &&
         ::GetViewportOrgEx(dc, &origin) && origin.x == 0 && origin.y == 0 && bitmap.bmWidth >= client.right &&
         bitmap.bmHeight >= client.bottom;
}

}  // namespace

void CxSkinPanel::Compose(CDC* memory, CDC* target, const RECT& client) {
  CDC* saved = m_backgroundBuffer.GetDC();
  // A fresh bitmap has undefined pixels, so the target is copied in unless the saved background
  // will overwrite them all.
  if (saved == nullptr || !CoversClient(saved, client))
    memory->BitBlt(0, 0, client.right, client.bottom, target, 0, 0, SRCCOPY);
  if (saved != nullptr) {
    memory->BitBlt(0, 0, client.right, client.bottom, saved, 0, 0, SRCCOPY);
  } else if (m_pBackground) {
    Gdiplus::Graphics graphics(memory->GetSafeHdc());
    DrawImageStretch(&graphics, m_pBackground.get(), client, m_nStretchMode, m_nTransparency, FALSE);
  }
  // The qualified call bypasses this class's Paint(), which would lead back into Compose().
  CLayerWnd::Paint(memory, nullptr);
}

void CxSkinPanel::Paint(CDC* dc, const RECT*) {
  RECT area;
  GetClientRect(&area);
  const bool transformed = HasTransform() != FALSE;
  if (transformed) area = LogicalRect();  // the children lie in the untransformed panel
  if (area.right <= 0 || area.bottom <= 0) return;
  CDC memory;
  CBitmap bitmap;
  if (!memory.CreateCompatibleDC(dc) || !bitmap.CreateCompatibleBitmap(dc, area.right, area.bottom)) return;
  CBitmap* previous = memory.SelectObject(&bitmap);
  Compose(&memory, dc, area);
  const bool fading = m_pAnimation != nullptr && m_nAnimTransparency > 0;
  if (!transformed && !fading) {
    dc->BitBlt(0, 0, area.right, area.bottom, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(previous);
    return;
  }
  // GDI+ requires that a bitmap passed to FromHBITMAP is not selected into a device context.
  memory.SelectObject(previous);
  const std::unique_ptr<Gdiplus::Bitmap> image(Gdiplus::Bitmap::FromHBITMAP(bitmap, nullptr));
  Gdiplus::Graphics graphics(dc->GetSafeHdc());
  TransformScope scope(&graphics);
  ApplyGraphicsState(&graphics);
  if (image) DrawImageStretch(&graphics, image.get(), area, 0, DrawTransparency(), FALSE);
}
