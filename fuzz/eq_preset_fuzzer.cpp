// The equaliser's user-preset file on arbitrary bytes: what the reader keeps, written and read again,
// is the same map; every name it keeps fits a record and every gain is finite.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "effects/EQPresetFile.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "eq_preset: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const effects::EQPresetMap presets =
      effects::ReadEQPresets(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& [name, gains] : presets) {
    if (name.size() > effects::kMaxEQPresetName) Fail("a name longer than a record holds");
    if (name.find(u'\0') != std::u16string::npos) Fail("a name past its NUL");
    for (float gain : gains)
      if (!std::isfinite(gain)) Fail("a gain that is not finite");
  }
  const std::string written = effects::WriteEQPresets(presets);
  if (written.size() > size) Fail("more bytes written than read");
  if (effects::ReadEQPresets(written) != presets) Fail("the map read back differs");
  return 0;
}
