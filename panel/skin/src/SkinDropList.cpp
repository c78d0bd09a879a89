// The combo box's pop-up list: items, looks, layout on showing, scrolling, keys, mouse, painting.

#include "skin/SkinDropList.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <utility>

#include "skin/Fitting.h"

namespace {

constexpr Gdiplus::ARGB kSelectedBack = 0xFF87CEFA;
// Size that MakeItemFont falls back to when the wanted points are zero or negative.
constexpr int kDefaultPoints = 10;
// GDI+ reads a zero width or height in a layout rectangle as no limit, so TextWidth gets the uncut
// width.
constexpr Gdiplus::REAL kUnbounded = 0;

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }
// Sums of margins, rows and heights are worked out in long long and brought back here, so a huge
// list gives the largest int, not a wrapped negative size: 3,000,000,000 becomes 2,147,483,647.
int ClampToInt(long long v) {
  return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The string format of item texts: one line, cut with an ellipsis, near, centred vertically.
std::unique_ptr<Gdiplus::StringFormat> ItemFormat() {
  auto format = std::make_unique<Gdiplus::StringFormat>(Gdiplus::StringFormatFlagsNoWrap);
  format->SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
  format->SetAlignment(Gdiplus::StringAlignmentNear);
  format->SetLineAlignment(Gdiplus::StringAlignmentCenter);
  return format;
}

// The text's full width in the font (what an item needs not to cut it).
double TextWidth(Gdiplus::Graphics* graphics, const std::u16string& text, const Gdiplus::Font* font) {
  // A null font or empty text measures 0, so Draw does not mark such an item as truncated.
  if (font == nullptr || text.empty()) return 0;
  const auto format = ItemFormat();
  Gdiplus::RectF box;
  graphics->MeasureString(text.c_str(), static_cast<INT>(text.size()), font, Gdiplus::RectF(0, 0, kUnbounded, kUnbounded),
                          format.get(), &box);
  return box.Width;
}

// A font of the face, size and style; the controls' default face (and size) when that makes none.
std::shared_ptr<Gdiplus::Font> MakeItemFont(const std::u16string& face, int points, int style) {
  // The GDI+ constructor reports a bad face or size through its status, so the status has to be
  // asked. With 0 points the first try fails and the fallback is made at 10 points; a face that
  // cannot be made at 12 points gives the default face at 12.
  auto font = std::make_shared<Gdiplus::Font>(face.c_str(), static_cast<Gdiplus::REAL>(points), style, Gdiplus::UnitPoint);
  if (font->GetLastStatus() == Gdiplus::Ok) return font;
  return std::make_shared<Gdiplus::Font>(DefaultFontName().c_str(), static_cast<Gdiplus::REAL>(points > 0 ? points : kDefaultPoints),
                                         style, Gdiplus::UnitPoint);
}

// The state indexes the look, face, size and style arrays, so the setters ask here first and
// ignore any other number.
bool ValidState(int state) { return state == kItemNormal || state == kItemSelected; }

}  // namespace

// Relies on Paint having just set pos and size for this row. It leaves two results behind:
// highlighted, which OnListMove compares against, and truncated, which tells Paint to add a tool
// tip.
void CDropListItem::Draw(Gdiplus::Graphics* graphics, BOOL highlight) {
  highlighted = highlight;
  const DropListLook& look = looks[highlight ? kItemSelected : kItemNormal];
  const RECT r = Rect();
  // A highlighted item without an image of its own keeps the normal one. Font and text colour have
  // no such fallback: they come from the state's own look.
  Gdiplus::Bitmap* image = highlight && looks[kItemSelected].image ? looks[kItemSelected].image.get()
                                                                  : looks[kItemNormal].image.get();
  // The whole image is stretched over the item's rectangle, whatever its own size.
  if (image != nullptr)
    graphics->DrawImage(image, Gdiplus::Rect(r.left, r.top, size.cx, size.cy), 0, 0, static_cast<INT>(image->GetWidth()),
                        static_cast<INT>(image->GetHeight()), Gdiplus::UnitPixel);
  if (look.font != nullptr && !text.empty()) {
    const auto format = ItemFormat();
    const Gdiplus::SolidBrush brush{Gdiplus::Color(look.text)};
    DrawStringOnBitmap(graphics, text, r, look.font.get(), &brush, format.get(), nullptr);
  }
  // Compares the item's full width with the uncut text width, so text that the ellipsis format had
  // to shorten is noticed.
  truncated = size.cx < TextWidth(graphics, text, look.font.get());
}

BEGIN_MESSAGE_MAP(CxSkinDropList, CxSkinDialog)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_MESSAGE(WM_MOUSEMOVE, OnListMove)
ON_MESSAGE(WM_LBUTTONDOWN, OnListPress)
ON_MESSAGE(WM_LBUTTONUP, OnListRelease)
ON_MESSAGE(WM_KILLFOCUS, OnListFocusLost)
ON_COMMAND(kScrollUpId, OnScrollUp)
ON_COMMAND(kScrollDownId, OnScrollDown)
ON_WM_SHOWWINDOW()
ON_WM_CLOSE()
ON_MESSAGE(WM_MOUSEWHEEL, OnListWheel)
ON_MESSAGE(WM_KEYDOWN, OnListKey)
END_MESSAGE_MAP()

CxSkinDropList::CxSkinDropList()
    : m_pUpButton(new CxSkinRepeatButton()),
      m_pDownButton(new CxSkinRepeatButton()),
      m_pScrollBar(new CxSkinSlider()),
      m_upButton(m_pUpButton),
      m_downButton(m_pDownButton),
      m_scrollBar(m_pScrollBar) {
  // The list takes every key itself (OnListKey): its scroll parts take no focus from a press.
  for (CxSkinCtrl* part : std::initializer_list<CxSkinCtrl*>{m_pUpButton, m_pDownButton, m_pScrollBar})
    part->SetTabStop(FALSE);
  m_faces.fill(DefaultFontName());
  // DrawBackground clears the whole list with this colour while no background image is set.
  m_looks[kItemNormal].back = 0xFF000000;
  m_looks[kItemSelected].back = kSelectedBack;
}

CxSkinDropList::~CxSkinDropList() {
  if (m_hWnd != nullptr) CDialog::DestroyWindow();  // while the list's own parts are alive
  // Does its work here when the list had no window. Otherwise WM_DESTROY has already gone through
  // OnDestroy, which released everything, and the flag turns this call into a no-op.
  Release();
}

void CxSkinDropList::Release() {
  // Both OnDestroy and the destructor come here, so the second call must find nothing left to do.
  if (m_bReleased) return;
  m_bReleased = true;
  m_items.clear();
  m_pScrollBackground.reset();
  m_pScrollThumb.reset();
  for (DropListLook& look : m_looks) look = DropListLook{};
  // Parts that became layers go with the layer tree.
  m_upButton.reset();
  m_downButton.reset();
  m_scrollBar.reset();
  // An empty owner pointer otherwise means that the part has become a layer, and ScrollButton
  // would hand out its raw pointer. Clearing the raw pointers makes the null checks in the setters
  // and in layout stop later calls.
  m_pUpButton = m_pDownButton = nullptr;
  m_pScrollBar = nullptr;
}

int CxSkinDropList::OnCreate(CREATESTRUCTW*) {
  CLayerDialog::Attach(this);
  m_toolTip.Create(this);
  m_toolTip.Activate(TRUE);
  // Zero lets the window creation go on; -1 would make Windows destroy the window.
  return 0;
}

void CxSkinDropList::OnDestroy() {
  // Released before the base handling, so the raw part pointers are already null when
  // OnDestroyMessage runs.
  Release();
  OnDestroyMessage(0, 0);
}

// ---- items --------------------------------------------------------------------------------------------

const CDropListItem* CxSkinDropList::Item(int index) const {
  // The range check the other item methods lean on: they test this result for null and then index
  // m_items directly.
  return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].get() : nullptr;
}

// -1 clears the selection and is returned for it, but -1 also reports a bad index, in which case
// the old selection stays. Nothing is repainted or scrolled here; OnShowWindow copies the
// selection to the focused row.
int CxSkinDropList::SetSelection(int index) {
  if (index != -1 && Item(index) == nullptr) return -1;
  m_nSelection = index;
  return index;
}

void CxSkinDropList::EnsureFonts() {
  // Fonts are made once, at the first AddItem. A face, size or style set later is stored but does
  // not reach the fonts already made.
  if (m_bFontsMade) return;
  m_bFontsMade = true;
  for (int state : {kItemNormal, kItemSelected})
    m_looks[static_cast<size_t>(state)].font = MakeItemFont(m_faces[static_cast<size_t>(state)], m_sizes[static_cast<size_t>(state)],
                                                            m_styles[static_cast<size_t>(state)]);
}

int CxSkinDropList::AddItem(const std::u16string& text) {
  EnsureFonts();
  auto item = std::make_unique<CDropListItem>();
  item->text = text;
  // The item gets its own copy of the looks as they are now, so colours and images set afterwards
  // apply to items added later.
  item->looks = m_looks;
  m_items.push_back(std::move(item));
  return GetCount() - 1;
}

int CxSkinDropList::DeleteItem(int index) {
  if (Item(index) == nullptr) return -1;
  m_items.erase(m_items.begin() + index);
  // Keeps the selection on the same item. With item 4 selected, deleting item 2 moves the
  // selection to 3, and deleting item 4 itself leaves none.
  if (m_nSelection == index) m_nSelection = -1;
  else if (m_nSelection > index) --m_nSelection;
  // Holds the focused row inside the shortened list; deleting the last remaining item gives -1, no
  // focus.
  m_nFocus = std::min(m_nFocus, GetCount() - 1);
  // The same offset is passed again to be clamped, because the list is now one row shorter. Ten
  // rows of 20 in a height of 100 scroll up to 100; with nine rows the limit is 80, so an offset
  // of 100 drops to 80.
  SetScrollOffset(m_nScrollOffset);
  if (m_hWnd != nullptr && IsWindowVisible()) InvalidateList();
  return GetCount();
}

void CxSkinDropList::DeleteAll() {
  m_items.clear();
  m_nScrollOffset = 0;
  m_nSelection = -1;
  m_nFocus = -1;
  if (m_hWnd != nullptr && IsWindowVisible()) InvalidateList();
}

int CxSkinDropList::SetItemName(int index, const std::u16string& name) {
  if (Item(index) == nullptr) return -1;
  m_items[static_cast<size_t>(index)]->name = name;
  return index;
}

std::u16string CxSkinDropList::GetItemName(int index) const {
  const CDropListItem* item = Item(index);
  return item != nullptr ? item->name : std::u16string();
}

long long CxSkinDropList::GetItemData(int index) const {
  const CDropListItem* item = Item(index);
  // The -1 for a bad index looks the same as a stored -1, so callers that store negative data must
  // check the index themselves.
  return item != nullptr ? item->data : -1;
}

int CxSkinDropList::SetItemData(int index, long long data) {
  if (Item(index) == nullptr) return -1;
  m_items[static_cast<size_t>(index)]->data = data;
  return index;
}

void CxSkinDropList::GetItemText(int index, std::u16string& text) const {
  // For a bad index the caller's string is left as it was, whereas GetItemName returns an empty
  // one.
  if (const CDropListItem* item = Item(index)) text = item->text;
}

// ---- looks --------------------------------------------------------------------------------------------

void CxSkinDropList::SetMargins(int left, int top, int right, int bottom) { m_rcMargins = RECT{left, top, right, bottom}; }

void CxSkinDropList::SetStateColor(int state, Gdiplus::ARGB colour) {
  if (ValidState(state)) m_looks[static_cast<size_t>(state)].back = colour;
}
void CxSkinDropList::SetStateTextColor(int state, Gdiplus::ARGB colour) {
  if (ValidState(state)) m_looks[static_cast<size_t>(state)].text = colour;
}
// Takes effect when called before the first AddItem, since EnsureFonts reads the faces just once.
void CxSkinDropList::SetStateFaceName(int state, const std::u16string& face) {
  if (ValidState(state)) m_faces[static_cast<size_t>(state)] = face;
}
void CxSkinDropList::SetStateStyle(int state, int style) {
  if (ValidState(state)) m_styles[static_cast<size_t>(state)] = style;
}
void CxSkinDropList::SetStateSize(int state, int points) {
  if (ValidState(state)) m_sizes[static_cast<size_t>(state)] = points;
}

void CxSkinDropList::SetItemImage(int state, const std::u16string& path) {
  if (path.empty() || !ValidState(state)) return;
  // Loaded into a local first, so the present image stays in place until the new one is ready.
  std::unique_ptr<Gdiplus::Bitmap> image;
  LoadSkinImage(image, path, u"DropList ItemNormal: failed to load %s");
  m_looks[static_cast<size_t>(state)].image = std::move(image);  // items made before keep theirs
}

void CxSkinDropList::SetListBackgroundImage(const std::u16string& path) {
  m_strBackground = path;
  // The new bitmap is loaded before the old one is deleted: when loading fails, the error is
  // thrown with the old image still valid for DrawBackground.
  Gdiplus::Bitmap* image = LoadBitmapFromFile(path);
  if (image == nullptr) ThrowSkinError(u"DropList background: failed to load %s", path);
  delete m_pBackgroundImage;
  m_pBackgroundImage = image;
}

void CxSkinDropList::SetScrollBackgroundImage(const std::u16string& path) {
  // The list keeps its own copy of the bar's image because ScrollBarWidth takes the width of the
  // whole scroll column from it; the slider loads the same path for itself.
  LoadSkinImage(m_pScrollBackground, path, u"Scroll background: failed to load %s");
  m_scrollPaths[0] = path;
  if (m_pScrollBar != nullptr) m_pScrollBar->SetBarImage(path);
}

void CxSkinDropList::SetScrollThumbImage(const std::u16string& path) {
  LoadSkinImage(m_pScrollThumb, path, u"Scroll Block: failed to load %s");
  m_scrollPaths[1] = path;
  if (m_pScrollBar != nullptr) m_pScrollBar->SetThumbImage(path);
}

void CxSkinDropList::SetScrollButtonImage(const std::u16string& path, BOOL top, int state) {
  CxSkinRepeatButton* button = top ? m_pUpButton : m_pDownButton;
  // The raw pointers are null after Release, so a late call has no effect.
  if (button == nullptr) return;
  switch (state) {
    case 0: button->SetNormalSkin(path); break;
    case 1: button->SetOverSkin(path); break;
    case 2: button->SetDownSkin(path); break;
    case 3: button->SetDisableSkin(path); break;
    default: break;
  }
}

int CxSkinDropList::ScrollBarWidth() const {
  return m_pScrollBackground ? static_cast<int>(m_pScrollBackground->GetWidth()) : 0;
}

CxSkinRepeatButton* CxSkinDropList::ScrollButton(BOOL top) const {
  // Hands out a button once the layer tree has taken it over, which shows in its owner pointer
  // being empty. Before that the button has no layer to show, hide or move, and the result is
  // null.
  if (top) return m_upButton == nullptr ? m_pUpButton : nullptr;
  return m_downButton == nullptr ? m_pDownButton : nullptr;
}

SIZE CxSkinDropList::MeasureContent() {
  // An empty list is still given the height of kEmptyListItems rows, so that it does not shrink to
  // its margins.
  const long long rows = m_items.empty() ? kEmptyListItems : static_cast<long long>(m_items.size());
  const int height = ClampToInt(static_cast<long long>(m_rcMargins.top) + m_rcMargins.bottom + rows * m_nItemHeight);
  // There are no fonts before the first AddItem. The height does not need them and is returned
  // with a width of 0.
  if (!m_looks[kItemNormal].font) return SIZE{0, height};
  CDC memory;
  memory.CreateCompatibleDC(nullptr);
  Gdiplus::Graphics graphics(memory.GetSafeHdc());
  double widest = 0;
  for (const auto& item : m_items) {
    // An item may be highlighted at any time, so it needs room for the wider of its two fonts.
    const double w = std::max(TextWidth(&graphics, item->text, m_looks[kItemNormal].font.get()),
                              TextWidth(&graphics, item->text, m_looks[kItemSelected].font.get()));
    // The extra pixel covers the fraction lost in the whole number; without it Draw could find the
    // text slightly wider than its item and call it truncated.
    widest = std::max(widest, static_cast<double>(skin::SaturatingInt(w) + 1));
  }
  const int width = widest > 0 ? ClampToInt(static_cast<long long>(widest) + m_rcMargins.left + m_rcMargins.right) : 0;
  return SIZE{width, height};
}

// ---- layout and scrolling ---------------------------------------------------------------------------

int CxSkinDropList::Overflow() const {
  // How far the rows reach beyond the list area, which is also the largest scroll offset. Ten rows
  // of 20 in a height of 130 give 70; zero or less means that all rows fit.
  return ClampToInt(static_cast<long long>(m_nItemHeight) * GetCount() - Height(m_rcList));
}

int CxSkinDropList::ImageHeightOf(CxSkinRepeatButton* button) const {
  const Gdiplus::Bitmap* image = button != nullptr ? button->Image(kNormal) : nullptr;
  return image != nullptr ? static_cast<int>(image->GetHeight()) : 0;
}

// Starts from the client area less the margins, then takes the scroll column off the right when
// the rows do not fit. OnShowWindow calls it on each showing, after the focused row is set,
// because the first offset depends on that row.
void CxSkinDropList::Layout() {
  RECT client;
  CWnd::GetClientRect(&client);
  m_rcList = RECT{client.left + m_rcMargins.left, client.top + m_rcMargins.top, client.right - m_rcMargins.right,
                  client.bottom - m_rcMargins.bottom};
  // Margins larger than the window leave an empty rectangle here, not one with negative sides.
  m_rcList.right = std::max(m_rcList.right, m_rcList.left);
  m_rcList.bottom = std::max(m_rcList.bottom, m_rcList.top);
  m_nScrollOffset = 0;
  const int overflow = Overflow();
  if (overflow <= 0) {
    HideScrollParts();
  } else {
    // Taken before the list is narrowed, since the column lies at the list's old right edge. The
    // bar gets the height left between the two button images; a button without an image takes
    // none.
    const RECT bar{m_rcList.right - ScrollBarWidth(), m_rcList.top + ImageHeightOf(m_pUpButton), m_rcList.right,
                   m_rcList.bottom - ImageHeightOf(m_pDownButton)};
    m_rcList.right = std::max(m_rcList.left, m_rcList.right - ScrollBarWidth());
    // Scrolls just far enough for the focused row to be the last full one. With rows of 20, a
    // height of 100 and focus on row 9, that is 10 * 20 - 100 = 100. Without focus (-1) the right
    // side is negative or zero and the offset stays 0.
    if (m_nScrollOffset < (m_nFocus + 1) * m_nItemHeight - Height(m_rcList))
      m_nScrollOffset = (m_nFocus + 1) * m_nItemHeight - Height(m_rcList);
    m_nScrollOffset = std::clamp(m_nScrollOffset, 0, std::max(0, Overflow()));
    if (PlaceScrollBar(bar, Overflow())) {
      PlaceScrollButton(TRUE, RECT{bar.left, m_rcList.top, bar.right, bar.top});
      PlaceScrollButton(FALSE, RECT{bar.left, bar.bottom, bar.right, m_rcList.bottom});
    } else {
      HideScrollParts();
    }
  }
  m_nItemWidth = Width(m_rcList);
  CLayerWnd::Invalidate(TRUE);
}

// The first call creates the slider as a layer; later calls move and resize the existing one.
// False means that there is no bar to show, and Layout then hides the scroll parts.
bool CxSkinDropList::PlaceScrollBar(const RECT& area, int overflow) {
  if (m_pScrollBar == nullptr) return false;
  if (m_scrollBar) {  // not a layer yet
    CxSkinSlider* bar = m_scrollBar.get();
    bar->SetOrientation(kSliderVertical);
    bar->ShowValueTip(FALSE);
    bar->SetOwner(this);
    bar->SetLeft(area.left);
    bar->SetTop(area.top);
    bar->SetWidth(Width(area));
    bar->SetHeight(Height(area));
    bar->SetRange(0, overflow);
    try {
      if (!static_cast<IxSkinObject*>(bar)->Create()) return false;
    } catch (CxSkinControlsException* e) {
      e->Delete();  // no scroll images: no scroll bar, the keys still scroll
      return false;
    }
    // The layer tree owns the bar from here. The empty m_scrollBar also sends the next Layout to
    // the branch that moves the bar; after a failed Create it is still full, so the next showing
    // tries again.
    m_scrollBar.release();
    bar->SetListener(this);
  } else {
    m_pScrollBar->SetRect(&area, FALSE);
    m_pScrollBar->SetWidth(Width(area));
    m_pScrollBar->SetHeight(Height(area));
    m_pScrollBar->SetRange(0, overflow);
    m_pScrollBar->SetMap();  // the bar's height follows the list's
  }
  // The slider counts the other way round: its maximum is the top of the list. With an overflow of
  // 60 and an offset of 20 it stands at 40, and OnValueChanged turns 40 back into 20.
  m_pScrollBar->SetPos(static_cast<float>(overflow - m_nScrollOffset), FALSE);
  m_pScrollBar->SetVisible(TRUE, FALSE);
  return true;
}

void CxSkinDropList::PlaceScrollButton(BOOL top, const RECT& area) {
  CxSkinRepeatButton* button = top ? m_pUpButton : m_pDownButton;
  std::unique_ptr<CxSkinRepeatButton>& owned = top ? m_upButton : m_downButton;
  // A button without a normal image is left out; Layout has already given its space to the bar.
  if (button == nullptr || ImageHeightOf(button) <= 0) return;
  if (owned) {
    button->SetName(top ? kScrollUpName : kScrollDownName);
    button->SetID(static_cast<int>(top ? kScrollUpId : kScrollDownId));
    button->SetOwner(this);
    button->SetLeft(area.left);
    button->SetTop(area.top);
    button->SetWidth(Width(area));
    button->SetHeight(Height(area));
    // On failure the button stays owned by the list, so the next Layout can try to create it
    // again.
    if (!static_cast<IxSkinObject*>(button)->Create()) return;
    owned.release();
    button->SetListener(this);
  } else {
    button->SetRect(&area, FALSE);
  }
  button->SetVisible(TRUE, FALSE);
}

void CxSkinDropList::HideScrollParts() {
  if (CxSkinSlider* bar = ScrollBar()) bar->SetVisible(FALSE, FALSE);
  for (BOOL top : {TRUE, FALSE})
    if (CxSkinRepeatButton* button = ScrollButton(top)) button->SetVisible(FALSE, FALSE);
}

// The wheel, the keys, the buttons and the slider all set the offset through here, so that it
// stays between 0 and the overflow.
void CxSkinDropList::SetScrollOffset(int offset) {
  offset = std::clamp(offset, 0, std::max(0, Overflow()));
  // Also ends the round trip with the slider: a position set from this offset and reported back
  // through OnValueChanged gives the same offset and stops here.
  if (offset == m_nScrollOffset) return;
  m_nScrollOffset = offset;
  if (m_hWnd != nullptr) InvalidateList();
}

void CxSkinDropList::FollowWithScrollBar(BOOL redraw) {
  if (CxSkinSlider* bar = ScrollBar()) bar->SetPos(static_cast<float>(bar->GetMax() - m_nScrollOffset), redraw);
}

void CxSkinDropList::StepScroll(BOOL up) {
  const int most = std::max(0, Overflow());
  SetScrollOffset(up ? std::max(m_nScrollOffset - m_nItemHeight, 0) : std::min(m_nScrollOffset + m_nItemHeight, most));
  // The keys and the hiding on lost focus both depend on the list's window having the focus, so a
  // scroll step takes it back.
  if (::GetFocus() != m_hWnd) CWnd::SetFocus();
  if (CxSkinSlider* bar = ScrollBar()) bar->SetPos(static_cast<float>(most - m_nScrollOffset), TRUE);
}

void CxSkinDropList::InvalidateList() { CLayerDialog::InvalidateRect(&m_rcList, FALSE); }

void CxSkinDropList::InvalidateItem(int index) {
  const CDropListItem* item = Item(index);
  // Paint gives rows outside the view a zero height, and such a row has nothing on screen to
  // repaint.
  if (item == nullptr || item->size.cy <= 0) return;
  // Cut to the list area below, because the first and last rows may stick out over its edges.
  RECT r = item->Rect();
  ::IntersectRect(&r, &r, &m_rcList);
  CLayerDialog::InvalidateRect(&r, FALSE);
}

BOOL CxSkinDropList::OnValueChanged(const std::u16string&, float value, BOOL) {
  if (CLayerWnd::IsVisible() && ScrollBar() != nullptr)
    SetScrollOffset(skin::SaturatingInt(static_cast<double>(ScrollBar()->GetMax()) - value));
  return TRUE;
}

BOOL CxSkinDropList::OnClick(const std::u16string& name) {
  if (name == kScrollUpName) StepScroll(TRUE);
  else if (name == kScrollDownName) StepScroll(FALSE);
  return TRUE;
}

// ---- window messages ------------------------------------------------------------------------------------

BOOL CxSkinDropList::PreTranslateMessage(MSG* message) {
  // Every key reaches the list (Enter chooses, the arrows move, any other key closes).
  if (message->hwnd == m_hWnd && message->message == WM_KEYDOWN) return FALSE;
  return CxSkinDialog::PreTranslateMessage(message);
}

void CxSkinDropList::OnShowWindow(BOOL show, UINT) {
  if (!show) {
    // Windows sends WM_SHOWWINDOW before the window actually disappears, so Close still finds it
    // visible and can tell a real hiding from a repeated one.
    Close();
    return;
  }
  if (IsWindowVisible()) return;  // shown already
  m_toolTip.Activate(TRUE);
  CWnd::SetFocus();
  // Forgets the choice of the last showing. A list that is then hidden without a click or key
  // reports kChosenNone.
  m_nChosen = kChosenNone;
  m_nFocus = m_nSelection;
  Layout();
}

void CxSkinDropList::Close() {
  if (!IsWindowVisible()) return;  // hidden already
  m_toolTip.Activate(FALSE);
  // Copied to a local, checked and stored before the listener is called, since no member may be
  // touched after that call.
  int chosen = m_nChosen;
  if (chosen >= GetCount()) chosen = kChosenNone;  // an item deleted meanwhile is no choice
  if (chosen >= 0) m_nSelection = chosen;
  if (m_pOwnerListener != nullptr) m_pOwnerListener->OnSelChange(u"", chosen);  // last: it may delete the list
}

LRESULT CxSkinDropList::OnListFocusLost(WPARAM, LPARAM) {
  Default();
  // The hiding leads through OnShowWindow to Close, so losing the focus reports to the owner in
  // the same way as a choice does.
  if (IsWindowVisible()) CWnd::ShowWindow(SW_HIDE);
  return 0;
}

LRESULT CxSkinDropList::OnListMove(WPARAM wParam, LPARAM lParam) {
  const POINT point = ClientPoint(lParam);
  if (::PtInRect(&m_rcList, point)) {
    // Each row's flag is brought up to date, and the row that has just turned on is remembered.
    // Rows with zero height were not painted last time and do not count.
    int entered = -1;
    for (int i = 0; i < GetCount(); ++i) {
      CDropListItem& item = *m_items[static_cast<size_t>(i)];
      const RECT r = item.Rect();
      const bool inside = item.size.cy > 0 && ::PtInRect(&r, point);
      if (inside && !item.highlighted) {
        item.highlighted = TRUE;
        entered = i;
      } else if (!inside) {
        item.highlighted = FALSE;
      }
    }
    if (entered >= 0 && entered != m_nFocus) {
      // The mouse and the arrow keys share m_nFocus, so moving over a row also sets where the keys
      // go on from. Just the new and the old row are repainted.
      const int previous = std::exchange(m_nFocus, entered);
      InvalidateItem(entered);
      InvalidateItem(previous);
    }
  }
  return OnMove(wParam, lParam);
}

LRESULT CxSkinDropList::OnListPress(WPARAM wParam, LPARAM lParam) {
  const CLayerWnd* root = this;
  m_bLeftButtonDown = TRUE;
  CLayerWnd::OnLButtonDown(static_cast<UINT>(wParam), ClientPoint(lParam));
  // The press may have reached a handler that deleted the list; the check must come before m_hWnd
  // is used for the capture.
  if (!IsLive(root)) return 0;
  ::SetCapture(m_hWnd);
  return Default();
}

LRESULT CxSkinDropList::OnListRelease(WPARAM wParam, LPARAM lParam) {
  const CLayerWnd* root = this;  // hiding tells the combo box, whose handler may delete the list
  const POINT point = ClientPoint(lParam);
  if (::PtInRect(&m_rcList, point)) {
    for (int i = 0; i < GetCount(); ++i) {
      const CDropListItem& item = *m_items[static_cast<size_t>(i)];
      const RECT r = item.Rect();
      if (item.size.cy > 0 && ::PtInRect(&r, point)) {
        // Set before the hiding below, because Close reads it during that call. A release inside
        // the list but on no row keeps kChosenNone and still closes the list.
        m_nChosen = i;
        break;
      }
    }
    CWnd::ShowWindow(SW_HIDE);
    if (!IsLive(root)) return 0;
  }
  return OnLeftUp(wParam, lParam);
}

LRESULT CxSkinDropList::OnListWheel(WPARAM wParam, LPARAM lParam) {
  const short delta = GET_WHEEL_DELTA_WPARAM(wParam);
  CxSkinSlider* bar = ScrollBar();
  if (bar != nullptr && bar->IsVisible() && delta != 0) {
    const int before = m_nScrollOffset;
    // One row for each wheel message, whatever the size of the delta; a negative delta scrolls
    // towards the end. With an offset of 50, rows of 20 and a maximum of 60, a step down stops at
    // 60.
    const int offset = delta < 0 ? std::min(m_nScrollOffset + m_nItemHeight, bar->GetMax())
                                 : std::max(m_nScrollOffset - m_nItemHeight, 0);
    SetScrollOffset(offset);
    if (m_nScrollOffset != before) {
      // Set without a redraw of its own, as the whole window is invalidated next.
      bar->SetPos(static_cast<float>(bar->GetMax() - m_nScrollOffset), FALSE);
      CLayerWnd::Invalidate(TRUE);
    }
  }
  return OnWheel(wParam, lParam);
}

LRESULT CxSkinDropList::OnListKey(WPARAM wParam, LPARAM lParam) {
  const CLayerWnd* root = this;  // hiding tells the combo box, whose handler may delete the list
  switch (wParam) {
    case VK_UP:
      if (m_nFocus > 0) --m_nFocus;
      // Scrolls when the focused row starts above the view. With rows of 20 and an offset of 50,
      // moving up to row 2 gives 40 < 50, so the offset becomes 40 and the row lies at the top.
      if (m_nFocus >= 0 && m_nFocus * m_nItemHeight < m_nScrollOffset) {
        SetScrollOffset(m_nFocus * m_nItemHeight);
        FollowWithScrollBar(TRUE);
      }
      InvalidateList();
      break;
    case VK_DOWN:
      if (m_nFocus < GetCount() - 1) ++m_nFocus;
      // The counterpart for the bottom edge. In a height of 100 with rows of 20, row 5 needs an
      // offset of 6 * 20 - 100 = 20. From no focus (-1) the first press goes to row 0.
      if (m_nScrollOffset < (m_nFocus + 1) * m_nItemHeight - Height(m_rcList)) {
        SetScrollOffset((m_nFocus + 1) * m_nItemHeight - Height(m_rcList));
        FollowWithScrollBar(TRUE);
      }
      InvalidateList();
      break;
    case VK_RETURN:
      // Without a focused row this is -1, which Close reports but does not store as the selection.
      m_nChosen = m_nFocus;
      CWnd::ShowWindow(SW_HIDE);
      break;
    default:
      m_nFocus = -1;
      m_nChosen = kChosenOtherKey;
      CWnd::ShowWindow(SW_HIDE);
      break;
  }
  // Both hiding cases above may have ended in the list's deletion, so the base handling runs only
  // for a living list.
  if (!IsLive(root)) return 0;
  return OnKey(wParam, lParam);
}

// ---- painting -----------------------------------------------------------------------------------------

void CxSkinDropList::DrawBackground(Gdiplus::Graphics* graphics, const RECT& client) {
  Gdiplus::Bitmap* image = m_pBackgroundImage;
  if (image == nullptr) {
    graphics->Clear(Gdiplus::Color(m_looks[kItemNormal].back));
    return;
  }
  const int imageWidth = static_cast<int>(image->GetWidth());
  const int imageHeight = static_cast<int>(image->GetHeight());
  // Distance from the client's right edge to the list area, plus the left column's width. It
  // covers the right margin and, when rows overflow, the scroll column, so the image's right slice
  // widens with them.
  const int right = client.right - m_rcList.right + kLeftColumn;
  const int bottom = std::clamp(m_nBottomHeight, 0, imageHeight);
  struct Band {
    int sourceTop, sourceHeight;
    RECT dest;
  };
  // The image is split into a body and a foot, so that the foot keeps its height at the window's
  // bottom. With an image 100 high, a foot of 10 and a window of 60, rows 0-49 fill the top 50
  // pixels and rows 90-99 the last 10.
  const Band bands[] = {
      {0, std::min(Height(client), imageHeight) - bottom, RECT{client.left, client.top, client.right, client.bottom - bottom}},
      {imageHeight - bottom, bottom, RECT{client.left, client.bottom - bottom, client.right, client.bottom}},
  };
  for (const Band& band : bands) {
    if (band.sourceHeight <= 0) continue;
    for (const skin::Piece& p : skin::ThreeSlicePieces(imageWidth, band.sourceHeight, band.dest, true, kLeftColumn, right))
      graphics->DrawImage(image, Gdiplus::Rect(p.dstX, p.dstY, p.dstWidth, p.dstHeight), p.srcX, band.sourceTop + p.srcY,
                          p.srcWidth, p.srcHeight, Gdiplus::UnitPixel);
  }
}

// The order matters: the background goes out first, the layers are painted over it, and the rows
// come last, drawn on the same buffer and copied for the list area alone. That area ends before
// the scroll column, so the copy does not cover the bar.
void CxSkinDropList::Paint(CDC* dc, const RECT* clip) {
  const RECT client{0, 0, m_size.cx, m_size.cy};
  CBufferDC back;
  if (dc == nullptr || !back.Create(dc, std::max<int>(1, m_size.cx), std::max<int>(1, m_size.cy))) return;
  {
    Gdiplus::Graphics graphics(back.GetDC()->GetSafeHdc());
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    DrawBackground(&graphics, client);
  }
  const RECT area = clip != nullptr ? *clip : client;
  dc->BitBlt(area.left, area.top, Width(area), Height(area), back.GetDC(), area.left, area.top, SRCCOPY);
  CLayerWnd::Paint(dc, clip);
  // Tool tips belong to row rectangles that move with scrolling, so those of the last painting are
  // removed and numbered anew from 1.
  for (int id = 1; id <= m_nTools; ++id) m_toolTip.DelTool(this, static_cast<UINT_PTR>(id));
  m_nTools = 0;
  {
    Gdiplus::Graphics graphics(back.GetDC()->GetSafeHdc());
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    // Scrolling is nothing more than this start value: an offset of 30 puts row 0 at 30 pixels
    // above the list's top.
    int y = m_rcList.top - m_nScrollOffset;
    for (int i = 0; i < GetCount(); ++i, y += m_nItemHeight) {
      CDropListItem& item = *m_items[static_cast<size_t>(i)];
      // Takes rows that show at least in part. With the top at 0, rows of 20 and an offset of 30,
      // row 0 at -30 is skipped, while row 1 at -10 is drawn and its upper half is cut off by the
      // final copy.
      if (m_nItemHeight > 0 && m_rcList.top - m_nItemHeight < y && y < m_rcList.bottom) {
        item.pos = POINT{m_rcList.left, y};
        item.size = SIZE{m_nItemWidth, m_nItemHeight};
        item.Draw(&graphics, i == m_nFocus);
        if (item.truncated && m_hWnd != nullptr) {
          const RECT r = item.Rect();
          m_toolTip.AddTool(this, item.text, &r, static_cast<UINT_PTR>(++m_nTools));
        }
      } else {
        // Marks the row as not on screen for the hit tests in OnListMove and OnListRelease and for
        // InvalidateItem.
        item.size = SIZE{0, 0};
      }
    }
  }
  dc->BitBlt(m_rcList.left, m_rcList.top, Width(m_rcList), Height(m_rcList), back.GetDC(), m_rcList.left, m_rcList.top,
             SRCCOPY);
}
