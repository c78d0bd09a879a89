/*
 * Checks FormatString against literal UTF-16 results: a table of formats with the text each must
 * give, and a list of calls that must give an empty string. The rows go through the helper F,
 * which formats into a string that already holds text, so both lists also prove that old content
 * is replaced or cleared. The rows are all evaluated before their loop compares the first one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "panel/Format.h"
#include "win32/text.h"

namespace {

template <typename... Args>
std::u16string F(const char16_t* format, const Args&... args) {
  // Starts non-empty so that appending to the output, or failing without clearing it, shows up in
  // the comparison.
  std::u16string out = u"previous content";
  return FormatString(out, format, args...);
}

TEST(FormatString, ConversionsAsInC) {
  const std::u16string wide = u"w\u00E9de";
  // Length modifiers cut the argument down: 70000 as %hd is 70000 - 65536 = 4464, and 300 as %hhu
  // is 300 - 256 = 44. Precision applies before width, so %5.1s turns "abc" into "a" and then pads
  // it to five places.
  const struct {
    std::u16string actual;
    std::u16string expected;
  } rows[] = {
      {F(u"%s%s", u"Main\\", std::u16string(u"Btn.png")), u"Main\\Btn.png"},
      {F(u"Fail to load profile file( %s )", u"C:\\a.xml"), u"Fail to load profile file( C:\\a.xml )"},
      {F(u"%d|%5d|%-5d|%05d|%+d|% d", 42, 42, 42, -42, 5, 5), u"42|   42|42   |-0042|+5| 5"},
      {F(u"%x %X %#x %#X %o %#o", 255, 255u, 255, 255, 8, 8), u"ff FF 0xff 0XFF 10 010"},
      {F(u"%u %d", -1, 4294967295u), u"4294967295 -1"},
      {F(u"%.3d|%.0d|%8.3d", 7, 0, -7), u"007||    -007"},
      {F(u"%lld %I64u %zd", INT64_MIN, UINT64_MAX, std::size_t{9}), u"-9223372036854775808 18446744073709551615 9"},
      {F(u"%hd %hhu %ld", 70000, 300, 12), u"4464 44 12"},
      {F(u"%c%c%3c", u'Z', 0x41, u'\u00E9'), u"ZA  \u00E9"},
      {F(u"%.2f|%.2f|%e|%g|%6.1f", 3.14159, -0.0, 1500.0, 0.0001, 2.25f), u"3.14|-0.00|1.500000e+03|0.0001|   2.2"},
      {F(u"%5.1s|%-4s|%.0s|%ls", u"abc", u"ab", u"gone", wide), u"    a|ab  ||w\u00E9de"},
      {F(u"%hs %S %s", "narrow", "also", static_cast<const char16_t*>(nullptr)), u"narrow also (null)"},
      {F(u"%*d|%-*d|%.*s", 4, 7, 3, 7, 2, u"abc"), u"   7|7  |ab"},
      {F(u"100%% %s", u"sure"), u"100% sure"},
      {F(u"%p", reinterpret_cast<void*>(0xBEEF)), u"000000000000BEEF"},
      {F(u"no conversions"), u"no conversions"},
      {F(u"extra arguments are ignored", 1, 2), u"extra arguments are ignored"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.actual, row.expected) << wtext::ToUtf8(row.expected);
  std::u16string folder = u"C:\\Lumet\\";
  // The argument has to be read before the output is overwritten; clearing the output first would
  // leave only "Skin\".
  EXPECT_EQ(FormatString(folder, u"%sSkin\\", folder), u"C:\\Lumet\\Skin\\");  // the output as an argument
}

// A failure leaves no partial text: "%d %d" with one argument gives "", not "1 ". The argument's
// type decides, not its value, so a 64-bit 1 is refused for %d although it would fit.
TEST(FormatString, TypeMismatchesAndFailuresLeaveTheOutputEmpty) {
  const std::u16string failures[] = {
      F(nullptr),
      F(u"%d", u"text"),
      F(u"%s", 5),
      F(u"%s", "narrow where UTF-16 is expected"),
      F(u"%d %d", 1),
      F(u"%f", 1),
      F(u"%d", 2.5),
      F(u"%d", std::int64_t{1}),  // 64 bits need "ll"
      F(u"%c", 1.0),
      F(u"%p", 3),
      F(u"%n", 1),
      F(u"%q", 1),
      F(u"ends in %"),
      F(u"%99999d", 1),
      F(u"%.70000s", u"x"),
      F(u"%*d", 1.0, 5),
  };
  for (const std::u16string& out : failures) EXPECT_EQ(out, u"");
}

}  // namespace
