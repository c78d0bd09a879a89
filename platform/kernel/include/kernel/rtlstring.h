#pragma once
// Counted-string helpers: comparisons of UTF-16 strings (case-insensitive in the simple upper-case
// mapping of the Basic Multilingual Plane's Latin, Greek and Cyrillic letters), ANSI strings and the
// conversion from UTF-16 to the ANSI code page (Windows-1252: one byte per UTF-16 code unit, '?' for
// what it cannot show), and freeing strings the system allocated.

#include "kernel/ntdef.h"

struct ANSI_STRING {
  USHORT Length;  // bytes, without a terminating NUL
  USHORT MaximumLength;
  CHAR* Buffer;
};
using PANSI_STRING = ANSI_STRING*;
using PCANSI_STRING = const ANSI_STRING*;

WCHAR RtlUpcaseUnicodeChar(WCHAR c);
BOOLEAN RtlEqualUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN caseInsensitive);
// <0, 0 or >0 as `a` sorts before, with or after `b` (code unit order, after upper-casing when asked).
LONG RtlCompareUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN caseInsensitive);
// TRUE when `prefix` begins `text`.
BOOLEAN RtlPrefixUnicodeString(PCUNICODE_STRING prefix, PCUNICODE_STRING text, BOOLEAN caseInsensitive);

void RtlInitAnsiString(PANSI_STRING destination, const CHAR* source);
// Bytes the ANSI form of `source` needs, with its terminating NUL.
ULONG RtlUnicodeStringToAnsiSize(PCUNICODE_STRING source);
// With `allocate`, the buffer comes from paged pool (free it with RtlFreeAnsiString); otherwise it
// must hold the text and a NUL (else STATUS_BUFFER_OVERFLOW, with as much as fits copied). The
// result is NUL-terminated. A source longer than an ANSI_STRING can count: STATUS_INVALID_PARAMETER_2.
NTSTATUS RtlUnicodeStringToAnsiString(PANSI_STRING destination, PCUNICODE_STRING source, BOOLEAN allocate);
void RtlFreeAnsiString(PANSI_STRING string);
// Frees a string the system allocated (IoRegisterDeviceInterface's link); safe on an empty one.
void RtlFreeUnicodeString(PUNICODE_STRING string);
