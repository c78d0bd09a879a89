#pragma once
// The skinned single-line edit box: a windowless control with its own text, caret, selection,
// horizontal scrolling, clipboard commands, input-method results, input filters (read-only, numbers
// only, digits only, maximum length, password), a hint shown in italics while the box is empty, and a
// listener told of Enter, context-menu requests, caret ticks and loss of focus.
//
// It has no window: the skinned dialog offers it keyboard and input-method messages first while it
// holds the layer focus (WantsKeyboardFirst), the layer tree gives it the mouse. Tab is the dialog's
// (it moves the focus): no tab or other control character ever becomes part of the text, typed, pasted
// or from an input method. The caret blinks by
// a multimedia timer whose ticks only tell the listener (the handler redraws the box); the blink
// itself happens when the box paints.
//
// Measuring: the box lays its shown text out once per change, on a bitmap of its own, and keeps the
// x of every caret position; CharToX, XToChar, scrolling and painting read that one table (a click in
// a long text is one lookup). Lone surrogates are shown and measured as U+FFFD; a password box shows
// and measures one bullet per character and refuses to copy or cut (the text itself, GetText and
// OnEnter are unchanged). The text never exceeds kMaxTextBoxText characters; a buffer that cannot
// grow leaves the text as it was.
//
// What the user types is theirs until they are done with it: while the box holds the focus and its text
// was typed (keys, a paste, an input method, a cut or delete) since the program last set it, a text the
// program sets is kept aside, and shows once the user is done: after the Enter report (unless the
// handler set the text meanwhile), at Escape and when the focus leaves the box.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "skin/SkinCtrl.h"

constexpr int kMaxTextBoxText = 65534;  // characters a box holds at most
constexpr int kTextBoxInset = 3;        // border 2 + inner 1 on every side
constexpr int kDefaultMaxLength = 100;
constexpr int kImeResultLimit = 255;    // characters of one input-method result
constexpr Gdiplus::ARGB kDefaultSelectionColour = 0xFF96B5DA;
constexpr Gdiplus::ARGB kDefaultCaretColour = 0xFF000000;
constexpr char16_t kPasswordBullet = 0x2022;

// The context-menu commands of ExecuteCommand (the text-box menu's item names).
inline constexpr const char16_t* kTextBoxCut = u"TextBox_Cut";
inline constexpr const char16_t* kTextBoxCopy = u"TextBox_Copy";
inline constexpr const char16_t* kTextBoxPaste = u"TextBox_Paste";
inline constexpr const char16_t* kTextBoxDelete = u"TextBox_Delete";
inline constexpr const char16_t* kTextBoxSelectAll = u"TextBox_SelectAll";

class IxSkinTextBox {
 public:
  // Replaces the whole text (filters apply, the maximum length does not); no listener call. While the
  // user types into the box, the text waits until they are done.
  virtual void SetText(const std::u16string& text, BOOL redraw) = 0;
  // The text (the hint while it shows).
  virtual std::u16string GetText() = 0;
  virtual BOOL SetBackgroundImage(const std::u16string& path) = 0;
  virtual void SetReadOnly(BOOL readOnly) = 0;
  virtual void SetNumberOnly(BOOL numbersOnly) = 0;
  virtual void SetNatural(BOOL digitsOnly) = 0;
  virtual void SetPassword(BOOL password) = 0;
  virtual void SetMaxLength(int length) = 0;
  virtual void SetInputHintText(const std::u16string& hint) = 0;
  virtual void SetSelectedBackColor(Gdiplus::ARGB colour) = 0;
  virtual void SetCaretColor(Gdiplus::ARGB colour) = 0;
  virtual BOOL ExecuteCommand(const std::u16string& name) = 0;
  virtual BOOL HasSelection() = 0;
  virtual BOOL CanPaste() = 0;
  virtual BOOL HasText() = 0;
  virtual POINT GetContextMenuPoint() = 0;
  virtual void SetClearOnFocus(BOOL clear) = 0;

 protected:
  ~IxSkinTextBox() = default;
};

class CxSkinTextBox : public CxSkinCtrl, public virtual IxSkinTextBox {
  DECLARE_DYNAMIC(CxSkinTextBox)
 public:
  CxSkinTextBox();
  ~CxSkinTextBox() override;

  // IxSkinObject.
  BOOL Create() override;
  std::u16string GetTypeName() override { return u"TextBox"; }

  // Layer operations.
  using CxSkinCtrl::Create;
  void Paint(CDC* dc, const RECT* clip) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnRButtonDown(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;
  void OnRButtonUp(UINT flags, POINT point) override;
  void OnMouseOut(UINT flags, POINT point) override;
  BOOL PreTranslateMessage(MSG* message) override;
  BOOL WantsKeyboardFirst() override { return TRUE; }
  void OnKillFocus(CLayerWnd* newFocus) override;
  void SetFocus() override;
  // Tab into the box: the focus, and its whole text selected, so that what is typed replaces it.
  void FocusByKeyboard() override;
  void KillFocus() override;
  // Its window inactive, the box hides its caret and keeps its text, caret position and selection;
  // active again, it shows the caret where it was.
  void OnWindowActivation(BOOL active) override;
  // The caret timer stops before the window releases the handler its ticks tell.
  void StopBackgroundWork() override { StopCaretTimer(); }

  // IxSkinTextBox.
  using CxSkinCtrl::SetText;
  void SetText(const std::u16string& text, BOOL redraw) override;
  std::u16string GetText() override { return m_text; }
  BOOL SetBackgroundImage(const std::u16string& path) override;
  void SetReadOnly(BOOL readOnly) override;
  void SetNumberOnly(BOOL numbersOnly) override;
  void SetNatural(BOOL digitsOnly) override;
  void SetPassword(BOOL password) override;
  void SetMaxLength(int length) override;
  void SetInputHintText(const std::u16string& hint) override { m_strHint = hint; }
  void SetSelectedBackColor(Gdiplus::ARGB colour) override { m_crSelection = colour; }
  void SetCaretColor(Gdiplus::ARGB colour) override { m_crCaret = colour; }
  BOOL ExecuteCommand(const std::u16string& name) override;
  BOOL HasSelection() override { return m_nCaret != m_nAnchor; }
  BOOL CanPaste() override;
  BOOL HasText() override;
  POINT GetContextMenuPoint() override { return m_ptContextMenu; }
  void SetClearOnFocus(BOOL clear) override { m_bClearOnFocus = clear; }

  // The edit box's own operations.
  BOOL HandleKey(UINT message, UINT key);
  BOOL HandleMouse(UINT message, POINT point);
  BOOL HandleChar(UINT message, WPARAM wParam, LPARAM lParam);
  void LayoutTextRect();
  BOOL IsActive() { return IsVisible() && IsEnabled(TRUE); }
  void ResetCaretBlink();

  // Caret position i in control coordinates, unscrolled.
  float CharToX(int index);
  // The caret position under x (control coordinates, as shown: scrolling applied).
  int XToChar(float x);
  void MoveCaret(int index);

  // What tests and tools look at.
  int Caret() const { return m_nCaret; }
  int Anchor() const { return m_nAnchor; }
  int FirstVisible() const { return m_nFirstVisible; }
  BOOL IsFocused() const { return m_bFocused; }
  BOOL IsCaretShown() const { return m_bCaretShown; }
  BOOL IsCaretTimerRunning() const { return m_nCaretTimer != 0; }
  BOOL IsHintShowing() const { return !m_strHint.empty() && m_text == m_strHint; }
  BOOL IsHintFont() const { return m_bHintFont; }
  int MaxLength() const { return m_nMaxLength; }
  RECT TextRect() const { return m_rcText; }
  // The text as shown (bullets for a password, U+FFFD for lone surrogates).
  std::u16string ShownText() const;

 private:
  // Whether the user types into the box: it holds its window's focus and its text was typed since the
  // program last set it.
  bool IsBeingTyped();
  // The user is done: what the program set meanwhile shows.
  void FinishTyping();
  // The whole text replaced, by the program or by the box itself.
  void ReplaceText(const std::u16string& text, BOOL redraw);
  // Whether the filters (numbers or digits only) let every character of the text pass.
  bool PassesFilters(const std::u16string& text) const;
  bool PassesFilters(char16_t c) const;
  // Buffer edits; each leaves the text as it was when it cannot be done.
  bool InsertText(int at, const std::u16string& text);
  void DeleteRange(int from, int to);
  void DeleteSelection();
  void SelectAll();
  // Clipboard.
  void Copy();
  BOOL Paste();
  // The result of the input-method composition, filtered and capped; empty when refused.
  std::u16string ReadImeResult();
  void InsertImeResult();
  // The Enter report; FALSE when there is no listener. The box may be gone when it returns TRUE.
  BOOL ReportEnter();
  void ReportContextMenu(POINT at);
  void ClearHintForEditing();
  void FocusBox(BOOL clearAllowed);
  // The normal or the italic hint font; FALSE when it cannot be made.
  BOOL MakeFont(BOOL hint);
  void MakeDrawingObjects();
  // The caret positions of the shown text (near-aligned, from 0), laid out again after a change.
  const std::vector<float>& Widths();
  void TextChanged() { m_bLayoutStale = true; }
  bool Overflows();
  int EffectiveAlign();
  // Where caret position i shows (control coordinates, scrolling applied).
  float ShownX(int index);
  void StartCaretTimer();
  // Focused: the caret shown from the start of a blink, blinking (unless the box suppresses it).
  void ShowCaretBlinking();
  void StopCaretTimer();
  static void CaretTick(UINT id, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
  double Now() const;
  // Whether the box is still alive after a listener call (the handler may destroy panels).
  bool Alive() const { return CLayerWnd::IsLive(this); }

  std::u16string m_strHint;
  BOOL m_bHintFont = FALSE;
  IxSkinTextBoxListener* m_pListener = nullptr;
  std::unique_ptr<Gdiplus::Font> m_pFont;
  std::unique_ptr<Gdiplus::StringFormat> m_pFormat;
  std::unique_ptr<Gdiplus::Bitmap> m_pBackground;
  BOOL m_bReadOnly = FALSE;
  BOOL m_bNumberOnly = FALSE;
  BOOL m_bNatural = FALSE;
  BOOL m_bPassword = FALSE;
  int m_nMaxLength = kDefaultMaxLength;
  RECT m_rcText{};
  Gdiplus::RectF m_rcLayout;
  double m_dBlinkPeriod = 0.5;
  double m_dLastToggle = 0;
  BOOL m_bCaretShown = TRUE;
  int m_nCaret = 0;
  int m_nAnchor = 0;
  int m_nFirstVisible = 0;
  Gdiplus::ARGB m_crSelection = kDefaultSelectionColour;
  Gdiplus::ARGB m_crCaret = kDefaultCaretColour;
  BOOL m_bSelecting = FALSE;
  BOOL m_bCaretSuppressed = FALSE;
  BOOL m_bMenuPending = FALSE;
  std::atomic<BOOL> m_bFocused{FALSE};
  std::u16string m_text;
  bool m_bTyped = false;                      // typed since the program last set the text
  std::optional<std::u16string> m_programText;  // set by the program while the user typed
  UINT m_nCaretTimer = 0;
  double m_dFrequency = 1;
  POINT m_ptContextMenu{0, 0};
  UINT m_nCaretPeriod = 500;
  BOOL m_bClearOnFocus = FALSE;
  CLock m_paintLock;
  // The measuring surface and the shown text's caret positions.
  std::unique_ptr<Gdiplus::Bitmap> m_pMeasure;
  std::vector<float> m_widths;
  bool m_bLayoutStale = true;
};
