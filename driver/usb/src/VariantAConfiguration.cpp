// Device variant A's configuration rewrite: the layout check, the flags' implications, and the
// segments copied, changed, regenerated or dropped.

#include "uac/VariantAConfiguration.h"

#include <cstring>

#include "usb/usb.h"
#include "usb/usbaudio.h"

const VariantAFlagSetting kVariantAFlagSettings[kVariantAFlagCount] = {
    {u"DisableMicInTerminal", 0},    {u"DisableLineInTerminal", 0},   {u"DisableSpdifInTerminal", 0},
    {u"DisableMicInAAUnit", 0},      {u"DisableLineInAAUnit", 0},     {u"DisableMicInRecUnit", 0},
    {u"DisableLineInRecUnit", 0},    {u"DisableStereoMixRecUnit", 1}, {u"SupportHPOut", 1},
    {u"SupportSpdifOut", 1},         {u"Disable2ChOutSupported", 0},  {u"Disable4ChOutSupported", 0},
    {u"Disable6ChOutSupported", 0},  {u"Disable8ChOutSupported", 0},
};

namespace {

// ---- the fixed layout --------------------------------------------------------------------------------

constexpr SHORT kAny = -1;
// A segment: where it starts, how long it is, and what its first descriptor is (type, then byte 2
// and byte 3: the subtype of a class-specific descriptor, the interface number and alternate setting
// of an interface).
struct Segment {
  USHORT offset;
  USHORT length;
  UCHAR type;
  SHORT byte2;
  SHORT byte3;
};

// These values index kSegments, so both lists must keep the same order.
enum SegmentIndex : ULONG {
  kConfiguration, kControlInterface, kControlHeader, kRenderInput, kMicInput, kMicRecording, kMicMonitoring,
  kMixer, kRenderFeature, kRenderOutput, kStereoMixPath, kRecordingOutput, kSelector, kLineInput,
  kLineRecording, kLineMonitoring, kSpdifInput, kStereoMix, kSpdifUnit, kRenderStreaming, kRender8Ch,
  kRender2Ch, kRender4Ch, kRender6Ch, kRenderFurther, kCapture, kSegmentCount,
};

constexpr UCHAR kCs = CS_INTERFACE;
constexpr UCHAR kIf = USB_INTERFACE_DESCRIPTOR_TYPE;
constexpr UCHAR kRenderInterface = 1;
constexpr UCHAR kCaptureInterface = 2;
// The segments lie back to back: the mixer at 72 with 25 bytes puts the render feature unit at 97.
// A gap would be neither checked nor copied.
constexpr Segment kSegments[kSegmentCount] = {
    {0, 9, USB_CONFIGURATION_DESCRIPTOR_TYPE, kAny, kAny},
    {9, 9, kIf, 0, 0},
    {18, 10, kCs, AUDIO_AC_HEADER, kAny},
    {28, 12, kCs, AUDIO_AC_INPUT_TERMINAL, kAny},
    {40, 12, kCs, AUDIO_AC_INPUT_TERMINAL, kAny},
    {52, 10, kCs, AUDIO_AC_FEATURE_UNIT, kAny},
    {62, 10, kCs, AUDIO_AC_FEATURE_UNIT, kAny},
    {72, 25, kCs, AUDIO_AC_MIXER_UNIT, kAny},
    {97, 16, kCs, AUDIO_AC_FEATURE_UNIT, kAny},
    {113, 9, kCs, AUDIO_AC_OUTPUT_TERMINAL, kAny},
    {122, 13, kCs, AUDIO_AC_MIXER_UNIT, kAny},
    {135, 9, kCs, AUDIO_AC_OUTPUT_TERMINAL, kAny},
    {144, 10, kCs, AUDIO_AC_SELECTOR_UNIT, kAny},
    {154, 12, kCs, AUDIO_AC_INPUT_TERMINAL, kAny},
    {166, 10, kCs, AUDIO_AC_FEATURE_UNIT, kAny},
    {176, 10, kCs, AUDIO_AC_FEATURE_UNIT, kAny},
    {186, 12, kCs, AUDIO_AC_INPUT_TERMINAL, kAny},
    {198, 10, kCs, AUDIO_AC_FEATURE_UNIT, kAny},
    {208, 10, kCs, AUDIO_AC_FEATURE_UNIT, kAny},
    {218, 9, kIf, kRenderInterface, 0},
    {227, 46, kIf, kRenderInterface, 1},
    {273, 46, kIf, kRenderInterface, 2},
    {319, 46, kIf, kRenderInterface, 3},
    {365, 46, kIf, kRenderInterface, 4},
    {411, 43, kIf, kRenderInterface, 5},
    {454, 55, kIf, kCaptureInterface, 0},
};
// Checks the end of the last segment only, 454 + 55 = 509. Whatever a configuration holds beyond
// that is carried over unchanged as a tail.
static_assert(kSegments[kCapture].offset + kSegments[kCapture].length == kVariantAConfigurationBytes);

// Offsets inside descriptors.
constexpr ULONG kTotalLengthOffset = 2;
constexpr ULONG kHeaderTotalLengthOffset = 5;
constexpr ULONG kTerminalChannelsOffset = 7;
constexpr ULONG kTerminalChannelConfigOffset = 8;
constexpr ULONG kFeatureSourceOffset = 4;
constexpr ULONG kOutputSourceOffset = 7;
constexpr ULONG kSixChannelFeatureLength = 14;
constexpr ULONG kSixChannelFeatureEnd = 13;
constexpr ULONG kFurtherRateOffset = 24;
constexpr UCHAR kFurtherRate[] = {0x00, 0x77, 0x01};  // 96000 Hz
constexpr UCHAR kEightChannels = 8;
constexpr UCHAR kSixChannels = 6;
// One bit per channel: 0x063F has eight bits set and 0x003F six, so each value must go with its
// channel count.
constexpr USHORT kEightChannelConfig = 0x063F;
constexpr USHORT kSixChannelConfig = 0x003F;
constexpr ULONG kMonitoringChannels = 2;  // each monitoring unit adds a stereo input to the mixer
constexpr ULONG kMaxSelectorInputs = 4;
constexpr ULONG kMaxUnitBytes = 32;

// Compares the first descriptor's identifying bytes, then follows the bLength chain, which has to
// end exactly at the segment's end. The caller makes sure the whole fixed layout is readable.
bool SegmentMatches(const UCHAR* configuration, const Segment& s) {
  const UCHAR* d = configuration + s.offset;
  if (d[1] != s.type || (s.byte2 != kAny && d[2] != s.byte2) || (s.byte3 != kAny && d[3] != s.byte3)) return false;
  ULONG walked = 0;
  while (walked < s.length) {
    const ULONG bLength = d[walked];
    // A bLength of 0 would keep the walk in place forever, and one larger than the rest would run
    // into the next segment.
    if (bLength < 2 || bLength > s.length - walked) return false;
    walked += bLength;
  }
  return true;
}

// ---- the rewrite ---------------------------------------------------------------------------------------

class Rewriter {
 public:
  // The source must stay unchanged while segments are still being copied. The target has to hold
  // everything appended, as Append does not check for room.
  Rewriter(const UCHAR* from, UCHAR* to) : m_From(from), m_To(to) {}

  // Copies the segment; returns its new position.
  UCHAR* Copy(ULONG segment) {
    const Segment& s = kSegments[segment];
    return Append(m_From + s.offset, s.length);
  }
  // The target never moves, so the returned pointer stays usable for patching after later appends;
  // RewriteControl relies on this for the header.
  UCHAR* Append(const UCHAR* bytes, ULONG count) {
    UCHAR* at = m_To + m_Length;
    std::memcpy(at, bytes, count);
    m_Length += count;
    return at;
  }
  // The last `count` bytes written are not part of the result.
  void Shrink(ULONG count) { m_Length -= count; }
  const UCHAR* Original(ULONG segment) const { return m_From + kSegments[segment].offset; }
  ULONG Length() const { return m_Length; }
  UCHAR* Output() const { return m_To; }

 private:
  const UCHAR* m_From;
  UCHAR* m_To;
  ULONG m_Length = 0;
};

void WriteLittle16(UCHAR* p, USHORT value) {
  p[0] = static_cast<UCHAR>(value);
  p[1] = static_cast<UCHAR>(value >> 8);
}

// Bytes 1-3 (type, subtype, id) of the unit as read, then the regenerated body.
void AppendUnit(Rewriter& w, ULONG segment, const UCHAR* body, ULONG bodyLength) {
  // The length byte counts itself, the three copied bytes and the body, so a body may have at most
  // 28 bytes. Keeping the original id lets other descriptors go on referring to the unit.
  UCHAR unit[kMaxUnitBytes] = {};
  unit[0] = static_cast<UCHAR>(4 + bodyLength);
  std::memcpy(unit + 1, w.Original(segment) + 1, 3);
  std::memcpy(unit + 4, body, bodyLength);
  w.Append(unit, unit[0]);
}

// Makes the flags consistent, so that no unit is kept whose source is dropped. The terminal flags
// come first because the last test reads the monitoring flags they may set: disabling the
// microphone terminal also drops its recording and monitoring units and the stereo mix. The
// caller's flags are changed.
void ApplyImplications(VariantAFlags& f) {
  if (f[kDisableMicInTerminal])
    f[kDisableMicInAAUnit] = f[kDisableMicInRecUnit] = f[kDisableStereoMixRecUnit] = f[kDisableMicInTerminal];
  if (f[kDisableLineInTerminal])
    f[kDisableLineInAAUnit] = f[kDisableLineInRecUnit] = f[kDisableStereoMixRecUnit] = f[kDisableLineInTerminal];
  if (f[kDisableMicInAAUnit] || f[kDisableLineInAAUnit]) f[kDisableStereoMixRecUnit] = 1;
}

// Mixer: the render stream plus the kept monitoring units, m output channels, no controls.
void AppendMixer(Rewriter& w, const VariantAFlags& f) {
  UCHAR body[kMaxUnitBytes] = {};
  ULONG n = 0;
  const UCHAR m = f[kDisable8ChOutSupported] ? kSixChannels : kEightChannels;
  // Number of monitoring units kept; the input count is one more, for the render stream.
  const ULONG k = (f[kDisableMicInAAUnit] ? 0 : 1) + (f[kDisableLineInAAUnit] ? 0 : 1);
  body[n++] = static_cast<UCHAR>(1 + k);
  body[n++] = variant_a::kRenderTerminal;
  if (!f[kDisableMicInAAUnit]) body[n++] = variant_a::kMicMonitoringUnit;
  if (!f[kDisableLineInAAUnit]) body[n++] = variant_a::kLineInMonitoringUnit;
  body[n++] = m;
  WriteLittle16(body + n, m == kEightChannels ? kEightChannelConfig : kSixChannelConfig);
  n += 2 + 1;                                               // iChannelNames 0
  // One bit per pairing of input and output channel, rounded up to bytes. Eight outputs with two
  // monitoring units need 8 * (8 + 4) = 96 bits, or 12 bytes, which makes the whole unit 25 bytes,
  // the length of the original segment. The body starts zeroed, so advancing n is enough.
  n += (m * (m + kMonitoringChannels * k) + 7) / 8 + 1;    // bmControls 0, iMixer 0
  AppendUnit(w, kMixer, body, n);
}

// The recording sources left, in the selector's order.
ULONG RecordingSources(const VariantAFlags& f, UCHAR* sources) {
  // There are four possible sources, which is what kMaxSelectorInputs allows for. The count also
  // decides whether a selector is written and whether the capture interface stays.
  ULONG n = 0;
  if (!f[kDisableMicInRecUnit]) sources[n++] = variant_a::kMicRecordingUnit;
  if (!f[kDisableLineInRecUnit]) sources[n++] = variant_a::kLineInRecordingUnit;
  if (!f[kDisableSpdifInTerminal]) sources[n++] = variant_a::kSpdifInUnit;
  if (!f[kDisableStereoMixRecUnit]) sources[n++] = variant_a::kStereoMixUnit;
  return n;
}

void AppendSelector(Rewriter& w, const UCHAR* sources, ULONG n) {
  // Count, source ids, then the zero string index. Four sources give a 10-byte unit, like the
  // original; two give 8.
  UCHAR body[kMaxSelectorInputs + 2] = {static_cast<UCHAR>(n)};
  std::memcpy(body + 1, sources, n);
  AppendUnit(w, kSelector, body, n + 2);  // iSelector 0
}

void Keep(Rewriter& w, ULONG segment, bool dropped) {
  if (!dropped) w.Copy(segment);
}

// The recording side: its output terminal (fed by the selector, or by the one source left) and the
// selector, then the input terminals and their units.
void RewriteRecording(Rewriter& w, const VariantAFlags& f) {
  UCHAR sources[kMaxSelectorInputs] = {};
  const ULONG n = RecordingSources(f, sources);
  w.Copy(kRenderOutput);
  Keep(w, kStereoMixPath, f[kDisableStereoMixRecUnit]);
  if (n != 0) {
    UCHAR* terminal = w.Copy(kRecordingOutput);
    // With one source no selector is written, so the terminal must name that source directly. With
    // more, it keeps its copied source id and the selector is regenerated under its original id.
    if (n == 1) terminal[kOutputSourceOffset] = sources[0];
    if (n > 1) AppendSelector(w, sources, n);
  }  // with no source left the recording side goes, as its streaming interface does
  Keep(w, kLineInput, f[kDisableLineInTerminal]);
  Keep(w, kLineRecording, f[kDisableLineInRecUnit]);
  Keep(w, kLineMonitoring, f[kDisableLineInAAUnit]);
  Keep(w, kSpdifInput, f[kDisableSpdifInTerminal]);
  Keep(w, kStereoMix, f[kDisableStereoMixRecUnit]);
  Keep(w, kSpdifUnit, f[kDisableSpdifInTerminal]);
}

void RewriteControl(Rewriter& w, const VariantAFlags& f) {
  // Dropping the eight-channel setting narrows the input terminal, the mixer and the render
  // feature unit to six channels together.
  const bool sixChannels = f[kDisable8ChOutSupported] != 0;
  const bool noMonitoring = f[kDisableMicInAAUnit] && f[kDisableLineInAAUnit];
  w.Copy(kConfiguration);
  w.Copy(kControlInterface);
  // Kept for the end, since the length it must state is known only once the last control
  // descriptor is written.
  UCHAR* header = w.Copy(kControlHeader);
  UCHAR* input = w.Copy(kRenderInput);
  if (sixChannels) {
    input[kTerminalChannelsOffset] = kSixChannels;
    WriteLittle16(input + kTerminalChannelConfigOffset, kSixChannelConfig);
  }
  Keep(w, kMicInput, f[kDisableMicInTerminal]);
  Keep(w, kMicRecording, f[kDisableMicInRecUnit]);
  Keep(w, kMicMonitoring, f[kDisableMicInAAUnit]);
  // Without monitoring the mixer would have the render stream as its only input, so it is left out
  // and the feature unit below takes the render terminal as its source.
  if (!noMonitoring) AppendMixer(w, f);
  UCHAR* feature = w.Copy(kRenderFeature);
  if (noMonitoring) feature[kFeatureSourceOffset] = variant_a::kRenderTerminal;
  if (sixChannels) {
    // Master and six channels: the descriptor ends with iFeature where channel 7's controls were.
    feature[0] = kSixChannelFeatureLength;
    feature[kSixChannelFeatureEnd] = 0;
    // Removes the last 16 - 14 = 2 bytes. This works only while the feature unit is the last thing
    // written, so it must come before RewriteRecording.
    w.Shrink(kSegments[kRenderFeature].length - kSixChannelFeatureLength);
  }
  RewriteRecording(w, f);
  // Counts from the header to the last control descriptor, so it has to run before the streaming
  // interfaces are appended. With nothing dropped it is 218 - 18 = 200.
  WriteLittle16(header + kHeaderTotalLengthOffset, static_cast<USHORT>(w.Output() + w.Length() - header));
}

}  // namespace

bool MatchesVariantALayout(const UCHAR* configuration, ULONG length) {
  // The segment checks read at fixed offsets, so the length is tested first.
  if (configuration == nullptr || length < kVariantAConfigurationBytes) return false;
  // Little-endian: the bytes FD 01 give 509.
  const ULONG total = configuration[kTotalLengthOffset] | configuration[kTotalLengthOffset + 1] << 8;
  // The stated total must cover the fixed layout, lie within the bytes supplied and fit the
  // rewrite buffer.
  if (total < kVariantAConfigurationBytes || total > length || total > kVariantARewriteBytes) return false;
  for (const Segment& s : kSegments)
    if (!SegmentMatches(configuration, s)) return false;
  return true;
}

NTSTATUS RewriteVariantAConfiguration(UCHAR* configuration, ULONG length, VariantAFlags& flags) {
  // Refused because dropping eight channels falls back to six. This and the failures below return
  // before either the configuration or the flags are changed.
  if (flags[kDisable6ChOutSupported] && flags[kDisable8ChOutSupported]) return STATUS_UNSUCCESSFUL;
  if (!MatchesVariantALayout(configuration, length)) return STATUS_UNSUCCESSFUL;
  // Large enough because the result never outgrows the input: segments are copied, shortened or
  // dropped, and the regenerated mixer and selector reach at most their original 25 and 10 bytes.
  auto* copy = static_cast<UCHAR*>(ExAllocatePoolWithTag(PagedPool, kVariantARewriteBytes, kVariantAPoolTag));
  if (copy == nullptr) return STATUS_UNSUCCESSFUL;
  ApplyImplications(flags);
  Rewriter w(configuration, copy);
  RewriteControl(w, flags);
  // Alternate setting 0 stays in every case. The settings after it are kept or dropped one by one,
  // and those kept retain their numbers.
  w.Copy(kRenderStreaming);
  Keep(w, kRender8Ch, flags[kDisable8ChOutSupported]);
  Keep(w, kRender2Ch, flags[kDisable2ChOutSupported]);
  Keep(w, kRender4Ch, flags[kDisable4ChOutSupported]);
  Keep(w, kRender6Ch, flags[kDisable6ChOutSupported]);
  // Patches the copy; the source segment is not touched.
  std::memcpy(w.Copy(kRenderFurther) + kFurtherRateOffset, kFurtherRate, sizeof kFurtherRate);
  UCHAR sources[kMaxSelectorInputs] = {};
  // Uses the same count as RewriteRecording, so the capture interface goes exactly when the
  // recording terminal does.
  Keep(w, kCapture, RecordingSources(flags, sources) == 0);
  // Read before the result is copied back over these bytes. The layout check guarantees at least
  // 509, so the tail length below cannot wrap.
  const ULONG total = configuration[kTotalLengthOffset] | configuration[kTotalLengthOffset + 1] << 8;
  w.Append(configuration + kVariantAConfigurationBytes, total - kVariantAConfigurationBytes);
  std::memcpy(configuration, copy, w.Length());
  // The total copied with the first descriptor is still the old one. Dropping just the two-channel
  // setting, with every other flag clear and no tail, turns 509 into 463.
  WriteLittle16(configuration + kTotalLengthOffset, static_cast<USHORT>(w.Length()));
  ExFreePoolWithTag(copy, kVariantAPoolTag);
  return STATUS_SUCCESS;
}
