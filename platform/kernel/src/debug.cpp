/*
 * Turns printf-style debug output into UTF-8 text and keeps it in a bounded in-memory log that can
 * be copied, searched and cleared. A format string is walked once: plain characters are copied,
 * and each percent sign is parsed into a specification whose argument is then fetched and
 * rendered. Parsing and rendering draw on one argument list, so both must consume exactly what the
 * caller passed, in order. Text is finished before the log's lock is taken, which keeps formatting
 * out of the locked section.
 */
#include "kernel/debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "racecheck.h"

namespace {

constexpr size_t kMaxLines = 20000;  // the oldest lines go first, as in a debugger's ring

struct DebugLog {
  std::mutex lock;
  std::vector<std::string> lines;
};

// Allocated once and never freed, so printing still works while static objects are being destroyed
// at exit.
DebugLog& Log() {
  static DebugLog* log = new DebugLog();
  return *log;
}

bool EchoToStderr() {
  // The environment is read on the first call only; later changes have no effect. Just the first
  // character counts, so "1" turns the echo on, while "0", "01" and an empty value leave it off.
  static const bool echo = [] {
    const char* value = std::getenv("CORVANE_DBGPRINT");
    return value != nullptr && value[0] != '\0' && value[0] != '0';
  }();
  return echo;
}

// Picks the shortest form by range and puts six bits in each trailing byte: 0x20AC becomes E2 82
// AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Utf16ToUtf8(const char16_t* text, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      // The extra increment skips the low half, which is already used.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, c);
  }
  return out;
}

size_t Utf16Length(const char16_t* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

enum class Size { Default, Char, Short, Long64, Pointer };

struct Spec;
bool IsWideText(const Spec& spec, bool wideDefault);

// One conversion specification of the original platform's printf dialect.
struct Spec {
  std::string flags;  // flags, width and precision, with '*' already resolved
  Size size = Size::Default;
  bool wide = false;
  bool narrow = false;  // %hs, %hc
  char conversion = 0;
};

// An l or w prefix wins over h, and either wins over the letter's case. Without a prefix, %s is
// narrow and %S wide in the narrow family, and the reverse in the wide one.
bool IsWideText(const Spec& spec, bool wideDefault) {
  if (spec.wide) return true;
  if (spec.narrow) return false;
  const bool upper = spec.conversion == 'S' || spec.conversion == 'C';
  return wideDefault ? !upper : upper;
}

// Expects p just past the percent sign and returns the position after the conversion letter. At
// the end of the string it returns the terminator itself, so the caller's loop stops there.
const char* ParseSpec(const char* p, va_list& args, Spec& spec) {
  while (*p != 0 && std::strchr("-+ #0", *p) != nullptr) spec.flags += *p++;
  if (*p == '*') {
    // The star is replaced by its value, so "%-*d" with 6 stores "-6" and snprintf later needs no
    // extra argument.
    spec.flags += std::to_string(va_arg(args, int));
    ++p;
  }
  while (*p >= '0' && *p <= '9') spec.flags += *p++;
  if (*p == '.') {
    spec.flags += *p++;
    if (*p == '*') {
      spec.flags += std::to_string(va_arg(args, int));
      ++p;
    }
    while (*p >= '0' && *p <= '9') spec.flags += *p++;
  }
  for (;;) {
    if (std::strncmp(p, "I64", 3) == 0) { spec.size = Size::Long64; p += 3; }
    else if (std::strncmp(p, "I32", 3) == 0) { spec.size = Size::Default; p += 3; }
    else if (*p == 'I' || *p == 'z') { spec.size = Size::Pointer; ++p; }
    else if (p[0] == 'l' && p[1] == 'l') { spec.size = Size::Long64; p += 2; }
    else if (p[0] == 'h' && p[1] == 'h') { spec.size = Size::Char; p += 2; }
    else if (*p == 'h') { spec.size = Size::Short; spec.narrow = true; ++p; }
    else if (*p == 'l' || *p == 'w') { spec.wide = true; ++p; }  // %l is 32 bits here; %ls wide
    else break;
  }
  spec.conversion = *p;
  return *p != 0 ? p + 1 : p;
}

// `wideDefault`: the wide printf family, where %s and %c take UTF-16 and %S narrow text.
std::string FormatOne(const Spec& spec, va_list& args, bool wideDefault) {
  char buffer[512];
  std::string fmt = "%" + spec.flags;
  switch (spec.conversion) {
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': {
      const bool isSigned = spec.conversion == 'd' || spec.conversion == 'i';
      long long value;
      if (spec.size == Size::Long64) value = va_arg(args, long long);
      else if (spec.size == Size::Pointer) value = static_cast<long long>(va_arg(args, intptr_t));
      else value = va_arg(args, int);
      // The int was sign-extended when widened. Cutting it back to 32 bits makes %x of -1 print
      // ffffffff instead of sixteen digits.
      if (spec.size == Size::Default && !isSigned) value = static_cast<unsigned int>(value);
      // Short and char arguments arrive promoted to int, so they are narrowed here: 0x1FFFF prints
      // as -1 with %hd and 65535 with %hu.
      if (spec.size == Size::Short) value = isSigned ? static_cast<short>(value) : static_cast<unsigned short>(value);
      if (spec.size == Size::Char) value = isSigned ? static_cast<signed char>(value) : static_cast<unsigned char>(value);
      // The value is a long long by now whatever its original size, so the rebuilt format has to
      // say ll.
      fmt += "ll";
      fmt += spec.conversion;
      std::snprintf(buffer, sizeof buffer, fmt.c_str(), value);
      return buffer;
    }
    case 'c': case 'C': {
      const int value = va_arg(args, int);
      std::string text;
      // A narrow character is taken as the code point of the same number, so 0xE9 comes out as the
      // two bytes C3 A9.
      AppendUtf8(text, static_cast<char32_t>(IsWideText(spec, wideDefault) ? value & 0xFFFF : value & 0xFF));
      fmt += 's';
      std::snprintf(buffer, sizeof buffer, fmt.c_str(), text.c_str());
      return buffer;
    }
    case 's': case 'S': {
      std::string text;
      if (IsWideText(spec, wideDefault)) {
        const auto* wide = va_arg(args, const char16_t*);
        text = wide != nullptr ? Utf16ToUtf8(wide, Utf16Length(wide)) : "(null)";
      } else {
        const char* narrow = va_arg(args, const char*);
        text = narrow != nullptr ? narrow : "(null)";
      }
      fmt += 's';
      // Width and precision count UTF-8 bytes here, and the result is cut at 511 bytes to fit the
      // buffer.
      std::snprintf(buffer, sizeof buffer, fmt.c_str(), text.c_str());
      return buffer;
    }
    case 'Z': {
      const auto* string = va_arg(args, const UNICODE_STRING*);
      if (string == nullptr || string->Buffer == nullptr) return "(null)";
      // The length comes from the structure in bytes, so the text needs no terminator; flags and
      // width are not applied.
      return Utf16ToUtf8(string->Buffer, string->Length / sizeof(WCHAR));
    }
    case 'p': {  // fixed-width upper-case hex, as the original platform prints pointers
      std::snprintf(buffer, sizeof buffer, "%0*llX", static_cast<int>(2 * sizeof(void*)),
                    static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(va_arg(args, void*))));
      return buffer;
    }
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A': {
      fmt += spec.conversion;
      std::snprintf(buffer, sizeof buffer, fmt.c_str(), va_arg(args, double));
      return buffer;
    }
    case '%': return "%";
    // An unknown conversion is echoed and consumes no argument.
    default: return std::string("%") + spec.conversion;
  }
}

}  // namespace

namespace kdbg {

std::string Format(const char* format, va_list args) { return FormatDialect(format, args, false); }

std::string FormatDialect(const char* format, va_list args, bool wideDefault) {
  std::string out;
  if (format == nullptr) return out;
  va_list copy;
  // The helpers advance this copy by reference, so each specification continues where the last one
  // stopped.
  va_copy(copy, args);
  for (const char* p = format; *p != 0;) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    Spec spec;
    p = ParseSpec(p + 1, copy, spec);
    out += FormatOne(spec, copy, wideDefault);
  }
  va_end(copy);
  return out;
}

std::vector<std::string> Log() {
  DebugLog& log = ::Log();
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(log.lock);
  return log.lines;
}

bool Contains(const std::string& text) {
  DebugLog& log = ::Log();
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(log.lock);
  for (const auto& line : log.lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

void Clear() {
  DebugLog& log = ::Log();
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(log.lock);
  log.lines.clear();
}

}  // namespace kdbg

ULONG DbgPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = kdbg::Format(format, args);
  va_end(args);
  if (EchoToStderr()) std::fputs(text.c_str(), stderr);
  DebugLog& log = Log();
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(log.lock);
  // Dropping 10000 entries at once spares shifting the whole vector on every call once it is full.
  // One call makes one entry, whatever newlines it holds.
  if (log.lines.size() >= kMaxLines) log.lines.erase(log.lines.begin(), log.lines.begin() + kMaxLines / 2);
  log.lines.push_back(std::move(text));
  return STATUS_SUCCESS;
}

namespace kdbg {

std::string ToUtf8(const char16_t* text, size_t count) { return Utf16ToUtf8(text, count); }

std::u16string ToUtf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    char32_t c;
    size_t length;
    // The lead byte's high bits give the sequence length; a byte that fits no pattern becomes
    // U+FFFD and decoding resumes at the next byte.
    if (lead < 0x80) { c = lead; length = 1; }
    else if ((lead >> 5) == 0x6) { c = lead & 0x1F; length = 2; }
    else if ((lead >> 4) == 0xE) { c = lead & 0x0F; length = 3; }
    else if ((lead >> 3) == 0x1E) { c = lead & 0x07; length = 4; }
    else { out += u'\uFFFD'; ++i; continue; }
    // A sequence cut off by the end of the text yields a single U+FFFD and ends the loop, before
    // any byte past the end is read.
    if (i + length > text.size()) { out += u'\uFFFD'; break; }
    for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    if (c >= 0x10000) {
      // Beyond 16 bits a surrogate pair is needed: 0x1F600 leaves 0xF600, whose upper bits 0x3D
      // give D83D and lower ten bits 0x200 give DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

}  // namespace kdbg
