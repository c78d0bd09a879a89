/*
 * Compares, case-folds and converts counted strings, whose Length is in bytes and leaves out the
 * terminator. Comparison goes one UTF-16 unit at a time with no locale or surrogate handling; the
 * equality and prefix tests both end in RtlCompareUnicodeString, which folds through
 * RtlUpcaseUnicodeChar. Conversion to ANSI turns each unit into one byte. Buffers allocated here
 * carry one pool tag, and the free routines hand the same tag back, so pass them only strings that
 * own such a buffer.
 */
#include "kernel/rtlstring.h"

#include <algorithm>
#include <cstring>

#include "kernel/pool.h"

namespace {

constexpr ULONG kStringTag = MakeTag("Strg");
constexpr CHAR kUnmappable = '?';

// Windows-1252 bytes 0x80-0x9F and the UTF-16 code units they stand for (0 where the byte is unused).
constexpr WCHAR kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                   0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// ASCII and 0xA0-0xFF keep their value; the rest are looked up, so 0x20AC at index 0 gives 0x80.
// Units 0x80-0x9F are not in the table and become '?'.
CHAR ToAnsi(WCHAR c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<CHAR>(c);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == c && c != 0) return static_cast<CHAR>(0x80 + i);
  return kUnmappable;
}

WCHAR Fold(WCHAR c, BOOLEAN caseInsensitive) { return caseInsensitive ? RtlUpcaseUnicodeChar(c) : c; }

USHORT Units(PCUNICODE_STRING s) { return static_cast<USHORT>(s->Length / sizeof(WCHAR)); }

}  // namespace

WCHAR RtlUpcaseUnicodeChar(WCHAR c) {
  if (c >= u'a' && c <= u'z') return static_cast<WCHAR>(c - 0x20);
  if (c < 0xE0) return c;
  // 0xF7 is the division sign; subtracting 0x20 would turn it into the multiplication sign 0xD7.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<WCHAR>(c - 0x20);  // Latin-1 letters
  if (c == 0xFF) return 0x178;
  // 0x131 and 0x149 are odd but have no capital one below, so the pair rule would turn them into
  // 0x130 and 0x148.
  if (c >= 0x100 && c <= 0x17F && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
    // Latin Extended-A pairs: upper at even code points up to U+0137, odd ones from U+0139 to U+0148
    // and U+0179 onwards, even ones again from U+014A to U+0177.
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || c >= 0x179;
    const bool isLower = oddUpper ? (c % 2 == 0) : (c % 2 == 1);
    return isLower ? static_cast<WCHAR>(c - 1) : c;
  }
  // Final sigma 0x3C2 stays as it is, since 0x3A2 is not a letter.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<WCHAR>(c - 0x20);  // Greek
  if (c >= 0x430 && c <= 0x44F) return static_cast<WCHAR>(c - 0x20);               // Cyrillic
  if (c >= 0x450 && c <= 0x45F) return static_cast<WCHAR>(c - 0x50);
  return c;
}

LONG RtlCompareUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN caseInsensitive) {
  const USHORT na = Units(a);
  const USHORT nb = Units(b);
  const USHORT n = std::min(na, nb);
  for (USHORT i = 0; i < n; ++i) {
    const WCHAR ca = Fold(a->Buffer[i], caseInsensitive);
    const WCHAR cb = Fold(b->Buffer[i], caseInsensitive);
    if (ca != cb) return static_cast<LONG>(ca) - static_cast<LONG>(cb);
  }
  // When the common part is equal the shorter string sorts first: lengths 2 and 3 give -1.
  return static_cast<LONG>(na) - static_cast<LONG>(nb);
}

BOOLEAN RtlEqualUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN caseInsensitive) {
  return a->Length == b->Length && RtlCompareUnicodeString(a, b, caseInsensitive) == 0 ? TRUE : FALSE;
}

BOOLEAN RtlPrefixUnicodeString(PCUNICODE_STRING prefix, PCUNICODE_STRING text, BOOLEAN caseInsensitive) {
  if (prefix->Length > text->Length) return FALSE;
  // Only the descriptor is copied, so shortening head leaves the caller's string unchanged. An
  // empty prefix matches every text.
  UNICODE_STRING head = *text;
  head.Length = prefix->Length;
  return RtlEqualUnicodeString(prefix, &head, caseInsensitive);
}

// Points at source without copying it, so source must outlive the string, which must not go to
// RtlFreeAnsiString.
void RtlInitAnsiString(PANSI_STRING destination, const CHAR* source) {
  const SIZE_T length = source != nullptr ? std::strlen(source) : 0;
  destination->Length = static_cast<USHORT>(length);
  destination->MaximumLength = source != nullptr ? static_cast<USHORT>(length + 1) : 0;
  destination->Buffer = const_cast<CHAR*>(source);
}

ULONG RtlUnicodeStringToAnsiSize(PCUNICODE_STRING source) { return Units(source) + 1U; }

NTSTATUS RtlUnicodeStringToAnsiString(PANSI_STRING destination, PCUNICODE_STRING source, BOOLEAN allocate) {
  const ULONG needed = RtlUnicodeStringToAnsiSize(source);
  if (needed > 0xFFFF) return static_cast<NTSTATUS>(0xC00000F0);  // STATUS_INVALID_PARAMETER_2
  if (allocate) {
    destination->Buffer = static_cast<CHAR*>(ExAllocatePoolWithTag(PagedPool, needed, kStringTag));
    if (destination->Buffer == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    destination->MaximumLength = static_cast<USHORT>(needed);
  }
  NTSTATUS status = STATUS_SUCCESS;
  ULONG count = needed - 1;
  // A caller's buffer that is too small gets a cut but terminated string: 5 units into a
  // MaximumLength of 4 store 3 bytes and the zero.
  if (destination->MaximumLength < needed) {
    if (destination->MaximumLength == 0) return STATUS_BUFFER_OVERFLOW;
    count = destination->MaximumLength - 1U;
    status = STATUS_BUFFER_OVERFLOW;
  }
  for (ULONG i = 0; i < count; ++i) destination->Buffer[i] = ToAnsi(source->Buffer[i]);
  destination->Buffer[count] = 0;
  destination->Length = static_cast<USHORT>(count);
  return status;
}

// The descriptor is cleared afterwards, so a repeated call on it frees nothing.
void RtlFreeAnsiString(PANSI_STRING string) {
  if (string->Buffer != nullptr) ExFreePoolWithTag(string->Buffer, kStringTag);
  *string = {};
}

void RtlFreeUnicodeString(PUNICODE_STRING string) {
  if (string->Buffer != nullptr) ExFreePoolWithTag(string->Buffer, kStringTag);
  *string = {};
}

namespace kinternal {
// A paged-pool copy of `text` that RtlFreeUnicodeString frees.
NTSTATUS AllocateUnicodeString(const std::u16string& text, PUNICODE_STRING string) {
  const SIZE_T bytes = (text.size() + 1) * sizeof(WCHAR);
  // Both lengths are USHORT byte counts, so the longest text is 32766 units, 65534 bytes with its
  // terminator.
  if (bytes > 0xFFFF) return STATUS_INVALID_PARAMETER;
  auto* buffer = static_cast<WCHAR*>(ExAllocatePoolWithTag(PagedPool, bytes, kStringTag));
  if (buffer == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  std::memcpy(buffer, text.c_str(), bytes);
  string->Buffer = buffer;
  string->Length = static_cast<USHORT>(bytes - sizeof(WCHAR));
  string->MaximumLength = static_cast<USHORT>(bytes);
  return STATUS_SUCCESS;
}
}  // namespace kinternal
