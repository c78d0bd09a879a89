// The property schema of the simulated library: every key a handler of the panel reads or writes,
// its value and argument kinds, its range and first value, and which endpoints have it.

#include <algorithm>
#include <array>

#include "Library.h"

namespace simql::detail {
namespace {

using quenlink::kFlowCapture;
using quenlink::kFlowRender;
namespace f = feature;

constexpr std::uint32_t Kind(int kind) { return 1u << kind; }
constexpr std::uint32_t kSpeakerKinds = Kind(1) | Kind(12);
constexpr std::uint32_t kMicKinds = Kind(2) | Kind(10);
constexpr std::uint32_t kMonitorKinds = Kind(2) | Kind(3) | Kind(10);

constexpr std::uint32_t kInfoRow = kReadOnly | kInfo | kComputed;
// Speaker directions in whole degrees, 0 straight ahead, growing clockwise; distances in the units
// the speaker-shift queries convert.
constexpr double kMinAngle = -180, kMaxAngle = 179;
constexpr double kMinDistance = 19, kMaxDistance = 50, kDistanceOfMinus4dB = 34;
constexpr double kMinShift = -13, kMaxShift = 4;
// The speaker-shift model: 19 units is +4 dB, 50 units -13 dB, in between a straight line.
constexpr LinearMap kDistanceToLevel{19, 4, -17, 31};
constexpr LinearMap kLevelToDistance{4, 19, -31, 17};
// The speaker-position bits of the channel mask a large speaker can have: front left and right,
// centre, back left and right, side left and right.
constexpr double kSpeakerBits = 0x637;

constexpr Availability Any() { return {}; }
constexpr Availability Render() { return {0, kFlowRender}; }
constexpr Availability Kinds(std::uint32_t kinds, std::int32_t flow = -1) { return {kinds, flow}; }
constexpr Availability Word(int word, std::int32_t bits, std::int32_t flow = -1) { return {0, flow, word, bits}; }
constexpr Availability Caps(std::uint32_t caps, std::uint32_t kinds = 0, std::int32_t flow = -1) {
  return {kinds, flow, 0, 0, caps};
}

// An effect switch or parameter: an integer, absent on a fresh device.
constexpr PropertyRow Effect(std::u16string_view key, double min, double max, double initial, Availability needs) {
  return {key, ValueKind::Int, ArgKind::None, min, max, initial, kEffect, needs};
}
constexpr PropertyRow Switch(std::u16string_view key, Availability needs) { return Effect(key, 0, 1, 0, needs); }
constexpr PropertyRow Info(std::u16string_view key) {
  return {key, ValueKind::Text, ArgKind::None, 0, 0, 0, kInfoRow, Any()};
}
constexpr PropertyRow Control(std::u16string_view key, ValueKind value, double min, double max, double initial,
                              Availability needs) {
  return {key, value, ArgKind::None, min, max, initial, 0, needs};
}
// A control read by limits selector: its value, maximum, minimum and step.
constexpr PropertyRow Limited(std::u16string_view key, ValueKind value, double min, double max, double step,
                              Availability needs) {
  return {key, value, ArgKind::Limits, min, max, min, 0, needs, step};
}
// A format control whose values are those the endpoint offers; `initial` is the first value when
// offered.
constexpr PropertyRow Format(std::u16string_view key, double min, double max, double initial, Offered offered,
                             Availability needs) {
  return {key, ValueKind::Int, ArgKind::None, min, max, initial, 0, needs, 1, 0, offered};
}

constexpr Availability kVirtual = Word(0, f::kVirtual);
constexpr Availability kEnvironment = Word(0, f::kEnvironment);
constexpr Availability kEqualizer = Word(0, f::kEqualizer);
constexpr Availability kBass = Word(0, f::kBassManagement);
constexpr Availability kSurround = Word(0, f::kSurroundHeadphone | f::kSurroundSpeakers, kFlowRender);
constexpr Availability kSurroundSensation = Word(1, f::kDtsSurroundSensation);
constexpr Availability kNeo = Word(1, f::kDtsNeoPC);
constexpr Availability kDolby = Word(1, f::kDolbyHeadphone | f::kDolbyVirtualSpeaker);
constexpr Availability kLogic = Word(1, f::kDolbyPLIIx);
constexpr Availability kSmartVolume = Word(0, f::kSmartVolume);
constexpr Availability kDynamicBass = Word(0, f::kDynamicBass);
constexpr Availability kSheenor = Word(0, f::kAudioSheenor);
constexpr Availability kClarity = Word(0, f::kVoiceClarity);
constexpr Availability kEcho = Word(0, f::kSingingEcho, kFlowCapture);
constexpr Availability kMorphel = Word(0, f::kMorphel, kFlowCapture);
// The second level of a monitored input (the path that plays what it records).
constexpr Availability kAA = Caps(cap::kAALevel, kMonitorKinds, kFlowCapture);

// One index of the virtual-surround block.
constexpr PropertyRow Surround(std::int32_t index, double max) {
  return {u"VirtualSurroundEffectControl", ValueKind::Int, ArgKind::Surround, 0, max, 0, kEffect | kComputed,
          Caps(cap::kVirtualSurround), 1, index};
}
// A speaker-shift query: its answers lie in min..max.
constexpr PropertyRow Shift(std::u16string_view key, double min, double max, LinearMap map) {
  return {key, ValueKind::Int, ArgKind::Shift, min, max, 0, kReadOnly | kComputed, kVirtual, 1, 0, Offered::Any, map};
}

constexpr auto kRows = std::to_array<PropertyRow>({
    // Identity and capabilities: readable whatever the state.
    Info(u"GetDeviceID"),
    Info(u"GetDeviceFriendlyName"),
    Info(u"GetSupportFeature"),
    Info(u"GetDriverVer"),
    Info(u"GetFirmwareVer"),
    Info(u"GetAudioCodecName"),
    Info(u"GetDirectXVer"),
    {u"DefaultDeviceControl", ValueKind::Int, ArgKind::Selector, 1, 1, 0, kInfo | kComputed, Any()},
    {u"IsSupportFormat", ValueKind::Int, ArgKind::Format, 0, 1, 0, kInfoRow, Any()},
    {u"IsSupportDolbyDigitalLive", ValueKind::Int, ArgKind::None, 0, 1, 0, kInfoRow, Render()},
    {u"IsSupportDTSInteractive", ValueKind::Int, ArgKind::None, 0, 1, 0, kInfoRow, Render()},
    {u"IsSupportQuavSurround71", ValueKind::Int, ArgKind::None, 0, 1, 0, kInfoRow, Render()},
    // Levels.
    {u"VolumeScalarControl", ValueKind::Float, ArgKind::Channel, 0, 1, 0.75, 0, Any()},
    {u"VolumeControl", ValueKind::Float, ArgKind::Channel, -60, 0, 0, kComputed, Any()},
    Control(u"MuteControl", ValueKind::Int, 0, 1, 0, Any()),
    {u"GetMaxVol", ValueKind::Float, ArgKind::None, 0, 0, 0, kReadOnly | kComputed, Any()},
    {u"GetMinVol", ValueKind::Float, ArgKind::None, -60, -60, -60, kReadOnly | kComputed, Any()},
    {u"AAVolumeScalarControl", ValueKind::Float, ArgKind::Channel, 0, 1, 0.5, 0, kAA},
    {u"AAVolumeControl", ValueKind::Float, ArgKind::Channel, -12, 12, 0, kComputed, kAA},
    Control(u"AAMuteControl", ValueKind::Int, 0, 1, 1, kAA),
    {u"GetAAMaxVol", ValueKind::Float, ArgKind::None, 12, 12, 12, kReadOnly | kComputed, kAA},
    {u"GetAAMinVol", ValueKind::Float, ArgKind::None, -12, -12, -12, kReadOnly | kComputed, kAA},
    // Microphone boost in dB; on older Windows an integer switch without argument, on the same value.
    Limited(u"BoostControl", ValueKind::Float, 0, 30, 1, Caps(cap::kBoost, kMicKinds)),
    {u"BoostControl", ValueKind::Int, ArgKind::None, 0, 30, 0, kOlderForm, Caps(cap::kBoost, kMicKinds)},
    Control(u"AGCControl", ValueKind::Int, 0, 1, 0, Caps(cap::kAgc)),
    Control(u"HWEQBassControl", ValueKind::Float, -12, 12, 0, Caps(cap::kHardwareTone)),
    Control(u"HWEQTrebleControl", ValueKind::Float, -12, 12, 0, Caps(cap::kHardwareTone)),
    Limited(u"HPAmplifierControl", ValueKind::Int, 0, 12, 2, Caps(cap::kHeadphoneAmplifier)),
    Control(u"DTSInteractiveControl", ValueKind::Int, 0, 1, 0, Caps(cap::kDtsInteractive)),
    Control(u"DolbyDigitalLiveControl", ValueKind::Int, 0, 1, 0, Caps(cap::kDolbyDigitalLive)),
    Control(u"DeviceSpecificControl", ValueKind::Int, 0, 1, 0, Caps(cap::kDeviceSpecific)),
    // Formats and outputs.
    {u"OutputTerminalTypeControl", ValueKind::Int, ArgKind::Selector, 1, 3, 0, kComputed, Caps(cap::kOutputTerminal)},
    // The channel count of every output; a fresh device cannot report it until it is written.
    {u"DevChannelNumControl", ValueKind::Int, ArgKind::None, 1, kMaxChannels, kMaxChannels, kEffect, Render(), 1, 0,
     Offered::ChannelCounts},
    Format(u"DevSampleRateControl", 8000, 384000, 48000, Offered::SampleRates, Any()),
    Format(u"DevBitDepthControl", 16, 32, 16, Offered::BitDepths, Any()),
    {u"DevFormatControl", ValueKind::Format, ArgKind::None, 0, 0, 0, kComputed, Any()},
    // Surround processing: the switch (index -1), the room size (0) and the mode (1) of the effect.
    Surround(-1, 1),
    Surround(0, 2),
    Surround(1, 2),
    Shift(u"GetSpeakerShiftVolumeLevel", kMinShift, kMaxShift, kDistanceToLevel),
    Shift(u"GetSpeakerShiftDistanceByDB", kMinDistance, kMaxDistance, kLevelToDistance),
    Switch(u"EXControl", Word(2, f::kExtension)),
    Switch(u"GFSControl", kSurround),
    Switch(u"Enable_Channel_COPY_LFX", Render()),
    Switch(u"Enable_SwapSrBk_LFX", Kinds(kSpeakerKinds)),
    Switch(u"Enable_SwapLfeCn_LFX", Kinds(kSpeakerKinds)),
    Switch(u"Enable_SMART_VOLUME_GFX", Render()),
    // Virtual speakers: each speaker's direction and distance, the speakers where the panel puts them
    // by default, all at -4 dB.
    Switch(u"Enable_SS_LFX", kVirtual),
    Effect(u"SS_C_ANGLE", kMinAngle, kMaxAngle, 0, kVirtual),
    Effect(u"SS_LF_ANGLE", kMinAngle, kMaxAngle, -45, kVirtual),
    Effect(u"SS_LB_ANGLE", kMinAngle, kMaxAngle, -135, kVirtual),
    Effect(u"SS_LS_ANGLE", kMinAngle, kMaxAngle, -90, kVirtual),
    Effect(u"SS_RF_ANGLE", kMinAngle, kMaxAngle, 45, kVirtual),
    Effect(u"SS_RB_ANGLE", kMinAngle, kMaxAngle, 135, kVirtual),
    Effect(u"SS_RS_ANGLE", kMinAngle, kMaxAngle, 90, kVirtual),
    Effect(u"SS_LFE_ANGLE", kMinAngle, kMaxAngle, 15, kVirtual),
    Effect(u"SS_C_DIST", kMinDistance, kMaxDistance, kDistanceOfMinus4dB, kVirtual),
    Effect(u"SS_LF_DIST", kMinDistance, kMaxDistance, kDistanceOfMinus4dB, kVirtual),
    Effect(u"SS_LB_DIST", kMinDistance, kMaxDistance, kDistanceOfMinus4dB, kVirtual),
    Effect(u"SS_LS_DIST", kMinDistance, kMaxDistance, kDistanceOfMinus4dB, kVirtual),
    Effect(u"SS_RF_DIST", kMinDistance, kMaxDistance, kDistanceOfMinus4dB, kVirtual),
    Effect(u"SS_RB_DIST", kMinDistance, kMaxDistance, kDistanceOfMinus4dB, kVirtual),
    Effect(u"SS_RS_DIST", kMinDistance, kMaxDistance, kDistanceOfMinus4dB, kVirtual),
    Effect(u"SS_LFE_DIST", kMinDistance, kMaxDistance, kDistanceOfMinus4dB, kVirtual),
    // Environment: 26 environments (the list's item plus one), three room sizes.
    Switch(u"Enable_RFX_GFX", kEnvironment),
    Effect(u"RFX_ENVIRONMENT", 1, 26, 1, kEnvironment),
    Effect(u"RFX_ROOMSIZE", 0, 2, 0, kEnvironment),
    // Equaliser: band gains in whole dB.
    Switch(u"Enable_EQ_GFX", kEqualizer),
    Effect(u"EQ_Slider1", -20, 20, 0, kEqualizer),
    Effect(u"EQ_Slider2", -20, 20, 0, kEqualizer),
    Effect(u"EQ_Slider3", -20, 20, 0, kEqualizer),
    Effect(u"EQ_Slider4", -20, 20, 0, kEqualizer),
    Effect(u"EQ_Slider5", -20, 20, 0, kEqualizer),
    Effect(u"EQ_Slider6", -20, 20, 0, kEqualizer),
    Effect(u"EQ_Slider7", -20, 20, 0, kEqualizer),
    Effect(u"EQ_Slider8", -20, 20, 0, kEqualizer),
    Effect(u"EQ_Slider9", -20, 20, 0, kEqualizer),
    Effect(u"EQ_Slider10", -20, 20, 0, kEqualizer),
    // Bass management: the crossover in Hz, the bass level + 12, the large speakers' bits.
    Switch(u"Enable_BM_GFX", kBass),
    Effect(u"BM_Slider_Frequency", 40, 250, 100, kBass),
    Effect(u"BM_Slider_BassLevel", 0, 24, 12, kBass),
    {u"BM_LargeSpeaker", ValueKind::Int, ArgKind::None, 0, kSpeakerBits, 0, kEffect | kMask, kBass},
    // Karaoke.
    Switch(u"Enable_KEYSHIFT_GFX", Word(0, f::kPitchShifter)),
    Effect(u"KEYSHIFT_LEVEL", -12, 12, 0, Word(0, f::kPitchShifter)),
    Switch(u"Enable_VOCALCANCEL_GFX", Word(0, f::kVocalFading)),
    Effect(u"VOCALCANCEL_LEVEL", 0, 100, 50, Word(0, f::kVocalFading)),
    // Headphone and speaker surround; the speaker angle is an index of 5, 10, 15, 20 and 30 degrees.
    Switch(u"Enable_VELDAN_HPSPK_LFX", kSurround),
    Switch(u"VELDAN_HPSPK_USEHP", kSurround),
    Effect(u"VELDAN_HPSPK_ROOMSIZE", 0, 2, 1, kSurround),
    Effect(u"VELDAN_HPSPK_MODE", 0, 3, 0, kSurround),
    Effect(u"VELDAN_HPSPK_SFX", 0, 100, 50, kSurround),
    Effect(u"VELDAN_HPSPK_SPKANGLE", 0, 4, 1, kSurround),
    // DTS Surround Sensation and Neo:PC.
    Switch(u"Enable_SURRSENS_LFX", kSurroundSensation),
    Switch(u"Enable_SURRSENS_USEHP", kSurroundSensation),
    Effect(u"SURRSENS_CONTENTTYPE", 0, 2, 0, kSurroundSensation),
    Effect(u"SURRSENS_EXPFACTOR", 0, 100, 50, kSurroundSensation),
    Effect(u"SURRSENS_SPEAKERANGLE", 5, 30, 5, kSurroundSensation),  // degrees
    Switch(u"SURRSENS_MIXLFE", kSurroundSensation),
    Switch(u"ENABLE_SURRSENS_DIALOGCLARITY", kSurroundSensation),
    Effect(u"SURRSENS_DIALOGCLARITY_GAIN", 0, 100, 50, kSurroundSensation),
    Switch(u"Enable_NEOPC_LFX", kNeo),
    Effect(u"NEOPC_MODE", 0, 2, 0, kNeo),
    Effect(u"NEOPC_SLIDER_DIMENSION", 0, 100, 7, kNeo),
    Effect(u"NEOPC_SLIDER_CENTERGAIN", 0, 100, 5, kNeo),
    // Dolby.
    Switch(u"Enable_DHDVS_LFX", kDolby),
    Switch(u"DHDVS_USEDH", kDolby),
    Effect(u"DH_Mode", 0, 2, 0, kDolby),
    Effect(u"DVS_Mode", 0, 1, 0, kDolby),
    Switch(u"Enable_DHV2_LFX", Word(1, f::kDolbyHeadphoneV2)),
    Switch(u"Enable_PLIIX_LFX", kLogic),
    Effect(u"PLIIX_MODE", 0, 3, 0, kLogic),
    Effect(u"PLIIX_SLIDER_DIMENSION", 0, 14, 7, kLogic),
    Effect(u"PLIIX_SLIDER_CENTERWIDTH", 0, 7, 4, kLogic),
    Switch(u"PLIIX_PANORAMA", kLogic),
    // Level effects; treble brilliance and voice clarity levels are 0 or 5 to 10 (the panel's 1 to 6).
    Switch(u"Enable_ADAPTIVEVOLUME_GFX", kSmartVolume),
    Effect(u"ADAPTIVEVOLUME_LEVEL", 0, 100, 70, kSmartVolume),
    Effect(u"ADAPTIVEVOLUME_MODE", 0, 2, 0, kSmartVolume),
    Switch(u"Enable_VIRTUALBASS_LFX", kDynamicBass),
    Effect(u"VIRTUALBASS_Mode", 0, 2, 1, kDynamicBass),
    Effect(u"VIRTUALBASS_Level", 0, 10, 5, kDynamicBass),
    Effect(u"VIRTUALBASS_CutOffFrequency", 100, 400, 200, kDynamicBass),
    Switch(u"Enable_AUDIOSHEENOR_LFX", kSheenor),
    Effect(u"AUDIOSHEENOR_LEVEL", 0, 10, 7, kSheenor),
    Switch(u"Enable_VOICECLARITY_LFX", kClarity),
    Effect(u"VOICECLARITY_LEVEL", 0, 10, 7, kClarity),
    Effect(u"VOICECLARITY_NOISESUPP_LEVEL", 0, 20, 0, kClarity),
    // Microphone effects.
    Switch(u"Enable_ENC_LFX", Word(0, f::kNoiseCancellation, kFlowCapture)),
    Switch(u"Enable_NOISEREDUCTION_LFX", Word(0, f::kNoiseReduction, kFlowCapture)),
    Switch(u"Enable_AEC_LFX", Word(0, f::kEchoCancellation, kFlowCapture)),
    Switch(u"Enable_MICARRAY_LFX", Word(0, f::kBeamForming, kFlowCapture)),
    Switch(u"Enable_MICECHO", kEcho),
    Effect(u"MICECHO_Level", 0, 100, 0, kEcho),
    Switch(u"Enable_MORPHEL", kMorphel),
    Effect(u"Morphel_Selection", 0, 7, 0, kMorphel),
});

}  // namespace

std::span<const PropertyRow> Rows() { return kRows; }

const PropertyRow* FindRow(std::u16string_view key, bool older) {
  const PropertyRow* found = nullptr;
  for (const PropertyRow& row : kRows) {
    if (row.key != key) continue;
    const bool olderForm = (row.flags & kOlderForm) != 0;
    if (older && olderForm) return &row;
    if (!olderForm && found == nullptr) found = &row;
  }
  return found;
}

const PropertyRow* RangeRow(const PropertyRow& row, std::int32_t slot) {
  if (row.arg != ArgKind::Surround) return &row;
  const auto it = std::find_if(kRows.begin(), kRows.end(), [&](const PropertyRow& other) {
    return other.key == row.key && other.arg == ArgKind::Surround && other.slot == slot;
  });
  return it == kRows.end() ? nullptr : &*it;
}

Range RangeOf(const PropertyRow& row, const EndpointSpec& spec) {
  for (const EndpointSpec::Limits& limits : spec.limits)
    if (limits.key == row.key) return {limits.min, limits.max, limits.step};
  return {row.min, row.max, row.step};
}

std::int32_t ShiftAnswer(const PropertyRow& row, std::int32_t argument) {
  const LinearMap& map = row.map;
  // Rounded to the nearest whole number, halves away from zero.
  const std::int64_t scaled = 2 * (std::int64_t{argument} - map.from) * map.num;
  const std::int64_t half = scaled >= 0 ? (scaled + map.den) / (2 * map.den) : -((map.den - scaled) / (2 * map.den));
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(map.to + half, static_cast<std::int64_t>(row.min),
                                                            static_cast<std::int64_t>(row.max)));
}

bool Available(const PropertyRow& row, const Endpoint& endpoint) {
  const Availability& needs = row.needs;
  const EndpointSpec& spec = endpoint.spec;
  if (needs.kinds != 0 && (spec.kind < 0 || spec.kind > 31 || (needs.kinds & Kind(spec.kind)) == 0)) return false;
  if (needs.flow >= 0 && needs.flow != spec.flow) return false;
  if (needs.bits != 0 && (spec.words[needs.word] & needs.bits) == 0) return false;
  if ((spec.caps & needs.caps) != needs.caps) return false;
  return true;
}

}  // namespace simql::detail
