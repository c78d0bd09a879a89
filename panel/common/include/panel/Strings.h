#pragma once
// Small string and value helpers of the control panel: narrow conversions, ASCII upper-casing, the
// one integer and the one decimal reader, and the readers of colour, pair, margin and token-list attribute values.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win32/types.h"

// The text in the code page as a new NUL-terminated array; null for a null or empty text or when the
// conversion fails.
std::unique_ptr<char[]> WideToNarrow(const char16_t* text, UINT codePage);
std::unique_ptr<char[]> WideToAnsi(const char16_t* text);

// 'a' to 'z' become 'A' to 'Z'; every other character stays.
void MakeUpperAscii(std::u16string& text);

// Every integer the panel reads: leading white space, an optional sign, the base-10 digits up to the
// first other character; a value beyond the 32-bit limits saturates at that limit. False (value 0)
// when there are no digits. `consumed` gets the units read (0 when there are no digits).
bool ParseInt32(std::u16string_view text, std::int32_t* value, std::size_t* consumed = nullptr);
// The value, 0 when there are no digits.
std::int32_t ToInt32(std::u16string_view text);
// A decimal real as the C library reads one: leading white space, a sign, digits, a fraction and an
// exponent, up to the first other character ("nan" and "inf" included); 0 when there are no digits, an
// infinity of the sign when the value is beyond the range of a double.
double ParseDecimal(std::u16string_view text);

// A markup colour as 0xAARRGGBB: "#RRGGBB", "#AARRGGBB" or a colour name; opaque white otherwise.
std::uint32_t ParseColor(std::u16string_view text);
// "a,b": (a, b); "b": (0, b).
void ParsePoint(std::u16string_view text, std::int32_t* first, std::int32_t* second);
// "l,t,r,b"; fewer parts fill left, top, right in order and the last part is always bottom.
void ParseRect(std::u16string_view text, std::int32_t* left, std::int32_t* top, std::int32_t* right,
               std::int32_t* bottom);
// The tokens between delimiter characters; runs of delimiters give no empty token, and only an empty
// text gives one empty token.
void SplitString(std::vector<std::u16string>& out, std::u16string_view text, std::u16string_view delimiters);
