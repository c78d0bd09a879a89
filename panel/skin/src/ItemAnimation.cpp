/*
 * Moves, transforms and fades a layer by interpolating keyed values over a time that runs from 0
 * to 1. SelectPreset puts a key builder, a ratio callback and a frame count into one process-wide
 * record, BuildPresetKeys fills the tracks from it, and Step applies them to the attached layer.
 * Attach comes before the keys are built, because zooming reads the layer's size and start
 * position. Step takes the ratio callback from the shared record, so the selection has to stay in
 * place until the last step.
 */
#include "skin/ItemAnimation.h"

#include <algorithm>

#include "skin/LayerWnd.h"

namespace {

using KeyBuilder = void (*)(CItemAnimation* animation, BOOL hide);
using RatioCallback = void (*)(BOOL hide, int type, CLayerWnd* layer, float x, int ratio);

constexpr int kStartFrameCount = 10;
// When hiding, the last small or faint value is held up to this time and Step hides the layer just
// after it, so the closing keys at 1 are not seen.
constexpr float kHideHoldTime = 0.99f;

bool InUnitRange(float x) { return x >= 0.0f && x <= 1.0f; }  // false for NaN

void ZoomKeys(CItemAnimation* animation, BOOL hide);
void FadeKeys(CItemAnimation* animation, BOOL hide);
// Ratio is opacity in percent and the layer stores the opposite: 30 becomes a transparency of 70.
void FadeCallback(BOOL, int, CLayerWnd* layer, float, int ratio) { layer->m_nAnimTransparency = 100 - ratio; }

// The preset selection, process-wide (one animation is prepared at a time, on the UI thread).
struct Presets {
  BOOL hide = FALSE;
  KeyBuilder builder = nullptr;
  RatioCallback ratio = nullptr;
  int frames = kStartFrameCount;
};
Presets g_presets;

// The layer shrinks or grows about its centre.
void ZoomKeys(CItemAnimation* animation, BOOL hide) {
  if (animation->Target() == nullptr) return;
  RECT client;
  animation->Target()->GetClientRect(&client);
  const struct {
    float w, h, x0, y0;
  } g = {static_cast<float>(client.right), static_cast<float>(client.bottom), animation->StartX(), animation->StartY()};
  const int n = kZoomFrames;
  // Stops at n - 2, so the last stretch is interpolated towards the key at 1. With n = 10 the
  // loop's keys run from 0 to 0.8.
  for (int i = 0; i <= n - 2; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    const float k = hide ? 1.0f - t : t;
    // Half of the lost size goes to each side: a width of 200 at scale 0.25 is 50 wide and starts
    // 75 to the right.
    const float xy[2] = {g.x0 + (g.w - g.w * k) / 2, g.y0 + (g.h - g.h * k) / 2};
    animation->setScaleAt(t, k, k);
    animation->setPosAt(t, xy);
    if (hide && i == n - 2) {
      animation->setScaleAt(kHideHoldTime, k, k);
      animation->setPosAt(kHideHoldTime, xy);
    }
  }
  // Ends at full size in the start position, for hiding too, so a hidden layer is left where it
  // was.
  const float end[2] = {g.x0, g.y0};
  animation->setScaleAt(1, 1, 1);
  animation->setPosAt(1, end);
}

void FadeKeys(CItemAnimation* animation, BOOL hide) {
  const int n = kFadeFrames;
  for (int i = 0; i <= n - 2; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    // Whole-number division rounds the step down: for i = 3 and n = 8 it is 37, or 63 when hiding.
    const int ratio = hide ? 100 - 100 * i / n : 100 * i / n;
    animation->setRatioAt(t, ratio);
    if (hide && i == n - 2) animation->setRatioAt(kHideHoldTime, ratio);
  }
  animation->setRatioAt(1, 100);
}

}  // namespace

void KeyTrack::Add(float time, float value) {
  if (!InUnitRange(time)) return;
  // Keys stay sorted by time, and one with an equal time goes after those already there, so
  // Evaluate prefers the later addition.
  const auto at = std::upper_bound(keys_.begin(), keys_.end(), time,
                                   [](float t, const AnimationKey& k) { return t < k.time; });
  keys_.insert(at, AnimationKey{time, value});
}

// Interpolates linearly between the keys on either side of x. Before the first key it runs from
// the fallback at time 0: with one key of 20 at 0.5 and a fallback of 0, x = 0.25 gives 10. After
// the last key the value stays level.
float KeyTrack::Evaluate(float x, float fallback) const {
  if (keys_.empty()) return fallback;
  x = std::clamp(x, 0.0f, 1.0f);
  if (x == 1.0f) return keys_.back().value;
  AnimationKey lower{0.0f, fallback};
  const auto upperIt = std::upper_bound(keys_.begin(), keys_.end(), x,
                                        [](float t, const AnimationKey& k) { return t < k.time; });
  if (upperIt != keys_.begin()) lower = *(upperIt - 1);
  else if (keys_.front().time == 0.0f) lower = keys_.front();
  const AnimationKey upper = upperIt != keys_.end() ? *upperIt : AnimationKey{1.0f, keys_.back().value};
  if (upper.time <= lower.time) return lower.value;
  return lower.value + (x - lower.time) / (upper.time - lower.time) * (upper.value - lower.value);
}

IMPLEMENT_DYNAMIC(CItemAnimation, CObject)

CItemAnimation::CItemAnimation() = default;
CItemAnimation::~CItemAnimation() = default;

void CItemAnimation::Attach(CLayerWnd* layer) {
  // The layer is borrowed, not owned. Detaching with null keeps the last start position.
  target_ = layer;
  if (layer == nullptr) return;
  const POINT p = layer->GetPos();
  startX_ = static_cast<float>(p.x);
  startY_ = static_cast<float>(p.y);
}

void CItemAnimation::setPosAt(float time, const float xy[2]) {
  tracks_[kTrackPosX].Add(time, xy[0]);
  tracks_[kTrackPosY].Add(time, xy[1]);
}

void CItemAnimation::setScaleAt(float time, float sx, float sy) {
  tracks_[kTrackScaleX].Add(time, sx);
  tracks_[kTrackScaleY].Add(time, sy);
}

void CItemAnimation::setRatioAt(float time, int ratio) { tracks_[kTrackRatio].Add(time, static_cast<float>(ratio)); }

bool CItemAnimation::AnyTransformKeys() const {
  // Relies on the transform tracks being numbered without a gap from rotation to vertical
  // translation.
  for (int t = kTrackRotation; t <= kTrackTranslateY; ++t)
    if (!tracks_[t].Empty()) return true;
  return false;
}

void CItemAnimation::RebuildMatrix(float x) {
  // GDI+ puts each new operation in front of the earlier ones by default, so a point goes through
  // the base matrix first and the rotation last.
  Gdiplus::Matrix& m = matrix_.matrix;
  m.Reset();
  if (!tracks_[kTrackRotation].Empty()) m.Rotate(tracks_[kTrackRotation].Evaluate(x, 0));
  if (!tracks_[kTrackScaleY].Empty()) m.Scale(tracks_[kTrackScaleX].Evaluate(x, 1), tracks_[kTrackScaleY].Evaluate(x, 1));
  if (!tracks_[kTrackShearY].Empty()) {
    m.Scale(-1, 1);
    m.Shear(tracks_[kTrackShearX].Evaluate(x, 0), tracks_[kTrackShearY].Evaluate(x, 0));
  }
  if (!tracks_[kTrackTranslateX].Empty())
    m.Translate(tracks_[kTrackTranslateX].Evaluate(x, 0), tracks_[kTrackTranslateY].Evaluate(x, 0));
  matrix_.status = m.Multiply(&base_);
  // The layer now points into this object, so the link must be cleared before the animation is
  // deleted.
  target_->m_pAnimMatrix = &matrix_;
}

void CItemAnimation::Step(float x) {
  if (!InUnitRange(x)) return;
  OnBeforeStep(x);
  position_ = x;
  if (target_ != nullptr) {
    // With 50 frames the layer still shows at 49/50 = 0.98 and is hidden at 1. No redraw is asked
    // for here, as the step ends with one.
    if (hide_ && x > kHideHoldTime) target_->SetVisible(FALSE, FALSE);
    else if (type_ != kPresetNone && !target_->IsVisible()) target_->SetVisible(TRUE, FALSE);
    if (!tracks_[kTrackPosX].Empty() || !tracks_[kTrackPosY].Empty())
      target_->MoveTo(static_cast<int>(tracks_[kTrackPosX].Evaluate(x, startX_)),
                      static_cast<int>(tracks_[kTrackPosY].Evaluate(x, startY_)));
    if (AnyTransformKeys()) RebuildMatrix(x);
    if (!tracks_[kTrackRatio].Empty() && g_presets.ratio != nullptr)
      g_presets.ratio(hide_, type_, target_, x, static_cast<int>(tracks_[kTrackRatio].Evaluate(x, 0)));
    target_->Invalidate(FALSE);
  }
  OnAfterStep(x);
}

void CItemAnimation::SelectPreset(BOOL hide, int type) {
  // A type without a preset clears the builder and callback but keeps the frame count of the
  // selection before.
  g_presets.hide = hide;
  g_presets.builder = nullptr;
  g_presets.ratio = nullptr;
  if (type == kPresetZoom) {
    g_presets.frames = kZoomFrames;
    g_presets.builder = &ZoomKeys;
  } else if (type == kPresetFade) {
    g_presets.frames = kFadeFrames;
    g_presets.builder = &FadeKeys;
    g_presets.ratio = &FadeCallback;
  }
}

void CItemAnimation::BuildPresetKeys(CItemAnimation* animation, BOOL hide, int) {
  if (g_presets.builder != nullptr && animation != nullptr) g_presets.builder(animation, hide);
}

int CItemAnimation::GetFrameCount() { return g_presets.frames; }

void CItemAnimation::ResetPresets() { g_presets = Presets{}; }
