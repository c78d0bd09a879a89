#pragma once
// Headsets of the device variants, as the variants' tests and tools start them: descriptors made
// with the builder, the product string that picks the variant (with variant D's sub-model code), and
// what the chip reports beyond the descriptors (vendor blocks, chip identification).

#include "headset/Models.h"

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

}  // namespace sim
