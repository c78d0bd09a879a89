/*
 * Draws into small in-memory bitmaps through the GDI+ classes and compares the results with values
 * worked out by hand. Pixels are read back in two ways: GetPixel, through PixelOf, gives straight
 * ARGB, while wgdi::PictureOf shows the stored, premultiplied values. Comparisons that cross
 * between the two allow a small rounding difference, and whole-pixel copies must match exactly.
 * The last test counts live objects across the whole process, so it also depends on earlier tests
 * in the run having released theirs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "gdiplus/control.h"
#include "gdiplus/gdiplus.h"
#include "gdiplus/png.h"

using namespace Gdiplus;

namespace {

// A failed read is recorded with EXPECT because ASSERT needs a function returning void; the caller
// then still gets the value of a default Color.
ARGB PixelOf(Bitmap& b, int x, int y) {
  Color c;
  EXPECT_EQ(Ok, b.GetPixel(x, y, &c));
  return c.GetValue();
}

// Channels are widened to signed int before subtracting, since an unsigned difference such as 3 -
// 5 would wrap to a huge value.
int ChannelDelta(ARGB a, ARGB b) {
  int largest = 0;
  for (int s = 0; s < 32; s += 8) largest = std::max(largest, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
  return largest;
}

// A picture with every alpha and colour varied, straight ARGB.
std::unique_ptr<Bitmap> Varied(int w, int h) {
  auto b = std::make_unique<Bitmap>(w, h, PixelFormat32bppARGB);
  // Alpha falls by 7 for each step right or down, so in these small pictures no pixel is
  // transparent and an undrawn one stands out. The BYTE casts wrap: at (5, 5) blue is 13 * 25 =
  // 325, stored as 69.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b->SetPixel(x, y, Color(BYTE(255 - 7 * (x + y)), BYTE(30 * x), BYTE(40 * y), BYTE(13 * x * y)));
  return b;
}

TEST(GdiplusPixels, ColoursAreStraightAtTheInterfaceAndPremultipliedInStorage) {
  Bitmap b(2, 1);
  ASSERT_EQ(Ok, b.SetPixel(0, 0, Color(128, 255, 0, 0)));
  // Red 255 at alpha 128 is stored as 255 * 128 / 255 = 128, which is 0x80.
  EXPECT_EQ(0x80800000u, wgdi::PictureOf(b).At(0, 0));
  EXPECT_EQ(0x80FF0000u, PixelOf(b, 0, 0));
  {
    Graphics g(&b);
    SolidBrush half(Color(128, 0, 0, 255));
    g.FillRectangle(&half, 1, 0, 1, 1);
  }
  EXPECT_EQ(0x80000080u, wgdi::PictureOf(b).At(1, 0));
  EXPECT_LE(ChannelDelta(0x800000FFu, PixelOf(b, 1, 0)), 1);
  Color c;
  // x = 2 is the first column past a bitmap 2 wide.
  EXPECT_EQ(InvalidParameter, b.GetPixel(2, 0, &c));
  EXPECT_EQ(InvalidParameter, b.GetLastStatus());
  EXPECT_EQ(Ok, b.GetLastStatus()) << "reading the status resets it";
}

TEST(GdiplusPixels, LockBitsGivesStraightOrPremultipliedCopies) {
  auto b = Varied(4, 3);
  BitmapData data{};
  Rect r(1, 1, 2, 2);
  ASSERT_EQ(Ok, b->LockBits(&r, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, &data));
  EXPECT_EQ(WrongState, b->LockBits(&r, ImageLockModeRead, PixelFormat32bppARGB, &data)) << "one lock at a time";
  auto* row = static_cast<ARGB*>(data.Scan0);
  // Scan0 points at the corner of the locked rectangle, so row[0] is pixel (1, 1) and row[1] is
  // (2, 1).
  EXPECT_EQ(PixelOf(*b, 1, 1), row[0]);
  row[1] = 0x40FF8000;
  ASSERT_EQ(Ok, b->UnlockBits(&data));
  // Storing at alpha 64 loses precision: green 128 becomes about 32, which reads back as about
  // 127.5.
  EXPECT_LE(ChannelDelta(0x40FF8000, PixelOf(*b, 2, 1)), 2);
  ASSERT_EQ(Ok, b->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppPARGB, &data));
  // With a null rectangle the whole picture is locked, so (2, 1) lies one row of 4 pixels plus 2
  // into the copy.
  EXPECT_EQ(wgdi::PictureOf(*b).At(2, 1), static_cast<ARGB*>(data.Scan0)[2 + 4]);
  b->UnlockBits(&data);
}

TEST(GdiplusImages, OneToOneDrawsAtWholePixelsCopyExactly) {
  auto source = Varied(5, 4);
  Bitmap target(9, 8);
  Graphics g(&target);
  g.SetInterpolationMode(InterpolationModeHighQualityBicubic);
  g.SetSmoothingMode(SmoothingModeAntiAlias);
  g.TranslateTransform(1, 2);
  // The translation (1, 2) moves the destination corner (2, 1) to device (3, 3), so the 3 x 2 copy
  // covers x 3..5 and y 3..4. Bicubic filtering and antialiasing are on to show that they leave
  // such a copy unblurred.
  ASSERT_EQ(Ok, g.DrawImage(source.get(), Rect(2, 1, 3, 2), 1, 1, 3, 2, UnitPixel));
  const auto from = wgdi::PictureOf(*source), to = wgdi::PictureOf(target);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 9; ++x) {
      const bool inside = x >= 3 && x < 6 && y >= 3 && y < 5;
      // Source reading starts at (1, 1): target (4, 3), for instance, must equal source (2, 1).
      EXPECT_EQ(inside ? from.At(x - 3 + 1, y - 3 + 1) : 0u, to.At(x, y)) << x << "," << y;
    }
}

TEST(GdiplusImages, EmptyOrNonNumericSizesDrawNothing) {
  auto source = Varied(4, 4);
  Bitmap target(4, 4);
  Graphics g(&target);
  const float nan = std::nanf("");
  struct Case {
    RectF dest;
    float srcW, srcH;
  };
  for (const Case& c : {Case{RectF(0, 0, 0, 4), 4, 4}, Case{RectF(0, 0, 4, 4), 0, 4}, Case{RectF(0, 0, 4, nan), 4, 4},
                        Case{RectF(0, 0, 4, 4), nan, 4}, Case{RectF(0, 0, -4, 4), 4, 4}})
    EXPECT_EQ(Ok, g.DrawImage(source.get(), c.dest, 0, 0, c.srcW, c.srcH, UnitPixel));
  // This matrix collapses the whole picture onto the point (1, 1), so the draw succeeds without
  // covering any area.
  Matrix flat(0, 0, 0, 0, 1, 1);
  g.SetTransform(&flat);
  EXPECT_EQ(Ok, g.DrawImage(source.get(), 0, 0));
  for (ARGB p : wgdi::PictureOf(target).pixels) EXPECT_EQ(0u, p);
}

TEST(GdiplusImages, AlphaOnlyColourMatrixScalesWithinOne) {
  auto source = Varied(6, 6);
  for (float factor : {0.0f, 0.2f, 0.5f, 1.0f}) {
    Bitmap target(6, 6);
    Graphics g(&target);
    ImageAttributes attributes;
    ColorMatrix m{{{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, factor, 0}, {0, 0, 0, 0, 1}}};
    attributes.SetColorMatrix(&m, ColorMatrixFlagsDefault, ColorAdjustTypeBitmap);
    g.DrawImage(source.get(), Rect(0, 0, 6, 6), 0, 0, 6, 6, UnitPixel, &attributes);
    const auto from = wgdi::PictureOf(*source), to = wgdi::PictureOf(target);
    // Stored colours are premultiplied, so scaling alpha scales all four channels alike and one
    // check serves them all. At factor 0.5 a stored 255 gives 127.5, and either 127 or 128 passes.
    for (std::size_t i = 0; i < from.pixels.size(); ++i)
      for (int s = 0; s < 32; s += 8)
        EXPECT_NEAR(((from.pixels[i] >> s) & 0xFF) * factor, double((to.pixels[i] >> s) & 0xFF), 1.0) << factor;
  }
}

TEST(GdiplusImages, AGreyColourMatrixWorksOnStraightColours) {
  Bitmap source(1, 1);
  source.SetPixel(0, 0, Color(128, 200, 100, 50));
  Bitmap target(1, 1);
  Graphics g(&target);
  ImageAttributes attributes;
  ColorMatrix grey{{{0.299f, 0.299f, 0.299f, 0, 0}, {0.587f, 0.587f, 0.587f, 0, 0}, {0.114f, 0.114f, 0.114f, 0, 0},
                    {0, 0, 0, 0.5f, 0}, {0, 0, 0, 0, 1}}};
  attributes.SetColorMatrix(&grey);
  g.DrawImage(&source, Rect(0, 0, 1, 1), 0, 0, 1, 1, UnitPixel, &attributes);
  // 59.8 + 58.7 + 5.7 = 124.2, so 124, while alpha 128 halves to 64. Applying the matrix to
  // premultiplied colours instead would give about 62 under alpha 64, which reads back as roughly
  // 247.
  const int luminance = static_cast<int>(std::lround(0.299 * 200 + 0.587 * 100 + 0.114 * 50));
  // At alpha 64 one stored step is worth about 4 in straight colour, hence the wider tolerance.
  EXPECT_LE(ChannelDelta(Color::MakeARGB(64, BYTE(luminance), BYTE(luminance), BYTE(luminance)), PixelOf(target, 0, 0)), 3);
}

TEST(GdiplusMatrix, PrependAppliesTheNewOperationFirstAndAppendLast) {
  struct Case {
    MatrixOrder order;
    PointF expected;
  };
  // Start with a translation by (10, 0), then scale by 2: prepend scales first, append scales last.
  for (const Case& c : {Case{MatrixOrderPrepend, {12, 6}}, Case{MatrixOrderAppend, {22, 6}}}) {
    Matrix m;
    m.Translate(10, 0);
    // Traced for (1, 3): prepend gives (2, 6) and then (12, 6); append gives (11, 3) and then (22,
    // 6).
    m.Scale(2, 2, c.order);
    PointF p(1, 3);
    m.TransformPoints(&p);
    EXPECT_FLOAT_EQ(c.expected.X, p.X);
    EXPECT_FLOAT_EQ(c.expected.Y, p.Y);
  }
  Matrix r;
  r.Rotate(90);
  PointF p(1, 0);
  r.TransformPoints(&p);
  EXPECT_NEAR(0, p.X, 1e-6);
  EXPECT_NEAR(1, p.Y, 1e-6) << "positive angles turn clockwise on the screen";
  Matrix shear;
  shear.Shear(0.5f, 0);
  PointF q(0, 2);
  // The horizontal shear adds 0.5 * y to x, so (0, 2) moves to x = 1.
  shear.TransformPoints(&q);
  EXPECT_FLOAT_EQ(1, q.X);
  // The four linear terms are zero, so the determinant is zero and no inverse exists, whatever the
  // translation.
  Matrix singular(0, 0, 0, 0, 1, 1);
  EXPECT_EQ(InvalidParameter, singular.Invert());
}

TEST(GdiplusGraphics, ClipsByRectangleAndPathInDeviceSpace) {
  Bitmap target(10, 10);
  Graphics g(&target);
  SolidBrush white(Color(255, 255, 255, 255));
  g.TranslateTransform(2, 0);
  g.SetClip(RectF(0, 0, 4, 10));  // device x 2..6
  g.ResetTransform();             // the clip stays where it was set
  GraphicsPath triangle;
  const PointF corners[] = {{0, 0}, {10, 0}, {0, 10}};
  triangle.AddPolygon(corners, 3);
  // The transform is already reset, so the triangle is in device coordinates and holds points with
  // x + y below 10. Each pixel tested below isolates one clip: (1, 1) is inside the triangle only,
  // (5, 8) inside the rectangle only.
  g.SetClip(&triangle, CombineModeIntersect);
  g.FillRectangle(&white, 0, 0, 10, 10);
  EXPECT_EQ(0xFFFFFFFFu, PixelOf(target, 3, 1));
  EXPECT_EQ(0u, PixelOf(target, 1, 1)) << "left of the rectangle";
  EXPECT_EQ(0u, PixelOf(target, 5, 8)) << "outside the triangle";
  Region clip;
  g.GetClip(&clip);
  EXPECT_TRUE(clip.IsVisible(3, 1));
  EXPECT_FALSE(clip.IsVisible(7, 1));
  g.ResetClip();
  // (8, 8) lies outside both earlier shapes, so filling it shows that neither still clips.
  g.FillRectangle(&white, 8, 8, 1, 1);
  EXPECT_EQ(0xFFFFFFFFu, PixelOf(target, 8, 8));
}

TEST(GdiplusGraphics, ADcTargetTakesTheViewportOriginAndClip) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 8, 8);
  HGDIOBJ old = SelectObject(dc, bitmap);
  SetViewportOrgEx(dc, 3, 3, nullptr);
  // A clip region is in device units, so the viewport origin does not shift it; columns 0..4 stay
  // drawable.
  HRGN region = CreateRectRgn(0, 0, 5, 8);
  SelectClipRgn(dc, region);
  {
    Graphics g(dc);
    SolidBrush green(Color(255, 0, 255, 0));
    g.FillRectangle(&green, 0, 0, 4, 2);  // device 3..7 x 3..5, clipped at x = 5
  }
  const auto p = wgdi::PictureOfDc(dc);
  EXPECT_EQ(0xFF00FF00u, p.At(3, 3));
  EXPECT_EQ(0xFF00FF00u, p.At(4, 4));
  EXPECT_EQ(0u, p.At(5, 3));
  EXPECT_EQ(0u, p.At(2, 3));
  // The bitmap must be deselected before it is deleted, because GDI does not delete one still
  // selected into a DC. The region can go freely, as SelectClipRgn took a copy.
  SelectObject(dc, old);
  DeleteObject(region);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

TEST(GdiplusGraphics, GradientRunsFromTheFirstColourToTheSecond) {
  Bitmap target(10, 2);
  Graphics g(&target);
  LinearGradientBrush brush(RectF(0, 0, 10, 2), Color(255, 0, 0, 0), Color(255, 255, 255, 255), LinearGradientModeHorizontal);
  g.FillRectangle(&brush, 0, 0, 10, 2);
  const ARGB left = PixelOf(target, 0, 0), right = PixelOf(target, 9, 0);
  // One pixel spans about 25 levels. Sampled at its left edge or its centre, the first gives 0 or
  // 13 and the last 230 or 242, so the limits accept either.
  EXPECT_LT(left & 0xFF, 30u);
  EXPECT_GT(right & 0xFF, 225u);
}

TEST(GdiplusObjects, LiveCountsAndInjectedFailures) {
  {
    GraphicsPath path;
    Matrix matrix;
    Pen pen(Color(255, 0, 0, 0));
    // Exactly one is expected, so an object leaked by an earlier test in the same process would
    // fail here too.
    EXPECT_EQ(1, wgdi::Live(wgdi::Kind::Path));
    EXPECT_EQ(1, wgdi::Live(wgdi::Kind::Matrix));
    EXPECT_EQ(1, wgdi::Live(wgdi::Kind::GpPen));
  }
  EXPECT_EQ("", wgdi::LiveReport());
  wgdi::FailCreation(wgdi::Kind::Image);
  Bitmap refused(4, 4);
  EXPECT_EQ(OutOfMemory, refused.GetLastStatus());
  EXPECT_EQ(0u, refused.GetWidth());
  wgdi::FailCreation(wgdi::Kind::Graphics);
  Bitmap fine(2, 2);
  Graphics g(&fine);
  SolidBrush b(Color(255, 1, 2, 3));
  // A constructor cannot return a status, so the refused creation shows up in the first drawing
  // call.
  EXPECT_EQ(OutOfMemory, g.FillRectangle(&b, 0, 0, 1, 1));
  ULONG_PTR token = 0;
  GdiplusStartupInput input;
  ASSERT_EQ(Ok, GdiplusStartup(&token, &input, nullptr));
  EXPECT_EQ(1, wgdi::LiveStartups());
  GdiplusShutdown(token);
  EXPECT_EQ(0, wgdi::LiveStartups());
}

}  // namespace
