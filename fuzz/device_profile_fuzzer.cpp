// Bytes as the panel's Profile.xml: whatever a load takes over, every local property reads back as a
// bounded, terminated text; a save succeeds; and a second load of the saved file reads the same
// values.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/DeviceInfoSetting.h"
#include "win32/file.h"

namespace {

constexpr const char16_t* kDataFolder = u"C:\\Data\\";
// Every kind with local properties but the one the file never holds (11).
constexpr std::array<std::int32_t, 10> kKinds = {1, 2, 3, 4, 7, 8, 9, 10, 12, 104};
constexpr std::array<const char16_t*, 10> kKeys = {u"__FrontBalance", u"__CWBalance",  u"__RearBalance",
                                                   u"__SideBalance",  u"__WiseArround", u"__CounterClockwise",
                                                   u"__Clockwise",    u"__Manual",      u"__Balance",
                                                   u"__AABalance"};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "device_profile: %s\n", what);
  std::abort();
}

std::vector<std::u16string> ReadAll(CDeviceInfoSetting& setting) {
  std::vector<std::u16string> values;
  for (std::int32_t kind : kKinds) {
    for (const char16_t* key : kKeys) {
      char16_t buffer[512] = {};
      if (setting.AccessLocalProperty(kind, key, buffer, 1, 4, false) != 0) continue;
      if (buffer[511] != 0) Fail("a read filled the whole buffer");
      const std::u16string value(buffer);
      if (value.size() > CDeviceInfoSetting::kMaxValueUnits) Fail("a value longer than its cap");
      values.push_back(value);
    }
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static wfile::ScratchRoot root("lumet_profile_fuzz");
  static const bool folder = CreateDirectoryW(u"C:\\Data", nullptr);
  (void)folder;
  const std::u16string path = std::u16string(kDataFolder) + u"Profile.xml";
  if (!wfile::WriteFileAtomically(path.c_str(), data, size)) Fail("the input file cannot be written");
  CDeviceInfoSetting first(kDataFolder);
  first.Load();
  const std::vector<std::u16string> values = ReadAll(first);
  if (first.Save() == 0) Fail("a save failed");
  CDeviceInfoSetting second(kDataFolder);
  if (second.Load() == 0) Fail("a saved file does not load");
  if (ReadAll(second) != values) Fail("a saved profile loads back different");
  if (wfile::LiveFileHandles() != 0) Fail("a file handle left open");
  return 0;
}
