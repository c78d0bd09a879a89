#pragma once
// Headsets of the device variants, as the variants' tests and tools start them: descriptors made
// with the builder, the product string that picks the variant (with variant D's sub-model code), and
// what the chip reports beyond the descriptors (vendor blocks, chip identification, the units'
// registers in the chip's own units).

#include <memory>
#include <mutex>
#include <vector>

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

// The ids and products of the variant-A headset's fixed configuration.
namespace variant_a {
constexpr UCHAR kRenderTerminal = 1;
constexpr UCHAR kStereoMixUnit = 2;
constexpr UCHAR kSpeakers = 3;
constexpr UCHAR kMicrophone = 4;
constexpr UCHAR kLineIn = 5;
constexpr UCHAR kSpdifIn = 6;
constexpr UCHAR kRecordingTerminal = 7;
constexpr UCHAR kMicRecordingUnit = 8;
constexpr UCHAR kMicMonitoringUnit = 9;
constexpr UCHAR kMixer = 10;
constexpr UCHAR kLineInMonitoringUnit = 11;
constexpr UCHAR kRenderUnit = 13;
constexpr UCHAR kStereoMixPath = 14;
constexpr UCHAR kLineInRecordingUnit = 15;
constexpr UCHAR kSpdifInUnit = 16;
constexpr UCHAR kSelector = 17;
constexpr UCHAR kRenderEndpoint = 0x01;
constexpr UCHAR kCaptureEndpoint = 0x82;
constexpr UCHAR kHidInterface = 3;
constexpr ULONG kFixedBytes = 509;  // the layout the driver rewrites; the HID interface follows
// The polled product, and a product with no quirk.
constexpr USHORT kPolledVendor = 0xEA57;
constexpr USHORT kPolledProduct = 0x9A64;
constexpr USHORT kPlainVendor = 0xE0A1;
constexpr USHORT kPlainProduct = 0x1A01;
}  // namespace variant_a

// The chip of a variant-A headset: its identification bytes (vendor request 0x81 to "other", wIndex
// 9 and 8), the register writes it receives as HID output reports on interface 3 (SET_REPORT), and
// the HID input report the driver polls (GET_REPORT), whose byte 0 bit 4 a test sets. Each kind of
// request can be made to fail. Safe to use from the test while the driver's threads run.
class VariantAChip {
 public:
  struct RegisterWrite {
    UCHAR index;
    USHORT value;
    bool operator==(const RegisterWrite&) const = default;
  };

  void SetIdentification(UCHAR byte9, UCHAR byte8);
  void SetStatusBit(bool set);
  void FailIdentification(UCHAR index, bool fail);  // wIndex 9 or 8
  void FailRegisterWrites(bool fail);
  void FailStatusReports(bool fail);
  std::vector<RegisterWrite> RegisterWrites();
  void ClearRegisterWrites();
  ULONG StatusReads();
  // Answers the chip's requests on the headset (its control handler).
  void Attach(Headset& headset);

 private:
  NTSTATUS Answer(const ControlRequest& request, UCHAR* data, ULONG* length);
  std::mutex m_Lock;
  UCHAR m_Byte9 = 0x9F;
  UCHAR m_Byte8 = 3;
  bool m_FailByte9 = false;
  bool m_FailByte8 = false;
  bool m_FailWrites = false;
  bool m_FailStatus = false;
  UCHAR m_Status = 0x10;
  ULONG m_StatusReads = 0;
  std::vector<RegisterWrite> m_Writes;
};

// The variant-A configuration: the fixed 509-byte layout (configuration, AudioControl interface
// with its seventeen terminals and units, the render interface with alternate settings 1-5 for 8, 2,
// 4 and 6 channels and a further two-channel one, the capture interface), then HID interface 3.
std::vector<UCHAR> VariantAConfiguration();

// A variant-A headset of the product: the product string begins with code units 0x0B 0x05 0x50, and
// `chip` answers its chip requests.
HeadsetModel VariantAHeadset(std::shared_ptr<VariantAChip> chip, USHORT vendor = variant_a::kPolledVendor,
                               USHORT product = variant_a::kPolledProduct);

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
