#pragma once
// Key-frame animation of one layer along a normalised time from 0 to 1: ten key tracks (position,
// rotation, scale, shear, translation, ratio) evaluated by linear interpolation. A step moves the
// layer, lends it a transform matrix, reports a ratio (the fade) and invalidates it. Two presets key
// the show and hide animations of layers: zoom (7 frames) and fade (20 frames).
//
// Times and positions outside 0..1 (NaN included) are ignored. A key added at a time a track already
// has stands after the existing one: the track reaches the earlier key's value just before that time
// and holds the later key's value from it on (a step).

#include <array>
#include <memory>
#include <vector>

#include "gdiplus/gdiplus.h"
#include "mfc/afx.h"

class CLayerWnd;

// The matrix a running animation lends its layer.
struct AnimationMatrix {
  Gdiplus::Matrix matrix;
  Gdiplus::Status status = Gdiplus::Ok;
};

constexpr int kPresetNone = 0;
constexpr int kPresetZoom = 1;
constexpr int kPresetFade = 2;
constexpr int kZoomFrames = 7;
constexpr int kFadeFrames = 20;

enum AnimationTrack {
  kTrackPosX, kTrackPosY, kTrackRotation, kTrackScaleY, kTrackScaleX,
  kTrackShearY, kTrackShearX, kTrackTranslateX, kTrackTranslateY, kTrackRatio, kTrackCount
};

struct AnimationKey {
  float time;
  float value;
};

// One track's keys, sorted by time; a key outside 0..1 is ignored.
class KeyTrack {
 public:
  void Add(float time, float value);
  bool Empty() const { return keys_.empty(); }
  // The value at x (clamped to 0..1), `fallback` before the first key when that is not at time 0.
  float Evaluate(float x, float fallback) const;
  const std::vector<AnimationKey>& Keys() const { return keys_; }

 private:
  std::vector<AnimationKey> keys_;
};

class CItemAnimation : public CObject {
  DECLARE_DYNAMIC(CItemAnimation)
 public:
  CItemAnimation();
  ~CItemAnimation() override;

  void Attach(CLayerWnd* layer);
  void SetType(int type) { type_ = type; }
  void SetHide(BOOL hide) { hide_ = hide; }
  void setPosAt(float time, const float xy[2]);
  void setScaleAt(float time, float sx, float sy);
  void setRatioAt(float time, int ratio);
  void Step(float x);
  float CurrentPosition() const { return position_; }
  CLayerWnd* Target() const { return target_; }
  float StartX() const { return startX_; }
  float StartY() const { return startY_; }
  const KeyTrack& Track(AnimationTrack track) const { return tracks_[track]; }
  const AnimationMatrix& Matrix() const { return matrix_; }

  // The process-wide preset: type 1 zoom (7 frames), 2 fade (20 frames); any other selects no keys and
  // keeps the frame count (10 until a preset is first selected).
  static void SelectPreset(BOOL hide, int type);
  static void BuildPresetKeys(CItemAnimation* animation, BOOL hide, int type);
  static int GetFrameCount();
  // Back to the state at program start (tests).
  static void ResetPresets();

 protected:
  virtual void OnBeforeStep(float) {}
  virtual void OnAfterStep(float) {}

 private:
  void RebuildMatrix(float x);
  bool AnyTransformKeys() const;

  BOOL hide_ = FALSE;
  int type_ = 1000;
  AnimationMatrix matrix_;
  CLayerWnd* target_ = nullptr;
  float startX_ = 0;
  float startY_ = 0;
  Gdiplus::Matrix base_;
  float position_ = 0;
  std::array<KeyTrack, kTrackCount> tracks_;
};
