#pragma once
// Bounded UTF-16 string functions of the kernel's safe-string family. Counts are in characters
// (Cch) or bytes (Cb); results always end in a zero when the buffer holds at least one character.

#include "kernel/ntdef.h"

constexpr SIZE_T NTSTRSAFE_MAX_CCH = 2147483647;

// STATUS_BUFFER_OVERFLOW when truncated (the buffer then holds the truncated text).
NTSTATUS RtlStringCchPrintfW(WCHAR* destination, SIZE_T cchDestination, const WCHAR* format, ...);
NTSTATUS RtlStringCbPrintfW(WCHAR* destination, SIZE_T cbDestination, const WCHAR* format, ...);
NTSTATUS RtlStringCchCopyW(WCHAR* destination, SIZE_T cchDestination, const WCHAR* source);
// Length without the terminating zero; STATUS_INVALID_PARAMETER when no zero within the maximum.
NTSTATUS RtlStringCchLengthW(const WCHAR* text, SIZE_T cchMax, SIZE_T* cchLength);
NTSTATUS RtlStringCbLengthW(const WCHAR* text, SIZE_T cbMax, SIZE_T* cbLength);
// Narrow printf in the same dialect, for names built from narrow text.
NTSTATUS RtlStringCchPrintfA(char* destination, SIZE_T cchDestination, const char* format, ...);
