/*
 * Wraps a null-terminated string without copying it; with 2-byte characters, "abc" gives Length 6
 * and MaximumLength 8, and null gives zeros.
 */
#include "kernel/ntdef.h"

void RtlInitUnicodeString(UNICODE_STRING* destination, const WCHAR* source) {
  USHORT bytes = 0;
  if (source != nullptr) {
    const WCHAR* end = source;
    while (*end != 0) ++end;
    bytes = static_cast<USHORT>((end - source) * sizeof(WCHAR));
  }
  destination->Length = bytes;
  destination->MaximumLength = source != nullptr ? static_cast<USHORT>(bytes + sizeof(WCHAR)) : 0;
  destination->Buffer = const_cast<WCHAR*>(source);
}
