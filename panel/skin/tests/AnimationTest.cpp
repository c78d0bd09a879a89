/*
 * Runs show and hide animations on a probe layer and compares each step with values worked out by
 * hand. The layer sits under a root whose InvalidateRect takes a snapshot, so a whole animation
 * becomes a list of frames to check after the call returns. Other tests drive CItemAnimation and
 * KeyTrack directly. The frame count is static and carries over from one animation to the next, so
 * the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ProbeLayer.h"
#include "skin/ItemAnimation.h"
#include "skin/LayerWnd.h"

namespace {

struct Frame {
  int transparency;
  float scale;
  POINT pos;
  bool visible;
};

// A root that records the animated layer's state at every invalidation of a step.
class FrameRoot : public CLayerWnd {
 public:
  FrameRoot() { m_pOwnerWnd = &window_; }
  void InvalidateRect(const RECT*, BOOL) override {
    // Invalidations outside a running animation are dropped, so the list holds animation steps
    // only. The null check covers those that come before SetUp has set the watched layer.
    if (watched == nullptr || watched->m_pAnimation == nullptr) return;
    float scale = 1;
    if (watched->m_pAnimMatrix != nullptr) {
      float e[6];
      watched->m_pAnimMatrix->matrix.GetElements(e);
      // Element 0 is the horizontal scale; the vertical one is not recorded. A layer without a
      // matrix counts as scale 1.
      scale = e[0];
    }
    frames.push_back({watched->m_nAnimTransparency, scale, watched->GetPos(), watched->IsVisible() != FALSE});
  }
  CLayerWnd* watched = nullptr;
  std::vector<Frame> frames;

 private:
  CWnd window_;
};

class Animation : public testing::Test {
 protected:
  void SetUp() override {
    RECT r{70, 70, 140, 140};
    layer = new ProbeLayer("panel", &log, true);
    layer->Create(&r, &root, 1);
    root.watched = layer;
  }
  // Destroys the layer while the log it writes to still exists.
  void TearDown() override { root.DestroyChildren(); }
  // The frames one show or hide produced (the step's own invalidation is the one recorded last).
  std::vector<Frame> Run(BOOL show) {
    root.frames.clear();
    layer->AnimateShowHide(show);
    return root.frames;
  }
  std::vector<std::string> log;
  FrameRoot root;
  ProbeLayer* layer = nullptr;
};

TEST_F(Animation, FadeShowAndHideGoThroughTheirFrameLists) {
  std::vector<int> shown;
  for (const Frame& f : Run(TRUE)) shown.push_back(f.transparency);
  std::vector<int> expected;
  // Twenty steps of 5: step 1 leaves 95 and step 20 leaves 0.
  for (int t = 95; t >= 0; t -= 5) expected.push_back(t);
  EXPECT_EQ(shown, expected);
  // The show itself stored this hide type, which is why the hide below fades without being told
  // to.
  EXPECT_EQ(layer->m_nHideAnimationType, kPresetFade);
  EXPECT_FALSE(root.m_bInputLocked);
  std::vector<Frame> hidden = Run(FALSE);
  ASSERT_EQ(hidden.size(), 20u);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(hidden[static_cast<size_t>(i)].transparency, 5 * (i + 1)) << i;
  EXPECT_EQ(hidden[18].transparency, 90);  // held at step 19
  EXPECT_TRUE(hidden[18].visible);
  EXPECT_FALSE(hidden[19].visible);  // hidden at step 20
  EXPECT_FALSE(layer->IsVisible());
  EXPECT_EQ(layer->m_pAnimation, nullptr);
  EXPECT_EQ(layer->m_pAnimMatrix, nullptr);
}

TEST_F(Animation, ZoomShowAndHideScaleAboutTheCentreAndEndInPlace) {
  layer->m_nHideAnimationType = kPresetZoom;
  std::vector<Frame> hidden = Run(FALSE);
  ASSERT_EQ(hidden.size(), 7u);
  for (int i = 0; i < 5; ++i) {
    // Step 1 gives k = 6/7, so the 70 pixel layer is 60 wide and moves by half the lost 10, from
    // 70 to 75. Step 5 gives 2/7, 20 wide at 95.
    const float k = 1.0f - static_cast<float>(i + 1) / 7;
    EXPECT_NEAR(hidden[static_cast<size_t>(i)].scale, k, 1e-5) << i;
    EXPECT_EQ(hidden[static_cast<size_t>(i)].pos.x, static_cast<int>(70 + (70 - 70 * k) / 2)) << i;
  }
  EXPECT_NEAR(hidden[5].scale, 2.0f / 7, 1e-5);  // held at step 6
  EXPECT_TRUE(hidden[5].visible);
  EXPECT_FALSE(hidden[6].visible);  // hidden at step 7, back at its size and place
  EXPECT_NEAR(hidden[6].scale, 1.0f, 1e-6);
  EXPECT_EQ(layer->GetPos().x, 70);
  // A zoom show (the hide type stays what a show stores: fade).
  CItemAnimation animation;
  // This animation lives on the stack and is stepped by hand, starting from the layer the hide
  // above left invisible.
  animation.Attach(layer);
  animation.SetType(kPresetZoom);
  CItemAnimation::SelectPreset(FALSE, kPresetZoom);
  CItemAnimation::BuildPresetKeys(&animation, FALSE, kPresetZoom);
  EXPECT_EQ(CItemAnimation::GetFrameCount(), 7);
  for (int i = 1; i <= 7; ++i) {
    animation.Step(static_cast<float>(i) / 7);
    EXPECT_NEAR(animation.Track(kTrackScaleX).Evaluate(animation.CurrentPosition(), 1), i / 7.0f, 1e-5) << i;
  }
  EXPECT_TRUE(layer->IsVisible());
  // The layer outlives the stack animation, so its matrix pointer is cleared before that goes out
  // of scope.
  layer->m_pAnimMatrix = nullptr;
}

TEST_F(Animation, HideWithoutPresetRunsTheLastFrameCountAndOnlyHidesAtTheEnd) {
  EXPECT_EQ(CItemAnimation::GetFrameCount(), 10);  // no preset selected yet
  EXPECT_EQ(Run(FALSE).size(), 10u);
  EXPECT_FALSE(layer->IsVisible());
  layer->SetVisible(TRUE, FALSE);
  Run(TRUE);  // the fade sets 20
  // Must come after the show, which stores fade as the hide type. The count of 20 from that fade
  // stays in force, so this hide takes 20 steps although it changes no transparency.
  layer->m_nHideAnimationType = kPresetNone;
  const std::vector<Frame> frames = Run(FALSE);
  ASSERT_EQ(frames.size(), 20u);
  EXPECT_TRUE(frames[18].visible);
  EXPECT_EQ(frames[18].transparency, 0);
  EXPECT_FALSE(layer->IsVisible());
}

TEST(KeyTrack, EvaluatesByLinearInterpolationWithItsStatedRules) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<AnimationKey> keys;
    float at;
    float fallback;
    float expected;
  };
  // A lone key of 10 at 0.5 read at 0.25 lies halfway from the default 0, giving 5. A key at 0
  // takes the default's place: 4 and 8 read at 0.5 give 6, whatever the fallback of 100. NaN needs
  // its own key because it compares false with both ends of the range.
  const std::vector<Case> cases = {
      {"empty: the default", {}, 0.5f, 7, 7},
      {"before a single key: from the default", {{0.5f, 10}}, 0.25f, 0, 5},
      {"after the last key: held to 1", {{0.5f, 10}}, 0.75f, 0, 10},
      {"a first key at 0 replaces the default", {{0, 4}, {1, 8}}, 0.5f, 100, 6},
      {"at exactly 1: the last key", {{0, 0}, {0.5f, 10}}, 1, 0, 10},
      {"clamped below", {{0, 2}, {1, 4}}, -3, 0, 2},
      {"keys outside 0..1 are ignored", {{-0.5f, 99}, {1.5f, 99}, {nan, 99}, {0, 1}}, 0.5f, 0, 1},
      {"two keys at one time: just before it, towards the first", {{0.5f, 10}, {0.5f, 20}}, 0.25f, 0, 5},
      {"two keys at one time: from it on, the second", {{0.5f, 10}, {0.5f, 20}}, 0.5f, 0, 20},
  };
  for (const Case& c : cases) {
    KeyTrack track;
    for (const AnimationKey& k : c.keys) track.Add(k.time, k.value);
    EXPECT_FLOAT_EQ(track.Evaluate(c.at, c.fallback), c.expected) << c.what;
  }
}

TEST(ItemAnimation, StepOutsideTheUnitRangeChangesNothing) {
  std::vector<std::string> log;
  ProbeLayer layer("layer", &log);
  CItemAnimation animation;
  animation.Attach(&layer);
  const float to[2] = {50, 60};
  animation.setPosAt(1, to);
  animation.Step(0.5f);
  EXPECT_FLOAT_EQ(animation.CurrentPosition(), 0.5f);
  const POINT before = layer.GetPos();
  // These positions are refused, not clamped as KeyTrack::Evaluate does: clamping 1.2 to 1 would
  // move the layer to x = 50.
  for (float x : {1.2f, -0.1f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    animation.Step(x);
    EXPECT_FLOAT_EQ(animation.CurrentPosition(), 0.5f);
    EXPECT_EQ(layer.GetPos().x, before.x);
  }
  animation.Step(1);
  EXPECT_EQ(layer.GetPos().x, 50);
  EXPECT_EQ(layer.GetPos().y, 60);
}

}  // namespace
