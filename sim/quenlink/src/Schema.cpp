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
constexpr std::uint32_t kSurroundKinds = Kind(1) | Kind(7) | Kind(12);
constexpr std::uint32_t kMicKinds = Kind(2) | Kind(10);
constexpr std::uint32_t kMonitorKinds = Kind(2) | Kind(3) | Kind(10);

constexpr std::uint32_t kInfoRow = kReadOnly | kInfo | kComputed;
constexpr double kMaxAngle = 359;

constexpr Availability Any() { return {}; }
constexpr Availability Render() { return {0, kFlowRender}; }
constexpr Availability Kinds(std::uint32_t kinds, std::int32_t flow = -1) { return {kinds, flow}; }
constexpr Availability Word(int word, std::int32_t bits, std::int32_t flow = -1) { return {0, flow, word, bits}; }
constexpr Availability Caps(std::uint32_t caps, std::uint32_t kinds = 0) { return {kinds, -1, 0, 0, caps}; }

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
    {u"AAVolumeScalarControl", ValueKind::Float, ArgKind::Channel, 0, 1, 0.5, 0, Kinds(kMonitorKinds, kFlowCapture)},
    {u"AAVolumeControl", ValueKind::Float, ArgKind::Channel, -12, 12, 0, kComputed, Kinds(kMonitorKinds, kFlowCapture)},
    Control(u"AAMuteControl", ValueKind::Int, 0, 1, 1, Kinds(kMonitorKinds, kFlowCapture)),
    {u"GetAAMaxVol", ValueKind::Float, ArgKind::None, 12, 12, 12, kReadOnly | kComputed, Kinds(kMonitorKinds, kFlowCapture)},
    {u"GetAAMinVol", ValueKind::Float, ArgKind::None, -12, -12, -12, kReadOnly | kComputed, Kinds(kMonitorKinds, kFlowCapture)},
    Control(u"BoostControl", ValueKind::Float, 0, 30, 0, Caps(cap::kBoost, kMicKinds)),
    Control(u"AGCControl", ValueKind::Int, 0, 1, 0, Caps(cap::kAgc)),
    Control(u"HWEQBassControl", ValueKind::Float, -12, 12, 0, Caps(cap::kHardwareTone)),
    Control(u"HWEQTrebleControl", ValueKind::Float, -12, 12, 0, Caps(cap::kHardwareTone)),
    Control(u"HPAmplifierControl", ValueKind::Int, 0, 1, 0, Caps(cap::kHeadphoneAmplifier)),
    Control(u"DTSInteractiveControl", ValueKind::Int, 0, 1, 0, Caps(cap::kDtsInteractive)),
    Control(u"DolbyDigitalLiveControl", ValueKind::Int, 0, 1, 0, Caps(cap::kDolbyDigitalLive)),
    Control(u"DeviceSpecificControl", ValueKind::Int, 0, 1, 0, Caps(cap::kDeviceSpecific)),
    // Formats and outputs.
    {u"OutputTerminalTypeControl", ValueKind::Int, ArgKind::Selector, 1, 3, 0, kComputed, Caps(cap::kOutputTerminal)},
    Control(u"DevChannelNumControl", ValueKind::Int, 1, 8, 0, Kinds(kSurroundKinds, kFlowRender)),
    Control(u"DevSampleRateControl", ValueKind::Int, 8000, 192000, 0, Any()),
    Control(u"DevBitDepthControl", ValueKind::Int, 16, 24, 16, Any()),
    {u"DevFormatControl", ValueKind::Format, ArgKind::None, 0, 0, 0, kComputed, Any()},
    // Surround processing.
    {u"VirtualSurroundEffectControl", ValueKind::Int, ArgKind::Surround, 0, 100, 0, kEffect | kComputed,
     Caps(cap::kVirtualSurround)},
    {u"GetSpeakerShiftVolumeLevel", ValueKind::Int, ArgKind::Shift, 0, 200, 0, kReadOnly | kComputed, kVirtual},
    {u"GetSpeakerShiftDistanceByDB", ValueKind::Int, ArgKind::Shift, -10, 10, 0, kReadOnly | kComputed, kVirtual},
    Switch(u"EXControl", Word(2, f::kExtension)),
    Switch(u"GFSControl", kSurround),
    Switch(u"Enable_Channel_COPY_LFX", Render()),
    Switch(u"Enable_SwapSrBk_LFX", Kinds(kSpeakerKinds)),
    Switch(u"Enable_SwapLfeCn_LFX", Kinds(kSpeakerKinds)),
    Switch(u"Enable_SMART_VOLUME_GFX", Render()),
    // Virtual speakers.
    Switch(u"Enable_SS_LFX", kVirtual),
    Effect(u"SS_LF_ANGLE", 0, kMaxAngle, 330, kVirtual),
    Effect(u"SS_RF_ANGLE", 0, kMaxAngle, 30, kVirtual),
    Effect(u"SS_LB_ANGLE", 0, kMaxAngle, 210, kVirtual),
    Effect(u"SS_RB_ANGLE", 0, kMaxAngle, 150, kVirtual),
    Effect(u"SS_LS_ANGLE", 0, kMaxAngle, 270, kVirtual),
    Effect(u"SS_RS_ANGLE", 0, kMaxAngle, 90, kVirtual),
    Effect(u"SS_C_ANGLE", 0, kMaxAngle, 0, kVirtual),
    Effect(u"SS_LFE_ANGLE", 0, kMaxAngle, 0, kVirtual),
    Effect(u"SS_LF_DIST", 0, 100, 50, kVirtual),
    Effect(u"SS_RF_DIST", 0, 100, 50, kVirtual),
    Effect(u"SS_LB_DIST", 0, 100, 50, kVirtual),
    Effect(u"SS_RB_DIST", 0, 100, 50, kVirtual),
    Effect(u"SS_LS_DIST", 0, 100, 50, kVirtual),
    Effect(u"SS_RS_DIST", 0, 100, 50, kVirtual),
    Effect(u"SS_C_DIST", 0, 100, 50, kVirtual),
    Effect(u"SS_LFE_DIST", 0, 100, 50, kVirtual),
    // Environment.
    Switch(u"Enable_RFX_GFX", kEnvironment),
    Effect(u"RFX_ENVIRONMENT", 0, 25, 0, kEnvironment),
    Effect(u"RFX_ROOMSIZE", 0, 100, 50, kEnvironment),
    // Equaliser.
    Switch(u"Enable_EQ_GFX", kEqualizer),
    Effect(u"EQ_Slider1", -12, 12, 0, kEqualizer),
    Effect(u"EQ_Slider2", -12, 12, 0, kEqualizer),
    Effect(u"EQ_Slider3", -12, 12, 0, kEqualizer),
    Effect(u"EQ_Slider4", -12, 12, 0, kEqualizer),
    Effect(u"EQ_Slider5", -12, 12, 0, kEqualizer),
    Effect(u"EQ_Slider6", -12, 12, 0, kEqualizer),
    Effect(u"EQ_Slider7", -12, 12, 0, kEqualizer),
    Effect(u"EQ_Slider8", -12, 12, 0, kEqualizer),
    Effect(u"EQ_Slider9", -12, 12, 0, kEqualizer),
    Effect(u"EQ_Slider10", -12, 12, 0, kEqualizer),
    // Bass management.
    Switch(u"Enable_BM_GFX", kBass),
    Effect(u"BM_Slider_Frequency", 40, 250, 80, kBass),
    Effect(u"BM_Slider_BassLevel", 0, 100, 50, kBass),
    Switch(u"BM_LargeSpeaker", kBass),
    // Karaoke.
    Switch(u"Enable_KEYSHIFT_GFX", Word(0, f::kPitchShifter)),
    Effect(u"KEYSHIFT_LEVEL", -12, 12, 0, Word(0, f::kPitchShifter)),
    Switch(u"Enable_VOCALCANCEL_GFX", Word(0, f::kVocalFading)),
    Effect(u"VOCALCANCEL_LEVEL", 0, 100, 50, Word(0, f::kVocalFading)),
    // Headphone and speaker surround.
    Switch(u"Enable_VELDAN_HPSPK_LFX", kSurround),
    Switch(u"VELDAN_HPSPK_USEHP", kSurround),
    Effect(u"VELDAN_HPSPK_ROOMSIZE", 0, 2, 1, kSurround),
    Effect(u"VELDAN_HPSPK_MODE", 0, 3, 0, kSurround),
    Effect(u"VELDAN_HPSPK_SFX", 0, 100, 50, kSurround),
    Effect(u"VELDAN_HPSPK_SPKANGLE", 0, 2, 1, kSurround),
    // DTS Surround Sensation and Neo:PC.
    Switch(u"Enable_SURRSENS_LFX", kSurroundSensation),
    Switch(u"Enable_SURRSENS_USEHP", kSurroundSensation),
    Effect(u"SURRSENS_CONTENTTYPE", 0, 2, 0, kSurroundSensation),
    Effect(u"SURRSENS_EXPFACTOR", 0, 100, 50, kSurroundSensation),
    Effect(u"SURRSENS_SPEAKERANGLE", 0, 2, 1, kSurroundSensation),
    Switch(u"SURRSENS_MIXLFE", kSurroundSensation),
    Switch(u"ENABLE_SURRSENS_DIALOGCLARITY", kSurroundSensation),
    Effect(u"SURRSENS_DIALOGCLARITY_GAIN", 0, 100, 50, kSurroundSensation),
    Switch(u"Enable_NEOPC_LFX", kNeo),
    Effect(u"NEOPC_MODE", 0, 2, 0, kNeo),
    Effect(u"NEOPC_SLIDER_DIMENSION", 0, 100, 50, kNeo),
    Effect(u"NEOPC_SLIDER_CENTERGAIN", 0, 100, 50, kNeo),
    // Dolby.
    Switch(u"Enable_DHDVS_LFX", kDolby),
    Switch(u"DHDVS_USEDH", kDolby),
    Effect(u"DH_Mode", 0, 2, 0, kDolby),
    Effect(u"DVS_Mode", 0, 1, 0, kDolby),
    Switch(u"Enable_DHV2_LFX", Word(1, f::kDolbyHeadphoneV2)),
    Switch(u"Enable_PLIIX_LFX", kLogic),
    Effect(u"PLIIX_MODE", 0, 3, 0, kLogic),
    Effect(u"PLIIX_SLIDER_DIMENSION", 0, 6, 3, kLogic),
    Effect(u"PLIIX_SLIDER_CENTERWIDTH", 0, 7, 3, kLogic),
    Switch(u"PLIIX_PANORAMA", kLogic),
    // Level effects.
    Switch(u"Enable_ADAPTIVEVOLUME_GFX", kSmartVolume),
    Effect(u"ADAPTIVEVOLUME_LEVEL", 0, 100, 50, kSmartVolume),
    Effect(u"ADAPTIVEVOLUME_MODE", 0, 2, 0, kSmartVolume),
    Switch(u"Enable_VIRTUALBASS_LFX", kDynamicBass),
    Effect(u"VIRTUALBASS_Mode", 0, 2, 0, kDynamicBass),
    Effect(u"VIRTUALBASS_Level", 0, 100, 50, kDynamicBass),
    Effect(u"VIRTUALBASS_CutOffFrequency", 40, 250, 100, kDynamicBass),
    Switch(u"Enable_AUDIOSHEENOR_LFX", kSheenor),
    Effect(u"AUDIOSHEENOR_LEVEL", 0, 100, 50, kSheenor),
    Switch(u"Enable_VOICECLARITY_LFX", kClarity),
    Effect(u"VOICECLARITY_LEVEL", 0, 100, 50, kClarity),
    Effect(u"VOICECLARITY_NOISESUPP_LEVEL", 0, 100, 50, kClarity),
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

const PropertyRow* FindRow(std::u16string_view key) {
  const auto it = std::find_if(kRows.begin(), kRows.end(), [&](const PropertyRow& row) { return row.key == key; });
  return it == kRows.end() ? nullptr : &*it;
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
