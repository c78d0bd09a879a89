/*
 * Checks the counted-string routines of the kernel layer: comparing UNICODE_STRINGs and converting
 * them to one-byte ANSI strings. Counted lays a descriptor over a std::u16string without copying
 * it, so the text has to outlive each call that reads the descriptor. The two tables run one row
 * per rule, and the other conversion tests vary where the output buffer comes from: the caller, or
 * an allocation that is made to fail.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/kernel.h"

namespace {

// Length counts bytes, not characters, and leaves out the terminator: u"ab" gives 4. The text must
// stay below 32768 units, since the cast to USHORT would wrap beyond that.
UNICODE_STRING Counted(const std::u16string& text) {
  UNICODE_STRING s;
  s.Buffer = const_cast<WCHAR*>(text.data());
  s.Length = static_cast<USHORT>(text.size() * sizeof(WCHAR));
  s.MaximumLength = s.Length;
  return s;
}

TEST(UnicodeCompare, CaseFoldingAndLengthDecideEquality) {
  struct Case {
    std::u16string a, b;
    bool insensitive;
    bool equal;
  } cases[] = {
      {u"\\DVASIOPrivateInterface", u"\\dvasioprivateinterface", true, true},
      {u"\\DVASIOPrivateInterface", u"\\dvasioprivateinterface", false, false},
      {u"\\DVASIOPrivateInterface", u"\\DVASIOPrivateInterfac", true, false},  // a prefix is not equal
      {u"\u00C4rger", u"\u00E4RGER", true, true},                              // Latin-1 letters fold
      {u"\u0100\u0139", u"\u0101\u013A", true, true},                          // Latin Extended-A pairs
      {u"\u00DF", u"SS", true, false},                                         // no multi-letter folding
      {u"\u00F7", u"\u00D7", true, false},                                     // division sign is no letter
      {u"\u0430\u0451", u"\u0410\u0401", true, true},                          // Cyrillic
      {u"", u"", true, true},
  };
  for (const Case& c : cases) {
    UNICODE_STRING a = Counted(c.a);
    UNICODE_STRING b = Counted(c.b);
    EXPECT_EQ(RtlEqualUnicodeString(&a, &b, c.insensitive) != FALSE, c.equal)
        << std::string(c.a.begin(), c.a.end()) << " / " << std::string(c.b.begin(), c.b.end());
    // Comparison and equality must agree on every row, with the same folding flag.
    EXPECT_EQ(RtlCompareUnicodeString(&a, &b, c.insensitive) == 0, c.equal);
  }
  // With case folded, the first two letters match, so length alone makes the 4-byte string sort
  // before the 6-byte one.
  const std::u16string ab = u"ab";
  const std::u16string abc = u"ABc";
  UNICODE_STRING shorter = Counted(ab);
  UNICODE_STRING longer = Counted(abc);
  EXPECT_LT(RtlCompareUnicodeString(&shorter, &longer, TRUE), 0);
  EXPECT_TRUE(RtlPrefixUnicodeString(&shorter, &longer, TRUE));
  EXPECT_FALSE(RtlPrefixUnicodeString(&longer, &shorter, TRUE));
}

TEST(AnsiConversion, OneBytePerCodeUnitInWindows1252) {
  struct Case {
    std::u16string text;
    std::string ansi;
  } cases[] = {
      {u"Headset 7.1", "Headset 7.1"},
      {u"\u20AC\u2122\u0178", "\x80\x99\x9F"},  // the 0x80-0x9F block
      {u"caf\u00E9 \u00FF", "caf\xE9 \xFF"},
      {u"\u0101\u4E2D", "??"},                    // outside the code page
      {u"\U0001F3A7", "??"},                      // each half of a surrogate pair
      {u"", ""},
  };
  for (const Case& c : cases) {
    UNICODE_STRING source = Counted(c.text);
    ANSI_STRING ansi{};
    // The size includes the terminator: 12 for the 11 characters of "Headset 7.1", and 1 for the
    // empty string.
    EXPECT_EQ(RtlUnicodeStringToAnsiSize(&source), c.ansi.size() + 1);
    // TRUE makes the routine allocate the buffer. This is an ASSERT because the next lines read
    // through that buffer.
    ASSERT_EQ(RtlUnicodeStringToAnsiString(&ansi, &source, TRUE), STATUS_SUCCESS);
    EXPECT_EQ(std::string(ansi.Buffer, ansi.Length), c.ansi);
    EXPECT_EQ(ansi.Buffer[ansi.Length], 0);
    RtlFreeAnsiString(&ansi);
    EXPECT_EQ(ansi.Buffer, nullptr);
  }
}

TEST(AnsiConversion, ACallersBufferThatIsTooSmallGetsWhatFitsTerminated) {
  const std::u16string text = u"Headset";
  UNICODE_STRING source = Counted(text);
  char buffer[5];
  std::memset(buffer, 'x', sizeof(buffer));
  // MaximumLength 4 leaves room for three letters and the terminator, hence "Hea". The fifth byte
  // of the array lies outside it and serves as a guard.
  ANSI_STRING ansi{0, 4, buffer};  // one byte short of the text alone
  EXPECT_EQ(RtlUnicodeStringToAnsiString(&ansi, &source, FALSE), STATUS_BUFFER_OVERFLOW);
  EXPECT_STREQ(buffer, "Hea");
  EXPECT_EQ(buffer[4], 'x') << "nothing written past MaximumLength";
  // Seven letters and the terminator fill the eight bytes exactly.
  char exact[8];
  ANSI_STRING fits{0, 8, exact};
  EXPECT_EQ(RtlUnicodeStringToAnsiString(&fits, &source, FALSE), STATUS_SUCCESS);
  EXPECT_STREQ(exact, "Headset");
}

TEST(AnsiConversion, AnAllocationFailureIsReported) {
  const std::u16string text = u"Headset";
  UNICODE_STRING source = Counted(text);
  ANSI_STRING ansi{};
  kpool::FailNthAllocation(1);
  EXPECT_EQ(RtlUnicodeStringToAnsiString(&ansi, &source, TRUE), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(ansi.Buffer, nullptr);
}

}  // namespace
