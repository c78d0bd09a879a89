#pragma once
// The combo box's pop-up list: a skinned layered window that draws its items over a six-slice
// background, scrolls them with a vertical slider and two repeat buttons (made with the list, layers
// from its first opening that needs them), follows the pointer with a highlight, takes the arrow
// keys, Enter, Escape and clicks, shows the full text of a cut item in a standard tooltip, and tells
// its combo box, when it hides, which item was chosen (-1 none, -2 closed by another key).
//
// Items share their looks (fonts and images) with the list; a look replaced later stays with the
// items made before. Offsets stay within 0..max(0, overflow), negative item heights count as 0, a
// chosen index at or above the count is no choice, the focus index follows deleted items, a scroll
// bar whose images are missing is left out (the keys still scroll). Nothing of the list is touched
// after its combo box heard of the closing (the combo box may be destroyed by its handler then).

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "mfc/afxcmn.h"
#include "skin/SkinDialog.h"
#include "skin/SkinRepeatButton.h"
#include "skin/SkinSlider.h"

constexpr int kItemNormal = 0;
constexpr int kItemSelected = 1;
constexpr int kChosenNone = -1;
constexpr int kChosenOtherKey = -2;
constexpr UINT kScrollUpId = 1000;
constexpr UINT kScrollDownId = 1001;
constexpr const char16_t* kScrollUpName = u"Button_Scroll_Up";
constexpr const char16_t* kScrollDownName = u"Button_Scroll_Down";

// The look of the items in one state (normal or selected).
struct DropListLook {
  Gdiplus::ARGB back = 0xFF000000;
  Gdiplus::ARGB text = 0xFF000000;
  std::shared_ptr<Gdiplus::Font> font;
  std::shared_ptr<Gdiplus::Bitmap> image;
};

class CDropListItem {
 public:
  // Draws the item at its place (the selected look when highlighted); notes whether the text fits.
  void Draw(Gdiplus::Graphics* graphics, BOOL highlighted);
  RECT Rect() const { return RECT{pos.x, pos.y, pos.x + size.cx, pos.y + size.cy}; }

  POINT pos{0, 0};
  SIZE size{0, 0};  // 0 x 0 while scrolled out of view
  std::u16string text;
  std::u16string name;
  long long data = 0;
  BOOL highlighted = FALSE;
  BOOL truncated = FALSE;
  std::array<DropListLook, 2> looks;
};

class CxSkinDropList : public CxSkinDialog, public IxSkinSliderListener, public IxSkinButtonListener {
 public:
  CxSkinDropList();
  // Destroys the window, then frees what it still holds.
  ~CxSkinDropList() override;

  // The combo box that hears of the closing.
  void SetOwnerListener(IxSkinComboBoxListener* listener) { m_pOwnerListener = listener; }

  // Items.
  int GetCount() const { return static_cast<int>(m_items.size()); }
  int GetSelection() const { return m_nSelection; }
  // -1 or a valid index is stored and answered; anything else answers -1 and changes nothing.
  int SetSelection(int index);
  int AddItem(const std::u16string& text);
  // -1 for an invalid index, else the new count.
  int DeleteItem(int index);
  void DeleteAll();
  int SetItemName(int index, const std::u16string& name);
  std::u16string GetItemName(int index) const;
  long long GetItemData(int index) const;
  int SetItemData(int index, long long data);
  void GetItemText(int index, std::u16string& text) const;
  const CDropListItem* Item(int index) const;

  // Looks and geometry.
  void SetItemHeight(int height) { m_nItemHeight = std::max(0, height); }
  int GetItemHeight() const { return m_nItemHeight; }
  void SetBottomHeight(int height) { m_nBottomHeight = height; }
  void SetMargins(int left, int top, int right, int bottom);
  // State 0 normal, 1 selected; the fonts are made at the first item and kept.
  void SetStateColor(int state, Gdiplus::ARGB colour);
  void SetStateTextColor(int state, Gdiplus::ARGB colour);
  void SetStateFaceName(int state, const std::u16string& face);
  void SetStateStyle(int state, int style);
  void SetStateSize(int state, int points);
  void SetItemImage(int state, const std::u16string& path);
  void SetListBackgroundImage(const std::u16string& path);
  void SetScrollBackgroundImage(const std::u16string& path);
  void SetScrollThumbImage(const std::u16string& path);
  // `top` the up button, else the down button; state 0 normal, 1 over, 2 down, 3 disabled.
  void SetScrollButtonImage(const std::u16string& path, BOOL top, int state);

  // The size the items want: the widest text with the margins (0 before the first item) and the
  // items' height with the margins (an empty list counts as three items).
  SIZE MeasureContent();
  int ScrollBarWidth() const;

  // IxSkinSliderListener (the scroll bar) and IxSkinButtonListener (the scroll buttons).
  BOOL OnValueChanged(const std::u16string& name, float value, BOOL final) override;
  BOOL OnClick(const std::u16string& name) override;
  BOOL OnRClick(const std::u16string&) override { return TRUE; }
  BOOL OnDblClick(const std::u16string&) override { return TRUE; }

  // The root layer's painting: background, scroll parts, items.
  void Paint(CDC* dc, const RECT* clip) override;
  BOOL PreTranslateMessage(MSG* message) override;

  // What tests and tools look at.
  RECT ListRect() const { return m_rcList; }
  int ScrollOffset() const { return m_nScrollOffset; }
  int FocusIndex() const { return m_nFocus; }
  int ItemWidth() const { return m_nItemWidth; }
  // The scroll parts when they are layers, else null.
  CxSkinSlider* ScrollBar() const { return m_scrollBar.get() == nullptr ? m_pScrollBar : nullptr; }
  CxSkinRepeatButton* ScrollButton(BOOL top) const;
  CToolTipCtrl& ToolTip() { return m_toolTip; }

  static constexpr int kLeftColumn = 15;  // the background's left column and the right one's inset
  static constexpr int kEmptyListItems = 3;

 protected:
  // The window's messages (named apart from the root layer's operations of the same events).
  int OnCreate(CREATESTRUCTW* create);
  void OnDestroy();
  LRESULT OnListMove(WPARAM wParam, LPARAM lParam);
  LRESULT OnListPress(WPARAM wParam, LPARAM lParam);
  LRESULT OnListRelease(WPARAM wParam, LPARAM lParam);
  LRESULT OnListFocusLost(WPARAM wParam, LPARAM lParam);
  void OnShowWindow(BOOL show, UINT status);
  void OnClose() {}
  LRESULT OnListWheel(WPARAM wParam, LPARAM lParam);
  LRESULT OnListKey(WPARAM wParam, LPARAM lParam);
  // The list has closed on Escape already, as on every key it does not use.
  void OnEscapeKey() override {}
  void OnScrollUp() { StepScroll(TRUE); }
  void OnScrollDown() { StepScroll(FALSE); }
  DECLARE_MESSAGE_MAP()

 private:
  void Layout();
  // Lays out and shows the scroll bar over `area`; false when it cannot be made.
  bool PlaceScrollBar(const RECT& area, int overflow);
  void PlaceScrollButton(BOOL top, const RECT& area);
  void HideScrollParts();
  int Overflow() const;
  void SetScrollOffset(int offset);
  void FollowWithScrollBar(BOOL redraw);
  void StepScroll(BOOL up);
  void InvalidateList();
  void InvalidateItem(int index);
  void Close();
  void Release();
  void EnsureFonts();
  void DrawBackground(Gdiplus::Graphics* graphics, const RECT& client);
  int ImageHeightOf(CxSkinRepeatButton* button) const;

  IxSkinComboBoxListener* m_pOwnerListener = nullptr;
  std::u16string m_strBackground;
  std::array<std::u16string, 4> m_scrollPaths;
  std::unique_ptr<Gdiplus::Bitmap> m_pScrollBackground;
  std::unique_ptr<Gdiplus::Bitmap> m_pScrollThumb;
  // The scroll parts: owned here until they become layers, then by the layer tree.
  CxSkinRepeatButton* m_pUpButton = nullptr;
  CxSkinRepeatButton* m_pDownButton = nullptr;
  CxSkinSlider* m_pScrollBar = nullptr;
  std::unique_ptr<CxSkinRepeatButton> m_upButton;
  std::unique_ptr<CxSkinRepeatButton> m_downButton;
  std::unique_ptr<CxSkinSlider> m_scrollBar;
  int m_nBottomHeight = 0;
  std::array<std::u16string, 2> m_faces;
  std::array<int, 2> m_styles{0, 0};
  std::array<int, 2> m_sizes{10, 10};
  std::array<DropListLook, 2> m_looks;
  bool m_bFontsMade = false;
  CToolTipCtrl m_toolTip;
  int m_nTools = 0;
  RECT m_rcMargins{0, 0, 0, 0};
  RECT m_rcList{0, 0, 0, 0};
  int m_nItemWidth = 0;
  int m_nItemHeight = 0;
  int m_nScrollOffset = 0;
  int m_nSelection = -1;
  int m_nChosen = kChosenNone;
  int m_nFocus = -1;
  std::vector<std::unique_ptr<CDropListItem>> m_items;
  bool m_bReleased = false;
};
