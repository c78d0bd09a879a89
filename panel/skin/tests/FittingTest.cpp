/*
 * Checks the arithmetic that places a skin image in a destination rectangle, turns transparency
 * into an alpha factor and narrows a double to an int. The two placement tests run tables of cases
 * through functions that return a list of pieces, and compare that list exactly, order included.
 * An empty list means there is nothing to draw. The tests share no state, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "skin/Fitting.h"

using skin::Piece;

namespace {

TEST(Fitting, EachModePlacesTheImageExactly) {
  struct Case {
    int w, h;
    // Holds edges (left, top, right, bottom), whereas each expected piece is a source x, y, width,
    // height followed by a destination x, y, width, height.
    RECT dest;
    int mode;
    std::vector<Piece> expected;
  };
  // Uniform takes the smaller scale and centres: 200x100 in 100x100 scales by 0.5 to 100x50,
  // leaving 25 above. UniformToFill takes the larger, 1, and crops 50 source pixels from each
  // side. None crops at the top left without centring.
  const Case cases[] = {
      {200, 100, {0, 0, 100, 100}, skin::kStretchFill, {{0, 0, 200, 100, 0, 0, 100, 100}}},
      {200, 100, {0, 0, 100, 100}, skin::kStretchUniform, {{0, 0, 200, 100, 0, 25, 100, 50}}},
      {100, 200, {10, 10, 110, 110}, skin::kStretchUniform, {{0, 0, 100, 200, 35, 10, 50, 100}}},
      {200, 100, {0, 0, 100, 100}, skin::kStretchUniformToFill, {{50, 0, 100, 100, 0, 0, 100, 100}}},
      {100, 200, {0, 0, 100, 100}, skin::kStretchUniformToFill, {{0, 50, 100, 100, 0, 0, 100, 100}}},
      {30, 20, {5, 5, 25, 45}, skin::kStretchNone, {{0, 0, 20, 20, 5, 5, 20, 20}}},
      {30, 20, {0, 0, 50, 50}, 7, {{0, 0, 30, 20, 0, 0, 50, 50}}},  // unknown modes fill
      {0, 20, {0, 0, 50, 50}, skin::kStretchUniform, {}},              // empty image
      {30, 20, {0, 0, 0, 50}, skin::kStretchUniformToFill, {}},        // empty destination
      {30, 20, {10, 0, 5, 50}, skin::kStretchFill, {}},                // inverted destination
      {1000, 1, {0, 0, 10, 10}, skin::kStretchUniform, {}},            // scaled to nothing
      // products that overflow 32 bits
      {60000, 50000, {0, 0, 60000, 40000}, skin::kStretchUniform, {{0, 0, 60000, 50000, 6000, 0, 48000, 40000}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, skin::FitImage(c.w, c.h, c.dest, c.mode)) << c.w << "x" << c.h << " mode " << c.mode;
}

TEST(Fitting, ThreeSlicePiecesCapsClampedAndEmptyPiecesSkipped) {
  struct Case {
    int w, h;
    RECT dest;
    bool slice;
    int left, right;
    std::vector<Piece> expected;
  };
  // Caps keep their width and the middle takes the rest: 100 - 15 - 15 = 70. A left cap of 60 is
  // cut to the image's 40, leaving nothing for the others. In a destination 20 wide each cap
  // shrinks to 10 but still reads 15 source pixels. Caps of 20 and 20 use up the image, so the
  // destination between them gets no piece.
  const Case cases[] = {
      {40, 10, {0, 0, 100, 10}, true, 15, 15,
       {{0, 0, 15, 10, 0, 0, 15, 10}, {15, 0, 10, 10, 15, 0, 70, 10}, {25, 0, 15, 10, 85, 0, 15, 10}}},
      {40, 10, {0, 0, 40, 20}, true, 15, 15, {{0, 0, 40, 10, 0, 0, 40, 20}}},   // as wide as the image
      {40, 10, {0, 0, 100, 10}, false, 15, 15, {{0, 0, 40, 10, 0, 0, 100, 10}}},
      {40, 10, {0, 0, 100, 10}, true, 60, 15, {{0, 0, 40, 10, 0, 0, 40, 10}}},  // caps wider than the image
      {40, 10, {0, 0, 20, 10}, true, 15, 15, {{0, 0, 15, 10, 0, 0, 10, 10}, {25, 0, 15, 10, 10, 0, 10, 10}}},  // wider than the destination
      {40, 10, {5, 2, 105, 12}, true, 20, 20, {{0, 0, 20, 10, 5, 2, 20, 10}, {20, 0, 20, 10, 85, 2, 20, 10}}},
      {40, 10, {0, 0, 100, 10}, true, -5, 0, {{0, 0, 40, 10, 0, 0, 100, 10}}},
      {40, 10, {0, 0, 100, 0}, true, 15, 15, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, skin::ThreeSlicePieces(c.w, c.h, c.dest, c.slice, c.left, c.right))
        << c.dest.right - c.dest.left << " wide, caps " << c.left << "/" << c.right;
}

TEST(Fitting, AlphaFactorRule) {
  struct Case {
    int transparency;
    bool disabled;
    bool attributes;
    float factor;
  };
  // Transparency is a percentage held to 0..100, and disabling multiplies the opacity by 0.4: 50
  // disabled gives 0.5 * 0.4 = 0.2. Only an opaque, enabled image returns false.
  for (const Case& c : {Case{0, false, false, 0}, Case{-3, false, false, 0}, Case{50, false, true, 0.5f},
                        Case{50, true, true, 0.2f}, Case{0, true, true, 0.4f}, Case{100, false, true, 0.0f},
                        Case{150, false, true, 0.0f}, Case{INT_MAX, true, true, 0.0f}, Case{INT_MIN, true, true, 0.4f}}) {
    // Lies outside 0..1, so a true result that left the factor unwritten would fail below.
    float factor = -1;
    EXPECT_EQ(c.attributes, skin::AlphaFactor(c.transparency, c.disabled, &factor)) << c.transparency;
    if (c.attributes) {
      EXPECT_NEAR(c.factor, factor, 1e-6) << c.transparency << " " << c.disabled;
    }
  }
}

TEST(Fitting, DoubleToIntSaturates) {
  // NaN has no nearest int and gives 0; fractions are cut toward zero, so -7.9 gives -7, not -8.
  EXPECT_EQ(0, skin::SaturatingInt(std::nan("")));
  EXPECT_EQ(INT_MAX, skin::SaturatingInt(1e300));
  EXPECT_EQ(INT_MIN, skin::SaturatingInt(-INFINITY));
  EXPECT_EQ(-7, skin::SaturatingInt(-7.9));
  EXPECT_EQ(12, skin::SaturatingInt(12.99));
}

}  // namespace
