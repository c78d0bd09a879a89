#pragma once
// Layered top-level windows: `CLayerDialog` is the root layer of a window's layer tree. It composes
// the window's background from a skin image, repaints the tree into a window-sized memory DC whenever
// a layer is invalidated and presents it with UpdateLayeredWindow. `CxSkinDialog` is the skinned
// dialog: it turns window messages into layer-tree input (routing, capture, pointer tracking, keys to
// the focus layer, window drags), implements `IxSkinDialog` for the markup builders and owns the
// window's tooltip and event sink.
//
// Painting happens on the window's thread: an invalidation from another thread posts a repaint of
// the whole window instead. Transparency outside 0..100 is clamped where it is used; window sizes are
// capped at kMaxWindowSide (a size of 0 gives an empty window).

#include <string>

#include "gdiplus/gdiplus.h"
#include "mfc/afxwnd.h"
#include "skin/DrawingHelpers.h"
#include "skin/LayerWnd.h"
#include "skin/SkinObject.h"

class CxSkinToolTip;
class CxSkinDialog;

// Hears that a skinned window was opened from markup (its markup loaded into it) and that such a
// window closed (its window destroyed, or hidden when it hides itself on losing the focus; the code
// EndDialog gave, else 0). The lumet program's log.
class IWindowObserver {
 public:
  virtual void OnWindowOpened(CxSkinDialog& dialog) = 0;
  virtual void OnWindowClosed(CxSkinDialog& dialog, int result) = 0;

 protected:
  ~IWindowObserver() = default;
};
// Null: nobody hears (the default). User-interface thread.
void SetWindowObserver(IWindowObserver* observer);

constexpr int kMaxWindowSide = 4096;
constexpr UINT kFirstLayerMessage = 2025;
constexpr UINT kLastLayerMessage = 3023;
constexpr Gdiplus::ARGB kNoImageBackground = 0xFF808080;
constexpr Gdiplus::ARGB kFrameColour = 0xE0DDDDDD;
constexpr int kFrameWidth = 2;
constexpr int kFrameCornerSize = 25;

class IxSkinDialog {
 public:
  virtual void SetTransparency(int percent, BOOL redraw) = 0;
  virtual int GetTransparency() = 0;
  virtual void SetWindowText(const std::u16string& text) = 0;
  virtual BOOL PreTranslateMessage(MSG* message) = 0;
  virtual void Paint(CDC* dc, const RECT* clip) = 0;
  virtual void SetBackgroundImage(const std::u16string& path) = 0;
  virtual void SetName(const std::u16string& name) = 0;
  virtual void SetFocusLayer(CLayerWnd* layer) = 0;
  virtual CLayerWnd* GetFocusLayer() = 0;
  virtual void SetAutoHide(BOOL autoHide) = 0;
  virtual void SetMouseLocked(BOOL locked) = 0;

 protected:
  ~IxSkinDialog() = default;
};

class CLayerDialog : public CLayerWnd {
  DECLARE_DYNAMIC(CLayerDialog)
 public:
  CLayerDialog() = default;
  ~CLayerDialog() override;

  void UpdateWindow() override;
  void OnMouseMove(UINT flags, POINT point) override;  // pointer tracking
  void InvalidateRect(const RECT* rect, BOOL whole) override;
  void RepaintLayer(CLayerWnd* layer) override;
  void ForgetLayer(CLayerWnd* layer) override;

  virtual void SetTransparency(int percent) { m_nTransparency = percent; }
  // An empty path keeps the image; one that cannot be loaded leaves none.
  virtual void SetBackgroundImage(const std::u16string& path);
  // Composes the background (the image fitted by the stretch mode, clipped to `clip` and outlined,
  // or plain grey without an image), makes the buffers and places the window centred on its owner
  // (or the screen) at that size.
  virtual void BuildBackground(int width, int height, Gdiplus::GraphicsPath* clip, int borderWidth,
                               Gdiplus::ARGB borderColour);

  void Attach(CWnd* owner);
  void CreateBackBuffers(int width, int height);
  // Repaints (the whole tree, or what meets `clip`) and pushes the memory DC to the window.
  void Present(BOOL whole, const RECT* windowRect, const RECT* clip);
  // (100 - transparency) x 255 / 100, the transparency clamped to 0..100.
  BYTE ConstantAlpha() const;
  SIZE WindowSize() const { return m_size; }
  // How far down the window's title row reaches, as the tree lays it out: the top-most of the root's
  // shown layers and those beside it (starting above its bottom: the title, the logo, the window's
  // buttons), down to where the window's next row starts, or to their bottom when nothing follows. A
  // layer as tall as half the window or more (a backdrop, a card) is no part of a title row; 0 for a
  // window without such a row.
  int TitleRowBottom();
  CLayerWnd* HoverLayer() const { return m_pHoverLayer; }
  CDC* MemoryDC() { return &m_memDC; }
  // Held around every repaint and present of the window (the flip composes its frames under it too).
  CLock& PresentLock() { return m_lock; }
  // Posted to the window by an invalidation from another thread: the window repaints itself.
  static UINT RepaintMessage();

 protected:
  CLayerWnd* m_pHoverLayer = nullptr;
  CDC m_memDC;
  HGDIOBJ m_hPrevBitmap = nullptr;
  HBITMAP m_hWindowBitmap = nullptr;
  Gdiplus::Bitmap* m_pBackgroundImage = nullptr;
  CBufferDC m_backgroundBuffer;
  Gdiplus::Bitmap* m_pComposedBackground = nullptr;
  SIZE m_size{0, 0};
  int m_nTransparency = 0;
  CLock m_lock;

 private:
  void Push(const RECT& windowRect);
  void SelectWindowBitmap(HBITMAP bitmap);
  void PlaceWindow(int width, int height);
};

class CxSkinDialog : public CDialog, public CLayerDialog, public CxSkinObject, public IxSkinDialog {
 public:
  static const CRuntimeClass classCxSkinDialog;
  const CRuntimeClass* GetRuntimeClass() const override;

  CxSkinDialog();
  explicit CxSkinDialog(UINT templateId, CWnd* parent = nullptr);
  ~CxSkinDialog() override;

  using CDialog::Create;
  using CLayerDialog::Create;
  // IxSkinObject: the background for the requested size, framed with rounded corners when a corner
  // radius, width and height are all given.
  BOOL Create() override;
  std::u16string GetTypeName() override { return u"Dialog"; }
  CxSkinObject* GetSkinObject() override { return this; }

  // IxSkinDialog (and the root layer's overrides of the same operations).
  using CLayerDialog::SetTransparency;
  void SetTransparency(int percent, BOOL redraw) override;
  int GetTransparency() override { return m_nTransparency; }
  void SetWindowText(const std::u16string& text) override { CWnd::SetWindowText(text); }
  BOOL PreTranslateMessage(MSG* message) override;
  void Paint(CDC* dc, const RECT* clip) override;
  void SetBackgroundImage(const std::u16string& path) override { CLayerDialog::SetBackgroundImage(path); }
  void SetName(const std::u16string& name) override { m_strDialogName = name; }
  void SetFocusLayer(CLayerWnd* layer) override;
  CLayerWnd* GetFocusLayer() override { return m_pFocusLayer; }
  void SetCaptureLayer(CLayerWnd* layer) override { m_pCaptureLayer = layer; }
  CLayerWnd* GetCaptureLayer() override { return m_pCaptureLayer; }
  void SetAutoHide(BOOL autoHide) override { m_bAutoHide = autoHide; }
  void SetMouseLocked(BOOL locked) override { m_bInputLocked = locked; }
  void ForgetLayer(CLayerWnd* layer) override;
  // The focus mark shows while the window is active (it stays kept through a deactivation).
  BOOL ShowsFocusCues() override { return m_bFocusCues && !m_bInactive; }

  // The dialog manager's Tab: the focus moves to the next tab stop (Shift+Tab: the previous one) in the
  // order of the layer tree, which is the markup's order, wrapping round at either end; from no focus
  // Tab takes the first stop and Shift+Tab the last. A stop is a visible, enabled control that takes
  // the keyboard focus, inside visible, enabled panels, at least partly inside its panel's area (not
  // scrolled out of it). The focused control shows its focus mark from then on, until a press of the
  // mouse on a control moves the focus again.
  void MoveFocusByTab(bool backwards);
  // The focus a window opens with: its first field (a tab stop that is no push button: an edit box, a
  // list, a slider, a switch), else its default button, else its first tab stop, taken as Tab gives it
  // (an edit box selects its text) but without the focus mark, as after a press. A box with an opt-out
  // switch opens on its default button: in a window with a default button whose only field is one
  // switch ("Do not show this message again") that switch is no answer, so Space or Enter at once
  // answers the box as a message box is answered. A window loaded from markup takes it when it is shown
  // unless its handler chose the focus already.
  void FocusFirstTabStop();
  // The first shown, enabled default button in the tree's order (in shown, enabled panels), or null.
  // Enter presses it unless the focus is on a push button, which Enter presses.
  CLayerWnd* DefaultButton();

  void EnableToolTips(BOOL enable);
  // Destroys the layer tree and the tooltip; safe to run again.
  void DestroyLayers();
  // On deactivation: ends the capture and every hover state; the focus layer stays the window's,
  // told that the window is inactive (an edit box hides its caret), and gets it back, told so, when
  // the window is activated again.
  void ResetInputState();
  CxSkinToolTip* GetToolTip() const { return m_pToolTip; }
  const std::u16string& GetName() const { return m_strDialogName; }
  // The markup loader tells the window which file it came from ("MainWindow"): the window is open
  // from now on until its window is destroyed, or until it hides when it hides itself on losing the
  // focus (the window observer hears both).
  void OnMarkupLoaded(const std::u16string& markupName);
  const std::u16string& GetMarkupName() const { return m_strMarkupName; }
  // Its name, else its markup's name.
  const std::u16string& GetDisplayName() const { return m_strDialogName.empty() ? m_strMarkupName : m_strDialogName; }

  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;

  // Fields the markup builders and the panel write directly.
  BOOL m_bAutoHide = FALSE;
  BOOL m_bDraggable = TRUE;
  BOOL m_bDestroyLayersAfterWindow = FALSE;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nCornerRadius = 0;
  BOOL m_bToolTipsEnabled = TRUE;
  BOOL m_bLeftButtonDown = FALSE;

 protected:
  LRESULT OnDestroyMessage(WPARAM, LPARAM);
  LRESULT OnEraseBackground(WPARAM, LPARAM) { return TRUE; }
  // A left press, or the second press of a double click: the press routing (a control that takes it
  // gets it, the focus mark goes), else, on the background (a label or a picture counts as background),
  // a drag of the window that starts once the pointer, the button down, leaves the drag rectangle.
  LRESULT OnLeftDown(WPARAM, LPARAM);
  LRESULT OnLeftUp(WPARAM, LPARAM);
  LRESULT OnMove(WPARAM, LPARAM);
  LRESULT OnRightDown(WPARAM, LPARAM);
  LRESULT OnRightUp(WPARAM, LPARAM);
  LRESULT OnWheel(WPARAM, LPARAM);
  LRESULT OnDoubleClick(WPARAM, LPARAM);
  // The focus layer's key (Space presses a focused button). The window wants all keys, so the dialog
  // manager leaves Escape to it too: after the focus layer, Escape goes to OnEscapeKey. Tab and Enter
  // never come here: PreTranslateMessage moves the focus on Tab and hands Enter to the focus layer.
  LRESULT OnKey(WPARAM, LPARAM);
  // Escape closes the window as a cancel (IDCANCEL): message boxes, markup dialogs, menus and popups.
  // A window that stays on Escape (the main window) overrides it.
  virtual void OnEscapeKey();
  LRESULT OnSizeMessage(WPARAM, LPARAM);
  LRESULT OnShow(WPARAM, LPARAM);
  LRESULT OnDialogCode(WPARAM, LPARAM) { return DLGC_WANTALLKEYS; }
  LRESULT OnActivateMessage(WPARAM, LPARAM);
  LRESULT OnLeave(WPARAM, LPARAM);
  void OnHelpCommand() {}
  // Tells the window observer that a window opened from markup closed (once).
  void NoteClosed();
  // The root layer, for checks after calls into the tree (a handler may have destroyed the dialog).
  bool RootAlive() const { return CLayerWnd::IsLive(static_cast<const CLayerWnd*>(this)); }
  static POINT ClientPoint(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }
  DECLARE_MESSAGE_MAP()

 private:

  std::u16string m_strDialogName;
  std::u16string m_strMarkupName;
  bool m_bOpenFromMarkup = false;
  // Repaints a live layer of this window's tree: its focus mark came or went.
  void RedrawFocusMark(CLayerWnd* layer);
  // A press of the mouse moves the focus: the focus mark no longer shows.
  void HideFocusCues();

  // Both presses of the left button, routed as their message has it.
  LRESULT OnLeftPress(WPARAM wParam, LPARAM lParam, bool doubleClick);
  // A move after a press on the background, the button still down: once the pointer has left the
  // drag rectangle round the press (the system's drag size, as DragDetect has it), the window's move
  // loop runs from here, the window first moved by the whole of what the pointer moved since the
  // press. A press released within the rectangle (a click on a label, with a hand that shook) moves
  // nothing and enters no loop.
  void StartDrag();

  CLayerWnd* m_pFocusLayer = nullptr;
  CLayerWnd* m_pCaptureLayer = nullptr;
  CxSkinToolTip* m_pToolTip = nullptr;
  BOOL m_bFocusCues = FALSE;
  BOOL m_bInactive = FALSE;  // deactivated and not yet activated again
  bool m_bDragPending = false;  // pressed on the background, not yet out of the drag rectangle
  POINT m_ptDragStart{};        // the screen point of that press
};
