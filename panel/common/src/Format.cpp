/*
 * Builds UTF-16 text from a format and a list of typed arguments. Run copies plain units and
 * passes each conversion through ParseSpec to Convert, which picks the handler for its letter. All
 * of them draw arguments through one forward counter, so a '*' width, a '*' precision and the
 * value are taken in that order. The first failure ends the run with the text so far still in the
 * output; FormatString is what clears it.
 */
#include "panel/Format.h"

#include <algorithm>
#include <cstdio>

#include "win32/text.h"

namespace panelfmt {
namespace {

constexpr int kMaxField = 65535;                   // widest field and longest precision
constexpr std::size_t kMaxOutput = std::size_t{1} << 24;  // units; more is a formatting failure
constexpr std::u16string_view kNullText = u"(null)";
constexpr int kPointerDigits = static_cast<int>(sizeof(void*) * 2);

// A precision of -1 means none was given. It must stay distinct from 0, since "%.0d" of 0 prints
// nothing while "%d" prints "0".
struct Spec {
  bool left = false, plus = false, space = false, alternate = false, zero = false;
  int width = 0;
  int precision = -1;
  int size = 0;  // 0 default, -1 h, -2 hh, 64 for the 64-bit modifiers
  bool narrowText = false;
  char16_t conversion = 0;
};

// Serves one Run: next_ is never set back. The output and the arguments are borrowed and must
// outlive it.
class Formatter {
 public:
  Formatter(std::u16string* out, const FormatArg* args, std::size_t count) : out_(out), args_(args), count_(count) {}

  bool Run(const char16_t* format) {
    for (const char16_t* p = format; *p != 0;) {
      if (*p != u'%') {
        out_->push_back(*p++);
        continue;
      }
      // Handled before ParseSpec, so "%%" takes no argument. With anything between the signs, as
      // in "%5%", the second '%' arrives as an unknown conversion and fails.
      if (p[1] == u'%') {
        out_->push_back(u'%');
        p += 2;
        continue;
      }
      Spec spec;
      if (!ParseSpec(&p, &spec) || !Convert(spec) || out_->size() > kMaxOutput) return false;
    }
    return true;
  }

 private:
  // FormatString ends its list with an empty entry that it does not count, so the array is never
  // empty and a missing argument comes back as null here.
  const FormatArg* Next() { return next_ < count_ ? &args_[next_++] : nullptr; }

  // Reads digits, or takes a signed argument of at most 32 bits for '*'. No digits give 0, so
  // "%.d" has precision 0. A '*' value is not range-checked here; ParseSpec does that.
  bool ReadNumber(const char16_t** p, int* value) {
    if (**p == u'*') {
      ++*p;
      const FormatArg* arg = Next();
      if (arg == nullptr || arg->kind != ArgKind::Signed || arg->bits > 32) return false;
      *value = static_cast<int>(arg->i);
      return true;
    }
    long long number = 0;
    while (**p >= u'0' && **p <= u'9') {
      number = number * 10 + (**p - u'0');
      // Leaving at the first value above the limit also keeps a long run of digits from
      // overflowing `number`.
      if (number > kMaxField) return false;
      ++*p;
    }
    *value = static_cast<int>(number);
    return true;
  }

  bool ParseSize(const char16_t** p, Spec* spec) {
    const std::u16string_view rest(*p);
    // The first match wins, so longer modifiers must stand before their own beginnings: with "l"
    // ahead of "ll", "%lld" would leave an 'l' as the conversion.
    const struct {
      std::u16string_view text;
      int size;
    } modifiers[] = {{u"I64", 64}, {u"I32", 0}, {u"ll", 64}, {u"hh", -2}, {u"h", -1}, {u"l", 0},
                     {u"w", 0},    {u"j", 64},  {u"z", 64},  {u"t", 64},  {u"L", 0}};
    for (const auto& m : modifiers) {
      if (rest.substr(0, m.text.size()) != m.text) continue;
      spec->size = m.size;
      spec->narrowText = m.text == u"h";
      *p += m.text.size();
      return true;
    }
    return true;
  }

  // Reads flags, width, precision, size and conversion in that order. The cursor moves only on
  // success, and a format that ends inside a conversion fails.
  bool ParseSpec(const char16_t** cursor, Spec* spec) {
    const char16_t* p = *cursor + 1;
    for (;; ++p) {
      if (*p == u'-') spec->left = true;
      else if (*p == u'+') spec->plus = true;
      else if (*p == u' ') spec->space = true;
      else if (*p == u'#') spec->alternate = true;
      else if (*p == u'0') spec->zero = true;
      else break;
    }
    if (!ReadNumber(&p, &spec->width)) return false;
    if (spec->width < 0) {  // a negative '*' width means left alignment, as in C
      spec->left = true;
      // A value far below zero is not negated, as the lowest int has no positive counterpart. It
      // becomes 65536 instead, which the check below refuses; -10 becomes 10 with left alignment.
      spec->width = spec->width < -kMaxField ? kMaxField + 1 : -spec->width;
    }
    if (*p == u'.') {
      ++p;
      if (!ReadNumber(&p, &spec->precision)) return false;
      // A negative '*' precision counts as not given, as in C.
      if (spec->precision < 0) spec->precision = -1;
    }
    // This is where a large positive '*' width or precision is caught.
    if (spec->width > kMaxField || spec->precision > kMaxField || !ParseSize(&p, spec) || *p == 0) return false;
    spec->conversion = *p;
    *cursor = p + 1;
    return true;
  }

  // A count of zero or less adds nothing, so Field can pass the difference even when the body is
  // wider than the field.
  void Pad(int count, char16_t fill) {
    if (count > 0) out_->append(static_cast<std::size_t>(count), fill);
  }

  void Field(const Spec& spec, std::u16string_view body) {
    const int padding = spec.width - static_cast<int>(body.size());
    if (!spec.left) Pad(padding, u' ');
    out_->append(body);
    if (spec.left) Pad(padding, u' ');
  }

  bool Convert(const Spec& spec) {
    switch (spec.conversion) {
      case u'd': case u'i': return Integer(spec, true, 10);
      case u'u': return Integer(spec, false, 10);
      case u'o': return Integer(spec, false, 8);
      case u'x': case u'X': return Integer(spec, false, 16);
      case u'c': return Character(spec);
      case u's': return Text(spec, spec.narrowText);
      case u'S': return Text(spec, true);
      case u'p': return Pointer(spec);
      case u'e': case u'E': case u'f': case u'F': case u'g': case u'G': case u'a': case u'A': return Real(spec);
      default: return false;  // "%n" and unknown conversions
    }
  }

  // The argument as the conversion sees it: its bits cut to the size the modifiers name.
  bool IntegerValue(const Spec& spec, bool isSigned, long long* s, unsigned long long* u) {
    const FormatArg* arg = Next();
    if (arg == nullptr) return false;
    if (arg->kind != ArgKind::Signed && arg->kind != ArgKind::Unsigned && arg->kind != ArgKind::Char) return false;
    // A 64-bit argument without a 64-bit modifier fails rather than losing its upper half. A
    // narrower argument with such a modifier is accepted.
    if (arg->bits > 32 && spec.size != 64) return false;
    const unsigned long long raw = arg->kind == ArgKind::Signed ? static_cast<unsigned long long>(arg->i) : arg->u;
    const int bits = spec.size == 64 ? 64 : spec.size == -1 ? 16 : spec.size == -2 ? 8 : 32;
    // 64 bits need their own case because shifting a 64-bit value by 64 is undefined.
    const unsigned long long mask = bits == 64 ? ~0ull : (1ull << bits) - 1;
    *u = raw & mask;
    *s = static_cast<long long>(*u);
    // Extends the sign of the cut value: "%hhd" of 200 keeps 0xC8, whose top bit is set, and gives
    // -56.
    if (isSigned && bits < 64 && (*u >> (bits - 1)) != 0) *s = static_cast<long long>(*u | ~mask);
    return true;
  }

  bool Integer(const Spec& spec, bool isSigned, unsigned base) {
    long long s = 0;
    unsigned long long u = 0;
    if (!IntegerValue(spec, isSigned, &s, &u)) return false;
    const bool negative = isSigned && s < 0;
    // Negated as unsigned, so that the lowest 64-bit value also has a magnitude.
    unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(s) : (isSigned ? static_cast<unsigned long long>(s) : u);
    const char* digitSet = spec.conversion == u'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string digits;
    // Zero yields no digits here; the default precision of 1 then adds the "0", and an explicit
    // precision of 0 leaves the text empty.
    for (; magnitude != 0; magnitude /= base) digits.insert(digits.begin(), static_cast<char16_t>(digitSet[magnitude % base]));
    const int precision = spec.precision < 0 ? 1 : spec.precision;
    if (static_cast<int>(digits.size()) < precision) digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), u'0');
    std::u16string prefix;
    if (negative) prefix = u"-";
    else if (isSigned && spec.plus) prefix = u"+";
    else if (isSigned && spec.space) prefix = u" ";
    if (spec.alternate && base == 16 && u != 0) prefix += spec.conversion == u'X' ? u"0X" : u"0x";
    // Octal gets its zero only if the precision has not already put one in front: 8 becomes "010"
    // with "%#o".
    if (spec.alternate && base == 8 && (digits.empty() || digits[0] != u'0')) prefix += u"0";
    // Zeros go between prefix and digits: "%06d" of -42 has three units, so three zeros give
    // "-00042" and Field has nothing left to pad. Left alignment or a precision turns this off, as
    // in C.
    if (spec.zero && !spec.left && spec.precision < 0)
      digits.insert(0, static_cast<std::size_t>(std::max(0, spec.width - static_cast<int>(prefix.size() + digits.size()))), u'0');
    Field(spec, prefix + digits);
    return true;
  }

  bool Character(const Spec& spec) {
    const FormatArg* arg = Next();
    if (arg == nullptr) return false;
    // Unsigned arguments wider than 16 bits are refused, while signed ones of up to 32 bits are
    // cut to one unit, since character constants and small types often arrive as int.
    if (arg->kind == ArgKind::Char || (arg->kind == ArgKind::Unsigned && arg->bits <= 16)) {
      Field(spec, std::u16string(1, static_cast<char16_t>(arg->u)));
    } else if (arg->kind == ArgKind::Signed && arg->bits <= 32) {
      Field(spec, std::u16string(1, static_cast<char16_t>(arg->i)));
    } else {
      return false;
    }
    return true;
  }

  bool Text(const Spec& spec, bool narrow) {
    const FormatArg* arg = Next();
    // The kinds must match exactly; a narrow text given to "%s" fails instead of being converted.
    if (arg == nullptr || arg->kind != (narrow ? ArgKind::NarrowText : ArgKind::WideText)) return false;
    std::u16string text = arg->nullText ? std::u16string(kNullText) : narrow ? wtext::FromUtf8(arg->narrow) : std::u16string(arg->wide);
    // Precision counts UTF-16 units after the conversion and also cuts the null text: "%.3s" of a
    // null pointer gives "(nu".
    if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision)) text.resize(static_cast<std::size_t>(spec.precision));
    Field(spec, text);
    return true;
  }

  bool Pointer(const Spec& spec) {
    const FormatArg* arg = Next();
    if (arg == nullptr || arg->kind != ArgKind::Pointer) return false;
    char digits[32];
    // Writes upper-case hex filled with zeros to the full pointer size, without "0x". Precision
    // and size modifiers have no effect.
    std::snprintf(digits, sizeof digits, "%0*llX", kPointerDigits,
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(arg->pointer)));
    Field(spec, wtext::FromUtf8(digits));
    return true;
  }

  bool Real(const Spec& spec) {
    const FormatArg* arg = Next();
    if (arg == nullptr || arg->kind != ArgKind::Double) return false;
    // Rebuilds the conversion for snprintf, which does the padding itself, so Field is not used.
    // The width is always passed through '*', the precision only when given. Convert lets only
    // ASCII letters get here, so the cast below loses nothing.
    std::string narrow = "%";
    if (spec.left) narrow += '-';
    if (spec.plus) narrow += '+';
    if (spec.space) narrow += ' ';
    if (spec.alternate) narrow += '#';
    if (spec.zero) narrow += '0';
    narrow += spec.precision < 0 ? "*" : "*.*";
    narrow += static_cast<char>(spec.conversion);
    const auto print = [&](char* buffer, std::size_t size) {
      return spec.precision < 0 ? std::snprintf(buffer, size, narrow.c_str(), spec.width, arg->d)
                                : std::snprintf(buffer, size, narrow.c_str(), spec.width, spec.precision, arg->d);
    };
    // The first call only measures. The buffer then needs one more char for the terminator, which
    // is dropped again before appending.
    const int length = print(nullptr, 0);
    if (length < 0) return false;
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    print(text.data(), text.size());
    text.resize(static_cast<std::size_t>(length));
    out_->append(text.begin(), text.end());
    return true;
  }

  std::u16string* out_;
  const FormatArg* args_;
  std::size_t count_;
  std::size_t next_ = 0;
};

}  // namespace

bool Format(std::u16string* out, const char16_t* format, const FormatArg* args, std::size_t count) {
  if (format == nullptr) return false;
  return Formatter(out, args, count).Run(format);
}

}  // namespace panelfmt
