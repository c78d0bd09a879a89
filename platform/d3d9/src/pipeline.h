#pragma once
// The fixed-function pipeline behind DrawPrimitive: vertex fetch, transformation and lighting
// (vertex.cpp), clipping to the view volume (clip.cpp), and rasterisation with texturing, depth and
// blending (raster.cpp). Everything is computed in double precision from the caller's floats, and
// screen positions are snapped to 1/256 pixel, so that results are the same on every machine and
// edges that lie on pixel centres stay there.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "d3d9/d3d9.h"

namespace d3dint {

struct Matrix {
  double m[4][4];
  static Matrix From(const D3DMATRIX& d);
  static Matrix Identity();
  Matrix operator*(const Matrix& b) const;
};

struct Colour {
  double r = 0, g = 0, b = 0, a = 0;
};

// A vertex after transformation and lighting: clip-space position and the attributes the pixels
// interpolate.
struct ClipVertex {
  double x = 0, y = 0, z = 0, w = 1;
  double u = 0, v = 0;
  Colour diffuse;
};

// What the vertex stage uses.
struct VertexState {
  Matrix world = Matrix::Identity();
  Matrix view = Matrix::Identity();
  Matrix projection = Matrix::Identity();
  bool lighting = true;
  bool normalizeNormals = false;
  D3DCOLOR ambient = 0;
  bool lightEnabled = false;
  D3DLIGHT9 light{};
  D3DMATERIAL9 material{};
};

// Bytes per vertex of a flexible vertex format, or 0 when the format lies outside the subset.
UINT VertexSize(DWORD fvf);

// Transforms and lights vertices of one format under one state.
class VertexProcessor {
 public:
  VertexProcessor(const VertexState& state, DWORD fvf);
  ClipVertex Process(const std::byte* vertex) const;

 private:
  const VertexState& state_;
  DWORD fvf_;
  Matrix all_;
  Matrix normals_;
  double toLight_[3];
};

// Clips a triangle against -w <= x, y <= w, 0 <= z <= w (bounds included): the convex polygon that
// remains (empty when none does).
std::vector<ClipVertex> ClipTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c);

// A texture as the sampler reads it.
struct TextureView {
  const std::uint32_t* pixels = nullptr;
  std::size_t pitch = 0;  // pixels
  int width = 0;
  int height = 0;
};

struct PixelState {
  bool zEnable = false;
  bool zWrite = true;
  DWORD zFunc = D3DCMP_LESSEQUAL;
  bool blend = false;
  DWORD sourceBlend = D3DBLEND_ONE;
  DWORD destBlend = D3DBLEND_ZERO;
  DWORD cull = D3DCULL_CCW;
  DWORD colourOp = D3DTOP_MODULATE;
  DWORD colourArg1 = D3DTA_TEXTURE;
  DWORD colourArg2 = D3DTA_CURRENT;
  DWORD alphaOp = D3DTOP_SELECTARG1;
  DWORD alphaArg1 = D3DTA_TEXTURE;
  DWORD alphaArg2 = D3DTA_CURRENT;
  DWORD addressU = D3DTADDRESS_WRAP;
  DWORD addressV = D3DTADDRESS_WRAP;
  DWORD magFilter = D3DTEXF_POINT;
  DWORD minFilter = D3DTEXF_POINT;
  const TextureView* texture = nullptr;  // null: opaque black
};

// The render target and its depth buffer (null when there is none).
struct TargetView {
  std::uint32_t* pixels = nullptr;
  std::size_t pitch = 0;  // pixels
  int width = 0;
  int height = 0;
  bool ignoresAlpha = false;  // X8R8G8B8: alpha is written as 255
  std::uint16_t* depth = nullptr;
};

// Draws a triangle (clip-space vertices): dropped when a coordinate is not finite, clipped, culled,
// rasterised inside the viewport with the top-left rule, depth-tested, textured and blended.
void DrawTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, const D3DVIEWPORT9& viewport,
                  const PixelState& state, TargetView& target);

// The D16 value of a depth in 0..1.
std::uint16_t DepthValue(double z);

}  // namespace d3dint
