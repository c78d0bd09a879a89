#pragma once
// The arithmetic of image fitting and three-slice stretching, apart from any pixels: which part of
// the image goes to which part of the destination. All integer; products of sizes in 64 bits; a zero
// image or destination size gives no pieces.

#include <vector>

#include "win32/geometry.h"

namespace skin {

enum StretchMode { kStretchFill = 0, kStretchNone = 1, kStretchUniform = 2, kStretchUniformToFill = 3 };

// A source rectangle {x, y, width, height} of the image drawn into a destination rectangle.
struct Piece {
  int srcX, srcY, srcWidth, srcHeight;
  int dstX, dstY, dstWidth, dstHeight;
  bool operator==(const Piece&) const = default;
};

// The one piece that fits an image into `dest` by the mode (unknown modes fill); none when the image or
// the destination is empty.
std::vector<Piece> FitImage(int imageWidth, int imageHeight, const RECT& dest, int mode);

// Three-slice pieces: left cap, stretched middle and right cap when `threeSlice` is set and the
// destination width differs from the image's; the whole image stretched otherwise. Caps are clamped to
// the image and to the destination (each cap at most its share when both do not fit); empty pieces
// are left out.
std::vector<Piece> ThreeSlicePieces(int imageWidth, int imageHeight, const RECT& dest, bool threeSlice, int leftWidth,
                                    int rightWidth);

// The alpha factor of the image routines: false when the image is drawn without attributes
// (transparency 0 or less and not disabled); otherwise the factor, clamped to [0, 1].
bool AlphaFactor(int transparency, bool disabled, float* factor);

// `value` cut to an int (towards zero), saturating at the int limits; 0 for NaN.
int SaturatingInt(double value);

}  // namespace skin
