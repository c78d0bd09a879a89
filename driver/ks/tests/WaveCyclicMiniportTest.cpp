// The wave filter of an engine: its data ranges and descriptor, data intersection and stream
// creation from client buffers built byte by byte, the capability property, the signal-processing
// modes, the streaming terminal it reports, and a pin that plays into the simulated headset.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ClientBytes.h"
#include "TopologyGraph.h"
#include "UsbRigModels.h"
#include "ks/WaveCyclicMiniport.h"
#include "stream/StreamEngine.h"
#include "stream/UsbRenderStream.h"

namespace {

using models::Pcm;

// A format that isn't PCM: next to PCM formats it should give a second data range, and alone it
// leaves an engine with nothing the wave filter can install on.
const WAVEFORMATEXTENSIBLE kAc3 = MakeWaveFormat(WAVE_FORMAT_DOLBY_AC3_SPDIF, 2, 48000, 16, 16, KSAUDIO_SPEAKER_STEREO);
// Built as 2 channels, 32 bits, 48000 Hz with just the SubFormat replaced. If it were counted in a
// range, its width and rate would show up beside the 16-bit, 16000 Hz format it is paired with
// below.
const WAVEFORMATEXTENSIBLE kLowLatency = [] {
  WAVEFORMATEXTENSIBLE f = Pcm(2, 48000, 32);
  f.SubFormat = kLowLatencySubFormat;
  return f;
}();


// A data format of `formatSize` bytes with `waveBytes` of `wave` at `offset`.
std::vector<UCHAR> DataFormat(ULONG formatSize, const WAVEFORMATEXTENSIBLE& wave, ULONG waveBytes, ULONG offset = 64,
                              ULONG flags = 0, const GUID& major = KSDATAFORMAT_TYPE_AUDIO) {
  // The SubFormat comes from the wave itself, so header and wave agree even when the wave is later
  // cut to its first 18 bytes.
  KSDATAFORMAT header{formatSize, flags, 0, 0, major, wave.SubFormat, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX};
  std::vector<UCHAR> bytes = Bytes(&header, sizeof(header));
  // Grown first so that the copy fits, then cut to formatSize below. Bytes the wave doesn't reach
  // stay zero: size 88 with 18 bytes at 64 leaves 82 to 87 zero, and an offset of 72 leaves 64 to
  // 71 zero.
  bytes.resize(std::max<size_t>(formatSize, offset + waveBytes));
  std::memcpy(bytes.data() + offset, &wave, waveBytes);
  bytes.resize(formatSize);
  return bytes;
}

// An attribute list after the format, at its size rounded up to 8.
void AppendAttributes(std::vector<UCHAR>& bytes, ULONG count, const std::vector<std::vector<UCHAR>>& attributes,
                      ULONG declaredSize = 0) {
  // Adding 7 and clearing the low three bits rounds up to a multiple of 8: 82 becomes 88, while
  // 104 stays 104. The FormatSize already written in the header is not touched, so the padding and
  // the list lie outside it.
  bytes.resize((bytes.size() + 7) & ~size_t{7});
  ULONG size = sizeof(KSMULTIPLE_ITEM);
  for (const auto& a : attributes) size += static_cast<ULONG>(a.size());
  // Size and count are claims that needn't match the bytes appended after them. With declaredSize
  // 0 the true size is used, 8 + 40 = 48 for one mode attribute; another value replaces it so that
  // a case can lie about the length.
  Append(bytes, KSMULTIPLE_ITEM{declaredSize != 0 ? declaredSize : size, count});
  for (const auto& a : attributes) bytes.insert(bytes.end(), a.begin(), a.end());
}

// The size argument goes into the attribute's header and nowhere else. The full 40-byte structure
// is returned even when 0, 16 or 400 is declared, so a bad size is the one thing wrong with the
// bytes.
std::vector<UCHAR> ModeAttribute(const GUID& mode, ULONG size = sizeof(KSATTRIBUTE_AUDIOSIGNALPROCESSING_MODE),
                                 const GUID& id = KSATTRIBUTEID_AUDIOSIGNALPROCESSING_MODE) {
  KSATTRIBUTE_AUDIOSIGNALPROCESSING_MODE attribute{{size, 0, id}, mode};
  return Bytes(&attribute, sizeof(attribute));
}

// Lays out a pin creation request as kernel streaming expects it, with the data format directly
// behind the KSPIN_CONNECT. The format isn't checked or completed here, so truncated ones pass
// through as they are.
std::vector<UCHAR> Connect(ULONG pin, const std::vector<UCHAR>& format) {
  KSPIN_CONNECT connect{{KSINTERFACESETID_Standard, KSINTERFACE_STANDARD_STREAMING, 0}, {}, pin, 0, {}};
  std::vector<UCHAR> bytes = Bytes(&connect, sizeof(connect));
  bytes.insert(bytes.end(), format.begin(), format.end());
  return bytes;
}

// A plain engine with the chosen formats in a device, and its wave filter.
class WaveFilter {
 public:
  // Takes its own reference on the device and on the engine, which the destructor gives back. The
  // port and the miniport don't exist until Install().
  WaveFilter(std::vector<WAVEFORMATEXTENSIBLE> formats, ULONG isCapture = 0) {
    device = new (NonPagedPool, kGraphTag) CGraphDevice();
    device->AddRef();
    device->Initialize(nullptr, stack.Fdo(), nullptr, stack.Pdo());
    engine = new (NonPagedPool, kGraphTag) StreamEngine(nullptr, 1);
    engine->AddRef();
    engine->Initialize(isCapture);
    engine->SetName(u"SPKOut00");
    for (const auto& f : formats) engine->AddFormat(&f);
    device->AddEngine(engine);
  }
  // Both pointers may be null, since a test may not call Install() and its steps can fail. The
  // port's children are released first, while miniport, engine and device still have the
  // references held here.
  ~WaveFilter() {
    if (port != nullptr) kportcls::ReleaseChildren(port);
    if (miniport != nullptr) miniport->Release();
    if (port != nullptr) port->Release();
    engine->Release();
    device->Release();
  }
  // Each step runs only if the one before it succeeded, and the first failure is returned. What
  // was created by then stays in port and miniport, so a test can inspect it after a failed Init
  // and the destructor still releases it.
  NTSTATUS Install() {
    NTSTATUS status = PcNewPort(&port, CLSID_PortWaveCyclic);
    if (NT_SUCCESS(status)) status = CreateMiniportWaveCyclic(&miniport, CLSID_PortWaveCyclic, nullptr, NonPagedPool, 0);
    if (NT_SUCCESS(status)) status = port->Init(stack.Fdo(), nullptr, miniport, static_cast<IAudioHal*>(device), nullptr);
    return status;
  }
  // The pointer comes without a reference for the caller: use it while the WaveFilter lives and
  // don't release it. The miniport must have been created by Install() first.
  CWaveCyclicMiniport* Miniport() const {
    CInterface<IMiniportWaveCyclic> wave(miniport, IID_IMiniportWaveCyclic);
    return static_cast<CWaveCyclicMiniport*>(wave.Get());
  }
  // Ranges and attribute lists alternate in the pin's array, so range 1 is entry 2 and its list is
  // entry 3. The index isn't checked against DataRangesCount.
  const KSDATARANGE_AUDIO& Range(ULONG index) const {
    return *reinterpret_cast<const KSDATARANGE_AUDIO*>(
        kportcls::Descriptor(port)->Pins[0].KsPinDescriptor.DataRanges[2 * index]);
  }

  // Declared first and so destroyed last: the device and the port are released in the destructor's
  // body while the stack they were initialised on still exists.
  TestDeviceStack stack;
  CGraphDevice* device = nullptr;
  StreamEngine* engine = nullptr;
  PPORT port = nullptr;
  PUNKNOWN miniport = nullptr;
};

// ---- data ranges and descriptor ------------------------------------------------------------------

struct RangeExpect {
  GUID subFormat;
  // The largest channel count, and the lowest and highest bit depth and rate over the formats that
  // share the subformat.
  ULONG channels, minBits, maxBits, minRate, maxRate;
};
struct RangeCase {
  const char* name;
  // Added to the engine in this order, which matters for the case where the PCM format doesn't
  // come first.
  std::vector<WAVEFORMATEXTENSIBLE> formats;
  // In the order the pin must list them, since the test compares them index by index.
  std::vector<RangeExpect> ranges;
};

// Formats with one subformat merge into one range that spans their extremes. In the second case 2
// channels, 16 bits, 48000 Hz and 8 channels, 24 bits, 96000 Hz give up to 8 channels, 16 to 24
// bits and 48000 to 96000 Hz. Such a range also covers combinations no format has, such as 8
// channels at 48000 Hz. The PCM range comes first although the other format was added before it.
const std::vector<RangeCase> kRangeCases = {
    {"OnePcmRangeWidened",
     {Pcm(2, 44100), Pcm(2, 48000), Pcm(2, 44100, 24), Pcm(2, 48000, 24)},
     {{KSDATAFORMAT_SUBTYPE_PCM, 2, 16, 24, 44100, 48000}}},
    {"PcmRangeMovedToTheFront",
     {kAc3, Pcm(2, 48000), Pcm(8, 96000, 24)},
     {{KSDATAFORMAT_SUBTYPE_PCM, 8, 16, 24, 48000, 96000}, {kAc3.SubFormat, 2, 16, 16, 48000, 48000}}},
    {"LowLatencyFormatsOfferNoRange", {kLowLatency, Pcm(1, 16000)}, {{KSDATAFORMAT_SUBTYPE_PCM, 1, 16, 16, 16000, 16000}}},
};

class DataRanges : public testing::TestWithParam<RangeCase> {};

TEST_P(DataRanges, OneRangePerSubFormat) {
  const RangeCase& c = GetParam();
  WaveFilter filter(c.formats);
  ASSERT_EQ(filter.Install(), STATUS_SUCCESS);
  // Has to hold before the loop, which indexes the descriptor's ranges by the number expected.
  ASSERT_EQ(filter.Miniport()->DataRangeCount(), c.ranges.size());
  const KSPIN_DESCRIPTOR& pin = kportcls::Descriptor(filter.port)->Pins[0].KsPinDescriptor;
  EXPECT_EQ(pin.DataRangesCount, 2 * c.ranges.size()) << "each range is followed by its attribute list";
  for (ULONG i = 0; i < c.ranges.size(); ++i) {
    const KSDATARANGE_AUDIO& r = filter.Range(i);
    // The 64-byte header and five ULONGs end at 84, padded to 88 by the structure's 8-byte
    // alignment.
    EXPECT_EQ(r.DataRange.FormatSize, 88u);
    // This flag tells a reader of the array that the next entry is an attribute list and not
    // another range.
    EXPECT_EQ(r.DataRange.Flags, KSDATARANGE_ATTRIBUTES);
    EXPECT_EQ(r.DataRange.Specifier, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX);
    EXPECT_EQ(r.DataRange.SubFormat, c.ranges[i].subFormat) << i;
    EXPECT_EQ(r.MaximumChannels, c.ranges[i].channels) << i;
    EXPECT_EQ(r.MinimumBitsPerSample, c.ranges[i].minBits) << i;
    EXPECT_EQ(r.MaximumBitsPerSample, c.ranges[i].maxBits) << i;
    EXPECT_EQ(r.MinimumSampleFrequency, c.ranges[i].minRate) << i;
    EXPECT_EQ(r.MaximumSampleFrequency, c.ranges[i].maxRate) << i;
    const auto* list = reinterpret_cast<const KSMULTIPLE_ITEM*>(pin.DataRanges[2 * i + 1]);
    EXPECT_EQ(list->Count, 1u);
  }
}

// The case name becomes part of the test's name, and googletest accepts only letters, digits and
// underscores there, without duplicates.
INSTANTIATE_TEST_SUITE_P(Engines, DataRanges, testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same engine is installed once for each direction. Pin 0 stays the pin the client connects to
// and pin 1 the bridge; what changes is the data flow, the node type, the wiring and the category.
TEST(WaveDescriptor, RenderAndCaptureFiltersAndTheirName) {
  for (ULONG capture : {0u, 1u}) {
    WaveFilter filter({Pcm(2, 48000)}, capture);
    ASSERT_EQ(filter.Install(), STATUS_SUCCESS);
    const PCFILTER_DESCRIPTOR& d = *kportcls::Descriptor(filter.port);
    ASSERT_EQ(d.PinCount, 2u);
    const KSPIN_DESCRIPTOR& streaming = d.Pins[0].KsPinDescriptor;
    const KSPIN_DESCRIPTOR& bridge = d.Pins[1].KsPinDescriptor;
    EXPECT_EQ(streaming.DataFlow, capture ? KSPIN_DATAFLOW_OUT : KSPIN_DATAFLOW_IN);
    EXPECT_EQ(streaming.Communication, KSPIN_COMMUNICATION_SINK);
    // One instance at a time, which is why a failed pin creation must give its instance back.
    EXPECT_EQ(d.Pins[0].MaxFilterInstanceCount, 1u);
    EXPECT_EQ(bridge.DataFlow, capture ? KSPIN_DATAFLOW_IN : KSPIN_DATAFLOW_OUT);
    EXPECT_EQ(bridge.Communication, KSPIN_COMMUNICATION_NONE);
    EXPECT_EQ(*d.Nodes[0].Type, capture ? KSNODETYPE_ADC : KSNODETYPE_DAC);
    // The filter pins at which data enters and leaves. Render runs from pin 0 through the DAC to
    // pin 1, capture from pin 1 through the ADC to pin 0.
    const ULONG in = capture ? 1 : 0;
    const ULONG out = capture ? 0 : 1;
    EXPECT_EQ(d.Connections[0].FromNode, PCFILTER_NODE);
    EXPECT_EQ(d.Connections[0].FromNodePin, in);
    EXPECT_EQ(d.Connections[1].ToNodePin, out);
    EXPECT_EQ(d.Categories[1], capture ? KSCATEGORY_CAPTURE : KSCATEGORY_RENDER);
    WCHAR* name = nullptr;
    filter.Miniport()->GetSubdeviceName(&name);
    // The engine's name with "Wave" appended. The fixture uses the same engine name for both
    // directions, so the capture filter has it too.
    EXPECT_EQ(std::u16string(name), u"SPKOut00Wave");
  }
}

// The engine has a format, yet without a PCM one no range may remain and Init must fail. The port
// and miniport exist by then, so leaving the test also runs the fixture's cleanup after a failed
// installation.
TEST(WaveDescriptor, AnEngineWithoutPcmIsNotInstalledAndNothingLeaks) {
  WaveFilter filter({kAc3});
  EXPECT_EQ(filter.Install(), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(kportcls::Descriptor(filter.port), nullptr);
  EXPECT_EQ(filter.Miniport()->DataRangeCount(), 0u);
}

// ---- data intersection -----------------------------------------------------------------------------

struct IntersectionCase {
  const char* name;
  std::vector<WAVEFORMATEXTENSIBLE> formats;
  GUID major, subFormat, specifier;
  // Also the number of bytes handed over, so with 64 the values below never reach the port.
  ULONG rangeSize;  // 64: a plain range; 88: an audio range with the values below
  ULONG channels, minBits, maxBits, minRate, maxRate;
  // Zero stands for a size query, for which the test passes a null buffer.
  ULONG outputLength;
  NTSTATUS status;
  // Compared on success and on STATUS_BUFFER_OVERFLOW, where it tells the client how much to
  // allocate. The other failures leave it unchecked.
  ULONG resultLength;
  WAVEFORMATEXTENSIBLE expected;
  // Zero in the wildcard case, and the bytes of one frame when the client sent an audio range: 2
  // channels of 16 bits make 4.
  ULONG sampleSize;
};

const GUID kWildcard{};
// Together these span 16 to 24 bits and 44100 to 48000 Hz, but 24 bits at 44100 Hz is missing.
const std::vector<WAVEFORMATEXTENSIBLE> kTwoRates = {Pcm(2, 44100), Pcm(2, 48000, 24), Pcm(2, 48000)};

// A result takes 64 + 40 = 104 bytes, so 103 is one too few. A wildcard asks for the maxima of the
// engine's range: 24 bits at 48000 Hz exists in kTwoRates, but with 16 bits at 48000 and 24 bits
// at 44100 it doesn't, and no lesser format is offered instead. A client range takes the smaller
// maximum of both sides: 8 channels, 16 bits, 44100 Hz against 2, 24, 48000 gives 2, 16, 44100. A
// range from 96000 Hz up lies above the engine's 48000.
const std::vector<IntersectionCase> kIntersections = {
    {"WildcardTakesTheWidestEngineFormat", kTwoRates, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM, kWildcard, 64,
     0, 0, 0, 0, 0, 104, STATUS_SUCCESS, 104, Pcm(2, 48000, 24), 0},
    {"WildcardWithoutThatCombination", {Pcm(2, 48000), Pcm(2, 44100, 24)}, KSDATAFORMAT_TYPE_AUDIO,
     KSDATAFORMAT_SUBTYPE_PCM, kWildcard, 64, 0, 0, 0, 0, 0, 104, STATUS_NO_MATCH, 0, {}, 0},
    {"SizeQuery", kTwoRates, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM, kWildcard, 64, 0, 0, 0, 0, 0, 0,
     STATUS_BUFFER_OVERFLOW, 104, {}, 0},
    {"OutputTooShort", kTwoRates, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM, kWildcard, 64, 0, 0, 0, 0, 0, 103,
     STATUS_BUFFER_TOO_SMALL, 0, {}, 0},
    {"DirectSound", kTwoRates, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM, KSDATAFORMAT_SPECIFIER_DSOUND, 88, 2,
     16, 16, 44100, 44100, 104, STATUS_NOT_SUPPORTED, 0, {}, 0},
    {"NotAudio", kTwoRates, KSDATAFORMAT_SPECIFIER_NONE, KSDATAFORMAT_SUBTYPE_PCM, kWildcard, 64, 0, 0, 0, 0, 0, 104,
     STATUS_NO_MATCH, 0, {}, 0},
    {"SubFormatNoEngineFormatHas", kTwoRates, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, kWildcard, 64,
     0, 0, 0, 0, 0, 104, STATUS_NO_MATCH, 0, {}, 0},
    {"ClientRangeTheSmallerMaxima", kTwoRates, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM,
     KSDATAFORMAT_SPECIFIER_WAVEFORMATEX, 88, 8, 8, 16, 8000, 44100, 104, STATUS_SUCCESS, 104, Pcm(2, 44100), 4},
    {"ClientRangeOutsideTheRates", kTwoRates, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM,
     KSDATAFORMAT_SPECIFIER_WAVEFORMATEX, 88, 2, 16, 16, 96000, 192000, 104, STATUS_NO_MATCH, 0, {}, 0},
    {"ClientRangeTooShort", kTwoRates, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM,
     KSDATAFORMAT_SPECIFIER_WAVEFORMATEX, 64, 0, 0, 0, 0, 0, 104, STATUS_INVALID_PARAMETER, 0, {}, 0},
};

class Intersections : public testing::TestWithParam<IntersectionCase> {};

TEST_P(Intersections, ClientRangesByteByByte) {
  const IntersectionCase& c = GetParam();
  WaveFilter filter(c.formats);
  ASSERT_EQ(filter.Install(), STATUS_SUCCESS);
  KSDATARANGE_AUDIO range{{c.rangeSize, 0, 0, 0, c.major, c.subFormat, c.specifier},
                          c.channels, c.minBits, c.maxBits, c.minRate, c.maxRate, 0};
  // The structure is always filled in whole, but only its first rangeSize bytes are sent. A range
  // of 64 bytes thus ends right after the header.
  const std::vector<UCHAR> client = Bytes(&range, c.rangeSize);
  std::vector<UCHAR> result(c.outputLength);
  ULONG length = 0;
  EXPECT_EQ(kportcls::DataIntersection(filter.port, 0, client.data(), c.rangeSize,
                                       c.outputLength != 0 ? result.data() : nullptr, c.outputLength, &length),
            c.status);
  // STATUS_BUFFER_OVERFLOW is a warning code, for which NT_SUCCESS is false, so it has to be named
  // here for the size query to be checked.
  if (c.status == STATUS_BUFFER_OVERFLOW || NT_SUCCESS(c.status)) {
    EXPECT_EQ(length, c.resultLength);
  }
  if (!NT_SUCCESS(c.status)) return;
  KSDATAFORMAT header;
  WAVEFORMATEXTENSIBLE wave;
  // Copied out of the byte buffer instead of cast in place, so reading the fields doesn't depend
  // on how the buffer is aligned.
  std::memcpy(&header, result.data(), sizeof(header));
  std::memcpy(&wave, result.data() + sizeof(header), sizeof(wave));
  EXPECT_EQ(header.FormatSize, 104u);
  EXPECT_EQ(header.Specifier, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX);
  EXPECT_EQ(header.SampleSize, c.sampleSize);
  EXPECT_EQ(std::memcmp(&wave, &c.expected, sizeof(wave)), 0) << "the engine's own format, all 40 bytes";
}

INSTANTIATE_TEST_SUITE_P(Ranges, Intersections, testing::ValuesIn(kIntersections),
                         [](const auto& info) { return std::string(info.param.name); });

// The request matches the wildcard case that succeeds on pin 0, so the pin number alone accounts
// for the refusal.
TEST(WaveIntersection, TheBridgePinGivesNoFormat) {
  WaveFilter filter(kTwoRates);
  ASSERT_EQ(filter.Install(), STATUS_SUCCESS);
  KSDATARANGE range{sizeof(KSDATARANGE), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM, kWildcard};
  std::vector<UCHAR> result(104);
  ULONG length = 0;
  EXPECT_EQ(kportcls::DataIntersection(filter.port, 1, &range, sizeof(range), result.data(), 104, &length),
            STATUS_NO_MATCH);
}

// ---- stream creation -------------------------------------------------------------------------------

const WAVEFORMATEXTENSIBLE kStereo48 = Pcm(2, 48000);
// Turns the format into one whose first 18 bytes stand alone: a PCM tag and no extra bytes.
// SubFormat is kept because DataFormat() still copies it into the header.
WAVEFORMATEXTENSIBLE Plain(const WAVEFORMATEXTENSIBLE& f) {
  WAVEFORMATEXTENSIBLE plain = f;
  plain.Format.wFormatTag = WAVE_FORMAT_PCM;
  plain.Format.cbSize = 0;
  return plain;
}

struct PinCase {
  const char* name;
  ULONG pin;
  // The bytes that follow the KSPIN_CONNECT, attribute list included where there is one.
  std::vector<UCHAR> format;
  NTSTATUS status;
};

// Since 104 is already a multiple of 8, the list starts right at the format's end. One mode
// attribute makes 104 + 8 + 40 = 152 bytes, while the header still says 104 and the flag announces
// the rest.
std::vector<UCHAR> WithAttributes(ULONG count, std::vector<std::vector<UCHAR>> attributes, ULONG declaredSize = 0) {
  std::vector<UCHAR> format = DataFormat(104, kStereo48, 40, 64, KSDATAFORMAT_ATTRIBUTES);
  AppendAttributes(format, count, attributes, declaredSize);
  return format;
}

// DataFormat() writes the same specifier for all cases, so the accepted layouts differ by size: 64
// + 40 = 104 extensible, 64 + 18 = 82 plain, 64 + 8 + 18 = 90 plain behind a description. An
// extensible tag in the two short layouts claims bytes that aren't there. The attribute cases
// break one bound each: a size of 0 or 16 is below the 24-byte attribute header, 400 exceeds the
// 48-byte list, three attributes don't fit in it, and a list of 4096 runs past the buffer. A
// well-formed attribute of another kind is STATUS_NOT_SUPPORTED instead.
const std::vector<PinCase> kPinCases = {
    {"Extensible", 0, DataFormat(104, kStereo48, 40), STATUS_SUCCESS},
    {"PlainFormat", 0, DataFormat(82, Plain(kStereo48), 18), STATUS_SUCCESS},
    {"DirectSoundDescriptionFirst", 0, DataFormat(90, Plain(kStereo48), 18, 72), STATUS_SUCCESS},
    {"ExtensibleClaimedInAPlainSize", 0, DataFormat(82, kStereo48, 18), STATUS_INVALID_PARAMETER},
    {"ExtensibleClaimedAfterADescription", 0, DataFormat(90, kStereo48, 18, 72), STATUS_INVALID_PARAMETER},
    {"SizeOfNoLayout", 0, DataFormat(100, kStereo48, 36), STATUS_INVALID_PARAMETER},
    {"AttributeSizeWithoutAttributes", 0, DataFormat(88, Plain(kStereo48), 18), STATUS_INVALID_PARAMETER},
    {"FormatLongerThanTheBuffer", 0, [] { auto f = DataFormat(104, kStereo48, 40); f.resize(90); return f; }(),
     STATUS_INVALID_PARAMETER},
    {"FormatTheEngineLacks", 0, DataFormat(104, Pcm(2, 96000), 40), STATUS_NO_MATCH},
    {"NotAudio", 0, DataFormat(104, kStereo48, 40, 64, 0, KSDATAFORMAT_SPECIFIER_NONE), STATUS_NO_MATCH},
    {"BridgePin", 1, DataFormat(104, kStereo48, 40), STATUS_INVALID_DEVICE_REQUEST},
    {"NoSuchPin", 2, DataFormat(104, kStereo48, 40), STATUS_INVALID_PARAMETER},
    {"DefaultMode", 0, WithAttributes(1, {ModeAttribute(AUDIO_SIGNALPROCESSINGMODE_DEFAULT)}), STATUS_SUCCESS},
    {"OtherMode", 0, WithAttributes(1, {ModeAttribute(KSATTRIBUTEID_AUDIOSIGNALPROCESSING_MODE)}),
     STATUS_INVALID_DEVICE_REQUEST},
    {"OtherAttribute", 0, WithAttributes(1, {ModeAttribute(AUDIO_SIGNALPROCESSINGMODE_DEFAULT, 40, KSCATEGORY_AUDIO)}),
     STATUS_NOT_SUPPORTED},
    {"AttributeOfSizeZero", 0, WithAttributes(2, {ModeAttribute(AUDIO_SIGNALPROCESSINGMODE_DEFAULT, 0)}),
     STATUS_INVALID_PARAMETER},
    {"AttributeShorterThanItsHeader", 0, WithAttributes(1, {ModeAttribute(AUDIO_SIGNALPROCESSINGMODE_DEFAULT, 16)}),
     STATUS_INVALID_PARAMETER},
    {"AttributeLongerThanTheList", 0, WithAttributes(1, {ModeAttribute(AUDIO_SIGNALPROCESSINGMODE_DEFAULT, 400)}),
     STATUS_INVALID_PARAMETER},
    {"MoreAttributesThanTheListHolds", 0, WithAttributes(3, {ModeAttribute(AUDIO_SIGNALPROCESSINGMODE_DEFAULT)}),
     STATUS_INVALID_PARAMETER},
    {"ListLongerThanTheBuffer", 0, WithAttributes(1, {ModeAttribute(AUDIO_SIGNALPROCESSINGMODE_DEFAULT)}, 4096),
     STATUS_INVALID_PARAMETER},
    {"AttributeFlagWithoutAList", 0, DataFormat(104, kStereo48, 40, 64, KSDATAFORMAT_ATTRIBUTES),
     STATUS_INVALID_PARAMETER},
};

class PinCreation : public testing::TestWithParam<PinCase> {};

TEST_P(PinCreation, ClientBuffersByteByByte) {
  const PinCase& c = GetParam();
  WaveFilter filter({kStereo48});
  ASSERT_EQ(filter.Install(), STATUS_SUCCESS);
  const std::vector<UCHAR> request = Connect(c.pin, c.format);
  PUNKNOWN pin = nullptr;
  EXPECT_EQ(kportcls::CreatePin(filter.port, request.data(), static_cast<ULONG>(request.size()), &pin), c.status);
  // A refused request must leave no stream behind, whichever check refused it.
  EXPECT_EQ(filter.Miniport()->StreamCount(), NT_SUCCESS(c.status) ? 1 : 0);
  if (pin == nullptr) return;
  CInterface<IMiniportWaveCyclicStream> stream(pin, IID_IMiniportWaveCyclicStream);
  EXPECT_TRUE(stream);
  // Dropped before the pin, so that releasing the pin gives up the last reference held here and
  // the count can fall to 0 at once.
  stream.Reset();
  pin->Release();
  EXPECT_EQ(filter.Miniport()->StreamCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, PinCreation, testing::ValuesIn(kPinCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls NewStream directly, without the port, so that the miniport's own limit of one stream is
// tested and not the pin's instance limit.
TEST(WaveStreams, OneStreamAtATimeAndAFailedCreationGivesTheMarkBack) {
  WaveFilter filter({kStereo48});
  ASSERT_EQ(filter.Install(), STATUS_SUCCESS);
  CWaveCyclicMiniport* miniport = filter.Miniport();
  std::vector<UCHAR> good = DataFormat(104, kStereo48, 40);
  std::vector<UCHAR> bad = DataFormat(104, Pcm(2, 96000), 40);
  PMINIPORTWAVECYCLICSTREAM stream = nullptr;
  PDMACHANNEL dma = nullptr;
  PSERVICEGROUP group = nullptr;
  // Every call writes to the same three variables, so the pointers of a stream that is still alive
  // must be saved before the next call.
  auto create = [&](std::vector<UCHAR>& format) {
    return miniport->NewStream(&stream, nullptr, NonPagedPool, 0, FALSE, reinterpret_cast<PKSDATAFORMAT>(format.data()),
                               &dma, &group);
  };
  EXPECT_EQ(create(bad), STATUS_NO_MATCH);
  ASSERT_EQ(create(good), STATUS_SUCCESS) << "the failed creation gave the mark back";
  PMINIPORTWAVECYCLICSTREAM first = stream;
  PDMACHANNEL firstDma = dma;
  PSERVICEGROUP firstGroup = group;
  // The format is the one just accepted; the stream still open is the reason for the refusal.
  EXPECT_EQ(create(good), STATUS_INSUFFICIENT_RESOURCES);
  firstGroup->Release();
  firstDma->Release();
  // The stream goes last, after its service group and DMA channel, and the next creation depends
  // on its being gone.
  first->Release();
  EXPECT_EQ(create(good), STATUS_SUCCESS) << "the stream's end gave the mark back";
  group->Release();
  dma->Release();
  stream->Release();
}

// The pin allows one instance, so an instance kept by the failed attempt would make the second
// attempt fail. The second also shows that the injected failure applies to a single call.
TEST(WaveStreams, InjectedPinCreationFailure) {
  WaveFilter filter({kStereo48});
  ASSERT_EQ(filter.Install(), STATUS_SUCCESS);
  const std::vector<UCHAR> request = Connect(0, DataFormat(104, kStereo48, 40));
  PUNKNOWN pin = nullptr;
  kportcls::FailNext(kportcls::Call::NewStream, STATUS_DEVICE_NOT_READY);
  EXPECT_EQ(kportcls::CreatePin(filter.port, request.data(), static_cast<ULONG>(request.size()), &pin),
            STATUS_DEVICE_NOT_READY);
  ASSERT_EQ(kportcls::CreatePin(filter.port, request.data(), static_cast<ULONG>(request.size()), &pin), STATUS_SUCCESS)
      << "the failed attempt took no pin instance";
  pin->Release();
}

// ---- the miniport's other faces --------------------------------------------------------------------

TEST(WaveProperties, CapabilityRecordAndModes) {
  WaveFilter filter({kStereo48});
  ASSERT_EQ(filter.Install(), STATUS_SUCCESS);
  KSPROPERTY property{PROPSETID_DeviceControl, kDeviceControlCapabilities, KSPROPERTY_TYPE_GET};
  // Filled with a value other than zero, so the all-zero record expected below proves that all 32
  // bytes were written.
  std::vector<UCHAR> value(32, 0xCC);
  ULONG size = 16;
  EXPECT_EQ(kportcls::Property(filter.port, &property, sizeof(property), value.data(), &size),
            STATUS_INVALID_DEVICE_REQUEST);
  // The size goes in and out, so it is set anew after the refused call with 16 bytes.
  size = 32;
  ASSERT_EQ(kportcls::Property(filter.port, &property, sizeof(property), value.data(), &size), STATUS_SUCCESS);
  EXPECT_EQ(size, 32u);
  EXPECT_EQ(value, std::vector<UCHAR>(32, 0)) << "the device's record";

  CWaveCyclicMiniport* miniport = filter.Miniport();
  GUID modes[2] = {};
  // The count goes in as the room in the array and comes back as the number of modes: 2 becomes 1.
  ULONG count = 2;
  EXPECT_EQ(miniport->GetModes(0, modes, &count), STATUS_SUCCESS);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(modes[0], AUDIO_SIGNALPROCESSINGMODE_DEFAULT);
  // No room with an array present is an error, but the needed count is still returned. With a null
  // array the same count of 0 is a plain size query and succeeds.
  count = 0;
  EXPECT_EQ(miniport->GetModes(0, modes, &count), STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(count, 1u);
  count = 0;
  EXPECT_EQ(miniport->GetModes(0, nullptr, &count), STATUS_SUCCESS);
  EXPECT_EQ(count, 1u);
  // Array and count would do for pin 0, so the refusal comes from pin 1, the bridge.
  EXPECT_EQ(miniport->GetModes(1, modes, &count), STATUS_NOT_SUPPORTED);
  EXPECT_EQ(miniport->GetModes(0, modes, nullptr), STATUS_INVALID_PARAMETER);

  // The power change is made on the device object, and the miniport must have learned of it by the
  // time the call returns.
  kportcls::SetDevicePower(filter.stack.Fdo(), PowerDeviceD2);
  EXPECT_EQ(miniport->PowerState(), static_cast<ULONG>(PowerDeviceD2));
}

TEST(WaveProperties, StreamingTerminalOfThePath) {
  WaveFilter filter({kStereo48});
  ASSERT_EQ(filter.Install(), STATUS_SUCCESS);
  ULONG id = 0;
  EXPECT_EQ(filter.Miniport()->GetTerminalId(&id), STATUS_NOT_FOUND) << "no terminal and no USB stream";
  TopologyGraph graph({{kNodeInputTerminal, {}, kEndpointMic}, {kNodeInputTerminal}});
  // The microphone is added first: taking the first input terminal found would give 0, not 1.
  filter.engine->AddEntity(graph.Node<IAudioEntity>(0));
  filter.engine->AddEntity(graph.Node<IAudioEntity>(1));
  EXPECT_EQ(filter.Miniport()->GetTerminalId(&id), STATUS_SUCCESS);
  EXPECT_EQ(id, 1u) << "the input terminal of endpoint type 0";
}

// ---- the whole way: installation and playing ---------------------------------------------------------

class WaveOnHeadset : public models::ManualClockTest {
 protected:
  void SetUp() override {
    models::ManualClockTest::SetUp();
    rig = models::MakeRig<CUsbRenderStream>(false, 0, 2, {48000});
    rig->stream->SetName(u"SPKOut00");
    rig->adapter->AddEngine(rig->stream);
  }
  void TearDown() override {
    // Done while the rig still exists, because a port registered on this device may have been
    // initialised with the rig's adapter and play through its engine.
    kportcls::RemoveDevice(graph.stack.Fdo());
    rig.reset();
  }
  // Declared before graph, so plain member destruction would end it after the graph. TearDown()
  // resets it explicitly and so ends it first.
  std::unique_ptr<streamrig::Rig<CUsbRenderStream>> rig;
  // A mixer stands between the streaming terminal (entity 1) and the feature unit; entity 0 is a
  // microphone, so a stream wired to entity 0 would land on the wrong pin.
  TopologyGraph graph{{{kNodeInputTerminal, {}, kEndpointMic},
                       {kNodeInputTerminal},
                       {kNodeSum, {1}},
                       {kNodeVolume, {2}},
                       {kNodeOutputTerminal, {3}, kEndpointSpeaker}}};
};

TEST_F(WaveOnHeadset, AnEngineBehindAMixerIsWiredToItsStreamingTerminal) {
  ASSERT_EQ(graph.Install(), STATUS_SUCCESS);
  ASSERT_EQ(PcRegisterSubdevice(graph.stack.Fdo(), u"Topology", graph.port), STATUS_SUCCESS);
  // From the speaker back to the mixer. Entity 1 is left out on purpose, so the engine can't find
  // its streaming terminal among its own entities.
  for (ULONG id : {4u, 3u, 2u}) rig->stream->AddEntity(graph.Node<IAudioEntity>(id));
  ASSERT_EQ(rig->stream->SetMiniportCreator(CreateMiniportWaveCyclic, CLSID_PortWaveCyclic), STATUS_SUCCESS);
  ASSERT_EQ(rig->stream->SetTopology(graph.port, graph.miniport), STATUS_SUCCESS);
  EXPECT_EQ(rig->stream->Install(graph.stack.Fdo(), nullptr, rig->adapter->Unknown()), STATUS_NOT_FOUND)
      << "no streaming terminal on the path and none given: the installation fails visibly";
  rig->stream->SetTerminalNodeId(1);
  // Nothing but the terminal id has changed since the failed attempt, so that attempt must have
  // left the engine fit to be installed again.
  ASSERT_EQ(rig->stream->Install(graph.stack.Fdo(), nullptr, rig->adapter->Unknown()), STATUS_SUCCESS);
  EXPECT_EQ(rig->stream->GetTopologyPin(), 0u) << "the streaming terminal's pin (entity 0 is pin 1)";
  ASSERT_EQ(rig->stream->Uninstall(graph.stack.Fdo(), nullptr, rig->adapter->Unknown()), STATUS_SUCCESS);
}

TEST_F(WaveOnHeadset, APinCreatedThroughThePortPlaysIntoTheHeadset) {
  PPORT port = nullptr;
  PUNKNOWN miniport = nullptr;
  // The steps of WaveFilter::Install(), but with the rig's adapter, so that the miniport finds the
  // engine that drives the simulated headset.
  ASSERT_EQ(PcNewPort(&port, CLSID_PortWaveCyclic), STATUS_SUCCESS);
  ASSERT_EQ(CreateMiniportWaveCyclic(&miniport, CLSID_PortWaveCyclic, nullptr, NonPagedPool, 0), STATUS_SUCCESS);
  ASSERT_EQ(port->Init(graph.stack.Fdo(), nullptr, miniport, rig->adapter->Unknown(), nullptr), STATUS_SUCCESS);
  ASSERT_EQ(PcRegisterSubdevice(graph.stack.Fdo(), u"SPKOut00Wave", port), STATUS_SUCCESS);
  // From here on the port keeps the miniport alive.
  miniport->Release();
  const std::vector<UCHAR> request = Connect(0, DataFormat(104, Pcm(2, 48000), 40));
  PUNKNOWN pin = nullptr;
  ASSERT_EQ(kportcls::CreatePin(port, request.data(), static_cast<ULONG>(request.size()), &pin), STATUS_SUCCESS);
  port->Release();  // the pin and the registration hold it
  CInterface<IMiniportWaveCyclicStream> stream(pin, IID_IMiniportWaveCyclicStream);
  ASSERT_TRUE(stream);
  // Up one state at a time, in kernel streaming's order from stop to run; the way down below takes
  // the same steps in reverse.
  for (KSSTATE state : {KSSTATE_ACQUIRE, KSSTATE_PAUSE, KSSTATE_RUN}) ASSERT_EQ(stream->SetState(state), STATUS_SUCCESS);
  sim::Headset::RunFrames(30);
  // A lower bound with ten frames of slack, so the test doesn't depend on how many frames pass
  // before the first packet.
  EXPECT_GE(rig->headset->OutPackets(models::kRenderEndpoint).size(), 20u);
  EXPECT_EQ(streamrig::Stepping(rig->stream, [&] { return stream->SetState(KSSTATE_PAUSE); }), STATUS_SUCCESS);
  EXPECT_EQ(stream->SetState(KSSTATE_ACQUIRE), STATUS_SUCCESS);
  EXPECT_EQ(stream->SetState(KSSTATE_STOP), STATUS_SUCCESS);
  // The stream reference goes before the pin's, as in the pin creation test, and both go before
  // TearDown() removes the device.
  stream.Reset();
  pin->Release();
}

}  // namespace
