#pragma once
// The speaker-placement control of the virtual-surround pages: a round listening area with the
// listener's head in the middle and eight speaker icons (`CBaseObj`) around it. Mode 0 drags one
// speaker to a new angle and distance (held between the rings at 0.38 and 1.0 of the placement
// square's half width), mode 3 turns all but the subwoofer with the dragged one, modes 1 and 2 turn
// them clockwise or counter-clockwise by themselves on a worker thread, 0.035 rad every 150 ms.
//
// Angles are radians, 0 up (in front of the listener), growing clockwise on the screen; a radius of
// 1.0 is half the placement square's width. The angles start at the default directions and the radii
// at 1.0; the icons are placed at Create. One mutex guards the angles, radii and icon centres, which
// the worker and the window's thread both change; the listener is always called outside it. The
// worker stops cooperatively (a flag, an event and a join, within one of its 150 ms waits) when the
// mode returns to 0 or 3, before the window goes (StopBackgroundWork) and at destruction.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "skin/SkinCtrl.h"

namespace speaker {

constexpr int kCount = 8;  // C, L, Lb, Ls, R, Rb, Rs, Sw
constexpr int kSubwoofer = 7;
constexpr int kHead = 100;
constexpr float kQuarterTurn = 1.570795f;
constexpr float kInnerRing = 0.38f;
constexpr float kOuterRing = 1.0f;
constexpr float kTurnStep = 0.035f;
constexpr DWORD kTurnPeriodMs = 150;
constexpr int kPlacementInset = 30;
constexpr int kBackgroundInset = 10;
constexpr float kUnturnedTolerance = 0.02f;
constexpr float kRedrawGrain = 0.03f;
constexpr float kDegreesPerRadian = 57.3f;
extern const std::array<float, kCount> kDefaultAngles;

enum Mode : int { kDrag = 0, kTurnClockwise = 1, kTurnCounterClockwise = 2, kRotateAll = 3 };

// The placement geometry of a placement square A (client coordinates).
POINT PolarToPoint(const RECT& square, float angle, float radius);
// False (nothing written) when the square has no width.
bool PointToPolar(const RECT& square, POINT point, float* angle, float* radius);
// The point held between the rings; its angle and clamped radius.
bool RingClamp(const RECT& square, POINT* point, float* angle, float* radius);

}  // namespace speaker

// A speaker or head icon: per-state images, a centre, an optional overlay and tooltip. It is not a
// child of the panel (the panel draws, hit-tests and deletes it) but names the panel as its parent,
// so that the window's tooltip and root are found from it.
class CBaseObj : public CLayerWnd {
 public:
  CBaseObj() = default;
  ~CBaseObj() override;

  void Init(CLayerWnd* parent, int id, POINT centre);
  // Loads the images (an empty or "Null" normal path changes nothing and answers FALSE); throws
  // CxSkinControlsException for an image that does not load, keeping what loaded before it.
  BOOL setSkinImages(const std::u16string& normal, const std::u16string& image1, const std::u16string& image2,
                     const std::u16string& image3, const std::u16string& overlay, POINT overlayOffset);
  void SetTooltip(const std::u16string& text);
  void SetState(int state) { m_nState = state; }
  int GetIdentifier() const { return m_nId; }
  POINT GetCentre() const { return m_ptCentre; }
  RECT GetBounds() const { return m_rcBounds; }
  SIZE GetSize() const { return m_size; }
  void SetCentre(POINT centre);
  // Drawn and hit (an icon is shown from its Init).
  void Show(BOOL shown) { m_bShown = shown; }
  BOOL IsShown() const { return m_bShown; }
  // Shown, not disabled, and the point (panel coordinates) inside the bounds.
  BOOL HitTestIcon(POINT point) const;
  void Draw(Gdiplus::Graphics* graphics) const;

  void GetRect(RECT* rect) override { *rect = m_rcBounds; }
  BOOL IsContainer() override { return TRUE; }

 private:
  void UpdateBounds();

  int m_nId = 0;
  BOOL m_bShown = FALSE;
  int m_nState = 0;
  std::array<std::unique_ptr<Gdiplus::Bitmap>, 4> m_images;
  std::array<std::u16string, 4> m_paths;
  std::unique_ptr<Gdiplus::Bitmap> m_pOverlay;
  std::u16string m_strOverlay;
  POINT m_ptOverlayOffset{-1, -1};
  POINT m_ptCentre{0, 0};
  SIZE m_size{0, 0};
  RECT m_rcBounds{0, 0, 0, 0};
  std::u16string m_strTip;
};

class IPanelVirtualSpeaker {
 public:
  virtual BOOL SetBarNormalSkin(const std::u16string& path) = 0;
  virtual BOOL SetBackgroundDisabledImage(const std::u16string& path) = 0;
  virtual BOOL SetItemImage(int index, const std::u16string& path) = 0;
  virtual BOOL SetItemDisabledImage(int index, const std::u16string& path) = 0;
  virtual void SetListener(IPanelVirtualSpeakerListener* listener) = 0;
  virtual void SetSpeakerPos(int index, float angle, float radius) = 0;
  virtual int GetMode() = 0;
  virtual void SetMode(int mode) = 0;
  // Another name of SetBarNormalSkin, as the markup calls it.
  virtual BOOL SetBackgroundImage(const std::u16string& path) = 0;

 protected:
  ~IPanelVirtualSpeaker() = default;
};

class CPanelVirtualSpeaker : public CxSkinCtrl, public virtual IPanelVirtualSpeaker {
 public:
  CPanelVirtualSpeaker();
  ~CPanelVirtualSpeaker() override;

  // IxSkinObject.
  BOOL Create() override;
  std::u16string GetTypeName() override { return u"PanelVS"; }

  // Layer operations.
  BOOL Create(const RECT* rect, CLayerWnd* parent, int id) override;
  void DestroyChildren() override;
  void Paint(CDC* dc, const RECT* clip) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnMouseOut(UINT flags, POINT point) override;
  CLayerWnd* ChildFromPoint(POINT* point) override;
  BOOL IsContainer() override { return TRUE; }
  BOOL NeedsAnimationRedraw() override;
  void PaintBackground(CDC*) override {}
  // The turning worker stops before the window releases the handler it reports to.
  void StopBackgroundWork() override { StopRotation(); }

  // IPanelVirtualSpeaker.
  BOOL SetBarNormalSkin(const std::u16string& path) override;
  BOOL SetBackgroundDisabledImage(const std::u16string& path) override;
  BOOL SetItemImage(int index, const std::u16string& path) override;
  BOOL SetItemDisabledImage(int index, const std::u16string& path) override;
  void SetListener(IPanelVirtualSpeakerListener* listener) override { m_pListener = listener; }
  void SetSpeakerPos(int index, float angle, float radius) override;
  int GetMode() override { return m_nMode; }
  void SetMode(int mode) override;
  BOOL SetBackgroundImage(const std::u16string& path) override { return SetBarNormalSkin(path); }

  virtual BOOL SetItemTooltip(int index, const std::u16string& text);
  void SetSpeakerRadius(int index, float radius);
  // The speaker has no place (what a handler shows for a place it could not read): it is neither drawn
  // nor dragged until SetSpeakerPos places it again.
  void ShowNoPlace(int index);
  // Redraws, except while a turning mode waits for its worker.
  void RefreshPanel();
  // Stops the turning worker (also run before the window goes).
  void StopRotation();

  // What tests and tools look at.
  float Angle(int index);
  float Radius(int index);
  RECT PlacementSquare() const { return m_rcPlacement; }
  CBaseObj* Speaker(int index) const { return index >= 0 && index < speaker::kCount ? m_speakers[index] : nullptr; }
  CBaseObj* Head() const { return m_pHead; }
  BOOL IsTurning() const { return m_hThread != nullptr; }
  int DragIndex() const { return m_nDragIndex; }

 private:
  // Path slots: 0..7 the speakers, 8 the head.
  static int SlotOf(int index);
  void MakeIcons();
  // Moves speaker i's icon to its polar place (the lock held).
  void PlaceLocked(int index);
  // One turning step of the worker.
  void Turn();
  static DWORD RotationThread(LPVOID self);
  void StartRotation();
  void ReportRotated();

  std::unique_ptr<Gdiplus::Bitmap> m_pBackground;
  std::unique_ptr<Gdiplus::Bitmap> m_pBackgroundDisabled;
  std::array<std::u16string, speaker::kCount + 1> m_imagePaths;
  std::array<std::u16string, speaker::kCount + 1> m_disabledPaths;
  std::array<std::u16string, speaker::kCount + 1> m_tooltips;
  int m_nDragIndex = -1;
  CBaseObj* m_pHead = nullptr;
  std::array<CBaseObj*, speaker::kCount> m_speakers{};
  // Angles then radii: the block the listener gets.
  std::array<float, 2 * speaker::kCount> m_block{};
  std::array<float, speaker::kCount> m_savedAngles{};
  IPanelVirtualSpeakerListener* m_pListener = nullptr;
  std::atomic<int> m_nMode{speaker::kDrag};
  RECT m_rcPlacement{0, 0, 0, 0};
  RECT m_rcBackground{0, 0, 0, 0};
  std::atomic<int> m_nStop{0};
  HANDLE m_hThread = nullptr;
  HANDLE m_hStopEvent = nullptr;
  ULONGLONG m_nTurnStart = 0;  // the tick count the rotation started at, taken before its thread runs
  float m_fLastDrawnAngle = 0;
  std::mutex m_geometryLock;
};
