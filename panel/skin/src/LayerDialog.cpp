// The root layer of a layered window: background composition, buffers, presentation, pointer tracking.

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "gdiplus/layered.h"
#include "skin/SkinDialog.h"
#include "win32/system.h"

namespace {

constexpr int kInterpolationHighQualityBicubic = 7;
constexpr int kSmoothingAntiAlias = 4;

// Negative sides become 0, for which no bitmaps are made.
int Capped(int side) { return std::clamp(side, 0, kMaxWindowSide); }

// Whether the call comes from the thread that owns the window (painting happens there only).
bool OnWindowThread(CWnd* owner) {
  return owner != nullptr && ::GetWindowThreadProcessId(owner->m_hWnd, nullptr) == ::GetCurrentThreadId();
}

}  // namespace

// The number is given out at run time and is the same for every caller using this string, so it
// cannot be a case label.
UINT CLayerDialog::RepaintMessage() { return ::RegisterWindowMessageW(u"LumetSkinDialogRepaint"); }

// Finds where the content below the title row begins. The topmost low child sets the row, children
// starting above its bottom extend it, and the result is the top of the next visible child. With
// children at 0 to 30, 5 to 40 and one from 48 down, the row ends at 40 and the result is 48.
int CLayerDialog::TitleRowBottom() {
  RECT window{};
  GetClientRect(&window);
  std::vector<RECT> shown, row;
  for (CLayerWnd* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
    RECT r{};
    child->GetRect(&r);
    if (!child->IsVisible() || r.bottom <= r.top) continue;
    shown.push_back(r);
    // Only children lower than half the window can form the row; taller ones still count as what
    // follows it.
    if ((r.bottom - r.top) * 2 < window.bottom) row.push_back(r);
  }
  if (row.empty()) return 0;
  const RECT first = *std::min_element(row.begin(), row.end(), [](const RECT& a, const RECT& b) { return a.top < b.top; });
  LONG bottom = first.bottom;
  // Compared with the first child's bottom, not the growing one, so that overlapping children
  // cannot draw the row down step by step.
  for (const RECT& r : row)
    if (r.top < first.bottom) bottom = std::max(bottom, r.bottom);
  LONG next = std::numeric_limits<LONG>::max();
  for (const RECT& r : shown)
    if (r.top >= bottom) next = std::min(next, r.top);
  return static_cast<int>(next == std::numeric_limits<LONG>::max() ? bottom : next);
}

IMPLEMENT_DYNAMIC(CLayerDialog, CLayerWnd)

CLayerDialog::~CLayerDialog() {
  // Must run while the memory DC still exists, as the bitmap is selected into it.
  SelectWindowBitmap(nullptr);
  delete m_pBackgroundImage;
  delete m_pComposedBackground;
}

void CLayerDialog::SelectWindowBitmap(HBITMAP bitmap) {
  // GDI does not delete a bitmap that is selected into a DC, so the earlier one goes back first.
  // The new bitmap belongs to this object from here on.
  if (m_hPrevBitmap != nullptr) {
    m_memDC.SelectObject(m_hPrevBitmap);
    m_hPrevBitmap = nullptr;
  }
  if (m_hWindowBitmap != nullptr) ::DeleteObject(m_hWindowBitmap);
  m_hWindowBitmap = bitmap;
  if (bitmap != nullptr && m_memDC.GetSafeHdc() != nullptr) m_hPrevBitmap = m_memDC.SelectObject(bitmap);
}

void CLayerDialog::Attach(CWnd* owner) {
  m_pOwnerWnd = owner;
  // UpdateLayeredWindow works only on a window with this style.
  owner->ModifyStyleEx(0, WS_EX_LAYERED);
  if (m_memDC.GetSafeHdc() == nullptr) m_memDC.CreateCompatibleDC(nullptr);
  m_memDC.SetBkMode(TRANSPARENT);
}

void CLayerDialog::SetBackgroundImage(const std::u16string& path) {
  // An empty path keeps the present image.
  if (path.empty()) return;
  delete m_pBackgroundImage;
  m_pBackgroundImage = LoadBitmapFromFile(path);
}

// Composes the background once at its final size, then makes the buffers and places the window. A
// width or height of 0 takes the image's own; without an image it stays 0 and nothing is composed.
void CLayerDialog::BuildBackground(int width, int height, Gdiplus::GraphicsPath* clip, int borderWidth,
                                   Gdiplus::ARGB borderColour) {
  delete m_pComposedBackground;
  m_pComposedBackground = nullptr;
  if (m_pBackgroundImage != nullptr) {
    if (width == 0) width = static_cast<int>(m_pBackgroundImage->GetWidth());
    if (height == 0) height = static_cast<int>(m_pBackgroundImage->GetHeight());
  }
  width = Capped(width);
  height = Capped(height);
  m_size = SIZE{width, height};
  if (width > 0 && height > 0) {
    m_pComposedBackground = new Gdiplus::Bitmap(width, height, Gdiplus::PixelFormat32bppARGB);
    Gdiplus::Graphics g(m_pComposedBackground);
    if (m_pBackgroundImage != nullptr) {
      g.SetInterpolationMode(static_cast<Gdiplus::InterpolationMode>(kInterpolationHighQualityBicubic));
      g.SetSmoothingMode(static_cast<Gdiplus::SmoothingMode>(kSmoothingAntiAlias));
      if (clip != nullptr) g.SetClip(clip);
      DrawImageStretch(&g, m_pBackgroundImage, RECT{0, 0, width, height}, m_nBackgroundStretch, 0, FALSE);
      if (borderWidth > 0 && clip != nullptr) {
        // The pen is centred on the path, so with the clip still set the outer half of the border
        // would be cut off.
        g.ResetClip();
        Gdiplus::Pen pen(Gdiplus::Color(borderColour), static_cast<Gdiplus::REAL>(borderWidth));
        g.DrawPath(&pen, clip);
      }
    } else {
      g.Clear(Gdiplus::Color(kNoImageBackground));
    }
  }
  CreateBackBuffers(width, height);
  PlaceWindow(width, height);
}

// Makes two copies of the composed background: a buffer that keeps it, and the window bitmap that
// the layers are painted on and that Push shows.
void CLayerDialog::CreateBackBuffers(int width, int height) {
  m_backgroundBuffer.Release();
  HBITMAP windowBitmap = nullptr;
  if (width > 0 && height > 0 && m_pComposedBackground != nullptr) {
    m_backgroundBuffer.Create(&m_memDC, width, height);
    if (CDC* buffer = m_backgroundBuffer.GetDC()) {
      Gdiplus::Graphics g(buffer->GetSafeHdc());
      g.DrawImage(m_pComposedBackground, 0, 0, width, height);
    }
    // A fully transparent backdrop keeps the image's alpha, which the layered window needs.
    m_pComposedBackground->GetHBITMAP(Gdiplus::Color(0), &windowBitmap);
  }
  // Also runs with null, so a window without a size lets go of its old bitmap.
  SelectWindowBitmap(windowBitmap);
}

void CLayerDialog::PlaceWindow(int width, int height) {
  if (m_pOwnerWnd == nullptr) return;
  // Centres on the window's owner, or on the primary screen when there is none.
  POINT centre{::GetSystemMetrics(SM_CXSCREEN) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2};
  if (CWnd* owner = m_pOwnerWnd->GetOwner()) {
    RECT r;
    owner->GetWindowRect(&r);
    centre = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  const int left = centre.x - width / 2;
  const int top = centre.y - height / 2;
  m_pOwnerWnd->SetWindowPos(nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  // The root's rectangle starts at 0, 0 wherever the window stands, as child positions count from
  // the window's corner.
  m_rect = RECT{0, 0, width, height};
}

BYTE CLayerDialog::ConstantAlpha() const {
  const int transparency = std::clamp(m_nTransparency, 0, 100);
  // Percent to alpha, rounded down: 0 gives 255, 50 gives 127 and 100 gives 0.
  return static_cast<BYTE>((100 - transparency) * 255 / 100);
}

void CLayerDialog::Push(const RECT& windowRect) {
  // The window's present corner is passed back, so showing new content does not move it.
  const POINT destination{windowRect.left, windowRect.top};
  const POINT origin{0, 0};
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, ConstantAlpha(), AC_SRC_ALPHA};
  ::UpdateLayeredWindow(m_pOwnerWnd->m_hWnd, nullptr, &destination, &m_size, m_memDC.GetSafeHdc(), &origin, 0,
                        &blend, ULW_ALPHA);
}

// Repaints everything, or only what the clip in root coordinates touches. The whole surface is
// handed to the system either way.
void CLayerDialog::Present(BOOL whole, const RECT* windowRect, const RECT* clip) {
  if (whole || clip == nullptr) {
    Paint(&m_memDC, nullptr);
  } else {
    CRgn region;
    region.CreateRectRgnIndirect(clip);
    m_memDC.SelectClipRgn(&region);
    Paint(&m_memDC, clip);
    // No clip afterwards rather than one of the present size: a clip made while the window was still
    // empty would otherwise hide every later paint of the buffers' copies (BitBlt honours it).
    m_memDC.SelectClipRgn(nullptr);
  }
  Push(*windowRect);
}

void CLayerDialog::InvalidateRect(const RECT* rect, BOOL whole) {
  if (m_pOwnerWnd == nullptr || m_pOwnerWnd->m_hWnd == nullptr) return;
  if (!OnWindowThread(m_pOwnerWnd)) {
    // Another thread only posts a message; the rectangle is not carried along.
    m_pOwnerWnd->PostMessage(RepaintMessage());
    return;
  }
  RECT windowRect;
  m_pOwnerWnd->GetWindowRect(&windowRect);
  m_lock.Lock();
  Present(whole, &windowRect, rect);
  m_lock.Unlock();
}

void CLayerDialog::UpdateWindow() { RepaintLayer(this); }

void CLayerDialog::RepaintLayer(CLayerWnd* layer) {
  if (m_pOwnerWnd == nullptr || m_pOwnerWnd->m_hWnd == nullptr || !OnWindowThread(m_pOwnerWnd)) return;
  // Paints this one layer over what the bitmap already holds; nothing beneath it is redrawn.
  layer->PaintInPlace(&m_memDC);
  RECT windowRect;
  m_pOwnerWnd->GetWindowRect(&windowRect);
  Push(windowRect);
}

void CLayerDialog::ForgetLayer(CLayerWnd* layer) {
  CLayerWnd::ForgetLayer(layer);
  // Otherwise the next mouse move would call OnMouseOut on a destroyed layer.
  if (m_pHoverLayer == layer) m_pHoverLayer = nullptr;
}

void CLayerDialog::OnMouseMove(UINT flags, POINT point) {
  POINT at = point;
  CLayerWnd* target = ChildFromPoint(&at);
  if (target == nullptr || target->IsContainer()) {
    // The hover link is emptied before the call, so whatever the handler does finds no layer
    // marked as hovered.
    if (CLayerWnd* hovered = std::exchange(m_pHoverLayer, nullptr)) hovered->OnMouseOut(flags, point);
    else ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    return;
  }
  RECT r;
  target->GetRectInRoot(&r);
  const POINT inside{point.x - r.left, point.y - r.top};
  if (target == m_pHoverLayer) {
    target->OnMouseMove(flags, inside);
    return;
  }
  if (CLayerWnd* hovered = std::exchange(m_pHoverLayer, nullptr)) {
    hovered->OnMouseOut(flags, point);
    if (!IsLive(this) || !IsLive(target)) return;  // the call out destroyed the tree or the target
  }
  // The old layer has been told by now, so over a disabled one nothing is hovered.
  if (!target->IsEnabled(TRUE)) return;
  target->SetHover(TRUE);
  // Recorded before the call, so that ForgetLayer can clear it if the handler destroys the target.
  m_pHoverLayer = target;
  target->OnMouseMove(flags, inside);
}
