// The markup value readers and FormatString on arbitrary UTF-16 text (two bytes a unit). The first
// unit chooses the split delimiters' count; the rest is the text, also used as a format with a fixed
// set of arguments. Checks: tokens hold no delimiter and are what the text holds between delimiters;
// ParseInt32 agrees with a wide reference; points and margins agree with ParseInt32 of their parts;
// six-digit colours are opaque; a format without '%' formats to itself.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "panel/Format.h"
#include "panel/Strings.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "markup_values: %s\n", what);
  std::abort();
}

// Base 10 in a wider type, then clamped: what ParseInt32 must give.
bool Reference(std::u16string_view text, std::int32_t* value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  const bool negative = i < text.size() && text[i] == u'-';
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
  long long magnitude = 0;
  const size_t first = i;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    magnitude = std::min<long long>(magnitude * 10 + (text[i] - u'0'), 1LL << 40);
  const long long signedValue = negative ? -magnitude : magnitude;
  *value = static_cast<std::int32_t>(std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, signedValue)));
  if (i == first) *value = 0;
  return i > first;
}

void CheckSplit(const std::u16string& text, const std::u16string& delimiters) {
  std::vector<std::u16string> tokens;
  SplitString(tokens, text, delimiters);
  std::u16string kept;
  for (char16_t c : text)
    if (delimiters.find(c) == std::u16string::npos) kept += c;
  std::u16string joined;
  for (const std::u16string& token : tokens) {
    if (token.empty() && !text.empty()) Fail("an empty token");
    if (token.find_first_of(delimiters) != std::u16string::npos && !delimiters.empty()) Fail("a delimiter in a token");
    joined += token;
  }
  if (joined != kept) Fail("tokens that are not the text between delimiters");
}

void CheckNumbers(const std::u16string& text) {
  std::int32_t value = 0, expected = 0;
  if (ParseInt32(text, &value) != Reference(text, &expected) || value != expected) Fail("ParseInt32 disagrees");
  std::int32_t a = 0, b = 0, l = 0, t = 0, r = 0, bottom = 0;
  ParsePoint(text, &a, &b);
  const size_t comma = text.find(u',');
  const std::int32_t second = ToInt32(comma == std::u16string::npos ? std::u16string_view(text) : std::u16string_view(text).substr(comma + 1));
  if (b != second || (comma == std::u16string::npos && a != 0)) Fail("ParsePoint disagrees with its parts");
  ParseRect(text, &l, &t, &r, &bottom);
  if (comma == std::u16string::npos && (l != 0 || t != 0 || r != 0 || bottom != value)) Fail("ParseRect of one part");
}

void CheckColor(const std::u16string& text) {
  const std::uint32_t color = ParseColor(text);
  if (text.size() == 7 && text[0] == u'#' && (color >> 24) != 0xFF) Fail("a six-digit colour that is not opaque");
}

void CheckFormat(const std::u16string& format) {
  const std::u16string wide = u"w\u00E9de";
  std::u16string out;
  FormatString(out, format.c_str(), 42, wide, 2.5, u'Z', std::int64_t{-7}, "narrow", static_cast<const void*>(&out), 7u);
  if (format.find(u'%') == std::u16string::npos && out != format.c_str()) Fail("a plain format changed");
  FormatString(out, format.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string units;
  for (size_t i = 0; i + 1 < size; i += 2) units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  const size_t delimiterCount = units.empty() ? 0 : std::min<size_t>(units[0] % 4, units.size() - 1);
  const std::u16string delimiters = units.empty() ? u"" : units.substr(1, delimiterCount);
  const std::u16string text = units.empty() ? u"" : units.substr(1 + delimiterCount);
  CheckSplit(text, delimiters);
  CheckNumbers(text);
  CheckColor(text);
  CheckFormat(text);
  return 0;
}
