#pragma once
// The container control: a control whose children are other layers, with an optional background
// image, a scrollable content area (scrolling moves the skinned controls among its children), page
// steps, a smooth 20-step scroll, mouse-wheel scrolling reported to the handler's
// `IxSkinPanelListener`, and a stored page-switch animation style. Panels are where the handlers of
// their controls are found and where radio groups are searched.
//
// The panel composes itself and its children in a buffer of its own and draws that as one image
// (with the control's transform, or the fade of a running show/hide animation). A panel of zero size
// paints nothing.

#include <memory>

#include "skin/SkinCtrl.h"

class IxSkinPanel : public virtual IxSkinCtrl {
 public:
  virtual BOOL SetBackgroundBitmap(Gdiplus::Bitmap* bitmap) = 0;
  virtual void SetScrollSize(int size, BOOL vertical) = 0;
  virtual int GetScrollSize(BOOL vertical) = 0;
  virtual void ScrollTo(int position, BOOL vertical, BOOL animate) = 0;
  virtual int GetScrollPos(BOOL vertical) = 0;
  virtual void SetPageSize(int size, BOOL vertical) = 0;
  virtual int GetPageSize(BOOL vertical) = 0;
  virtual void PageForward(BOOL vertical) = 0;
  virtual void PageBack(BOOL vertical) = 0;
  virtual void SetAnimateStyle(int style) = 0;
  virtual int GetAnimateStyle() = 0;

 protected:
  ~IxSkinPanel() = default;
};

constexpr int kScrollSteps = 20;

// One axis's scroll animation: the distance split into `steps` integer moves that add up to it.
class ScrollSteps {
 public:
  ScrollSteps(int distance, int steps);
  // The move of the next step (the last step moves what is left).
  int Next();

 private:
  int left_;
  int quotient_;
  float fraction_ = 0;
  float share_;
  int stepsLeft_;
};

class CxSkinPanel : public CxSkinCtrl, public virtual IxSkinPanel {
  DECLARE_DYNAMIC(CxSkinPanel)
 public:
  CxSkinPanel() = default;
  ~CxSkinPanel() override = default;

  using CxSkinCtrl::Create;
  BOOL Create() override;
  void Paint(CDC* dc, const RECT* clip) override;
  void OnLButtonDown(UINT flags, POINT point) override { CLayerWnd::OnLButtonDown(flags, point); }
  void OnRButtonDown(UINT flags, POINT point) override { CLayerWnd::OnRButtonDown(flags, point); }
  BOOL OnMouseWheel(UINT flags, short delta, POINT point) override;
  BOOL IsContainer() override { return TRUE; }
  BOOL SaveBackground(CDC* dc) override;

  // IxSkinPanel.
  BOOL SetBackgroundBitmap(Gdiplus::Bitmap* bitmap) override;
  void SetScrollSize(int size, BOOL vertical) override { Axis(vertical).size = size < 0 ? 0 : size; }
  int GetScrollSize(BOOL vertical) override { return Axis(vertical).size; }
  void ScrollTo(int position, BOOL vertical, BOOL animate) override;
  int GetScrollPos(BOOL vertical) override { return Axis(vertical).position; }
  void SetPageSize(int size, BOOL vertical) override;
  int GetPageSize(BOOL vertical) override { return Axis(vertical).page; }
  void PageForward(BOOL vertical) override;
  void PageBack(BOOL vertical) override;
  void SetAnimateStyle(int style) override { m_nAnimateStyle = style; }
  int GetAnimateStyle() override { return m_nAnimateStyle; }

  // The scroll offset the children are displaced by now.
  int AppliedOffset(BOOL vertical) const { return vertical ? m_applied.y : m_applied.x; }

 private:
  struct ScrollAxis {
    int position = 0;
    int size = 0;
    int page = 0;
  };
  ScrollAxis& Axis(BOOL vertical) { return vertical ? m_y : m_x; }
  // Moves the axis's position by `delta` within 0..scroll size; whether it changed.
  bool ScrollBy(int delta, BOOL vertical);
  void Animate(int steps);
  // Paints the children into the memory DC the panel composes itself in.
  void Compose(CDC* memory, CDC* target, const RECT& client);
  // The transparency of the composed image on the target, with a running fade applied.
  int DrawTransparency() const;

  std::unique_ptr<Gdiplus::Bitmap> m_pBackground;
  POINT m_applied{0, 0};
  ScrollAxis m_x;
  ScrollAxis m_y;
  int m_nAnimateStyle = 0;
};
