// The image button: creation with auto-size, the state images, the mouse rules and the click reports.

#include "skin/SkinButton.h"

#include <algorithm>

namespace {

constexpr const char16_t* kPowerNormalMessage = u"SetPowerSkin: failed to load power skin (%s)!";
constexpr const char16_t* kPowerDownMessage = u"SetPowerSkin: failed to load down image (%s)!";
constexpr const char16_t* kPowerOverMessage = u"SetPowerSkin: failed to load over image (%s)!";
constexpr const char16_t* kPowerDisableMessage = u"SetPowerSkin: failed to load disabled image (%s)!";

int WidthOf(const Gdiplus::Bitmap* image) { return static_cast<int>(image->GetWidth()); }
int HeightOf(const Gdiplus::Bitmap* image) { return static_cast<int>(image->GetHeight()); }

}  // namespace

IMPLEMENT_DYNAMIC(CxSkinButton, CxSkinCtrl)

void CxSkinButton::LoadImage(ButtonImage which, const std::u16string& path, bool emptyClears,
                             const char16_t* message) {
  // An empty path removes the image only for the plain state images (emptyClears); for the power
  // and content images it means "leave as it is".
  if (path.empty()) {
    if (emptyClears) m_images[which].reset();
    return;
  }
  LoadSkinImage(m_images[which], path, message);
}

void CxSkinButton::SetPowerSkin(std::u16string normal, std::u16string down, std::u16string over,
                                std::u16string disable) {
  // Each path stands alone, so a caller can replace one image and pass empty strings for the
  // others.
  LoadImage(kPowerNormal, normal, false, kPowerNormalMessage);
  LoadImage(kPowerDown, down, false, kPowerDownMessage);
  LoadImage(kPowerOver, over, false, kPowerOverMessage);
  LoadImage(kPowerDisable, disable, false, kPowerDisableMessage);
}

void CxSkinButton::SetContentSkin(std::u16string path) {
  LoadImage(kContent, path, false, u"SetContentSkin: failed to load content skin (%s)!");
}
void CxSkinButton::SetContentDownSkin(std::u16string path) {
  LoadImage(kContentDown, path, false, u"SetContentDownSkin: failed to load content down skin (%s)!");
}
void CxSkinButton::SetContentOverSkin(std::u16string path) {
  LoadImage(kContentOver, path, false, u"SetContentOverSkin: failed to load content over skin (%s)!");
}
void CxSkinButton::SetContentDisableSkin(std::u16string path) {
  LoadImage(kContentDisable, path, false, u"SetContentDisableSkin: failed to load content disable skin (%s)!");
}
void CxSkinButton::SetNormalSkin(std::u16string path) {
  LoadImage(kNormal, path, true, u"SetNormalSkin: failed to load normal skin (%s)!");
}
void CxSkinButton::SetOverSkin(std::u16string path) {
  LoadImage(kOver, path, true, u"SetSkin: failed to load over image (%s)!");
}
void CxSkinButton::SetDisableSkin(std::u16string path) {
  LoadImage(kDisable, path, true, u"SetSkin: failed to load disabled image (%s)!");
}
void CxSkinButton::SetDownSkin(std::u16string path) {
  LoadImage(kDown, path, true, u"SetSkin: failed to load down image (%s)!");
}
void CxSkinButton::SetPowerNormalSkin(std::u16string path) { LoadImage(kPowerNormal, path, false, kPowerNormalMessage); }
void CxSkinButton::SetPowerOverSkin(std::u16string path) { LoadImage(kPowerOver, path, false, kPowerOverMessage); }

void CxSkinButton::SetSelected(BOOL selected, BOOL redraw) {
  // Compares truth values, not the integers, so 1 and 2 both count as selected and a repeated call
  // neither redraws nor touches the tooltip.
  if ((selected != FALSE) == (m_bSelected != FALSE)) return;
  m_bSelected = selected;
  if (redraw) Redraw(FALSE);
  // The tip changes with the state only when both texts are set; with one of them missing the
  // current tip stays.
  if (!m_strTooltip.empty() && !m_strCheckedTooltip.empty())
    UpdateToolTipText(selected ? m_strCheckedTooltip : m_strTooltip);
}

void CxSkinButton::SetContentImageAlign(int align) {
  // The cast turns a negative value into a huge one, so this single test accepts exactly 0, 1 and
  // 2. Painting treats 1 as left and centres the image for the others.
  if (static_cast<unsigned>(align) > 2u)
    ThrowSkinError(u"SetContentImageAlign: nAlign is invalid (nAlign=%d)!", align);
  m_nContentAlign = align;
}

// Fills in the size only when the width or height is 0. The normal image then sets both, even if
// one was given, and text can only enlarge the result: a 40x20 image with 60x16 text becomes 60
// plus the extra width, and stays 20 high. Without an image the text alone decides, and
// m_bAutoSize records that.
void CxSkinButton::AutoSize() {
  if (m_nWidth != 0 && m_nHeight != 0) return;
  if (const Gdiplus::Bitmap* normal = m_images[kNormal].get()) {
    m_nWidth = WidthOf(normal);
    m_nHeight = HeightOf(normal);
  }
  if (m_strText.empty()) return;
  const SIZE text = MeasureText();
  if (m_nWidth != 0 && m_nHeight != 0) {
    if (m_nWidth < text.cx) m_nWidth = text.cx + kAutoSizeExtraWidth;
    if (m_nHeight < text.cy) m_nHeight = text.cy + kAutoSizeExtraHeight;
  } else {
    m_bAutoSize = TRUE;
    m_nWidth = text.cx + kAutoSizeExtraWidth;
    m_nHeight = text.cy + kAutoSizeExtraHeight;
  }
}

BOOL CxSkinButton::Create() {
  // The missing size is worked out before the layer is created, so that creation already sees the
  // final width and height.
  AutoSize();
  if (!CreateAtGeometry()) return FALSE;
  Refresh();
  return TRUE;
}

// Picks the picture for the current state, the first match winning: disabled, pressed, hovered,
// normal. A selected button uses its power images, and falls back to the plain normal and over
// images where those are missing. The result is null when no suitable image is loaded, and dim
// asks the caller to grey a normal image that stands in for a disabled one.
Gdiplus::Bitmap* CxSkinButton::Background(bool* dim) const {
  const bool selected = m_bSelected != FALSE;
  Gdiplus::Bitmap* normal = selected && m_images[kPowerNormal] ? m_images[kPowerNormal].get() : m_images[kNormal].get();
  *dim = false;
  if (!IsEnabled(TRUE)) {
    Gdiplus::Bitmap* disabled = m_images[selected ? kPowerDisable : kDisable].get();
    *dim = disabled == nullptr || disabled == normal;
    return disabled != nullptr ? disabled : normal;
  }
  // The pressed look needs the hover as well. Without a down image the search goes on to the over
  // image.
  if (m_bPressed && m_bHoverState) {
    if (Gdiplus::Bitmap* down = m_images[selected ? kPowerDown : kDown].get()) return down;
  }
  if (m_bHoverState) {
    if (selected && m_images[kPowerOver]) return m_images[kPowerOver].get();
    if (m_images[kOver]) return m_images[kOver].get();
  }
  return normal;
}

// The same order of states as in Background, but each missing image falls back to kContent, and
// selection plays no part.
Gdiplus::Bitmap* CxSkinButton::ContentImage() const {
  if (!IsEnabled(TRUE)) return m_images[kContentDisable] ? m_images[kContentDisable].get() : m_images[kContent].get();
  if (m_bPressed && m_bHoverState && m_images[kContentDown]) return m_images[kContentDown].get();
  if (m_bHoverState && m_images[kContentOver]) return m_images[kContentOver].get();
  return m_images[kContent].get();
}

// Only a picture placed at the left keeps its own size, centred vertically: 16 high in a 24 high
// button gives top 4 and bottom 20. Otherwise the picture gets the whole button.
RECT CxSkinButton::StateImageRect(int width, int height) const {
  if (m_nImagePlacement != kImageAtLeft) return LogicalRect();
  const int top = (m_nHeight - height) / 2;
  return RECT{kGlyphFocusRoom, top, kGlyphFocusRoom + width, top + height};
}

RECT CxSkinButton::TextRect() const {
  RECT text{kTextSideInset, 0, m_nWidth - kTextSideInset, m_nHeight};
  if (m_images[kContent] && m_nContentAlign == 1) text.left += WidthOf(m_images[kContent].get()) + kContentTextGap;
  // A state image at the left is measured as its normal image, whichever state is drawn.
  const Gdiplus::Bitmap* glyph = m_images[kNormal] ? m_images[kNormal].get() : m_images[kPowerNormal].get();
  // The larger of the two left edges wins, so the text clears both the content image and the state
  // image without adding their widths together.
  if (m_nImagePlacement == kImageAtLeft && glyph != nullptr)
    text.left = std::max<LONG>(text.left, kGlyphFocusRoom + WidthOf(glyph) + kGlyphTextGap);
  text.left += m_rcPadding.left;
  text.top += m_rcPadding.top;
  // Padding can use up all the room. With left at 30, right at 40 and 20 of right padding, the
  // edge stops at 30, which gives an empty rectangle and not an inverted one.
  text.right = std::max(text.left, text.right - m_rcPadding.right);
  text.bottom = std::max(text.top, text.bottom - m_rcPadding.bottom);
  return text;
}

void CxSkinButton::Paint(CDC* dc, const RECT*) {
  RECT client;
  GetClientRect(&client);
  PaintBackground(dc);
  Gdiplus::Graphics graphics(dc->GetSafeHdc());
  TransformScope scope(&graphics);
  ApplyGraphicsState(&graphics);
  const RECT r = LogicalRect();
  bool dim = false;
  if (Gdiplus::Bitmap* background = Background(&dim))
    DrawThreeSliceImage(&graphics, background, StateImageRect(WidthOf(background), HeightOf(background)),
                        m_nTransparency, dim, m_bThreeSlice, kButtonCapWidth, kButtonCapWidth);
  if (Gdiplus::Bitmap* content = ContentImage()) {
    const int x = m_nContentAlign == 1 ? r.left + kContentLeftInset : r.left + (r.right - WidthOf(content)) / 2;
    // The added 1 puts an odd spare pixel above the image: 16 high in 25 gives y = 5, with 5 rows
    // above and 4 below.
    const int y = r.top + (r.bottom - HeightOf(content) + 1) / 2;
    graphics.DrawImage(content, x, y, WidthOf(content), HeightOf(content));
  }
  PaintFocus(&graphics);
  if (m_strText.empty()) return;
  const auto font = MakeFont();
  const Gdiplus::SolidBrush brush{Gdiplus::Color(TextColour())};
  const auto format = MakeFormat(0);
  format->SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);  // a cut text says so
  DrawStringOnBitmap(&graphics, m_strText, TextRect(), font.get(), &brush, format.get(), nullptr);
}

// Call it on the button that is the default now, because the flags are set and not swapped. The
// normal images and font styles are exchanged, so a later call in the other direction restores
// both looks.
void CxSkinButton::HandDefaultTo(CxSkinButton* to) {
  std::swap(m_images[kNormal], to->m_images[kNormal]);
  const int style = FontStyle();
  SetFontStyle(to->FontStyle());
  to->SetFontStyle(style);
  m_bDefault = FALSE;
  to->m_bDefault = TRUE;
}

void CxSkinButton::PaintFocus(Gdiplus::Graphics* graphics) { PaintFocusMark(graphics, LogicalRect(), TextColour()); }

bool CxSkinButton::Inside(POINT point) {
  RECT client;
  GetClientRect(&client);
  return ::PtInRect(&client, point) != FALSE;
}

IxSkinButtonListener* CxSkinButton::Listener() {
  // A listener set directly wins. Otherwise the search starts at the owner object, or at the
  // button itself if it has none, and is made afresh for each report.
  if (m_pListener != nullptr) return m_pListener;
  return ListenerOf<IxSkinButtonListener>(FindEventSink(m_pOwnerObject != nullptr ? m_pOwnerObject : this));
}

void CxSkinButton::ReportClick() {
  if (!IsEnabled(TRUE)) return;
  if (IxSkinButtonListener* listener = Listener()) listener->OnClick(GetName());
}

void CxSkinButton::OnMouseMove(UINT flags, POINT point) {
  if (IsEnabled(TRUE)) SetHandCursor(TRUE);
  // Only the first move after entering redraws; later moves leave the picture alone.
  if (!m_bHoverState) {
    m_bHoverState = TRUE;
    Redraw(FALSE);
  }
  CLayerWnd::OnMouseMove(flags, point);
}

void CxSkinButton::OnLButtonDown(UINT flags, POINT point) {
  CxSkinCtrl::OnLButtonDown(flags, point);
  m_bPressed = TRUE;
  // A redraw is worth its cost only if some image for the pressed state is loaded.
  if (m_bHoverState && (m_images[kDown] || m_images[kPowerDown] || m_images[kContentDown])) Redraw(FALSE);
}

void CxSkinButton::OnLButtonUp(UINT flags, POINT point) {
  // The state is reset and drawn before any handler runs, since a handler may destroy the button.
  // The hover look returns with the next mouse move.
  m_bHoverState = FALSE;
  m_bPressed = FALSE;
  Redraw(FALSE);
  CLayerWnd::OnLButtonUp(flags, point);
  // The base handler can end in the destruction of this button, so no member may be read before
  // this test.
  if (!IsLive(this)) return;
  // An unarmed button swallows this one release without a report and is armed for the next.
  if (!m_bClickArmed) {
    m_bClickArmed = TRUE;
    return;
  }
  if (Inside(point)) ReportClick();
}

void CxSkinButton::OnLButtonDblClk(UINT flags, POINT point) {
  CxSkinCtrl::OnLButtonDblClk(flags, point);  // what every left press does: the capture
  if (!IsLive(this) || !Inside(point) || !IsEnabled(TRUE)) return;
  if (IxSkinButtonListener* listener = Listener()) listener->OnDblClick(GetName());
}

void CxSkinButton::OnRButtonUp(UINT flags, POINT point) {
  IxSkinButtonListener* listener = Inside(point) && IsEnabled(TRUE) ? Listener() : nullptr;
  if (listener != nullptr) {
    listener->OnRClick(GetName());
    // The listener may have destroyed the button, in which case even the base class call must be
    // skipped.
    if (!IsLive(this)) return;
  }
  m_bPressed = FALSE;
  CLayerWnd::OnRButtonUp(flags, point);
}

void CxSkinButton::OnKeyDown(UINT key, UINT, UINT flags) {
  // Key repeats are ignored, so holding the key down gives one click and not a stream of them.
  if ((flags & KF_REPEAT) != 0 || !PressedBy(key) || !IsEnabled(TRUE)) return;
  RECT client;
  GetClientRect(&client);
  // The centre point passes the Inside test, and the call is virtual, so a derived class applies
  // its own release rule: a check box toggles from the keyboard too.
  OnLButtonUp(0, POINT{client.right / 2, client.bottom / 2});  // the release of a click: its rules
}

void CxSkinButton::OnMouseOut(UINT, POINT) {
  // Leaving a button that showed neither state needs no redraw.
  if (m_bHoverState || m_bPressed) {
    m_bHoverState = FALSE;
    m_bPressed = FALSE;
    Redraw(FALSE);
  }
  SetHandCursor(FALSE);
  m_bHover = FALSE;
}
