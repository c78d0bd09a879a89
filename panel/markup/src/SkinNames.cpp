/*
 * Decides from the text of a name alone whether it stays below the skin folder: one check walks a
 * relative name part by part, the other also takes a drive path that begins with the folder and
 * hands the remainder to the first.
 */
#include "markup/SkinNames.h"

#include <algorithm>

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char16_t a, char16_t b) { return UpperAscii(a) == UpperAscii(b); });
}

}  // namespace

bool IsSkinRelativeName(std::u16string_view name) {
  if (name.empty()) return false;
  size_t start = 0;
  for (;;) {
    const auto end = std::find_if(name.begin() + static_cast<std::ptrdiff_t>(start), name.end(), IsSeparator);
    const std::u16string_view part = name.substr(start, static_cast<size_t>(end - name.begin()) - start);
    // Leading, doubled and trailing separators each leave an empty part, so "a//b" and "a/" are
    // refused.
    if (part.empty() || part == u"." || part == u".." || part.find(u':') != std::u16string_view::npos) return false;
    if (end == name.end()) return true;
    start = static_cast<size_t>(end - name.begin()) + 1;
  }
}

bool IsSkinFileName(std::u16string_view name, std::u16string_view skinFolder) {
  // With the folder "C:\Skin\", the name "c:\skin\a.png" is checked as "a.png"; ASCII case does
  // not matter.
  if (name.size() < 2 || name[1] != u':') return IsSkinRelativeName(name);
  return !skinFolder.empty() && StartsWithIgnoringCase(name, skinFolder) &&
         IsSkinRelativeName(name.substr(skinFolder.size()));
}
