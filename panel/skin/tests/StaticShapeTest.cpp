// The static label (stretch modes, sizing, border lines, text) and the shape (fills, gradients,
// outlines, degenerate sizes).

#include <cmath>
#include <functional>

#include "ControlFixture.h"
#include "skin/SkinShape.h"
#include "skin/SkinStatic.h"

namespace {

// Builds static labels and shapes in a test window through lists of setters, then checks either
// the state they report or the pixels of a captured frame. The fixtures' helpers place a control
// and return a pointer that the test goes on to change or probe. Pixel checks need Show() first
// and take coordinates relative to the control, while size and text checks read the object
// directly. The tests of gradient stops and blank reasons work on bare shape objects that are
// never added to a window.
class StaticTest : public ControlTest {
 protected:
  // The position and size setters come first and `more` is appended, so a test can add content or
  // override a default. A width or height of 0 leaves that side to be sized from the content.
  CxSkinStatic* Label(int left, int top, int width, int height,
                      const std::vector<uitest::SkinWindow::Setter<CxSkinStatic>>& more = {}) {
    std::vector<uitest::SkinWindow::Setter<CxSkinStatic>> setters = {
        [=](CxSkinStatic& x) { x.SetLeft(left); }, [=](CxSkinStatic& x) { x.SetTop(top); },
        [=](CxSkinStatic& x) { x.SetWidth(width); }, [=](CxSkinStatic& x) { x.SetHeight(height); }};
    setters.insert(setters.end(), more.begin(), more.end());
    return window->Add<CxSkinStatic>(nullptr, 1, setters);
  }
  // The rows of the control that hold a pixel other than the dialog's background.
  int InkRows(CxSkinStatic* s) {
    RECT r;
    s->GetRectInRoot(&r);
    // One capture for the whole scan: a capture per pixel makes the scan quadratic in the area.
    const wgdi::Picture frame = uitest::CaptureFrame(window->dialog->m_hWnd);
    // Counts rows, not pixels: the first pixel that differs from the background by more than the
    // tolerance of 16 ends the row. A wrapped text therefore scores higher than a single line
    // however wide that line is.
    int rows = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (!Near(uitest::Straight(frame.At(x, y)), testskin::kDialogBackground, 16)) {
          ++rows;
          break;
        }
    return rows;
  }
};

// The scales follow from 90/60 = 1.5 across and 90/30 = 3 down. Mode 0 uses both, mode 1 keeps 60
// x 30 at the top left, mode 2 takes the smaller for both axes and centres the 45-pixel height
// between about rows 22 and 67, and mode 3 takes the larger, giving 180 x 90 with 45 pixels cut
// off at either side. In mode 3 the block's columns 12..60 thus land at -33..15, which is why the
// probe sits at column 4.
TEST_F(StaticTest, ContentImageFollowsEachStretchMode) {
  // The mark image is 60 x 30 with a light block at (4..19, 4..14); each static is 90 x 90.
  struct Probe {
    POINT at;
    std::uint32_t colour;
  };
  struct Case {
    int mode;
    std::vector<Probe> probes;
  };
  const std::vector<Case> cases = {
      {0, {{{15, 25}, testskin::kMarkColour}, {{70, 70}, testskin::kMark}}},                         // fill: 1.5 x 3
      {1, {{{10, 8}, testskin::kMarkColour}, {{30, 20}, testskin::kMark}, {{30, 60}, testskin::kDialogBackground}}},
      {2, {{{15, 35}, testskin::kMarkColour}, {{60, 55}, testskin::kMark}, {{45, 10}, testskin::kDialogBackground},
           {{45, 80}, testskin::kDialogBackground}}},                                                 // uniform: 90 x 45
      {3, {{{4, 25}, testskin::kMarkColour}, {{60, 60}, testskin::kMark}}},                          // uniform to fill
  };
  std::vector<CxSkinStatic*> labels;
  for (const Case& c : cases) {
    // Three labels to a row, 100 pixels apart, so that the 90-pixel squares never overlap: the
    // fourth goes to (10, 105).
    const int left = 10 + 100 * (static_cast<int>(labels.size()) % 3);
    const int top = 10 + 95 * (static_cast<int>(labels.size()) / 3);
    labels.push_back(Label(left, top, 90, 90, {[&](CxSkinStatic& s) { s.SetContentImage(Skin(testskin::kMarkFile)); },
                                               [&](CxSkinStatic& s) { s.SetStretchMode(c.mode); }}));
  }
  Show();
  for (size_t i = 0; i < cases.size(); ++i)
    for (const Probe& p : cases[i].probes)
      EXPECT_TRUE(Near(ColourAt(labels[i], p.at), p.colour, 6))
          << "mode " << cases[i].mode << " at " << p.at.x << "," << p.at.y << ": " << std::hex << ColourAt(labels[i], p.at);
}

// A missing size is filled in per side. The image label takes the 48 x 32 of its picture and does
// not count as auto-sized; the text label takes its measured text and does; the third keeps its
// width of 40 and takes only the height from the text.
TEST_F(StaticTest, CreateSizesToTheImageOrTheText) {
  auto* image = Label(10, 10, 0, 0, {[&](CxSkinStatic& s) { s.SetContentImage(Skin(testskin::kStaticImageFile)); }});
  auto* text = Label(10, 60, 0, 0, {[](CxSkinStatic& s) { s.SetText(u"Bass"); }});
  auto* sized = Label(10, 100, 40, 0, {[](CxSkinStatic& s) { s.SetText(u"Treble"); }});
  RECT r;
  image->GetRect(&r);
  EXPECT_EQ(r.right - r.left, 48);
  EXPECT_EQ(r.bottom - r.top, 32);
  EXPECT_FALSE(image->m_bAutoSize);
  const SIZE measured = text->m_sizeText;
  text->GetRect(&r);
  EXPECT_EQ(r.right - r.left, measured.cx);
  EXPECT_EQ(r.bottom - r.top, measured.cy);
  EXPECT_TRUE(text->m_bAutoSize);
  sized->GetRect(&r);
  EXPECT_EQ(r.right - r.left, 40) << "a given width stays";
  EXPECT_EQ(r.bottom - r.top, sized->m_sizeText.cy);
}

TEST_F(StaticTest, BorderLinesNeedExactlyFourParts) {
  auto* s = Label(40, 40, 60, 30, {[](CxSkinStatic& x) { x.SetBackground(0xFF000000); }});
  s->SetBorderLineColor(0xFFFFFFFF);
  // The parts are per side, with part 0 the left line and part 1 the top one, as the two pixels
  // probed below show.
  s->SetBorderLine(u"1,0,1,0");
  Show();
  EXPECT_TRUE(s->HasBorderSide(0) && s->HasBorderSide(2));
  EXPECT_FALSE(s->HasBorderSide(1) || s->HasBorderSide(3));
  // The background is black, so a blue channel above 0x40 can only come from the white line, even
  // where its edge is blended.
  EXPECT_GT(ColourAt(s, {0, 15}) & 0xFF, 0x40u) << "the left line";
  EXPECT_EQ(ColourAt(s, {30, 0}), 0xFF000000u) << "no top line";
  // Two parts are refused as a whole: the earlier string and its sides stay in force.
  s->SetBorderLine(u"1,0");
  EXPECT_EQ(s->BorderLine(), u"1,0,1,0");
  // Splitting drops the empty piece and leaves 0, 1, 0, 0, so only side 1 is on, while
  // BorderLine() still returns the string as it was given.
  s->SetBorderLine(u"0,,1,0,0");  // a doubled comma gives no empty part: four parts
  EXPECT_EQ(s->BorderLine(), u"0,,1,0,0");
  EXPECT_TRUE(s->HasBorderSide(1));
  EXPECT_FALSE(s->HasBorderSide(0));
}

TEST_F(StaticTest, SettingTheSameTextDoesNotRedrawAndWrappingUsesMoreRows) {
  // The value 0 is the one that wraps. The other label has the same text and width but no wrapping
  // set, and stays on fewer rows.
  auto* wrapped = Label(10, 10, 70, 80, {[](CxSkinStatic& s) { s.SetText(u"Virtual surround headphone"); },
                                         [](CxSkinStatic& s) { s.SetTextWrapping(0); }});
  auto* single = Label(100, 10, 70, 80, {[](CxSkinStatic& s) { s.SetText(u"Virtual surround headphone"); }});
  Show();
  EXPECT_GT(InkRows(wrapped), InkRows(single) + 10);
  PresentCounter presents;
  // Installed after Show(), so the first paint is not counted. The presenter is a local object, so
  // it must be taken out again before the test returns, or later presents would call a dead
  // object.
  wwin::SetPresenter(&presents);
  single->SetText(u"Virtual surround headphone");
  EXPECT_EQ(presents.count, 0);
  wwin::SetPresenter(nullptr);
  CxSkinCtrl* copy = single->Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Text(), single->Text());
  // The clone is detached from the dialog before the test deletes it, so that the dialog keeps no
  // pointer to a freed control.
  window->dialog->RemoveChild(copy);
  delete copy;
}

class ShapeTest : public ControlTest {
 protected:
  // Sets no gradient stops or points. A test that asks for kFillGradient adds its stops on the
  // returned shape before Show().
  CxSkinShape* Shape(int left, int top, int width, int height, int type, int fill, Gdiplus::ARGB colour) {
    return window->Add<CxSkinShape>(nullptr, 1, {[=](CxSkinShape& s) { s.SetLeft(left); }, [=](CxSkinShape& s) { s.SetTop(top); },
                                                 [=](CxSkinShape& s) { s.SetWidth(width); }, [=](CxSkinShape& s) { s.SetHeight(height); },
                                                 [=](CxSkinShape& s) { s.SetShapeType(type); }, [=](CxSkinShape& s) { s.SetFillType(fill); },
                                                 [=](CxSkinShape& s) { s.SetSolidColor(colour); }});
  }
  static std::vector<double> Offsets(const CxSkinShape* s) {
    std::vector<double> out;
    for (const auto& stop : s->Stops()) out.push_back(stop->m_dOffset);
    return out;
  }
};

TEST_F(ShapeTest, StopsOnlyGrowAndTheCentreMovesThreeOfThemWithinRange) {
  CxSkinShape shape;
  EXPECT_TRUE(shape.AddGradientStop(0.0, 0xFFFF0000));
  EXPECT_TRUE(shape.AddGradientStop(0.5, 0xFF00FF00));
  EXPECT_TRUE(shape.AddGradientStop(1.0, 0xFF0000FF));
  // Offsets have to rise: after 1.0, both 0.5 and 0.3 are refused. NaN needs a check of its own,
  // since it compares false with any number and would slip past a plain "smaller than the last"
  // test.
  EXPECT_FALSE(shape.AddGradientStop(0.5, 0));
  EXPECT_FALSE(shape.AddGradientStop(0.3, 0));
  EXPECT_FALSE(shape.AddGradientStop(std::nan(""), 0));
  // The centre is first held within 0..1, then the outer stops are put 0.4 to either side and held
  // there too. So 0.2 gives -0.2 -> 0, 0.2 and 0.6, and 7 becomes 1 and gives 0.6, 1 and 1.4 -> 1.
  // NaN counts as 0.
  const std::vector<std::pair<double, std::vector<double>>> centres = {
      {0.2, {0.0, 0.2, 0.6}}, {0.9, {0.5, 0.9, 1.0}}, {0.5, {0.1, 0.5, 0.9}},
      {-3, {0.0, 0.0, 0.4}},  {7, {0.6, 1.0, 1.0}},   {std::nan(""), {0.0, 0.0, 0.4}},
  };
  // One shape goes through the whole list, so a result must depend on the new position alone. The
  // 7 that follows the collapsed 0, 0, 0.4 still gets its full spread back.
  for (const auto& [position, expected] : centres) {
    shape.SetGradientCenter(position);
    const std::vector<double> got = Offsets(&shape);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], expected[i], 1e-9) << position;
  }
  // With two stops there is no middle one to move, so setting a centre leaves the offsets as they
  // were.
  CxSkinShape two;
  two.AddGradientStop(0.1, 0);
  two.AddGradientStop(0.2, 0);
  two.SetGradientCenter(0.5);
  EXPECT_EQ(Offsets(&two), (std::vector<double>{0.1, 0.2}));
}

TEST_F(ShapeTest, GradientRunsAlongTheAxisItsPointsChoose) {
  // The solid colour passed is 0, fully transparent, so whatever shows comes from the stops.
  auto* vertical = Shape(10, 10, 100, 50, kShapeRectangle, kFillGradient, 0);
  vertical->SetGradientStartPoint(0.5, 0);
  vertical->SetGradientEndPoint(0.5, 1);
  auto* horizontal = Shape(130, 10, 100, 50, kShapeRectangle, kFillGradient, 0);
  horizontal->SetGradientStartPoint(0, 0.5);
  horizontal->SetGradientEndPoint(1, 0.5);
  for (CxSkinShape* s : {vertical, horizontal}) {
    s->AddGradientStop(0.0, 0xFFFF0000);
    s->AddGradientStop(1.0, 0xFF0000FF);
  }
  Show();
  EXPECT_TRUE(vertical->IsVerticalGradient());
  EXPECT_FALSE(horizontal->IsVerticalGradient());
  const auto red = [](std::uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); };
  // Row 2 of 50 lies about 4 percent along the axis, where red is still near 245; row 45 lies
  // about 90 percent along, where it has dropped to roughly 25. The limits of 220 and 40 leave
  // room for rounding.
  EXPECT_GT(red(ColourAt(vertical, {49, 2})), 220);
  EXPECT_LT(red(ColourAt(vertical, {49, 45})), 40);
  EXPECT_NEAR(red(ColourAt(vertical, {5, 24})), red(ColourAt(vertical, {90, 24})), 2) << "constant across";
  EXPECT_GT(red(ColourAt(horizontal, {2, 24})), 220);
  EXPECT_LT(red(ColourAt(horizontal, {95, 24})), 40);
}

TEST_F(ShapeTest, FillsOutlinesAndTheDefaultShape) {
  auto* none = Shape(10, 10, 40, 40, kShapeRectangle, kFillSolid, 0);  // the default colour is transparent
  auto* ellipse = Shape(60, 10, 40, 40, kShapeEllipse, kFillSolid, 0xFFE8B341);
  auto* triangle = Shape(110, 10, 40, 20, kShapeTriangle, kFillOutline, 0xFFFFFFFF);
  auto* solidTriangle = Shape(160, 10, 40, 20, kShapeTriangle, kFillSolid, 0xFF35A265);
  Show();
  EXPECT_EQ(CentreColour(none), testskin::kDialogBackground);
  EXPECT_EQ(ColourAt(ellipse, {19, 19}), 0xFFE8B341u);
  EXPECT_EQ(ColourAt(ellipse, {1, 1}), testskin::kDialogBackground);
  // The outline runs through (19, 0), (38, 18), (0, 18); its inside stays empty.
  EXPECT_GT(ColourAt(triangle, {19, 1}) & 0xFF, 0x60u);
  EXPECT_GT(ColourAt(triangle, {19, 18}) & 0xFF, 0x60u);
  EXPECT_EQ(ColourAt(triangle, {19, 12}), testskin::kDialogBackground);
  EXPECT_EQ(ColourAt(solidTriangle, {19, 12}), 0xFF35A265u);
  // At row 3 the triangle is only about 6 pixels wide around column 19, so (3, 3) lies outside it
  // although it is inside the control.
  EXPECT_EQ(ColourAt(solidTriangle, {3, 3}), testskin::kDialogBackground);
}

TEST(ShapeBlank, ShapesThatCanDrawNothingSayWhy) {
  struct Case {
    int width, height, fill;
    Gdiplus::ARGB colour;
    int stops;
    ShapeBlank expected;
  };
  // A shape loses two pixels in either direction before anything is drawn: 440 x 2 leaves a height
  // of 0, 3 x 3 leaves one pixel. A gradient ignores the solid colour, so 442 x 4 with colour 0
  // still draws, while one stop is too few even with an opaque colour. For the other fills an
  // alpha of 1 is already enough.
  const Case cases[] = {
      {440, 2, kFillGradient, 0, 3, ShapeBlank::NoArea},  // a 2-pixel line: nothing inside the border
      {1, 108, kFillSolid, 0xFF34424F, 0, ShapeBlank::NoArea},
      {3, 3, kFillSolid, 0xFF34424F, 0, ShapeBlank::None},  // one pixel
      {442, 4, kFillGradient, 0, 3, ShapeBlank::None},
      {40, 40, kFillGradient, 0xFF34424F, 1, ShapeBlank::TooFewStops},
      {40, 40, kFillSolid, 0, 0, ShapeBlank::Transparent},  // the default colour
      {40, 40, kFillOutline, 0x00FFFFFF, 0, ShapeBlank::Transparent},
      {40, 40, kFillOutline, 0x01FFFFFF, 0, ShapeBlank::None},
  };
  for (const Case& c : cases) {
    CxSkinShape shape;
    shape.SetWidth(c.width);
    shape.SetHeight(c.height);
    shape.SetFillType(c.fill);
    shape.SetSolidColor(c.colour);
    // Offsets 0, 1, 2 rise with the index, because a falling offset would be refused and leave
    // fewer stops than the row asks for.
    for (int i = 0; i < c.stops; ++i) shape.AddGradientStop(i, 0xFF1FA393);
    EXPECT_EQ(shape.WhyBlank(), c.expected) << c.width << "x" << c.height << " fill " << c.fill;
  }
}

TEST_F(ShapeTest, DegenerateSizesAndCollapsedStopsDrawNothing) {
  std::vector<CxSkinShape*> shapes;
  // None of these sizes has anything left inside the border: 2 x 30 has no width, 30 x 2 no
  // height, and -5 is negative from the start.
  const SIZE sizes[] = {{0, 0}, {1, 1}, {2, 2}, {2, 30}, {30, 2}, {-5, 10}};
  for (const SIZE& size : sizes)
    for (int fill : {kFillOutline, kFillSolid, kFillGradient})
      for (int type : {kShapeRectangle, kShapeEllipse, kShapeTriangle}) {
        // The whole set of 54 shapes lies at one point in opaque magenta with valid stops. A
        // single probe at (101, 101) thus catches any of them that paints.
        CxSkinShape* s = Shape(100, 100, size.cx, size.cy, type, fill, 0xFFFF00FF);
        s->AddGradientStop(0, 0xFFFF00FF);
        s->AddGradientStop(0.5, 0xFFFF00FF);
        s->AddGradientStop(1, 0xFFFF00FF);
        shapes.push_back(s);
      }
  auto* collapsed = Shape(10, 10, 50, 50, kShapeRectangle, kFillGradient, 0);
  collapsed->AddGradientStop(0, 0xFFFF00FF);
  collapsed->AddGradientStop(0.5, 0xFFFF00FF);
  collapsed->AddGradientStop(1, 0xFFFF00FF);
  collapsed->SetGradientCenter(-2);  // 0, 0, 0.4: the first band is empty
  Show();
  EXPECT_EQ(ColourAt(window->dialog, {101, 101}), testskin::kDialogBackground);
  // Row 40 of 50 is about 0.8 along, past the last stop at 0.4, and is left unpainted instead of
  // taking the last colour. Row 5 is about 0.1 along and falls in the band between the second and
  // third stops.
  EXPECT_EQ(ColourAt(collapsed, {20, 40}), testskin::kDialogBackground) << "past the last stop";
  EXPECT_EQ(ColourAt(collapsed, {20, 5}), 0xFFFF00FFu);
}

}  // namespace
