#pragma once
// The names markup gives to other skin files (embeds, dictionaries). Markup may come from the user's
// data folder, so such a name never leaves the skin folder: it is a relative name whose components
// are neither empty nor "." or "..", or a drive path lying under the skin folder.

#include <string>
#include <string_view>

// A relative name: components separated by '\' or '/', none empty, ".", ".." or holding ':'.
bool IsSkinRelativeName(std::u16string_view name);
// A relative name, or a drive path that starts with `skinFolder` (ASCII case ignored) and goes on
// with a relative name.
bool IsSkinFileName(std::u16string_view name, std::u16string_view skinFolder);
