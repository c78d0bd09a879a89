#include "headset/Models.h"

#include "headset/Descriptors.h"
#include "headset/VariantModels.h"

namespace sim {

namespace {

constexpr ULONG kManufacturerIndexOffset = 14;
constexpr ULONG kProductIndexOffset = 15;
constexpr UCHAR kRenderEndpoint = 0x01;
constexpr UCHAR kCaptureEndpoint = 0x82;
constexpr UCHAR kStatusEndpoint = 0x87;
constexpr USHORT kMute = 1u << 0;
constexpr USHORT kVolume = 1u << 1;
// Headphone jack with presence detection, on the front-left/right channels.
constexpr JackEntry kHeadphoneJack = {0x3, 0x12015000};
constexpr JackEntry kMicrophoneJack = {0x1, 0x12A15000};
// Class 2: the clock's id and rates, the feature unit's vendor switch (in its vendor control map).
constexpr UCHAR kClock = 10;
constexpr UCHAR kBulkEndpoint = 0x88;
constexpr ULONG kClass2Rates[] = {44100, 48000, 96000};
constexpr ULONG kMute2 = Control2(AUDIO_FU_MUTE);
constexpr ULONG kVolume2 = Control2(AUDIO_FU_VOLUME);
constexpr ULONG kBass2 = Control2(AUDIO_FU_BASS);
constexpr ULONG kVendorSwitch2 = Control2(0x90);
constexpr USHORT kTerminalControls2 = DescriptorBuilder::kConnectorControls | DescriptorBuilder::kTypeControls;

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
  b.Device(0xE5C3, 0x4C01)
      .InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING)
      .FeatureUnit(2, 1, {kMute | kVolume, kVolume, kVolume})
      .OutputTerminal(3, AUDIO_TERMINAL_HEADPHONES, 2)
      .InputTerminal(4, AUDIO_TERMINAL_MICROPHONE, 1)
      .FeatureUnit(5, 4, {kMute | kVolume})
      .OutputTerminal(6, AUDIO_TERMINAL_USB_STREAMING, 5)
      .StatusEndpoint(kStatusEndpoint);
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
  return {"mixer", "headphones fed through a mixer of the stream and the microphone (side tone)",
          Config(b, u"Corvane Sidetone Headset"), nullptr};
}

constexpr UCHAR kVariantDModelSubModel = 6;

// Eight channels from the stream (1) -> feature unit (2) -> speakers (3), on a high-speed bus.
HeadsetModel Surround() {
  DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, true);
  b.Device(0xE5C3, 0x4C03)
      .InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING, 8)
      .FeatureUnit(2, 1, {kMute | kVolume})
      .OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 2);
  b.AddStreamingInterface({LinkedAlternate(1, kRenderEndpoint, 8, {48000})});
  HeadsetConfig config = Config(b, u"Corvane 7.1 Headset");
  config.highSpeed = true;
  return {"surround", "eight-channel render to speakers, high speed, no status endpoint", config, nullptr};
}

// Audio Class 2, high speed, clock 10 (44.1, 48 and 96 kHz): stream (1) -> feature unit 2 (mute and
// bass on the master, volume per channel, a vendor switch in its vendor map) -> headphones 3
// (connector and type controls: headphones or speaker); microphone 4 (jack records) and line input 5
// -> extension unit 7 -> selector 6 -> feature unit 8 -> stream (9). Render in 16 and 24 bits.
HeadsetModel Class2() {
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
      .OutputTerminal2(9, AUDIO_TERMINAL_USB_STREAMING, 8, kClock)
      .StatusEndpoint(kStatusEndpoint, false)
      .BulkEndpoint(kBulkEndpoint);
  const std::vector<ULONG> rates(std::begin(kClass2Rates), std::end(kClass2Rates));
  AltSetting wide = LinkedAlternate(1, kRenderEndpoint, 2, rates);
  wide.format.subframeBytes = 3;
  wide.format.bitResolution = 24;
  b.AddStreamingInterface({LinkedAlternate(1, kRenderEndpoint, 2, rates), wide});
  b.AddStreamingInterface({LinkedAlternate(9, kCaptureEndpoint, 1, rates)});
  HeadsetConfig config = Config(b, u"Corvane Class 2 Headset");
  config.highSpeed = true;
  return {"class2", "Audio Class 2: clock 44.1/48/96 kHz, headphones or speaker, microphone through a selector",
          config, [](Headset& headset) {
            std::vector<RateRange> ranges;
            for (ULONG rate : kClass2Rates) ranges.push_back({rate, rate, 0});
            headset.SetClockRanges(kClock, ranges);
            headset.SetOutputTypes(3, {AUDIO_TERMINAL_HEADPHONES, AUDIO_TERMINAL_SPEAKER}, AUDIO_TERMINAL_HEADPHONES);
            headset.SetJacks(3, {kHeadphoneJack}, AUDIO_TERMINAL_HEADPHONES);
            headset.SetLiveJacks(3, 1);
            headset.SetJacks(4, {kMicrophoneJack});
            headset.SetLiveJacks(4, 1);
            headset.SetVendorMap(2, {kVendorSwitch2});
          }};
}

std::vector<HeadsetModel> Models() {
  return {Stereo(), Mixer(), Surround(), VariantDHeadset(kVariantDModelSubModel),
          VariantAHeadset(std::make_shared<VariantAChip>(), variant_a::kPlainVendor, variant_a::kPlainProduct), Class2()};
}

}  // namespace

std::vector<std::string> ModelNames() {
  std::vector<std::string> names;
  for (const HeadsetModel& model : Models()) names.push_back(model.name);
  return names;
}

bool FindModel(const std::string& name, HeadsetModel* model) {
  for (HeadsetModel& m : Models()) {
    if (m.name != name) continue;
    *model = std::move(m);
    return true;
  }
  return false;
}

UCHAR ManufacturerStringIndex(const HeadsetConfig& config) {
  return config.deviceDescriptor.size() > kManufacturerIndexOffset ? config.deviceDescriptor[kManufacturerIndexOffset] : 0;
}

UCHAR ProductStringIndex(const HeadsetConfig& config) {
  return config.deviceDescriptor.size() > kProductIndexOffset ? config.deviceDescriptor[kProductIndexOffset] : 0;
}

void SetProductString(HeadsetConfig& config, const std::u16string& text) {
  if (UCHAR index = ProductStringIndex(config); index != 0) config.strings[index] = text;
  for (UCHAR index : kFixedProductStringIndices) config.strings[index] = text;
}

void SetManufacturerString(HeadsetConfig& config, const std::u16string& text) {
  if (UCHAR index = ManufacturerStringIndex(config); index != 0) config.strings[index] = text;
}

}  // namespace sim
