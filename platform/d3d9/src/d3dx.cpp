// The D3DX matrix helpers (row vectors, left-handed).

#include <cmath>

#include "d3d9/d3dx9.h"

namespace {

// Builds the matrices that carry points from model space through view and projection. Vectors are
// rows, so translation and the perspective terms sit in the fourth row and column. Set copies a
// finished array into the caller's matrix, while the small vector helpers serve the look-at view,
// whose axes come from cross products.
D3DXVECTOR3 Minus(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return D3DXVECTOR3(a.x - b.x, a.y - b.y, a.z - b.z); }
D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3DXVECTOR3 Normalised(const D3DXVECTOR3& v) {
  const float length = std::sqrt(Dot(v, v));
  // A zero vector stays zero instead of being divided by zero.
  return length > 0 ? D3DXVECTOR3(v.x / length, v.y / length, v.z / length) : D3DXVECTOR3(0, 0, 0);
}

D3DXMATRIX* Set(D3DXMATRIX* out, const float (&values)[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = values[i][j];
  return out;
}

}  // namespace

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
  return Set(out, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
  // With zn 1 and zf 5, z = 1 gives 0.25 - 0.25 = 0 and z = 5 gives 1.25 - 0.25 = 1.
  return Set(out, {{2 / w, 0, 0, 0}, {0, 2 / h, 0, 0}, {0, 0, 1 / (zf - zn), 0}, {0, 0, zn / (zn - zf), 1}});
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf) {
  const float yScale = 1 / std::tan(fovy / 2);
  const float xScale = yScale / aspect;
  const float depth = zf / (zf - zn);
  // The 1 in the third row copies z into w for the later divide. With zn 1 and zf 3, depth is 1.5:
  // z = 3 gives 4.5 - 1.5 = 3 over w = 3, so 1.
  return Set(out, {{xScale, 0, 0, 0}, {0, yScale, 0, 0}, {0, 0, depth, 1}, {0, 0, -zn * depth, 0}});
}

D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return Set(out, {{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1}});
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
  return Set(out, {{sx, 0, 0, 0}, {0, sy, 0, 0}, {0, 0, sz, 0}, {0, 0, 0, 1}});
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2) {
  // The product is finished before out is written, because out may be m1 or m2.
  float product[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      product[i][j] = m1->m[i][0] * m2->m[0][j] + m1->m[i][1] * m2->m[1][j] + m1->m[i][2] * m2->m[2][j] +
                      m1->m[i][3] * m2->m[3][j];
  return Set(out, product);
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up) {
  const D3DXVECTOR3 z = Normalised(Minus(*at, *eye));
  const D3DXVECTOR3 x = Normalised(Cross(*up, z));
  // x and z are already perpendicular unit vectors, so y needs no normalising.
  const D3DXVECTOR3 y = Cross(z, x);
  return Set(out, {{x.x, y.x, z.x, 0}, {x.y, y.y, z.y, 0}, {x.z, y.z, z.z, 0}, {-Dot(x, *eye), -Dot(y, *eye), -Dot(z, *eye), 1}});
}
