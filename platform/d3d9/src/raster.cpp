// Triangle set-up and rasterisation: the viewport transform with positions snapped to 1/256 pixel,
// culling, the top-left fill rule on exact integer edge functions, perspective-correct attributes,
// the depth test, texture stage 0 with bilinear or point sampling, and blending.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "pipeline.h"

namespace d3dint {

namespace {

constexpr int kSubpixelBits = 8;
constexpr std::int64_t kSubpixel = std::int64_t{1} << kSubpixelBits;
constexpr int kWeightBits = 8;  // bilinear weights in 1/256
constexpr int kWeightOne = 1 << kWeightBits;
constexpr double kDepthMax = 65535.0;
constexpr int kChannelMax = 255;

// A vertex on the screen: snapped position, depth, and the attributes divided by w.
struct ScreenVertex {
  std::int64_t x = 0, y = 0;  // 1/256 pixel
  double z = 0;
  double invW = 0;
  double uw = 0, vw = 0;
  Colour diffuseW;
  Colour diffuse;
};

struct Rgba {
  int b = 0, g = 0, r = 0, a = 0;
};

// Blue is the lowest byte and alpha the highest: 0x80FF0000 gives a = 128, r = 255, g = b = 0.
Rgba Unpack(std::uint32_t p) {
  return Rgba{static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>((p >> 16) & 0xFF),
              static_cast<int>(p >> 24)};
}

std::uint32_t Pack(const Rgba& c) {
  return static_cast<std::uint32_t>(c.b) | (static_cast<std::uint32_t>(c.g) << 8) |
         (static_cast<std::uint32_t>(c.r) << 16) | (static_cast<std::uint32_t>(c.a) << 24);
}

// Integer division truncates toward zero, which rounds negative values the wrong way, and CeilDiv
// below relies on them; b must be positive. FloorDiv(-1, 256) is -((1 + 255) / 256) = -1, and
// CeilDiv(257, 256) is -FloorDiv(-257, 256) = 2.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// ---- sampling ----------------------------------------------------------------------------------------

// A texture coordinate brought near 0..1 without changing what it addresses (non-finite ones read 0).
double Reduced(double t, DWORD mode) {
  if (!std::isfinite(t)) return 0;
  // Wrapping keeps the fraction, so -0.25 becomes 0.75. Otherwise the value is cut to -1..2, which
  // still lies outside the texture on the same side and so addresses the same border texel, while
  // the texel position stays small enough to convert to an integer.
  return mode == D3DTADDRESS_WRAP ? t - std::floor(t) : std::clamp(t, -1.0, 2.0);
}

// Rounds a value that is not negative to the nearest whole number, halves up.
int RoundUp(double v) { return static_cast<int>(v + 0.5); }

// The largest whole number not above v (a texel position, well within range).
std::int64_t Floor(double v) {
  const auto i = static_cast<std::int64_t>(v);
  // The cast truncates toward zero, so a negative fraction needs one less: -0.5 casts to 0 and
  // gives -1.
  return v < static_cast<double>(i) ? i - 1 : i;
}

// A texel index after addressing; `i` lies within one texture size of the texture (Reduced).
int Address(std::int64_t i, int size, DWORD mode) {
  // One addition or subtraction is enough because of that range: with size 4, the bilinear
  // neighbour -1 becomes 3 and 4 becomes 0.
  if (mode == D3DTADDRESS_WRAP) return static_cast<int>(i < 0 ? i + size : i >= size ? i - size : i);
  return static_cast<int>(std::clamp<std::int64_t>(i, 0, size - 1));
}

// The two texels a bilinear sample mixes along one axis and the second one's weight in 1/256.
struct Taps {
  int first = 0, second = 0;
  int weight = 0;
};

Taps Bilinear(double texel, int size, DWORD mode) {
  std::int64_t whole = Floor(texel);
  int weight = RoundUp((texel - static_cast<double>(whole)) * kWeightOne);
  // A fraction close to 1 rounds to a full weight; moving on a texel keeps the weight in 0..255.
  // Position 2.999 becomes texel 3 with weight 0, while 2.75 is texel 2 with weight 192.
  if (weight == kWeightOne) {
    ++whole;
    weight = 0;
  }
  return Taps{Address(whole, size, mode), Address(whole + 1, size, mode), weight};
}

Rgba Sample(const PixelState& s, double u, double v, bool minify) {
  if (s.texture == nullptr) return Rgba{0, 0, 0, kChannelMax};
  const TextureView& t = *s.texture;
  u = Reduced(u, s.addressU);
  v = Reduced(v, s.addressV);
  const DWORD filter = minify ? s.minFilter : s.magFilter;
  if (filter != D3DTEXF_LINEAR) {
    const int x = Address(Floor(u * t.width), t.width, s.addressU);
    const int y = Address(Floor(v * t.height), t.height, s.addressV);
    return Unpack(t.pixels[static_cast<std::size_t>(y) * t.pitch + static_cast<std::size_t>(x)]);
  }
  // Texel centres lie at half positions, so half a texel is taken off first: with width 4, u = 0.5
  // gives 1.5, an equal mix of texels 1 and 2.
  const Taps tx = Bilinear(u * t.width - 0.5, t.width, s.addressU);
  const Taps ty = Bilinear(v * t.height - 0.5, t.height, s.addressV);
  const std::uint32_t* row0 = t.pixels + static_cast<std::size_t>(ty.first) * t.pitch;
  const std::uint32_t* row1 = t.pixels + static_cast<std::size_t>(ty.second) * t.pitch;
  const Rgba c00 = Unpack(row0[tx.first]);
  const Rgba c10 = Unpack(row0[tx.second]);
  const Rgba c01 = Unpack(row1[tx.first]);
  const Rgba c11 = Unpack(row1[tx.second]);
  // The four weights add up to 65536, so the shift by 16 bits divides by their sum and a uniform
  // area keeps its exact value; the added 32768 rounds to nearest.
  const int w00 = (kWeightOne - tx.weight) * (kWeightOne - ty.weight);
  const int w10 = tx.weight * (kWeightOne - ty.weight);
  const int w01 = (kWeightOne - tx.weight) * ty.weight;
  const int w11 = tx.weight * ty.weight;
  const auto mix = [&](int Rgba::*channel) {
    return (c00.*channel * w00 + c10.*channel * w10 + c01.*channel * w01 + c11.*channel * w11 +
            (1 << (2 * kWeightBits - 1))) >>
           (2 * kWeightBits);
  };
  return Rgba{mix(&Rgba::b), mix(&Rgba::g), mix(&Rgba::r), mix(&Rgba::a)};
}

// ---- texture stage 0 and blending --------------------------------------------------------------------

int Modulate(int a, int b) { return (a * b + kChannelMax / 2) / kChannelMax; }

// Whatever is not D3DTA_TEXTURE reads the diffuse colour, D3DTA_CURRENT included, since at the
// first stage current means diffuse.
const Rgba& Argument(DWORD which, const Rgba& texel, const Rgba& diffuse) {
  return which == D3DTA_TEXTURE ? texel : diffuse;
}

int Operate(DWORD op, int arg1, int arg2, int diffuse) {
  switch (op) {
    case D3DTOP_SELECTARG1:
      return arg1;
    case D3DTOP_SELECTARG2:
      return arg2;
    case D3DTOP_MODULATE:
      return Modulate(arg1, arg2);
    default:  // disabled: the diffuse colour passes
      return diffuse;
  }
}

Rgba Stage(const PixelState& s, const Rgba& texel, const Rgba& diffuse) {
  const Rgba& c1 = Argument(s.colourArg1, texel, diffuse);
  const Rgba& c2 = Argument(s.colourArg2, texel, diffuse);
  const Rgba& a1 = Argument(s.alphaArg1, texel, diffuse);
  const Rgba& a2 = Argument(s.alphaArg2, texel, diffuse);
  return Rgba{Operate(s.colourOp, c1.b, c2.b, diffuse.b), Operate(s.colourOp, c1.g, c2.g, diffuse.g),
              Operate(s.colourOp, c1.r, c2.r, diffuse.r), Operate(s.alphaOp, a1.a, a2.a, diffuse.a)};
}

// Factors count in 1/255, so 255 is one; D3DBLEND_ONE takes the default branch.
int Factor(DWORD blend, int sourceAlpha) {
  switch (blend) {
    case D3DBLEND_ZERO:
      return 0;
    case D3DBLEND_SRCALPHA:
      return sourceAlpha;
    case D3DBLEND_INVSRCALPHA:
      return kChannelMax - sourceAlpha;
    default:
      return kChannelMax;
  }
}

Rgba Blend(const PixelState& s, const Rgba& source, const Rgba& dest) {
  if (!s.blend) return source;
  const int fs = Factor(s.sourceBlend, source.a);
  const int fd = Factor(s.destBlend, source.a);
  const auto mix = [&](int Rgba::*channel) {
    // The cap is needed because both factors may be one: 200 + 100 gives 255. With SRCALPHA and
    // INVSRCALPHA at source alpha 128, white over black gives (255 * 128 + 127) / 255 = 128.
    return std::min(kChannelMax, (source.*channel * fs + dest.*channel * fd + kChannelMax / 2) / kChannelMax);
  };
  return Rgba{mix(&Rgba::b), mix(&Rgba::g), mix(&Rgba::r), mix(&Rgba::a)};
}

bool DepthPasses(DWORD func, std::uint16_t value, std::uint16_t stored) {
  switch (func) {
    case D3DCMP_NEVER:
      return false;
    case D3DCMP_LESS:
      return value < stored;
    case D3DCMP_EQUAL:
      return value == stored;
    case D3DCMP_LESSEQUAL:
      return value <= stored;
    case D3DCMP_GREATER:
      return value > stored;
    case D3DCMP_NOTEQUAL:
      return value != stored;
    case D3DCMP_GREATEREQUAL:
      return value >= stored;
    default:
      return true;
  }
}

// The comparison is false for NaN, which so becomes 0; the cap comes before the conversion to int,
// so infinity becomes 255.
int ToChannel(double c) { return c > 0 ? RoundUp(std::min(c, 1.0) * kChannelMax) : 0; }

// ---- rasterisation -----------------------------------------------------------------------------------

// An edge from a to b of a triangle whose area is positive: its function at a pixel centre and how it
// steps; pixels on a top or left edge are inside.
struct Edge {
  std::int64_t value = 0;  // at the current pixel
  std::int64_t stepX = 0, stepY = 0;
  bool topLeft = false;
  bool Inside(std::int64_t e) const { return e > 0 || (e == 0 && topLeft); }
};

// The value is a cross product in units of 1/65536 square pixel, taken at the pixel's whole-number
// position, which is its centre. Integers keep it exact, so stepping adds no drift. For an edge
// running 4 pixels right (dx = 1024, dy = 0), a point one row below it has 1024 * 256 = 262144,
// which is inside.
Edge MakeEdge(const ScreenVertex& a, const ScreenVertex& b, std::int64_t px, std::int64_t py) {
  const std::int64_t dx = b.x - a.x;
  const std::int64_t dy = b.y - a.y;
  Edge e;
  e.value = dx * (py * kSubpixel - a.y) - dy * (px * kSubpixel - a.x);
  e.stepX = -dy * kSubpixel;
  e.stepY = dx * kSubpixel;
  // With y pointing down and the inside on the positive side, an edge that runs up is a left edge
  // and a level one that runs right is a top edge. Triangles on either side of a shared edge run
  // along it in opposite directions, so a pixel centre on it belongs to just one.
  e.topLeft = dy < 0 || (dy == 0 && dx > 0);
  return e;
}

// Whether the texture is minified on this triangle: more texels than pixels under it.
bool Minified(const ScreenVertex (&v)[3], std::int64_t area2, const PixelState& s) {
  if (s.texture == nullptr) return false;
  const double u[3] = {v[0].uw / v[0].invW, v[1].uw / v[1].invW, v[2].uw / v[2].invW};
  const double t[3] = {v[0].vw / v[0].invW, v[1].vw / v[1].invW, v[2].vw / v[2].invW};
  // Both figures are twice an area, so the factor cancels. For a 64x64 texture over a 32x32
  // square, each half compares 4096 with 1024 and takes the minification filter; at exactly one to
  // one the magnification filter is used.
  const double texels = std::fabs((u[1] - u[0]) * (t[2] - t[0]) - (u[2] - u[0]) * (t[1] - t[0])) *
                        s.texture->width * s.texture->height;
  const double pixels = static_cast<double>(area2) / static_cast<double>(kSubpixel * kSubpixel);
  return texels > pixels;
}

void Rasterise(const ScreenVertex (&v)[3], std::int64_t area2, const D3DVIEWPORT9& vp, const PixelState& s,
               TargetView& t) {
  // The box holds the pixel centres within the triangle's extent, with right and bottom exclusive.
  // For x from 2.5 to 6 pixels (640 to 1536), left is 3 and right is 7. Limiting it to the
  // target's size as well keeps the row and depth indices in range.
  const std::int64_t left = std::max<std::int64_t>(vp.X, CeilDiv(std::min({v[0].x, v[1].x, v[2].x}), kSubpixel));
  const std::int64_t right =
      std::min<std::int64_t>({static_cast<std::int64_t>(vp.X) + vp.Width, t.width,
                              FloorDiv(std::max({v[0].x, v[1].x, v[2].x}), kSubpixel) + 1});
  const std::int64_t top = std::max<std::int64_t>(vp.Y, CeilDiv(std::min({v[0].y, v[1].y, v[2].y}), kSubpixel));
  const std::int64_t bottom =
      std::min<std::int64_t>({static_cast<std::int64_t>(vp.Y) + vp.Height, t.height,
                              FloorDiv(std::max({v[0].y, v[1].y, v[2].y}), kSubpixel) + 1});
  if (left >= right || top >= bottom) return;
  const bool minify = Minified(v, area2, s);
  // One colour at every corner (a light that saturates, or none) is that colour everywhere.
  const auto same = [](const Colour& a, const Colour& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; };
  const bool flatDiffuse = same(v[0].diffuse, v[1].diffuse) && same(v[0].diffuse, v[2].diffuse);
  const Rgba corners{ToChannel(v[0].diffuse.b), ToChannel(v[0].diffuse.g), ToChannel(v[0].diffuse.r),
                     ToChannel(v[0].diffuse.a)};
  const double perArea = 1.0 / static_cast<double>(area2);
  // Edge k lies opposite vertex k, so its value over the area is that vertex's weight.
  Edge rows[3] = {MakeEdge(v[1], v[2], left, top), MakeEdge(v[2], v[0], left, top), MakeEdge(v[0], v[1], left, top)};
  for (std::int64_t py = top; py < bottom; ++py) {
    std::int64_t e[3] = {rows[0].value, rows[1].value, rows[2].value};
    std::uint32_t* row = t.pixels + static_cast<std::size_t>(py) * t.pitch;
    std::uint16_t* depthRow = t.depth != nullptr ? t.depth + static_cast<std::size_t>(py) * t.width : nullptr;
    // The edge values step in the loop header so that continue still advances them for rejected
    // pixels.
    for (std::int64_t px = left; px < right; ++px, e[0] += rows[0].stepX, e[1] += rows[1].stepX, e[2] += rows[2].stepX) {
      if (!rows[0].Inside(e[0]) || !rows[1].Inside(e[1]) || !rows[2].Inside(e[2])) continue;
      const double b[3] = {e[0] * perArea, e[1] * perArea, e[2] * perArea};
      // Depth was divided by w in ToScreen and is linear on the screen, so it needs no division by
      // invW.
      const double z = b[0] * v[0].z + b[1] * v[1].z + b[2] * v[2].z;
      const bool depthTest = s.zEnable && depthRow != nullptr;
      const std::uint16_t zq = DepthValue(z);
      if (depthTest && !DepthPasses(s.zFunc, zq, depthRow[px])) continue;
      const double invW = b[0] * v[0].invW + b[1] * v[1].invW + b[2] * v[2].invW;
      // Dividing by the interpolated 1/w restores perspective. Halfway between u = 0 at w = 1 and
      // u = 1 at w = 3 this gives (1/6) / (2/3) = 0.25, not 0.5.
      const auto attribute = [&](auto member) {
        return (b[0] * member(v[0]) + b[1] * member(v[1]) + b[2] * member(v[2])) / invW;
      };
      const double u = attribute([](const ScreenVertex& x) { return x.uw; });
      const double tv = attribute([](const ScreenVertex& x) { return x.vw; });
      const Rgba diffuse =
          flatDiffuse ? corners
                      : Rgba{ToChannel(attribute([](const ScreenVertex& x) { return x.diffuseW.b; })),
                             ToChannel(attribute([](const ScreenVertex& x) { return x.diffuseW.g; })),
                             ToChannel(attribute([](const ScreenVertex& x) { return x.diffuseW.r; })),
                             ToChannel(attribute([](const ScreenVertex& x) { return x.diffuseW.a; }))};
      const Rgba texel = Sample(s, u, tv, minify);
      Rgba out = Blend(s, Stage(s, texel, diffuse), Unpack(row[px]));
      if (t.ignoresAlpha) out.a = kChannelMax;
      row[px] = Pack(out);
      // Depth is written only when the test is on, and the tested value itself is stored, so the
      // same triangle drawn again compares equal.
      if (depthTest && s.zWrite) depthRow[px] = zq;
    }
    for (Edge& edge : rows) edge.value += edge.stepY;
  }
}

// Texture coordinates and colours are left out: Reduced and ToChannel deal with non-finite ones.
bool Finite(const ClipVertex& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// Needs w above 0. y is flipped because clip space points up and the screen down. In a 640x480
// viewport at the origin, the clip point (0, 0) with w = 1 lands on (320, 240), stored as (81920,
// 61440).
ScreenVertex ToScreen(const ClipVertex& c, const D3DVIEWPORT9& vp) {
  ScreenVertex s;
  s.invW = 1.0 / c.w;
  const double sx = vp.X + (c.x * s.invW + 1.0) * vp.Width * 0.5;
  const double sy = vp.Y + (1.0 - c.y * s.invW) * vp.Height * 0.5;
  s.x = std::llround(sx * kSubpixel);
  s.y = std::llround(sy * kSubpixel);
  s.z = vp.MinZ + c.z * s.invW * (vp.MaxZ - vp.MinZ);
  s.uw = c.u * s.invW;
  s.vw = c.v * s.invW;
  s.diffuseW = Colour{c.diffuse.r * s.invW, c.diffuse.g * s.invW, c.diffuse.b * s.invW, c.diffuse.a * s.invW};
  s.diffuse = c.diffuse;
  return s;
}

}  // namespace

std::uint16_t DepthValue(double z) {
  // NaN is replaced before the clamp, which would let it through to the integer cast. 0.5 gives
  // 32768 and 1 gives 65535.
  return static_cast<std::uint16_t>(RoundUp(std::clamp(std::isnan(z) ? 0.0 : z, 0.0, 1.0) * kDepthMax));
}

void DrawTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, const D3DVIEWPORT9& viewport,
                  const PixelState& state, TargetView& target) {
  if (!Finite(a) || !Finite(b) || !Finite(c)) return;
  const std::vector<ClipVertex> polygon = ClipTriangle(a, b, c);
  // What clipping leaves lies in the view volume (w > 0), so its screen positions lie in the viewport.
  for (const ClipVertex& v : polygon)
    if (!Finite(v) || !(v.w > 0)) return;
  std::vector<ScreenVertex> screen;
  screen.reserve(polygon.size());
  for (const ClipVertex& v : polygon) screen.push_back(ToScreen(v, viewport));
  // The polygon is convex, so a fan from its first vertex covers it: five vertices give (0,1,2),
  // (0,2,3) and (0,3,4). Testing i + 1 against the size, not i against size - 1, avoids unsigned
  // wrap-around when clipping leaves nothing.
  for (std::size_t i = 1; i + 1 < screen.size(); ++i) {
    ScreenVertex v[3] = {screen[0], screen[i], screen[i + 1]};
    std::int64_t area2 = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[1].y - v[0].y) * (v[2].x - v[0].x);
    if (area2 == 0) continue;  // nothing to cover
    // With y down, a positive area means clockwise on the screen. Culling has to come before the
    // swap below, which gives up the winding so that the edge functions are positive inside.
    if ((state.cull == D3DCULL_CCW && area2 < 0) || (state.cull == D3DCULL_CW && area2 > 0)) continue;
    if (area2 < 0) {
      std::swap(v[1], v[2]);
      area2 = -area2;
    }
    Rasterise(v, area2, viewport, state, target);
  }
}

}  // namespace d3dint
