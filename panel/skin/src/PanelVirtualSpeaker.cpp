// The virtual-speaker panel: placement geometry, icons, dragging, turning and painting.

#include "skin/PanelVirtualSpeaker.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "skin/SkinDialog.h"
#include "skin/SkinToolTip.h"
#include "win32/sync.h"

namespace speaker {

// Places speaker icons around a head icon and lets them be dragged singly, turned together with
// the mouse or turned by a thread. Positions live in m_block, the angles first and the radii after
// them; PolarToPoint and RingClamp convert between these and pixels. The setters, the mouse
// handlers and the rotation thread write the block under m_geometryLock, and Paint holds the same
// lock while it draws the speakers. Image paths and tips must be set before MakeIcons runs, since
// it reads them then. Movements by mouse or thread are reported to m_pListener with the lock
// released.
const std::array<float, kCount> kDefaultAngles = {0.0f,        -0.7853975f, -2.3561925f, -1.570795f,
                                                  0.7853975f,  2.3561925f,  1.570795f,   0.2617991f};

namespace {
POINT CentreOf(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
}  // namespace

// Angle 0 points straight up and grows clockwise, and radius 1 is half the width of the square. In
// a square from 0 to 200, angle 0.7853975 with radius 1 gives offsets of 70.7, cut to 70, and so
// the point (170, 30).
POINT PolarToPoint(const RECT& square, float angle, float radius) {
  const POINT c = CentreOf(square);
  const auto w = static_cast<float>(square.right - square.left);
  const auto a = static_cast<float>(static_cast<double>(kQuarterTurn) - angle);
  return POINT{c.x - static_cast<LONG>(std::trunc(std::cos(a) * radius * w * -0.5f)),
               c.y - static_cast<LONG>(std::trunc(std::sin(a) * radius * w * 0.5f))};
}

// The inverse of PolarToPoint, apart from the pixels lost to truncation: (170, 30) in a square of
// 200 gives u = v = 0.7, an angle of 0.785 and a radius of 0.99. Angles come back between about
// -pi/2 and 3pi/2, so a speaker placed at -2.356 reads as 3.927, the same direction.
bool PointToPolar(const RECT& square, POINT point, float* angle, float* radius) {
  const double w = static_cast<double>(square.right) - square.left;
  if (w <= 0) return false;  // an empty square has no polar coordinates
  const POINT c = CentreOf(square);
  const double v = (point.y - c.y) * -2.0 / w;
  const double u = (point.x - c.x) * 2.0 / w;
  *angle = static_cast<float>(kQuarterTurn - std::atan2(v, u));
  *radius = static_cast<float>(std::sqrt(u * u + v * v));
  return true;
}

// Pulls a point outside the ring to its nearer edge along the same angle. A point already within
// the ring keeps its exact pixels and is not recomputed. On an empty square it returns false and
// writes nothing.
bool RingClamp(const RECT& square, POINT* point, float* angle, float* radius) {
  if (!PointToPolar(square, *point, angle, radius)) return false;
  if (*radius > kOuterRing || *radius <= kInnerRing) {
    *radius = *radius > kOuterRing ? kOuterRing : kInnerRing;
    *point = PolarToPoint(square, *angle, *radius);
  }
  return true;
}

}  // namespace speaker

using namespace speaker;

namespace {
constexpr const char16_t* kNoImage = u"Null";
constexpr int kDisabledState = 2;
// An empty path and the word Null both mean that there is no image.
bool IsImagePath(const std::u16string& path) { return !path.empty() && path != kNoImage; }

// The tooltip of the skinned window a layer is in, or null.
CxSkinToolTip* ToolTipOf(CLayerWnd* layer) {
  CLayerWnd* root = layer->GetRoot();
  auto* dialog = root != nullptr && root != layer ? dynamic_cast<CxSkinDialog*>(root) : nullptr;
  return dialog != nullptr ? dialog->GetToolTip() : nullptr;
}
}  // namespace

// ---- icons -------------------------------------------------------------------------------------------

CBaseObj::~CBaseObj() {
  if (m_strTip.empty()) return;
  if (CxSkinToolTip* tip = ToolTipOf(this)) tip->RemoveTools(this);
}

void CBaseObj::Init(CLayerWnd* parent, int id, POINT centre) {
  m_bShown = TRUE;
  m_nId = id;
  m_pParent = parent;  // not in the parent's list: the panel draws and deletes its icons
  SetCentre(centre);
}

// Without a normal image it returns FALSE and keeps the old images. Otherwise the old ones are
// dropped before loading, and a failed load of an optional image or of the overlay throws, leaving
// in place those loaded before it. The exception is thrown as a pointer, so whoever catches it
// must call Delete.
BOOL CBaseObj::setSkinImages(const std::u16string& normal, const std::u16string& image1, const std::u16string& image2,
                             const std::u16string& image3, const std::u16string& overlay, POINT overlayOffset) {
  if (!IsImagePath(normal)) return FALSE;
  // The index is the state that Draw looks up, so image2 is the picture of the disabled icon.
  m_paths = {normal, image1, image2, image3};
  m_strOverlay = overlay;
  m_ptOverlayOffset = overlayOffset;
  for (auto& image : m_images) image.reset();
  m_pOverlay.reset();
  LoadSkinImage(m_images[0], normal, u"CBaseObj::setSkinImages: failed to load normal image (%s)!");
  // Sized by the normal image before the optional ones load: an icon whose other image fails is still
  // drawn and hit at its size.
  m_size = SIZE{static_cast<LONG>(m_images[0]->GetWidth()), static_cast<LONG>(m_images[0]->GetHeight())};
  // A negative centre means that none was given: a 40 by 30 image gets the centre (20, 15), which
  // puts its corner at (0, 0).
  if (m_ptCentre.x < 0 || m_ptCentre.y < 0) m_ptCentre = POINT{m_size.cx / 2, m_size.cy / 2};
  UpdateBounds();
  for (int i = 1; i < 4; ++i) {
    if (!IsImagePath(m_paths[i])) continue;
    std::unique_ptr<Gdiplus::Bitmap> image(LoadBitmapFromFile(m_paths[i]));
    if (image == nullptr) {
      std::u16string message;
      FormatString(message, u"CBaseObj::setSkinImages: failed to load image(%d) (%s)!", i, m_paths[i]);
      throw new CxSkinControlsException(std::move(message));
    }
    m_images[i] = std::move(image);
  }
  if (IsImagePath(overlay)) {
    m_pOverlay.reset(LoadBitmapFromFile(overlay));
    if (!m_pOverlay) throw new CxSkinControlsException(overlay);
  }
  return TRUE;
}

void CBaseObj::SetTooltip(const std::u16string& text) {
  m_strTip = text;
  if (CxSkinToolTip* tip = ToolTipOf(this)) tip->AddTool(this, text, nullptr, m_nId);
}

void CBaseObj::SetCentre(POINT centre) {
  // An unchanged centre needs no work once the bounds exist; a right edge of 0 is taken to mean
  // that they may not have been worked out.
  if (centre.x == m_ptCentre.x && centre.y == m_ptCentre.y && m_rcBounds.right != 0) return;
  m_ptCentre = centre;
  UpdateBounds();
}

void CBaseObj::UpdateBounds() {
  // Right and bottom come from the corner plus the full size, so an odd size loses no pixel: 41
  // wide around 100 runs from 80 to 121.
  m_rcBounds = RECT{m_ptCentre.x - m_size.cx / 2, m_ptCentre.y - m_size.cy / 2, 0, 0};
  m_rcBounds.right = m_rcBounds.left + m_size.cx;
  m_rcBounds.bottom = m_rcBounds.top + m_size.cy;
  m_rect = m_rcBounds;  // where the tooltip and the root find the icon
}

BOOL CBaseObj::HitTestIcon(POINT point) const {
  // The state is the one the panel's last Paint set, so after enabling or disabling the panel the
  // icons react accordingly only once it has been painted. The right and bottom edges do not count
  // as hits.
  return m_bShown && m_nState != kDisabledState && ::PtInRect(&m_rcBounds, point);
}

// A state without its own image falls back to the normal one. The overlay is drawn last and has
// its own size.
void CBaseObj::Draw(Gdiplus::Graphics* graphics) const {
  if (!m_bShown) return;
  const int state = std::clamp(m_nState, 0, 3);
  Gdiplus::Bitmap* image = m_images[static_cast<std::size_t>(state)] ? m_images[static_cast<std::size_t>(state)].get()
                                                                      : m_images[0].get();
  const BOOL dimmed = state == kDisabledState ? TRUE : FALSE;
  if (image != nullptr) DrawImageStretch(graphics, image, m_rcBounds, 0, 0, dimmed);
  if (!m_pOverlay) return;
  const auto ow = static_cast<LONG>(m_pOverlay->GetWidth());
  const auto oh = static_cast<LONG>(m_pOverlay->GetHeight());
  // A negative offset centres the overlay on that axis: 16 wide on a 40 wide icon starts 12 from
  // the left.
  const LONG x = m_rcBounds.left + (m_ptOverlayOffset.x < 0 ? (m_size.cx - ow) / 2 : m_ptOverlayOffset.x);
  const LONG y = m_rcBounds.top + (m_ptOverlayOffset.y < 0 ? (m_size.cy - oh) / 2 : m_ptOverlayOffset.y);
  const RECT at{x, y, x + ow, y + oh};
  if (dimmed) DrawImageGrey(graphics, m_pOverlay.get(), at, 1.0f);
  else DrawImageStretch(graphics, m_pOverlay.get(), at, 0, 0, FALSE);
}

// ---- the panel ---------------------------------------------------------------------------------------

CPanelVirtualSpeaker::CPanelVirtualSpeaker() {
  for (int i = 0; i < kCount; ++i) {
    m_block[static_cast<std::size_t>(i)] = kDefaultAngles[static_cast<std::size_t>(i)];
    // The radius of speaker i stands kCount places after its angle, a layout that the listener
    // also receives.
    m_block[static_cast<std::size_t>(kCount + i)] = kOuterRing;
  }
}

CPanelVirtualSpeaker::~CPanelVirtualSpeaker() {
  // The thread moves the icons, so it has to end before they are deleted.
  StopRotation();
  delete std::exchange(m_pHead, nullptr);
  for (CBaseObj*& icon : m_speakers) delete std::exchange(icon, nullptr);
}

// Gives the head the slot after the last speaker, so one array can hold the paths or tips of both.
// Other indexes outside the speakers give -1, which the setters answer with FALSE.
int CPanelVirtualSpeaker::SlotOf(int index) {
  if (index == kHead) return kCount;
  return index >= 0 && index < kCount ? index : -1;
}

BOOL CPanelVirtualSpeaker::SetBarNormalSkin(const std::u16string& path) {
  if (!path.empty()) LoadSkinImage(m_pBackground, path, u"CPanelVirtualSpeaker::SetBarNormalSkin: failed to load skin (%s)!");
  return TRUE;
}

BOOL CPanelVirtualSpeaker::SetBackgroundDisabledImage(const std::u16string& path) {
  if (!path.empty())
    LoadSkinImage(m_pBackgroundDisabled, path, u"CPanelVirtualSpeaker::SetBarNormalSkin: failed to load skin (%s)!");
  return TRUE;
}

// Only stores the path. Icons that already exist are not changed, because MakeIcons is what reads
// it.
BOOL CPanelVirtualSpeaker::SetItemImage(int index, const std::u16string& path) {
  const int slot = SlotOf(index);
  if (slot < 0) return FALSE;
  m_imagePaths[static_cast<std::size_t>(slot)] = path;
  return TRUE;
}

BOOL CPanelVirtualSpeaker::SetItemDisabledImage(int index, const std::u16string& path) {
  const int slot = SlotOf(index);
  if (slot < 0) return FALSE;
  m_disabledPaths[static_cast<std::size_t>(slot)] = path;
  return TRUE;
}

BOOL CPanelVirtualSpeaker::SetItemTooltip(int index, const std::u16string& text) {
  const int slot = SlotOf(index);
  if (slot < 0) return FALSE;
  m_tooltips[static_cast<std::size_t>(slot)] = text;
  return TRUE;
}

// Derives two inner rectangles from the client area, one for the positions of the speakers and one
// for the background, and then makes the icons. A null parent throws instead of returning FALSE.
BOOL CPanelVirtualSpeaker::Create(const RECT* rect, CLayerWnd* parent, int id) {
  if (parent == nullptr) throw new CxSkinControlsException(u"CPanelVirtualSpeaker::Create: pParent is NULL, Create failed!");
  if (!CxSkinCtrl::Create(rect, parent, id)) return FALSE;
  RECT client;
  GetClientRect(&client);
  m_rcPlacement = client;
  ::InflateRect(&m_rcPlacement, -kPlacementInset, -kPlacementInset);
  m_rcBackground = client;
  ::InflateRect(&m_rcBackground, -kBackgroundInset, -kBackgroundInset);
  MakeIcons();
  return TRUE;
}

// Creates the head in the middle and the speakers at (0, 0), where they stay until PlaceLocked
// moves them. An image that fails to load does not stop the panel, as the exception is dropped for
// that icon alone.
void CPanelVirtualSpeaker::MakeIcons() {
  RECT client;
  GetClientRect(&client);
  auto make = [this](int id, POINT centre, int slot) {
    auto* icon = new CBaseObj();
    icon->Init(this, id, centre);
    try {
      icon->setSkinImages(m_imagePaths[static_cast<std::size_t>(slot)], kNoImage,
                          m_disabledPaths[static_cast<std::size_t>(slot)], kNoImage, kNoImage, POINT{-1, -1});
    } catch (CxSkinControlsException* e) {
      e->Delete();  // the icon keeps what loaded before the failure
    }
    if (!m_tooltips[static_cast<std::size_t>(slot)].empty()) icon->SetTooltip(m_tooltips[static_cast<std::size_t>(slot)]);
    return icon;
  };
  m_pHead = make(kHead, POINT{client.right / 2, client.bottom / 2}, kCount);
  for (int i = 0; i < kCount; ++i) m_speakers[static_cast<std::size_t>(i)] = make(i, POINT{0, 0}, i);
}

BOOL CPanelVirtualSpeaker::Create() {
  if (!CreateAtGeometry()) return FALSE;
  if (CLayerWnd* parent = GetParent()) parent->MoveChildToBottom(this);  // painted before its siblings
  // The listener may be null, so it is tested before each report.
  m_pListener = ListenerOf<IPanelVirtualSpeakerListener>(FindEventSink(this));
  Refresh();
  std::lock_guard<std::mutex> guard(m_geometryLock);
  for (int i = 0; i < kCount; ++i) PlaceLocked(i);  // the start values: default angles, radius 1
  return TRUE;
}

void CPanelVirtualSpeaker::DestroyChildren() {
  // Ended first, so that no rotation step runs while the children are being destroyed.
  StopRotation();
  CxSkinCtrl::DestroyChildren();
}

// The caller must hold m_geometryLock and pass a valid speaker index. It does not lock by itself,
// because a std::mutex cannot be taken twice by one thread.
void CPanelVirtualSpeaker::PlaceLocked(int index) {
  CBaseObj* icon = m_speakers[static_cast<std::size_t>(index)];
  if (icon == nullptr) return;
  icon->SetCentre(PolarToPoint(m_rcPlacement, m_block[static_cast<std::size_t>(index)],
                               m_block[static_cast<std::size_t>(kCount + index)]));
}

// Stores the values as given, without clamping to the ring or wrapping the angle, and shows the
// icon again if ShowNoPlace had hidden it. It does not redraw.
void CPanelVirtualSpeaker::SetSpeakerPos(int index, float angle, float radius) {
  if (index < 0 || index >= kCount) return;
  std::lock_guard<std::mutex> guard(m_geometryLock);
  m_block[static_cast<std::size_t>(index)] = angle;
  m_block[static_cast<std::size_t>(kCount + index)] = radius;
  PlaceLocked(index);
  if (CBaseObj* icon = m_speakers[static_cast<std::size_t>(index)]) icon->Show(TRUE);
}

// Hides the icon but leaves its angle and radius in the block, where rotation keeps changing the
// angle.
void CPanelVirtualSpeaker::ShowNoPlace(int index) {
  if (index < 0 || index >= kCount) return;
  if (CBaseObj* icon = m_speakers[static_cast<std::size_t>(index)]) icon->Show(FALSE);
}

// Unlike SetSpeakerPos, this leaves a hidden speaker hidden.
void CPanelVirtualSpeaker::SetSpeakerRadius(int index, float radius) {
  if (index < 0 || index >= kCount) return;
  std::lock_guard<std::mutex> guard(m_geometryLock);
  m_block[static_cast<std::size_t>(kCount + index)] = radius;
  PlaceLocked(index);
}

float CPanelVirtualSpeaker::Angle(int index) {
  std::lock_guard<std::mutex> guard(m_geometryLock);
  return index >= 0 && index < kCount ? m_block[static_cast<std::size_t>(index)] : 0.0f;
}

float CPanelVirtualSpeaker::Radius(int index) {
  std::lock_guard<std::mutex> guard(m_geometryLock);
  return index >= 0 && index < kCount ? m_block[static_cast<std::size_t>(kCount + index)] : 0.0f;
}

// In a turning mode it redraws only while the rotation thread exists.
void CPanelVirtualSpeaker::RefreshPanel() {
  const int mode = m_nMode;
  if ((mode == kTurnClockwise || mode == kTurnCounterClockwise) && m_hThread == nullptr) return;
  Redraw(FALSE);
}

// ---- turning -----------------------------------------------------------------------------------------

void CPanelVirtualSpeaker::SetMode(int mode) {
  if (mode == m_nMode) return;
  m_nMode = mode;
  // Changing from one turning direction to the other keeps the thread: StartRotation returns at
  // once, and Turn reads the mode afresh at each step.
  if (mode == kDrag || mode == kRotateAll) StopRotation();
  else if (mode == kTurnClockwise || mode == kTurnCounterClockwise) StartRotation();
}

void CPanelVirtualSpeaker::StartRotation() {
  if (m_hThread != nullptr) return;
  // The flag, the event and the start time are set before the thread is created, since it reads
  // all three from its first lines on.
  m_nStop = 0;
  if (m_hStopEvent == nullptr) m_hStopEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (m_hStopEvent == nullptr) return;
  m_nTurnStart = ::GetTickCount64();
  m_hThread = ::CreateThread(nullptr, 0, &CPanelVirtualSpeaker::RotationThread, this, 0, nullptr);
}

// Waits for the thread without a time limit. It must therefore not be called on the rotation
// thread, for instance from a listener's report of a turn, nor with m_geometryLock held, which
// Turn needs to finish its step.
void CPanelVirtualSpeaker::StopRotation() {
  m_nStop = 1;
  if (m_hThread != nullptr) {
    ::SetEvent(m_hStopEvent);
    ::WaitForSingleObject(m_hThread, INFINITE);  // it leaves at its next wait, which the event ends
    ::CloseHandle(std::exchange(m_hThread, nullptr));
  }
  // Closed only after the thread has ended, because the thread waits on this event.
  if (m_hStopEvent != nullptr) ::CloseHandle(std::exchange(m_hStopEvent, nullptr));
}

DWORD CPanelVirtualSpeaker::RotationThread(LPVOID self) {
  auto* panel = static_cast<CPanelVirtualSpeaker*>(self);
  // A period first, then the step: a started rotation moves one period after its start, however late
  // its thread begins to run, and every step one period after the last (a late step is not caught up).
  ULONGLONG due = panel->m_nTurnStart + kTurnPeriodMs;
  while (panel->m_nStop == 0) {
    const ULONGLONG now = ::GetTickCount64();
    const DWORD timeout = due > now ? static_cast<DWORD>(due - now) : 0;
    if (::WaitForSingleObject(panel->m_hStopEvent, timeout) == WAIT_OBJECT_0) break;
    panel->Turn();
    // now was read before the wait. A step due at 1000 and reached in time counts on from 1000;
    // one reached at 1030 counts on from 1030, so delays do not lead to a burst of steps.
    due = std::max(due, now) + kTurnPeriodMs;
  }
  return 0;
}

// Runs on the rotation thread, and so do the listener calls it makes. The lock is released before
// them: ReportRotated takes it again, and a listener asking for Angle or Radius would otherwise
// block for good.
void CPanelVirtualSpeaker::Turn() {
  const int mode = m_nMode;
  if (mode != kTurnClockwise && mode != kTurnCounterClockwise) return;
  const float step = mode == kTurnClockwise ? kTurnStep : -kTurnStep;
  {
    std::lock_guard<std::mutex> guard(m_geometryLock);
    for (int i = 0; i < kCount; ++i) {
      if (i == kSubwoofer) continue;
      m_block[static_cast<std::size_t>(i)] += step;
      PlaceLocked(i);
    }
  }
  if (m_pListener == nullptr) return;
  ReportRotated();
  m_pListener->OnRedrawRequest();
}

// Passes a copy made under the lock, so the listener sees the values of one moment; the pointer is
// good only during the call. The caller has to make sure that there is a listener.
void CPanelVirtualSpeaker::ReportRotated() {
  std::array<float, 2 * kCount> block;
  {
    std::lock_guard<std::mutex> guard(m_geometryLock);
    block = m_block;
  }
  m_pListener->OnSpeakersRotated(block.data(), 0);
}

// Small steps add up until speaker 0 has moved by kRedrawGrain from the angle last recorded. A
// TRUE answer records the new angle, so asking again at once gives FALSE.
BOOL CPanelVirtualSpeaker::NeedsAnimationRedraw() {
  if (m_hThread == nullptr) return FALSE;
  const float angle = Angle(0);
  if (std::fabs(angle - m_fLastDrawnAngle) < kRedrawGrain) return FALSE;
  m_fLastDrawnAngle = angle;
  return TRUE;
}

// ---- mouse -------------------------------------------------------------------------------------------

void CPanelVirtualSpeaker::OnLButtonDown(UINT flags, POINT point) {
  if (!IsEnabled(TRUE)) return;
  m_nDragIndex = -1;
  // Searched from the last index down, because Paint draws higher indexes later and the icon on
  // top should be the one grabbed.
  for (int i = kCount - 1; i >= 0; --i) {
    if (m_speakers[static_cast<std::size_t>(i)] != nullptr && m_speakers[static_cast<std::size_t>(i)]->HitTestIcon(point)) {
      m_nDragIndex = i;
      SetHandCursor(TRUE);
      break;
    }
  }
  if (m_nMode == kRotateAll && m_nDragIndex >= 0 && m_nDragIndex != kSubwoofer) {
    std::lock_guard<std::mutex> guard(m_geometryLock);
    // The angles at the moment of the press are the base for the whole drag; OnMouseMove adds the
    // turn to them each time, so rounding does not pile up from move to move.
    std::copy_n(m_block.begin(), kCount, m_savedAngles.begin());
  }
  CxSkinCtrl::OnLButtonDown(flags, point);
}

void CPanelVirtualSpeaker::OnMouseMove(UINT flags, POINT point) {
  const int mode = m_nMode;
  if (mode == kTurnClockwise || mode == kTurnCounterClockwise) {
    SetHandCursor(FALSE);
  } else {
    const bool over = std::any_of(m_speakers.begin(), m_speakers.end(),
                                  [&](const CBaseObj* icon) { return icon != nullptr && icon->HitTestIcon(point); });
    SetHandCursor(over ? TRUE : FALSE);
  }
  const int index = m_nDragIndex;
  // The subwoofer comes here in rotate mode as well and is then stopped by the test for kDrag
  // below, so grabbing it does not turn the others.
  if (index >= 0 && index < kCount && (mode == kDrag || index == kSubwoofer)) {
    const SIZE size = m_speakers[static_cast<std::size_t>(index)]->GetSize();
    RECT client;
    GetClientRect(&client);
    const RECT icon{point.x - size.cx / 2, point.y - size.cy / 2, point.x - size.cx / 2 + size.cx,
                    point.y - size.cy / 2 + size.cy};
    // The whole icon, centred on the pointer, has to lie in the client area. Otherwise this move
    // is ignored and the icon stays where it last was.
    const bool fits = icon.left >= client.left && icon.top >= client.top && icon.right <= client.right &&
                      icon.bottom <= client.bottom;
    float angle = 0, radius = 0;
    POINT clamped = point;
    if (mode == kDrag && fits && RingClamp(m_rcPlacement, &clamped, &angle, &radius)) {
      {
        std::lock_guard<std::mutex> guard(m_geometryLock);
        m_block[static_cast<std::size_t>(index)] = angle;
        m_block[static_cast<std::size_t>(kCount + index)] = radius;
        // Set from the clamped point and not through PlaceLocked, whose truncation could put the
        // icon a pixel away from the pointer.
        m_speakers[static_cast<std::size_t>(index)]->SetCentre(clamped);
      }
      RefreshPanel();
      if (m_pListener != nullptr) {
        m_pListener->OnSpeakerMoved(index, angle, radius, 1);
        // The listener may have destroyed the panel during the call, so no member may be touched
        // after it unless the panel is still live.
        if (!CLayerWnd::IsLive(this)) return;
      }
    }
  } else if (index >= 0 && index < kCount && mode == kRotateAll) {
    RECT client;
    GetClientRect(&client);
    const double cx = client.right / 2, cy = client.bottom / 2;
    const auto pointer =
        static_cast<float>(kQuarterTurn - std::atan2(-(point.y - cy), static_cast<double>(point.x) - cx));
    {
      std::lock_guard<std::mutex> guard(m_geometryLock);
      // The grabbed speaker ends exactly under the pointer's angle and the others turn by the same
      // amount: saved at 0.785 with the pointer at 1.0 gives 0.215, which takes a speaker from 0
      // to 0.215. The radii do not change.
      const float turn = pointer - m_savedAngles[static_cast<std::size_t>(index)];
      for (int i = 0; i < kCount; ++i) {
        if (i == kSubwoofer) continue;
        m_block[static_cast<std::size_t>(i)] = m_savedAngles[static_cast<std::size_t>(i)] + turn;
        PlaceLocked(i);
      }
    }
    if (m_pListener != nullptr) {
      ReportRotated();
      if (!CLayerWnd::IsLive(this)) return;
    }
    RefreshPanel();
  }
  CLayerWnd::OnMouseMove(flags, point);
}

void CPanelVirtualSpeaker::OnLButtonUp(UINT flags, POINT point) {
  // Cleared before the redraw, so the released icon is painted in its normal order again.
  m_nDragIndex = -1;
  RefreshPanel();
  CLayerWnd::OnLButtonUp(flags, point);
}

// Leaves m_nDragIndex alone, so a drag goes on when the pointer comes back.
void CPanelVirtualSpeaker::OnMouseOut(UINT flags, POINT) {
  if (flags == 0) SetHandCursor(FALSE);
  m_bHover = FALSE;
}

// The icons are not in the panel's child list, so they are looked up here. A point that hits none
// of them belongs to the panel itself.
CLayerWnd* CPanelVirtualSpeaker::ChildFromPoint(POINT* point) {
  if (m_pHead != nullptr && m_pHead->HitTestIcon(*point)) return m_pHead;
  for (CBaseObj* icon : m_speakers)
    if (icon != nullptr && icon->HitTestIcon(*point)) return icon;
  return this;
}

// ---- painting ----------------------------------------------------------------------------------------

void CPanelVirtualSpeaker::Paint(CDC* dc, const RECT*) {
  Gdiplus::Graphics graphics(dc->GetSafeHdc());
  TransformScope scope(&graphics);
  ApplyGraphicsState(&graphics);
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  const bool enabled = IsEnabled(TRUE) != FALSE;
  if (enabled) {
    if (m_pBackground) DrawImageStretch(&graphics, m_pBackground.get(), m_rcBackground, 0, 0, FALSE);
  } else if (m_pBackgroundDisabled) {
    DrawImageStretch(&graphics, m_pBackgroundDisabled.get(), m_rcBackground, 0, 0, FALSE);
  } else if (m_pBackground) {
    DrawImageGrey(&graphics, m_pBackground.get(), m_rcBackground, 1.0f);
  }
  const int state = enabled ? 0 : kDisabledState;
  if (m_pHead != nullptr) {
    m_pHead->SetState(state);
    m_pHead->Draw(&graphics);
  }
  std::array<float, kCount> angles;
  {
    // Held while the speakers are drawn, so the rotation thread cannot move an icon between the
    // copying of its angle and the reading of its centre.
    std::lock_guard<std::mutex> guard(m_geometryLock);
    std::copy_n(m_block.begin(), kCount, angles.begin());
    const int dragged = m_nDragIndex;
    auto draw = [&](int i) {
      CBaseObj* icon = m_speakers[static_cast<std::size_t>(i)];
      if (icon == nullptr) return;
      icon->SetState(state);
      // The images are drawn for the default places, so only the difference is turned: a speaker
      // with default 0.785 standing at 1.571 is turned by about 45 degrees clockwise.
      const float turn = angles[static_cast<std::size_t>(i)] - kDefaultAngles[static_cast<std::size_t>(i)];
      const Gdiplus::GraphicsState saved = graphics.Save();
      if (std::fabs(turn) > kUnturnedTolerance) {
        const POINT c = icon->GetCentre();
        // GDI+ applies the transform added last first: the centre goes to the origin, the icon is
        // turned there and then moved back, so it spins in place. Restore keeps the turn from
        // reaching the next icon.
        graphics.TranslateTransform(static_cast<float>(c.x), static_cast<float>(c.y));
        graphics.RotateTransform(turn * kDegreesPerRadian);
        graphics.TranslateTransform(static_cast<float>(-c.x), static_cast<float>(-c.y));
      }
      icon->Draw(&graphics);
      graphics.Restore(saved);
    };
    for (int i = 0; i < kCount; ++i)
      if (i != dragged) draw(i);
    // Drawn last so that the icon being dragged lies above the others.
    if (dragged >= 0 && dragged < kCount) draw(dragged);
  }
}
