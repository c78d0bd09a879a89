#pragma once
// FormatString: printf-style formatting into a UTF-16 string, in the C locale, with every conversion
// checked against the type of its argument. "%s" takes a UTF-16 string (const char16_t* or
// std::u16string), "%hs" a narrow one, "%c" one UTF-16 unit, "%d" "%i" "%u" "%x" "%X" "%o" integers of
// up to 32 bits (64 with "ll", "I64", "j", "z" or "t"), "%e" "%f" "%g" "%a" a float or double, "%p" a
// pointer; flags, width, precision and '*' as in C. A null format, a conversion whose argument is
// missing or of another type, an unknown conversion, "%n", or a field wider than 65,535 units is a
// formatting failure: the output is left empty, as after any formatting error.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace panelfmt {

enum class ArgKind { None, Signed, Unsigned, Char, Double, WideText, NarrowText, Pointer };

struct FormatArg {
  ArgKind kind = ArgKind::None;
  int bits = 0;  // integers: the argument's width
  long long i = 0;
  unsigned long long u = 0;
  double d = 0;
  std::u16string_view wide;
  std::string_view narrow;
  bool nullText = false;
  const void* pointer = nullptr;
};

template <typename T, typename Char>
constexpr bool kIsTextArray = std::is_array_v<T> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, Char>;

template <typename T>
FormatArg MakeArg(const T& value) {
  FormatArg arg;
  if constexpr (std::is_same_v<T, char16_t>) {
    arg.kind = ArgKind::Char;
    arg.bits = 16;
    arg.u = value;
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    arg.kind = ArgKind::Signed;
    arg.bits = static_cast<int>(sizeof(T) * 8);
    arg.i = value;
  } else if constexpr (std::is_integral_v<T>) {
    arg.kind = ArgKind::Unsigned;
    arg.bits = static_cast<int>(sizeof(T) * 8);
    arg.u = value;
  } else if constexpr (std::is_floating_point_v<T>) {
    arg.kind = ArgKind::Double;
    arg.d = static_cast<double>(value);
  } else if constexpr (std::is_same_v<T, std::u16string> || std::is_same_v<T, std::u16string_view>) {
    arg.kind = ArgKind::WideText;
    arg.wide = value;
  } else if constexpr (kIsTextArray<T, char16_t>) {  // a literal or buffer: never null
    arg.kind = ArgKind::WideText;
    arg.wide = value;
  } else if constexpr (kIsTextArray<T, char>) {
    arg.kind = ArgKind::NarrowText;
    arg.narrow = value;
  } else if constexpr (std::is_same_v<std::decay_t<T>, const char16_t*> || std::is_same_v<std::decay_t<T>, char16_t*>) {
    arg.kind = ArgKind::WideText;
    arg.nullText = value == nullptr;
    if (value != nullptr) arg.wide = value;
  } else if constexpr (std::is_same_v<std::decay_t<T>, const char*> || std::is_same_v<std::decay_t<T>, char*>) {
    arg.kind = ArgKind::NarrowText;
    arg.nullText = value == nullptr;
    if (value != nullptr) arg.narrow = value;
  } else if constexpr (std::is_same_v<T, std::string>) {
    arg.kind = ArgKind::NarrowText;
    arg.narrow = value;
  } else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
    arg.kind = ArgKind::Pointer;
    arg.pointer = value;
  } else {
    static_assert(std::is_pointer_v<T>, "FormatString takes numbers, characters, texts and pointers");
  }
  return arg;
}

// The formatted text, or false on a formatting failure.
bool Format(std::u16string* out, const char16_t* format, const FormatArg* args, std::size_t count);

}  // namespace panelfmt

template <typename... Args>
std::u16string& FormatString(std::u16string& out, const char16_t* format, const Args&... args) {
  // Formatted apart and then moved in, so that `out` may also be one of the arguments.
  const panelfmt::FormatArg list[] = {panelfmt::MakeArg(args)..., panelfmt::FormatArg{}};
  std::u16string text;
  if (!panelfmt::Format(&text, format, list, sizeof...(Args))) text.clear();
  out = std::move(text);
  return out;
}
