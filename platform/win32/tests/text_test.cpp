/*
 * Checks conversion between UTF-8 and UTF-16, character classes, stepping and ordering, through
 * both the wtext helpers and the Win32 calls. The tests share no state beyond the thread's last
 * error, and the tables pin results for malformed input as well as for ordinary text.
 */
#include <gtest/gtest.h>

#include <string>

#include "win32/text.h"

namespace {

// A sequence cut short after a valid start becomes one U+FFFD, whereas bytes that can never form a
// character become one each. E2 82 could still have led to a character, so it gives one; A0 may
// not follow ED, so ED A0 80 gives three.
TEST(CodePages, MalformedUtf8BecomesReplacementCharacters) {
  const struct {
    const char* bytes;
    std::u16string text;
  } cases[] = {
      {"plain", u"plain"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xA7", u"\u00E9\u20AC\U0001F3A7"},
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},              // overlong: two bytes that start nothing
      {"\xE2\x82", u"\uFFFD"},                     // cut sequence: one character
      {"\xE2\x82" "A", u"\uFFFDA"},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},     // encoded surrogate
      {"\xF0\x9F\x8E", u"\uFFFD"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wtext::FromUtf8(c.bytes), c.text) << c.bytes;
    // A length of -1 includes the NUL, and a zero-sized buffer asks for the needed size: "a\xFF"
    // "b" gives three units plus one, 4.
    const int needed = MultiByteToWideChar(CP_UTF8, 0, c.bytes, -1, nullptr, 0);
    EXPECT_EQ(needed, static_cast<int>(c.text.size()) + 1) << c.bytes;
  }
}

TEST(CodePages, WideToUtf8AndBackIsLosslessExceptLoneSurrogates) {
  EXPECT_EQ(wtext::ToUtf8(u"\u00E9\U0001F3A7"), "\xC3\xA9\xF0\x9F\x8E\xA7");
  EXPECT_EQ(wtext::ToUtf8(std::u16string(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(wtext::ToUtf8(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
  // CP_ACP has to carry Chinese text and a surrogate pair unharmed too, so it cannot be a
  // single-byte code page here.
  for (UINT codePage : {CP_UTF8, CP_ACP}) {
    const char16_t* text = u"Lumet \u00C5\u4E2D\U0001F3A7";
    char narrow[32] = {};
    const int bytes = WideCharToMultiByte(codePage, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
    ASSERT_GT(bytes, 0);
    char16_t wide[32] = {};
    ASSERT_EQ(MultiByteToWideChar(codePage, 0, narrow, -1, wide, 32), static_cast<int>(std::u16string(text).size()) + 1);
    EXPECT_EQ(std::u16string(wide), text);
  }
}

TEST(CodePages, BufferRulesAndRefusals) {
  char16_t small[3];
  // Clears the last error so that the check below cannot pass on a stale value.
  SetLastError(0);
  // Four letters and the NUL need five units, and the buffer has three.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcd", -1, small, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcd", 2, small, 3), 2);  // no NUL without -1
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", -1, small, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", -1, small, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", -1, nullptr, 0, "?", nullptr), 0);  // no default char
}

TEST(CharacterClasses, AlphanumericIsFixedAndCoversOtherScripts) {
  const struct {
    char16_t c;
    BOOL alphanumeric;
  } cases[] = {
      {u'a', TRUE},      {u'Z', TRUE},      {u'7', TRUE},      {u'_', FALSE},      {u'-', FALSE},
      {u':', FALSE},     {u' ', FALSE},     {u'\0', FALSE},    {u'\u00E9', TRUE},  {u'\u0416', TRUE},
      {u'\u4E2D', TRUE}, {u'\u0661', TRUE}, {u'\u00B7', FALSE}, {u'\u3000', FALSE}, {u'\xD83C', FALSE},
  };
  // The cast prints a failing character as its code, readable even for NUL or half a surrogate
  // pair.
  for (const auto& c : cases) EXPECT_EQ(IsCharAlphaNumericW(c.c), c.alphanumeric) << static_cast<int>(c.c);
}

TEST(CharacterClasses, CharNextStepsOverPairsAndStopsAtTheEnd) {
  const char16_t text[] = u"a\U0001F3A7b";
  const char16_t* p = text;
  p = CharNextW(p);
  EXPECT_EQ(p, text + 1);
  p = CharNextW(p);
  EXPECT_EQ(p, text + 3);
  // The inner call steps over 'b' to the NUL at index 4, and the outer one must stay there.
  p = CharNextW(CharNextW(p));
  EXPECT_EQ(p, text + 4);
  EXPECT_EQ(CharNextW(p), p);
}

TEST(CharacterClasses, UpperCasedOrdinalOrder) {
  EXPECT_EQ(wtext::CompareUpper(u"abc", u"ABC"), 0);
  // Compared as "A.TXT" and "A2.TXT": '.' (0x2E) comes before '2' (0x32).
  EXPECT_LT(wtext::CompareUpper(u"A.txt", u"a2.txt"), 0);
  // Folding to lower case would reverse this, since 'b' (0x62) lies above '_' (0x5F) and 'B'
  // (0x42) below it.
  EXPECT_LT(wtext::CompareUpper(u"b", u"_"), 0);  // '_' sorts after the upper-case letters
  EXPECT_TRUE(wtext::EqualsUpper(u"\u00E9t\u00E9", u"\u00C9T\u00C9"));
  EXPECT_FALSE(wtext::EqualsUpper(u"ab", u"abc"));
}

}  // namespace
