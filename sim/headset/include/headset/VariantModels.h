#pragma once
// Headsets of the device variants, as the variants' tests and tools start them: descriptors made
// with the builder, the product string that picks the variant (with variant D's sub-model code), and
// what the chip reports beyond the descriptors (vendor blocks, chip identification, the units'
// registers in the chip's own units).

#include "headset/Models.h"
#include "usb/usbaudio.h"

namespace sim {

// The ids of the variant-D headset's topology.
namespace variant_d {
constexpr UCHAR kStreamTerminal = 1;
constexpr UCHAR kRenderUnit = 2;       // mute, volume; vendor controls 0x8B and 0x8C
// A speaker terminal: the endpoint is an eight-channel one (a headphone endpoint offers only the
// two-channel formats, which this render stream does not have).
constexpr UCHAR kSpeakers = 3;
constexpr UCHAR kMicrophone = 4;
constexpr UCHAR kCaptureUnit = 5;
constexpr UCHAR kCaptureTerminal = 6;
constexpr USHORT kVendor = 0xE5C3;
constexpr USHORT kProduct = 0x4C84;
}  // namespace variant_d

// Variant D: stream (1, two channels) -> feature unit (2) -> speakers (3); microphone (4) ->
// feature unit (5) -> stream (6). Product string "DVR845" + the sub-model digit. `effects`: the
// render unit's vendor block announces the multi-tap (0x8B) and QSH (0x8C) controls. Named
// "variant-d" among the built-in models (sub-model 6).
HeadsetModel VariantDHeadset(UCHAR subModel, bool effects = true, USHORT vendor = variant_d::kVendor,
                             USHORT product = variant_d::kProduct);


// The ids of the variant-B and variant-C headsets' topology: one descriptor set for both chips, so
// that each chip's reading of the same unit ids shows.
namespace variant_bc {
constexpr UCHAR kStreamTerminal = 1;
constexpr UCHAR kMicrophone = 2;
constexpr UCHAR kRenderOutput = 6;     // the render endpoint's terminal
constexpr UCHAR kCaptureTerminal = 7;
constexpr UCHAR kRenderUnit = 9;       // mute on the master, volume on both channels
constexpr UCHAR kCaptureGain = 10;     // mute, volume, AGC
constexpr UCHAR kCaptureUnit = 11;     // mute, volume
constexpr UCHAR kToneUnit = 13;        // mute, volume, bass, treble
constexpr USHORT kVendor = 0xE5C3;
constexpr USHORT kProductB = 0x4C47;
constexpr USHORT kProductC = 0x4C61;
}  // namespace variant_bc

// Variants B and C: stream (1, two channels) -> feature unit 9 -> feature unit 13 -> output terminal
// 6 of `renderType`; microphone (2) -> feature unit 10 -> feature unit 11 -> stream (7). Product
// strings "2947 ..." (B) and "2961 ..." (C). Each chip's units answer in its own register units
// (ranges and current values of 0 dB as its laws count them).
HeadsetModel VariantBHeadset(USHORT vendor = variant_bc::kVendor, USHORT product = variant_bc::kProductB,
                               USHORT renderType = AUDIO_TERMINAL_HEADPHONES);
HeadsetModel VariantCHeadset(USHORT vendor = variant_bc::kVendor, USHORT product = variant_bc::kProductC,
                               USHORT renderType = AUDIO_TERMINAL_SPEAKER);

}  // namespace sim
