/*
 * Converts, reads and splits the short texts that carry attribute values. Bad input gives a
 * default instead of an error: numbers fall back to 0 and colours to opaque white. Point and
 * rectangle parts all go through ToInt32 and so through ParseInt32, which makes white space, signs
 * and saturation work alike in them. Nothing is kept between calls.
 */
#include "panel/Strings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "win32/text.h"

namespace {

constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFF;
constexpr std::uint32_t kOpaqueAlpha = 0xFF;

struct NamedColor {
  std::u16string_view name;
  std::uint32_t value;
};

// Names are matched exactly, including case: "Red" is found, "red" ends as opaque white.
constexpr std::array<NamedColor, 17> kColors = {{
    {u"White", 0xFFFFFFFF},  {u"Black", 0xFF000000},  {u"Red", 0xFFFF0000},     {u"Green", 0xFF008000},
    {u"Blue", 0xFF0000FF},   {u"Yellow", 0xFFFFFF00}, {u"Cyan", 0xFF00FFFF},    {u"Gray", 0xFF808080},
    {u"Silver", 0xFFC0C0C0}, {u"Purple", 0xFF800080}, {u"Maroon", 0xFF800000},  {u"Fuchsia", 0xFFFF00FF},
    {u"Lime", 0xFF00FF00},   {u"Olive", 0xFF808000},  {u"Navy", 0xFF000080},    {u"Teal", 0xFF008080},
    {u"LightGray", 0xFFD3D3D3},
}};

// The range from tab to carriage return also covers line feed, vertical tab and form feed.
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Base 16 up to the first other character; 0 when there is none.
std::uint32_t ReadHex(std::u16string_view text) {
  std::uint32_t value = 0;
  for (char16_t c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) break;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

// Reads the part before the next comma into `value` when there is a comma; false when there is none.
bool TakePart(std::u16string_view* text, std::int32_t* value) {
  // Without a comma both `text` and `value` stay as they were, so the caller can still read the
  // last part from `text`. An empty part reads as 0.
  const size_t comma = text->find(u',');
  if (comma == std::u16string_view::npos) return false;
  *value = ToInt32(text->substr(0, comma));
  text->remove_prefix(comma + 1);
  return true;
}

}  // namespace

std::unique_ptr<char[]> WideToNarrow(const char16_t* text, UINT codePage) {
  if (text == nullptr || *text == 0) return nullptr;
  // A length of -1 makes the count include the terminator: "ab" needs 3 bytes in a single-byte
  // code page, and the array gets 4.
  const int needed = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return nullptr;
  auto bytes = std::make_unique<char[]>(static_cast<size_t>(needed) + 1);
  // A count that differs from the measured one is treated as failure, and the array is freed on
  // return.
  if (WideCharToMultiByte(codePage, 0, text, -1, bytes.get(), needed, nullptr, nullptr) != needed) return nullptr;
  bytes[static_cast<size_t>(needed)] = 0;
  return bytes;
}

std::unique_ptr<char[]> WideToAnsi(const char16_t* text) { return WideToNarrow(text, CP_ACP); }

void MakeUpperAscii(std::u16string& text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
}

bool ParseInt32(std::u16string_view text, std::int32_t* value, std::size_t* consumed) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  const bool negative = i < text.size() && text[i] == u'-';
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
  const size_t firstDigit = i;
  // Accumulated as a negative number so that the lowest value fits; saturates at either limit.
  constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
  std::int64_t result = 0;
  // Stopping one below the lowest value keeps the product within 64 bits however many digits
  // follow, while the loop still consumes them all. "2147483648" is negated to one above the
  // maximum and clamped to 2147483647.
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    result = std::max<std::int64_t>(result * 10 - (text[i] - u'0'), kLow - 1);
  // A sign alone is no number: "-" gives false, value 0 and nothing consumed, whereas "12px" gives
  // 12 with 2 units consumed.
  const bool digits = i > firstDigit;
  if (!negative) result = -result;
  *value = digits ? static_cast<std::int32_t>(std::clamp<std::int64_t>(result, kLow, kHigh)) : 0;
  if (consumed != nullptr) *consumed = digits ? i : 0;
  return digits;
}

std::int32_t ToInt32(std::u16string_view text) {
  std::int32_t value = 0;
  // The result can be ignored because the value is already set to 0 when there are no digits.
  ParseInt32(text, &value);
  return value;
}

double ParseDecimal(std::u16string_view text) {
  constexpr std::size_t kMaxChars = 64;
  std::size_t at = text.find_first_not_of(u" \t\n\v\f\r");
  if (at == std::u16string_view::npos) return 0;
  char narrow[kMaxChars + 1] = {};
  std::size_t length = 0;
  // from_chars accepts neither leading white space nor a plus sign, so both are skipped
  // beforehand.
  if (text[at] == u'+') ++at;
  // Copying ends at the first non-ASCII unit, so each cast keeps its character.
  for (; at < text.size() && length < kMaxChars && text[at] < 0x80; ++at) narrow[length++] = static_cast<char>(text[at]);
  double value = 0;
  const auto [end, error] = std::from_chars(narrow, narrow + length, value);
  if (error == std::errc::result_out_of_range) return narrow[0] == '-' ? -HUGE_VAL : HUGE_VAL;
  // If nothing was read, `end` is still at the start.
  return end == narrow ? 0 : value;
}

std::uint32_t ParseColor(std::u16string_view text) {
  if (text.empty()) return kOpaqueWhite;
  // The lengths include the '#'. "#FF0000" gets full alpha and becomes 0xFFFF0000; "#80FF0000"
  // brings its own 0x80. Any other length goes on to the name search and ends as white.
  if (text[0] == u'#' && (text.size() == 7 || text.size() == 9)) {
    const std::u16string_view hex = text.substr(1);
    const std::uint32_t alpha = hex.size() == 8 ? ReadHex(hex.substr(0, 2)) : kOpaqueAlpha;
    // Reading stops at the first unit that is not a hex digit, so "#12G456" gives 0xFF000012.
    const std::uint32_t rgb = ReadHex(hex.size() == 8 ? hex.substr(2) : hex);
    return ((alpha & 0xFF) << 24) | (rgb & 0xFFFFFF);
  }
  for (const NamedColor& color : kColors)
    if (color.name == text) return color.value;
  return kOpaqueWhite;
}

void ParsePoint(std::u16string_view text, std::int32_t* first, std::int32_t* second) {
  *first = 0;
  // With no comma the first value keeps its 0 and the whole text is the second. In "1,2,3" the
  // second is 2, as reading stops at the next comma.
  TakePart(&text, first);
  *second = ToInt32(text);
}

void ParseRect(std::u16string_view text, std::int32_t* left, std::int32_t* top, std::int32_t* right,
               std::int32_t* bottom) {
  *left = *top = *right = 0;
  // Each part taken shortens `text`, and what remains is the bottom: "1,2" gives left 1 and bottom
  // 2, with top and right left at 0.
  for (std::int32_t* part : {left, top, right})
    if (!TakePart(&text, part)) break;
  *bottom = ToInt32(text);
}

void SplitString(std::vector<std::u16string>& out, std::u16string_view text, std::u16string_view delimiters) {
  // Cleared before `text` is read, so `text` must not point into one of the strings in `out`.
  out.clear();
  size_t position = 0;
  for (;;) {
    const size_t delimiter = text.find_first_of(delimiters, position);
    // Equal positions mean the text begins with a delimiter, which gives no token. For an empty
    // text the search returns npos, which differs from 0, so one empty token is added. ",a,,b,"
    // split at commas gives "a" and "b".
    if (delimiter != position) out.emplace_back(text.substr(position, delimiter - position));
    if (delimiter == std::u16string_view::npos) return;
    position = text.find_first_not_of(delimiters, delimiter);
    if (position == std::u16string_view::npos) return;
  }
}
