/*
 * Draws a fixed 640 x 400 sheet that puts the results of the skin drawing helpers side by side,
 * from fitting modes and three-slice stretching to glows and paths. RenderContactSheet paints
 * three small source bitmaps in code, so no image file is needed, and hands them with one shared
 * Graphics to a function per section. The sections use absolute coordinates, so enlarging one
 * means checking its neighbours.
 */
#include "ContactSheet.h"

#include <cmath>
#include <memory>
#include <string>

#include "skin/DrawingHelpers.h"

using namespace Gdiplus;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 400;
constexpr ARGB kBackground = 0xFF2B2F36;
constexpr ARGB kLabel = 0xFFE0E0E0;

// A 60 x 30 picture: a diagonal gradient with a frame and a dot, so fitting and cropping show.
std::unique_ptr<Bitmap> Picture() {
  auto b = std::make_unique<Bitmap>(60, 30, PixelFormat32bppARGB);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) {
      const bool frame = x < 2 || y < 2 || x >= 58 || y >= 28;
      const bool dot = (x - 45) * (x - 45) + (y - 15) * (y - 15) < 36;
      // The largest values are 80 + 59 * 2 = 198 and 60 + 29 * 5 = 205, so neither cast to BYTE
      // wraps.
      const BYTE r = BYTE(80 + x * 2), g = BYTE(60 + y * 5);
      b->SetPixel(x, y, Color(frame ? 0xFFFFC040 : dot ? 0xFFE04040 : Color::MakeARGB(255, r, g, 200)));
    }
  return b;
}

// A 40 x 20 button: rounded caps of another colour than the middle, transparent corners.
std::unique_ptr<Bitmap> Button() {
  auto b = std::make_unique<Bitmap>(40, 20, PixelFormat32bppARGB);
  Graphics g(b.get());
  g.SetSmoothingMode(SmoothingModeAntiAlias);
  SolidBrush cap(Color(0xFF3A7BD5)), middle(Color(0xFF8FB8F0));
  g.FillEllipse(&cap, RectF(0, 0, 20, 20));
  g.FillEllipse(&cap, RectF(20, 0, 20, 20));
  // Drawn last, over the inner halves of both circles: it spans x 10 to 30, which leaves 10 pixels
  // of cap at each end, matching the 10s that ThreeSlices passes.
  g.FillRectangle(&middle, RectF(10, 2, 20, 16));
  return b;
}

// A 40 x 40 shape on a transparent ground: a ring with a bar, for the mask path and the glow.
std::unique_ptr<Bitmap> Shape() {
  auto b = std::make_unique<Bitmap>(40, 40, PixelFormat32bppARGB);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      // 19.5 is the middle of the indices 0 to 39, which keeps the ring symmetric. The bar runs
      // into the ring at both ends and so splits its hole in two.
      const double d = std::hypot(x - 19.5, y - 19.5);
      if ((d > 10 && d < 17) || (x >= 17 && x < 23 && y >= 8 && y < 32)) b->SetPixel(x, y, Color(0xFFF0F0F0));
    }
  return b;
}

void Label(Graphics& g, const std::u16string& text, int x, int y, int w = 150) {
  Font font(u"Tahoma", 8);
  SolidBrush brush{Color(kLabel)};
  StringFormat format(StringFormatFlagsNoWrap);
  format.SetTrimming(StringTrimmingEllipsisCharacter);
  DrawStringOnBitmap(&g, text, RECT{x, y, x + w, y + 14}, &font, &brush, &format, nullptr);
}

void Frame(Graphics& g, const RECT& r) {
  Pen pen(Color(0x60FFFFFF), 1);
  // The line runs half a unit outside the box: for 10 to 90 it lies at 9.5 and 90.5, so a picture
  // drawn into the box afterwards does not cover it.
  g.DrawRectangle(&pen, RectF(r.left - 0.5f, r.top - 0.5f, float(r.right - r.left + 1), float(r.bottom - r.top + 1)));
}

void FittingModes(Graphics& g, Bitmap* picture) {
  // Indexed by the mode number passed to DrawImageStretch, so the order of the names must follow
  // those numbers.
  const char16_t* names[] = {u"Fill", u"None", u"Uniform", u"UniformToFill"};
  for (int mode = 0; mode < 4; ++mode) {
    const RECT box{10 + mode * 100, 24, 90 + mode * 100, 84};
    Label(g, names[mode], box.left, 8, 90);
    Frame(g, box);
    DrawImageStretch(&g, picture, box, mode, 0, FALSE);
  }
  const RECT tall{410, 24, 440, 84};
  Label(g, u"Uniform, tall", 410, 8, 100);
  Frame(g, tall);
  DrawImageStretch(&g, picture, tall, 2, 0, FALSE);
}

void ThreeSlices(Graphics& g, Bitmap* button) {
  Label(g, u"Three slices: 40, 90, 160, 24 wide", 10, 96, 300);
  int x = 10;
  for (int width : {40, 90, 160, 24}) {
    DrawThreeSliceImage(&g, button, RECT{x, 114, x + width, 134}, 0, FALSE, TRUE, 10, 10);
    x += width + 12;
  }
}

void Looks(Graphics& g, Bitmap* picture) {
  struct Look {
    const char16_t* name;
    int transparency;
    BOOL disabled;
  };
  const Look looks[] = {{u"Opaque", 0, FALSE}, {u"50 %", 50, FALSE}, {u"Disabled", 0, TRUE}, {u"Dis. 50 %", 50, TRUE}};
  for (int i = 0; i < 4; ++i) {
    // Each box is 60 x 30, the picture's own size, so the looks differ only by transparency and
    // the disabled flag.
    const RECT box{10 + i * 80, 164, 70 + i * 80, 194};
    Label(g, looks[i].name, box.left, 146, 70);
    DrawImageStretch(&g, picture, box, 0, looks[i].transparency, looks[i].disabled);
  }
}

void Wedges(Graphics& g, Bitmap* picture) {
  int x = 340;
  for (int angle : {60, 120}) {
    const int w = 80, h = 60;
    GraphicsPath wedge;  // apex at the bottom centre, opening upwards by `angle`
    // Half the angle gives the sideways reach per unit of height. For 60 degrees the top corners
    // are at 40 -/+ 34.6, inside the 80 wide box; for 120 they are at 40 -/+ 103.9, so the sides
    // cross the box's edges below its top. The points are relative to the box, not to the sheet.
    const double e = std::tan(angle * 0.5 / 180 * 3.14159);
    const PointF points[] = {{float(w / 2 - e * h), 0}, {float(w / 2), float(h)}, {float(w / 2 + e * h), 0}};
    wedge.AddPolygon(points, 3);
    Label(g, u"Wedge " + std::u16string(angle == 60 ? u"60" : u"120"), x, 146, 80);
    DrawImageSupersampled(&g, picture, RECT{x, 164, x + w, 164 + h}, 3, 0, FALSE, &wedge);
    x += 100;
  }
}

void Glows(Graphics& g, Bitmap* shape) {
  Label(g, u"Text glow", 10, 236);
  const Rect glow(10, 252, 200, 60);
  DrawTextGlow(&g, glow, u"Lumet", u"Tahoma", 36, 0xFF40C0FF, 8);
  // The glow's text is laid out at (0, height / 5) with an em of size + 3, at 0.202 x 5 of the world:
  // the same text drawn there lies on top of its glow.
  constexpr double kGlowScale = 0.202 * 5;
  Font font(u"Tahoma", REAL((36 + 3) * kGlowScale), FontStyleBold, UnitPixel);
  SolidBrush white{Color(0xFFFFFFFF)};
  // For a height of 60: 60 / 5 * 0.202 = 2.424, less 0.2 is 2.224, times 5 is 11.12, rounded to
  // 11, so the text starts at y 263. The rectangle below ends 10 lower than the glow to make up
  // for that shift.
  const int top = glow.Y + int(std::lround((glow.Height / 5 * 0.202 - 0.2) * 5));
  DrawStringOnBitmap(&g, u"Lumet", RECT{glow.X, top, glow.GetRight(), glow.GetBottom() + 10}, &font, &white, nullptr,
                     nullptr);
  Label(g, u"Image glow", 230, 236);
  DrawImageGlow(&g, Rect(220, 250, 80, 80), shape, 0xFFFFB040, 6);
  DrawImageStretch(&g, shape, RECT{220, 250, 260, 290}, 1, 0, FALSE);  // the glow lies under the shape
}

void MaskAndFrame(Graphics& g, Bitmap* shape) {
  Label(g, u"Mask path", 330, 236);
  std::unique_ptr<GraphicsPath> mask(PathFromBitmapMask(shape));
  // Scales by 1.5 and then moves, so the 40 x 40 shape lands on x 330 to 390 and y 256 to 316.
  Matrix place(1.5f, 0, 0, 1.5f, 330, 256);
  mask->Transform(&place);
  SolidBrush green{Color(0xFF50D070)};
  g.FillPath(&green, mask.get());
  Label(g, u"Rounded frame", 430, 236, 150);
  std::unique_ptr<GraphicsPath> frame(RoundRectPath(POINT{430, 256}, POINT{620, 380}, 25));
  Pen pen(Color(0xE0DDDDDD), 2);
  SolidBrush fill{Color(0x803A7BD5)};
  // Filled before it is stroked, so the translucent fill does not tint the inner half of the
  // outline.
  g.FillPath(&fill, frame.get());
  g.DrawPath(&pen, frame.get());
}

}  // namespace

wgdi::Picture RenderContactSheet() {
  Bitmap sheet(kWidth, kHeight, PixelFormat32bppARGB);
  {
    // The block ends the Graphics before PictureOf reads the bitmap. The two quality modes set
    // here apply to the sections too, which do not set their own.
    Graphics g(&sheet);
    g.Clear(Color(kBackground));
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    g.SetInterpolationMode(InterpolationModeHighQualityBicubic);
    auto picture = Picture();
    auto button = Button();
    auto shape = Shape();
    FittingModes(g, picture.get());
    ThreeSlices(g, button.get());
    Looks(g, picture.get());
    Wedges(g, picture.get());
    Glows(g, shape.get());
    MaskAndFrame(g, shape.get());
  }
  return wgdi::PictureOf(sheet);
}
