// The skinned popup menu and its items: layout, placement with the callout, painting, hover glow,
// sub-menus, clicks, showing and hiding.

#include "skin/SkinMenu.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "skin/ScreenMetrics.h"
#include "skin/SkinCtrl.h"
#include "skin/SkinToolTip.h"

namespace {

constexpr Gdiplus::ARGB kUnavailableText = 0xFF808080;
constexpr float kUnavailableAlpha = 0.5f;
// LeadingWidth counts the full gap, while TextRect starts the text after half of it, so the other
// half stays free behind the text.
constexpr int kContentGap = 14;   // around a content image
constexpr int kNoContentGap = 10;
constexpr int kImageGlowPen = 4;
constexpr int kTextGlowPen = 6;
constexpr int kGlowInset = 2;
constexpr Gdiplus::REAL kMeasureWidth = 10000;
constexpr Gdiplus::REAL kMeasureHeight = 100;
constexpr int kStates = 3;

// Any number is turned into a valid index: -1 becomes 0 and 7 becomes 2.
int ClampState(int state) { return std::clamp(state, 0, kStates - 1); }

// The format items measure and draw their text with: one line, cut with an ellipsis.
std::unique_ptr<Gdiplus::StringFormat> ItemFormat() {
  auto format = std::make_unique<Gdiplus::StringFormat>(Gdiplus::StringFormatFlagsNoWrap);
  format->SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
  format->SetAlignment(Gdiplus::StringAlignmentNear);
  format->SetLineAlignment(Gdiplus::StringAlignmentCenter);
  return format;
}

void LoadItemImage(std::unique_ptr<Gdiplus::Bitmap>& slot, const std::u16string& path, const char16_t* message) {
  // An empty path leaves the image already in the slot as it is.
  if (path.empty()) return;
  LoadSkinImage(slot, path, message);
}

// A missing image counts as 0 wide, so the layout sums need no null checks.
int Width(const Gdiplus::Bitmap* b) { return b != nullptr ? static_cast<int>(b->GetWidth()) : 0; }
int Height(const Gdiplus::Bitmap* b) { return b != nullptr ? static_cast<int>(b->GetHeight()) : 0; }

// The index of the notch's tip in the outline: with the notch on a side edge, and at the top or bottom.
constexpr std::size_t kSideNotchTip = 5;
constexpr std::size_t kEdgeNotchTip = 4;

RECT WorkArea() {
  RECT work{0, 0, 0, 0};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

}  // namespace

// Gives eight points, the last repeating the first. u is where the notch's base starts along its
// edge: the base runs from u to 2m + u and the tip lies at m + u. With a margin of 10 and u = 30,
// the base covers 30 to 50 and the tip is at 40.
std::array<POINT, 8> MenuCalloutPolygon(int align, int width, int height, int margin, int shift) {
  const int W = width, H = height, m = margin;
  if (align == kMenuAlignLeft) {  // the outline right of its point, mirrored
    std::array<POINT, 8> mirrored = MenuCalloutPolygon(kMenuAlignRight, width, height, margin, shift);
    for (POINT& p : mirrored) p.x = W - 1 - p.x;
    return mirrored;
  }
  if (align == kMenuAlignRight) {
    // A negative shift, from a menu pushed back by the screen's edge, moves the notch on by the
    // same amount. The outer clamp keeps the base on the edge: a height of 100 and a margin of 10
    // limit u to 79, so the base ends at 99, the last row.
    const int u = std::clamp(std::min(H - 2 * m - kMenuNotch, kMenuNotch - shift), 0, std::max(0, H - 2 * m - 1));
    return {POINT{m, 0},         POINT{W - 1, 0}, POINT{W - 1, H - 1}, POINT{m, H - 1},
            POINT{m, 2 * m + u}, POINT{0, m + u}, POINT{m, u},         POINT{m, 0}};
  }
  // The same sum along the width, for a notch in the top or bottom edge. An align value that is
  // not left, right or above gets the notch at the top.
  const int u = std::clamp(std::min(W - 2 * m - kMenuNotch, kMenuNotch - shift), 0, std::max(0, W - 2 * m - 1));
  if (align == kMenuAlignAbove)
    return {POINT{0, 0},         POINT{W - 1, 0},     POINT{W - 1, H - m}, POINT{2 * m + u, H - m},
            POINT{m + u, H - 1}, POINT{u, H - m},     POINT{0, H - m},     POINT{0, 0}};
  return {POINT{0, H - 1},     POINT{W - 1, H - 1}, POINT{W - 1, m}, POINT{2 * m + u, m},
          POINT{m + u, -1},    POINT{u, m},         POINT{0, m},     POINT{0, H - 1}};
}

POINT MenuNotchTip(const std::array<POINT, 8>& callout, int align) {
  // Relies on the order of the points in MenuCalloutPolygon, so a change there needs new tip
  // indexes here.
  return callout[align == kMenuAlignRight || align == kMenuAlignLeft ? kSideNotchTip : kEdgeNotchTip];
}

// ---- items -------------------------------------------------------------------------------------------

CxSkinMenuItem::CxSkinMenuItem() {
  for (State& s : m_states) s.fontName = DefaultFontName();
}

// The item owns its sub-menu. The pointer is cleared before the deletion starts, so nothing
// reached from the sub-menu's teardown finds it through this item.
CxSkinMenuItem::~CxSkinMenuItem() { delete std::exchange(m_pSubMenu, nullptr); }

CxSkinMenuItem::State* CxSkinMenuItem::StateAt(int state) { return &m_states[static_cast<std::size_t>(ClampState(state))]; }

void CxSkinMenuItem::SetBackgroundColor(int state, Gdiplus::ARGB colour) { StateAt(state)->backColour = colour; }
void CxSkinMenuItem::SetTextColor(int state, Gdiplus::ARGB colour) { StateAt(state)->textColour = colour; }
void CxSkinMenuItem::SetFontName(int state, const std::u16string& name) {
  StateAt(state)->fontName = name;
  // Dropping the cached font makes FontOf build a new one from the changed settings at the next
  // measuring or drawing.
  StateAt(state)->font.reset();
}
void CxSkinMenuItem::SetFontWeight(int state, int style) {
  StateAt(state)->fontStyle = style;
  StateAt(state)->font.reset();
}
void CxSkinMenuItem::SetFontHeight(int state, int points) {
  StateAt(state)->fontHeight = points;
  StateAt(state)->font.reset();
}
void CxSkinMenuItem::SetContentImage(int state, const std::u16string& path) {
  LoadItemImage(StateAt(state)->content, path, u"SetItemContentImage: failed to load %s");
}
void CxSkinMenuItem::SetBackgroundImage(int state, const std::u16string& path) {
  LoadItemImage(StateAt(state)->background, path, u"SetItemContentImage: failed to load %s");
}
void CxSkinMenuItem::SetIconImage(const std::u16string& path) {
  LoadSkinImage(m_fixed[kIconImage], path, u"LoadImage: failed to load %s");
}
void CxSkinMenuItem::SetCheckImage(const std::u16string& path) {
  LoadSkinImage(m_fixed[kCheckImage], path, u"LoadImage: failed to load %s");
}
void CxSkinMenuItem::SetSubMenuImage(const std::u16string& path) {
  LoadSkinImage(m_fixed[kArrowImage], path, u"LoadImage: failed to load %s");
}
void CxSkinMenuItem::SetSeparatorImage(const std::u16string& path) {
  LoadSkinImage(m_fixed[kSeparatorImage], path, u"LoadImage: failed to load %s");
}

// The item takes ownership and deletes the menu it had; the early return keeps it from deleting
// the very menu it is given. If the item is in no menu yet, AddItem sets the sub-menu's parent
// later.
void CxSkinMenuItem::SetSubMenu(CxSkinMenu* menu) {
  if (menu == m_pSubMenu) return;
  delete m_pSubMenu;
  m_pSubMenu = menu;
  if (menu != nullptr) menu->SetParentMenu(m_pOwnerMenu);  // it asks the owner menu for the listener
}

// Fonts are made at first use and kept until a font setter resets them. The item keeps ownership
// of the returned pointer.
Gdiplus::Font* CxSkinMenuItem::FontOf(int state) {
  State* s = StateAt(state);
  if (!s->font)
    s->font = std::make_unique<Gdiplus::Font>(s->fontName.c_str(), static_cast<Gdiplus::REAL>(s->fontHeight), s->fontStyle,
                                              Gdiplus::UnitPoint);
  return s->font.get();
}

int CxSkinMenuItem::ArrowWidth() const { return m_pSubMenu != nullptr ? Width(m_fixed[kArrowImage].get()) : 0; }

// The space before and around the text. With a title column of 24 and an image of 16 it is 24 + 16
// + 14 = 54; without an image it is 24 + 10 = 34.
int CxSkinMenuItem::LeadingWidth(BOOL hover) const {
  const Gdiplus::Bitmap* content = ContentImage(hover);
  return m_nTitleWidth + (content != nullptr ? Width(content) + kContentGap : kNoContentGap);
}

float CxSkinMenuItem::TextExtent(BOOL hover) {
  if (m_strText.empty()) return 0;
  // A one-pixel bitmap is enough to measure on, so the menu can be laid out before it has a window
  // or a device context.
  if (!m_pMeasure) m_pMeasure = std::make_unique<Gdiplus::Bitmap>(1, 1);
  Gdiplus::Graphics graphics(m_pMeasure.get());
  const auto format = ItemFormat();
  Gdiplus::RectF box;
  graphics.MeasureString(m_strText.c_str(), static_cast<INT>(m_strText.size()), FontOf(hover ? 1 : 0),
                         Gdiplus::RectF(0, 0, kMeasureWidth, kMeasureHeight), format.get(), &box);
  return box.Width;
}

// Rounded up, so that DrawOn's test for cut text does not miss a fraction of a pixel.
int CxSkinMenuItem::TextWidth(BOOL hover) { return static_cast<int>(std::ceil(TextExtent(hover))); }

// Whole pixels of the text: the gap after it takes the fraction.
int CxSkinMenuItem::Measure(CDC*) {
  // For a text of 50.6 and no image, 50 pixels plus the gap of 10 are reserved. The text starts 5
  // pixels into the gap and so has 55, enough for the 51 that DrawOn compares with.
  int widest = 0;
  for (const BOOL hover : {FALSE, TRUE})
    widest = std::max(widest, static_cast<int>(TextExtent(hover)) + LeadingWidth(hover));
  return widest + ArrowWidth();
}

RECT CxSkinMenuItem::TextRect(BOOL hover) const {
  const Gdiplus::Bitmap* content = ContentImage(hover);
  // With a title column of 24 and an image of 16 the text starts 24 + 16 + 7 = 47 pixels into the
  // item; without an image it starts at 24 + 5 = 29.
  const int left = m_pos.x + m_nTitleWidth + (content != nullptr ? Width(content) + kContentGap / 2 : kNoContentGap / 2);
  return RECT{left, m_pos.y, m_pos.x + m_size.cx - ArrowWidth(), m_pos.y + m_size.cy};
}

void CxSkinMenuItem::SetItemRect(POINT position, SIZE size) {
  m_pos = position;
  m_size = size;
}

int CxSkinMenuItem::GetHeight() {
  // A separator is as high as its image; without one its height is 0 and it takes no room.
  if (IsSeparator()) return Height(m_fixed[kSeparatorImage].get());
  return m_nHeight;
}

void CxSkinMenuItem::GetItemRect(RECT* rect) {
  *rect = RECT{m_pos.x, m_pos.y, m_pos.x + m_size.cx, m_pos.y + m_size.cy};
}

std::u16string CxSkinMenuItem::GetText() { return IsSeparator() ? std::u16string() : m_strText; }

BOOL CxSkinMenuItem::HitTest(POINT point) {
  // Separators, unavailable items and items without height cannot be hit, so they get neither
  // hover nor click.
  if (IsSeparator() || Unavailable() || GetHeight() == 0) return FALSE;
  RECT r;
  GetItemRect(&r);
  return ::PtInRect(&r, point);
}

BOOL CxSkinMenuItem::TrackHover(POINT point) {
  // Stores the result as well as returning it. OnPointer uses this to switch the other items off,
  // by testing them with a point outside the menu.
  m_bHover = HitTest(point);
  return m_bHover;
}

Gdiplus::Bitmap* CxSkinMenuItem::ContentImage(BOOL hover) const {
  // An item without its own hover image keeps showing the normal one.
  if (hover && m_states[1].content) return m_states[1].content.get();
  return m_states[0].content.get();
}

RECT CxSkinMenuItem::DecorationRect() const {
  const int left = m_pos.x + (m_bSkipTitle ? m_nTitleWidth : 0);
  return RECT{left, m_pos.y, m_pos.x + m_size.cx, m_pos.y + m_size.cy};
}

void CxSkinMenuItem::Draw(CDC* dc, BOOL hover) {
  if (dc == nullptr) return;
  Gdiplus::Graphics graphics(dc->GetSafeHdc());
  DrawOn(&graphics, hover);
}

// Painted from the back to the front: hover decoration, check mark, arrow, content image, text.
// The glow has to come before the image and text that it surrounds.
void CxSkinMenuItem::DrawOn(Gdiplus::Graphics* graphics, BOOL hover) {
  graphics->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  graphics->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
  if (IsSeparator()) {
    DrawImageStretch(graphics, m_fixed[kSeparatorImage].get(),
                     RECT{m_pos.x + m_nTitleWidth, m_pos.y, m_pos.x + m_size.cx, m_pos.y + m_size.cy}, 0, 0, FALSE);
    return;
  }
  // Must be set before the glow is drawn, since DrawGlowOn returns at once for an item that is not
  // hovered.
  m_bHover = hover;
  if (hover) {
    const RECT d = DecorationRect();
    if (m_nEffect == kMenuEffectImage) {
      // The over state's background image: the fixed hover image has no setter.
      Gdiplus::Bitmap* image = m_states[1].background ? m_states[1].background.get() : m_fixed[kHoverImage].get();
      DrawImageStretch(graphics, image, d, 0, 0, FALSE);
    } else if (m_nEffect == kMenuEffectOutline) {
      const Gdiplus::Pen pen(Gdiplus::Color(m_states[1].backColour), 1.0f);
      // The one-pixel pen also covers the far edge, hence the -1: an area 100 wide is outlined
      // from column 0 to column 99.
      graphics->DrawRectangle(&pen, d.left, d.top, d.right - d.left - 1, d.bottom - d.top - 1);
    } else if (m_nEffect == kMenuEffectGlow) {
      DrawGlowOn(graphics);
    }
  }
  const int middle = m_pos.y + m_size.cy / 2;
  if ((m_nFlags & kMenuItemChecked) != 0) {
    Gdiplus::Bitmap* check = m_fixed[kCheckImage].get();
    // Centred in the title column: a check 16 wide in a column of 24 starts 4 pixels in.
    const int x = m_pos.x + (m_nTitleWidth - Width(check)) / 2;
    // Subtracting half and adding the whole height keeps odd sizes exact: a check 15 high runs
    // from middle - 7 to middle + 8 and is not scaled.
    DrawImageStretch(graphics, check, RECT{x, middle - Height(check) / 2, x + Width(check), middle - Height(check) / 2 + Height(check)},
                     0, 0, FALSE);
  }
  const int right = m_pos.x + m_size.cx;
  if (m_pSubMenu != nullptr) {
    Gdiplus::Bitmap* arrow = m_fixed[kArrowImage].get();
    const int x = right - Width(arrow);
    DrawImageStretch(graphics, arrow, RECT{x, middle - Height(arrow) / 2, right, middle - Height(arrow) / 2 + Height(arrow)}, 0, 0,
                     FALSE);
  }
  if (Gdiplus::Bitmap* content = ContentImage(hover)) {
    const int left = m_pos.x + m_nTitleWidth;
    const RECT at{left, middle - Height(content) / 2, left + Width(content), middle - Height(content) / 2 + Height(content)};
    if (Unavailable()) DrawImageGrey(graphics, content, at, kUnavailableAlpha);
    else DrawImageStretch(graphics, content, at, 0, 0, FALSE);
  }
  // Cleared before the early return, so an item that draws no text does not keep a tool tip from
  // an earlier painting.
  m_bTextCut = FALSE;
  if (m_strText.empty() || !m_bDrawText) return;
  const int state = hover ? 1 : 0;
  Gdiplus::Font* font = FontOf(state);
  const Gdiplus::ARGB colour = hover ? m_states[1].textColour : Unavailable() ? kUnavailableText : m_states[0].textColour;
  const Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
  const auto format = ItemFormat();
  const RECT textRect = TextRect(hover);
  // Worked out at each drawing, because it depends on the width given by the layout and on the
  // hover state's font. Paint reads it straight afterwards.
  m_bTextCut = textRect.right - textRect.left < TextWidth(hover);
  DrawStringOnBitmap(graphics, m_strText, textRect, font, &brush, format.get(), nullptr);
}

void CxSkinMenuItem::DrawGlow(CDC* dc) {
  if (dc == nullptr) return;
  Gdiplus::Graphics graphics(dc->GetSafeHdc());
  DrawGlowOn(&graphics);
}

void CxSkinMenuItem::DrawGlowOn(Gdiplus::Graphics* graphics) {
  // Guards the direct calls from Paint and DrawGlow too, so a glow appears just for a hovered item
  // that has this effect.
  if (m_nEffect != kMenuEffectGlow || !m_bHover) return;
  const int left = m_pos.x + m_nTitleWidth - kGlowInset;
  Gdiplus::Bitmap* content = ContentImage(TRUE);
  if (content != nullptr)
    DrawImageGlow(graphics, Gdiplus::Rect(left, m_pos.y, m_pos.x + m_size.cx - left, m_size.cy - 4), content, m_crLight,
                  kImageGlowPen);
  if (m_strText.empty()) return;
  const State& over = m_states[1];
  const int size = over.fontHeight * ScreenMetrics().ScreenDpi / 96;
  const RECT text = TextRect(TRUE);
  DrawTextGlow(graphics, Gdiplus::Rect(text.left, text.top, text.right - text.left, text.bottom - text.top), m_strText,
               over.fontName, size, m_crLight, kTextGlowPen);
}

// ---- the menu ----------------------------------------------------------------------------------------

CxSkinMenu::CxSkinMenu() {
  m_bAutoHide = TRUE;
  m_bDraggable = FALSE;
}

CxSkinMenu::~CxSkinMenu() {
  // The window goes before the items are deleted, so messages sent while it is being destroyed
  // still find valid items.
  if (m_hWnd != nullptr) CDialog::DestroyWindow();
  for (CxSkinMenuItem* item : m_items) delete item;
  m_items.clear();
}

void CxSkinMenu::SetOwner(IxSkinObject* owner) {
  // A menu as owner sets the parent menu, through which Listener and HideWithParents climb; a
  // dialog sets the owner window. An owner of neither type leaves both as they were.
  if (auto* menu = dynamic_cast<CxSkinMenu*>(owner)) m_pParentMenu = menu;
  if (auto* dialog = dynamic_cast<CxSkinDialog*>(owner)) m_pOwnerWindow = dialog;
}

BOOL CxSkinMenu::Create() {
  // An existing window is kept: a second call just lays out the items and rebuilds the background.
  if (m_hWnd == nullptr) {
    CWnd* owner = m_pParentMenu != nullptr ? m_pParentMenu : m_pOwnerWindow;
    if (!CDialog::Create(IDD_SKIN_DIALOG, owner != nullptr && owner->m_hWnd != nullptr ? owner : nullptr)) return FALSE;
  }
  Layout();
  // Without an outline the background fills the plain rectangle and gets no border; TrackPopup
  // builds it again with the callout's shape.
  BuildBackground(m_nMenuWidth, m_nMenuHeight, nullptr, 0, m_crBorder);
  return TRUE;
}

IxSkinMenuListener* CxSkinMenu::Listener() {
  // Climbs to the topmost menu, so one listener there serves all the sub-menus. In that menu the
  // event sink goes before the directly set listener.
  if (m_pParentMenu != nullptr) return m_pParentMenu->Listener();
  if (m_pEventSink != nullptr) return ListenerOf<IxSkinMenuListener>(m_pEventSink);
  return m_pDirectListener;
}

void CxSkinMenu::AddItem(IxSkinMenuItem* item) {
  // The menu takes ownership of the items it accepts. An object that is not a CxSkinMenuItem is
  // not added and stays with the caller.
  auto* own = dynamic_cast<CxSkinMenuItem*>(item);
  if (own == nullptr) return;
  own->SetMenu(this);
  // A sub-menu given to the item before the item had a menu gets its parent here; without it, its
  // reports would not reach this menu's listener.
  if (CxSkinMenu* sub = own->GetSubMenu()) sub->SetParentMenu(this);
  m_items.push_back(own);
}

IxSkinMenuItem* CxSkinMenu::GetItem(int index) {
  if (index < 0 || index >= ItemCount()) return nullptr;
  return m_items[static_cast<std::size_t>(index)];
}

void CxSkinMenu::RemoveItem(int index) {
  if (index < 0 || index >= ItemCount()) return;
  CxSkinMenuItem* item = m_items[static_cast<std::size_t>(index)];
  // The item deletes its sub-menu along with itself, so the pointer to an open one must be dropped
  // first.
  if (m_pOpenSubMenu != nullptr && m_pOpenSubMenu == item->GetSubMenu()) m_pOpenSubMenu = nullptr;
  m_items.erase(m_items.begin() + index);
  // While shown, nothing may still point at the gap.
  if (m_nHovered >= 0) {
    m_nHovered = -1;
    if (m_hWnd != nullptr) KillTimer(kMenuGlowTimer);
  }
  // It could be the item about to be deleted, and OnShown reads this pointer when the menu is
  // hidden.
  m_pChosen = nullptr;
  delete item;
}

// Names need not be unique: the loop goes on after a match, so each item with this name is
// changed.
void CxSkinMenu::EnableItem(const std::u16string& name, BOOL enable) {
  for (CxSkinMenuItem* item : m_items)
    if (item->GetName() == name) item->SetFlags(enable ? 0 : kMenuItemDisabled);
}

void CxSkinMenu::SetBackgroundMargin(int left, int top, int right, int bottom) {
  m_rcBackgroundMargin = RECT{left, top, right, bottom};
}

void CxSkinMenu::SetItemMargin(int left, int top, int right, int bottom) {
  // The margins are kept twice: as set here, and as now in use. SetTrackingAlign and PlaceItems
  // swap sides in the second copy and need the first to swap back.
  m_rcItemMargin = m_rcItemMarginSet = RECT{left, top, right, bottom};
}

void CxSkinMenu::SetMaxWidth(int width) { m_nMaxWidth = std::clamp(width, 0, kMaxMenuWidth); }

void CxSkinMenu::SetTrackingAlign(int align) {
  if (align == m_nAlign) return;
  m_nAlign = align;
  // The margins are given for a notch at the bottom; below the point it sits at the top, so the
  // two change places. A top of 4 and a bottom of 12 are then used as 12 and 4.
  const bool below = align == kMenuAlignBelow;
  m_rcItemMargin.top = below ? m_rcItemMarginSet.bottom : m_rcItemMarginSet.top;
  m_rcItemMargin.bottom = below ? m_rcItemMarginSet.top : m_rcItemMarginSet.bottom;
}

void CxSkinMenu::Layout() {
  const RECT& m = m_rcItemMargin;
  int widest = 0;
  int height = m.top + m.bottom;
  for (CxSkinMenuItem* item : m_items) {
    widest = std::max(widest, item->Measure(nullptr));
    height += item->GetHeight();
  }
  // m_nMaxWidth works as a lower limit here, and with dynamic width not at all. Items needing 120
  // with a value of 200 get 200, or 120 when the width is dynamic; items needing 250 get 250
  // either way.
  const int itemWidth = m_bDynamicWidth ? widest : std::max(widest, m_nMaxWidth);
  const RECT work = WorkArea();
  int width = std::min(itemWidth + m.left + m.right, kMaxWindowSide);
  // A failed query leaves the work area empty; it is then left out, as it would shrink the menu to
  // nothing.
  if (work.right > work.left) width = std::min<int>(width, work.right - work.left);
  m_nMenuWidth = width;
  m_nMenuHeight = std::min(height, kMaxWindowSide);
  PlaceItems();
}

// The item margins in use follow the side the notch is on; the items fill the space between them.
void CxSkinMenu::PlaceItems() {
  RECT& m = m_rcItemMargin;
  m.left = m_bOpensLeft ? m_rcItemMarginSet.right : m_rcItemMarginSet.left;
  m.right = m_bOpensLeft ? m_rcItemMarginSet.left : m_rcItemMarginSet.right;
  m_rcContent = RECT{m.left, m.top, m_nMenuWidth - m.right, m_nMenuHeight - m.bottom};
  m_nItemWidth = std::max<int>(0, m_nMenuWidth - m.left - m.right);
  POINT at{m_rcContent.left, m_rcContent.top};
  for (CxSkinMenuItem* item : m_items) {
    const int height = item->GetHeight();
    item->SetItemRect(at, SIZE{m_nItemWidth, height});
    at.y += height;
  }
}

int CxSkinMenu::NotchDepth() const {
  // A menu that opens to the left keeps the align value for right, so it also takes its depth from
  // the left margin and is mirrored with it.
  return m_nAlign == kMenuAlignRight ? m_rcBackgroundMargin.left : m_rcBackgroundMargin.bottom;
}

// Returns the window's rectangle in screen coordinates and sets m_bOpensLeft, which PlaceItems and
// the callout need next. It uses the size from Layout, so Layout must run first.
RECT CxSkinMenu::Place(int x, int y, int* shift) {
  const int W = m_nMenuWidth, H = m_nMenuHeight;
  // The notch's tip lies on the point: the menu starts that far before it along the notch's edge. A
  // push by the work area's edge (`shift`) the notch takes back, up to the menu's far end.
  const POINT tip = MenuNotchTip(MenuCalloutPolygon(m_nAlign, W, H, NotchDepth(), 0), m_nAlign);
  RECT r{x + m_ptOffset.x, y + m_ptOffset.y, 0, 0};
  // With the point at x = 500, a tip 40 pixels in and a width of 200, the menu spans 460 to 660.
  if (m_nAlign == kMenuAlignAbove || m_nAlign == kMenuAlignBelow) r.left -= tip.x;
  else r.top -= tip.y;
  r.right = r.left + W;
  r.bottom = r.top + H;
  const RECT work = WorkArea();
  *shift = 0;
  m_bOpensLeft = false;
  // Above the point, the menu's bottom edge lies on it, so the rectangle moves up by its whole
  // height.
  if (m_nAlign == kMenuAlignAbove) ::OffsetRect(&r, 0, -H);
  if (m_nAlign == kMenuAlignAbove || m_nAlign == kMenuAlignBelow) {
    // If the work area ends at 640, the menu from 460 to 660 is pushed by -20 to 440. The callout
    // then moves the notch on by 20, to 60 pixels in, and the tip is still at 500.
    if (r.right > work.right) *shift = -(r.right - work.right);
    else if (r.left < 0) *shift = -r.left;
    ::OffsetRect(&r, *shift, 0);
    return r;
  }
  // For example, a menu 200 wide opened at x = 1900 with no offset would end at 2100; on a work
  // area ending at 1920 it is placed from 1700 to 1900.
  if (r.right > work.right) {
    // No room on the right: the menu ends at the point, mirrored; held in the work area when the left
    // has no room either.
    m_bOpensLeft = true;
    ::OffsetRect(&r, x - m_ptOffset.x - r.right, 0);
    if (r.left < work.left) ::OffsetRect(&r, work.left - r.left, 0);
  }
  // The vertical push of a side menu is handed back like the sideways one, so the notch slides
  // down the edge and still points at the same height.
  if (r.bottom > work.bottom) {
    *shift = -(r.bottom - work.bottom);
    ::OffsetRect(&r, 0, *shift);
  }
  return r;
}

BOOL CxSkinMenu::TrackPopup(int x, int y) {
  if (m_items.empty()) return FALSE;
  if (m_hWnd == nullptr && !Create()) return FALSE;
  // The order of steps is fixed: Layout gives the size, Place the position and side, PlaceItems
  // the margins for that side, and only then can the outline and the background be built.
  Layout();
  int shift = 0;
  const RECT r = Place(x, y, &shift);
  PlaceItems();
  const int W = m_nMenuWidth, H = m_nMenuHeight;
  // The left form is used just for the mirrored case; m_nAlign itself stays unchanged for the next
  // showing.
  const int align = m_bOpensLeft ? kMenuAlignLeft : m_nAlign;
  m_callout = MenuCalloutPolygon(align, W, H, NotchDepth(), shift);
  std::vector<Gdiplus::Point> points;
  for (const POINT& p : m_callout) points.emplace_back(p.x, p.y);
  Gdiplus::GraphicsPath outline;
  outline.AddPolygon(points.data(), static_cast<INT>(points.size()));
  BuildBackground(W, H, &outline, m_nBorderWidth, m_crBorder);
  SetWindowPos(nullptr, r.left, r.top, W, H, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  CWnd::ShowWindow(SW_SHOW);
  if (m_hWnd == nullptr) return TRUE;  // the listener of the showing closed it
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  CLayerWnd::Invalidate(TRUE);
  return TRUE;
}

void CxSkinMenu::BuildBackground(int width, int height, Gdiplus::GraphicsPath* clip, int borderWidth,
                                 Gdiplus::ARGB borderColour) {
  delete m_pComposedBackground;
  // Cleared at once, so no pointer to the deleted bitmap is left if the size is 0 or making the
  // new one fails.
  m_pComposedBackground = nullptr;
  width = std::clamp(width, 0, kMaxWindowSide);
  height = std::clamp(height, 0, kMaxWindowSide);
  m_size = SIZE{width, height};
  if (width > 0 && height > 0) {
    m_pComposedBackground = new Gdiplus::Bitmap(width, height, Gdiplus::PixelFormat32bppARGB);
    Gdiplus::Graphics g(m_pComposedBackground);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    // A new ARGB bitmap starts transparent. Filling through the outline leaves the corners beside
    // the notch that way, which gives the menu its callout shape.
    if (clip != nullptr) g.SetClip(clip);
    if (m_pBackgroundImage != nullptr) {
      g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
      DrawImageStretch(&g, m_pBackgroundImage, RECT{0, 0, width, height}, 0, 0, FALSE);
    } else {
      const Gdiplus::SolidBrush fill{Gdiplus::Color(m_crBackground)};
      g.FillRectangle(&fill, 0, 0, width, height);
    }
    if (borderWidth > 0 && clip != nullptr) {
      // The border's pen lies half outside the outline, and with the clip still set that half
      // would be cut away.
      g.ResetClip();
      const Gdiplus::Pen pen(Gdiplus::Color(borderColour), static_cast<Gdiplus::REAL>(borderWidth));
      g.DrawPath(&pen, clip);
    }
  }
  CreateBackBuffers(width, height);
}

void CxSkinMenu::Paint(CDC* dc, const RECT* clip) {
  CxSkinDialog::Paint(dc, clip);  // the background (no layers live on a menu)
  CxSkinToolTip* tip = GetToolTip();
  // Tools are registered again at each painting, because which texts are cut and where the items
  // lie may have changed.
  if (tip != nullptr) tip->RemoveTools(this);
  Gdiplus::Graphics graphics(dc->GetSafeHdc());
  PlaceItems();  // an item removed while shown leaves no gap
  int tool = 1;
  for (int i = 0; i < ItemCount(); ++i) {
    CxSkinMenuItem* item = m_items[static_cast<std::size_t>(i)];
    const BOOL hovered = i == m_nHovered ? TRUE : FALSE;
    // Must come before IsTextCut is asked below, since drawing sets that flag.
    item->DrawOn(&graphics, hovered);
    if (hovered && item->Effect() == kMenuEffectGlow)
      for (int step = 1; step < m_nGlowStep; ++step) item->DrawGlowOn(&graphics);  // the glow builds up
    // Draws image and text once more over the built-up glow, which would otherwise cover them. At
    // step 3 the glow has been laid on once by the first DrawOn, twice by the loop and once more
    // here.
    if (hovered && m_nGlowStep > 1) item->DrawOn(&graphics, TRUE);
    if (item->IsTextCut() && tip != nullptr) {
      RECT r;
      item->GetItemRect(&r);
      tip->AddTool(this, item->GetText(), &r, tool++);
    }
  }
}

void CxSkinMenu::SetHovered(int index) {
  if (index == m_nHovered) return;
  m_nHovered = index;
  if (index != -1) {
    // Each newly hovered item starts its glow from nothing. Setting the same timer id again
    // restarts the running timer, so there is no second one.
    m_nGlowStep = 0;
    SetTimer(kMenuGlowTimer, kMenuGlowPeriodMs, nullptr);
  }
  CLayerWnd::Invalidate(TRUE);
}

void CxSkinMenu::OnPointer(POINT point) {
  int hovered = -1;
  if (::PtInRect(&m_rcContent, point)) {
    for (int i = 0; i < ItemCount(); ++i) {
      CxSkinMenuItem* item = m_items[static_cast<std::size_t>(i)];
      if (hovered == -1 && item->TrackHover(point)) {
        hovered = i;
      } else {
        item->TrackHover(POINT{-1, -1});
      }
    }
    if (hovered != -1) {
      CxSkinMenuItem* item = m_items[static_cast<std::size_t>(hovered)];
      CxSkinMenu* sub = item->GetSubMenu();
      // Another item's sub-menu is hidden first. While the pointer stays on the item whose
      // sub-menu is open, no branch here applies, so moving the mouse does not open it again.
      if (sub != m_pOpenSubMenu && m_pOpenSubMenu != nullptr && m_pOpenSubMenu->m_hWnd != nullptr)
        m_pOpenSubMenu->CWnd::ShowWindow(SW_HIDE);
      if (sub != nullptr && sub != m_pOpenSubMenu) {
        m_pOpenSubMenu = sub;
        RECT r;
        item->GetItemRect(&r);
        // The sub-menu's notch points at the middle of the item's right edge, in screen
        // coordinates as TrackPopup expects.
        POINT edge{r.right, (r.top + r.bottom) / 2};
        CWnd::ClientToScreen(&edge);
        sub->SetTrackingAlign(kMenuAlignRight);
        // Showing the sub-menu takes the activation from this menu; the flag keeps WM_ACTIVATE
        // from taking that for a click elsewhere and hiding the whole chain.
        m_bOpeningSubMenu = true;
        sub->TrackPopup(edge.x, edge.y);
        m_bOpeningSubMenu = false;
      } else if (sub == nullptr) {
        m_pOpenSubMenu = nullptr;
      }
    }
  }
  // Over a separator or an unavailable item inside the content area the last hover is kept; it is
  // cleared when the pointer leaves that area.
  if (hovered != -1 || !::PtInRect(&m_rcContent, point)) SetHovered(hovered);
  ::SetCursor(::LoadCursorW(nullptr, hovered != -1 && m_pOpenSubMenu == nullptr ? IDC_HAND : IDC_ARROW));
}

void CxSkinMenu::HideWithParents() {
  // Each hide reports to the listener, which may destroy menus: the parent is read first.
  CxSkinMenu* parent = m_pParentMenu;
  HWND parentWindow = parent != nullptr ? parent->m_hWnd : nullptr;
  // Hides this menu first and then climbs, stopping at the first parent that is gone or already
  // hidden. The window handle is tested again because the reports of this hiding may have
  // destroyed the parent.
  CWnd::ShowWindow(SW_HIDE);
  if (parent != nullptr && parentWindow != nullptr && ::IsWindow(parentWindow) && ::IsWindowVisible(parentWindow))
    parent->HideWithParents();
}

// Looks at the parents alone, not at this menu itself; a null window matches none of them.
bool CxSkinMenu::IsAncestorMenu(HWND window) const {
  for (const CxSkinMenu* menu = m_pParentMenu; menu != nullptr; menu = menu->m_pParentMenu)
    if (window != nullptr && menu->m_hWnd == window) return true;
  return false;
}

void CxSkinMenu::OnClick(POINT point) {
  RECT client{0, 0, m_size.cx, m_size.cy};
  // A release outside the window closes this menu alone and chooses nothing, so its parents stay
  // open.
  if (!::PtInRect(&client, point)) {
    CWnd::ShowWindow(SW_HIDE);
    return;
  }
  // A click on the margin or the border does nothing and leaves the menu open.
  if (!::PtInRect(&m_rcContent, point)) return;
  for (CxSkinMenuItem* item : m_items) {
    if (!item->HitTest(point)) continue;
    // Set before the hiding, because OnShown reads it during that call. The return afterwards
    // matters as well: the listener may have destroyed the items this loop runs over.
    m_pChosen = item;
    HideWithParents();
    return;
  }
}

void CxSkinMenu::OnShown(BOOL shown) {
  if (shown) {
    m_nHovered = -1;
    // Gives the menu the focus, so that a click elsewhere takes the activation away and closes it
    // through WM_ACTIVATE.
    CWnd::SetFocus();
  } else {
    m_pOpenSubMenu = nullptr;
    KillTimer(kMenuGlowTimer);
  }
  IxSkinMenuListener* listener = Listener();
  if (listener == nullptr) return;
  // Everything the reports need is read now: the listener may destroy the menu.
  const std::u16string name = m_strMenuName;
  if (shown) {
    listener->OnShow(name, TRUE);
    return;
  }
  // Taken and cleared in one step, so a later hiding without a choice does not report it again.
  CxSkinMenuItem* chosen = std::exchange(m_pChosen, nullptr);
  const int id = chosen != nullptr ? chosen->GetID() : 0;
  const std::u16string item = chosen != nullptr ? chosen->GetName() : std::u16string();
  listener->OnShow(name, FALSE);
  // Sent at each hiding, with id 0 and an empty name when nothing was chosen. After a click in a
  // sub-menu the listener first gets the chosen item for that menu, then an empty selection for
  // each parent that closes with it.
  listener->OnSelect(name, id, item);
}

void CxSkinMenu::OnGlowTick() {
  if (m_nGlowStep < kMenuGlowSteps && m_nHovered != -1) {
    ++m_nGlowStep;
    CLayerWnd::Invalidate(TRUE);
  }
  // SetHovered does not stop the timer when the hover ends; the next tick does it here, as does
  // reaching the last step.
  if (m_nGlowStep >= kMenuGlowSteps || m_nHovered == -1) KillTimer(kMenuGlowTimer);
}

LRESULT CxSkinMenu::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (message) {
    case WM_MOUSEMOVE:
      OnPointer(point);
      break;  // then the dialog's own move routing
    // Handled completely here: the menu may be gone after a choice, so the message is not passed
    // on.
    case WM_LBUTTONUP: OnClick(point); return 0;
    case WM_LBUTTONDOWN: return DefWindowProc(message, wParam, lParam);
    case WM_SHOWWINDOW: {
      // The window's focus and foreground rules run first; the reports come last.
      CxSkinDialog::WindowProc(message, wParam, lParam);
      OnShown(wParam != 0 ? TRUE : FALSE);
      return 0;
    }
    case WM_ACTIVATE:
      // Here lParam holds the window that is becoming active. A hidden menu, or one just opening
      // its sub-menu, does nothing.
      if (LOWORD(wParam) == WA_INACTIVE && IsWindowVisible() && !m_bOpeningSubMenu) {
        // While a sub-menu is showing, this menu must stay open beneath it although it is no
        // longer active.
        if (m_pOpenSubMenu != nullptr && m_pOpenSubMenu->m_hWnd != nullptr && m_pOpenSubMenu->IsWindowVisible()) return 0;
        // Focus going back to a menu this one opened from (a press on it) closes this one only, so
        // that the press can still choose there.
        if (IsAncestorMenu(reinterpret_cast<HWND>(lParam))) CWnd::ShowWindow(SW_HIDE);
        else HideWithParents();
      }
      return 0;
    case WM_TIMER:
      if (wParam == kMenuGlowTimer) {
        OnGlowTick();
        return 0;
      }
      break;
    // Nothing is drawn here, but the window has to be marked as painted, or Windows would keep
    // sending WM_PAINT.
    case WM_PAINT: ::ValidateRect(m_hWnd, nullptr); return 0;
    // Swallowed, so that a close command such as Alt+F4 does not reach the base dialog.
    case WM_CLOSE: return 0;
    case WM_SETCURSOR:
    // TRUE tells Windows that the cursor is already set, which keeps the one chosen in OnPointer,
    // and that no background needs erasing.
    case WM_ERASEBKGND: return TRUE;
    default: break;
  }
  return CxSkinDialog::WindowProc(message, wParam, lParam);
}
