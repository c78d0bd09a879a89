#pragma once
// The skinned drop-down list: a label showing the selected item's text over a three-slice background,
// a drop button (a child button) and a pop-up list (`CxSkinDropList`) that holds the items and opens
// below the combo box. A choice from the list is reported to the handler's `IxSkinComboBoxListener`;
// closing without a choice reports nothing.
//
// The click rule: a click anywhere on the combo box (label or drop button) opens a closed list and
// closes an open one, never both; the click that closes the list by taking the focus from it does not
// open it again. The drop button shows its selected images while the list is open.

#include <memory>
#include <string>

#include "skin/SkinButton.h"
#include "skin/SkinDropList.h"

class IxSkinComboBox : public virtual IxSkinCtrl {
 public:
  virtual int GetCount() = 0;
  virtual int GetCurSel() = 0;
  virtual int SetCurSel(int index, BOOL redraw) = 0;
  virtual void ResetContent() = 0;
  virtual int AddString(const std::u16string& text) = 0;
  virtual int DeleteString(int index) = 0;
  virtual int SetItemName(int index, const std::u16string& name) = 0;
  virtual std::u16string GetItemName(int index) = 0;
  virtual long long GetItemData(int index) = 0;
  virtual int SetItemData(int index, long long data) = 0;
  virtual void GetItemText(int index, std::u16string& text) = 0;
  virtual void SetLabelBkImage(std::u16string path) = 0;
  virtual void SetBackColor(Gdiplus::ARGB colour) = 0;
  virtual void SetTextColor(Gdiplus::ARGB colour) = 0;
  virtual void SetLabelRect(int x, int y, int width, int height) = 0;
  virtual void SetLabelLeft(int x) = 0;
  virtual void SetLabelTop(int y) = 0;
  virtual void SetLabelWidth(int width) = 0;
  virtual void SetLabelHeight(int height) = 0;
  virtual void SetDropButtonRect(const RECT* rect) = 0;
  virtual void SetDropButtonLeft(int x) = 0;
  virtual void SetDropButtonTop(int y) = 0;
  virtual void SetDropButtonWidth(int width) = 0;
  virtual void SetDropButtonHeight(int height) = 0;
  virtual void SetDropButtonNormalImage(std::u16string path) = 0;
  virtual void SetDropButtonSelectedImage(std::u16string path) = 0;
  virtual void SetDropButtonOverImage(std::u16string path) = 0;
  virtual void SetDropButtonDisableImage(std::u16string path) = 0;
  virtual void SetDropListWidth(int width) = 0;
  virtual void SetDropListDynamicWidth(BOOL dynamic) = 0;
  virtual void SetDropListHeight(int height) = 0;
  virtual void SetItemHeight(int height) = 0;
  virtual void SetDropListBkImage(std::u16string path) = 0;
  virtual void SetDropListBottomHeight(int height) = 0;
  virtual void SetItemImage(int state, std::u16string path) = 0;
  virtual void SetDropListMargin(int left, int top, int right, int bottom) = 0;
  virtual void SetItemBackColor(int state, Gdiplus::ARGB colour) = 0;
  virtual void SetItemTextColor(int state, Gdiplus::ARGB colour) = 0;
  virtual void SetItemFontName(int state, const std::u16string& name) = 0;
  virtual void SetItemFontStyle(int state, int style) = 0;
  virtual void SetItemFontSize(int state, int size) = 0;
  virtual void SetScrollBkImage(std::u16string path) = 0;
  virtual void SetScrollThumbImage(std::u16string path) = 0;
  virtual void SetScrollButtonImage(std::u16string path, BOOL top, int state) = 0;

 protected:
  ~IxSkinComboBox() = default;
};

constexpr int kDropButtonId = 100;
constexpr int kComboCapWidth = 15;

class CxSkinComboBox : public CxSkinCtrl,
                       public virtual IxSkinComboBox,
                       public IxSkinComboBoxListener,
                       public IxSkinButtonListener {
  DECLARE_DYNAMIC(CxSkinComboBox)
 public:
  CxSkinComboBox();
  // Destroys the list's window and deletes the list (and the drop button when it never became a
  // layer).
  ~CxSkinComboBox() override;

  using CxSkinCtrl::Create;
  BOOL Create() override;
  void Paint(CDC* dc, const RECT* clip) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnRButtonUp(UINT flags, POINT point) override;
  // Also ends the drop button's hover.
  void OnMouseOut(UINT flags, POINT point) override;
  // Focused, Space, F4 and Alt+Down open its list (Enter is the window's default button's), whose own
  // keys then choose (the arrows and Enter) or close it (any other key).
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;

  // IxSkinComboBox.
  int GetCount() override { return m_pDropList->GetCount(); }
  int GetCurSel() override { return m_pDropList->GetSelection(); }
  int SetCurSel(int index, BOOL redraw) override;
  void ResetContent() override;
  // No item chosen and no label text (what a list whose value could not be read, or has no item, shows),
  // the items kept.
  void ShowNoItem(BOOL redraw);
  int AddString(const std::u16string& text) override { return m_pDropList->AddItem(text); }
  int DeleteString(int index) override;
  int SetItemName(int index, const std::u16string& name) override { return m_pDropList->SetItemName(index, name); }
  std::u16string GetItemName(int index) override { return m_pDropList->GetItemName(index); }
  long long GetItemData(int index) override { return m_pDropList->GetItemData(index); }
  int SetItemData(int index, long long data) override { return m_pDropList->SetItemData(index, data); }
  void GetItemText(int index, std::u16string& text) override { m_pDropList->GetItemText(index, text); }
  void SetLabelBkImage(std::u16string path) override;
  void SetBackColor(Gdiplus::ARGB colour) override { m_crBackground = colour; }
  void SetTextColor(Gdiplus::ARGB colour) override { m_crForeground = colour; }
  void SetLabelRect(int x, int y, int width, int height) override { m_rcLabel = RECT{x, y, x + width, y + height}; }
  void SetLabelLeft(int x) override { ::OffsetRect(&m_rcLabel, x - m_rcLabel.left, 0); }
  void SetLabelTop(int y) override { ::OffsetRect(&m_rcLabel, 0, y - m_rcLabel.top); }
  void SetLabelWidth(int width) override { m_rcLabel.right = m_rcLabel.left + width; }
  void SetLabelHeight(int height) override { m_rcLabel.bottom = m_rcLabel.top + height; }
  void SetDropButtonRect(const RECT* rect) override;
  void SetDropButtonLeft(int x) override;
  void SetDropButtonTop(int y) override;
  void SetDropButtonWidth(int width) override;
  void SetDropButtonHeight(int height) override;
  void SetDropButtonNormalImage(std::u16string path) override;
  void SetDropButtonSelectedImage(std::u16string path) override;
  void SetDropButtonOverImage(std::u16string path) override;
  void SetDropButtonDisableImage(std::u16string path) override { m_pDropButton->SetContentDisableSkin(path); }
  void SetDropListWidth(int width) override { m_nDropListWidth = width; }
  void SetDropListDynamicWidth(BOOL dynamic) override { m_bDynamicWidth = dynamic; }
  void SetDropListHeight(int height) override { m_nDropListHeight = height; }
  void SetItemHeight(int height) override { m_pDropList->SetItemHeight(height); }
  void SetDropListBkImage(std::u16string path) override;
  void SetDropListBottomHeight(int height) override { m_pDropList->SetBottomHeight(height); }
  void SetItemImage(int state, std::u16string path) override { m_pDropList->SetItemImage(state, path); }
  void SetDropListMargin(int left, int top, int right, int bottom) override;
  void SetItemBackColor(int state, Gdiplus::ARGB colour) override { m_pDropList->SetStateColor(state, colour); }
  void SetItemTextColor(int state, Gdiplus::ARGB colour) override { m_pDropList->SetStateTextColor(state, colour); }
  void SetItemFontName(int state, const std::u16string& name) override;
  void SetItemFontStyle(int state, int style) override;
  void SetItemFontSize(int state, int size) override;
  void SetScrollBkImage(std::u16string path) override { m_pDropList->SetScrollBackgroundImage(path); }
  void SetScrollThumbImage(std::u16string path) override { m_pDropList->SetScrollThumbImage(path); }
  void SetScrollButtonImage(std::u16string path, BOOL top, int state) override {
    m_pDropList->SetScrollButtonImage(path, top, state);
  }

  // IxSkinComboBoxListener: the list closed with this index (-1 without a choice, -2 by a key).
  void OnSelChange(const std::u16string& name, int index) override;
  // IxSkinButtonListener: the drop button.
  BOOL OnClick(const std::u16string& name) override;
  BOOL OnRClick(const std::u16string& name) override;
  BOOL OnDblClick(const std::u16string& name) override;

  // What tests and tools look at.
  CxSkinDropList* GetDropList() const { return m_pDropList.get(); }
  CxSkinButton* DropButton() const { return m_pDropButton; }
  RECT LabelRect() const { return m_rcLabel; }
  RECT DropButtonRect() const { return m_rcDropButton; }
  const std::u16string& LabelText() const { return m_strLabel; }
  BOOL IsListOpen() const;
  BOOL ReopenGuard() const { return m_bReopenGuard; }
  int DropListWidth() const { return m_nDropListWidth; }
  int DropListHeight() const { return m_nDropListHeight; }

 private:
  class CDropButton;
  // A press on the combo box or its drop button has been released, wherever: the reopen guard, which
  // lasts for the press that closed the list, ends.
  void EndPress() { m_bReopenGuard = FALSE; }
  // A click on the combo box: opens a closed list, closes an open one.
  void Toggle();
  void Open();
  void RestoreDropButton();
  void InvalidateLabel();
  // No label text, nor tooltip.
  void ClearLabel(BOOL redraw);

  // The event sink of its owner, looked up when a choice is reported; null without an owner.
  IxSkinComboBoxListener* Listener();
  std::unique_ptr<Gdiplus::Bitmap> m_pLabelImage;
  RECT m_rcLabel{0, 0, 0, 0};
  RECT m_rcDropButton{0, 0, 0, 0};
  int m_nDropListWidth = 0;
  int m_nDropListHeight = 0;
  BOOL m_bDynamicWidth = TRUE;
  std::u16string m_strLabel;
  std::unique_ptr<CxSkinDropList> m_pDropList;
  std::u16string m_strButtonNormal;
  std::u16string m_strButtonSelected;
  std::u16string m_strButtonOver;
  CxSkinButton* m_pDropButton;
  std::unique_ptr<CxSkinButton> m_ownedDropButton;  // until it becomes a layer
  BOOL m_bReopenGuard = FALSE;
  bool m_bReleasing = false;  // the combo box's own release acted on the click
};
