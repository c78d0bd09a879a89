/*
 * Builds the catalogue of simulated headsets, pairing a USB configuration with an optional set-up
 * function that gives the running Headset what descriptors cannot express, such as jacks, clock
 * ranges and chip registers. The makers here describe their topology through DescriptorBuilder,
 * and Models() gathers them together with the variant headsets made elsewhere. ModelNames and
 * FindModel both work on that list, which is built afresh on each call. Unit, terminal and clock
 * ids used in a set-up function have to be the ones given to the builder, since nothing but the
 * number connects the two. The string setters read their indexes from the device descriptor, so
 * that has to be filled in first.
 */
#include "headset/Models.h"

#include "headset/Descriptors.h"
#include "headset/VariantModels.h"

namespace sim {

namespace {

// Byte offsets of iManufacturer and iProduct in the 18-byte USB device descriptor. The bytes there
// are string indexes, not text.
constexpr ULONG kManufacturerIndexOffset = 14;
constexpr ULONG kProductIndexOffset = 15;
// Bit 7 of an endpoint address gives the direction: 0x01 is OUT endpoint 1, while 0x82 and 0x87
// are IN endpoints 2 and 7.
constexpr UCHAR kRenderEndpoint = 0x01;
constexpr UCHAR kCaptureEndpoint = 0x82;
constexpr UCHAR kStatusEndpoint = 0x87;
// Class 1 control masks use one bit per control, so mute with volume is 0x0003. Class 2 units need
// the Control2 masks below, and the two kinds must not be mixed.
constexpr USHORT kMute = 1u << 0;
constexpr USHORT kVolume = 1u << 1;
// Headphone jack with presence detection, on the front-left/right channels.
constexpr JackEntry kHeadphoneJack = {0x3, 0x12015000};
constexpr JackEntry kMicrophoneJack = {0x1, 0x12A15000};
// Class 2: the clock's id and rates, the feature unit's vendor switch (in its vendor control map).
constexpr UCHAR kClock = 10;
constexpr UCHAR kBulkEndpoint = 0x88;
// Used both for the alternates in Class2Descriptors and for the clock ranges in Class2, which
// keeps the two in step.
constexpr ULONG kClass2Rates[] = {44100, 48000, 96000};
constexpr ULONG kMute2 = Control2(AUDIO_FU_MUTE);
constexpr ULONG kVolume2 = Control2(AUDIO_FU_VOLUME);
constexpr ULONG kBass2 = Control2(AUDIO_FU_BASS);
constexpr ULONG kVendorSwitch2 = Control2(0x90);
constexpr USHORT kTerminalControls2 = DescriptorBuilder::kConnectorControls | DescriptorBuilder::kTypeControls;

// The device descriptor has to be copied in before the string setters run, because they look up
// the string indexes in it. With an empty descriptor the manufacturer text would be dropped.
HeadsetConfig Config(const DescriptorBuilder& builder, const std::u16string& product) {
  HeadsetConfig config;
  config.deviceDescriptor = builder.DeviceDescriptor();
  config.configuration = builder.Configuration();
  SetManufacturerString(config, u"Corvane Audio");
  SetProductString(config, product);
  return config;
}

// Stream (1) -> feature unit (2) -> headphones (3); microphone (4) -> feature unit (5) -> stream (6).
HeadsetModel Stereo() {
  DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
  // Units and output terminals name the id they take their signal from, so a path reads backwards:
  // terminal 3 takes from unit 2, which takes from terminal 1. A feature unit's mask list starts
  // with the master channel, followed by channels 1 and 2.
  b.Device(0xE5C3, 0x4C01)
      .InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING)
      .FeatureUnit(2, 1, {kMute | kVolume, kVolume, kVolume})
      .OutputTerminal(3, AUDIO_TERMINAL_HEADPHONES, 2)
      .InputTerminal(4, AUDIO_TERMINAL_MICROPHONE, 1)
      .FeatureUnit(5, 4, {kMute | kVolume})
      .OutputTerminal(6, AUDIO_TERMINAL_USB_STREAMING, 5)
      .StatusEndpoint(kStatusEndpoint);
  // The order of these calls numbers the interfaces: audio control is 0, so render becomes 1 and
  // capture 2. The first argument links the stream to its USB streaming terminal.
  b.AddStreamingInterface({LinkedAlternate(1, kRenderEndpoint, 2, {44100, 48000})});
  b.AddStreamingInterface({LinkedAlternate(6, kCaptureEndpoint, 1, {16000, 48000})});
  return {"stereo", "stereo headphones with a microphone, jacks on both terminals",
          Config(b, u"Corvane Stereo Headset"), [](Headset& headset) {
            headset.SetJacks(3, {kHeadphoneJack});
            headset.SetLiveJacks(3, 1);
            headset.SetJacks(4, {kMicrophoneJack});
            headset.SetLiveJacks(4, 1);
          }};
}

// Stream (1) and microphone (2) mixed (3) -> feature unit (4) -> headphones (5); the microphone also
// -> feature unit (6) -> stream (7).
HeadsetModel Mixer() {
  DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
  b.Device(0xE5C3, 0x4C02)
      .InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING)
      .InputTerminal(2, AUDIO_TERMINAL_MICROPHONE, 1)
      .MixerUnit(3, {1, 2})
      .FeatureUnit(4, 3, {kMute | kVolume, kVolume, kVolume})
      .OutputTerminal(5, AUDIO_TERMINAL_HEADPHONES, 4)
      .FeatureUnit(6, 2, {kMute | kVolume})
      .OutputTerminal(7, AUDIO_TERMINAL_USB_STREAMING, 6)
      .StatusEndpoint(kStatusEndpoint);
  b.AddStreamingInterface({LinkedAlternate(1, kRenderEndpoint, 2, {48000})});
  b.AddStreamingInterface({LinkedAlternate(7, kCaptureEndpoint, 1, {48000})});
  // There is no set-up function here, so a user of the model has to test for one before calling
  // it.
  return {"mixer", "headphones fed through a mixer of the stream and the microphone (side tone)",
          Config(b, u"Corvane Sidetone Headset"), nullptr};
}

constexpr UCHAR kVariantDModelSubModel = 6;

// Eight channels from the stream (1) -> feature unit (2) -> speakers (3), on a high-speed bus.
HeadsetModel Surround() {
  DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, true);
  // The single mask gives the master mute and volume; none of the eight channels has a control of
  // its own.
  b.Device(0xE5C3, 0x4C03)
      .InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING, 8)
      .FeatureUnit(2, 1, {kMute | kVolume})
      .OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 2);
  b.AddStreamingInterface({LinkedAlternate(1, kRenderEndpoint, 8, {48000})});
  HeadsetConfig config = Config(b, u"Corvane 7.1 Headset");
  // Has to agree with the bus speed given to the builder above, since the configuration and the
  // headset each receive it separately.
  config.highSpeed = true;
  return {"surround", "eight-channel render to speakers, high speed, no status endpoint", config, nullptr};
}

// The "class2" model: Class2Descriptors with the clock's rates (44.1, 48 and 96 kHz), headphones
// or speaker, live jacks on both terminals, a vendor switch in unit 2's vendor map. Render in 16
// and 24 bits.
HeadsetModel Class2() {
  HeadsetConfig config = Config(Class2Descriptors(), u"Corvane Class 2 Headset");
  config.highSpeed = true;
  return {"class2", "Audio Class 2: clock 44.1/48/96 kHz, headphones or speaker, microphone through a selector",
          config, [](Headset& headset) {
            std::vector<RateRange> ranges;
            // A single rate is written as a range with equal ends and a step of 0: 44100 becomes
            // {44100, 44100, 0}, so the clock reports three ranges.
            for (ULONG rate : kClass2Rates) ranges.push_back({rate, rate, 0});
            headset.SetClockRanges(kClock, ranges);
            headset.SetOutputTypes(3, {AUDIO_TERMINAL_HEADPHONES, AUDIO_TERMINAL_SPEAKER}, AUDIO_TERMINAL_HEADPHONES);
            headset.SetJacks(3, {kHeadphoneJack}, AUDIO_TERMINAL_HEADPHONES);
            headset.SetLiveJacks(3, 1);
            headset.SetJacks(4, {kMicrophoneJack});
            headset.SetLiveJacks(4, 1);
            // The masks in unit 2's descriptor name mute, bass and volume; the vendor switch is
            // announced through this map alone.
            headset.SetVendorMap(2, {kVendorSwitch2});
          }};
}


// ---- low-latency headsets ----

constexpr ULONG kRawData = 1u << 31;  // Class 2 bmFormats: type I raw data (DSD)

// Starts from a stereo alternate and replaces its sample layout: bytes is the room one sample
// takes, bits is how much of it carries data. 3 and 24 is packed, while 4 and 24 leaves one
// padding byte per sample.
AltSetting Alternate(UCHAR terminal, UCHAR endpoint, UCHAR bytes, UCHAR bits, std::vector<ULONG> rates) {
  AltSetting alt = LinkedAlternate(terminal, endpoint, 2, std::move(rates));
  alt.format.subframeBytes = bytes;
  alt.format.bitResolution = bits;
  return alt;
}

// A Class 1 headset whose chip serves the low-latency interface: the product string names the chip
// family whose configuration registers (0x1A = 0x0E, 0x20 = 0) make every engine low-latency capable.
// Stream (1) -> feature unit (2) -> headphones (3); microphone (4) -> feature unit (5) -> stream (6).
HeadsetModel LowLatency() {
  DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
  b.Device(0xE5C3, 0x4C20)
      .InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING)
      .FeatureUnit(2, 1, {kMute | kVolume, kVolume, kVolume})
      .OutputTerminal(3, AUDIO_TERMINAL_HEADPHONES, 2)
      .InputTerminal(4, AUDIO_TERMINAL_MICROPHONE, 2)
      .FeatureUnit(5, 4, {kMute | kVolume})
      .OutputTerminal(6, AUDIO_TERMINAL_USB_STREAMING, 5);
  b.AddStreamingInterface({LinkedAlternate(1, kRenderEndpoint, 2, {44100, 48000})});
  b.AddStreamingInterface({LinkedAlternate(6, kCaptureEndpoint, 2, {44100, 48000})});
  return {"lowlatency", "Class 1 headphones and microphone whose chip serves the low-latency interface",
          Config(b, u"DVR843 Corvane Studio Headset"), [](Headset& headset) {
            headset.SetChipRegister(0, 0x001A, 0x0E);
            headset.SetChipRegister(0, 0x0020, 0x00);
          }};
}

// Clock 10 -> stream (1) -> feature unit (2) -> headphones (3); microphone (4) -> feature unit (5) ->
// stream (6): the Class 2 topology of both low-latency Class 2 headsets.
DescriptorBuilder Class2Topology(USHORT vendor, USHORT product) {
  // Adds no streaming interfaces: the caller links render to terminal 1 and capture to terminal 6.
  // The caller also has to supply the rates of the clock, which ClockRates does.
  DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_2, true);
  b.Device(vendor, product)
      .ClockSource(kClock)
      .InputTerminal2(1, AUDIO_TERMINAL_USB_STREAMING, kClock)
      .FeatureUnit2(2, 1, {Control2(AUDIO_FU_MUTE) | Control2(AUDIO_FU_VOLUME)})
      .OutputTerminal2(3, AUDIO_TERMINAL_HEADPHONES, 2, kClock)
      .InputTerminal2(4, AUDIO_TERMINAL_MICROPHONE, kClock)
      .FeatureUnit2(5, 4, {Control2(AUDIO_FU_MUTE) | Control2(AUDIO_FU_VOLUME)})
      .OutputTerminal2(6, AUDIO_TERMINAL_USB_STREAMING, 5, kClock);
  return b;
}

std::function<void(Headset&)> ClockRates(std::vector<ULONG> rates) {
  // Captures the rates by value because the function runs after ClockRates has returned.
  return [rates](Headset& headset) {
    std::vector<RateRange> ranges;
    for (ULONG rate : rates) ranges.push_back({rate, rate, 0});
    headset.SetClockRanges(kClock, ranges);
  };
}

// Works on its own copy, so it can wrap a Config call inside a model's initializer.
HeadsetConfig HighSpeed(HeadsetConfig config) {
  config.highSpeed = true;
  return config;
}

// A Class 2 low-latency headset (24-bit packed samples, its product's default sample type).
HeadsetModel LowLatency2() {
  DescriptorBuilder b = Class2Topology(0xE5C3, 0x4C61);
  b.AddStreamingInterface({Alternate(1, kRenderEndpoint, 3, 24, {48000})});
  b.AddStreamingInterface({Alternate(6, kCaptureEndpoint, 3, 24, {48000})});
  return {"lowlatency2", "Class 2 headphones and microphone serving the low-latency interface, 24-bit",
          HighSpeed(Config(b, u"Corvane Studio Headset 2")), ClockRates({44100, 48000, 96000})};
}

// A Class 2 low-latency headset with DSD: each stream has a PCM alternate (24 bits in 32) and a raw
// data alternate of 64-bit DSD frames (one frame carries 64 one-bit samples per channel).
HeadsetModel Dsd() {
  DescriptorBuilder b = Class2Topology(0xE61A, 0x5D27);
  // Eight bytes hold 64 one-bit samples, so 48000 frames a second carry 48000 x 64 = 3.072 million
  // bits per channel.
  AltSetting renderDsd = Alternate(1, kRenderEndpoint, 8, 64, {48000});
  AltSetting captureDsd = Alternate(6, kCaptureEndpoint, 8, 64, {48000});
  renderDsd.formats = captureDsd.formats = kRawData;
  // PCM is listed first and becomes alternate setting 1, raw data setting 2. Setting 0 is the one
  // without bandwidth.
  b.AddStreamingInterface({Alternate(1, kRenderEndpoint, 4, 24, {48000}), renderDsd});
  b.AddStreamingInterface({Alternate(6, kCaptureEndpoint, 4, 24, {48000}), captureDsd});
  return {"dsd", "Class 2 headphones and microphone serving the low-latency interface in PCM and DSD",
          HighSpeed(Config(b, u"Corvane DSD Headset")), ClockRates({44100, 48000})};
}

// The variant-A chip created here can be reached only through that model's set-up function. Code
// that wants to steer the chip has to call VariantAHeadset with a chip of its own.
std::vector<HeadsetModel> Models() {
  return {Stereo(),
          Mixer(),
          Surround(),
          VariantDHeadset(kVariantDModelSubModel),
          VariantAHeadset(std::make_shared<VariantAChip>(), variant_a::kPlainVendor, variant_a::kPlainProduct),
          VariantBHeadset(),
          VariantCHeadset(),
          Class2(),
          LowLatency(),
          LowLatency2(),
          Dsd()};
}

}  // namespace

// Clock 10 drives the terminals. Stream (1) -> feature unit (2) -> headphones (3); microphone (4)
// directly and line-in (5) through extension unit (7) -> selector (6) -> feature unit (8) ->
// stream (9). The selector lists the microphone first, so its position 1 is the microphone and
// position 2 the line input.
DescriptorBuilder Class2Descriptors(const Class2Options& options) {
  DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_2, true);
  b.Device(0xE5C3, 0x4C20)
      .ClockSource(kClock)
      .InputTerminal2(1, AUDIO_TERMINAL_USB_STREAMING, kClock)
      .FeatureUnit2(2, 1, {kMute2 | kBass2, kVolume2, kVolume2})
      .OutputTerminal2(3, AUDIO_TERMINAL_HEADPHONES, 2, kClock, kTerminalControls2)
      .InputTerminal2(4, AUDIO_TERMINAL_MICROPHONE, kClock, 1, DescriptorBuilder::kConnectorControls)
      .InputTerminal2(5, AUDIO_TERMINAL_LINE_CONNECTOR, kClock)
      .ExtensionUnit2(7, {5})
      .SelectorUnit2(6, {4, 7})
      .FeatureUnit2(8, 6, {kMute2 | kVolume2})
      .OutputTerminal2(9, AUDIO_TERMINAL_USB_STREAMING, 8, kClock);
  if (options.statusEndpoints) b.StatusEndpoint(kStatusEndpoint, false).BulkEndpoint(kBulkEndpoint);
  const std::vector<ULONG> rates(std::begin(kClass2Rates), std::end(kClass2Rates));
  std::vector<AltSetting> render = {LinkedAlternate(1, kRenderEndpoint, 2, rates)};
  if (options.wideAlternate) {
    // Becomes alternate setting 2, with the same rates and channels as setting 1 but three packed
    // bytes per sample.
    AltSetting wide = LinkedAlternate(1, kRenderEndpoint, 2, rates);
    wide.format.subframeBytes = 3;
    wide.format.bitResolution = 24;
    render.push_back(wide);
  }
  b.AddStreamingInterface(render);
  b.AddStreamingInterface({LinkedAlternate(9, kCaptureEndpoint, 1, rates)});
  return b;
}

// Builds the whole catalogue to read the names, and returns them in the order of Models().
std::vector<std::string> ModelNames() {
  std::vector<std::string> names;
  for (const HeadsetModel& model : Models()) names.push_back(model.name);
  return names;
}

// Searches a fresh catalogue and moves the match out of it, which is harmless because the list is
// temporary. The first model with the name wins; when none matches, *model is left as it was.
bool FindModel(const std::string& name, HeadsetModel* model) {
  for (HeadsetModel& m : Models()) {
    if (m.name != name) continue;
    *model = std::move(m);
    return true;
  }
  return false;
}

// Returns 0, which in USB means no string, when the descriptor is too short to hold the byte: with
// 14 bytes the last offset is 13, so offset 14 is not read.
UCHAR ManufacturerStringIndex(const HeadsetConfig& config) {
  return config.deviceDescriptor.size() > kManufacturerIndexOffset ? config.deviceDescriptor[kManufacturerIndexOffset] : 0;
}

UCHAR ProductStringIndex(const HeadsetConfig& config) {
  return config.deviceDescriptor.size() > kProductIndexOffset ? config.deviceDescriptor[kProductIndexOffset] : 0;
}

// Stores the text under the descriptor's own index, if it has one, and also under the fixed
// indexes. The second step does not depend on the descriptor, so a device without a product index
// still has the string there.
void SetProductString(HeadsetConfig& config, const std::u16string& text) {
  if (UCHAR index = ProductStringIndex(config); index != 0) config.strings[index] = text;
  for (UCHAR index : kFixedProductStringIndices) config.strings[index] = text;
}

void SetManufacturerString(HeadsetConfig& config, const std::u16string& text) {
  // Index 0 is skipped because USB reserves string 0 for the language list.
  if (UCHAR index = ManufacturerStringIndex(config); index != 0) config.strings[index] = text;
}

}  // namespace sim
