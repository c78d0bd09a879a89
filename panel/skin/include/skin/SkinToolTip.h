#pragma once
// The skinned dialog's tooltip: one small top-most pop-up per dialog. It keeps a list of tools (a
// layer, an identifier and a text each, or a rectangle of a layer), watches the mouse messages the
// dialog relays to it, finds the tool under the pointer through the dialog's layer tree and shows the
// tool's text 500 ms later below the pointer; it hides after 5 s, when the pointer leaves the tool,
// or on a click or key. A text "first\rsecond" holds two texts; a click on the tip switches them.
//
// Tools may carry their own rectangle (in their layer's coordinates), so that one layer can hold
// several tools (menu items). Registering a text for a layer that has a tool of that identifier
// updates that tool. Timers are window timers 1 (initial delay) and 2 (poll), on the manual clock in
// tests.

#include <memory>
#include <string>
#include <vector>

#include "mfc/afxwnd.h"

class CLayerWnd;

// The text of a tool asked from the owner with WM_NOTIFY / TTN_GETDISPINFOW.
inline const WCHAR* const LPSTR_TEXTCALLBACKW = reinterpret_cast<const WCHAR*>(static_cast<LONG_PTR>(-1));

struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
constexpr UINT TTN_GETDISPINFOW = static_cast<UINT>(-530);
struct NMTTDISPINFOW {
  NMHDR hdr;
  const WCHAR* lpszText;
  WCHAR szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
};

class CxSkinToolTipInfo : public CObject {
 public:
  CLayerWnd* layer = nullptr;  // not owned
  int id = 0;
  RECT rect{};              // the layer's rectangle in root coordinates at registration
  bool ownRect = false;     // `area` (layer coordinates) is the tool's place rather than the layer
  RECT area{};
  bool callback = false;    // the text is asked from the owner
  std::u16string text;
  int maxWidth = 0;
  COLORREF textColour = kSystemColour;
  COLORREF backColour = kSystemColour;
  LPARAM user = 0;
  // Says why the layer is disabled: shown only while it is, as the other tools only while it is not.
  bool whileDisabled = false;

  static constexpr COLORREF kSystemColour = 0xFF000000;
};

class CxSkinToolTip : public CWnd {
 public:
  CxSkinToolTip();
  ~CxSkinToolTip() override;

  // The tip's window: top-most pop-up owned by `owner`'s window, with the system message font.
  BOOL Create(CWnd* owner);
  // FALSE for a null layer. `text` LPSTR_TEXTCALLBACKW asks the owner; a non-null `rect` (in the
  // layer's coordinates) is the tool's own area. A tool of that layer and identifier already there
  // gets the new text instead of a second tool.
  BOOL AddTool(CLayerWnd* layer, const WCHAR* text, const RECT* rect, int id);
  BOOL AddTool(CLayerWnd* layer, const std::u16string& text, const RECT* rect, int id) {
    return AddTool(layer, text.c_str(), rect, id);
  }
  // The tool that says why the layer is disabled (shown only while it is); an empty text removes it.
  void SetDisabledTip(CLayerWnd* layer, const std::u16string& text, int id);
  // Removes the first tool of that layer and identifier; the tip hides when it was the current one.
  void RemoveTool(CLayerWnd* layer, int id);
  // Removes every tool of the layer (a layer going away).
  void RemoveTools(CLayerWnd* layer);
  // The first tool of the layer gets the text; FALSE when the layer has none.
  BOOL UpdateTipText(const std::u16string& text, CLayerWnd* layer);
  BOOL HasTool(CLayerWnd* layer) const;
  void RelayEvent(MSG* message);
  void Hide();

  // What tests and tools look at.
  const std::vector<std::unique_ptr<CxSkinToolTipInfo>>& Tools() const { return tools_; }
  const CxSkinToolTipInfo* CurrentTool() const { return current_; }
  const std::u16string& ShownText() const { return shownText_; }
  BOOL IsShown() const { return m_hWnd != nullptr && IsWindowVisible(); }

  virtual void PositionTip(POINT point, const CxSkinToolTipInfo* tool, SIZE size, RECT* out);
  virtual SIZE MeasureTip(const std::u16string& text, int maxWidth);

  // Construction values (pixels, milliseconds).
  static constexpr int kMarginLeft = 2, kMarginTop = 2, kMarginRight = 3, kMarginBottom = 3;
  static constexpr POINT kPointerOffset{0, 20};
  static constexpr UINT kFormat = 2640;  // DT_WORDBREAK | DT_EXPANDTABS | DT_EXTERNALLEADING | DT_NOPREFIX
  static constexpr UINT kPollMs = 500, kAutoHideMs = 5000, kInitialDelayMs = 500;
  static constexpr int kBottomLift = 25;
  static constexpr UINT_PTR kDelayTimer = 1, kPollTimer = 2;

 protected:
  void OnPaint();
  void OnTimer(UINT_PTR id);
  void OnLButtonDown(UINT flags, POINT point);
  // The tip's window class takes no double clicks: a quick second click is a click.
  void OnLButtonDblClk(UINT flags, POINT point) { OnLButtonDown(flags, point); }
  void OnSetFocus(CWnd* old);
  void OnDestroy();
  void OnSettingChange(UINT flags, LPCWSTR section);
  int OnMouseActivate(CWnd*, UINT, UINT) { return MA_NOACTIVATE; }
  LRESULT OnSetFontMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnGetFontMessage(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(font_.GetSafeHandle()); }
  DECLARE_MESSAGE_MAP()

 private:
  CxSkinToolTipInfo* ToolAt(POINT client);
  // The layer's first tool of that identifier (any identifier when `id` is null) of the kind.
  std::vector<std::unique_ptr<CxSkinToolTipInfo>>::iterator Find(CLayerWnd* layer, const int* id, bool whileDisabled);
  // A tool of the layer and identifier at the end of the list, in the tip's default look.
  CxSkinToolTipInfo* NewTool(CLayerWnd* layer, int id, bool whileDisabled);
  bool OverTool(POINT client, const CxSkinToolTipInfo* tool);
  bool CursorOverTip();
  POINT CursorInOwner();
  void Activate(CxSkinToolTipInfo* tool);
  void Show(bool second, POINT at);
  std::u16string ToolText(const CxSkinToolTipInfo& tool);
  void SetTipFont(const LOGFONTW& font, bool redraw);
  void DrawMarker(CDC* dc, const RECT& textRect);
  void Forget(CxSkinToolTipInfo* tool);

  CWnd* owner_ = nullptr;
  int defaultMaxWidth_ = 0;
  CFont font_;
  LOGFONTW logFont_{};
  bool usesSystemFont_ = true;
  CxSkinToolTipInfo* current_ = nullptr;
  int shownTime_ = 0;
  bool hidden_ = false;
  bool twoPart_ = false;
  bool secondPart_ = false;
  COLORREF defaultBack_ = CxSkinToolTipInfo::kSystemColour;
  COLORREF defaultText_ = CxSkinToolTipInfo::kSystemColour;
  HWND previousFocus_ = nullptr;
  std::u16string shownText_;
  std::vector<std::unique_ptr<CxSkinToolTipInfo>> tools_;
};
