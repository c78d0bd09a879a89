/*
 * Runs the text helpers over tables of inputs and exact results: narrowing, ASCII upper-casing,
 * number and colour parsing, comma-separated pairs and rectangles, and splitting. Malformed and
 * empty inputs have rows of their own, because callers depend on the fallback values these give.
 * The loops that pass output variables preload them with values no row expects, so an output left
 * unwritten fails.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "panel/Strings.h"
#include "win32/text.h"

namespace {

// Empty and null text both give a null pointer, so the result must be tested before use. Code page
// 1252 gives null even for a plain "x", while WideToAnsi writes UTF-8: U+00C4 becomes the two
// bytes C3 84.
TEST(NarrowText, NullForEmptyAndLosslessOtherwise) {
  EXPECT_EQ(WideToAnsi(u""), nullptr);
  EXPECT_EQ(WideToAnsi(nullptr), nullptr);
  EXPECT_EQ(WideToNarrow(u"x", 1252), nullptr);
  const auto bytes = WideToAnsi(u"C:\\Daten\\\u00C4");
  ASSERT_NE(bytes, nullptr);
  EXPECT_STREQ(bytes.get(), "C:\\Daten\\\xC3\x84");
}

// U+00E4 has an upper-case form of its own but must stay as it is.
TEST(UpperAscii, OnlyTheAsciiLettersChange) {
  std::u16string text = u"xyz-q9 \u00E4";
  MakeUpperAscii(text);
  EXPECT_EQ(text, u"XYZ-Q9 \u00E4");
}

// White space and one sign may come before the digits, and reading stops at the first other
// character, so "12abc" is 12. Without a digit the result is false and the value is still set, to
// 0. Overflow counts as success: 2147483648 gives true and INT_MAX, so the result alone does not
// reveal it.
TEST(Integers, OneReaderSaturatingAtTheLimits) {
  const struct {
    std::u16string text;
    bool digits;
    std::int32_t value;
  } cases[] = {
      {u"12", true, 12},
      {u"  \t\n-7x", true, -7},
      {u"+3", true, 3},
      {u"12abc", true, 12},
      {u"1 2", true, 1},
      {u"0012", true, 12},
      {u"2147483647", true, INT_MAX},
      {u"2147483648", true, INT_MAX},
      {u"-2147483648", true, INT_MIN},
      {u"-2147483649", true, INT_MIN},
      {u"99999999999999999999999999", true, INT_MAX},
      {u"abc", false, 0},
      {u"", false, 0},
      {u"-", false, 0},
      {u"+ 5", false, 0},
      {u"\u0661", false, 0},  // digits of other scripts are not base-10 digits here
  };
  for (const auto& c : cases) {
    std::int32_t value = -99;
    EXPECT_EQ(ParseInt32(c.text, &value), c.digits) << wtext::ToUtf8(c.text);
    EXPECT_EQ(value, c.value) << wtext::ToUtf8(c.text);
  }
  size_t consumed = 0;
  std::int32_t value = 0;
  ParseInt32(u" -12px", &value, &consumed);
  // The count runs from the start of the text, with the space and the sign included: " -12" is 4,
  // which leaves "px" to the caller.
  EXPECT_EQ(consumed, 4u);
}

TEST(Decimals, ReadAsTheCLibraryReadsThem) {
  const struct {
    std::u16string text;
    double value;
  } cases[] = {
      {u"0.500000", 0.5}, {u"  -1.25e2x", -125}, {u"+3", 3},   {u"12ab", 12},
      {u"abc", 0},        {u"", 0},              {u"-", 0},    {u"1e400", HUGE_VAL},
      {u"-1e400", -HUGE_VAL},
  };
  // Exact comparison works because the finite values here have exact binary forms. Not-a-number
  // cannot be a row, as it never equals itself.
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.value) << wtext::ToUtf8(c.text);
  // Not-a-number and infinities read as the C library reads them: callers that need a finite value check.
  EXPECT_TRUE(std::isnan(ParseDecimal(u"nan")));
  EXPECT_TRUE(std::isinf(ParseDecimal(u"inf")));
}

// Six digits get alpha FF, eight bring their own. Unknown names and wrong lengths give opaque
// white, so that result does not prove the text was valid. Bad digits in a text of the right
// length do not refuse it: in "#8G112233" the pair "8G" counts as 08.
TEST(Colors, HexFormsAndNames) {
  const struct {
    const char16_t* text;
    std::uint32_t color;
  } cases[] = {
      {u"#80FF0000", 0x80FF0000}, {u"#00FF00", 0xFF00FF00}, {u"#12345", 0xFFFFFFFF}, {u"red", 0xFFFFFFFF},
      {u"#GGGGGG", 0xFF000000},   {u"#8G112233", 0x08112233}, {u"#abcdef", 0xFFABCDEF}, {u"", 0xFFFFFFFF},
      {u"LightGray", 0xFFD3D3D3}, {u"Teal", 0xFF008080},      {u"Green", 0xFF008000}, {u" Black", 0xFFFFFFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseColor(c.text), c.color) << wtext::ToUtf8(c.text);
}

// The last number goes to the last field and the ones before it fill from the front, so "5,7" as a
// rectangle is left 5 and bottom 7, with 0 between. Numbers beyond the field count are dropped:
// "1,2,3,4,5" ends with bottom 4.
TEST(PairsAndMargins, CommaSeparatedIntegers) {
  const struct {
    const char16_t* text;
    std::int32_t point[2];
    std::int32_t rect[4];
  } cases[] = {
      {u"5,7", {5, 7}, {5, 0, 0, 7}},
      {u"7", {0, 7}, {0, 0, 0, 7}},
      {u"1,2,3", {1, 2}, {1, 2, 0, 3}},
      {u"1,2,3,4", {1, 2}, {1, 2, 3, 4}},
      {u"1,2,3,4,5", {1, 2}, {1, 2, 3, 4}},
      {u" -3 , x", {-3, 0}, {-3, 0, 0, 0}},
      {u"", {0, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    std::int32_t a = 9, b = 9, l = 9, t = 9, r = 9, bottom = 9;
    ParsePoint(c.text, &a, &b);
    ParseRect(c.text, &l, &t, &r, &bottom);
    EXPECT_EQ((std::vector<std::int32_t>{a, b}), (std::vector<std::int32_t>{c.point[0], c.point[1]})) << wtext::ToUtf8(c.text);
    EXPECT_EQ((std::vector<std::int32_t>{l, t, r, bottom}),
              (std::vector<std::int32_t>{c.rect[0], c.rect[1], c.rect[2], c.rect[3]}))
        << wtext::ToUtf8(c.text);
  }
}

// Each character of the delimiter text separates on its own, and empty tokens are dropped, so
// ",,," gives no token at all. Empty input is the exception and gives one empty token.
TEST(Split, TokensBetweenDelimiters) {
  const struct {
    const char16_t* text;
    const char16_t* delimiters;
    std::vector<std::u16string> tokens;
  } cases[] = {
      {u",a,,b,", u",", {u"a", u"b"}},
      {u",,,", u",", {}},
      {u"", u",", {u""}},
      {u"a b;c", u" ;", {u"a", u"b", u"c"}},
      {u"whole", u"", {u"whole"}},
      {u"x", u",", {u"x"}},
  };
  for (const auto& c : cases) {
    std::vector<std::u16string> tokens{u"stale"};
    SplitString(tokens, c.text, c.delimiters);
    EXPECT_EQ(tokens, c.tokens) << wtext::ToUtf8(c.text);
  }
}

}  // namespace
