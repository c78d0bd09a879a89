/*
 * Converts between UTF-8 and UTF-16, and classifies, steps over, upper-cases and compares UTF-16
 * units. Bytes go through Decode and wide text through wtext::ToUtf8; both build the whole result
 * first, and Deliver then applies the caller's buffer size. Ill-formed input becomes U+FFFD in
 * both directions, unless MB_ERR_INVALID_CHARS asks MultiByteToWideChar to fail. Classes and case
 * come from one fixed locale, so the process's own locale setting does not change them.
 */
#include "win32/text.h"

#include <locale>

#include "handles.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The classes of one fixed locale; the classic locale when C.UTF-8 is missing (only ASCII then).
const std::locale& FixedLocale() {
  // The lambda runs once, and the locale is not deleted, so references to it stay valid through
  // exit.
  static const std::locale* locale = [] {
    try {
      return new std::locale("C.UTF-8");
    } catch (const std::runtime_error&) {
      return new std::locale(std::locale::classic());
    }
  }();
  return *locale;
}

// The byte ranges of a well-formed sequence's second byte, by lead byte; the rest are 80..BF.
struct Lead {
  int trailing;
  unsigned char low, high;
};

// The narrowed second-byte ranges refuse overlong forms (E0, F0), surrogates (ED) and values above
// U+10FFFF (F4). Stray trailing bytes, C0, C1 and F5 upwards cannot lead and give -1.
Lead LeadOf(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return {1, 0x80, 0xBF};
  if (c == 0xE0) return {2, 0xA0, 0xBF};
  if (c == 0xED) return {2, 0x80, 0x9F};
  if (c >= 0xE1 && c <= 0xEF) return {2, 0x80, 0xBF};
  if (c == 0xF0) return {3, 0x90, 0xBF};
  if (c >= 0xF1 && c <= 0xF3) return {3, 0x80, 0xBF};
  if (c == 0xF4) return {3, 0x80, 0x8F};
  return {-1, 0, 0};
}

void AppendCodePoint(std::u16string* out, char32_t cp) {
  if (cp < 0x10000) {
    out->push_back(static_cast<char16_t>(cp));
    return;
  }
  // U+1F600 less 0x10000 is 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200,
  // give DE00.
  cp -= 0x10000;
  out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
  out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

// Decodes; each malformed stretch (the longest prefix of a valid sequence) becomes U+FFFD.
std::u16string Decode(std::string_view bytes, bool* malformed) {
  std::u16string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    const Lead lead = LeadOf(c);
    // Keeps the payload bits of the lead byte: the mask is 0x1F for one trailing byte, 0x0F for
    // two and 0x07 for three.
    char32_t cp = lead.trailing > 0 ? (c & (0x3Fu >> lead.trailing)) : 0;
    size_t j = i + 1;
    int taken = 0;
    for (; lead.trailing > 0 && taken < lead.trailing && j < bytes.size(); ++taken, ++j) {
      const auto b = static_cast<unsigned char>(bytes[j]);
      const unsigned char low = taken == 0 ? lead.low : 0x80;
      const unsigned char high = taken == 0 ? lead.high : 0xBF;
      if (b < low || b > high) break;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (lead.trailing <= 0 || taken != lead.trailing) {
      *malformed = true;
      out.push_back(kReplacement);
      // Resumes at the byte that broke the sequence, so that it is decoded in its own right: E2 82
      // 41 gives U+FFFD and then "A".
      i = lead.trailing <= 0 ? i + 1 : j;
      continue;
    }
    AppendCodePoint(&out, cp);
    i = j;
  }
  return out;
}

void AppendUtf8(std::string* out, char32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Both code pages are converted as UTF-8.
bool KnownCodePage(UINT codePage) { return codePage == CP_ACP || codePage == CP_UTF8; }

// Copies a converted text into the caller's buffer with the Windows size rules.
template <typename Char, typename Text>
int Deliver(const Text& text, Char* destination, int destinationLength) {
  const auto needed = static_cast<int>(text.size());
  // A length of zero asks for the size, and nothing is written.
  if (destinationLength == 0) return needed;
  // Tested before the copy, so a buffer that is too small is left untouched.
  if (needed > destinationLength) return winternal::Fail(ERROR_INSUFFICIENT_BUFFER, 0);
  for (int i = 0; i < needed; ++i) destination[i] = static_cast<Char>(text[static_cast<size_t>(i)]);
  return needed;
}

// A source length of -1 means "up to the terminator"; zero and other negative lengths are refused.
// A null destination passes only together with length zero, the size query.
template <typename Char>
bool ValidArguments(const Char* source, int sourceLength, const void* destination, int destinationLength) {
  return source != nullptr && sourceLength >= -1 && sourceLength != 0 && destinationLength >= 0 &&
         (destinationLength == 0 || destination != nullptr);
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR destination,
                        int destinationLength) {
  if (!KnownCodePage(codePage) || !ValidArguments(source, sourceLength, destination, destinationLength))
    return winternal::Fail(ERROR_INVALID_PARAMETER, 0);
  // With -1 the terminator belongs to the input and is converted and counted, so "ab" gives 3.
  // With an explicit length no terminator is added.
  const std::string_view bytes =
      sourceLength == -1 ? std::string_view(source, std::char_traits<char>::length(source) + 1)
                         : std::string_view(source, static_cast<size_t>(sourceLength));
  bool malformed = false;
  const std::u16string text = Decode(bytes, &malformed);
  if (malformed && (flags & MB_ERR_INVALID_CHARS) != 0) return winternal::Fail(ERROR_NO_UNICODE_TRANSLATION, 0);
  return Deliver(text, destination, destinationLength);
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR source, int sourceLength, LPSTR destination,
                        int destinationLength, LPCSTR defaultChar, BOOL* usedDefaultChar) {
  // As on Windows, UTF-8 takes no default character.
  if (!KnownCodePage(codePage) || !ValidArguments(source, sourceLength, destination, destinationLength) ||
      defaultChar != nullptr || usedDefaultChar != nullptr)
    return winternal::Fail(ERROR_INVALID_PARAMETER, 0);
  const std::u16string_view text =
      sourceLength == -1 ? std::u16string_view(source, std::char_traits<char16_t>::length(source) + 1)
                         : std::u16string_view(source, static_cast<size_t>(sourceLength));
  return Deliver(wtext::ToUtf8(text), destination, destinationLength);
}

BOOL IsCharAlphaNumericW(WCHAR c) {
  if (c < 0x80) return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  if (IsHighSurrogate(c) || IsLowSurrogate(c)) return FALSE;
  return std::isalnum(static_cast<wchar_t>(c), FixedLocale()) ? TRUE : FALSE;
}

LPWSTR CharNextW(LPCWSTR text) {
  // Stays on the terminator, so a loop cannot step past the end of the text.
  if (*text == 0) return const_cast<LPWSTR>(text);
  // text[1] can be read here because text[0] is not the terminator.
  if (IsHighSurrogate(text[0]) && IsLowSurrogate(text[1])) return const_cast<LPWSTR>(text + 2);
  return const_cast<LPWSTR>(text + 1);
}

namespace wtext {

std::u16string FromUtf8(std::string_view bytes) {
  bool malformed = false;
  return Decode(bytes, &malformed);
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // The reverse of AppendCodePoint: for D83D DE00, 0x3D shifted by ten is 0xF400, and adding
      // 0x200 and 0x10000 gives U+1F600.
      AppendUtf8(&out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      AppendUtf8(&out, kReplacement);
    } else {
      AppendUtf8(&out, c);
    }
  }
  return out;
}

char16_t Upper(char16_t c) {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
  if (IsHighSurrogate(c) || IsLowSurrogate(c)) return c;
  const wchar_t upper = std::toupper(static_cast<wchar_t>(c), FixedLocale());
  // An upper case that does not fit one unit is not used, and the character stays as it was.
  return upper >= 0 && upper <= 0xFFFF ? static_cast<char16_t>(upper) : c;
}

// Works unit by unit, so the length stays the same and surrogate pairs pass through unchanged.
std::u16string Upper(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = Upper(c);
  return out;
}

// Orders by the upper-cased unit values, not by a language's sorting rules. When one text is a
// prefix of the other, the shorter comes first.
int CompareUpper(std::u16string_view a, std::u16string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = Upper(a[i]);
    const char16_t y = Upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualsUpper(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && CompareUpper(a, b) == 0;
}

}  // namespace wtext
