#include "headset/VariantModels.h"

#include "headset/Descriptors.h"

namespace sim {

namespace {

constexpr UCHAR kRenderEndpoint = 0x01;
constexpr UCHAR kCaptureEndpoint = 0x82;
constexpr UCHAR kStatusEndpoint = 0x87;
constexpr USHORT kMute = 1u << 0;
constexpr USHORT kVolume = 1u << 1;
// Vendor block bits 10 and 11: the vendor controls 0x8B and 0x8C.
constexpr USHORT kMultiTapControl = 1u << 10;
constexpr USHORT kQshControl = 1u << 11;

}  // namespace

HeadsetModel VariantDHeadset(UCHAR subModel, bool effects, USHORT vendor, USHORT product) {
  using namespace variant_d;
  DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
  b.Device(vendor, product)
      .InputTerminal(kStreamTerminal, AUDIO_TERMINAL_USB_STREAMING)
      .FeatureUnit(kRenderUnit, kStreamTerminal, {kMute | kVolume})
      .OutputTerminal(kSpeakers, AUDIO_TERMINAL_SPEAKER, kRenderUnit)
      .InputTerminal(kMicrophone, AUDIO_TERMINAL_MICROPHONE, 1)
      .FeatureUnit(kCaptureUnit, kMicrophone, {kMute | kVolume})
      .OutputTerminal(kCaptureTerminal, AUDIO_TERMINAL_USB_STREAMING, kCaptureUnit)
      .StatusEndpoint(kStatusEndpoint);
  b.AddStreamingInterface({LinkedAlternate(kStreamTerminal, kRenderEndpoint, 2, {44100, 48000})});
  b.AddStreamingInterface({LinkedAlternate(kCaptureTerminal, kCaptureEndpoint, 1, {48000})});
  HeadsetModel headset;
  headset.name = "variant-d";
  headset.description = "variant D: stereo render the driver processes into binaural stereo, a microphone";
  headset.config.deviceDescriptor = b.DeviceDescriptor();
  headset.config.configuration = b.Configuration();
  SetManufacturerString(headset.config, u"Corvane Audio");
  SetProductString(headset.config, u"DVR845" + std::u16string(1, static_cast<char16_t>(u'0' + subModel)) +
                                       u" Corvane 7.1 Headset");
  if (effects)
    headset.setUp = [](Headset& h) { h.SetVendorControls(kRenderUnit, {kMultiTapControl | kQshControl}); };
  return headset;
}

namespace {

constexpr USHORT kBass = 1u << 2;
constexpr USHORT kTreble = 1u << 4;
constexpr USHORT kAgc = 1u << 6;
// Control numbers (the bit above, plus one).
constexpr UCHAR kVolumeControl = 2;
constexpr UCHAR kBassControl = 3;
constexpr UCHAR kTrebleControl = 5;
constexpr UCHAR kModelChannels = 2;

// A control's register as the chip counts it, on every channel that carries it.
struct Register {
  UCHAR unit;
  UCHAR control;
  LONG current;
  LONG minimum;
  LONG maximum;
  LONG resolution;
  ULONG bytes;
};

// Chip B: unit 9 in 1/256 dB from 0 to -37 dB; units 10 and 11 count 1.5 dB steps in the high byte
// from -23 (-6 dB) to 3 (33 dB); unit 13 from -28 (-36 dB) to 11 (22.5 dB); tone in 1/4 dB.
const Register kChipB[] = {
    {variant_bc::kRenderUnit, kVolumeControl, 0, -9472, 0, 256, 2},
    {variant_bc::kToneUnit, kVolumeControl, -4 * 256, -28 * 256, 11 * 256, 256, 2},
    {variant_bc::kToneUnit, kBassControl, 0, -48, 48, 1, 1},
    {variant_bc::kToneUnit, kTrebleControl, 0, -48, 48, 1, 1},
    {variant_bc::kCaptureGain, kVolumeControl, -19 * 256, -23 * 256, 3 * 256, 256, 2},
    {variant_bc::kCaptureUnit, kVolumeControl, -19 * 256, -23 * 256, 3 * 256, 256, 2},
};
// Chip C: unit 9 counts 192 per dB down from -16 (0 dB); unit 13 384 per 1.5 dB from 0 (-13.5 dB),
// its tone controls too; unit 10 in 1/256 dB from 0 to 22.5 dB, tone in 1/4 dB; unit 11 is a
// standard unit in 1/256 dB.
const Register kChipC[] = {
    {variant_bc::kRenderUnit, kVolumeControl, -16, -16 - 192 * 37, -16, 192, 2},
    {variant_bc::kToneUnit, kVolumeControl, 3456, 0, 5760, 384, 2},
    {variant_bc::kToneUnit, kBassControl, 3456, 0, 5760, 384, 2},
    {variant_bc::kToneUnit, kTrebleControl, 3456, 0, 5760, 384, 2},
    {variant_bc::kCaptureGain, kVolumeControl, 0, 0, 5760, 384, 2},
    {variant_bc::kCaptureUnit, kVolumeControl, 0, -6144, 1536, 256, 2},
};

template <size_t N>
HeadsetModel VariantBCHeadset(const char* name, const char* description, USHORT vendor, USHORT product,
                              USHORT renderType, const std::u16string& productString, const Register (&registers)[N]) {
  using namespace variant_bc;
  DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
  b.Device(vendor, product)
      .InputTerminal(kStreamTerminal, AUDIO_TERMINAL_USB_STREAMING, 2)
      .FeatureUnit(kRenderUnit, kStreamTerminal, {kMute, kVolume, kVolume})
      .FeatureUnit(kToneUnit, kRenderUnit, {kMute | kVolume | kBass | kTreble})
      .OutputTerminal(kRenderOutput, renderType, kToneUnit)
      .InputTerminal(kMicrophone, AUDIO_TERMINAL_MICROPHONE, 1)
      .FeatureUnit(kCaptureGain, kMicrophone, {kMute | kVolume | kBass | kAgc})
      .FeatureUnit(kCaptureUnit, kCaptureGain, {kMute | kVolume})
      .OutputTerminal(kCaptureTerminal, AUDIO_TERMINAL_USB_STREAMING, kCaptureUnit)
      .StatusEndpoint(kStatusEndpoint);
  b.AddStreamingInterface({LinkedAlternate(kStreamTerminal, kRenderEndpoint, 2, {44100, 48000})});
  b.AddStreamingInterface({LinkedAlternate(kCaptureTerminal, kCaptureEndpoint, 1, {48000})});
  HeadsetModel headset;
  headset.name = name;
  headset.description = description;
  headset.config.deviceDescriptor = b.DeviceDescriptor();
  headset.config.configuration = b.Configuration();
  SetManufacturerString(headset.config, u"Corvane Audio");
  SetProductString(headset.config, productString);
  headset.setUp = [&registers](Headset& h) {
    for (const Register& r : registers) {
      h.SetControlRange(r.unit, r.control, r.minimum, r.maximum, r.resolution, r.bytes);
      for (UCHAR channel = 0; channel <= kModelChannels; ++channel) h.SetControl(r.unit, r.control, channel, r.current);
    }
  };
  return headset;
}

}  // namespace

HeadsetModel VariantBHeadset(USHORT vendor, USHORT product, USHORT renderType) {
  return VariantBCHeadset("variant-b", "variant B: stereo render and a microphone, each through two chip units",
                          vendor, product, renderType, u"2947 Corvane 7.1 Headset", kChipB);
}

HeadsetModel VariantCHeadset(USHORT vendor, USHORT product, USHORT renderType) {
  return VariantBCHeadset("variant-c", "variant C: stereo render and a microphone, each through two chip units",
                          vendor, product, renderType, u"2961 Corvane Headset", kChipC);
}

}  // namespace sim
