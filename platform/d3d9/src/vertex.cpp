// Vertex fetch, transformation (world, view, projection) and lighting by one directional light.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pipeline.h"

namespace d3dint {

namespace {

// Turns raw vertex bytes into clip-space vertices with a colour and texture coordinates. The
// VertexProcessor constructor prepares the combined matrix, the normal matrix and the direction to
// the light, so that Process() has only to read a vertex and apply them. Vectors are rows on the
// left of a matrix, so in a product the leftmost matrix acts first. Lighting is worked out in view
// space, where both normals and light direction are carried. Process() checks neither format nor
// length, so the caller must pass a format that VertexSize() accepts and enough bytes behind the
// pointer.
constexpr DWORD kSupportedFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr double kColourScale = 255.0;

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 Normalised(const Vec3& v) {
  const double length = std::sqrt(Dot(v, v));
  // A zero vector stays zero instead of being divided by 0; a NaN length fails the comparison too
  // and also gives zero.
  return length > 0 ? Vec3{v.x / length, v.y / length, v.z / length} : Vec3{};
}

// v x M for the upper 3 x 3 part of M (directions).
Vec3 TimesUpper(const Vec3& v, const Matrix& m) {
  return Vec3{v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
              v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

// The matrix that carries normals through M: the inverse transpose of its upper 3 x 3 part (zero
// when that part is singular).
Matrix NormalMatrix(const Matrix& m) {
  const auto& a = m.m;
  Matrix c{};
  // These are the cofactors, with their signs worked into the order of the terms. Divided by the
  // determinant they are the inverse transpose directly. A scale of (2, 1, 1) has cofactors 1, 2,
  // 2 on the diagonal and determinant 2, which gives 0.5, 1, 1.
  c.m[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  c.m[0][1] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  c.m[0][2] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  c.m[1][0] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
  c.m[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
  c.m[1][2] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
  c.m[2][0] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
  c.m[2][1] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
  c.m[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  const double det = a[0][0] * c.m[0][0] + a[0][1] * c.m[0][1] + a[0][2] * c.m[0][2];
  Matrix out{};
  // A zero matrix turns every finite normal into zero, so the directional part of the light drops
  // out instead of becoming infinite.
  if (det == 0 || !std::isfinite(det)) return out;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out.m[i][j] = c.m[i][j] / det;
  return out;
}

// std::clamp would let a NaN through, so it is turned into 0 first.
double Clamp01(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

float ReadFloat(const std::byte* at) {
  float value;
  // Copied because vertex bytes need not be aligned for a float.
  std::memcpy(&value, at, sizeof(value));
  return value;
}

Vec3 ReadVec3(const std::byte* at) {
  return Vec3{ReadFloat(at), ReadFloat(at + sizeof(float)), ReadFloat(at + 2 * sizeof(float))};
}

// Diffuse of the vertex: emissive, ambient and the directional light, each channel clamped to 0..1;
// alpha is the material's diffuse alpha.
Colour Light(const VertexState& s, const Vec3& normal, const Vec3& toLight) {
  const D3DMATERIAL9& m = s.material;
  // The ambient colour is packed as 0xAARRGGBB and its alpha is ignored: 0x00804020 gives 128/255,
  // 64/255 and 32/255, about 0.50, 0.25 and 0.13.
  const double ambient[3] = {((s.ambient >> 16) & 0xFF) / kColourScale, ((s.ambient >> 8) & 0xFF) / kColourScale,
                             (s.ambient & 0xFF) / kColourScale};
  double out[3] = {m.Emissive.r + ambient[0] * m.Ambient.r, m.Emissive.g + ambient[1] * m.Ambient.g,
                   m.Emissive.b + ambient[2] * m.Ambient.b};
  if (s.lightEnabled) {
    const D3DLIGHT9& l = s.light;
    // A surface turned away from the light gives a negative product, which must not darken the
    // other terms. There is no upper limit here, so a normal longer than 1 brightens the result
    // until the final clamp.
    const double lambert = std::max(0.0, Dot(normal, toLight));
    out[0] += l.Ambient.r * m.Ambient.r + l.Diffuse.r * m.Diffuse.r * lambert;
    out[1] += l.Ambient.g * m.Ambient.g + l.Diffuse.g * m.Diffuse.g * lambert;
    out[2] += l.Ambient.b * m.Ambient.b + l.Diffuse.b * m.Diffuse.b * lambert;
  }
  return Colour{Clamp01(out[0]), Clamp01(out[1]), Clamp01(out[2]), Clamp01(m.Diffuse.a)};
}

}  // namespace

Matrix Matrix::From(const D3DMATRIX& d) {
  Matrix out{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out.m[i][j] = d.m[i][j];
  return out;
}

Matrix Matrix::Identity() {
  Matrix out{};
  for (int i = 0; i < 4; ++i) out.m[i][i] = 1;
  return out;
}

Matrix Matrix::operator*(const Matrix& b) const {
  Matrix out{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      out.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j] + m[i][3] * b.m[3][j];
  return out;
}

UINT VertexSize(DWORD fvf) {
  // 0 stands for a format that cannot be read: one without a position or with a flag outside the
  // supported set. Position, normal and texture coordinates together take 12 + 12 + 8 = 32 bytes.
  if ((fvf & D3DFVF_XYZ) == 0 || (fvf & ~kSupportedFvf) != 0) return 0;
  UINT size = 3 * sizeof(float);
  if (fvf & D3DFVF_NORMAL) size += 3 * sizeof(float);
  if (fvf & D3DFVF_TEX1) size += 2 * sizeof(float);
  return size;
}

VertexProcessor::VertexProcessor(const VertexState& state, DWORD fvf) : state_(state), fvf_(fvf) {
  const Matrix worldView = state.world * state.view;
  all_ = worldView * state.projection;
  // Leaves the projection out, since lighting needs view-space normals.
  normals_ = NormalMatrix(worldView);
  // The light's direction is given in world space, so only the view matrix applies. It is
  // normalised afterwards because the view may scale it.
  const Vec3 direction = Normalised(
      TimesUpper(Vec3{state.light.Direction.x, state.light.Direction.y, state.light.Direction.z}, state.view));
  // Direction points away from the light, while the lighting product needs the way towards it.
  toLight_[0] = -direction.x;
  toLight_[1] = -direction.y;
  toLight_[2] = -direction.z;
}

ClipVertex VertexProcessor::Process(const std::byte* at) const {
  const Vec3 p = ReadVec3(at);
  const auto& m = all_.m;
  ClipVertex v;
  // The position's own w counts as 1, so row 3, the translation, is added whole. The division by w
  // is left to later steps.
  v.x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0];
  v.y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1];
  v.z = p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2];
  v.w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
  const bool hasNormal = (fvf_ & D3DFVF_NORMAL) != 0;
  if (fvf_ & D3DFVF_TEX1) {
    // Texture coordinates start 24 bytes in after a normal, or 12 without one.
    const std::size_t texOffset = (hasNormal ? 6 : 3) * sizeof(float);
    v.u = ReadFloat(at + texOffset);
    v.v = ReadFloat(at + texOffset + sizeof(float));
  }
  if (!state_.lighting) {
    v.diffuse = Colour{1, 1, 1, 1};
    return v;
  }
  // Without a normal the product with the light is 0, which leaves the emissive and ambient terms.
  Vec3 normal = hasNormal ? TimesUpper(ReadVec3(at + 3 * sizeof(float)), normals_) : Vec3{};
  // A world scale of 2 halves the normals, and with them the diffuse light, unless they are
  // brought back to length 1 here.
  if (state_.normalizeNormals) normal = Normalised(normal);
  v.diffuse = Light(state_, normal, Vec3{toLight_[0], toLight_[1], toLight_[2]});
  return v;
}

}  // namespace d3dint
