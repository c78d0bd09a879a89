// The combo box: the item operations over its list, the click rule, opening and closing, painting.

#include "skin/SkinComboBox.h"

#include <algorithm>

#include "skin/SkinToolTip.h"

namespace {

constexpr Gdiplus::ARGB kDefaultText = 0xFF000000;
constexpr Gdiplus::ARGB kDefaultBack = 0xFFFFFFFF;

}  // namespace

// The drop button takes the capture of a press on it, so the combo box hears of its release only from
// here: a release away from the button reports no click. It takes no keyboard focus of its own: the
// press leaves the focus with the combo box, whose keys open the list.
class CxSkinComboBox::CDropButton : public CxSkinButton {
 public:
  explicit CDropButton(CxSkinComboBox* combo) : m_pCombo(combo) { SetTabStop(FALSE); }
  void OnLButtonUp(UINT flags, POINT point) override {
    // The pointer is copied first because the button itself may be gone after the click report,
    // and m_pCombo with it.
    CxSkinComboBox* combo = m_pCombo;
    CxSkinButton::OnLButtonUp(flags, point);  // its click report may end the combo box's dialog
    if (IsLive(combo)) combo->EndPress();
  }

 private:
  CxSkinComboBox* const m_pCombo;
};

IMPLEMENT_DYNAMIC(CxSkinComboBox, CxSkinCtrl)

CxSkinComboBox::CxSkinComboBox()
    : m_pDropList(std::make_unique<CxSkinDropList>()),
      m_pDropButton(new CDropButton(this)),
      m_ownedDropButton(m_pDropButton) {
  m_crForeground = kDefaultText;
  m_crBackground = kDefaultBack;
  m_pDropList->SetOwnerListener(this);
  m_bTabStop = TRUE;
}

CxSkinComboBox::~CxSkinComboBox() {
  m_pDropList->SetOwnerListener(nullptr);  // a list destroyed while open reports to no one
  m_pDropList.reset();
  DestroyChildren();  // the drop button, also when the combo box is deleted on its own
}

BOOL CxSkinComboBox::Create() {
  if (!CreateAtGeometry()) return FALSE;
  IxSkinObject* button = m_pDropButton;
  // The owner and the id are set before the button is created, and its stored rectangle is turned
  // from edges into position and size.
  button->SetOwner(this);
  button->SetID(kDropButtonId);
  m_pDropButton->SetLeft(m_rcDropButton.left);
  m_pDropButton->SetTop(m_rcDropButton.top);
  m_pDropButton->SetWidth(m_rcDropButton.right - m_rcDropButton.left);
  m_pDropButton->SetHeight(m_rcDropButton.bottom - m_rcDropButton.top);
  // If creation fails, m_ownedDropButton keeps the button and will delete it. After success only
  // the raw pointer is used here, and a non-null m_ownedDropButton therefore means "not yet a
  // layer".
  if (button->Create()) {
    m_ownedDropButton.release();  // the layer tree owns it now
    m_pDropButton->SetListener(this);
  }
  Refresh();
  if (CxSkinToolTip* tip = WindowToolTip()) {
    // The tip shows the label text from now on.
    m_strTooltip = u"combo";
    tip->AddTool(this, u"", nullptr, m_nControlId);
  }
  return TRUE;
}

// ---- items ------------------------------------------------------------------------------------------

void CxSkinComboBox::InvalidateLabel() { InvalidateRect(&m_rcLabel, FALSE); }

int CxSkinComboBox::SetCurSel(int index, BOOL redraw) {
  // The list answers with the index it was given when it accepts it; any other answer leaves the
  // label alone. An accepted -1 also keeps the old label text, so ShowNoItem is the call that
  // empties both.
  if (m_pDropList->SetSelection(index) != index) return -1;
  if (index >= 0) m_pDropList->GetItemText(index, m_strLabel);
  if (redraw) InvalidateLabel();
  UpdateToolTipText(m_strLabel);
  return index;
}

void CxSkinComboBox::ResetContent() {
  m_pDropList->DeleteAll();
  ClearLabel(TRUE);
}

void CxSkinComboBox::ShowNoItem(BOOL redraw) {
  m_pDropList->SetSelection(-1);
  ClearLabel(redraw);
}

void CxSkinComboBox::ClearLabel(BOOL redraw) {
  m_strLabel.clear();
  if (redraw) InvalidateLabel();
  UpdateToolTipText(u"");
}

int CxSkinComboBox::DeleteString(int index) {
  // Must be read before the item is deleted, while the selection still refers to the old items.
  // The test for 0 or more keeps an index of -1 from matching a list with no selection.
  const bool selected = index >= 0 && index == m_pDropList->GetSelection();
  const int count = m_pDropList->DeleteItem(index);
  // A negative count means that nothing was deleted, so the label stays.
  if (count >= 0 && selected) ClearLabel(TRUE);
  return count;
}

// ---- looks ------------------------------------------------------------------------------------------

void CxSkinComboBox::SetLabelBkImage(std::u16string path) {
  LoadSkinImage(m_pLabelImage, path, u"SetLabelBkImage: failed to load %s");
}

void CxSkinComboBox::SetDropButtonRect(const RECT* rect) {
  if (rect == nullptr) return;
  m_rcDropButton = *rect;
  // Before creation the rectangle is only stored, and Create applies it. Afterwards the live layer
  // has to be moved as well.
  if (m_ownedDropButton == nullptr) m_pDropButton->SetRect(rect, FALSE);
}

void CxSkinComboBox::SetDropButtonLeft(int x) {
  ::OffsetRect(&m_rcDropButton, x - m_rcDropButton.left, 0);
  m_pDropButton->SetLeft(x);
}

void CxSkinComboBox::SetDropButtonTop(int y) {
  ::OffsetRect(&m_rcDropButton, 0, y - m_rcDropButton.top);
  m_pDropButton->SetTop(y);
}

void CxSkinComboBox::SetDropButtonWidth(int width) {
  // The left edge stays and the right one follows: left 180 with width 20 gives right 200. The
  // setters for left and top shift both edges instead, which keeps the size.
  m_rcDropButton.right = m_rcDropButton.left + width;
  m_pDropButton->SetWidth(width);
}

void CxSkinComboBox::SetDropButtonHeight(int height) {
  m_rcDropButton.bottom = m_rcDropButton.top + height;
  m_pDropButton->SetHeight(height);
}

void CxSkinComboBox::SetDropButtonNormalImage(std::u16string path) {
  // The path is kept as well as loaded, because Open replaces this image while the list is showing
  // and RestoreDropButton loads it again.
  m_strButtonNormal = path;
  if (path.empty()) ThrowSkinError(u"Drop Buttom Normal: Empty");
  m_pDropButton->SetContentSkin(path);
}

void CxSkinComboBox::SetDropButtonSelectedImage(std::u16string path) {
  // Serves as the pressed image, and Open also uses it for the normal and over images as long as
  // the list is open.
  m_strButtonSelected = path;
  m_pDropButton->SetContentDownSkin(path);
}

void CxSkinComboBox::SetDropButtonOverImage(std::u16string path) {
  m_strButtonOver = path;
  m_pDropButton->SetContentOverSkin(path);
}

void CxSkinComboBox::SetDropListBkImage(std::u16string path) {
  // Loaded once to check it (and to learn its height), then freed: the list loads its own.
  const std::unique_ptr<Gdiplus::Bitmap> check(LoadBitmapFromFile(path));
  if (check == nullptr) ThrowSkinError(u"DropList background: failed to load %s", path);
  // A height that was set earlier is kept; only a height of 0 is taken from the picture.
  if (m_nDropListHeight == 0) m_nDropListHeight = static_cast<int>(check->GetHeight());
  m_pDropList->SetListBackgroundImage(path);
}

void CxSkinComboBox::SetDropListMargin(int left, int top, int right, int bottom) {
  m_pDropList->SetMargins(left, top, right, bottom);
}

void CxSkinComboBox::SetItemFontName(int state, const std::u16string& name) {
  // The label has one font while the list has one for each state, so the last call decides the
  // label's font, whichever state it named.
  SetFontFamily(name);
  m_pDropList->SetStateFaceName(state, name);
}

void CxSkinComboBox::SetItemFontStyle(int state, int style) {
  SetFontStyle(style);
  m_pDropList->SetStateStyle(state, style);
}

void CxSkinComboBox::SetItemFontSize(int state, int size) {
  SetFontSize(static_cast<UINT>(size));
  m_pDropList->SetStateSize(state, size);
}

// ---- the click rule ---------------------------------------------------------------------------------------

BOOL CxSkinComboBox::IsListOpen() const { return m_pDropList->m_hWnd != nullptr && m_pDropList->IsWindowVisible(); }

void CxSkinComboBox::OnLButtonUp(UINT flags, POINT point) {
  RECT client;
  GetClientRect(&client);
  if (::PtInRect(&client, point)) {
    Toggle();
    if (!IsLive(this)) return;
  }
  EndPress();
  // The release goes on to the drop button (its look); its click report is this same click.
  m_bReleasing = true;
  // The drop button may report a click from inside this call. m_bReleasing makes OnClick ignore
  // it, as Toggle has already run and a second one would undo the first.
  CLayerWnd::OnLButtonUp(flags, point);
  if (IsLive(this)) m_bReleasing = false;
}

BOOL CxSkinComboBox::OnClick(const std::u16string&) {
  // A click that began on the drop button arrives here without a release of the combo box, and
  // then this is the only Toggle.
  if (!m_bReleasing) Toggle();
  return TRUE;
}

BOOL CxSkinComboBox::OnRClick(const std::u16string&) {
  m_bReopenGuard = FALSE;
  return TRUE;
}

BOOL CxSkinComboBox::OnDblClick(const std::u16string&) {
  m_bReopenGuard = FALSE;
  return TRUE;
}

void CxSkinComboBox::OnKeyDown(UINT key, UINT, UINT flags) {
  // GetKeyState is negative while the key is down, so the arrow key opens the list only together
  // with Alt.
  const bool opens = key == VK_SPACE || key == VK_F4 || (key == VK_DOWN && ::GetKeyState(VK_MENU) < 0);
  if (opens && (flags & KF_REPEAT) == 0 && IsEnabled(TRUE) && !IsListOpen()) Open();
}

void CxSkinComboBox::OnRButtonUp(UINT flags, POINT point) {
  m_bReopenGuard = FALSE;
  CxSkinCtrl::OnRButtonUp(flags, point);
}

void CxSkinComboBox::OnMouseOut(UINT flags, POINT point) {
  CLayerWnd::OnMouseLeave();
  CxSkinCtrl::OnMouseOut(flags, point);
}

void CxSkinComboBox::Toggle() {
  // Taking the focus from an open list closes it before the release arrives. OnSelChange leaves
  // this flag for that case, and without it the same click would open the list again.
  if (m_bReopenGuard) {
    m_bReopenGuard = FALSE;  // this click closed the list already
    return;
  }
  if (IsListOpen()) {
    m_pDropList->CWnd::ShowWindow(SW_HIDE);  // closes without a choice
    // If hiding the list comes back through OnSelChange, it may have set the guard. This click has
    // done its closing, so the next one must be free to open.
    if (IsLive(this)) m_bReopenGuard = FALSE;
    return;
  }
  Open();
}

// Creates the list window at the first opening and reuses it later. Each opening measures the
// items again and places the list under the combo box, so changes to the items or the position are
// picked up.
void CxSkinComboBox::Open() {
  CxSkinDropList* list = m_pDropList.get();
  auto* owner = dynamic_cast<CxSkinDialog*>(GetRoot());
  if (list->m_hWnd == nullptr && owner != nullptr) {
    list->m_bDestroyLayersAfterWindow = TRUE;
    list->CreateEx(WS_EX_TOOLWINDOW, u"", WS_POPUP, RECT{0, 0, m_nDropListWidth, m_nDropListHeight}, owner);
  }
  // Reached without a window when the root is not a CxSkinDialog or the creation failed; the list
  // then stays closed.
  if (list->m_hWnd == nullptr) return;
  const SIZE content = list->MeasureContent();
  RECT r;
  GetRectInRoot(&r);
  // The popup is placed in screen coordinates, so the top left corner is converted and the
  // rectangle shifted by the difference, which keeps its size.
  POINT origin{r.left, r.top};
  owner->CWnd::ClientToScreen(&origin);
  ::OffsetRect(&r, origin.x - r.left, origin.y - r.top);
  // A width of 0 takes the combo box's own width, and the value is kept for later openings.
  if (m_nDropListWidth == 0) m_nDropListWidth = r.right - r.left;
  int width = m_nDropListWidth;
  if (m_bDynamicWidth) {
    width = content.cx + (content.cy > m_nDropListHeight ? list->ScrollBarWidth() : 0);
    // A dynamic width counts only between the set width and twice that. With 100 set, content of
    // 150 gives 150, while 80 and 250 both give 100.
    if (width < m_nDropListWidth || width > 2 * m_nDropListWidth) width = m_nDropListWidth;
  }
  // A short list shrinks to its items: 60 of content under a limit of 200 gives a height of 60.
  const int height = std::min(m_nDropListHeight, content.cy);
  list->m_nWidth = width;
  list->m_nHeight = height;
  static_cast<IxSkinObject*>(list)->Create();
  list->SetTransparency(owner->GetTransparency(), FALSE);
  list->CWnd::MoveWindow(r.left, r.bottom, width, height, TRUE);
  list->CWnd::ShowWindow(SW_SHOW);
  // Showing the window can run other handlers, so the combo box is checked before its drop button
  // is touched.
  if (!IsLive(this)) return;
  m_pDropButton->SetContentSkin(m_strButtonSelected);
  m_pDropButton->SetContentOverSkin(m_strButtonSelected);
  m_pDropButton->SetCheck(TRUE, TRUE);
}

void CxSkinComboBox::RestoreDropButton() {
  // The check mark set by Open tells that the images were exchanged, so a second call does
  // nothing.
  if (!m_pDropButton->GetCheck()) return;
  m_pDropButton->SetContentSkin(m_strButtonNormal);
  m_pDropButton->SetContentOverSkin(m_strButtonOver);
  m_pDropButton->SetCheck(FALSE, TRUE);
}

void CxSkinComboBox::OnSelChange(const std::u16string&, int index) {
  const bool chosen = index >= 0 && index < GetCount();  // the index is checked against the items
  if (chosen) {
    m_pDropList->GetItemText(index, m_strLabel);
    InvalidateLabel();
  } else if (index == kChosenNone) {
    // The press that took the focus from the list lands on the combo box: that click only closes.
    RECT r;
    GetClientRect(&r);
    RectToScreen(&r);
    POINT cursor;
    ::GetCursorPos(&cursor);
    if (::PtInRect(&r, cursor) && (::GetAsyncKeyState(VK_LBUTTON) & 0x8000)) m_bReopenGuard = TRUE;
  }
  // The button gets its look back before the listener runs, because the listener may destroy the
  // combo box.
  RestoreDropButton();
  if (!chosen) return;
  if (IxSkinComboBoxListener* listener = Listener()) {
    listener->OnSelChange(GetName(), index);
    if (!IsLive(this)) return;  // the handler rebuilt its panel
  }
  // Comes after the listener, so the tip shows the label as the handler left it, for instance
  // after a SetCurSel of its own.
  UpdateToolTipText(m_strLabel);
}

IxSkinComboBoxListener* CxSkinComboBox::Listener() {
  // Without an owner object there is no search from the combo box itself, and a choice is then
  // reported to no one.
  return m_pOwnerObject != nullptr ? ListenerOf<IxSkinComboBoxListener>(FindEventSink(m_pOwnerObject)) : nullptr;
}

// ---- painting --------------------------------------------------------------------------------------------

void CxSkinComboBox::Paint(CDC* dc, const RECT*) {
  if (dc == nullptr) return;
  const RECT client = LogicalRect();
  const bool enabled = IsEnabled(TRUE) != FALSE;
  {
    // The inner block ends the Graphics object before the origin is moved and the button draws on
    // the same device context.
    Gdiplus::Graphics graphics(dc->GetSafeHdc());
    TransformScope scope(&graphics);
    ApplyGraphicsState(&graphics);
    // The right cap covers the drop button's area plus the normal cap: with the client 200 wide
    // and the button at 180 it is 20 plus kComboCapWidth, so that part is not stretched.
    if (m_pLabelImage)
      DrawThreeSliceImage(&graphics, m_pLabelImage.get(), client, m_nTransparency, !enabled, TRUE, kComboCapWidth,
                          client.right - m_rcDropButton.left + kComboCapWidth);
    if (!m_strLabel.empty()) {
      const auto font = MakeFont();
      const Gdiplus::SolidBrush brush{Gdiplus::Color(TextColour())};
      Gdiplus::StringFormat format(Gdiplus::StringFormatFlagsNoWrap);
      format.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
      format.SetAlignment(Gdiplus::StringAlignmentNear);
      format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
      DrawStringOnBitmap(&graphics, m_strLabel, m_rcLabel, font.get(), &brush, &format, nullptr);
    }
    PaintFocusMark(&graphics, client, TextColour());
  }
  if (m_ownedDropButton != nullptr) return;  // the button is no layer
  const POINT previous = dc->GetViewportOrg();
  // The button paints from its own 0,0, so the origin is moved to its corner. Adding to the
  // previous origin keeps an offset set by the caller, and the old value is put back afterwards.
  dc->SetViewportOrg(previous.x + m_rcDropButton.left, previous.y + m_rcDropButton.top);
  m_pDropButton->Paint(dc, nullptr);
  dc->SetViewportOrg(previous);
}
