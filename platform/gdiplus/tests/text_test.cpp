/*
 * Checks that text is measured and drawn consistently, whichever process, interface or earlier
 * drawing is involved. Helpers reduce results to values that compare exactly: a printed table of
 * boxes, the bounding box of the inked pixels, or a vector of box and pixels. The cross-process
 * check starts this same binary again, where the PrintTable test writes the table to a pipe for
 * the parent to compare. The remaining tests cover family aliases, alignment, wrapping, caret
 * positions, GDI text and the reuse of shaped strings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gdiplus/control.h"
#include "gdiplus/gdiplus.h"
#include "gdiplus/png.h"

using namespace Gdiplus;

namespace {

// Only its presence counts, not its value. RunAnotherProcess sets it for the child; without it
// PrintTable prints nothing and passes.
constexpr const char* kPrintVariable = "CORVANE_PRINT_MEASUREMENTS";

struct Sample {
  const char16_t* family;
  float size;
  INT style;
  const char16_t* text;
};
// The order matters: each entry gives one line of the table, and the pinned text in the test below
// lists them in the same order.
const Sample kSamples[] = {{u"Tahoma", 10, FontStyleRegular, u"Volume 100%"},
                           {u"Segoe UI", 9, FontStyleBold, u"Headphone \u00e9t\u00e9"},
                           {u"Arial", 12, FontStyleItalic, u"Microphone boost"},
                           {u"No Such Family", 8, FontStyleRegular, u"fallback \u2192 \u03a9"}};

// Every sample measured by this process, one line each.
std::string MeasurementTable() {
  // One pixel is enough, as the Graphics is only measured with and never drawn on.
  Bitmap b(1, 1);
  Graphics g(&b);
  std::string out;
  for (const Sample& s : kSamples) {
    Font font(s.family, s.size, s.style, UnitPoint);
    RectF box;
    // Length -1 means the text ends at its null, and a zero-sized layout sets no limit, so each
    // sample stays on one line.
    g.MeasureString(s.text, -1, &font, RectF(0, 0, 0, 0), nullptr, &box);
    char line[128];
    // Four fixed decimals set how closely two processes must agree.
    std::snprintf(line, sizeof line, "%.4f %.4f %.4f %.4f\n", box.X, box.Y, box.Width, box.Height);
    out += line;
  }
  return out;
}

// Runs PrintTable in a child and returns just the measurement lines of its output. If the pipe
// cannot be opened the result is empty, which makes the caller's comparison fail instead of
// passing unnoticed.
std::string RunAnotherProcess() {
  // The other process runs the one test whatever shard of the binary this process is.
  const std::string command = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX " + std::string(kPrintVariable) +
                              "=1 " + CORVANE_TEST_BINARY + " --gtest_filter=TextMeasurement.PrintTable 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    const std::string line = buffer;
    // The child's stdout also carries googletest's own lines, such as those starting with "[". A
    // table line starts with box.X, hence with a digit or a minus sign. It holds at most 127
    // characters, so one fgets reads it whole.
    if (!line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-')) out += line;
  }
  if (pipe != nullptr) pclose(pipe);
  return out;
}

TEST(TextMeasurement, PrintTable) {
  if (std::getenv(kPrintVariable) != nullptr) std::fputs(MeasurementTable().c_str(), stdout);
}

TEST(TextMeasurement, IsTheSameInAnotherProcessAndOnEveryMachine) {
  // The table is compared twice: with the child's, to find anything that depends on the process,
  // then with fixed text, to find differences between machines. For the first sample, 10 points at
  // 96 DPI is an em of 13.3333 pixels, so padding makes up 2 * 13.3333 / 6 = 4.4444 of the width
  // 96.3878.
  const std::string here = MeasurementTable();
  EXPECT_EQ(here, RunAnotherProcess());
  // The pinned fonts give these boxes (em/6 padding at both ends, unrounded advances, 96 DPI).
  EXPECT_EQ(
      "0.0000 0.0000 96.3878 15.5205\n"
      "0.0000 0.0000 107.1191 13.9688\n"
      "0.0000 0.0000 132.5208 17.8750\n"
      "0.0000 0.0000 68.9882 12.4160\n",
      here);
}

TEST(TextMeasurement, FamiliesResolveThroughOurAliases) {
  Bitmap b(1, 1);
  Graphics g(&b);
  // Measures one fixed phrase, so that equal widths stand for the same face having been chosen.
  auto width = [&g](const char16_t* family) {
    Font font(family, 10);
    RectF box;
    g.MeasureString(u"The quick brown fox", -1, &font, RectF(), nullptr, &box);
    return box.Width;
  };
  EXPECT_EQ(width(u"DejaVu Sans"), width(u"Tahoma"));
  EXPECT_EQ(width(u"DejaVu Sans"), width(u"MS Shell Dlg 2"));
  EXPECT_EQ(width(u"DejaVu Sans"), width(u"Unknown Face"));
  EXPECT_EQ(width(u"Liberation Sans"), width(u"Arial"));
  // Shows that the phrase does tell the two faces apart; otherwise the equalities above would
  // prove little.
  EXPECT_NE(width(u"DejaVu Sans"), width(u"Arial"));
}

// The bounding box of the pixels with some alpha; empty when none has.
RectF InkOf(Bitmap& b) {
  const auto p = wgdi::PictureOf(b);
  // The limits start inside out, so the first inked pixel sets all four. If there is none, right
  // stays -1, which marks the empty case.
  int left = p.width, top = p.height, right = -1, bottom = -1;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.At(x, y) >> 24) {
        left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
      }
  // right and bottom are the last inked column and row, hence the + 1: ink in columns 3 to 5 is 3
  // wide.
  return right < 0 ? RectF() : RectF(REAL(left), REAL(top), REAL(right - left + 1), REAL(bottom - top + 1));
}

TEST(TextLayout, TheInkLiesInsideTheMeasuredBoxForEveryAlignment) {
  // The values 0, 1 and 2 are near, center and far, used both across and down.
  for (int align = 0; align < 3; ++align) {
    Bitmap b(200, 60);
    Graphics g(&b);
    g.SetTextRenderingHint(TextRenderingHintAntiAlias);
    StringFormat format;
    format.SetAlignment(StringAlignment(align));
    format.SetLineAlignment(StringAlignment(align));
    Font font(u"Tahoma", 11, FontStyleBold);
    SolidBrush black(Color(255, 0, 0, 0));
    // The layout leaves a margin on every side of the 200x60 bitmap, so ink that strays outside
    // the box is still caught by InkOf.
    const RectF layout(10, 5, 180, 50);
    RectF box;
    g.MeasureString(u"Jumpy Quilt", -1, &font, layout, &format, &box);
    g.DrawString(u"Jumpy Quilt", -1, &font, layout, &format, &black);
    const RectF ink = InkOf(b);
    ASSERT_FALSE(ink.IsEmptyArea());
    // Ink is found in whole pixels while the box has fractions, so the box is widened to pixel
    // edges: a box starting at 70.3 allows ink in column 70.
    EXPECT_GE(ink.X, std::floor(box.X)) << align;
    EXPECT_GE(ink.Y, std::floor(box.Y)) << align;
    EXPECT_LE(ink.GetRight(), std::ceil(box.GetRight())) << align;
    EXPECT_LE(ink.GetBottom(), std::ceil(box.GetBottom())) << align;
    // The free width is shared out by alignment: a box 80 wide would start at 10, 60 or 110.
    EXPECT_NEAR(box.X, 10 + align * (180 - box.Width) / 2, 0.01) << "placed by the alignment";
  }
}

TEST(TextLayout, WrappingTrimmingAndTrailingSpaces) {
  Bitmap b(1, 1);
  Graphics g(&b);
  Font font(u"Tahoma", 10);
  const char16_t* text = u"Speaker configuration and room size";
  RectF oneLine, wrapped, noWrap, trimmed;
  g.MeasureString(text, -1, &font, RectF(0, 0, 0, 0), nullptr, &oneLine);
  StringFormat wrapping;
  g.MeasureString(text, -1, &font, RectF(0, 0, 80, 200), &wrapping, &wrapped);
  EXPECT_LE(wrapped.Width, 80.0f);
  // More than two line heights means the text broke into at least three lines.
  EXPECT_GT(wrapped.Height, 2 * oneLine.Height);
  StringFormat single(StringFormatFlagsNoWrap);
  g.MeasureString(text, -1, &font, RectF(0, 0, 80, 200), &single, &noWrap);
  EXPECT_FLOAT_EQ(oneLine.Width, noWrap.Width) << "NoWrap keeps one line, wider than the box";
  // Same format and box as before; only the trimming is new, and it is what brings the width down
  // to 80.
  single.SetTrimming(StringTrimmingEllipsisCharacter);
  INT lines = 0;
  g.MeasureString(text, -1, &font, RectF(0, 0, 80, 200), &single, &trimmed, nullptr, &lines);
  EXPECT_LE(trimmed.Width, 80.0f);
  EXPECT_EQ(1, lines);

  RectF plain, spaced, counted;
  g.MeasureString(u"Level", -1, &font, RectF(), nullptr, &plain);
  g.MeasureString(u"Level   ", -1, &font, RectF(), nullptr, &spaced);
  // Trailing blanks add nothing to the width unless the format asks for them, as the next
  // measurement does.
  EXPECT_FLOAT_EQ(plain.Width, spaced.Width);
  StringFormat trailing(StringFormatFlagsMeasureTrailingSpaces);
  g.MeasureString(u"Level   ", -1, &font, RectF(), &trailing, &counted);
  EXPECT_GT(counted.Width, plain.Width);
  RectF typographic;
  g.MeasureString(u"Level", -1, &font, RectF(), StringFormat::GenericTypographic(), &typographic);
  // The default format pads each end by em/6 and the typographic one does not, so at 10 points
  // they differ by about 4.44 pixels.
  EXPECT_NEAR(plain.Width - typographic.Width, 2 * font.PixelSize(96) / 6, 0.01) << "no padding";
}

// Caret positions come from the one layout: each prefix's measured width, the alignment's start, a
// surrogate pair as one position, and a lone surrogate like any character.
TEST(TextLayout, CaretPositionsMatchThePrefixMeasurements) {
  Bitmap b(1, 1);
  Graphics g(&b);
  Font font(u"Tahoma", 10);
  StringFormat format(StringFormat::GenericTypographic());
  // Trailing spaces must count because some prefixes, such as "Ab ", end in a blank; without the
  // flag their widths would fall short of the caret positions.
  format.SetFormatFlags(format.GetFormatFlags() | StringFormatFlagsNoWrap | StringFormatFlagsMeasureTrailingSpaces);
  const std::u16string text = u"Ab c\U0001F3A7d" + std::u16string(1, char16_t(0xD800)) + u"e ";
  std::vector<REAL> x;
  ASSERT_EQ(Ok, g.MeasureCaretPositions(text.c_str(), INT(text.size()), &font, RectF(5, 0, 300, 20), &format, &x));
  // One position before each unit and one after the last, so 11 here.
  ASSERT_EQ(x.size(), text.size() + 1);
  EXPECT_NEAR(x[0], 5, 0.01);
  for (std::size_t i = 1; i <= text.size(); ++i) {
    // A prefix of 5 units would cut the pair in half and measure a lone surrogate instead of the
    // character.
    if (i == 5) continue;  // inside the pair
    RectF box;
    g.MeasureString(text.c_str(), INT(i), &font, RectF(5, 0, 300, 20), &format, &box);
    EXPECT_NEAR(x[i], 5 + box.Width, 0.05) << i;
  }
  EXPECT_EQ(x[5], x[4]) << "both units of a pair share its start";
  EXPECT_GT(x[6], x[4]);

  for (StringAlignment align : {StringAlignmentCenter, StringAlignmentFar}) {
    format.SetAlignment(align);
    RectF whole;
    g.MeasureString(text.c_str(), INT(text.size()), &font, RectF(5, 0, 300, 20), &format, &whole);
    ASSERT_EQ(Ok, g.MeasureCaretPositions(text.c_str(), INT(text.size()), &font, RectF(5, 0, 300, 20), &format, &x));
    // With center or far alignment the first caret moves away from the layout's edge at 5, so both
    // ends are compared with the measured box.
    EXPECT_NEAR(x.front(), whole.X, 0.05) << align;
    EXPECT_NEAR(x.back(), whole.GetRight(), 0.05) << align;
  }
  // The format is still far-aligned from the last round of the loop, which puts the single
  // position at 305.
  ASSERT_EQ(Ok, g.MeasureCaretPositions(u"", 0, &font, RectF(5, 0, 300, 20), &format, &x));
  ASSERT_EQ(x.size(), 1u);
  EXPECT_NEAR(x[0], 5 + 300, 0.05) << "an empty far-aligned text starts at the far edge";
  EXPECT_EQ(InvalidParameter, g.MeasureCaretPositions(u"a", 1, &font, RectF(), &format, nullptr));
}

TEST(TextLayout, GdiTextUsesTheSameLayout) {
  HDC dc = GetDC(nullptr);
  LOGFONTW lf{};
  // A negative height asks for an em of 13 pixels rather than a cell of 13, matching the UnitPixel
  // font made below.
  lf.lfHeight = -13;
  const std::u16string face = u"Tahoma";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE extent{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"Balance", 7, &extent));
  RECT r{0, 0, 0, 0};
  // DT_CALCRECT draws nothing; it writes the text's extent into r.
  DrawTextW(dc, u"Balance", -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(extent.cx, r.right);
  Bitmap b(1, 1);
  Graphics g(&b);
  Font same(u"Tahoma", 13, FontStyleRegular, UnitPixel);
  RectF box;
  g.MeasureString(u"Balance", -1, &same, RectF(), StringFormat::GenericTypographic(), &box);
  // GDI extents are whole pixels, so the fractional width is rounded up. The typographic format is
  // needed because GDI adds no em/6 padding.
  EXPECT_EQ(static_cast<LONG>(std::ceil(box.Width)), extent.cx);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
  EXPECT_GE(tm.tmHeight, 13);
  // The font must be out of the DC before it is deleted.
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
}

}  // namespace

namespace {

// What one string draws and measures in a box: the box, then every pixel.
std::vector<std::uint32_t> Rendering(const char16_t* text, const char16_t* family, INT style, float size,
                                     const RectF& layout, INT flags, StringTrimming trimming, StringAlignment align) {
  Bitmap b(220, 90);
  Graphics g(&b);
  g.SetTextRenderingHint(TextRenderingHintAntiAlias);
  StringFormat format(flags);
  format.SetTrimming(trimming);
  format.SetAlignment(align);
  Font font(family, size, style);
  SolidBrush black(Color(255, 0, 0, 0));
  RectF box;
  g.MeasureString(text, -1, &font, layout, &format, &box);
  g.DrawString(text, -1, &font, layout, &format, &black);
  // The box goes first, in 1/64 pixel (5.5 becomes 352), so a change in measurement counts even
  // where the pixels agree.
  std::vector<std::uint32_t> out{static_cast<std::uint32_t>(box.X * 64), static_cast<std::uint32_t>(box.Y * 64),
                                 static_cast<std::uint32_t>(box.Width * 64), static_cast<std::uint32_t>(box.Height * 64)};
  const auto p = wgdi::PictureOf(b);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) out.push_back(p.At(x, y));
  return out;
}

}  // namespace

// A string drawn again is drawn as the first time, and a change of anything that shapes it (text,
// family, weight, decoration, size, width, wrapping, trimming, its height when trimmed, alignment,
// trailing blanks) is never mistaken for a string drawn before.
TEST(TextLayout, EveryChangeOfAStringOrItsShapingIsDrawnAfresh) {
  const char16_t* text = u"Speaker configuration and room size";
  // moved has the size of wide and differs only in position, so it wraps alike but must be drawn
  // elsewhere.
  const RectF wide(5, 5, 200, 80), narrow(5, 5, 120, 80), moved(9, 7, 200, 80);
  const RectF tall(5, 5, 80, 80), low(5, 5, 80, 35);  // four lines, all of them or two
  const auto none = StringTrimmingNone;
  const auto near = StringAlignmentNear;
  // Rows are meant to be near neighbours: most differ from an earlier row in a single property,
  // such as tall and low in height alone, or the last two in the trailing-blanks flag alone.
  const struct {
    const char16_t* text;
    const char16_t* family;
    INT style;
    float size;
    RectF layout;
    INT flags;
    StringTrimming trimming;
    StringAlignment align;
  } cases[] = {
      {text, u"Tahoma", FontStyleRegular, 10, wide, 0, none, near},
      {u"Speaker configuration and room", u"Tahoma", FontStyleRegular, 10, wide, 0, none, near},
      {text, u"Arial", FontStyleRegular, 10, wide, 0, none, near},
      {text, u"Tahoma", FontStyleBold, 10, wide, 0, none, near},
      {text, u"Tahoma", FontStyleUnderline, 10, wide, 0, none, near},
      {text, u"Tahoma", FontStyleRegular, 11, wide, 0, none, near},
      {text, u"Tahoma", FontStyleRegular, 10, moved, 0, none, near},
      {text, u"Tahoma", FontStyleRegular, 10, narrow, 0, none, near},
      {text, u"Tahoma", FontStyleRegular, 10, narrow, StringFormatFlagsNoWrap, none, near},
      {text, u"Tahoma", FontStyleRegular, 10, narrow, StringFormatFlagsNoWrap, StringTrimmingEllipsisCharacter, near},
      {text, u"Tahoma", FontStyleRegular, 10, narrow, StringFormatFlagsNoWrap, StringTrimmingEllipsisPath, near},
      {text, u"Tahoma", FontStyleRegular, 10, tall, 0, StringTrimmingEllipsisCharacter, near},
      {text, u"Tahoma", FontStyleRegular, 10, low, 0, StringTrimmingEllipsisCharacter, near},
      {text, u"Tahoma", FontStyleRegular, 10, narrow, 0, none, StringAlignmentCenter},
      {u"Room size   ", u"Tahoma", FontStyleRegular, 10, narrow, 0, none, StringAlignmentFar},
      {u"Room size   ", u"Tahoma", FontStyleRegular, 10, narrow, StringFormatFlagsMeasureTrailingSpaces, none,
       StringAlignmentFar},
  };
  std::vector<std::vector<std::uint32_t>> fresh;
  for (const auto& c : cases) {
    // Forgetting before each case keeps its reference picture from depending on the cases before
    // it.
    wgdi::ForgetShapedTexts();
    fresh.push_back(Rendering(c.text, c.family, c.style, c.size, c.layout, c.flags, c.trimming, c.align));
  }
  // Nothing is forgotten in these passes, so each case meets what its neighbours left behind. The
  // second pass repeats them all once every case has been drawn.
  for (int pass = 0; pass < 2; ++pass) {  // shaped, then kept
    for (size_t i = 0; i < std::size(cases); ++i) {
      const auto& c = cases[i];
      EXPECT_EQ(Rendering(c.text, c.family, c.style, c.size, c.layout, c.flags, c.trimming, c.align), fresh[i])
          << i << " in pass " << pass;
    }
  }
  // All 120 pairs of the 16 references must differ; if two looked the same, mistaking one for the
  // other would go unnoticed above.
  for (size_t i = 0; i < std::size(cases); ++i)
    for (size_t j = 0; j < i; ++j) EXPECT_NE(fresh[i], fresh[j]) << i << " draws as " << j;
}
