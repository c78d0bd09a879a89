#pragma once
// DbgPrint, captured into a log that tests read. Set CORVANE_DBGPRINT=1 to echo it to stderr.
// The format follows the original platform: %s narrow text, %ws / %S UTF-16 text, %wZ a
// UNICODE_STRING*, %l is 32 bits, %I64 / %ll 64 bits, %p a pointer.

#include <cstdarg>
#include <string>
#include <vector>

#include "kernel/ntdef.h"

ULONG DbgPrint(const char* format, ...);

#define KdPrint(args) DbgPrint args

namespace kdbg {
std::vector<std::string> Log();
// TRUE when some logged line contains `text`.
bool Contains(const std::string& text);
void Clear();
// Formats as DbgPrint does (exposed for other layers that print in the same dialect).
std::string Format(const char* format, va_list args);
// The same with the wide printf family's reading of %s / %c (UTF-16) and %S / %C (narrow).
std::string FormatDialect(const char* format, va_list args, bool wideDefault);
// UTF-16 <-> UTF-8 for the formatting layers.
std::string ToUtf8(const char16_t* text, size_t count);
std::u16string ToUtf16(const std::string& text);
}  // namespace kdbg
