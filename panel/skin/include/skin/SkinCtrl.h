#pragma once
// The base of every skinned control: `IxSkinCtrl` (what the markup builders and handlers call),
// `CxSkinCtrl` (a windowless layer that is also a skin object: common attributes, the rendering
// transform, text measuring, background saving, tooltip registration) and the exception that control
// setters throw for values they reject.
//
// A control is built as the markup builders do it: constructed, `SetOwner`, `SetID`, setters,
// `Create`. Setters never redraw unless they say so. A control kind finds its listener at `Create`
// with `FindEventSink` from its owner upward.

#include <memory>
#include <string>

#include "gdiplus/gdiplus.h"
#include "mfc/afx.h"
#include "panel/Format.h"
#include "skin/DrawingHelpers.h"
#include "skin/LayerWnd.h"
#include "skin/SkinObject.h"

// Thrown as a heap pointer (`throw new CxSkinControlsException(...)`); the catcher calls Delete.
class CxSkinControlsException : public CException {
  DECLARE_DYNAMIC(CxSkinControlsException)
 public:
  explicit CxSkinControlsException(std::u16string message) : message_(std::move(message)) {}
  // Copies the message; TRUE only when a buffer is given and `size` exceeds the message's length.
  BOOL GetErrorMessage(WCHAR* buffer, UINT size, UINT* helpContext = nullptr) const override;
  const std::u16string& Message() const { return message_; }

 private:
  std::u16string message_;
};

// Formats the message with FormatString and throws it.
template <typename Arg>
[[noreturn]] void ThrowSkinError(const char16_t* format, const Arg& arg);
// Throws the message as it stands.
[[noreturn]] inline void ThrowSkinError(const char16_t* message) { throw new CxSkinControlsException(message); }

// Loads the image of `path` into `slot`. The new image is loaded first and replaces the old one only
// when it loaded: a failure (an empty path included) keeps the old image and throws `message` with
// the path.
void LoadSkinImage(std::unique_ptr<Gdiplus::Bitmap>& slot, const std::u16string& path, const char16_t* message);

class IxSkinCtrl {
 public:
  virtual BOOL Create(const RECT* rect, CLayerWnd* parent, int id) = 0;
  virtual void Paint(CDC* dc, const RECT* clip) = 0;
  virtual BOOL SaveBackground(CDC* dc) = 0;
  virtual BOOL IsContainer() = 0;
  virtual void Redraw(BOOL whole) = 0;
  virtual void Refresh() = 0;
  virtual void SetRotateAngle(double angle, BOOL redraw) = 0;
  virtual void SetScale(double sx, double sy, BOOL redraw) = 0;
  virtual void SetName(const std::u16string& name) = 0;
  virtual std::u16string GetName() = 0;
  virtual void SetLeft(int left) = 0;
  virtual void SetTop(int top) = 0;
  virtual void SetWidth(int width) = 0;
  virtual void SetHeight(int height) = 0;
  virtual void SetText(const std::u16string& text) = 0;
  virtual void SetBackground(Gdiplus::ARGB colour) = 0;
  virtual void SetForeground(Gdiplus::ARGB colour) = 0;
  virtual void SetDisabledForeground(Gdiplus::ARGB colour) = 0;
  virtual void SetFontSize(UINT size) = 0;
  virtual void SetFontStyle(int style) = 0;
  virtual void SetFontFamily(const std::u16string& family) = 0;
  virtual void SetTag(const std::u16string& tag) = 0;
  virtual std::u16string GetTag() = 0;
  virtual void SetTooltip(const std::u16string& text) = 0;
  virtual void SetTransparency(int percent) = 0;
  virtual void SetTextHAlign(int align) = 0;
  virtual void SetTextVAlign(int align) = 0;
  virtual void SetScaleX(double sx) = 0;
  virtual void SetScaleY(double sy) = 0;
  virtual void SetCursor(UINT id, BOOL system) = 0;
  virtual void SetFreeze(BOOL freeze) = 0;
  virtual void Enable(BOOL enable, BOOL redraw) = 0;
  virtual void SetClipAngle(int degrees, BOOL redraw) = 0;

 protected:
  ~IxSkinCtrl() = default;
};

constexpr int kNoClipAngle = 361;
constexpr int kMaxFontSize = 200;
constexpr int kMeasureExtraWidth = 5;
constexpr int kFocusMarkInset = 3;
constexpr Gdiplus::ARGB kDefaultForeground = 0xFFD3D3D3;
constexpr Gdiplus::ARGB kDefaultDisabledForeground = 0xFF808080;

// The font family controls start with: "Tahoma", or the "MS Shell Dlg 2" font substitute of the
// registry when it can be read. Computed once; ResetDefaultFontName forgets it (tests).
const std::u16string& DefaultFontName();
void ResetDefaultFontName();

class CxSkinCtrl : public CLayerWnd, public CxSkinObject, public virtual IxSkinCtrl {
  DECLARE_DYNAMIC(CxSkinCtrl)
 public:
  CxSkinCtrl();
  ~CxSkinCtrl() override;

  // IxSkinObject.
  BOOL Create() override;
  std::u16string GetTypeName() override { return u"control"; }
  void SetID(int id) override { m_nControlId = id; }
  void SetOwner(IxSkinObject* owner) override;
  CxSkinObject* GetSkinObject() override { return this; }

  // Layer operations.
  using CLayerWnd::Enable;
  BOOL Create(const RECT* rect, CLayerWnd* parent, int id) override;
  void Paint(CDC* dc, const RECT* clip) override;
  void GetBoundRect(RECT* rect) override;
  // A left press takes the capture, then goes on to the control's parts. (The routing gave the control
  // the focus already when it takes the keyboard.) The second press of a double click is a press too.
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;
  BOOL HitTest(POINT point) override;
  BOOL IsContainer() override { return FALSE; }
  // The control takes the keyboard focus (Tab stops here, a press focuses it) when its kind takes it
  // and the skin did not take it out ("IsTabStop"), it is not frozen and it has an area.
  BOOL IsTabStop() override;
  void Redraw(BOOL whole) override { Invalidate(whole); }
  virtual CxSkinCtrl* Clone() { return nullptr; }
  virtual void CopyTo(CxSkinCtrl* other);
  virtual void PaintBackground(CDC*) {}
  virtual void SetHandCursor(BOOL show);

  // IxSkinCtrl.
  BOOL SaveBackground(CDC* dc) override;
  void Refresh() override;
  void SetRotateAngle(double angle, BOOL redraw) override;
  void SetScale(double sx, double sy, BOOL redraw) override;
  void SetName(const std::u16string& name) override { m_strName = name; }
  std::u16string GetName() override { return m_strName; }
  void SetLeft(int left) override { m_nLeft = left; }
  void SetTop(int top) override { m_nTop = top; }
  void SetWidth(int width) override { m_nWidth = width; }
  void SetHeight(int height) override { m_nHeight = height; }
  void SetText(const std::u16string& text) override { m_strText = text; }
  void SetBackground(Gdiplus::ARGB colour) override;
  void SetForeground(Gdiplus::ARGB colour) override { m_crForeground = colour; }
  void SetDisabledForeground(Gdiplus::ARGB colour) override { m_crDisabledForeground = colour; }
  void SetFontSize(UINT size) override;
  void SetFontStyle(int style) override { m_nFontStyle = style; }
  void SetFontFamily(const std::u16string& family) override { m_strFontFamily = family; }
  void SetTag(const std::u16string& tag) override { m_strTag = tag; }
  std::u16string GetTag() override { return m_strTag; }
  void SetTooltip(const std::u16string& text) override { m_strTooltip = text; }
  void SetTransparency(int percent) override { m_nTransparency = percent; }
  void SetTextHAlign(int align) override { m_nTextHAlign = align; }
  void SetTextVAlign(int align) override { m_nTextVAlign = align; }
  void SetScaleX(double sx) override { m_dScaleX = sx; }
  void SetScaleY(double sy) override { m_dScaleY = sy; }
  void SetCursor(UINT id, BOOL system) override;
  void SetFreeze(BOOL freeze) override { m_bFreeze = freeze; }
  void Enable(BOOL enable, BOOL redraw) override;
  void SetClipAngle(int degrees, BOOL redraw) override;
  // The fan sector's angle in degrees (kNoClipAngle: not clipped).
  int GetClipAngle() const { return m_nClipAngle; }

  // Non-virtual operations.
  void UpdateTransform(BOOL redraw);
  BOOL HasTransform() const;
  // Quality modes, and the control's transform about its origin point (or the running animation's
  // matrix). Callers hold a TransformScope so that the graphics' state is restored afterwards.
  void ApplyGraphicsState(Gdiplus::Graphics* graphics) const;
  // The text's size with the control's font, measured on a memory DC ({0, 0} for no text); also kept
  // as the measured text size.
  SIZE MeasureText();
  void SizeToText();
  // Where the control draws its text, in its own coordinates: the measured text (without the measure's
  // extra width) placed by its horizontal alignment in the room its kind gives it (TextRoom), as high
  // as that room; held to the room, empty without a text.
  RECT TextBounds();
  // Changes the text the window's tooltip shows for this control (nothing when it has no tool there).
  void UpdateToolTipText(const std::u16string& text);
  std::u16string GetToolTipText() const { return m_strTooltip; }
  // The tip that says why the control is disabled, shown only while it is (empty: none).
  void SetDisabledTip(const std::u16string& text);
  std::u16string GetDisabledTip() const { return m_strDisabledTip; }
  void SetTooltipKey(const std::u16string& key) { m_strTooltipKey = key; }
  void SetStretchMode(int mode) { m_nStretchMode = mode; }
  // The markup's "IsTabStop": whether the control takes the keyboard focus (Tab stops at it, a press
  // focuses it; the windows' close and minimise buttons take it out).
  void SetTabStop(BOOL tabStop) { m_bTabStop = tabStop; }
  BOOL GetTabStop() const { return m_bTabStop; }
  // Whether the control holds its window's focus and the window shows the focus mark (Tab moved it).
  bool ShowsFocusMark();
  // The space kept clear inside the control's edges around its text (buttons and edit boxes), in
  // pixels per side.
  void SetPadding(const RECT& padding) { m_rcPadding = padding; }
  const RECT& Padding() const { return m_rcPadding; }
  // A GDI+ font of the control's family, size (points) and style.
  std::unique_ptr<Gdiplus::Font> MakeFont() const;
  // The string format of the control's alignments with `flags`.
  std::unique_ptr<Gdiplus::StringFormat> MakeFormat(int flags) const;
  double FontSize() const { return m_dFontSize; }
  int FontStyle() const { return m_nFontStyle; }
  const std::u16string& FontFamily() const { return m_strFontFamily; }
  const std::u16string& Text() const { return m_strText; }
  Gdiplus::ARGB TextColour() const { return IsEnabled(TRUE) ? m_crForeground : m_crDisabledForeground; }
  const Gdiplus::GraphicsPath* ClipPath() const { return m_pClipPath.get(); }
  const Gdiplus::Matrix* TransformMatrix() const { return m_pMatrix.get(); }

  // Members the markup builders and handlers write or read directly.
  double m_dShearX = 0;
  double m_dShearY = 0;
  double m_dOriginX = 0.5;
  double m_dOriginY = 0.5;
  BOOL m_bHasBackground = FALSE;
  std::u16string m_strTooltipKey;
  // The language key the markup's text was given as (empty when it was plain text): a change of
  // language translates from it, since several keys may share one text.
  std::u16string m_strTextKey;
  BOOL m_bTranslatable = TRUE;
  BOOL m_bAutoSize = FALSE;
  SIZE m_sizeText{0, 0};  // measured text size, {0, 0} until measured
  int m_nStretchMode = 0;
  BYTE m_bState[2]{0, 0};  // the button family's flags

 protected:
  // Creates the layer at the logical geometry under the parent SetOwner chose, with the control id.
  BOOL CreateAtGeometry();
  // The window's tooltip, or null when the control is not in a skinned dialog.
  class CxSkinToolTip* WindowToolTip();
  // The rectangle of the logical geometry in the parent; the right and bottom edges are summed in 64
  // bits and held to the 32-bit range.
  RECT GeometryRect() const;
  // The client rectangle {0, 0, width, height} of the logical size.
  RECT LogicalRect() const { return RECT{0, 0, m_nWidth, m_nHeight}; }
  // The room the control's text is laid out in, in its own coordinates: the whole control.
  virtual RECT TextRoom() { return LogicalRect(); }
  // The focus mark while ShowsFocusMark: a dotted outline in `colour` just inside `around` (own
  // coordinates), kFocusMarkInset pixels in, less in a small control (an eighth of its shorter side);
  // on `around` itself when not `inside`.
  void PaintFocusMark(Gdiplus::Graphics* graphics, const RECT& around, Gdiplus::ARGB colour, bool inside = true);

  int m_nControlId = 1;
  int m_nLeft = 0;
  int m_nTop = 0;
  int m_nWidth = 0;
  int m_nHeight = 0;
  std::unique_ptr<Gdiplus::Matrix> m_pMatrix;
  double m_dRotateAngle = 0;
  double m_dScaleX = 1.0;
  double m_dScaleY = 1.0;
  int m_nTransparency = 0;
  std::unique_ptr<Gdiplus::GraphicsPath> m_pClipPath;
  int m_nClipAngle = kNoClipAngle;
  HCURSOR m_hCursor;
  bool m_bOwnCursor = false;  // loaded from the program, not a shared system cursor
  BOOL m_bCursorShown = FALSE;
  std::u16string m_strTag;
  std::u16string m_strText;
  std::u16string m_strTooltip;
  std::u16string m_strDisabledTip;
  BOOL m_bFreeze = FALSE;
  BOOL m_bTabStop = FALSE;  // the kinds that take the keyboard focus set it
  Gdiplus::ARGB m_crBackground = 0xFF000000;
  Gdiplus::ARGB m_crForeground = kDefaultForeground;
  Gdiplus::ARGB m_crDisabledForeground = kDefaultDisabledForeground;
  double m_dFontSize = 10.0;
  std::u16string m_strFontFamily;
  int m_nFontStyle = 0;
  int m_nTextHAlign = 1;
  int m_nTextVAlign = 1;
  RECT m_rcPadding{0, 0, 0, 0};
  CBufferDC m_backgroundBuffer;
  CLayerWnd* m_pParentLayer = nullptr;  // chosen by SetOwner, used by Create

 private:
  void ReleaseCursor();
};

// Saves a graphics' state and restores it when the scope ends, so that a control's transform and
// clip never reach what is drawn after it on the same graphics.
class TransformScope {
 public:
  explicit TransformScope(Gdiplus::Graphics* graphics) : graphics_(graphics), state_(graphics->Save()) {}
  ~TransformScope() { graphics_->Restore(state_); }
  TransformScope(const TransformScope&) = delete;
  TransformScope& operator=(const TransformScope&) = delete;

 private:
  Gdiplus::Graphics* graphics_;
  Gdiplus::GraphicsState state_;
};

template <typename Arg>
[[noreturn]] void ThrowSkinError(const char16_t* format, const Arg& arg) {
  std::u16string message;
  FormatString(message, format, arg);
  throw new CxSkinControlsException(std::move(message));
}
