// The rasteriser through the device: exact texture reproduction, depth, blending, lighting, the fill
// rule, clipping at the near plane, perspective-correct texturing and edge-on quads.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "DeviceRig.h"
#include "d3d9/control.h"

namespace {

using d3dtest::DeviceRig;
using d3dtest::Vertex;

// As a float this is slightly off the true value, so the cosine of kPi / 2 comes out near zero but
// not as zero. The edge-on quad below makes use of that.
constexpr float kPi = 3.14159265358979f;

// A pattern whose neighbours all differ, so that a texel taken from the wrong place shows.
std::uint32_t Pattern(UINT x, UINT y) {
  // The casts to BYTE wrap at 256: x = 10, y = 5 gives 425 for red, stored as 169. The function
  // both fills the texture and supplies the expected pixels, so it must depend on nothing but x
  // and y.
  return D3DCOLOR_ARGB(255, static_cast<BYTE>(x * 37 + y * 11), static_cast<BYTE>(y * 53 + x * x),
                       static_cast<BYTE>((x ^ y) * 29 + 7));
}

// A quad over the pixel area (left, top)-(right, bottom) of a w x h target under Ortho(w, h), at depth
// z, with texture coordinates 0..1 shifted by half a texel of a tw x th texture.
std::vector<Vertex> PixelQuad(const DeviceRig& rig, float left, float top, float right, float bottom, float z,
                              float tw = 1, float th = 1) {
  // Moves the origin from the top left corner of the target to its centre and turns y upward,
  // which Ortho maps back to the same pixels.
  const float hw = rig.width / 2.0f, hh = rig.height / 2.0f;
  // Direct3D 9 has pixel centres at whole coordinates and texel centres at halves. With a texture
  // as wide as the quad, pixel x gets u = (x + 0.5) / tw, the middle of texel x; without the
  // shift, bilinear filtering would mix two neighbours.
  const float du = 0.5f / tw, dv = 0.5f / th;
  // The corners run round the quad from the top left, so four vertices make two triangles as a
  // fan. The normal (0, 0, 1) matters to the lighting test alone.
  return {{left - hw, hh - top, z, 0, 0, 1, du, dv},
          {right - hw, hh - top, z, 0, 0, 1, 1 + du, dv},
          {right - hw, hh - bottom, z, 0, 0, 1, 1 + du, 1 + dv},
          {left - hw, hh - bottom, z, 0, 0, 1, du, 1 + dv}};
}

IDirect3DTexture9* Solid(DeviceRig& rig, std::uint32_t colour) {
  // With a single texel any texture coordinate gives the same colour, so a wrong pixel points at
  // coverage, depth or blending and not at sampling.
  return rig.Texture(1, 1, [=](UINT, UINT) { return colour; });
}

TEST(Rasteriser, OrthographicQuadWithHalfTexelOffsetReproducesItsTextureExactly) {
  struct Case {
    UINT width, height, extraPitch;
  };
  // The last case repeats the first size with 5 pixels of padding per row, so the way in through
  // the texture and the way out through the read-back must both follow the pitch.
  for (const Case c : {Case{37, 11, 0}, Case{490, 66, 0}, Case{2, 3, 0}, Case{37, 11, 5}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", extra pitch " << c.extraPitch);
    // Set before the rig and its surfaces exist, and set in each round, so that no round inherits
    // the padding of the one before.
    wd3d::SetExtraPitch(c.extraPitch);
    DeviceRig rig(c.width, c.height);
    ASSERT_TRUE(rig.Ok());
    rig.Plain();
    rig.SetMatrices(d3dtest::Identity(), d3dtest::Identity(), d3dtest::Ortho(c.width, c.height));
    rig.device->SetTexture(0, rig.Texture(c.width, c.height, Pattern));
    // The quad lies on the far plane, as the flip's flat panel does.
    auto* quad = rig.Buffer(PixelQuad(rig, 0, 0, c.width, c.height, 1.0f, c.width, c.height));
    ASSERT_EQ(rig.Draw(quad, D3DPT_TRIANGLEFAN, 2), D3D_OK);
    const std::vector<std::uint32_t> pixels = rig.Pixels();
    // Mismatches are counted and checked once; a broken frame of 490 x 66 would otherwise report
    // up to 32340 failures.
    long wrong = 0;
    for (UINT y = 0; y < c.height; ++y)
      for (UINT x = 0; x < c.width; ++x) wrong += pixels[y * c.width + x] != Pattern(x, y);
    EXPECT_EQ(wrong, 0);
  }
}

TEST(Rasteriser, TheNearerOfTwoOverlappingQuadsWinsInEitherOrderAndTheLaterOneWithoutDepthTest) {
  constexpr std::uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;
  struct Case {
    bool redFirst, depthTest;
    std::uint32_t overlap;
  };
  // With the depth test, red at 0.3 wins over blue at 0.6 in both orders. Without it the later
  // quad wins: blue if red came first, red if blue did.
  for (const Case c : {Case{true, true, kRed}, Case{false, true, kRed}, Case{true, false, kBlue}, Case{false, false, kRed}}) {
    SCOPED_TRACE(testing::Message() << "red first " << c.redFirst << ", depth test " << c.depthTest);
    DeviceRig rig(16, 4);
    ASSERT_TRUE(rig.Ok());
    rig.Plain();
    // Comes after Plain, which sets states of its own.
    rig.device->SetRenderState(D3DRS_ZENABLE, c.depthTest ? D3DZB_TRUE : D3DZB_FALSE);
    rig.SetMatrices(d3dtest::Identity(), d3dtest::Identity(), d3dtest::Ortho(16, 4));
    struct Quad {
      IDirect3DTexture9* texture;
      IDirect3DVertexBuffer9* buffer;
    };
    const Quad red{Solid(rig, kRed), rig.Buffer(PixelQuad(rig, 0, 0, 10, 4, 0.3f))};   // nearer
    const Quad blue{Solid(rig, kBlue), rig.Buffer(PixelQuad(rig, 6, 0, 16, 4, 0.6f))};  // farther
    for (const Quad& q : c.redFirst ? std::vector<Quad>{red, blue} : std::vector<Quad>{blue, red}) {
      rig.device->SetTexture(0, q.texture);
      rig.Draw(q.buffer, D3DPT_TRIANGLEFAN, 2);
    }
    const std::vector<std::uint32_t> pixels = rig.Pixels();
    // Red covers columns 0 to 9 and blue 6 to 15. Column 2 is red alone, 8 lies in the overlap and
    // 13 is blue alone.
    EXPECT_EQ(pixels[1 * 16 + 2], kRed);
    EXPECT_EQ(pixels[1 * 16 + 8], c.overlap);
    EXPECT_EQ(pixels[1 * 16 + 13], kBlue);
  }
}

TEST(Rasteriser, BlendingCombinesSourceAndDestinationByTheirFactors) {
  struct Case {
    const char* name;
    bool enabled;
    DWORD source, dest;
    std::uint32_t src, dst, expected;
  };
  // Worked through for half alpha: 0x80 is 128 / 255, so red keeps 128 (0x80), blue keeps 255 -
  // 128 = 127 (0x7F), and alpha, blended by the same factors, is 64 + 127 = 191 (0xBF). In the
  // saturating case red is 200 + 100, capped at 255, and green is 10 + 20 = 30 (0x1E). The first
  // case has factors that would keep the target, so ignoring them shows.
  const Case cases[] = {
      {"off ignores the factors", false, D3DBLEND_ZERO, D3DBLEND_ONE, 0x80C81020, 0xFF102030, 0x80C81020},
      {"opaque source over", true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0xFFC86400, 0xFF102030, 0xFFC86400},
      {"transparent source keeps the target", true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x00FFFFFF, 0xFF102030,
       0xFF102030},
      {"half alpha mixes every channel", true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x80FF0000, 0xFF0000FF,
       0xBF80007F},
      {"one plus one saturates", true, D3DBLEND_ONE, D3DBLEND_ONE, 0xFFC80A32, 0x406414FA, 0xFFFF1EFF},
      {"zero and one keep the target", true, D3DBLEND_ZERO, D3DBLEND_ONE, 0xFFC80A32, 0x406414FA, 0x406414FA},
      {"one and zero copy the source", true, D3DBLEND_ONE, D3DBLEND_ZERO, 0x20C80A32, 0x406414FA, 0x20C80A32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceRig rig(4, 4);
    ASSERT_TRUE(rig.Ok());
    // The clear colour is the destination of the blend. The quad covers the whole target, and
    // pixel 5, at (1, 1), stands for it.
    rig.Plain(c.dst);
    rig.device->SetRenderState(D3DRS_ALPHABLENDENABLE, c.enabled);
    rig.device->SetRenderState(D3DRS_SRCBLEND, c.source);
    rig.device->SetRenderState(D3DRS_DESTBLEND, c.dest);
    rig.SetMatrices(d3dtest::Identity(), d3dtest::Identity(), d3dtest::Ortho(4, 4));
    rig.device->SetTexture(0, Solid(rig, c.src));
    rig.Draw(rig.Buffer(PixelQuad(rig, 0, 0, 4, 4, 0.5f)), D3DPT_TRIANGLEFAN, 2);
    EXPECT_EQ(rig.Pixels()[5], c.expected) << std::hex << rig.Pixels()[5];
  }
}

TEST(Rasteriser, DiffuseLightingIsNDotLTimesTheLightAndSaturatesAtWhite) {
  struct Case {
    float lightDiffuse;
    float degrees;
    int expected;  // each colour channel
  };
  // A channel is the light times the cosine of the angle, clamped to 0..1 and scaled by 255: cos
  // 70 = 0.342 gives 87, and 120 degrees is negative and gives 0. A light of 255 is still 4.45 at
  // 89 degrees and so saturates.
  const Case cases[] = {{255.0f, 0, 255}, {255.0f, 60, 255}, {255.0f, 89, 255}, {1.0f, 0, 255},
                        {1.0f, 70, 87},  {1.0f, 80, 44},    {1.0f, 90, 0},     {1.0f, 120, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "light " << c.lightDiffuse << " at " << c.degrees << " degrees");
    DeviceRig rig(4, 4);
    ASSERT_TRUE(rig.Ok());
    rig.Plain();
    rig.device->SetRenderState(D3DRS_LIGHTING, TRUE);
    // Plain selects the texture; taking the diffuse colour instead makes the pixel show the
    // lighting result by itself.
    rig.device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    rig.device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    const float a = c.degrees * kPi / 180;
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = D3DCOLORVALUE{c.lightDiffuse, c.lightDiffuse, c.lightDiffuse, c.lightDiffuse};
    // The direction is the way the light travels, so lighting uses its opposite, (0, sin a, cos
    // a). Against the normal (0, 0, 1) that leaves cos a.
    light.Direction = D3DVECTOR{0, -std::sin(a), -std::cos(a)};  // toward the quad, tilted by the angle
    ASSERT_EQ(rig.device->SetLight(0, &light), D3D_OK);
    rig.device->LightEnable(0, TRUE);
    D3DMATERIAL9 material{};
    material.Diffuse = D3DCOLORVALUE{1, 1, 1, 1};
    rig.device->SetMaterial(&material);
    rig.SetMatrices(d3dtest::Identity(), d3dtest::Identity(), d3dtest::Ortho(4, 4));
    rig.Draw(rig.Buffer(PixelQuad(rig, 0, 0, 4, 4, 0.5f)), D3DPT_TRIANGLEFAN, 2);
    const auto v = static_cast<std::uint32_t>(c.expected);
    // Alpha is expected at 255 even where the colour is black: it comes from the material and is
    // not scaled by the angle.
    EXPECT_EQ(rig.Pixels()[5], 0xFF000000u | v << 16 | v << 8 | v);
  }
}

// Whether (px, py) lies strictly inside the convex polygon (clockwise on the screen), with a margin.
bool StrictlyInside(const std::vector<std::pair<float, float>>& polygon, float px, float py) {
  for (size_t i = 0; i < polygon.size(); ++i) {
    const auto [ax, ay] = polygon[i];
    const auto [bx, by] = polygon[(i + 1) % polygon.size()];
    // The cross product is positive on the inner side of a clockwise edge with y pointing down:
    // for (0, 0)-(8, 0) and the point (4, 1) it is 8. The margin applies to this product, not to a
    // distance, and makes points on an edge count as outside.
    if ((bx - ax) * (py - ay) - (by - ay) * (px - ax) <= 1e-3f) return false;
  }
  return true;
}

// Draws a colour of 1 in each channel with additive blending, so a pixel holds the number of
// triangles that covered it: 0x01010101 for one, 0x02020202 for two. A gap or an overlap along a
// shared edge becomes visible.
TEST(Rasteriser, TrianglesSharingEdgesCoverEveryPixelExactlyOnce) {
  struct Case {
    const char* name;
    UINT width, height;
    std::vector<std::pair<float, float>> outline;  // screen pixels, clockwise
    bool fullCover;
  };
  const Case cases[] = {
      {"a square split on a diagonal through pixel centres", 8, 8, {{0, 0}, {8, 0}, {8, 8}, {0, 8}}, true},
      {"an irregular quad off the pixel grid", 9, 9, {{0.3f, 0.7f}, {7.6f, 0.2f}, {8.1f, 7.9f}, {0.5f, 6.4f}}, false},
      {"a hexagon around a pixel centre", 11, 11, {{5, 0}, {10, 3}, {10, 8}, {5, 10}, {0, 8}, {0, 3}}, false},
  };
  for (const Case& c : cases) {
    for (const D3DPRIMITIVETYPE type : {D3DPT_TRIANGLEFAN, D3DPT_TRIANGLELIST}) {
      SCOPED_TRACE(testing::Message() << c.name << (type == D3DPT_TRIANGLEFAN ? ", fan" : ", list"));
      DeviceRig rig(c.width, c.height);
      ASSERT_TRUE(rig.Ok());
      rig.Plain();
      // With the depth test on, a second triangle at the same depth might be rejected and hide the
      // double cover.
      rig.device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
      rig.device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
      rig.device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
      rig.device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
      rig.SetMatrices(d3dtest::Identity(), d3dtest::Identity(), d3dtest::Ortho(c.width, c.height));
      rig.device->SetTexture(0, Solid(rig, 0x01010101));
      const auto at = [&](std::pair<float, float> p) {
        return Vertex{p.first - c.width / 2.0f, c.height / 2.0f - p.second, 0.5f, 0, 0, 1, 0, 0};
      };
      std::vector<Vertex> vertices;
      // A convex outline of n corners splits into n - 2 triangles around corner 0.
      const size_t triangles = c.outline.size() - 2;
      for (size_t i = 0; i < triangles; ++i) {
        // In a fan, each triangle after the first adds one vertex, while a list repeats all three.
        // The hexagon's 4 triangles take 6 vertices as a fan and 12 as a list.
        if (type == D3DPT_TRIANGLEFAN && i > 0) {
          vertices.push_back(at(c.outline[i + 2]));
          continue;
        }
        for (size_t k : {size_t{0}, i + 1, i + 2}) {
        vertices.push_back(at(c.outline[k]));
      }
      }
      rig.Draw(rig.Buffer(vertices), type, static_cast<UINT>(triangles));
      const std::vector<std::uint32_t> pixels = rig.Pixels();
      for (UINT y = 0; y < c.height; ++y)
        for (UINT x = 0; x < c.width; ++x) {
          const std::uint32_t p = pixels[y * c.width + x];
          EXPECT_TRUE(p == 0 || p == 0x01010101) << "covered twice at " << x << ", " << y;
          // Pixels on the outline may go either way, so they are required only for the square,
          // where the fill rule includes row 0 and column 0 and the right and bottom edges lie off
          // the target.
          if (c.fullCover || StrictlyInside(c.outline, x, y)) {
            EXPECT_EQ(p, 0x01010101u) << "missed " << x << ", " << y;
          }
        }
    }
  }
}

D3DXMATRIX Perspective(float fovy, float aspect, float zn, float zf) {
  D3DXMATRIX m;
  // The D3DX function returns the address of m, so the matrix is copied out before m goes out of
  // scope.
  return *D3DXMatrixPerspectiveFovLH(&m, fovy, aspect, zn, zf);
}

TEST(Rasteriser, ATriangleCrossingTheNearPlaneIsDrawnOnlyInFrontOfIt) {
  DeviceRig rig(64, 64);
  ASSERT_TRUE(rig.Ok());
  rig.Plain();
  // A field of view of 90 degrees with aspect 1 makes the projection simple: the column is 32 + 32
  // * x / z and the row 32 - 32 * y / z.
  rig.SetMatrices(d3dtest::Identity(), d3dtest::Identity(), Perspective(kPi / 2, 1, 1, 10));
  rig.device->SetTexture(0, Solid(rig, 0xFFFFFFFF));
  // Two corners ahead at z = 2, the third behind the eye; what lies in front of z = 1 spans y/z from
  // 0.1 to 0.2, the pixel rows 26 to 28.
  rig.Draw(rig.Buffer({{-0.5f, 0.2f, 2, 0, 0, 1, 0, 0}, {0.5f, 0.2f, 2, 0, 0, 1, 0, 0}, {0, 0.2f, -2, 0, 0, 1, 0, 0}}),
           D3DPT_TRIANGLELIST, 1);
  const std::vector<std::uint32_t> pixels = rig.Pixels();
  for (UINT y = 0; y < 64; ++y)
    for (UINT x = 0; x < 64; ++x) {
      // Without clipping, the corner at z = -2 would be divided by a negative w and land mirrored
      // near row 35, so pixels outside the band would be lit.
      if (y < 26 || y > 28) {
        EXPECT_EQ(pixels[y * 64 + x], 0u) << x << ", " << y;
      }
    }
  EXPECT_EQ(pixels[27 * 64 + 32], 0xFFFFFFFFu);
  // At row 27, y / z is 5 / 32, so z is 1.28 and the triangle is 0.41 wide to either side. That
  // covers columns 22 to 42, and column 10 stays clear.
  EXPECT_EQ(pixels[27 * 64 + 10], 0u);
}

TEST(Rasteriser, TextureCoordinatesAlongATiltedQuadArePerspectiveCorrect) {
  DeviceRig rig(64, 64);
  ASSERT_TRUE(rig.Ok());
  rig.Plain();
  // Replaces the bilinear filter set by Plain, so that red is the number of one texel and not a
  // mix of two.
  rig.device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  rig.device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  rig.SetMatrices(d3dtest::Identity(), d3dtest::Identity(), Perspective(kPi / 2, 1, 0.5f, 10));
  // Red tells the texel: u = red / 256.
  rig.device->SetTexture(0, rig.Texture(256, 1, [](UINT x, UINT) { return D3DCOLOR_ARGB(255, static_cast<BYTE>(x), 0, 0); }));
  // The quad runs from x = -1 at z = 1.5 (u = 0) to x = 1 at z = 4 (u = 1).
  constexpr float x0 = -1, z0 = 1.5f, dx = 2, dz = 2.5f;
  rig.Draw(rig.Buffer({{x0, 1, z0, 0, 0, 1, 0, 0},
                       {x0 + dx, 1, z0 + dz, 0, 0, 1, 1, 0},
                       {x0 + dx, -1, z0 + dz, 0, 0, 1, 1, 1},
                       {x0, -1, z0, 0, 0, 1, 0, 1}}),
           D3DPT_TRIANGLEFAN, 2);
  const std::vector<std::uint32_t> pixels = rig.Pixels();
  int checked = 0;
  // The quad's sides project to columns 10.67 and 40, so these columns lie well inside it.
  for (int px = 12; px <= 39; ++px) {
    // Where the ray through this pixel centre meets the quad.
    const double slope = px / 32.0 - 1;
    // Solves x0 + s * dx = slope * (z0 + s * dz) for s, which equals u. At column 32 the slope is
    // 0 and s is 0.5, texel 128; interpolating u linearly on the screen would give about texel
    // 186.
    const double s = (slope * z0 - x0) / (dx - slope * dz);
    const int expected = static_cast<int>(std::floor(s * 256));
    const int red = static_cast<int>((pixels[32 * 64 + px] >> 16) & 0xFF);
    // One texel of tolerance allows for float rounding where a pixel falls close to a texel
    // border.
    EXPECT_NEAR(red, expected, 1) << "column " << px;
    ++checked;
  }
  EXPECT_EQ(checked, 28);
}

TEST(Rasteriser, AQuadSeenEdgeOnCoversNothing) {
  // The flip's turning quad at 90 degrees: exactly, and through the float rotation by pi / 2.
  D3DXMATRIX exact = d3dtest::Identity();
  // A quarter turn about x that sends y to z, with no rounding. The quad then lies in the plane y
  // = 0, which contains the eye, and projects onto row 33, right through the pixel centres.
  exact(1, 1) = 0;
  exact(1, 2) = 1;
  exact(2, 1) = -1;
  exact(2, 2) = 0;
  D3DXMATRIX rounded;
  D3DXMatrixRotationX(&rounded, kPi / 2);
  for (const D3DXMATRIX& world : {exact, rounded}) {
    DeviceRig rig(490, 66);
    ASSERT_TRUE(rig.Ok());
    rig.Plain();
    // The distance at which a height of 2 fills the field of view, about 9.51. Unturned, the quad
    // would cover the whole target, so an empty result is due to the turn and not to the quad
    // being out of view.
    const float q = -1 / std::tan(0.20943952f / 2);
    D3DXMATRIX view;
    const D3DXVECTOR3 eye(0, 0, q), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    rig.SetMatrices(world, view, Perspective(0.20943952f, 490.0f / 66, 1, 66 * q * -0.5f));
    rig.device->SetTexture(0, Solid(rig, 0xFFFFFFFF));
    const float half = 490.0f / 66;
    rig.Draw(rig.Buffer({{-half, 1, 0, 0, 0, 1, 0, 0}, {half, 1, 0, 0, 0, 1, 1, 0}, {half, -1, 0, 0, 0, 1, 1, 1},
                         {-half, -1, 0, 0, 0, 1, 0, 1}}),
             D3DPT_TRIANGLEFAN, 2);
    long covered = 0;
    // The target is cleared to 0 and the quad is white, so any pixel that is not 0 was covered.
    // The rounded matrix leaves a sliver of tiny height, which must cover nothing either.
    for (std::uint32_t p : rig.Pixels()) covered += p != 0;
    EXPECT_EQ(covered, 0);
  }
}

}  // namespace
