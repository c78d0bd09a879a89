/*
 * Calls the drawing helpers on small bitmaps in memory and checks single pixels, alpha values and
 * path outlines, with no window or control involved. Most drawing tests follow one path: a source
 * made with Solid or SetPixel is drawn through a Graphics onto a fresh transparent Bitmap, which
 * At reads back. The last two tests turn to the buffered device contexts, where creation is made
 * to fail on purpose and the copy to the target happens in a destructor. Helpers that return a new
 * path or bitmap hand it to the caller, who keeps it in a unique_ptr.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

#include "gdiplus/control.h"
#include "gdiplus/png.h"
#include "skin/DrawingHelpers.h"
#include "win32/file.h"

using namespace Gdiplus;

namespace {

// Takes a straight colour, while At answers a premultiplied one. The two agree for opaque pixels
// and for 0, but not in between.
std::unique_ptr<Bitmap> Solid(int w, int h, ARGB colour) {
  auto b = std::make_unique<Bitmap>(w, h, PixelFormat32bppARGB);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b->SetPixel(x, y, Color(colour));
  return b;
}

ARGB At(const Bitmap& b, int x, int y) { return wgdi::PictureOf(b).At(x, y); }  // premultiplied

int AlphaAt(const Bitmap& b, int x, int y) { return int(At(b, x, y) >> 24); }

// The factor is (1 - transparency / 100), times 0.4 for the disabled look: 50 and disabled give
// 0.5 * 0.4 = 0.2. A transparency of 250 counts as 100.
TEST(DrawingHelpers, TransparencyAndDisabledLookScaleAlpha) {
  auto image = Solid(4, 4, 0xFFC08040);
  struct Case {
    int transparency;
    BOOL disabled;
    double factor;
  };
  for (const Case& c : {Case{0, FALSE, 1.0}, Case{50, FALSE, 0.5}, Case{0, TRUE, 0.4}, Case{50, TRUE, 0.2},
                        Case{100, FALSE, 0.0}, Case{250, FALSE, 0.0}}) {
    Bitmap target(4, 4);
    Graphics g(&target);
    DrawImageStretch(&g, image.get(), RECT{0, 0, 4, 4}, 0, c.transparency, c.disabled);
    const ARGB p = At(target, 2, 2);
    if (c.factor == 1.0) {
      EXPECT_EQ(0xFFC08040u, p) << "transparency 0 copies exactly";
      continue;
    }
    // The pixel is premultiplied, so colour and alpha shrink alike: at 0.5, red 0xC0 goes from 192
    // to 96. One step of rounding is allowed.
    for (int s = 0; s < 32; s += 8)
      EXPECT_NEAR(((0xFFC08040u >> s) & 0xFF) * c.factor, double((p >> s) & 0xFF), 1.0) << c.transparency;
  }
}

// The image is three blocks of 10 pixels, so any colour out of place shows which slice was
// stretched or cut wrongly.
TEST(DrawingHelpers, ThreeSliceKeepsTheCapsAndStretchesTheMiddle) {
  Bitmap image(30, 4, PixelFormat32bppARGB);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 30; ++x) image.SetPixel(x, y, Color(x < 10 ? 0xFFFF0000 : x < 20 ? 0xFF00FF00 : 0xFF0000FF));
  for (int width : {30, 80, 24, 12}) {
    Bitmap target(100, 4);
    Graphics g(&target);
    DrawThreeSliceImage(&g, &image, RECT{0, 0, width, 4}, 0, FALSE, TRUE, 10, 10);
    // When the target is narrower than both caps, each gets half: at a width of 12 that is 6
    // pixels of red and 6 of blue, with no middle left. Hence green is looked for above 20 only.
    const int cap = std::min(10, width / 2);
    EXPECT_EQ(0xFFFF0000u, At(target, 0, 1)) << width;
    EXPECT_EQ(0xFF0000FFu, At(target, width - 1, 1)) << width;
    if (width > 20) {
      EXPECT_EQ(0xFF00FF00u, At(target, width / 2, 1)) << width;
    }
    if (width != 30) {
      EXPECT_EQ(0xFFFF0000u, At(target, cap - 1, 1)) << "the cap keeps its colour up to its edge";
    }
    EXPECT_EQ(0u, At(target, width, 1)) << "nothing beyond the destination";
  }
}

TEST(DrawingHelpers, SupersampledWedgeClipHasSoftEdges) {
  auto image = Solid(20, 20, 0xFFFFFFFF);
  Bitmap target(20, 20);
  Graphics g(&target);
  g.SetInterpolationMode(InterpolationModeHighQualityBicubic);
  GraphicsPath wedge;  // apex at the bottom centre, opening upwards, as a clip angle of 90 degrees
  const PointF points[] = {{0, 0}, {10, 20}, {20, 0}};
  wedge.AddPolygon(points, 3);
  DrawImageSupersampled(&g, image.get(), RECT{0, 0, 20, 20}, 0, 0, FALSE, &wedge);
  EXPECT_EQ(Ok, g.GetLastStatus());
  // At y = 4 the wedge spans 2 to 18, so x = 10 is well inside. At y = 17 it has narrowed to 8.5
  // to 11.5, far from x = 1.
  EXPECT_GT(AlphaAt(target, 10, 4), 250) << "inside";
  EXPECT_EQ(0, AlphaAt(target, 1, 17)) << "outside";
  // Counts the pixels that are neither nearly clear nor nearly solid. A clip with hard edges would
  // give just 0 and 255.
  int partial = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) partial += AlphaAt(target, x, y) > 10 && AlphaAt(target, x, y) < 245;
  EXPECT_GT(partial, 10) << "the clipped edge is anti-aliased";
}

TEST(DrawingHelpers, IntermediateBitmapsAreCappedAndEmptyOnesSkipped) {
  auto image = Solid(2, 2, 0xFFFFFFFF);
  Bitmap target(4, 4);
  Graphics g(&target);
  DrawImageSupersampled(&g, image.get(), RECT{0, 0, 3000, 3000}, 0, 0, FALSE, nullptr);
  EXPECT_EQ(OutOfMemory, g.GetLastStatus()) << "9 x 3000 x 3000 pixels";
  // A width of 0, and a 4 x 4 glow whose fifth rounds down to 0, are skipped without an error.
  // Pixel (1, 1) is still 0 at the end, so the refused large image left no trace either.
  DrawImageSupersampled(&g, image.get(), RECT{0, 0, 0, 3}, 0, 0, FALSE, nullptr);
  DrawTextGlow(&g, Rect(0, 0, 4, 4), u"x", u"Tahoma", 9, 0xFFFFFFFF, 3);  // a fifth is empty
  EXPECT_EQ(Ok, g.GetLastStatus());
  EXPECT_EQ(0u, At(target, 1, 1));
}

TEST(DrawingHelpers, TextOnATransparentBitmapKeepsItsAlpha) {
  Bitmap target(80, 24);
  Graphics g(&target);
  Font font(u"Tahoma", 10);
  SolidBrush brush(Color(0xFF3366CC));
  StringFormat format;
  format.SetAlignment(StringAlignmentCenter);
  format.SetLineAlignment(StringAlignmentCenter);
  DrawStringOnBitmap(&g, u"Mixer", RECT{0, 0, 80, 24}, &font, &brush, &format, nullptr);
  int opaque = 0, partial = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 80; ++x) {
      Color c;
      target.GetPixel(x, y, &c);
      if (c.GetA() == 0) continue;
      c.GetA() == 255 ? ++opaque : ++partial;
      // Straight colour is recovered by dividing by alpha, which gets coarse for faint pixels. At
      // alpha 64 one step is worth about 4, within the tolerance of 6, but at 16 it is already
      // about 16.
      if (c.GetA() >= 64) {
        EXPECT_NEAR(0xCC, c.GetB(), 6) << "straight colour is the brush's";
      }
    }
  EXPECT_GT(opaque, 0);
  EXPECT_GT(partial, 0);
  EXPECT_EQ(0u, At(target, 0, 0));
  // The last argument is added to the width alone, and the sums are cut to whole pixels, not
  // rounded.
  const SIZE extent = MeasureTextExtent(&g, u"Mixer", &font, 5);
  RectF box;
  g.MeasureString(u"Mixer", -1, &font, RectF(), nullptr, &box);
  EXPECT_EQ(int(box.Width + 5), extent.cx);
  EXPECT_EQ(int(box.Height), extent.cy);
}

TEST(DrawingHelpers, GlowsStayInTheirAreaAndAreSoft) {
  auto shape = Solid(40, 40, 0);
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 30; ++x) shape->SetPixel(x, y, Color(0xFFFFFFFF));
  for (bool text : {true, false}) {
    Bitmap target(100, 60);
    Graphics g(&target);
    if (text) DrawTextGlow(&g, Rect(10, 5, 80, 50), u"Glow", u"Tahoma", 40, 0xFFFFD700, 6);
    else DrawImageGlow(&g, Rect(10, 5, 80, 50), shape.get(), 0xFFFFD700, 4);
    int lit = 0, partial = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 100; ++x) {
        const int a = AlphaAt(target, x, y);
        // The area starts at (10, 5) and is 80 x 50, so it ends before x = 90 and y = 55; nothing
        // may be lit outside it.
        if (x < 10 || x >= 90 || y < 5 || y >= 55) {
          EXPECT_EQ(0, a) << x << "," << y;
        }
        lit += a > 0;
        partial += a > 0 && a < 255;
      }
    EXPECT_GT(lit, 20) << text;
    EXPECT_GT(partial, lit / 3) << "enlarged from a fifth, the outline is blurred";
    // The helpers must leave the transform of the caller's Graphics as they found it.
    Matrix identity;
    Matrix now;
    g.GetTransform(&now);
    EXPECT_TRUE(now.Equals(&identity));
  }
}

TEST(DrawingHelpers, PathFromBitmapMaskCoversExactlyTheOtherPixels) {
  const char* rows[] = {"......", ".##..#", ".##..#", "......", "###.##"};
  Bitmap mask(6, 5, PixelFormat32bppARGB);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) mask.SetPixel(x, y, Color(rows[y][x] == '#' ? 0xFF204060 : 0x00000000));
  std::unique_ptr<GraphicsPath> path(PathFromBitmapMask(&mask));
  ASSERT_NE(nullptr, path);
  Bitmap filled(6, 5);
  Graphics g(&filled);
  SolidBrush white(Color(0xFFFFFFFF));
  g.FillPath(&white, path.get());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(rows[y][x] == '#' ? 0xFFFFFFFFu : 0u, At(filled, x, y)) << x << "," << y;
  // Equal runs in neighbouring rows become one rectangle. Rows 1 and 2 give two together and row 4
  // gives two more, so 4 rectangles of 4 points; row by row it would be 6.
  EXPECT_EQ(4 * 4, path->GetPointCount()) << "rows 1 and 2 share their rectangles";

  auto opaque = Solid(7, 3, 0xFF000000);
  std::unique_ptr<GraphicsPath> whole(PathFromBitmapMask(opaque.get()));
  RectF bounds;
  whole->GetBounds(&bounds);
  EXPECT_EQ(RectF(0, 0, 7, 3).Width, bounds.Width);
  EXPECT_EQ(3.0f, bounds.Height);
  EXPECT_EQ(nullptr, PathFromBitmapMask(nullptr));
  Bitmap huge(2048, 1024);
  EXPECT_EQ(nullptr, PathFromBitmapMask(&huge)) << "larger than the cap";
}

TEST(DrawingHelpers, AMaskFromAPngFileOnDisk) {
  // A 5 x 4 skin file of our own: an opaque L on a transparent ground.
  wgdi::Picture picture{5, 4, std::vector<std::uint32_t>(20, 0)};
  // Column 1 and row 3 share the pixel (1, 3), so the L has 4 + 4 - 1 = 7 opaque pixels.
  for (int y = 0; y < 4; ++y) picture.pixels[y * 5 + 1] = 0xFF8040C0;
  for (int x = 1; x < 5; ++x) picture.pixels[3 * 5 + x] = 0xFF8040C0;
  ASSERT_TRUE(wgdi::WritePng(wfile::Root() + "/Skin/mask.png", picture));
  // The path differs in case from the file just written, so the lookup has to ignore case.
  std::unique_ptr<Bitmap> bitmap(LoadBitmapFromFile(u"C:\\skin\\MASK.PNG"));
  ASSERT_NE(nullptr, bitmap);
  EXPECT_EQ(picture.pixels, wgdi::PictureOf(*bitmap).pixels) << "transparent pixels load as 0x00000000";
  std::unique_ptr<GraphicsPath> path(PathFromBitmapMask(bitmap.get()));
  Bitmap filled(5, 4);
  Graphics g(&filled);
  SolidBrush white(Color(0xFFFFFFFF));
  g.FillPath(&white, path.get());
  for (int i = 0; i < 20; ++i) EXPECT_EQ(picture.pixels[i] ? 0xFFFFFFFFu : 0u, wgdi::PictureOf(filled).pixels[i]) << i;
}

TEST(DrawingHelpers, RoundRectPathRoundsTheCorners) {
  std::unique_ptr<GraphicsPath> path(RoundRectPath(POINT{100, 60}, POINT{0, 0}, 25));
  RectF bounds;
  path->GetBounds(&bounds);
  EXPECT_NEAR(0, bounds.X, 1e-4);
  EXPECT_NEAR(100, bounds.GetRight(), 1e-4);
  EXPECT_NEAR(60, bounds.GetBottom(), 1e-4);
  EXPECT_TRUE(path->IsVisible(50, 30));
  EXPECT_FALSE(path->IsVisible(1, 1)) << "the corner is cut";
  EXPECT_FALSE(path->IsVisible(99, 59));
  // This point shows that 25 is the full width of the corner's arc, not its radius. With a radius
  // of 12.5 the edge at y = 1 lies near x = 7.6, so 12 is inside; with a radius of 25 it would lie
  // at 18.
  EXPECT_TRUE(path->IsVisible(12, 1));
}

TEST(DrawingHelpers, StringToDoubleReadsDecimalsOnly) {
  struct Case {
    const char16_t* text;
    double value;
  };
  // Leading blanks are skipped and reading stops at the first character that does not fit, so "1e"
  // is 1 and "0x1A" is 0. Values too large for a double are held at DBL_MAX with their sign.
  for (const Case& c : {Case{u"12.5", 12.5}, Case{u"  -3e2xyz", -300}, Case{u"+.5", 0.5}, Case{u"7.", 7},
                        Case{u"1e", 1}, Case{u"abc", 0}, Case{u"", 0}, Case{u"nan", 0}, Case{u"inf", 0},
                        Case{u"-infinity", 0}, Case{u"0x1A", 0}, Case{u"1e999", DBL_MAX}, Case{u"-1e999", -DBL_MAX},
                        Case{u"1,5", 1}, Case{u".", 0}, Case{u"45\u00b0", 45}})
    EXPECT_EQ(c.value, StringToDouble(c.text)) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
}

TEST(DrawingHelpers, ComparisonsAndLoading) {
  EXPECT_TRUE(ColorEquals(0x12345678, 0x12345678));
  EXPECT_FALSE(ColorEquals(0x12345678, 0x12345679));
  EXPECT_TRUE(IsNearlyEqual(1.0f, 1.05f, 0.1f));
  // As floats, 1.1 - 1.0 is slightly more than 0.1, so this does not tell whether the limit itself
  // counts as near.
  EXPECT_FALSE(IsNearlyEqual(1.0f, 1.1f, 0.1f));
  EXPECT_FALSE(IsNearlyEqual(NAN, NAN, 1.0f));
  EXPECT_EQ(nullptr, LoadBitmapFromFile(u""));
  EXPECT_EQ(nullptr, LoadBitmapFromFile(u"C:\\Skin\\missing.png"));
}

TEST(BufferDC, CreateAnswersFalseWhenItsDcOrBitmapCannotBeMade) {
  CDC screen;
  screen.Attach(GetDC(nullptr));
  CBufferDC buffer;
  EXPECT_FALSE(buffer.Create(nullptr, 4, 4));
  // The order set here hits one creation and is then used up, which is why the last Create on the
  // same object succeeds. When the bitmap fails, the device context made for it must not remain,
  // so GetDC is null.
  wgdi::FailCreation(wgdi::Kind::Bitmap);
  EXPECT_FALSE(buffer.Create(&screen, 4, 4));
  EXPECT_EQ(nullptr, buffer.GetDC());
  wgdi::FailCreation(wgdi::Kind::Dc);
  EXPECT_FALSE(buffer.Create(&screen, 4, 4));
  ASSERT_TRUE(buffer.Create(&screen, 4, 4));
  EXPECT_NE(nullptr, buffer.GetDC());
  EXPECT_EQ(4, wgdi::PictureOfDc(buffer.GetDC()->m_hDC).width);
  buffer.Release();
  // Detach takes the screen's context from the CDC first, because it came from GetDC and must go
  // back through ReleaseDC. The report of live objects comes after that, when nothing may be left.
  ReleaseDC(nullptr, screen.Detach());
  EXPECT_EQ("", wgdi::LiveReport());
}

TEST(BufferDC, MemDcCopiesToItsTargetWhenItEnds) {
  CDC target;
  target.CreateCompatibleDC(nullptr);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&target, 10, 10);
  HGDIOBJ old = target.SelectObject(bitmap.m_hObject);
  {
    // The target area is 4 x 2 at (2, 3), while drawing into the CMemDC counts from (0, 0). The
    // copy happens at the closing brace, so the target is read after it: (5, 4) is the last pixel
    // covered and (6, 4) the first beyond.
    const RECT dest{2, 3, 6, 5};
    CMemDC memory(&target, &dest);
    EXPECT_TRUE(memory.IsKindOf(RUNTIME_CLASS(CDC)));
    const RECT all{0, 0, 4, 2};
    memory.FillSolidRect(&all, RGB(0, 128, 255));
  }
  const auto p = wgdi::PictureOfDc(target.m_hDC);
  EXPECT_EQ(0xFF0080FFu, p.At(2, 3));
  EXPECT_EQ(0xFF0080FFu, p.At(5, 4));
  EXPECT_EQ(0u, p.At(6, 4));
  // Selects the bitmap out again before it is destroyed, as GDI does not delete a bitmap that is
  // still selected into a device context.
  target.SelectObject(old);
}

}  // namespace
