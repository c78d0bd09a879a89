/*
 * Computes which part of an image goes to which part of a destination, plus the fade factor and a
 * clamped conversion to int; nothing is drawn and no state is kept. Both layout functions
 * calculate in 64 bits, narrow the results and drop pieces with an empty side. A caller can
 * therefore draw whatever it gets, and an empty list means there is nothing to draw.
 */
#include "skin/Fitting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace skin {
namespace {

using Wide = std::int64_t;

int Narrow(Wide v) { return static_cast<int>(std::clamp<Wide>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())); }

bool Empty(const Piece& p) { return p.srcWidth <= 0 || p.srcHeight <= 0 || p.dstWidth <= 0 || p.dstHeight <= 0; }

std::vector<Piece> Only(const Piece& p) { return Empty(p) ? std::vector<Piece>{} : std::vector<Piece>{p}; }

}  // namespace

std::vector<Piece> FitImage(int imageWidth, int imageHeight, const RECT& dest, int mode) {
  const Wide w = imageWidth, h = imageHeight;
  const Wide dw = Wide(dest.right) - dest.left, dh = Wide(dest.bottom) - dest.top;
  if (w <= 0 || h <= 0 || dw <= 0 || dh <= 0) return {};
  Piece p{0, 0, imageWidth, imageHeight, dest.left, dest.top, Narrow(dw), Narrow(dh)};
  // Compares w / h with dw / dh by cross-multiplying, which avoids fractions and division.
  const bool wider = w * dh >= h * dw;  // the image is relatively wider than the destination
  switch (mode) {
    case kStretchNone:
      // No scaling: what does not fit is cut off at the right and bottom.
      p.srcWidth = p.dstWidth = Narrow(std::min(w, dw));
      p.srcHeight = p.dstHeight = Narrow(std::min(h, dh));
      break;
    case kStretchUniform:
      if (wider) {
        // A 200 x 100 image in a 100 x 100 destination becomes 100 x 50, placed 25 below the top.
        // A very flat image can round to height 0 and is then dropped by Only.
        p.dstHeight = Narrow(h * dw / w);
        p.dstY = Narrow(dest.top + (dh - p.dstHeight) / 2);
      } else {
        p.dstWidth = Narrow(w * dh / h);
        p.dstX = Narrow(dest.left + (dw - p.dstWidth) / 2);
      }
      break;
    case kStretchUniformToFill:
      if (wider) {
        // Here the image is cropped instead: 200 x 100 into 100 x 100 takes the middle 100
        // columns, from x = 50.
        p.srcWidth = Narrow(h * dw / dh);
        p.srcX = Narrow((w - p.srcWidth) / 2);
      } else {
        p.srcHeight = Narrow(w * dh / dw);
        p.srcY = Narrow((h - p.srcHeight) / 2);
      }
      break;
    default: break;
  }
  return Only(p);
}

std::vector<Piece> ThreeSlicePieces(int imageWidth, int imageHeight, const RECT& dest, bool threeSlice, int leftWidth,
                                    int rightWidth) {
  const Wide w = imageWidth, h = imageHeight;
  const Wide dw = Wide(dest.right) - dest.left, dh = Wide(dest.bottom) - dest.top;
  if (w <= 0 || h <= 0 || dw <= 0 || dh <= 0) return {};
  // At equal width the slices would not be stretched sideways, so one piece does the same.
  if (!threeSlice || dw == w) return Only(Piece{0, 0, imageWidth, imageHeight, dest.left, dest.top, Narrow(dw), Narrow(dh)});
  // Caps in the image: never wider than the image together.
  const Wide left = std::clamp<Wide>(leftWidth, 0, w);
  // The left cap has priority: in an image 30 wide, caps of 25 and 10 become 25 and 5.
  const Wide right = std::clamp<Wide>(rightWidth, 0, w - left);
  // Caps in the destination: when both do not fit, each gets its share of the width.
  Wide dLeft = left, dRight = right;
  if (left + right > dw) {
    dLeft = dw * left / (left + right);
    // The right cap takes the remainder, so rounding leaves no gap: caps of 10 and 10 in a width
    // of 15 become 7 and 8, and the empty middle is dropped.
    dRight = dw - dLeft;
  }
  const int top = dest.top, height = Narrow(dh);
  std::vector<Piece> pieces;
  for (const Piece& p : {Piece{0, 0, Narrow(left), imageHeight, dest.left, top, Narrow(dLeft), height},
                         Piece{Narrow(left), 0, Narrow(w - left - right), imageHeight, Narrow(dest.left + dLeft), top,
                               Narrow(dw - dLeft - dRight), height},
                         Piece{Narrow(w - right), 0, Narrow(right), imageHeight, Narrow(dest.right - dRight), top,
                               Narrow(dRight), height}})
    if (!Empty(p)) pieces.push_back(p);
  return pieces;
}

// Transparency is a percentage: 30 gives 0.7, or 0.28 when disabled, and values above 100 are
// clamped to 0. On false `factor` is left untouched.
bool AlphaFactor(int transparency, bool disabled, float* factor) {
  constexpr float kDisabledBase = 0.4f;
  const float base = disabled ? kDisabledBase : 1.0f;
  if (transparency <= 0 && !disabled) return false;
  const float f = transparency > 0 ? static_cast<float>(100 - static_cast<double>(transparency)) * base / 100.0f : base;
  *factor = std::clamp(f, 0.0f, 1.0f);
  return true;
}

int SaturatingInt(double value) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

}  // namespace skin
