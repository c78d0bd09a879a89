#pragma once
// Code pages and character classes. Two code pages exist: CP_UTF8 and CP_ACP, which is UTF-8 too, so
// a round trip through the ANSI code page is lossless. Invalid input never fails a conversion: a
// malformed UTF-8 sequence (its longest valid prefix) and a lone surrogate each become U+FFFD.
// Character classes come from one fixed C.UTF-8 locale object, never from the global locale, so
// they are the same on every machine and in every thread.

#include <string>
#include <string_view>

#include "win32/types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;

// Both as on Windows: a length of -1 takes the text up to and with its NUL; a destination size of 0
// asks for the needed count. FALSE/0 with ERROR_INSUFFICIENT_BUFFER when the destination is too
// small, ERROR_INVALID_PARAMETER for another code page or bad arguments. MB_ERR_INVALID_CHARS makes
// MultiByteToWideChar refuse malformed input (ERROR_NO_UNICODE_TRANSLATION) instead of replacing it.
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR destination,
                        int destinationLength);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength, LPSTR destination,
                        int destinationLength, LPCSTR defaultChar, BOOL* usedDefaultChar);

// ASCII letters and digits, and the letters and digits of other scripts (Basic Multilingual Plane).
BOOL IsCharAlphaNumericW(WCHAR c);
// The next character: past a surrogate pair as one; stays on the terminating NUL.
LPWSTR CharNextW(LPCWSTR text);

namespace wtext {

std::u16string FromUtf8(std::string_view bytes);
std::string ToUtf8(std::u16string_view text);
// Simple upper-case mapping of one UTF-16 unit (the Windows file-name rule); surrogates unchanged.
char16_t Upper(char16_t c);
std::u16string Upper(std::u16string_view text);
// Ordinal comparison of the upper-cased texts: <0, 0, >0.
int CompareUpper(std::u16string_view a, std::u16string_view b);
bool EqualsUpper(std::u16string_view a, std::u16string_view b);

}  // namespace wtext
