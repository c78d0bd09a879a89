/*
 * Builds the two texts that lumet-devices prints, one from the device-access object and one from a
 * folder search, and returns them as strings without printing anything. DeviceReport joins a
 * status block, the device list, the feature table and the key reads. The device list is what
 * drives the rest: its positions are matched against the role indexes, and the endpoint names
 * drawn from it decide which features and keys are asked for. The caller therefore has to
 * enumerate the devices first. A failed read becomes a word or a dash in the text, so one bad
 * value does not end the report.
 */
#include "Report.h"

#include <cstdio>
#include <algorithm>
#include <iterator>

#include "framework/DriverInstance.h"
#include "profiles/ProfileCatalogue.h"
#include "win32/file.h"
#include "win32/text.h"

namespace {

std::string Utf8(std::u16string_view text) { return wtext::ToUtf8(text); }

// Formats into a fixed buffer, so a result longer than 511 characters is cut there. The arguments
// pass through C varargs: strings must come in as c_str(), and a temporary they point into lives
// until the whole call expression ends. Names and ids of unknown length are better appended
// outside it, as DeviceList does.
template <typename... Args>
std::string Line(const char* format, Args... args) {
  char text[512];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// The value is compared whole, not bit by bit, so a combination such as 3 prints as "other".
const char* StateName(std::int32_t state) {
  switch (state) {
    case 1: return "active";
    case 2: return "disabled";
    case 4: return "not present";
    case 8: return "unplugged";
    default: return "other";
  }
}

// Asks the driver for the list position of each role and keeps the roles that land on this index.
// One device can hold several: when position 0 is both the current and the default render device,
// the text starts "current, default render".
std::string Roles(CDriverInstance& driver, std::int32_t index) {
  const std::pair<DeviceRole, const char*> roles[] = {
      {DeviceRole::Current, "current"},          {DeviceRole::DefaultRender, "default render"},
      {DeviceRole::DefaultCapture, "default capture"}, {DeviceRole::PrimaryRender, "primary render"},
      {DeviceRole::PrimarySpeaker, "primary speaker"}, {DeviceRole::MicIn, "microphone input"},
      {DeviceRole::LineIn, "line input"},        {DeviceRole::AuxIn, "aux input"}};
  std::string text;
  for (const auto& [role, name] : roles)
    if (driver.GetRoleIndex(role) == index) text += (text.empty() ? "" : ", ") + std::string(name);
  return text.empty() ? "-" : text;
}

std::string Capabilities(const DeviceRecord& r) {
  const std::pair<std::int32_t, const char*> flags[] = {
      {r.supportsDolbyDigitalLive, "Dolby Digital Live"}, {r.supportsDTSInteractive, "DTS Interactive"},
      {r.supportsQuavSurround71, "surround 7.1"},         {r.supportsHWEQ, "hardware tone"},
      {r.supportsBoost, "boost"},                         {r.supportsAGC, "gain control"}};
  std::string text;
  for (const auto& [on, name] : flags)
    if (on != 0) text += (text.empty() ? "" : ", ") + std::string(name);
  return text.empty() ? "-" : text;
}

// The name as the panel reads it: the library fills the buffer it was given, terminated only when the
// name is shorter, so the name ends at the first terminator within the buffer or at its end.
std::string FriendlyName(CDriverInstance& driver, const DeviceRecord& record) {
  // The call takes a pointer to a modifiable record, so it gets a copy and the listed record stays
  // as it was.
  DeviceRecord copy = record;
  char16_t name[256] = {};
  void* pointer = name;
  // The size is given in bytes, 512 for the 256 UTF-16 units, and any result other than 0 counts
  // as a failure.
  if (driver.DriverGetProperty(&copy, u"GetDeviceFriendlyName", &pointer, kPropertyText, sizeof name, nullptr, 0, 0, 0,
                               0) != 0)
    return "-";
  return Utf8(std::u16string_view(name, std::find(std::begin(name), std::end(name), u'\0') - std::begin(name)));
}

std::string DeviceList(CDriverInstance& driver) {
  std::string text = "Device list\n";
  const auto list = driver.GetDeviceList();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const DeviceRecord& r = list[i];
    // The position in the list is the device's index, the same number GetRoleIndex answers with,
    // so the list must be walked unsorted and unfiltered.
    const auto index = static_cast<std::int32_t>(i);
    text += Line("  [%d] %s (kind %d), %s, %s\n", index, Utf8(EndpointKindName(r.identity.endpointKind)).c_str(),
                 r.identity.endpointKind, r.identity.flow == 0 ? "render" : "capture", StateName(r.identity.state));
    text += "      name     " + FriendlyName(driver, r) + "\n";
    text += "      roles    " + Roles(driver, index) + "\n";
    text += "      support  " + Capabilities(r) + "\n";
    // The casts make %X print the bit pattern of a signed word: -1 shows as 0xFFFFFFFF.
    text += Line("      words    0x%08X 0x%08X 0x%08X\n", static_cast<unsigned>(r.featureWord0),
                 static_cast<unsigned>(r.featureWord1), static_cast<unsigned>(r.featureWord2));
    text += "      id       " + Utf8(r.deviceId) + "\n";
  }
  return text;
}

// The endpoint names of the listed devices, each once, in list order.
std::vector<std::u16string> EndpointNames(CDriverInstance& driver) {
  std::vector<std::u16string> names;
  for (const DeviceRecord& r : driver.GetDeviceList()) {
    const std::u16string name = EndpointKindName(r.identity.endpointKind);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

std::string FeatureTable(CDriverInstance& driver) {
  std::string text = "Feature support\n";
  for (const std::u16string& endpoint : EndpointNames(driver)) {
    // A name that does not map back to a kind cannot prefix a feature name, so the row says so and
    // no query is made.
    if (EndpointKindFromName(endpoint) < 0) {
      text += "  " + Utf8(endpoint) + ": no endpoint name, so no feature of its own\n";
      continue;
    }
    std::string supported;
    for (const std::u16string& feature : CDriverInstance::FeatureNames()) {
      // The query is the endpoint name directly followed by the feature name. An answer of 0
      // leaves the feature out, 1 prints the bare name, and any other value is added in hex, so 3
      // gives "=0x3".
      const std::int32_t answer = driver.IsFeatureSupported(endpoint + feature);
      if (answer != 0) supported += " " + Utf8(feature) + (answer != 1 ? Line("=0x%X", static_cast<unsigned>(answer)) : "");
    }
    text += "  " + Utf8(endpoint) + ":" + (supported.empty() ? " -" : supported) + "\n";
  }
  return text;
}

// Reads one key into a union whose members share the same address; the key's value type selects
// the property type passed, the size and the member read back, and these three must agree. The
// union starts at zero.
std::string ReadKey(CDriverInstance& driver, std::int32_t kind, const ProfilePropertyInfo& key) {
  union {
    std::int32_t number;
    std::int16_t shortNumber;
    float level;
  } value{};
  void* pointer = &value;
  const std::int32_t type = key.valueType == kProfileValueFloat   ? kPropertyFloat
                            : key.valueType == kProfileValueShort ? kPropertyInt
                                                                  : kPropertyInt0;
  // Only a short passes an explicit size, its 2 bytes; the float and 32-bit types pass 0.
  const std::int32_t size = key.valueType == kProfileValueShort ? 2 : 0;
  const std::int32_t result = driver.GetPropertyOfKind(kind, std::u16string(key.key), &pointer, type, size, nullptr, 0, 0, 1, 0);
  if (result != 0) return Line("failed %d (0x%X)", result, static_cast<unsigned>(result));
  if (key.valueType == kProfileValueFloat) return Line("%f", value.level);
  return std::to_string(key.valueType == kProfileValueShort ? value.shortNumber : value.number);
}

// The first catalogue row of every key, in catalogue order.
std::vector<ProfilePropertyInfo> ProfileKeys() {
  std::vector<ProfilePropertyInfo> keys;
  for (std::size_t row = 0; row < kProfileCatalogueDefinedRows; ++row)
    if (FindCatalogueIndex(ProfilePropertyCatalogue[row].key) == static_cast<int>(row))
      keys.push_back(ProfilePropertyCatalogue[row]);
  return keys;
}

std::string KeyReads(CDriverInstance& driver) {
  std::string text = "Handler keys read through the device-access object\n";
  for (const std::u16string& endpoint : EndpointNames(driver)) {
    const std::int32_t kind = EndpointKindFromName(endpoint);
    if (kind < 0) continue;
    // State 1 is the one StateName calls active; other endpoints get a single line instead of a
    // row per key.
    if (driver.GetEndpointState(endpoint) != 1) {
      text += "  " + Utf8(endpoint) + ": not active, nothing read\n";
      continue;
    }
    // A kind without a bit of its own (HDMI) has no profile keys.
    const std::int32_t bit = ProfileBitOfKind(kind);
    if (ProfileKindOfBit(bit) != kind) continue;
    for (const ProfilePropertyInfo& key : ProfileKeys())
      if ((key.endpointMask & bit) != 0)
        text += Line("  %-16s %-32s ", Utf8(endpoint).c_str(), Utf8(key.key).c_str()) + ReadKey(driver, kind, key) + "\n";
  }
  return text;
}

}  // namespace

// The amplifier flag is loaded explicitly because an atomic object cannot itself be passed to a
// printf-style call.
std::string DeviceReport(CDriverInstance& driver) {
  std::string text = Line(
      "Status\n  ready %d, present but inactive %d, active %d, listed %d, listed active %d, headphone amplifier %d\n",
      driver.IsReady(), driver.IsDevicePresentButInactive(), driver.CountActiveDevices(), driver.GetDeviceListSize(),
      driver.CountListedActiveDevices(), driver.m_HPAmplifierPresent.load());
  text += "  current " + Utf8(driver.GetCurrentDeviceName()) + ", default render " +
          Utf8(driver.GetDefaultRenderName()) + ", default capture " + Utf8(driver.GetDefaultCaptureName()) +
          ", primary speaker " + Utf8(driver.GetPrimarySpeakerName()) + Line(", max channels %d\n", driver.GetMaxChannels(1));
  return text + "\n" + DeviceList(driver) + "\n" + FeatureTable(driver) + "\n" + KeyReads(driver);
}

std::string SoundReport() {
  std::string text = "Test sounds in the program's sound folder\n";
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(u"C:\\Program Files\\Varko\\Lumet\\sound\\*.wav", &found);
  // Nothing matched or the search failed; no handle was opened, so there is none to close.
  if (search == INVALID_HANDLE_VALUE) return text + "  none\n";
  // FindFirstFileW has already filled in the first match, so the body runs before the next one is
  // asked for.
  do {
    // The low half of the size holds the full value for files under 4 GiB.
    DWORD size = found.nFileSizeLow;
    text += Line("  %-20s %u bytes\n", Utf8(found.cFileName).c_str(), static_cast<unsigned>(size));
  } while (FindNextFileW(search, &found));
  // A search handle is released with FindClose, not CloseHandle.
  FindClose(search);
  return text;
}
