#pragma once
// The image button: one of several state images as its background (three-slice stretched when
// asked), an optional content image (an icon) over it, and its text; hover, a selected state shown
// with the power images, and clicks reported to the handler's `IxSkinButtonListener`. The base of
// the check box, the radio button and the auto-repeat button.
//
// The pressed look: while the left button is down on the button and the pointer hovers it, the down
// image is drawn (the power down image when selected, the content down image in place of the
// content), when set; the idle button never shows its down image.
//
// Focused by Tab it shows the focus mark, a dotted outline inside its edge in its text colour; Space
// and Enter press it then (a check box and a radio button take Space only, as the platform's do).
//
// Its text is drawn in its text rectangle (TextRect): the button less two pixels at either side, a
// left content image and the skin's padding; a text that does not fit is cut with an ellipsis. With
// its images placed at the left (kImageAtLeft, a switch's box) each state image keeps its own size at
// the left, centred down the button, a little in from the edge (kGlyphFocusRoom: where the focus mark
// goes round the box and its text), and the text starts beside it.

#include <array>
#include <memory>
#include <string>

#include "skin/SkinCtrl.h"

class IxSkinButton : public virtual IxSkinCtrl {
 public:
  virtual void SetPowerSkin(std::u16string normal, std::u16string down, std::u16string over,
                            std::u16string disable) = 0;
  virtual void SetContentSkin(std::u16string path) = 0;
  virtual void SetContentDownSkin(std::u16string path) = 0;
  virtual void SetContentOverSkin(std::u16string path) = 0;
  virtual void SetContentDisableSkin(std::u16string path) = 0;
  virtual void SetNormalSkin(std::u16string path) = 0;
  virtual void SetOverSkin(std::u16string path) = 0;
  virtual void SetDisableSkin(std::u16string path) = 0;
  virtual void SetDownSkin(std::u16string path) = 0;
  virtual void SetPowerNormalSkin(std::u16string path) = 0;
  virtual void SetPowerOverSkin(std::u16string path) = 0;
  virtual void SetThreeSliceStretch(BOOL threeSlice) = 0;
  virtual BOOL GetCheck() = 0;
  virtual void SetCheck(BOOL check, BOOL redraw) = 0;
  virtual BOOL IsSelected() = 0;
  virtual void SetSelected(BOOL selected, BOOL redraw) = 0;
  virtual void SetContentImageAlign(int align) = 0;
  virtual void SetCheckedTooltip(const std::u16string& text) = 0;

 protected:
  ~IxSkinButton() = default;
};

// The button's images, in their order.
enum ButtonImage {
  kContent, kContentDown, kContentOver, kContentDisable,
  kNormal, kDown, kDisable, kOver,
  kPowerNormal, kPowerDown, kPowerOver, kPowerDisable,
  kButtonImageCount
};

constexpr int kButtonCapWidth = 15;
constexpr int kContentLeftInset = 3;
constexpr int kContentTextGap = 5;
constexpr int kTextSideInset = 2;
constexpr int kAutoSizeExtraWidth = 6;
constexpr int kAutoSizeExtraHeight = 4;
constexpr int kGlyphTextGap = 6;  // between a state image placed at the left and the text
// Left of a state image placed at the left: a pixel for the focus mark and a pixel between it and the
// image, so that the mark goes round the box without touching it.
constexpr int kGlyphFocusRoom = 2;

// Where the state images are drawn: stretched over the whole button, or at their own size at its left.
enum ButtonImagePlacement { kImageFill = 0, kImageAtLeft = 1 };

class CxSkinButton : public CxSkinCtrl, public virtual IxSkinButton {
  DECLARE_DYNAMIC(CxSkinButton)
 public:
  CxSkinButton() { m_bTabStop = TRUE; }
  ~CxSkinButton() override = default;

  using CxSkinCtrl::Create;
  BOOL Create() override;
  void Paint(CDC* dc, const RECT* clip) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;
  void OnRButtonUp(UINT flags, POINT point) override;
  void OnMouseOut(UINT flags, POINT point) override;
  // Focused, it is pressed by the keys PressedBy takes, as clicked at its centre by the mouse (the
  // click rules of its kind: a check box toggles, a radio button checks); a key held down presses once.
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL TakesEnter() override { return PressedBy(VK_RETURN) ? TRUE : FALSE; }
  BOOL IsDefaultButton() override { return m_bDefault && TakesEnter(); }
  // A button that Enter does not press is a check box or a radio button: a switch.
  BOOL IsSwitch() override { return TakesEnter() ? FALSE : TRUE; }

  // IxSkinButton.
  void SetPowerSkin(std::u16string normal, std::u16string down, std::u16string over, std::u16string disable) override;
  void SetContentSkin(std::u16string path) override;
  void SetContentDownSkin(std::u16string path) override;
  void SetContentOverSkin(std::u16string path) override;
  void SetContentDisableSkin(std::u16string path) override;
  void SetNormalSkin(std::u16string path) override;
  void SetOverSkin(std::u16string path) override;
  void SetDisableSkin(std::u16string path) override;
  void SetDownSkin(std::u16string path) override;
  void SetPowerNormalSkin(std::u16string path) override;
  void SetPowerOverSkin(std::u16string path) override;
  void SetThreeSliceStretch(BOOL threeSlice) override { m_bThreeSlice = threeSlice; }
  BOOL GetCheck() override { return static_cast<IxSkinButton*>(this)->IsSelected(); }
  void SetCheck(BOOL check, BOOL redraw) override { static_cast<IxSkinButton*>(this)->SetSelected(check, redraw); }
  BOOL IsSelected() override { return m_bSelected; }
  void SetSelected(BOOL selected, BOOL redraw) override;
  void SetContentImageAlign(int align) override;
  void SetCheckedTooltip(const std::u16string& text) override { m_strCheckedTooltip = text; }

  Gdiplus::Bitmap* Image(ButtonImage which) const { return m_images[which].get(); }
  // A listener of its own instead of the sink's (lists and combo boxes listen to their own buttons).
  void SetListener(IxSkinButtonListener* listener) { m_pListener = listener; }
  // The listener an event goes to: its own, else the event sink's, looked up now (a sink can be
  // replaced while the button lives).
  IxSkinButtonListener* Listener();
  void SetImagePlacement(ButtonImagePlacement placement) { m_nImagePlacement = placement; }
  ButtonImagePlacement ImagePlacement() const { return m_nImagePlacement; }
  // Where the text is drawn, in the button's own coordinates.
  RECT TextRect() const;
  // Where a state image of that size is drawn, in the button's own coordinates.
  RECT StateImageRect(int width, int height) const;
  BOOL IsPressed() const { return m_bPressed; }
  // The markup's "IsDefault": the window's main action, which Enter presses (a push button only).
  void SetDefault(BOOL isDefault) { m_bDefault = isDefault; }
  BOOL IsDefault() const { return m_bDefault; }
  // Moves the default to `to` with the look that shows it (the normal image and the font style), so
  // that the button shown as the main action is the one Enter presses (a question's safe answer).
  void HandDefaultTo(CxSkinButton* to);
  BOOL IsHover() const { return m_bHoverState; }

  // Written directly by handlers and the auto-repeat button: a release reports a click only while set.
  BOOL m_bClickArmed = TRUE;
  // Plain members the markup and handlers use.
  std::u16string m_strContentText;
  BOOL m_bContentAsTooltip = FALSE;

 protected:
  // Reports a click to the listener when enabled.
  void ReportClick();
  // The keys that press it while it has the focus: Space and Enter (a check box: Space).
  virtual bool PressedBy(UINT key) const { return key == VK_SPACE || key == VK_RETURN; }
  bool Inside(POINT point);
  // The focus mark while it shows: just inside the button's edge.
  virtual void PaintFocus(Gdiplus::Graphics* graphics);
  // Loads into one image slot: an empty path clears the image when `emptyClears`, else keeps it.
  void LoadImage(ButtonImage which, const std::u16string& path, bool emptyClears, const char16_t* message);

  RECT TextRoom() override { return TextRect(); }

  IxSkinButtonListener* m_pListener = nullptr;  // set by SetListener only
  BOOL m_bDefault = FALSE;
  BOOL m_bHoverState = FALSE;
  BOOL m_bPressed = FALSE;

 private:
  // The background image and whether it is dimmed.
  Gdiplus::Bitmap* Background(bool* dim) const;
  Gdiplus::Bitmap* ContentImage() const;
  void AutoSize();

  std::array<std::unique_ptr<Gdiplus::Bitmap>, kButtonImageCount> m_images;
  int m_nContentAlign = 2;
  ButtonImagePlacement m_nImagePlacement = kImageFill;
  std::u16string m_strCheckedTooltip;
  BOOL m_bSelected = FALSE;
  BOOL m_bThreeSlice = FALSE;
};
