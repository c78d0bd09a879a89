#pragma once
// The skinned popup menu: a layered window (a skinned dialog that hides when deactivated) whose
// background is a callout, a rectangle with a notch pointing at where it was opened, on which
// owner-drawn items are laid out top to bottom. It follows the pointer (a hover decoration that may
// glow up over ten 50 ms steps), opens sub-menus beside their items, tells its listener when it shows
// and hides and which item was chosen, and shows the full text of a cut item as a tooltip.
//
// A sub-menu keeps no event sink of its own: it asks its parent menu for the listener, so the
// handler is released once, by the menu that holds it. Hiding reports last and touches nothing of
// the menu afterwards (the listener may destroy it). Items are measured on a bitmap of their own, so
// no screen DC is taken. The notch stays within the edge it sits on; the maximum width is held to
// 0..kMaxMenuWidth.
//
// One rule sizes every menu: as wide as its widest item (a menu without dynamic width at least its
// maximum width), so that no language cuts an item, and never wider than the work area, where a text
// longer than that is cut and shown whole as a tooltip. A menu that opens right of its point and would
// pass the work area's right edge opens left of it, the notch on its right edge.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "skin/SkinDialog.h"

class CxSkinMenu;

constexpr int kMaxMenuWidth = 16384;
constexpr int kMenuNotch = 12;             // the notch's offset from the corner before corrections
constexpr UINT_PTR kMenuGlowTimer = 10;
constexpr UINT kMenuGlowPeriodMs = 50;
constexpr int kMenuGlowSteps = 10;

// Item flags.
constexpr int kMenuItemGrayed = 1;
constexpr int kMenuItemDisabled = 2;
constexpr int kMenuItemChecked = 8;
constexpr int kMenuItemSeparator = 0x800;
// Hover effects.
constexpr int kMenuEffectNone = 0;
constexpr int kMenuEffectImage = 1;
constexpr int kMenuEffectOutline = 2;
constexpr int kMenuEffectGlow = 3;
// Tracking aligns: right of the point (notch left), above it (notch at the bottom), below it (top).
constexpr int kMenuAlignRight = 0;
constexpr int kMenuAlignAbove = 1;
constexpr int kMenuAlignBelow = 2;
// Where a menu aligned right of its point lands when that side has no room: left of it (notch right).
constexpr int kMenuAlignLeft = 3;

class IxSkinMenuItem {
 public:
  virtual void SetFlags(int flags) = 0;
  virtual void SetName(const std::u16string& name) = 0;
  virtual void SetText(const std::u16string& text) = 0;
  virtual void SetHeight(int height) = 0;
  virtual void SetTitleWidth(int width) = 0;
  virtual void SetSkipTitleDrawing(BOOL skip) = 0;
  virtual void SetDrawTextContent(BOOL draw) = 0;
  virtual void SetEffect(int effect) = 0;
  virtual void SetBackgroundColor(int state, Gdiplus::ARGB colour) = 0;
  virtual void SetTextColor(int state, Gdiplus::ARGB colour) = 0;
  virtual void SetFontName(int state, const std::u16string& name) = 0;
  virtual void SetFontWeight(int state, int style) = 0;
  virtual void SetFontHeight(int state, int points) = 0;
  virtual void SetContentImage(int state, const std::u16string& path) = 0;
  virtual void SetBackgroundImage(int state, const std::u16string& path) = 0;
  virtual void SetIconImage(const std::u16string& path) = 0;
  virtual void SetCheckImage(const std::u16string& path) = 0;
  virtual void SetSubMenuImage(const std::u16string& path) = 0;
  virtual void SetSeparatorImage(const std::u16string& path) = 0;
  virtual void SetSubMenu(CxSkinMenu* menu) = 0;
  virtual int Measure(CDC* dc) = 0;
  virtual void Draw(CDC* dc, BOOL hover) = 0;
  virtual void SetItemRect(POINT position, SIZE size) = 0;
  virtual int GetHeight() = 0;
  virtual void GetItemRect(RECT* rect) = 0;
  virtual std::u16string GetText() = 0;
  virtual int GetID() = 0;
  virtual std::u16string GetName() = 0;
  virtual CxSkinMenu* GetSubMenu() = 0;
  virtual BOOL HitTest(POINT point) = 0;
  virtual BOOL TrackHover(POINT point) = 0;
  virtual BOOL IsTextCut() = 0;
  virtual void DrawGlow(CDC* dc) = 0;
  virtual void SetLightColor(Gdiplus::ARGB colour) = 0;

 protected:
  ~IxSkinMenuItem() = default;
};

class IxSkinMenu {
 public:
  virtual void AddItem(IxSkinMenuItem* item) = 0;
  virtual IxSkinMenuItem* GetItem(int index) = 0;
  virtual void RemoveItem(int index) = 0;
  virtual void EnableItem(const std::u16string& name, BOOL enable) = 0;
  virtual void SetBackgroundColor(Gdiplus::ARGB colour) = 0;
  virtual void SetBackgroundImage(const std::u16string& path) = 0;
  virtual void SetTrackingOffset(int x, int y) = 0;
  virtual void SetBackgroundMargin(int left, int top, int right, int bottom) = 0;
  virtual void SetItemMargin(int left, int top, int right, int bottom) = 0;
  virtual void SetMaxWidth(int width) = 0;
  virtual void SetDynamicWidth(BOOL dynamic) = 0;
  virtual void SetName(const std::u16string& name) = 0;
  virtual void SetTrackingAlign(int align) = 0;
  virtual BOOL TrackPopup(int x, int y) = 0;

 protected:
  ~IxSkinMenu() = default;
};

// The callout outline of a menu of W x H whose notch sits `margin` deep, after the placement moved
// it by `shift` along the notch's edge (8 points, window coordinates).
std::array<POINT, 8> MenuCalloutPolygon(int align, int width, int height, int margin, int shift);
// The point of a callout outline where its notch points.
POINT MenuNotchTip(const std::array<POINT, 8>& callout, int align);

class CxSkinMenuItem : public CxSkinObject, public IxSkinMenuItem {
 public:
  CxSkinMenuItem();
  ~CxSkinMenuItem() override;

  // IxSkinObject.
  std::u16string GetTypeName() override { return u"SkinMenuItem"; }
  void SetID(int id) override { m_nId = id; }

  // The owner menu (set by AddItem).
  void SetMenu(CxSkinMenu* menu) { m_pOwnerMenu = menu; }
  CxSkinMenu* GetMenu() const { return m_pOwnerMenu; }

  // IxSkinMenuItem.
  void SetFlags(int flags) override { m_nFlags = flags; }
  void SetName(const std::u16string& name) override { m_strName = name; }
  void SetText(const std::u16string& text) override { m_strText = text; }
  void SetHeight(int height) override { m_nHeight = height; }
  void SetTitleWidth(int width) override { m_nTitleWidth = width; }
  void SetSkipTitleDrawing(BOOL skip) override { m_bSkipTitle = skip; }
  void SetDrawTextContent(BOOL draw) override { m_bDrawText = draw; }
  void SetEffect(int effect) override { m_nEffect = effect; }
  void SetBackgroundColor(int state, Gdiplus::ARGB colour) override;
  void SetTextColor(int state, Gdiplus::ARGB colour) override;
  void SetFontName(int state, const std::u16string& name) override;
  void SetFontWeight(int state, int style) override;
  void SetFontHeight(int state, int points) override;
  void SetContentImage(int state, const std::u16string& path) override;
  void SetBackgroundImage(int state, const std::u16string& path) override;
  void SetIconImage(const std::u16string& path) override;
  void SetCheckImage(const std::u16string& path) override;
  void SetSubMenuImage(const std::u16string& path) override;
  void SetSeparatorImage(const std::u16string& path) override;
  void SetSubMenu(CxSkinMenu* menu) override;
  int Measure(CDC* dc) override;
  void Draw(CDC* dc, BOOL hover) override;
  void SetItemRect(POINT position, SIZE size) override;
  int GetHeight() override;
  void GetItemRect(RECT* rect) override;
  std::u16string GetText() override;
  int GetID() override { return m_nFlags == kMenuItemSeparator ? 0 : m_nId; }
  std::u16string GetName() override { return m_strName; }
  CxSkinMenu* GetSubMenu() override { return m_pSubMenu; }
  BOOL HitTest(POINT point) override;
  BOOL TrackHover(POINT point) override;
  BOOL IsTextCut() override { return m_bTextCut; }
  void DrawGlow(CDC* dc) override;
  void SetLightColor(Gdiplus::ARGB colour) override { m_crLight = colour; }

  // Drawing on a graphics (the CDC forms wrap these).
  void DrawOn(Gdiplus::Graphics* graphics, BOOL hover);
  void DrawGlowOn(Gdiplus::Graphics* graphics);
  int Flags() const { return m_nFlags; }
  int Effect() const { return m_nEffect; }
  BOOL IsHovered() const { return m_bHover; }
  // Where the item draws its text in a state (0 normal, 1 hovered) at its current rectangle: after
  // the title column and the content image, to the right edge less a sub-menu arrow; and the width
  // the text takes there. Measure is the least item width that gives the text its room in both.
  RECT TextRect(BOOL hover) const;
  int TextWidth(BOOL hover);

 private:
  struct State {
    std::u16string fontName;
    int fontStyle = 0;
    int fontHeight = 9;  // points
    Gdiplus::ARGB textColour = 0xFF000000;
    Gdiplus::ARGB backColour = 0x00000000;
    std::unique_ptr<Gdiplus::Font> font;
    std::unique_ptr<Gdiplus::Bitmap> content;
    std::unique_ptr<Gdiplus::Bitmap> background;
  };
  enum Fixed { kSeparatorImage = 0, kHoverImage = 1, kIconImage = 2, kCheckImage = 3, kArrowImage = 4 };
  State* StateAt(int state);
  Gdiplus::Font* FontOf(int state);
  bool Unavailable() const { return (m_nFlags & (kMenuItemGrayed | kMenuItemDisabled)) != 0; }
  bool IsSeparator() const { return (m_nFlags & kMenuItemSeparator) != 0; }
  // The content image drawn in the state (the over one when hovered and present).
  Gdiplus::Bitmap* ContentImage(BOOL hover) const;
  RECT DecorationRect() const;
  // What the item takes besides its text: the title column, the content image with its gaps (or the
  // gap alone) and the sub-menu arrow.
  int LeadingWidth(BOOL hover) const;
  int ArrowWidth() const;
  float TextExtent(BOOL hover);

  POINT m_pos{0, 0};
  SIZE m_size{0, 0};
  BOOL m_bHover = FALSE;
  BOOL m_bTextCut = FALSE;
  int m_nEffect = kMenuEffectNone;
  int m_nId = 0;
  std::u16string m_strName;
  int m_nFlags = 0;
  std::u16string m_strText;
  int m_nHeight = 24;
  int m_nTitleWidth = 24;
  BOOL m_bSkipTitle = FALSE;
  BOOL m_bDrawText = TRUE;
  std::array<State, 3> m_states;
  std::array<std::unique_ptr<Gdiplus::Bitmap>, 5> m_fixed;
  CxSkinMenu* m_pSubMenu = nullptr;  // owned
  CxSkinMenu* m_pOwnerMenu = nullptr;
  Gdiplus::ARGB m_crLight = 0x3C288CF0;
  std::unique_ptr<Gdiplus::Bitmap> m_pMeasure;
};

class CxSkinMenu : public CxSkinDialog, public IxSkinMenu {
 public:
  CxSkinMenu();
  // Deletes the items (and their sub-menus) and the window.
  ~CxSkinMenu() override;

  // IxSkinObject: makes the window when needed (hidden, owned by the owner's window) and composes a
  // first background.
  BOOL Create() override;
  std::u16string GetTypeName() override { return u"SkinMenu"; }
  void SetOwner(IxSkinObject* owner) override;

  // IxSkinMenu.
  void AddItem(IxSkinMenuItem* item) override;
  IxSkinMenuItem* GetItem(int index) override;
  void RemoveItem(int index) override;
  void EnableItem(const std::u16string& name, BOOL enable) override;
  void SetBackgroundColor(Gdiplus::ARGB colour) override { m_crBackground = colour; }
  void SetBackgroundImage(const std::u16string& path) override { CLayerDialog::SetBackgroundImage(path); }
  void SetTrackingOffset(int x, int y) override { m_ptOffset = POINT{x, y}; }
  void SetBackgroundMargin(int left, int top, int right, int bottom) override;
  void SetItemMargin(int left, int top, int right, int bottom) override;
  void SetMaxWidth(int width) override;
  void SetDynamicWidth(BOOL dynamic) override { m_bDynamicWidth = dynamic; }
  void SetName(const std::u16string& name) override { m_strMenuName = name; }
  void SetTrackingAlign(int align) override;
  BOOL TrackPopup(int x, int y) override;

  void SetBorderWidth(int width) { m_nBorderWidth = width; }
  void SetBorderColor(Gdiplus::ARGB colour) { m_crBorder = colour; }
  // The listener used when no handler is found (set by the creator; not owned).
  void SetDirectListener(IxSkinMenuListener* listener) { m_pDirectListener = listener; }
  void SetParentMenu(CxSkinMenu* parent) { m_pParentMenu = parent; }

  // The root's painting and background.
  void Paint(CDC* dc, const RECT* clip) override;
  void BuildBackground(int width, int height, Gdiplus::GraphicsPath* clip, int borderWidth,
                       Gdiplus::ARGB borderColour) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // What tests and tools look at.
  int ItemCount() const { return static_cast<int>(m_items.size()); }
  int HoveredIndex() const { return m_nHovered; }
  int GlowStep() const { return m_nGlowStep; }
  RECT ContentRect() const { return m_rcContent; }
  SIZE LayoutSize() const { return SIZE{m_nMenuWidth, m_nMenuHeight}; }
  const std::array<POINT, 8>& Callout() const { return m_callout; }
  CxSkinMenu* OpenSubMenu() const { return m_pOpenSubMenu; }
  CxSkinMenu* ParentMenu() const { return m_pParentMenu; }
  const std::u16string& MenuName() const { return m_strMenuName; }
  // The listener: the handler of this menu, of its parent menu, or the direct listener.
  IxSkinMenuListener* Listener();
  // Sizes the menu by the one rule (above) and places its items.
  void Layout();
  // Whether the last placement opened the menu left of its point (its notch on the right edge).
  bool OpensLeft() const { return m_bOpensLeft; }

 private:
  void OnPointer(POINT point);
  void OnClick(POINT point);
  void OnShown(BOOL shown);
  void OnGlowTick();
  void HideWithParents();
  bool IsAncestorMenu(HWND window) const;
  void SetHovered(int index);
  void PlaceItems();
  // The window's rectangle for the point and the notch's shift along its edge, held in the work area.
  RECT Place(int x, int y, int* shift);
  // How deep the notch is: the background margin on its side.
  int NotchDepth() const;

  std::u16string m_strMenuName;
  IxSkinMenuListener* m_pDirectListener = nullptr;
  int m_nAlign = kMenuAlignRight;
  Gdiplus::ARGB m_crBackground = 0xFFFFFFFF;
  POINT m_ptOffset{0, 0};
  RECT m_rcItemMargin{0, 0, 0, 0};  // in use
  RECT m_rcItemMarginSet{0, 0, 0, 0};
  RECT m_rcBackgroundMargin{0, 0, 0, 0};
  int m_nMaxWidth = 0;
  BOOL m_bDynamicWidth = TRUE;
  RECT m_rcContent{0, 0, 0, 0};
  int m_nMenuWidth = 0;
  int m_nMenuHeight = 0;
  int m_nItemWidth = 0;
  CxSkinMenu* m_pParentMenu = nullptr;
  CxSkinMenu* m_pOpenSubMenu = nullptr;
  bool m_bOpeningSubMenu = false;  // the sub-menu takes the focus while it opens
  bool m_bOpensLeft = false;
  int m_nHovered = -1;
  int m_nGlowStep = 0;
  int m_nBorderWidth = 2;
  Gdiplus::ARGB m_crBorder = 0xFFD3D3D3;
  CxSkinMenuItem* m_pChosen = nullptr;
  std::vector<CxSkinMenuItem*> m_items;
  CWnd* m_pOwnerWindow = nullptr;
  std::array<POINT, 8> m_callout{};
};
