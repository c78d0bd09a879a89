#pragma once
// The skinned slider and progress bar: a bar image, a fill image in proportion to the value and a
// thumb image in four states; dragging, presses on the bar that page towards the pointer (one step
// at once, the next after the keyboard delay, then one every 100 ms on a multimedia timer whose
// ticks the window thread acts on), the arrow keys, and an optional value tip next to the thumb.
// Values are floats in stored units; a divisor of 10^n shows and reports them with n decimals.
//
// Every computation is safe for an empty range (maximum not above minimum: the thumb sits at the
// track's start, there is no fill, keys and presses do nothing) and for a track of no length (a thumb
// as wide as the slider: a drag moves nothing); drags and scaling run in 64 bits, clamped. A release
// always ends a drag and a page repeat and reports the final value, also when the slider was
// disabled meanwhile; a drag ended by the pointer leaving (or the window losing activation) reports
// its final value too. The wheel does not step the slider.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "skin/IntelliTip.h"
#include "skin/RepeatTimer.h"
#include "skin/SkinCtrl.h"

class IxSkinSlider : public virtual IxSkinCtrl {
 public:
  using IxSkinCtrl::Enable;
  virtual void SetOrientation(int orientation) = 0;
  virtual void SetType(int type) = 0;
  virtual void SetBarImage(std::u16string path) = 0;
  virtual void SetBarFillImage(std::u16string path) = 0;
  virtual void SetBarDisableImage(std::u16string path) = 0;
  virtual void SetThumbImage(std::u16string path) = 0;
  virtual void SetThumbOverImage(std::u16string path) = 0;
  virtual void SetThumbDownImage(std::u16string path) = 0;
  virtual void SetThumbDisableImage(std::u16string path) = 0;
  virtual BOOL IsEnabled() = 0;
  virtual void Enable(BOOL enable) = 0;
  virtual void SetRange(int minimum, int maximum) = 0;
  virtual void SetMax(int maximum) = 0;
  virtual void SetMin(int minimum) = 0;
  virtual BOOL SetPos(float value, BOOL redraw) = 0;
  virtual int GetMax() = 0;
  virtual int GetMin() = 0;
  virtual float GetPos() = 0;
  virtual int GetSmallChange() = 0;
  virtual void SetSmallChange(int step) = 0;
  virtual void SetTicks(std::vector<int> ticks) = 0;
  virtual void ShowValueTip(BOOL show) = 0;

 protected:
  ~IxSkinSlider() = default;
};

constexpr int kSliderVertical = 0;
constexpr int kSliderHorizontal = 1;
constexpr int kSliderTypeSlider = 0;
constexpr int kSliderTypeProgress = 1;
constexpr UINT kSliderRepeatMessage = 2025;  // wParam the slider, lParam the repeat timer's id

enum SliderImage { kSliderBar, kSliderFill, kSliderBarDisable, kSliderThumb, kSliderThumbOver, kSliderThumbDown,
                   kSliderThumbDisable, kSliderImageCount };
enum SliderThumbState { kThumbNormal = 0, kThumbOver = 1, kThumbDown = 2 };

class CxSkinSlider : public CxSkinCtrl, public virtual IxSkinSlider {
  DECLARE_DYNAMIC(CxSkinSlider)
 public:
  CxSkinSlider();
  // Stops the page repeat and deletes the tip.
  ~CxSkinSlider() override;

  // Layer operations.
  using CxSkinCtrl::Create;
  using CxSkinCtrl::Enable;
  using CLayerWnd::IsEnabled;
  BOOL Create() override;
  void DestroyChildren() override;
  void Paint(CDC* dc, const RECT* clip) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override { OnLButtonDown(flags, point); }
  void OnMouseOut(UINT flags, POINT point) override;
  BOOL OnMouseWheel(UINT flags, short delta, POINT point) override { return CLayerWnd::OnMouseWheel(flags, delta, point); }
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  // A slider the user moves (not a progress bar) over a range; focused by Tab it shows the focus mark
  // round its whole area, and the arrow keys step it.
  BOOL IsTabStop() override;
  LRESULT OnPostedMessage(UINT message, LPARAM lParam, int reserved) override;
  void StopBackgroundWork() override { StopRepeat(); }
  void PaintBackground(CDC*) override {}

  // IxSkinSlider.
  void SetOrientation(int orientation) override { m_nOrientation = orientation; }
  void SetType(int type) override;
  void SetBarImage(std::u16string path) override { SetSkinImage(kSliderBar, path); }
  void SetBarFillImage(std::u16string path) override { SetSkinImage(kSliderFill, path); }
  void SetBarDisableImage(std::u16string path) override { SetSkinImage(kSliderBarDisable, path); }
  void SetThumbImage(std::u16string path) override { SetSkinImage(kSliderThumb, path); }
  void SetThumbOverImage(std::u16string path) override { SetSkinImage(kSliderThumbOver, path); }
  void SetThumbDownImage(std::u16string path) override { SetSkinImage(kSliderThumbDown, path); }
  void SetThumbDisableImage(std::u16string path) override { SetSkinImage(kSliderThumbDisable, path); }
  BOOL IsEnabled() override { return CLayerWnd::IsEnabled(TRUE); }
  void Enable(BOOL enable) override;
  void SetRange(int minimum, int maximum) override;
  void SetMax(int maximum) override { m_nMax = maximum; }
  void SetMin(int minimum) override { m_nMin = minimum; }
  BOOL SetPos(float value, BOOL redraw) override;
  int GetMax() override { return m_nMax; }
  int GetMin() override { return m_nMin; }
  float GetPos() override { return m_fPos; }
  int GetSmallChange() override { return m_nSmallChange; }
  void SetSmallChange(int step) override { m_nSmallChange = step; }
  void SetTicks(std::vector<int> ticks) override;
  void ShowValueTip(BOOL show) override;

  // A divisor of 10..10^9 shows and reports values with as many decimals as it has zeros; any other
  // value is 1.
  void SetValueDivisor(UINT divisor);
  // Lays the bar, track and thumb out for the control's size (Create does; after a size change too).
  void SetMap();
  // A listener of its own instead of the sink's (the drop list listens to its scroll bar).
  void SetListener(IxSkinSliderListener* listener) { m_pListener = listener; }
  // Its own listener, else the event sink's, looked up now.
  IxSkinSliderListener* Listener();

  // The value tip's text: the position rounded half away from zero, divided by the divisor.
  std::u16string GetTipText() const;
  // Moves the thumb to the value (clamped into the range); FALSE while dragging or when unchanged
  // (after the first placement), or for a value that is no number. The slider has a value again.
  BOOL MoveThumb(float value, BOOL redraw);
  // No value: the bar without fill or thumb (what a slider shows when its value could not be read),
  // until a position is set or a press on the bar takes the value under the pointer; the arrow keys
  // do nothing meanwhile. Not while the thumb is dragged.
  void ShowNoValue(BOOL redraw);
  BOOL HasValue() const { return m_bHasValue; }
  // One keyboard or page step; TRUE when the thumb moved.
  BOOL Step(BOOL up);
  // Whether a dragged value is taken (rounded to whole steps from the position, on a tick).
  BOOL SnapToStep(float value);

  // What tests and tools look at.
  RECT ThumbRect() const { return m_rcThumb; }
  RECT TrackRect() const { return m_rcTrack; }
  RECT BarRect() const { return m_rcBar; }
  int Orientation() const { return m_nOrientation; }
  UINT Divisor() const { return m_nDivisor; }
  const std::vector<int>& Ticks() const { return m_ticks; }
  BOOL IsDragging() const { return m_bDragging; }
  int ThumbState() const { return m_nThumbState; }
  int RepeatPhase() const { return m_repeat.Phase(); }
  // What is added to the pointer during a drag (set by the press that starts it).
  POINT DragOffset() const { return m_dragOffset; }
  CIntelliTip* Tip() const { return m_pTip.get(); }
  Gdiplus::Bitmap* Image(SliderImage which) const { return m_images[which].get(); }

  // Members the markup builders write directly.
  float m_fPos = kUnplacedPosition;

  static constexpr float kUnplacedPosition = -10000.0f;
  static constexpr int kThumbGrip = 5;       // the thumb's hit area reaches this far past the bar
  static constexpr int kBarGrip = 2;         // presses this close to the bar page
  static constexpr int kDefaultThumbSide = 5;
  static constexpr UINT kRepeatMs = 100;

 private:
  friend void SliderRepeatTick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
  void SetSkinImage(SliderImage which, const std::u16string& path);
  bool Horizontal() const { return m_nOrientation == kSliderHorizontal; }
  bool HasRange() const { return m_nMax > m_nMin; }
  long long Range() const { return static_cast<long long>(m_nMax) - m_nMin; }
  // The thumb's rectangle with its extent along the axis limited to the bar (grown by `grip`).
  RECT ThumbHitRect(int grip) const;
  // The value of the track under the point (clamped to the track); none for a track of no length.
  std::optional<float> ValueAt(POINT point) const;
  void TakeValueAt(POINT point);
  void DragTo(POINT point);
  BOOL StepTowardPoint(POINT point);
  void StartRepeat();
  void StopRepeat();
  void EndDrag();
  void ShowTip();
  void HideTip();
  void NotifyListener(BOOL final);
  void SetThumbState(int state);
  // The thumb placed at the value without the checks of MoveThumb.
  void PlaceThumb(double value);
  Gdiplus::Bitmap* ThumbImage(bool enabled) const;

  int m_nOrientation = kSliderHorizontal;
  int m_nType = kSliderTypeSlider;
  int m_nMax = 100;
  int m_nMin = 0;
  int m_nSmallChange = 0;
  std::unique_ptr<CIntelliTip> m_pTip;
  BOOL m_bShowValueTip = FALSE;
  BOOL m_bDragging = FALSE;
  POINT m_dragOffset{0, 0};
  BOOL m_bPlaced = FALSE;
  RECT m_rcThumb{};
  RECT m_rcTrack{};
  RECT m_rcBar{};
  std::array<std::unique_ptr<Gdiplus::Bitmap>, kSliderImageCount> m_images;
  BOOL m_bThumbVisible = TRUE;
  BOOL m_bHasValue = TRUE;
  BOOL m_bInteractive = TRUE;
  int m_nThumbState = kThumbNormal;
  POINT m_ptPress{0, 0};
  POINT m_ptTip{-1, -1};
  IxSkinSliderListener* m_pListener = nullptr;  // set by SetListener only
  std::vector<int> m_ticks;  // sorted, each value once
  UINT m_nDivisor = 1;
  std::u16string m_strTipFormat;
  CRepeatTimer m_repeat;
  int m_nPageDirection = kPageUndecided;

  static constexpr int kPageDown = 0;
  static constexpr int kPageUndecided = 1;
  static constexpr int kPageUp = 2;
};
