// The feature table of IsFeatureSupported: one row per feature name, most of them a bit test of a
// feature word under a condition on the device.

#include <array>
#include <climits>
#include <cstring>

#include "Internal.h"
#include "framework/DriverInstance.h"
#include "panel/Strings.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

enum class Test {
  Always,     // 1
  Bits,       // the word masked by `any` when the condition holds and no bit of `none` is set
  Flag,       // a capability flag of the record
  Setting,    // the output terminal control, or a headphone or multichannel render device
  Karaoke,    // render: either karaoke bit; capture: a microphone with both voice bits
  AAVolume,   // the current device answers "AAVolumeControl"
  // The effect GUID the device reports equals the GUID of the row.
  SurroundGuid,
};

// What a Bits row also demands of the device. FeatureAnswer looks at it only after the other tests
// have returned, so it has no effect on their rows.
enum class Condition { None, RenderFlow, SpeakerKinds, MicKinds, Multichannel, Vista };

// The test decides which of the later fields count: word, any and none for Bits, flag for Flag,
// guid for SurroundGuid. The helpers below fill just the fields their test reads.
struct FeatureRow {
  std::u16string_view name;
  Test test;
  Condition condition = Condition::None;
  int word = 0;
  std::int32_t any = 0;
  // One set bit of these is enough to make the answer 0, whatever `any` finds.
  std::int32_t none = 0;
  // Must be set in a Flag row, since FeatureAnswer applies it without a null check.
  std::int32_t DeviceRecord::*flag = nullptr;
  const char16_t* guid = nullptr;
};

// Leaves `none` at 0, so rows that exclude a bit, such as SVN, are spelled out in full.
constexpr FeatureRow Bits(std::u16string_view name, int word, std::int32_t any, Condition condition = Condition::None) {
  return {name, Test::Bits, condition, word, any};
}
constexpr FeatureRow Flag(std::u16string_view name, std::int32_t DeviceRecord::*flag) {
  return {name, Test::Flag, Condition::None, 0, 0, 0, flag};
}
constexpr FeatureRow Guid(std::u16string_view name, const char16_t* guid) {
  return {name, Test::SurroundGuid, Condition::None, 0, 0, 0, nullptr, guid};
}

// Names stand here without an endpoint prefix, which IsFeatureSupported removes first. Keep the
// array size equal to the number of rows: a larger one would add rows with an empty name, which
// FeatureNames would list.
const std::array<FeatureRow, 41> kFeatures = {{
    {u"Vol", Test::Always},
    {u"SamplingRate", Test::Always},
    {u"Setting", Test::Setting},
    Bits(u"Virtual", 0, 0x1),
    Bits(u"EM", 0, 0x2),
    Bits(u"EQ", 0, 0x4),
    Bits(u"Gravelo", 0, 0x8, Condition::SpeakerKinds),
    Bits(u"QuavSmartVolume", 0, 0x100000),
    Bits(u"QuavDynamicBass", 0, 0x80000),
    Bits(u"QuavAudioSheenor", 0, 0x200000),
    Bits(u"QuavVoiceClarity", 0, 0x40000),
    Flag(u"HWEQ", &DeviceRecord::supportsHWEQ),
    Bits(u"QuavSurroundHeadPhone", 0, 0x20, Condition::RenderFlow),
    Bits(u"QuavSurroundSpeakers", 0, 0x40, Condition::RenderFlow),
    Bits(u"Ambiora", 0, 0x80, Condition::RenderFlow),
    Bits(u"BeamForming", 0, 0x400),
    Bits(u"AEC", 0, 0x800),
    Bits(u"ENC", 0, 0x1000, Condition::MicKinds),
    Bits(u"NoiseReduction", 0, 0x200, Condition::MicKinds),
    {u"Karaoke", Test::Karaoke},
    Bits(u"DTSNeoPC", 1, 0x40, Condition::Multichannel),
    Bits(u"DTSSS", 1, 0x80),
    Bits(u"DolbyHPVS", 1, 0x2 | 0x4),
    Bits(u"DolbyHPV2", 1, 0x400),
    Bits(u"DolbyPLIIx", 1, 0x8, Condition::Multichannel),
    Bits(u"EX", 2, 0x1, Condition::Vista),
    {u"SVN", Test::Bits, Condition::None, 0, 0x10, 0x100000},
    {u"QuavMorphel", Test::Bits, Condition::MicKinds, 0, 0x20000, 0x8000},
    Flag(u"IsSupportDolbyDigitalLive", &DeviceRecord::supportsDolbyDigitalLive),
    Flag(u"IsSupportDTSInteractive", &DeviceRecord::supportsDTSInteractive),
    Flag(u"IsSupportQuavSurround71", &DeviceRecord::supportsQuavSurround71),
    {u"AAVolumeControl", Test::AAVolume},
    Bits(u"PitchShifter", 0, 0x2000),
    Bits(u"VocalFading", 0, 0x4000),
    Bits(u"SingingEcho", 0, 0x8000),
    Bits(u"Morphel", 0, 0x20000),
    Flag(u"Boost", &DeviceRecord::supportsBoost),
    Flag(u"AGC", &DeviceRecord::supportsAGC),
    Guid(u"VirtualQuavSurroundHeadPhone", u"{C7600B33-1AA6-4383-918D-30D848BBAD3E}"),
    Guid(u"VirtualDolbyHPVS", u"{D0456018-89C4-4D6E-8134-D45F4A711CC1}"),
    Guid(u"VirtualDolbyHPV2", u"{AC02E636-CB62-42EF-A97C-5F4C1CDFEC13}"),
}};

// The bits of the PitchShifter and VocalFading rows.
constexpr std::int32_t kKaraokeRenderBits = 0x2000 | 0x4000;
// The bits of the Morphel and SingingEcho rows. QuavMorphel wants the first without the second, so
// a microphone never answers both it and Karaoke.
constexpr std::int32_t kKaraokeCaptureBits = 0x20000 | 0x8000;
constexpr std::size_t kGuidTextBytes = 2048;

// An index other than 0 or 1 selects the third word.
std::int32_t Word(const DeviceRecord& device, int word) {
  return word == 0 ? device.featureWord0 : word == 1 ? device.featureWord1 : device.featureWord2;
}

bool IsMicKind(const DeviceRecord& device) {
  return device.identity.endpointKind == kEndpointMicIn || device.identity.endpointKind == kEndpointDesktopMic;
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

// Fills the GUID only once the whole text has passed, so on failure the caller's value is
// unchanged. Hex digits may be in either case.
bool ParseGuidText(std::u16string_view text, bool braces, quenlink::Guid* guid) {
  // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" with braces, the same without them.
  constexpr std::u16string_view kShape = u"xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
  if (braces) {
    // The length is tested first, so front and back are never called on an empty text.
    if (text.size() != kShape.size() + 2 || text.front() != u'{' || text.back() != u'}') return false;
    text = text.substr(1, kShape.size());
  }
  if (text.size() != kShape.size()) return false;
  std::uint8_t bytes[16] = {};
  std::size_t nibble = 0;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] == u'-') {
      if (text[i] != u'-') return false;
      continue;
    }
    const int value = HexValue(text[i]);
    if (value < 0) return false;
    // Each digit moves the one before it into the high half: "C7" makes 0x0C, then 0xC7.
    bytes[nibble / 2] = static_cast<std::uint8_t>(bytes[nibble / 2] << 4 | value);
    ++nibble;
  }
  // The first three fields are built from the highest byte down, as the text prints them: C7 60 0B
  // 33 gives 0xC7600B33 on a machine of either byte order. The last eight bytes keep their text
  // order.
  guid->data1 = static_cast<std::uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
  guid->data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
  guid->data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
  std::memcpy(guid->data4, bytes + 8, sizeof guid->data4);
  return true;
}

// A successful read of the control is enough; the value read is ignored. The channel probe comes
// last and runs only for a render device that is not a headphone.
std::int32_t CDriverInstance::IsSettingSupported(DeviceRecord& device) {
  std::int32_t terminal = 0;
  const std::int32_t zero = 0;
  if (ReadValue(&device, u"OutputTerminalTypeControl", kPropertyInt0, &zero, 0, true, &terminal)) return 1;
  const bool render = device.identity.flow == quenlink::kFlowRender;
  return render && (device.identity.endpointKind == kEndpointHeadPhone || ProbeMaxChannels(&device) > 2) ? 1 : 0;
}

// Both texts are parsed and the binary values compared, so a difference in letter case does not
// matter. A failed call or an answer that is no braced GUID counts as unsupported.
std::int32_t CDriverInstance::IsVirtualSurroundGuid(DeviceRecord& device, const char16_t* guid) {
  char16_t text[kGuidTextBytes / sizeof(char16_t)] = {};
  void* pointer = text;
  if (DriverGetProperty(&device, u"GetVirtualSurroundEffectGUID", &pointer, kPropertyText, kGuidTextBytes, nullptr, 0,
                        0, 1, 0) != 0)
    return 0;
  quenlink::Guid answered{}, wanted{};
  const std::u16string_view answer = framework_detail::BufferText(text, quenlink::kPropertyBufferBytes);
  return ParseGuidText(answer, true, &answered) && ParseGuidText(guid, true, &wanted) &&
                 std::memcmp(&answered, &wanted, sizeof wanted) == 0
             ? 1
             : 0;
}

// The answer is zero or nonzero, not always 1: a bit test returns the masked bits, so DolbyHPVS
// can give 2, 4 or 6. Compare it with 0.
std::int32_t CDriverInstance::FeatureAnswer(DeviceRecord& device, std::size_t index) {
  const FeatureRow& row = kFeatures[index];
  const std::int32_t kind = device.identity.endpointKind;
  const bool render = device.identity.flow == quenlink::kFlowRender;
  switch (row.test) {
    case Test::Always: return 1;
    case Test::Flag: return device.*row.flag;
    case Test::Setting: return IsSettingSupported(device);
    case Test::Karaoke:
      if (render) return device.featureWord0 & kKaraokeRenderBits;
      return IsMicKind(device) && (device.featureWord0 & kKaraokeCaptureBits) == kKaraokeCaptureBits ? 1 : 0;
    // Only the return code counts; the level read is dropped.
    case Test::AAVolume: {
      float level = 0;
      std::int32_t channel = 0;
      void* valuePointer = &level;
      void* argPointer = &channel;
      return GetProperty(u"AAVolumeControl", &valuePointer, kPropertyFloat, 0, &argPointer, 0, 0, 1, 0) == 0 ? 1 : 0;
    }
    case Test::SurroundGuid: return IsVirtualSurroundGuid(device, row.guid);
    case Test::Bits: break;
  }
  // The row's condition is compared before the device is asked, so channels are probed for
  // Multichannel rows alone.
  const bool holds = row.condition == Condition::None || (row.condition == Condition::RenderFlow && render) ||
                     (row.condition == Condition::SpeakerKinds && (kind == kEndpointSpeaker || kind == kEndpointSpeakerQuarter)) ||
                     (row.condition == Condition::MicKinds && IsMicKind(device)) ||
                     (row.condition == Condition::Multichannel && ProbeMaxChannels(&device) > 2) ||
                     (row.condition == Condition::Vista && m_Vista);
  const std::int32_t word = Word(device, row.word);
  // For SVN, a word of 0x10 answers 0x10, while 0x100010 answers 0 because the excluded bit is
  // set.
  if (!holds || (word & row.none) != 0) return 0;
  return word & row.any;
}

// The name may start with an endpoint kind: "SpeakerQuarterEQ" asks a quarter speaker about "EQ",
// while plain "EQ" asks the current device. The list lock is held until the answer is ready, as
// the record is used throughout.
std::int32_t CDriverInstance::IsFeatureSupported(const std::u16string& name) {
  Guard guard(m_DeviceListLock);
  const std::int32_t kind = ::EndpointKindFromPrefix(name);
  DeviceRecord* device = m_pCurrentDevice;
  std::u16string_view feature = name;
  if (kind > 0) {
    device = FirstOfKind(kind, 1, 4);
    feature.remove_prefix(::EndpointKindName(kind).size());
  }
  // A name that is only a prefix, such as "Speaker", leaves nothing to look up and is answered 0,
  // as is a missing device.
  if (device == nullptr || feature.empty()) return 0;
  for (std::size_t i = 0; i < kFeatures.size(); ++i)
    if (kFeatures[i].name == feature) return FeatureAnswer(*device, i);
  return 0;
}

// Returns the names in table order, without endpoint prefixes.
std::vector<std::u16string> CDriverInstance::FeatureNames() {
  std::vector<std::u16string> names;
  for (const FeatureRow& row : kFeatures) names.emplace_back(row.name);
  return names;
}
