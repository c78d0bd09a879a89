/*
 * Builds the variant-D headset: a Class 1 configuration with stereo render and a mono microphone,
 * plus an optional function that declares vendor controls on the render unit. The ids come from
 * one namespace, so the builder calls and the set-up function refer to the same units.
 */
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
  // Adding the sub-model to '0' gives one digit, so 6 yields "DVR8456 Corvane 7.1 Headset". This
  // holds for 0 to 9; 10 would give a colon.
  SetProductString(headset.config, u"DVR845" + std::u16string(1, static_cast<char16_t>(u'0' + subModel)) +
                                       u" Corvane 7.1 Headset");
  // Without effects, setUp stays empty and unit 2's kind of standard controls, mute and volume,
  // are what the headset offers.
  if (effects)
    headset.setUp = [](Headset& h) { h.SetVendorControls(kRenderUnit, {kMultiTapControl | kQshControl}); };
  return headset;
}

}  // namespace sim
