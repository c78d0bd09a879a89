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

std::vector<HeadsetModel> Models() {
  return {Stereo(), Mixer(), Surround(), VariantDHeadset(kVariantDModelSubModel),
          VariantAHeadset(std::make_shared<VariantAChip>(), variant_a::kPlainVendor, variant_a::kPlainProduct)};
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
