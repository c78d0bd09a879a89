// Class 2 headsets made with the descriptor builder, parsed by the Class 2 device into its entity
// graph, stream engines and formats, and through the topology miniport into the filter descriptor.

#include <algorithm>
#include <functional>
#include <tuple>

#include "Uac2Models.h"
#include "ks/TopologyMiniport.h"
#include "portcls/client.h"
#include "uac/Uac2Entities.h"

namespace {

using namespace uac2;

constexpr ULONG IT = kNodeInputTerminal;
constexpr ULONG OT = kNodeOutputTerminal;
constexpr ULONG MUTE = kNodeMute;
constexpr ULONG VOL = kNodeVolume;
constexpr ULONG BASS = kNodeBass;
constexpr ULONG SEL = kNodeSelector;
constexpr ULONG EPT = kNodeEndpointType;
constexpr ULONG CLK = kNodeClock;

class Parse2 : public ManualClockTest {
 protected:
  void Start(const sim::DescriptorBuilder& builder, NTSTATUS expected = STATUS_SUCCESS) {
    rig = std::make_unique<Uac2Rig>(builder);
    Prepare(*rig->headset);
    ASSERT_EQ(rig->Start(), expected);
  }
  std::unique_ptr<Uac2Rig> rig;
};

// The extension unit's sum node on the capture path passes through: it stands for an input.
TEST_F(Parse2, TheHeadsetParsesIntoItsEntityTableEnginesAndFormats) {
  Start(Headset());
  const std::vector<NodeSpec> graph = {
      {CLK, {}},                                                // clock 10
      {IT, {}},                                                 // stream 1
      {MUTE, {3}}, {VOL, {4}}, {BASS, {5}}, {kNodePrivateSwitch18, {1}},  // feature unit 2
      {OT, {8}}, {OT, {8}}, {EPT, {2}},                          // headphones 3: HP, SPK, type
      {IT, {}}, {IT, {}},                                       // microphone 4, line 5
      {IT, {}},                                                 // extension unit 7 (passing through)
      {SEL, {9, 11}},                                           // selector 6
      {MUTE, {14}}, {VOL, {12}},                                // feature unit 8
      {OT, {13}},                                               // stream 9
  };
  EXPECT_EQ(Graph(*rig), graph);
  ASSERT_EQ(rig->hal->GetEngineCount(), 2u);
  EXPECT_EQ(Path(rig->Engine(0)), (std::vector<ULONG>{6, 8, 2, 3, 4, 5, 1, 7}));
  EXPECT_EQ(Path(rig->Engine(1)), (std::vector<ULONG>{15, 13, 14, 12, 9, 11}));
  for (ULONG e = 0; e < 2; ++e) {
    const ULONG channels = e == 0 ? 2 : 1;  // stereo render, a one-channel microphone
    std::vector<ULONG> rates;
    for (const WAVEFORMATEXTENSIBLE& f : Formats(rig->Engine(e))) {
      rates.push_back(f.Format.nSamplesPerSec);
      EXPECT_EQ(f.Format.nAvgBytesPerSec, f.Format.nSamplesPerSec * 2 * channels);
      EXPECT_EQ(f.dwChannelMask, channels == 2 ? KSAUDIO_SPEAKER_STEREO : KSAUDIO_SPEAKER_MONO);
      EXPECT_EQ(f.SubFormat, KSDATAFORMAT_SUBTYPE_PCM);
    }
    EXPECT_EQ(rates, (std::vector<ULONG>{44100, 48000, 96000})) << "engine " << e;
  }
  PPORT port = nullptr;
  PUNKNOWN miniport = nullptr;
  ASSERT_EQ(PcNewPort(&port, CLSID_PortTopology), STATUS_SUCCESS);
  ASSERT_EQ(CreateMiniportTopology(&miniport, CLSID_PortTopology, nullptr, NonPagedPool), STATUS_SUCCESS);
  EXPECT_EQ(port->Init(rig->stack.Fdo(), nullptr, miniport, rig->hal, nullptr), STATUS_SUCCESS);
  kportcls::ReleaseChildren(port);
  miniport->Release();
  port->Release();
}

// ---- formats -------------------------------------------------------------------------------------------

// Stream 1 -> speaker 3, on clock 10 with `rates`, rendered on interface 1 with `alternates`.
sim::DescriptorBuilder Speaker(const std::vector<sim::AltSetting>& alternates) {
  sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_2, true);
  b.ClockSource(kClock)
      .InputTerminal2(1, AUDIO_TERMINAL_USB_STREAMING, kClock)
      .FeatureUnit2(2, 1, {kMute})
      .OutputTerminal2(3, AUDIO_TERMINAL_SPEAKER, 2, kClock);
  b.AddStreamingInterface(alternates);
  return b;
}

sim::AltSetting Alternate(UCHAR channels, UCHAR subslot, UCHAR bits, UCHAR formatType = FORMAT_TYPE_I, ULONG formats = 1) {
  sim::AltSetting alt = sim::LinkedAlternate(1, kRenderEndpoint, channels, {48000});
  alt.format.subframeBytes = subslot;
  alt.format.bitResolution = bits;
  alt.format.formatType = formatType;
  alt.formats = formats;
  return alt;
}

struct FormatCase {
  const char* name;
  std::vector<sim::AltSetting> alternates;
  std::vector<sim::RateRange> clock;
  ULONG validAlternates;  // bmValidAltSettings
  // Per format: alternate setting, rate, channels, container bits, sub-format tag.
  std::vector<std::tuple<UCHAR, ULONG, WORD, WORD, USHORT>> formats;
};

std::vector<FormatCase> FormatCases() {
  const auto r = [](ULONG rate) { return sim::RateRange{rate, rate, 0}; };
  return {
      {"PcmAtEveryClockRate", {Alternate(2, 2, 16)}, {r(44100), r(48000), r(96000)}, 0x2,
       {{1, 44100, 2, 16, 1}, {1, 48000, 2, 16, 1}, {1, 96000, 2, 16, 1}}},
      {"TwoAlternatesOneEngine", {Alternate(2, 2, 16), Alternate(8, 3, 24)}, {r(48000)}, 0x6,
       {{1, 48000, 2, 16, 1}, {2, 48000, 8, 24, 1}}},
      // Alternate setting 2 is not valid: its raw-data formats are left out.
      {"RawDataOnlyOnAValidAlternate",
       {Alternate(2, 4, 32, FORMAT_TYPE_I, 0x80000000u), Alternate(2, 4, 24, FORMAT_TYPE_I, 0x80000000u)},
       {r(44100), r(48000)}, 0x2,
       {{1, 44100, 2, 32, 0xE4B6}, {1, 48000, 2, 32, 0xE4B6}}},
      {"CompressedAc3ThenWmaPro", {Alternate(2, 2, 16, FORMAT_TYPE_III, 0x1001)}, {r(48000)}, 0x2,
       {{1, 48000, 2, 16, 0x0092}, {1, 48000, 2, 16, 0x0164}}},
      // A continuous range beside discrete rates: the discrete ones are kept.
      {"DiscreteRatesBesideAContinuousRange", {Alternate(2, 2, 16)}, {r(48000), {8000, 96000, 1}}, 0x2,
       {{1, 48000, 2, 16, 1}}},
      // Formats the driver cannot carry are left out; the device stays usable.
      {"FormatsItCannotCarryAreLeftOut",
       {Alternate(2, 2, 16), Alternate(0, 2, 16), Alternate(9, 2, 16), Alternate(2, 0, 16), Alternate(2, 2, 17)},
       {r(48000)}, 0x3E,
       {{1, 48000, 2, 16, 1}}},
  };
}

class Formats2 : public ManualClockTest, public testing::WithParamInterface<FormatCase> {};

TEST_P(Formats2, FollowTheClockAndTheFormatType) {
  Uac2Rig rig(Speaker(GetParam().alternates));
  rig.headset->SetClockRanges(kClock, GetParam().clock);
  rig.headset->SetValidAlternates(1, GetParam().validAlternates);
  ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
  ASSERT_EQ(rig.hal->GetEngineCount(), 1u);
  std::vector<std::tuple<UCHAR, ULONG, WORD, WORD, USHORT>> formats;
  auto* engine = static_cast<CUsbStreamEngine*>(rig.Engine(0));
  for (ULONG i = 0; i < engine->GetFormatCount(); ++i) {
    WAVEFORMATEXTENSIBLE f{};
    UCHAR alternate = 0;
    ASSERT_EQ(engine->GetFormat(i, &f), STATUS_SUCCESS);
    ASSERT_EQ(engine->FindAlternateSetting(&f, &alternate), STATUS_SUCCESS);
    EXPECT_EQ(f.Format.nAvgBytesPerSec, f.Format.nSamplesPerSec * f.Format.nBlockAlign);
    formats.emplace_back(alternate, f.Format.nSamplesPerSec, f.Format.nChannels, f.Format.wBitsPerSample,
                         static_cast<USHORT>(f.SubFormat.Data1));
  }
  EXPECT_EQ(formats, GetParam().formats);
}

INSTANTIATE_TEST_SUITE_P(Streams, Formats2, testing::ValuesIn(FormatCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- paths --------------------------------------------------------------------------------------------

TEST_F(Parse2, DirectPathsGetASoftwareMuteAndRenderNeedsAReachableOutput) {
  sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_2, true);
  b.ClockSource(kClock)
      .InputTerminal2(1, AUDIO_TERMINAL_USB_STREAMING, kClock)
      .OutputTerminal2(3, AUDIO_TERMINAL_HEADPHONES, 1, kClock)
      .InputTerminal2(4, AUDIO_TERMINAL_MICROPHONE, kClock, 1)
      .OutputTerminal2(6, AUDIO_TERMINAL_USB_STREAMING, 4, kClock);
  b.AddStreamingInterface({sim::LinkedAlternate(1, kRenderEndpoint, 2, {48000})});
  b.AddStreamingInterface({sim::LinkedAlternate(6, kCaptureEndpoint, 1, {48000})});
  Start(b);
  EXPECT_EQ(Graph(*rig), (std::vector<NodeSpec>{{CLK, {}}, {IT, {}}, {OT, {5}}, {IT, {}}, {OT, {6}}, {MUTE, {1}}, {MUTE, {3}}}));
  // A render stream into a USB streaming output only (endpoint type 0) reaches no output.
  sim::DescriptorBuilder loop(AUDIO_PROTOCOL_CLASS_2, true);
  loop.ClockSource(kClock)
      .InputTerminal2(1, AUDIO_TERMINAL_USB_STREAMING, kClock)
      .OutputTerminal2(3, AUDIO_TERMINAL_USB_STREAMING, 1, kClock);
  loop.AddStreamingInterface({sim::LinkedAlternate(1, kRenderEndpoint, 2, {48000})});
  Start(loop, STATUS_INVALID_PARAMETER);
}

TEST_F(Parse2, TheSwitchableOutputStartsOnItsStoredType) {
  rig = std::make_unique<Uac2Rig>(Headset());
  Prepare(*rig->headset);
  const ULONG speaker = kEndpointSpeaker;
  rig->stack.PutSetting(u"UACUnit03", REG_DWORD, {static_cast<UCHAR>(speaker), 0, 0, 0});
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  EXPECT_EQ(rig->headset->OutputType(3), AUDIO_TERMINAL_SPEAKER) << "selected on the device";
  CInterface<IEndpointTypeNode> node(rig->Entity(8), IID_IEndpointTypeNode);
  ULONG current = 0;
  ASSERT_TRUE(node);
  node->GetCurrent(&current);
  EXPECT_EQ(current, kEndpointSpeaker);
}

// ---- malformed sets -----------------------------------------------------------------------------------

using Bytes = std::vector<UCHAR>;

// The speaker with `extra` after its units; no streaming interface (the USB stack stops its own walks
// at a malformed descriptor too).
Bytes ControlOnly(const Bytes& extra) {
  sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_2, true);
  b.ClockSource(kClock).InputTerminal2(1, AUDIO_TERMINAL_USB_STREAMING, kClock).RawControlDescriptor(extra);
  return b.Configuration();
}

Bytes Refused(UCHAR subtype) {
  sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_2, true);
  b.ClockSource(kClock).InputTerminal2(1, AUDIO_TERMINAL_USB_STREAMING, kClock).RefusedUnit2(subtype, 5, {1});
  return b.Configuration();
}

// The speaker streaming one two-channel alternate setting, changed by `edit`.
Bytes SpeakerWith(const std::function<void(sim::AltSetting&)>& edit) {
  sim::AltSetting alt = Alternate(2, 2, 16);
  edit(alt);
  return Speaker({alt}).Configuration();
}

// `configuration` ending with the first descriptor that is `last` (its wTotalLength to match).
Bytes EndingWith(Bytes configuration, const Bytes& last) {
  const auto at = std::search(configuration.begin(), configuration.end(), last.begin(), last.end());
  configuration.erase(at + static_cast<std::ptrdiff_t>(last.size()), configuration.end());
  configuration[2] = static_cast<UCHAR>(configuration.size());
  configuration[3] = static_cast<UCHAR>(configuration.size() >> 8);
  return configuration;
}

// A FORMAT_TYPE as long as a Type II one without its fields would be, read as Type I by its AS_GENERAL.
const Bytes kShortFormatType = {4, CS_INTERFACE, AS_FORMAT_TYPE, 2};

struct MalformedCase {
  const char* name;
  std::function<Bytes()> configuration;
  NTSTATUS start;
};

std::vector<MalformedCase> MalformedCases() {
  return {
      {"EffectUnit", [] { return Refused(AUDIO2_AC_EFFECT_UNIT); }, STATUS_UNSUCCESSFUL},
      {"ProcessingUnit", [] { return Refused(AUDIO2_AC_PROCESSING_UNIT); }, STATUS_UNSUCCESSFUL},
      {"ClockSelector", [] { return Refused(AUDIO2_AC_CLOCK_SELECTOR); }, STATUS_UNSUCCESSFUL},
      {"ClockMultiplier", [] { return Refused(AUDIO2_AC_CLOCK_MULTIPLIER); }, STATUS_UNSUCCESSFUL},
      {"SampleRateConverter", [] { return Refused(AUDIO2_AC_SAMPLE_RATE_CONVERTER); }, STATUS_UNSUCCESSFUL},
      {"ZeroLengthDescriptor", [] { return ControlOnly({0, CS_INTERFACE, AUDIO_AC_FEATURE_UNIT}); }, STATUS_UNSUCCESSFUL},
      {"LengthPastTheEnd", [] { return ControlOnly({40, CS_INTERFACE, AUDIO_AC_FEATURE_UNIT, 2, 1}); }, STATUS_UNSUCCESSFUL},
      {"TruncatedInputTerminal", [] { return ControlOnly({16, CS_INTERFACE, AUDIO_AC_INPUT_TERMINAL, 4, 1, 2, 0, kClock, 1,
                                                          0, 0, 0, 0, 0, 0, 0}); }, STATUS_UNSUCCESSFUL},
      {"TruncatedClockSource", [] { return ControlOnly({7, CS_INTERFACE, AUDIO2_AC_CLOCK_SOURCE, 11, 3, 7, 0}); },
       STATUS_UNSUCCESSFUL},
      // A feature unit whose length ends inside a control field: its channel count could not be told.
      {"FeatureUnitEndingInsideAField", [] { return ControlOnly({11, CS_INTERFACE, AUDIO_AC_FEATURE_UNIT, 2, 1, 3, 0, 0, 0, 0, 0}); },
       STATUS_UNSUCCESSFUL},
      {"SelectorPinsPastItsLength", [] { return ControlOnly({8, CS_INTERFACE, AUDIO_AC_SELECTOR_UNIT, 6, 3, 1, 1, 1}); },
       STATUS_UNSUCCESSFUL},
      {"ExtensionPinsPastItsLength",
       [] { return ControlOnly({16, CS_INTERFACE, AUDIO2_AC_EXTENSION_UNIT, 7, 1, 0, 2, 1, 1, 2, 3, 0, 0, 0, 0, 0}); },
       STATUS_UNSUCCESSFUL},
      {"SourceCycle",
       [] {
         sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_2, true);
         b.ClockSource(kClock).FeatureUnit2(2, 5, {kMute}).FeatureUnit2(5, 2, {kMute});
         return b.Configuration();
       },
       STATUS_UNSUCCESSFUL},
      {"ClockIdNamingAUnit",
       [] {
         sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_2, true);
         b.ClockSource(kClock)
             .InputTerminal2(1, AUDIO_TERMINAL_USB_STREAMING, 2)
             .FeatureUnit2(2, 1, {kMute})
             .OutputTerminal2(3, AUDIO_TERMINAL_SPEAKER, 2, kClock);
         b.AddStreamingInterface({sim::LinkedAlternate(1, kRenderEndpoint, 2, {48000})});
         return b.Configuration();
       },
       STATUS_UNSUCCESSFUL},
      // Streaming: an AS_GENERAL without its channel fields; a FORMAT_TYPE without the subslot and
      // resolution its AS_GENERAL's type reads, followed by another descriptor or by the end of the
      // configuration; a FORMAT_TYPE of another type than its AS_GENERAL.
      {"TruncatedStreamGeneral", [] { return SpeakerWith([](sim::AltSetting& alt) { alt.generalLength = 10; }); },
       STATUS_UNSUCCESSFUL},
      {"ShortFormatType", [] { return SpeakerWith([](sim::AltSetting& alt) { alt.rawFormatType = kShortFormatType; }); },
       STATUS_UNSUCCESSFUL},
      {"ShortFormatTypeAtTheEnd",
       [] {
         return EndingWith(SpeakerWith([](sim::AltSetting& alt) { alt.rawFormatType = kShortFormatType; }),
                           kShortFormatType);
       },
       STATUS_UNSUCCESSFUL},
      {"FormatTypeOfAnotherType",
       [] {
         return SpeakerWith([](sim::AltSetting& alt) {
           alt.rawFormatType = {6, CS_INTERFACE, AS_FORMAT_TYPE, FORMAT_TYPE_III, 2, 16};
         });
       },
       STATUS_INVALID_PARAMETER},
      {"StreamLinkedToAUnit",
       [] {
         sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_2, true);
         b.ClockSource(kClock)
             .InputTerminal2(1, AUDIO_TERMINAL_USB_STREAMING, kClock)
             .FeatureUnit2(2, 1, {kMute})
             .OutputTerminal2(3, AUDIO_TERMINAL_SPEAKER, 2, kClock);
         b.AddStreamingInterface({sim::LinkedAlternate(2, kRenderEndpoint, 2, {48000})});
         return b.Configuration();
       },
       STATUS_INVALID_PARAMETER},
  };
}

class Malformed2 : public ManualClockTest, public testing::WithParamInterface<MalformedCase> {};

TEST_P(Malformed2, EndsTheStartWithAClearStatus) {
  sim::DescriptorBuilder device(AUDIO_PROTOCOL_CLASS_2, true);
  Uac2Rig rig(device.DeviceDescriptor(), GetParam().configuration());
  ASSERT_NE(rig.adapter, nullptr) << "the configuration can be selected";
  EXPECT_EQ(rig.Start(), GetParam().start);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, Malformed2, testing::ValuesIn(MalformedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A clock whose only subrange is continuous offers no rate: its node, and the start, fail.
TEST_F(Parse2, AClockWithOnlyAContinuousRangeFailsTheStart) {
  rig = std::make_unique<Uac2Rig>(Speaker({Alternate(2, 2, 16)}));
  rig->headset->SetClockRanges(kClock, {{44100, 48000, 1}});
  EXPECT_EQ(rig->Start(), STATUS_INVALID_PARAMETER);
}

}  // namespace
