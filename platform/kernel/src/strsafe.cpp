/*
 * Formats, copies and measures zero-terminated strings within a stated capacity. The wide printf
 * calls convert the format to UTF-8, build the whole result in memory, convert it back to UTF-16
 * and let CopyOut check the destination and cut the text to fit. Output that does not fit is still
 * terminated and reported as STATUS_BUFFER_OVERFLOW.
 */
#include "kernel/strsafe.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "kernel/debug.h"

namespace {

std::string Narrow(const WCHAR* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return kdbg::ToUtf8(text, n);
}

NTSTATUS CopyOut(const std::u16string& text, WCHAR* destination, SIZE_T cch) {
  if (destination == nullptr || cch == 0 || cch > NTSTRSAFE_MAX_CCH) return STATUS_INVALID_PARAMETER;
  // One unit is kept for the terminator, so text of exactly cch units is cut too: 5 units into cch
  // 5 store 4 and the zero.
  const SIZE_T count = text.size() < cch ? text.size() : cch - 1;
  std::memcpy(destination, text.data(), count * sizeof(WCHAR));
  destination[count] = 0;
  return count == text.size() ? STATUS_SUCCESS : STATUS_BUFFER_OVERFLOW;
}

NTSTATUS PrintW(WCHAR* destination, SIZE_T cch, const WCHAR* format, va_list args) {
  if (format == nullptr) return STATUS_INVALID_PARAMETER;
  const std::string narrowFormat = Narrow(format);
  return CopyOut(kdbg::ToUtf16(kdbg::FormatDialect(narrowFormat.c_str(), args, true)), destination, cch);
}

}  // namespace

NTSTATUS RtlStringCchPrintfW(WCHAR* destination, SIZE_T cchDestination, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const NTSTATUS status = PrintW(destination, cchDestination, format, args);
  va_end(args);
  return status;
}

NTSTATUS RtlStringCbPrintfW(WCHAR* destination, SIZE_T cbDestination, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  // An odd byte count rounds down, so 9 bytes hold 4 units; 1 byte gives 0, which CopyOut rejects.
  const NTSTATUS status = PrintW(destination, cbDestination / sizeof(WCHAR), format, args);
  va_end(args);
  return status;
}

NTSTATUS RtlStringCchCopyW(WCHAR* destination, SIZE_T cchDestination, const WCHAR* source) {
  if (source == nullptr) return STATUS_INVALID_PARAMETER;
  size_t n = 0;
  while (source[n] != 0) ++n;
  // Copying through a temporary string lets source and destination overlap.
  return CopyOut(std::u16string(source, n), destination, cchDestination);
}

NTSTATUS RtlStringCchLengthW(const WCHAR* text, SIZE_T cchMax, SIZE_T* cchLength) {
  if (text == nullptr || cchMax > NTSTRSAFE_MAX_CCH) return STATUS_INVALID_PARAMETER;
  SIZE_T n = 0;
  while (n < cchMax && text[n] != 0) ++n;
  // No terminator was found within cchMax units, so the longest accepted text has cchMax - 1; a
  // cchMax of 0 always fails.
  if (n == cchMax) {
    if (cchLength != nullptr) *cchLength = 0;
    return STATUS_INVALID_PARAMETER;
  }
  if (cchLength != nullptr) *cchLength = n;
  return STATUS_SUCCESS;
}

NTSTATUS RtlStringCbLengthW(const WCHAR* text, SIZE_T cbMax, SIZE_T* cbLength) {
  SIZE_T cch = 0;
  const NTSTATUS status = RtlStringCchLengthW(text, cbMax / sizeof(WCHAR), &cch);
  // Written on failure too, as 0, even when the call above returns before setting cch.
  if (cbLength != nullptr) *cbLength = cch * sizeof(WCHAR);
  return status;
}

NTSTATUS RtlStringCchPrintfA(char* destination, SIZE_T cchDestination, const char* format, ...) {
  if (destination == nullptr || cchDestination == 0 || format == nullptr) return STATUS_INVALID_PARAMETER;
  va_list args;
  va_start(args, format);
  const std::string text = kdbg::Format(format, args);
  va_end(args);
  const SIZE_T count = text.size() < cchDestination ? text.size() : cchDestination - 1;
  std::memcpy(destination, text.data(), count);
  destination[count] = 0;
  return count == text.size() ? STATUS_SUCCESS : STATUS_BUFFER_OVERFLOW;
}
