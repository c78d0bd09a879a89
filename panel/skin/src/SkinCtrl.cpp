// The skinned control base: attributes, creation under the owner, the transform, measuring, tooltips.

#include "skin/SkinCtrl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "skin/Fitting.h"
#include "skin/ItemAnimation.h"
#include "skin/SkinDialog.h"
#include "skin/SkinToolTip.h"
#include "win32/registry.h"

namespace {

// Scale factors closer than this count as equal: a scale of 1.0005 is taken as no scaling at all.
constexpr double kScaleEpsilon = 0.001;
constexpr double kShearEpsilon = 0.001;
constexpr double kPi = 3.14159;
constexpr int kFullClipAngle = 180;
constexpr DWORD kFontValueBytes = 100;

bool ScaleDiffers(double a, double b) { return std::fabs(a - b) > kScaleEpsilon; }

// The "MS Shell Dlg 2" substitute, read NUL-terminated inside a 100-byte buffer; "Tahoma" on any error.
std::u16string ReadDefaultFontName() {
  std::u16string name = u"Tahoma";
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, wreg::kFontSubstitutes, 0, KEY_READ, &key) != ERROR_SUCCESS) return name;
  WCHAR buffer[kFontValueBytes / sizeof(WCHAR)] = {};
  DWORD size = kFontValueBytes;
  DWORD type = 0;
  if (RegQueryValueExW(key, u"MS Shell Dlg 2", nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) ==
          ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    // The size comes back in bytes and the stored text need not end in a NUL, so the search is
    // bounded by both the units returned and the buffer. "Tahoma" with its terminator is 14 bytes,
    // so 7 units, and the search stops at index 6.
    const size_t units = std::min<size_t>(size / sizeof(WCHAR), std::size(buffer));
    const std::u16string value(buffer, std::find(buffer, buffer + units, u'\0'));
    if (!value.empty()) name = value;
  }
  RegCloseKey(key);
  return name;
}

// Hands out a reference to the pointer itself, so that DefaultFontName and ResetDefaultFontName
// change the same slot. Null means the name has not been read yet.
std::u16string*& CachedFontName() {
  static std::u16string* cached = nullptr;
  return cached;
}

// The instance whose resources hold the program's own cursors.
HINSTANCE ProgramInstance() {
  static int anchor = 0;
  return reinterpret_cast<HINSTANCE>(&anchor);
}

}  // namespace

IMPLEMENT_DYNAMIC(CxSkinControlsException, CException)

BOOL CxSkinControlsException::GetErrorMessage(WCHAR* buffer, UINT size, UINT*) const {
  // The size must exceed the length to leave room for the NUL: a message of 10 units needs a
  // buffer of 11. A smaller buffer is refused untouched, not filled with a cut text.
  if (buffer == nullptr || size <= message_.size()) return FALSE;
  std::copy(message_.begin(), message_.end(), buffer);
  buffer[message_.size()] = u'\0';
  return TRUE;
}

void LoadSkinImage(std::unique_ptr<Gdiplus::Bitmap>& slot, const std::u16string& path, const char16_t* message) {
  Gdiplus::Bitmap* image = LoadBitmapFromFile(path);
  if (image == nullptr) ThrowSkinError(message, path);
  // The slot takes ownership of the new bitmap and frees the one it held, which happens only after
  // the null check.
  slot.reset(image);
}

// Reads the registry on the first call and keeps the result. The reference is valid only until
// ResetDefaultFontName deletes the string.
const std::u16string& DefaultFontName() {
  std::u16string*& cached = CachedFontName();
  if (cached == nullptr) cached = new std::u16string(ReadDefaultFontName());
  return *cached;
}

void ResetDefaultFontName() {
  delete CachedFontName();
  CachedFontName() = nullptr;
}

IMPLEMENT_DYNAMIC(CxSkinCtrl, CLayerWnd)

CxSkinCtrl::CxSkinCtrl() : m_hCursor(::LoadCursorW(nullptr, IDC_ARROW)), m_strFontFamily(DefaultFontName()) {
  // A control that is given this one as owner takes its parent layer from this pointer in
  // SetOwner.
  m_pLayer = this;
}

// The layer's destructor makes the window forget this control and whatever still lies below it (its
// tooltip tools, and the focus and capture when one of them holds them); the focus and capture of any
// other control stay where they are.
CxSkinCtrl::~CxSkinCtrl() {
  m_backgroundBuffer.Release();
  ReleaseCursor();
}

// Leaves the control with the plain arrow and nothing to destroy, so a second call does no harm.
// The flag has to be tested before it is cleared.
void CxSkinCtrl::ReleaseCursor() {
  if (m_bOwnCursor) ::DestroyCursor(m_hCursor);
  m_bOwnCursor = false;
  m_hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
}

// Returns null while the control has no root, is its own root, or lies under a root that is no
// CxSkinDialog. Callers have to test the result.
CxSkinToolTip* CxSkinCtrl::WindowToolTip() {
  CLayerWnd* root = GetRoot();
  if (root == nullptr || root == this) return nullptr;
  auto* dialog = dynamic_cast<CxSkinDialog*>(root);
  return dialog != nullptr ? dialog->GetToolTip() : nullptr;
}

BOOL CxSkinCtrl::IsTabStop() {
  RECT r;
  GetClientRect(&r);
  return m_bTabStop && !m_bFreeze && !::IsRectEmpty(&r);
}

bool CxSkinCtrl::ShowsFocusMark() {
  CLayerWnd* root = GetRoot();
  return root != nullptr && root->GetFocusLayer() == this && root->ShowsFocusCues();
}

void CxSkinCtrl::PaintFocusMark(Gdiplus::Graphics* graphics, const RECT& around, Gdiplus::ARGB colour, bool inside) {
  if (!ShowsFocusMark()) return;
  const LONG shorter = std::min(around.right - around.left, around.bottom - around.top);
  // The inset is capped at an eighth of the shorter side, so a small control keeps room for the
  // mark: 16 pixels allow at most 2, and fewer than 8 allow none.
  const int inset = inside ? std::min<int>(kFocusMarkInset, static_cast<int>(shorter / 8)) : 0;
  RECT area = around;
  ::InflateRect(&area, -inset, -inset);
  DrawDottedOutline(graphics, area, colour);
}

// Needs SetOwner first, which supplies the parent layer. Unlike Create without arguments, it does
// not go on to Refresh, so tooltips are not registered here.
BOOL CxSkinCtrl::CreateAtGeometry() {
  const RECT rect = GeometryRect();
  return Create(&rect, m_pParentLayer, m_nControlId);
}

RECT CxSkinCtrl::GeometryRect() const {
  auto edge = [](int origin, int extent) {
    // The sum is formed in 64 bits and then clamped, so a left of 2147483000 with a width of 1000
    // gives 2147483647 instead of overflowing.
    return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{origin} + extent, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
  };
  return RECT{m_nLeft, m_nTop, edge(m_nLeft, m_nWidth), edge(m_nTop, m_nHeight)};
}

BOOL CxSkinCtrl::Create() {
  const BOOL created = CreateAtGeometry();
  // Refresh has to follow creation, because it looks for the dialog's tooltip window through the
  // root above the control.
  if (created) Refresh();
  return created;
}

void CxSkinCtrl::SetOwner(IxSkinObject* owner) {
  auto* object = dynamic_cast<CxSkinObject*>(owner);
  // A null owner, or one that is not a CxSkinObject, leaves the previous owner and parent layer in
  // place.
  if (object == nullptr) return;
  m_pOwnerObject = object;
  // A dialog's object stands for its root layer, a control's for the control itself.
  m_pParentLayer = object->m_pLayer;
}

BOOL CxSkinCtrl::Create(const RECT* rect, CLayerWnd* parent, int id) { return CLayerWnd::Create(rect, parent, id); }

void CxSkinCtrl::Paint(CDC*, const RECT*) {}

void CxSkinCtrl::GetBoundRect(RECT* rect) {
  // Under a transform m_rect holds the box around the turned shape, so the layout rectangle is
  // rebuilt from the geometry fields instead.
  if (HasTransform()) *rect = GeometryRect();
  else GetRect(rect);
}

void CxSkinCtrl::OnLButtonDown(UINT flags, POINT point) {
  SetCapture();
  CLayerWnd::OnLButtonDown(flags, point);
}

void CxSkinCtrl::OnLButtonDblClk(UINT flags, POINT point) {
  // Windows sends the second press of a double click in place of a button-down message, so the
  // capture must be taken here as well.
  SetCapture();
  CLayerWnd::OnLButtonDblClk(flags, point);
}

// A frozen control is never hit, and IsTabStop leaves it out too, so neither the pointer nor Tab
// picks it.
BOOL CxSkinCtrl::HitTest(POINT point) { return m_bFreeze ? FALSE : CLayerWnd::HitTest(point); }

// Carries over the rectangle, parent, text, text style, padding and size. Transform, clip angle,
// background colour, cursor and tooltips are not copied.
void CxSkinCtrl::CopyTo(CxSkinCtrl* other) {
  if (other == nullptr) return;
  other->Create(&m_rect, m_pParent, 1);
  IxSkinCtrl* target = other;
  target->SetText(m_strText);
  target->SetForeground(m_crForeground);
  target->SetFontSize(static_cast<UINT>(skin::SaturatingInt(m_dFontSize)));
  target->SetFontFamily(m_strFontFamily);
  target->SetFontStyle(m_nFontStyle);
  target->SetTextHAlign(m_nTextHAlign);
  target->SetTextVAlign(m_nTextVAlign);
  other->SetPadding(m_rcPadding);
  target->SetWidth(m_nWidth);
  target->SetHeight(m_nHeight);
}

void CxSkinCtrl::SetHandCursor(BOOL show) {
  // A control with the plain arrow has nothing to switch. Comparing handles works because Windows
  // returns the same shared handle for a system cursor each time.
  if (!m_bOwnCursor && m_hCursor == ::LoadCursorW(nullptr, IDC_ARROW)) return;
  ::SetCursor(show ? m_hCursor : ::LoadCursorW(nullptr, IDC_ARROW));
  m_bCursorShown = show;
}

BOOL CxSkinCtrl::SaveBackground(CDC* dc) {
  const int width = m_rect.right - m_rect.left;
  const int height = m_rect.bottom - m_rect.top;
  if (!m_backgroundBuffer.Create(dc, width, height)) return TRUE;
  // The control's corner becomes 0,0 in the buffer, so the source DC must use the same coordinates
  // as m_rect.
  m_backgroundBuffer.GetDC()->BitBlt(0, 0, width, height, dc, m_rect.left, m_rect.top, SRCCOPY);
  return TRUE;
}

void CxSkinCtrl::Refresh() {
  if (HasTransform()) UpdateTransform(FALSE);
  CxSkinToolTip* tip = WindowToolTip();
  if (tip == nullptr) return;
  // Tip texts set before the control was in a window had no tooltip to go to; they are registered
  // now.
  if (!m_strTooltip.empty()) tip->AddTool(this, m_strTooltip, nullptr, m_nControlId);
  if (!m_strDisabledTip.empty()) tip->SetDisabledTip(this, m_strDisabledTip, m_nControlId);
}

void CxSkinCtrl::SetRotateAngle(double angle, BOOL redraw) {
  if (angle == m_dRotateAngle) return;
  m_dRotateAngle = angle;
  UpdateTransform(redraw);
}

void CxSkinCtrl::SetScale(double sx, double sy, BOOL redraw) {
  // A skipped call leaves the stored factors alone, so small steps add up: from 1.0, a call with
  // 1.0005 is ignored, but 1.0015 is then applied.
  if (!ScaleDiffers(sx, m_dScaleX) && !ScaleDiffers(sy, m_dScaleY)) return;
  m_dScaleX = sx;
  m_dScaleY = sy;
  UpdateTransform(redraw);
}

void CxSkinCtrl::SetBackground(Gdiplus::ARGB colour) {
  m_crBackground = colour;
  m_bHasBackground = TRUE;
}

void CxSkinCtrl::SetFontSize(UINT size) {
  // The size is unsigned, so a caller's -1 arrives as a huge number and is refused here; the cast
  // in the message shows it as -1 again.
  if (size > static_cast<UINT>(kMaxFontSize))
    ThrowSkinError(u"CxSkinCtrl::SetFontSize: font size is invalid (nFontSize=%d)!", static_cast<int>(size));
  m_dFontSize = size;
}

void CxSkinCtrl::SetCursor(UINT id, BOOL system) {
  const WCHAR* name = MAKEINTRESOURCEW(id);
  ReleaseCursor();
  // ReleaseCursor has already put the arrow in place. It also means that a failed load below
  // leaves the arrow.
  if (name == IDC_ARROW) return;
  HCURSOR cursor = ::LoadCursorW(system ? nullptr : ProgramInstance(), name);
  if (cursor == nullptr) return;
  m_hCursor = cursor;
  m_bOwnCursor = !system;
}

void CxSkinCtrl::Enable(BOOL enable, BOOL redraw) {
  // Compared as truth values, since a BOOL may hold any non-zero number: 1 and 2 both mean
  // enabled.
  if ((enable != FALSE) == (m_bEnabled != FALSE)) return;
  m_bEnabled = enable;
  if (redraw) Redraw(TRUE);
  if (!enable) SetHandCursor(FALSE);
}

void CxSkinCtrl::SetClipAngle(int degrees, BOOL redraw) {
  if (degrees == m_nClipAngle) return;
  m_nClipAngle = degrees;
  if (degrees >= kFullClipAngle) {
    m_pClipPath.reset();
  } else if (degrees >= 0) {
    RECT client;
    GetClientRect(&client);
    const double w = client.right;
    const double h = client.bottom;
    const int mid = client.right / 2;
    const Gdiplus::PointF apex(static_cast<float>(m_nWidth / 2), static_cast<float>(m_nHeight));
    const double d = std::tan((180 - degrees) * 0.5 / 180 * kPi);
    auto path = std::make_unique<Gdiplus::GraphicsPath>();
    if (d * w > h) {
      // Half the angle lies on each side of the vertical through the apex. For 40 degrees and a
      // height of 100, e is about 0.364, so the top edge reaches some 36 pixels to either side of
      // the middle.
      const double e = std::tan(degrees * 0.5 / 180 * kPi);
      const Gdiplus::PointF wedge[] = {{static_cast<float>(skin::SaturatingInt(mid - e * h)), 0.0f}, apex,
                                       {static_cast<float>(skin::SaturatingInt(mid + e * h)), 0.0f}};
      path->AddPolygon(wedge, 3);
    } else {
      const float side = static_cast<float>(skin::SaturatingInt(h - d * w));
      const Gdiplus::PointF wedge[] = {{0.0f, 0.0f}, {0.0f, side}, apex, {static_cast<float>(w), side},
                                       {static_cast<float>(w), 0.0f}};
      path->AddPolygon(wedge, 5);
    }
    m_pClipPath = std::move(path);
  }
  if (redraw) Redraw(FALSE);
}

BOOL CxSkinCtrl::HasTransform() const {
  // A running animation with a matrix counts as a transform even when the control's own angle,
  // scale and shear are at rest.
  if (m_pAnimation != nullptr && m_pAnimMatrix != nullptr) return TRUE;
  return m_dRotateAngle != 0 || ScaleDiffers(m_dScaleX, 1.0) || ScaleDiffers(m_dScaleY, 1.0) ||
         std::fabs(m_dShearX) > kShearEpsilon || std::fabs(m_dShearY) > kShearEpsilon;
}

void CxSkinCtrl::UpdateTransform(BOOL redraw) {
  // Rebuilds the untransformed box round the centre of m_rect, because m_rect may still hold the
  // larger or turned box of an earlier call. Only the centre is taken from it; the size comes from
  // the layout fields.
  RECT box{(m_rect.left + m_rect.right) / 2 - m_nWidth / 2, (m_rect.top + m_rect.bottom) / 2 - m_nHeight / 2, 0, 0};
  box.right = box.left + m_nWidth;
  box.bottom = box.top + m_nHeight;
  if (HasTransform()) {
    if (!m_pMatrix) m_pMatrix = std::make_unique<Gdiplus::Matrix>();
    m_pMatrix->Reset();
    // GDI+ prepends each operation by default, so a point is sheared first, then scaled, then
    // rotated. Changing the order of these calls changes the shape.
    if (m_dRotateAngle != 0) m_pMatrix->Rotate(static_cast<float>(m_dRotateAngle));
    if (ScaleDiffers(m_dScaleX, 1.0) || ScaleDiffers(m_dScaleY, 1.0))
      m_pMatrix->Scale(static_cast<float>(m_dScaleX), static_cast<float>(m_dScaleY));
    if (std::fabs(m_dShearX) > kShearEpsilon || std::fabs(m_dShearY) > kShearEpsilon)
      m_pMatrix->Shear(static_cast<float>(m_dShearX), static_cast<float>(m_dShearY));
    // The origin is a fraction of the size. The matrix works about 0,0, so the corners are taken
    // relative to the origin, and it is added back once the extremes are known.
    const double ox = box.left + m_nWidth * m_dOriginX;
    const double oy = box.top + m_nHeight * m_dOriginY;
    Gdiplus::PointF corners[] = {{static_cast<float>(box.left - ox), static_cast<float>(box.top - oy)},
                                 {static_cast<float>(box.right - ox), static_cast<float>(box.top - oy)},
                                 {static_cast<float>(box.right - ox), static_cast<float>(box.bottom - oy)},
                                 {static_cast<float>(box.left - ox), static_cast<float>(box.bottom - oy)}};
    m_pMatrix->TransformPoints(corners, 4);
    double left = corners[0].X, right = left, top = corners[0].Y, bottom = top;
    for (const Gdiplus::PointF& c : corners) {
      left = std::min<double>(left, c.X);
      right = std::max<double>(right, c.X);
      top = std::min<double>(top, c.Y);
      bottom = std::max<double>(bottom, c.Y);
    }
    // Example: a 100 by 50 box at 10,10 turned by 90 degrees about its middle (60,35) becomes
    // roughly 35,-15 to 85,85. Its centre is still 60,35, so the next call finds the same starting
    // box.
    box = RECT{skin::SaturatingInt(left + ox), skin::SaturatingInt(top + oy), skin::SaturatingInt(right + ox),
               skin::SaturatingInt(bottom + oy)};
  }
  // With no transform left this is the plain box, so going back to angle 0 and scale 1 also
  // restores the untransformed size.
  m_rect = box;
  if (redraw) Redraw(FALSE);
}

void CxSkinCtrl::ApplyGraphicsState(Gdiplus::Graphics* graphics) const {
  graphics->SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  graphics->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  if (!m_strText.empty()) graphics->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
  if (!HasTransform()) return;
  // The animation's matrix replaces the whole transform of the graphics, and m_pMatrix is not
  // used. The path below multiplies onto the transform already set.
  if (m_pAnimation != nullptr && m_pAnimMatrix != nullptr) {
    graphics->SetTransform(&m_pAnimMatrix->matrix);
    return;
  }
  const auto ox = static_cast<float>(m_nWidth * m_dOriginX);
  const auto oy = static_cast<float>(m_nHeight * m_dOriginY);
  Gdiplus::Matrix world;
  // These calls prepend too, so a point is first moved by minus the origin, then transformed, then
  // moved back. The offsets count from the control's own corner, without the box position that
  // UpdateTransform adds.
  world.Translate(ox, oy);
  if (m_pMatrix) world.Multiply(m_pMatrix.get());
  world.Translate(-ox, -oy);
  graphics->MultiplyTransform(&world);
}

std::unique_ptr<Gdiplus::Font> CxSkinCtrl::MakeFont() const {
  // The size is in points, so the height in pixels follows the resolution of the graphics drawn
  // on.
  return std::make_unique<Gdiplus::Font>(m_strFontFamily.c_str(), static_cast<float>(m_dFontSize), m_nFontStyle,
                                         Gdiplus::UnitPoint);
}

std::unique_ptr<Gdiplus::StringFormat> CxSkinCtrl::MakeFormat(int flags) const {
  auto format = std::make_unique<Gdiplus::StringFormat>(flags);
  // GDI+ numbers near, centre and far as 0, 1 and 2; the clamp keeps a stray value within them.
  format->SetAlignment(static_cast<Gdiplus::StringAlignment>(std::clamp(m_nTextHAlign, 0, 2)));
  format->SetLineAlignment(static_cast<Gdiplus::StringAlignment>(std::clamp(m_nTextVAlign, 0, 2)));
  return format;
}

SIZE CxSkinCtrl::MeasureText() {
  if (m_strText.empty()) return SIZE{0, 0};
  CDC memory;
  // A memory DC compatible with the screen is enough for measuring, so no window or paint cycle is
  // needed.
  memory.CreateCompatibleDC(nullptr);
  Gdiplus::Graphics graphics(memory.GetSafeHdc());
  const auto font = MakeFont();
  m_sizeText = MeasureTextExtent(&graphics, m_strText, font.get(), kMeasureExtraWidth);
  return m_sizeText;
}

void CxSkinCtrl::SizeToText() {
  const SIZE size = MeasureText();
  // Both the layout size and m_rect are set, since UpdateTransform rebuilds the box from the
  // layout size. The top left corner stays put, and an empty text shrinks the control to nothing.
  m_nWidth = size.cx;
  m_nHeight = size.cy;
  m_rect.right = m_rect.left + size.cx;
  m_rect.bottom = m_rect.top + size.cy;
}

RECT CxSkinCtrl::TextBounds() {
  const RECT room = TextRoom();
  // An empty text gives a rectangle of no width at the left edge, whatever the alignment, but of
  // full height.
  if (m_strText.empty()) return RECT{room.left, room.top, room.left, room.bottom};
  // Negative room counts as zero, which also keeps the upper bound of the clamp below from falling
  // under its lower one.
  const LONG roomWidth = std::max<LONG>(0, room.right - room.left);
  // The measure's extra width is room an auto-sized control leaves after its words, not words.
  const LONG width = std::clamp<LONG>(MeasureText().cx - kMeasureExtraWidth, 0, roomWidth);
  // With room from 0 to 100 and words 40 wide, the left edge is 0, 60 or 30 for left, right and
  // centre.
  const LONG left = m_nTextHAlign == 0   ? room.left
                    : m_nTextHAlign == 2 ? room.right - width
                                         : room.left + (roomWidth - width) / 2;
  return RECT{left, room.top, left + width, room.bottom};
}

void CxSkinCtrl::SetDisabledTip(const std::u16string& text) {
  // Stored before the lookup, so that without a tooltip window the text still waits for Refresh.
  m_strDisabledTip = text;
  if (CxSkinToolTip* tip = WindowToolTip()) tip->SetDisabledTip(this, text, m_nControlId);
}

void CxSkinCtrl::UpdateToolTipText(const std::u16string& text) {
  // Changes only the tooltip window's text; m_strTooltip keeps its value, and a later Refresh
  // registers that one.
  if (CxSkinToolTip* tip = WindowToolTip()) tip->UpdateTipText(text, this);
}
