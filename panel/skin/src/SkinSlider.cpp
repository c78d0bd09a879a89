// The slider: layout, thumb placement, painting, drag, page repeat, keys and the value tip.

#include "skin/SkinSlider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "skin/Fitting.h"
#include "skin/Gesture.h"

namespace {

// Lets the user pick a number by dragging a thumb, pressing the bar or using the arrow keys, and
// also serves as a passive progress bar. Create checks the images, scales the position and range
// by the divisor, and has SetMap lay out the bar, track and thumb. After that the position is held
// in scaled units, and PlaceThumb and ValueAt convert between it and track pixels. Programmatic
// moves and steps go through MoveThumb, while a drag writes the position through SnapToStep.
// Listeners get the value divided back, with a flag that tells a drag's running reports from final
// ones.
constexpr UINT kMinDivisor = 10;
constexpr UINT kMaxDivisor = 1'000'000'000;
constexpr UINT kDelayStepMs = 250;
constexpr float kTickTolerance = 0.01f;
constexpr int kPercentSteps = 100;
constexpr int kTipGap = 2;

// Rows are the input channels. Red, green and blue each feed the same weight into all three
// outputs, which makes the result grey, and alpha is multiplied by 0.5.
const Gdiplus::ColorMatrix kGreyHalfAlpha = {{{0.299f, 0.299f, 0.299f, 0, 0},
                                              {0.587f, 0.587f, 0.587f, 0, 0},
                                              {0.114f, 0.114f, 0.114f, 0, 0},
                                              {0, 0, 0, 0.5f, 0},
                                              {0, 0, 0, 0, 1}}};

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }
int ImageWidth(const Gdiplus::Bitmap* b) { return static_cast<int>(b->GetWidth()); }
int ImageHeight(const Gdiplus::Bitmap* b) { return static_cast<int>(b->GetHeight()); }
bool Usable(const Gdiplus::Bitmap* b) {
  return b != nullptr && b->GetLastStatus() == Gdiplus::Ok && b->GetWidth() > 0 && b->GetHeight() > 0;
}

int ClampToInt(long long value) {
  return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void Stretch(Gdiplus::Graphics* g, Gdiplus::Bitmap* image, const RECT& dest, const Gdiplus::ImageAttributes* attributes) {
  g->DrawImage(image, Gdiplus::Rect(dest.left, dest.top, Width(dest), Height(dest)), 0, 0, ImageWidth(image),
               ImageHeight(image), Gdiplus::UnitPixel, attributes);
}

}  // namespace

// The first tick changes the period from the initial delay to the repeat rate and, if the left
// button is still down, posts a step as well. A tick that finds the button up ends the repeat.
void SliderRepeatTick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* slider = reinterpret_cast<CxSkinSlider*>(user);
  if (slider == nullptr) return;
  CRepeatTimer::Tick tick(slider->m_repeat, id);
  if (!tick) return;
  if (tick.Phase() == kRepeatWaiting) tick.Switch(CxSkinSlider::kRepeatMs);
  if (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) tick.Post();
  else tick.Stop();
}

IMPLEMENT_DYNAMIC(CxSkinSlider, CxSkinCtrl)

CxSkinSlider::CxSkinSlider() : m_repeat(&SliderRepeatTick, reinterpret_cast<DWORD_PTR>(this)) { m_bTabStop = TRUE; }

BOOL CxSkinSlider::IsTabStop() { return CxSkinCtrl::IsTabStop() && m_bInteractive && HasRange(); }

CxSkinSlider::~CxSkinSlider() {
  // The timer callback holds a raw pointer to this object, so the repeat is stopped before the
  // members go away.
  StopRepeat();
  m_pTip.reset();
}

void CxSkinSlider::DestroyChildren() {
  m_pTip.reset();
  CLayerWnd::DestroyChildren();
}

void CxSkinSlider::SetSkinImage(SliderImage which, const std::u16string& path) {
  if (path.empty()) return;
  LoadSkinImage(m_images[which], path, u"CxSkinSlider::SetSkinImage: failed to load skin (%s)!");
}

// The two known types set thumb and interaction together; another value leaves both flags as they
// were.
void CxSkinSlider::SetType(int type) {
  m_nType = type;
  if (type == kSliderTypeSlider) m_bThumbVisible = m_bInteractive = TRUE;
  else if (type == kSliderTypeProgress) m_bThumbVisible = m_bInteractive = FALSE;
}

void CxSkinSlider::Enable(BOOL enable) {
  CxSkinCtrl::Enable(enable, FALSE);
  Redraw(FALSE);
}

// Equal bounds are refused too, which keeps the divisions by the range valid. The bounds are
// stored as given: only Create multiplies them by the divisor, and the thumb is not moved here.
void CxSkinSlider::SetRange(int minimum, int maximum) {
  if (minimum >= maximum) ThrowSkinError(u"CxSkinSlider::SetRange: max <= min error, exchange them !");
  m_nMin = minimum;
  m_nMax = maximum;
}

// Takes the value in the caller's units. With a divisor of 100, 2.5 becomes the internal position
// 250.
BOOL CxSkinSlider::SetPos(float value, BOOL redraw) {
  return MoveThumb(m_nDivisor >= 2 ? value * static_cast<float>(m_nDivisor) : value, redraw);
}

// Adds to the ticks already set instead of replacing them. The list stays sorted and free of
// duplicates because Step takes the neighbouring entries as the next and previous tick.
void CxSkinSlider::SetTicks(std::vector<int> ticks) {
  m_ticks.insert(m_ticks.end(), ticks.begin(), ticks.end());
  std::sort(m_ticks.begin(), m_ticks.end());
  m_ticks.erase(std::unique(m_ticks.begin(), m_ticks.end()), m_ticks.end());
}

void CxSkinSlider::ShowValueTip(BOOL show) {
  m_bShowValueTip = show;
  if (m_pTip) m_pTip->Show();
}

// A divisor outside the limits switches scaling off by setting it to 1. Otherwise the loop counts
// the divisions by ten needed to get to 1 or below: 100 gives two decimals and the format "%.2f",
// while 250 goes 25, 2, 0 and gives three.
void CxSkinSlider::SetValueDivisor(UINT divisor) {
  if (divisor < kMinDivisor || divisor > kMaxDivisor) {
    m_nDivisor = 1;
    return;
  }
  m_nDivisor = divisor;
  int decimals = 0;
  for (UINT d = divisor; d > 1; d /= 10) ++decimals;
  FormatString(m_strTipFormat, u"%%.%df", decimals);
}

BOOL CxSkinSlider::Create() {
  // The images are checked before the layer exists, so a slider that cannot be laid out leaves no
  // half-made layer in the tree.
  if (!Usable(m_images[kSliderBar].get())) ThrowSkinError(u"CxSkinSlider::SetMap: bar image is invalid!");
  if (m_nType == kSliderTypeSlider && !Usable(m_images[kSliderThumb].get()))
    ThrowSkinError(u"CxSkinSlider::SetMap: thumb image is invalid!");
  if (!CreateAtGeometry()) return FALSE;
  if (m_nDivisor > 1) {
    m_fPos *= static_cast<float>(m_nDivisor);
    // The product is formed in 64 bits and then held to the int range, so a large divisor cannot
    // overflow it. A range of 0..100 with a divisor of 10 becomes 0..1000.
    m_nMax = ClampToInt(static_cast<long long>(m_nMax) * m_nDivisor);
    m_nMin = ClampToInt(static_cast<long long>(m_nMin) * m_nDivisor);
  }
  SetMap();
  Refresh();
  // SetMap cleared m_bPlaced, so this move is accepted although the value is the one already
  // stored.
  MoveThumb(m_fPos, FALSE);
  return TRUE;
}

void CxSkinSlider::SetMap() {
  m_bPlaced = FALSE;
  const Gdiplus::Bitmap* thumb = m_images[kSliderThumb].get();
  const Gdiplus::Bitmap* bar = m_images[kSliderBar].get();
  RECT client;
  GetClientRect(&client);
  const int w = std::max(0, Width(client));
  const int h = std::max(0, Height(client));
  const int tw = std::min(Usable(thumb) ? ImageWidth(thumb) : kDefaultThumbSide, w);
  const int th = std::min(Usable(thumb) ? ImageHeight(thumb) : kDefaultThumbSide, h);
  if (Horizontal()) {
    const int top = std::max(0, (th - ImageHeight(bar)) / 2);
    m_rcBar = RECT{0, top, w, top + ImageHeight(bar)};
    m_rcTrack = RECT{tw / 2, 0, tw / 2 + w - tw, th};
    m_rcThumb = RECT{0, 0, tw, th};
  } else if (m_nOrientation == kSliderVertical) {
    const int left = std::max(0, (tw - ImageWidth(bar)) / 2);
    m_rcBar = RECT{left, 0, left + ImageWidth(bar), h};
    m_rcTrack = RECT{0, th / 2, tw, th / 2 + h - th};
    m_rcThumb = RECT{0, 0, tw, th};
  }
}

// Moves only the rectangle, not the stored position. On a track of 10..190 with a 20 wide thumb
// and a range of 0..100, the value 50 gives offset 90 and a thumb at 90..110. Vertically the
// maximum is at the top, hence the distance is taken from m_nMax.
void CxSkinSlider::PlaceThumb(double value) {
  const double range = static_cast<double>(Range());
  if (Horizontal()) {
    const int offset = HasRange() ? skin::SaturatingInt(Width(m_rcTrack) * (value - m_nMin) / range) : 0;
    const int width = Width(m_rcThumb);
    const int left = std::max(0, m_rcTrack.left + offset - width / 2);
    m_rcThumb.left = left;
    m_rcThumb.right = left + width;
  } else {
    // The empty range puts the thumb at the track's start, its bottom.
    const int offset = HasRange() ? skin::SaturatingInt(Height(m_rcTrack) * (m_nMax - value) / range) : Height(m_rcTrack);
    const int height = Height(m_rcThumb);
    const int top = std::max(0, m_rcTrack.top + offset - height / 2);
    m_rcThumb.top = top;
    m_rcThumb.bottom = top + height;
  }
}

// Holds the value to the range and returns TRUE only if it was taken. Once the thumb is placed, a
// running drag blocks outside moves, and an unchanged value is ignored unless the slider was
// showing no value. No listener is told; callers do that.
BOOL CxSkinSlider::MoveThumb(float value, BOOL redraw) {
  if (std::isnan(value)) return FALSE;
  if (value > static_cast<float>(m_nMax)) value = static_cast<float>(m_nMax);
  else if (value < static_cast<float>(m_nMin)) value = static_cast<float>(m_nMin);
  if (m_bPlaced && (m_bDragging || (m_bHasValue && value == m_fPos))) return FALSE;
  m_fPos = value;
  m_bPlaced = TRUE;
  m_bHasValue = TRUE;
  PlaceThumb(value);
  if (redraw) Redraw(FALSE);
  return TRUE;
}

// Keeps the old position but stops the fill and thumb from being drawn. The next accepted
// MoveThumb brings them back.
void CxSkinSlider::ShowNoValue(BOOL redraw) {
  if (m_bDragging || !m_bHasValue) return;
  m_bHasValue = FALSE;
  if (redraw) Redraw(FALSE);
}

Gdiplus::Bitmap* CxSkinSlider::ThumbImage(bool enabled) const {
  const SliderImage which = !enabled ? kSliderThumbDisable
                            : m_nThumbState == kThumbOver ? kSliderThumbOver
                            : m_nThumbState == kThumbDown ? kSliderThumbDown
                                                          : kSliderThumb;
  Gdiplus::Bitmap* image = m_images[which].get();
  // A state without a usable image falls back to the normal thumb, which may itself be absent on a
  // progress bar, so the caller checks the result again.
  return Usable(image) ? image : m_images[kSliderThumb].get();
}

void CxSkinSlider::Paint(CDC* dc, const RECT*) {
  if (dc == nullptr) {
    Redraw(FALSE);
    return;
  }
  PaintBackground(dc);
  Gdiplus::Graphics graphics(dc->GetSafeHdc());
  TransformScope scope(&graphics);
  ApplyGraphicsState(&graphics);
  const bool enabled = IsEnabled(TRUE) != FALSE;
  // Disabled, a part without a disabled image of its own is drawn greyed at half its alpha.
  Gdiplus::ImageAttributes grey;
  grey.SetColorMatrix(&kGreyHalfAlpha);
  // Comparing pointers tells whether the image chosen is the disabled one; if it is, it is drawn
  // unchanged.
  const auto look = [&](const Gdiplus::Bitmap* image, SliderImage disabledImage) {
    return !enabled && image != m_images[disabledImage].get() ? &grey : nullptr;
  };
  Gdiplus::Bitmap* bar = m_images[!enabled && m_images[kSliderBarDisable] ? kSliderBarDisable : kSliderBar].get();
  if (Usable(bar)) Stretch(&graphics, bar, m_rcBar, look(bar, kSliderBarDisable));
  Gdiplus::Bitmap* fill = m_images[kSliderFill].get();
  // The fill image is cropped by the same fraction as the bar, one pixel inside its edges. With a
  // bar 202 wide, an image 400 wide and a fraction of 0.25, the first 100 source pixels go into
  // 50. A vertical bar takes the lower part of the image and grows upwards from the bottom.
  if (enabled && m_bHasValue && Usable(fill) && HasRange()) {
    const double f = std::clamp((m_fPos - m_nMin) / static_cast<double>(Range()), 0.0, 1.0);
    const int fw = ImageWidth(fill);
    const int fh = ImageHeight(fill);
    if (Horizontal()) {
      const int w = skin::SaturatingInt((Width(m_rcBar) - 2) * f);
      if (w > 1)
        graphics.DrawImage(fill, Gdiplus::Rect(m_rcBar.left + 1, m_rcBar.top + (Height(m_rcBar) - fh) / 2 + 1, w, fh), 0, 0,
                           skin::SaturatingInt(fw * f), fh, Gdiplus::UnitPixel);
    } else {
      const int h = skin::SaturatingInt((Height(m_rcBar) - 2) * f);
      const int sourceHeight = skin::SaturatingInt(fh * f);
      const int sourceTop = std::max(0, fh - sourceHeight - 1);  // within the image at a full bar
      if (h > 1)
        graphics.DrawImage(fill, Gdiplus::Rect(m_rcBar.left + (Width(m_rcBar) - fw) / 2 + 1, m_rcBar.bottom - h - 1, fw, h), 0,
                           sourceTop, fw, std::min(sourceHeight, fh - sourceTop), Gdiplus::UnitPixel);
    }
  }
  if (m_bThumbVisible && m_bHasValue) {
    Gdiplus::Bitmap* thumb = ThumbImage(enabled);
    if (Usable(thumb)) Stretch(&graphics, thumb, m_rcThumb, look(thumb, kSliderThumbDisable));
  }
  PaintFocusMark(&graphics, LogicalRect(), TextColour());
}

// Cuts the thumb's rectangle to the bar's extent along the sliding axis. The grip lets it reach
// that far past the bar's ends but does not enlarge the thumb itself.
RECT CxSkinSlider::ThumbHitRect(int grip) const {
  RECT r = m_rcThumb;
  if (Horizontal()) {
    r.left = std::max(r.left, m_rcBar.left - grip);
    r.right = std::min(r.right, m_rcBar.right + grip);
  } else {
    r.top = std::max(r.top, m_rcBar.top - grip);
    r.bottom = std::min(r.bottom, m_rcBar.bottom + grip);
  }
  return r;
}

void CxSkinSlider::OnLButtonDown(UINT flags, POINT point) {
  RECT nearBar = m_rcBar;
  ::InflateRect(&nearBar, kBarGrip, kBarGrip);
  if (IsEnabled(TRUE) && HasRange() && m_bInteractive && !m_bHasValue) {
    if (::PtInRect(&nearBar, point)) TakeValueAt(point);
  } else if (IsEnabled(TRUE) && HasRange() && m_bInteractive) {
    const RECT hit = ThumbHitRect(kThumbGrip);
    const long long track = Horizontal() ? Width(m_rcTrack) : Height(m_rcTrack);
    // Half a value's width in pixels, negative because DragTo subtracts it. ValueAt rounds down
    // along the track, so this shift makes a drag choose the nearest value: a track of 180 over a
    // range of 10 gives -9. With more values than pixels it is 0.
    const int offset = -ClampToInt((track / Range()) / 2);
    m_dragOffset = Horizontal() ? POINT{offset, 0} : POINT{0, offset};
    m_nPageDirection = kPageUndecided;
    if (::PtInRect(&hit, point)) {
      m_bDragging = TRUE;
      m_nThumbState = kThumbDown;
      SetHandCursor(TRUE);
      Redraw(FALSE);
    } else if (::PtInRect(&nearBar, point)) {
      SetHandCursor(TRUE);
      // Stored before the repeat starts, since later steps aim at this point.
      m_ptPress = point;
      StepTowardPoint(point);
      if (!IsLive(this)) return;  // the handler rebuilt the panel
      StartRepeat();
    }
  }
  CxSkinCtrl::OnLButtonDown(flags, point);
}

std::optional<float> CxSkinSlider::ValueAt(POINT point) const {
  const long long range = Range();
  if (Horizontal() && Width(m_rcTrack) > 0) {
    const long long p = std::min<long long>(std::max<long long>(point.x, m_rcTrack.left), m_rcTrack.right);
    return static_cast<float>(m_nMin + range * (p - m_rcTrack.left) / Width(m_rcTrack));
  }
  if (!Horizontal() && Height(m_rcTrack) > 0) {
    const long long p = std::min<long long>(std::max<long long>(point.y, m_rcTrack.top), m_rcTrack.bottom);
    return static_cast<float>(m_nMax - (p - m_rcTrack.top) * range / Height(m_rcTrack));
  }
  return std::nullopt;
}

// Without a value there is no thumb to grab and no place to step from: the press takes the value
// under the pointer (the nearest tick, else the nearest whole step from the minimum) and goes on as a
// drag of the thumb from there.
void CxSkinSlider::TakeValueAt(POINT point) {
  std::optional<float> value = ValueAt(point);
  if (!value) return;
  if (!m_ticks.empty()) {
    value = static_cast<float>(*std::min_element(m_ticks.begin(), m_ticks.end(), [&](int a, int b) {
      return std::fabs(a - *value) < std::fabs(b - *value);
    }));
  } else if (m_nSmallChange > 0) {
    // With a minimum of 0 and a step of 5, a value of 12 rounds to two steps, so 10.
    value = static_cast<float>(m_nMin + m_nSmallChange * std::round((*value - m_nMin) / m_nSmallChange));
  }
  // This must precede setting m_bDragging, because MoveThumb refuses a placed thumb during a drag.
  MoveThumb(*value, FALSE);
  m_dragOffset = POINT{0, 0};
  m_bDragging = TRUE;
  m_nThumbState = kThumbDown;
  SetHandCursor(TRUE);
  Redraw(FALSE);
  ShowTip();
  NotifyListener(FALSE);
}

void CxSkinSlider::DragTo(POINT point) {
  const std::optional<float> value = ValueAt(POINT{point.x - m_dragOffset.x, point.y - m_dragOffset.y});
  const bool accepted = value && SnapToStep(*value);
  // PlaceThumb is called directly since MoveThumb would refuse during the drag; SnapToStep has
  // already stored the position.
  if (accepted) PlaceThumb(m_fPos);
  m_nThumbState = kThumbDown;
  Redraw(FALSE);
  ShowTip();
  if (accepted) NotifyListener(FALSE);
}

// Counts steps from the current position, not from the minimum, and changes it only past half a
// step. With a step of 5 at position 10, a value of 12 is refused, while 13 gives a distance of 3,
// 5.5 after adding half a step, thus one step to 15. If ticks are set the result must also lie on
// one. Without a step the value is taken as it is and the ticks are not consulted.
BOOL CxSkinSlider::SnapToStep(float value) {
  float candidate = value;
  if (m_nSmallChange > 0) {
    const double step = m_nSmallChange;
    double d = static_cast<double>(value) - m_fPos;
    if (std::fabs(d) <= step / 2) return FALSE;
    d += d > 0 ? step / 2 : -step / 2;
    candidate = static_cast<float>(step * std::trunc(d / step) + m_fPos);
    if (!m_ticks.empty() && std::none_of(m_ticks.begin(), m_ticks.end(), [&](int t) {
          return std::fabs(static_cast<float>(t) - candidate) < kTickTolerance;
        }))
      return FALSE;
    candidate = std::trunc(candidate);
  }
  // A whole number of steps from a position near an end can pass it: the value stays in the range.
  m_fPos = std::clamp(candidate, static_cast<float>(m_nMin), static_cast<float>(m_nMax));
  return TRUE;
}

void CxSkinSlider::OnMouseMove(UINT flags, POINT point) {
  // A slider disabled during a drag moves and reports no more; the release still ends the drag.
  if (!IsEnabled(TRUE)) return;
  if (m_bDragging && (flags & MK_LBUTTON)) {
    DragTo(point);
    return;
  }
  if (!(flags & MK_LBUTTON)) {
    if (::PtInRect(&m_rcThumb, point)) {
      SetHandCursor(TRUE);
      if (m_bShowValueTip && (std::abs(point.x - m_ptTip.x) > 1 || std::abs(point.y - m_ptTip.y) > 1)) {
        m_ptTip = point;
        ShowTip();
      }
    } else {
      SetHandCursor(FALSE);
      HideTip();
    }
    // On the bar but off the thumb neither branch applies, so the thumb keeps the look it had.
    const RECT overThumb = ThumbHitRect(0);
    if (::PtInRect(&overThumb, point)) SetThumbState(kThumbOver);
    else if (!::PtInRect(&m_rcBar, point)) SetThumbState(kThumbNormal);
  } else {
    // With the button held but no drag, the repeat's target follows the pointer.
    m_ptPress = point;
  }
  CLayerWnd::OnMouseMove(flags, point);
}

void CxSkinSlider::SetThumbState(int state) {
  if (state == m_nThumbState) return;
  m_nThumbState = state;
  Redraw(FALSE);
}

void CxSkinSlider::OnLButtonUp(UINT flags, POINT point) {
  // Also while disabled: a release always ends the drag and the repeat.
  StopRepeat();
  SetThumbState(kThumbNormal);
  if (m_bDragging) {
    // Cleared before the report so that a position set by the handler is not refused as coming
    // during a drag.
    m_bDragging = FALSE;
    NotifyListener(TRUE);
    if (!IsLive(this)) return;
  } else {
    m_nPageDirection = kPageUndecided;
  }
  SetHandCursor(FALSE);
  CLayerWnd::OnLButtonUp(flags, point);
}

void CxSkinSlider::OnMouseOut(UINT, POINT) {
  StopRepeat();
  HideTip();
  SetHandCursor(FALSE);
  m_bHover = FALSE;
  SetThumbState(kThumbNormal);
  // Leaving the slider ends the drag with a final report. It comes last because the handler may
  // take the panel apart.
  if (m_bDragging) EndDrag();
}

void CxSkinSlider::EndDrag() {
  m_bDragging = FALSE;
  NotifyListener(TRUE);
}

void CxSkinSlider::StartRepeat() {
  CWnd* owner = GetOwnerWnd();
  if (owner == nullptr) return;
  // A keyboard setting of 0 waits 250 ms before the first repeat, and 3 waits 1000 ms.
  m_repeat.Start(KeyboardDelaySetting() * kDelayStepMs + kDelayStepMs, owner->m_hWnd, kSliderRepeatMessage,
                 reinterpret_cast<WPARAM>(static_cast<CLayerWnd*>(this)));
}

void CxSkinSlider::StopRepeat() { m_repeat.Stop(); }

LRESULT CxSkinSlider::OnPostedMessage(UINT message, LPARAM lParam, int) {
  if (message == kSliderRepeatMessage && m_repeat.IsCurrent(lParam)) StepTowardPoint(m_ptPress);
  return 0;
}

// Moves one step towards the point and returns TRUE if the thumb moved. The first call fixes the
// direction, so a thumb that passes the pointer ends the repeat instead of swinging back and
// forth.
BOOL CxSkinSlider::StepTowardPoint(POINT point) {
  // A handler may have emptied the range while the repeat ran.
  if (HasRange()) {
    if (Horizontal()) {
      long long left = m_rcThumb.left;
      long long right = m_rcThumb.right;
      const long long unit = Width(m_rcTrack) / Range();
      // If one value covers more pixels than the thumb, the area that causes no step is widened to
      // that value. With 36 pixels per value and a thumb at 90..110, it becomes 82..118.
      if (right - left < unit) {
        const long long centre = (left + right) / 2;
        left = centre - unit / 2;
        right = left + unit;
      }
      if (m_nPageDirection == kPageUndecided) {
        if (point.x >= right) m_nPageDirection = kPageUp;
        else if (point.x < left) m_nPageDirection = kPageDown;
      }
      const long long centre = (left + right) / 2;
      const bool up = m_nPageDirection == kPageUp;
      if ((up && centre < point.x) || (m_nPageDirection == kPageDown && point.x < centre)) {
        if (Step(up)) return TRUE;
        if (!IsLive(this)) return FALSE;
      }
    } else {
      if (m_nPageDirection == kPageUndecided)
        m_nPageDirection = point.y < (m_rcThumb.top + m_rcThumb.bottom) / 2 ? kPageUp : kPageDown;
      const bool up = m_nPageDirection == kPageUp;
      if ((up && m_rcThumb.top >= point.y) || (m_nPageDirection == kPageDown && point.y >= m_rcThumb.bottom)) {
        if (Step(up)) return TRUE;
        if (!IsLive(this)) return FALSE;
      }
    }
  }
  // Reached when the thumb has arrived at the pointer, the step could not move it, or the range is
  // empty.
  StopRepeat();
  m_nPageDirection = kPageUndecided;
  m_nThumbState = kThumbDown;
  SetHandCursor(TRUE);
  return FALSE;
}

// Uses the distance from the nearest tick to its neighbour: with ticks 0, 10 and 25 at position
// 10, up adds 15. Beyond the outermost tick, or without ticks, it uses the small change, else a
// hundredth of the range but at least 1. At the end of the range nothing moves and nothing is
// reported.
BOOL CxSkinSlider::Step(BOOL up) {
  double step = 0;
  if (!m_ticks.empty()) {
    size_t nearest = 0;
    for (size_t i = 1; i < m_ticks.size(); ++i)
      if (std::fabs(m_ticks[i] - m_fPos) < std::fabs(m_ticks[nearest] - m_fPos)) nearest = i;
    if (up && nearest + 1 < m_ticks.size()) step = static_cast<double>(m_ticks[nearest + 1]) - m_ticks[nearest];
    if (!up && nearest > 0) step = static_cast<double>(m_ticks[nearest]) - m_ticks[nearest - 1];
  }
  if (step == 0) step = m_nSmallChange >= 1 ? m_nSmallChange : std::max<long long>(Range() / kPercentSteps, 1);
  double value = up ? m_fPos + step : m_fPos - step;
  if (value > m_nMax) value = m_nMax;
  else if (value < m_nMin) value = m_nMin;
  if (!MoveThumb(static_cast<float>(value), TRUE)) return FALSE;
  ShowTip();
  NotifyListener(TRUE);
  return TRUE;
}

void CxSkinSlider::OnKeyDown(UINT key, UINT, UINT) {
  if (!IsEnabled(TRUE) || !m_bInteractive || !HasRange() || !m_bHasValue) return;
  BOOL moved = FALSE;
  if (key == VK_LEFT || key == VK_DOWN) moved = Step(FALSE);
  else if (key == VK_UP || key == VK_RIGHT) moved = Step(TRUE);
  // Step showed the tip, and a key press has no later release handler here to remove it. The
  // slider is checked first because the listener may have destroyed it.
  if (moved && IsLive(this)) HideTip();
}

// Rounds in scaled units before dividing, so a position of 1234.4 with a divisor of 100 reads
// 12.34.
std::u16string CxSkinSlider::GetTipText() const {
  const int rounded = skin::SaturatingInt(std::round(static_cast<double>(m_fPos)));
  std::u16string text;
  if (m_nDivisor < 2) FormatString(text, u"%d", rounded);
  else FormatString(text, m_strTipFormat.c_str(), static_cast<double>(static_cast<float>(rounded) / m_nDivisor));
  return text;
}

void CxSkinSlider::ShowTip() {
  if (!m_bShowValueTip) return;
  POINT anchor{(m_rcThumb.left + m_rcThumb.right) / 2, (m_rcThumb.top + m_rcThumb.bottom) / 2};
  if (!m_pTip) {
    m_pTip = std::make_unique<CIntelliTip>();
    if (!m_pTip->Create(GetOwnerWnd())) {
      // Dropping the failed tip lets the next call try again.
      m_pTip.reset();
      return;
    }
  }
  m_pTip->SetText(GetTipText());
  const SIZE size = m_pTip->Size();
  if (Horizontal()) {
    anchor.y = m_rcThumb.top - size.cy - kTipGap;
    anchor.x += size.cx / 2;
  } else {
    anchor.x = m_rcThumb.left - kTipGap;
    anchor.y -= size.cy / 2;
  }
  ClientToScreen(&anchor);
  m_pTip->SetAnchor(anchor);
  m_pTip->Show();
}

void CxSkinSlider::HideTip() {
  // The tip is destroyed, not just hidden; ShowTip builds a new one when needed.
  if (m_bShowValueTip && m_pTip) m_pTip.reset();
}

// A listener set directly wins; otherwise the event sink is looked up from the owner object, or
// from the slider itself if there is none.
IxSkinSliderListener* CxSkinSlider::Listener() {
  if (m_pListener != nullptr) return m_pListener;
  return ListenerOf<IxSkinSliderListener>(FindEventSink(m_pOwnerObject != nullptr ? m_pOwnerObject : this));
}

// A report made while the window holds the gesture is the gesture's, whatever made it (the release, a
// move, the program taking the panel from under the pointer).
void CxSkinSlider::NotifyListener(BOOL final) {
  IxSkinSliderListener* listener = Listener();
  if (listener == nullptr) return;
  skin::GestureInput input(GetRoot());
  const float value = m_nDivisor > 1 ? m_fPos / static_cast<float>(m_nDivisor) : m_fPos;
  listener->OnValueChanged(GetName(), value, final);
}
