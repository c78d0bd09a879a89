// The variant-A headset: its fixed configuration, written descriptor by descriptor, and its chip.

#include <initializer_list>

#include "headset/VariantModels.h"
#include "usb/usb.h"
#include "usb/usbaudio.h"

namespace sim {

namespace {

using namespace variant_a;

constexpr UCHAR kMute = 0x01;
constexpr UCHAR kVolume = 0x02;
// Request and report numbers that Answer matches. The report type is in the high byte of wValue, 2
// for output and 1 for input, and the report id is in the low byte, which is 0 in both.
constexpr UCHAR kChipRequest = 0x81;
constexpr UCHAR kSetReport = 0x09;
constexpr UCHAR kGetReport = 0x01;
constexpr USHORT kOutputReport = 0x0200;
constexpr USHORT kInputReport = 0x0100;
constexpr ULONG kRegisterReportBytes = 4;
constexpr UCHAR kRegisterReportId = 0x20;
constexpr ULONG kStatusReportBytes = 3;
constexpr UCHAR kStatusBit = 0x10;
// The 25 is what HidPart appends: 9 bytes of interface, 9 of HID descriptor and 7 of endpoint.
// Changing a descriptor means changing this total too, since it is written before the parts are
// built.
constexpr USHORT kConfigurationBytes = kFixedBytes + 25;
constexpr UCHAR kInterfaces = 4;
// Sum of the lengths in ControlPart: header 10, four input terminals 48, two output terminals 18,
// seven feature units 76, two mixers 38 and the selector 10, which makes 200.
constexpr USHORT kControlBytes = 200;  // the AudioControl header and its terminals and units

using Bytes = std::vector<UCHAR>;

// USB fields are little-endian, so 0x063F is written as 3F 06. Put24 does the same for sample
// rates: 44100 is 0xAC44 and becomes 44 AC 00.
void Put16(Bytes& out, USHORT v) { out.insert(out.end(), {static_cast<UCHAR>(v), static_cast<UCHAR>(v >> 8)}); }
void Put24(Bytes& out, ULONG v) {
  out.insert(out.end(), {static_cast<UCHAR>(v), static_cast<UCHAR>(v >> 8), static_cast<UCHAR>(v >> 16)});
}

void Interface(Bytes& out, UCHAR number, UCHAR alternate, UCHAR endpoints, UCHAR cls, UCHAR subclass) {
  out.insert(out.end(), {9, USB_INTERFACE_DESCRIPTOR_TYPE, number, alternate, endpoints, cls, subclass, 0, 0});
}

void InputTerminal(Bytes& out, UCHAR id, USHORT type, UCHAR channels, USHORT config) {
  out.insert(out.end(), {12, CS_INTERFACE, AUDIO_AC_INPUT_TERMINAL, id});
  Put16(out, type);
  out.insert(out.end(), {0, channels});
  Put16(out, config);
  out.insert(out.end(), {0, 0});
}

void OutputTerminal(Bytes& out, UCHAR id, USHORT type, UCHAR source) {
  out.insert(out.end(), {9, CS_INTERFACE, AUDIO_AC_OUTPUT_TERMINAL, id});
  Put16(out, type);
  out.insert(out.end(), {0, source, 0});
}

// A feature unit with one-byte controls: mute on the master, volume on each channel.
void FeatureUnit(Bytes& out, UCHAR id, UCHAR source, UCHAR channels) {
  // The length is seven leading bytes, one byte per channel and the closing string index: 10 for
  // two channels, 16 for eight.
  out.insert(out.end(), {static_cast<UCHAR>(7 + channels + 1), CS_INTERFACE, AUDIO_AC_FEATURE_UNIT, id, source, 1, kMute});
  // Count first, then value: appends one volume mask per channel.
  out.insert(out.end(), channels, kVolume);
  out.push_back(0);
}

// The controlBytes argument must cover one bit for each pair of input and output channel. The main
// mixer has 8 + 2 + 2 inputs and 8 outputs, 96 bits or 12 bytes; the stereo mix has 8 inputs and 2
// outputs, 16 bits or 2 bytes.
void Mixer(Bytes& out, UCHAR id, std::initializer_list<UCHAR> sources, UCHAR channels, USHORT config,
           UCHAR controlBytes) {
  out.insert(out.end(), {static_cast<UCHAR>(10 + sources.size() + controlBytes), CS_INTERFACE, AUDIO_AC_MIXER_UNIT, id,
                         static_cast<UCHAR>(sources.size())});
  out.insert(out.end(), sources);
  out.push_back(channels);
  Put16(out, config);
  out.push_back(0);
  // Every bit set marks every input-to-output control as programmable.
  out.insert(out.end(), controlBytes, 0xFF);
  out.push_back(0);
}

void ControlPart(Bytes& out) {
  out.insert(out.end(), {10, CS_INTERFACE, AUDIO_AC_HEADER, 0x00, 0x01});
  Put16(out, kControlBytes);
  out.insert(out.end(), {2, 1, 2});
  // Channel map 0x063F has eight bits set, matching the eight channels: the six of 5.1 and the two
  // side speakers.
  InputTerminal(out, kRenderTerminal, AUDIO_TERMINAL_USB_STREAMING, 8, 0x063F);
  InputTerminal(out, kMicrophone, AUDIO_TERMINAL_MICROPHONE, 2, 0x0003);
  FeatureUnit(out, kMicRecordingUnit, kMicrophone, 2);
  FeatureUnit(out, kMicMonitoringUnit, kMicrophone, 2);
  Mixer(out, kMixer, {kRenderTerminal, kMicMonitoringUnit, kLineInMonitoringUnit}, 8, 0x063F, 12);
  FeatureUnit(out, kRenderUnit, kMixer, 8);
  OutputTerminal(out, kSpeakers, AUDIO_TERMINAL_SPEAKER, kRenderUnit);
  Mixer(out, kStereoMixPath, {kRenderUnit}, 2, 0x0003, 2);
  OutputTerminal(out, kRecordingTerminal, AUDIO_TERMINAL_USB_STREAMING, kSelector);
  // The positions a driver selects follow this order and count from 1: microphone, line-in,
  // S/PDIF, stereo mix.
  out.insert(out.end(), {10, CS_INTERFACE, AUDIO_AC_SELECTOR_UNIT, kSelector, 4, kMicRecordingUnit,
                         kLineInRecordingUnit, kSpdifInUnit, kStereoMixUnit, 0});
  InputTerminal(out, kLineIn, AUDIO_TERMINAL_LINE_CONNECTOR, 2, 0x0003);
  FeatureUnit(out, kLineInRecordingUnit, kLineIn, 2);
  FeatureUnit(out, kLineInMonitoringUnit, kLineIn, 2);
  InputTerminal(out, kSpdifIn, AUDIO_TERMINAL_SPDIF, 2, 0x0003);
  FeatureUnit(out, kStereoMixUnit, kStereoMixPath, 2);
  FeatureUnit(out, kSpdifInUnit, kSpdifIn, 2);
}

// One alternate setting with its stream, format (16-bit PCM at the rates), endpoint and class endpoint.
void Alternate(Bytes& out, UCHAR number, UCHAR alternate, UCHAR terminal, UCHAR channels,
               std::initializer_list<ULONG> rates, UCHAR endpoint, UCHAR sync) {
  Interface(out, number, alternate, 1, USB_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING);
  out.insert(out.end(), {7, CS_INTERFACE, AS_GENERAL, terminal, 1});
  Put16(out, AUDIO_FORMAT_PCM);
  out.insert(out.end(), {static_cast<UCHAR>(8 + 3 * rates.size()), CS_INTERFACE, AS_FORMAT_TYPE, FORMAT_TYPE_I,
                         channels, 2, 16, static_cast<UCHAR>(rates.size())});
  ULONG highest = 0;
  for (ULONG rate : rates) {
    Put24(out, rate);
    highest = rate > highest ? rate : highest;
  }
  out.insert(out.end(), {9, USB_ENDPOINT_DESCRIPTOR_TYPE, endpoint, static_cast<UCHAR>(USB_ENDPOINT_TYPE_ISOCHRONOUS | sync)});
  // One sample frame more than the average per millisecond leaves room for a rate that runs
  // slightly fast. At 48 kHz with eight channels it is 49 x 8 x 2 = 784 bytes, with two channels
  // 196.
  Put16(out, static_cast<USHORT>((highest / 1000 + 1) * channels * 2));
  out.insert(out.end(), {1, 0, 0});
  out.insert(out.end(), {7, CS_ENDPOINT, EP_GENERAL, 1, 0, 0, 0});
}

// Synchronization type in bits 2 and 3 of the endpoint attributes, combined with the isochronous
// transfer type.
constexpr UCHAR kAdaptive = 0x08;
constexpr UCHAR kAsynchronous = 0x04;

void StreamingPart(Bytes& out) {
  Interface(out, 1, 0, 0, USB_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING);
  // Indexed by alternate setting minus one, so setting 1 has eight channels and setting 2 is
  // stereo.
  const UCHAR channels[] = {8, 2, 4, 6};
  for (UCHAR alt = 1; alt <= 4; ++alt)
    Alternate(out, 1, alt, kRenderTerminal, channels[alt - 1], {44100, 48000}, kRenderEndpoint, kAdaptive);
  // The further setting announces 48 kHz; the driver makes it 96 kHz.
  Alternate(out, 1, 5, kRenderTerminal, 2, {48000}, kRenderEndpoint, kAdaptive);
  Interface(out, 2, 0, 0, USB_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING);
  Alternate(out, 2, 1, kRecordingTerminal, 2, {44100, 48000}, kCaptureEndpoint, kAsynchronous);
}

void HidPart(Bytes& out) {
  // Class 0x03 is HID. The descriptor after it announces one report descriptor of 0x0020 = 32
  // bytes, and the endpoint is interrupt IN with packets of 4 bytes.
  Interface(out, kHidInterface, 0, 1, 0x03, 0);
  out.insert(out.end(), {9, 0x21, 0x11, 0x01, 0, 1, 0x22, 0x20, 0x00});
  out.insert(out.end(), {7, USB_ENDPOINT_DESCRIPTOR_TYPE, 0x83, USB_ENDPOINT_TYPE_INTERRUPT, 4, 0, 10});
}

}  // namespace

std::vector<UCHAR> VariantAConfiguration() {
  Bytes out = {9, USB_CONFIGURATION_DESCRIPTOR_TYPE};
  Put16(out, kConfigurationBytes);
  // After the interface count come configuration value 1, no string, bus power, and 50 units of 2
  // mA, which is 100 mA.
  out.insert(out.end(), {kInterfaces, 1, 0, 0x80, 50});
  Interface(out, 0, 0, 0, USB_CLASS_AUDIO, AUDIO_SUBCLASS_CONTROL);
  ControlPart(out);
  StreamingPart(out);
  HidPart(out);
  return out;
}

// ---- the chip ------------------------------------------------------------------------------------

void VariantAChip::SetIdentification(UCHAR byte9, UCHAR byte8) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Byte9 = byte9;
  m_Byte8 = byte8;
}

void VariantAChip::SetStatusBit(bool set) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Status = set ? kStatusBit : 0;
}

void VariantAChip::FailIdentification(UCHAR index, bool fail) {
  std::lock_guard<std::mutex> lock(m_Lock);
  (index == 9 ? m_FailByte9 : m_FailByte8) = fail;
}

void VariantAChip::FailRegisterWrites(bool fail) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_FailWrites = fail;
}

void VariantAChip::FailStatusReports(bool fail) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_FailStatus = fail;
}

// Returns a copy, so the caller can examine it while further writes arrive.
std::vector<VariantAChip::RegisterWrite> VariantAChip::RegisterWrites() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Writes;
}

void VariantAChip::ClearRegisterWrites() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Writes.clear();
}

ULONG VariantAChip::StatusReads() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_StatusReads;
}

// The handler keeps a plain pointer, so the chip has to outlive the headset's use of it.
void VariantAChip::Attach(Headset& headset) {
  headset.SetControlHandler(
      [this](const ControlRequest& request, UCHAR* data, ULONG* length) { return Answer(request, data, length); });
}

// Returns STATUS_NOT_SUPPORTED for requests that do not concern the chip, and STATUS_UNSUCCESSFUL
// for those it refuses or has been told to fail.
NTSTATUS VariantAChip::Answer(const ControlRequest& r, UCHAR* data, ULONG* length) {
  std::lock_guard<std::mutex> lock(m_Lock);
  // Identification read: register 9 or 8 is chosen by wIndex and answered with one byte, even if
  // more were asked for.
  if (r.function == URB_FUNCTION_VENDOR_OTHER && r.in && r.request == kChipRequest && r.value == 0 &&
      (r.index == 9 || r.index == 8) && r.length >= 1) {
    if (r.index == 9 ? m_FailByte9 : m_FailByte8) return STATUS_UNSUCCESSFUL;
    data[0] = r.index == 9 ? m_Byte9 : m_Byte8;
    *length = 1;
    return STATUS_SUCCESS;
  }
  if (r.function != URB_FUNCTION_CLASS_INTERFACE || r.index != kHidInterface) return STATUS_NOT_SUPPORTED;
  // The length is tested before data[0], so a shorter report is never read.
  if (!r.in && r.request == kSetReport && r.value == kOutputReport && r.length == kRegisterReportBytes &&
      data[0] == kRegisterReportId) {
    if (m_FailWrites) return STATUS_UNSUCCESSFUL;
    // After the report id come the value, low byte first, and the register number: 20 34 12 05 is
    // recorded as register 0x05 with value 0x1234. A write that was made to fail leaves no record.
    m_Writes.push_back({data[3], static_cast<USHORT>(data[1] | data[2] << 8)});
    return STATUS_SUCCESS;
  }
  if (r.in && r.request == kGetReport && r.value == kInputReport && r.length >= kStatusReportBytes) {
    // Counted before the failure test, so failed reads show up in StatusReads as well.
    ++m_StatusReads;
    if (m_FailStatus) return STATUS_UNSUCCESSFUL;
    data[0] = m_Status;
    data[1] = data[2] = 0;
    *length = kStatusReportBytes;
    return STATUS_SUCCESS;
  }
  return STATUS_UNSUCCESSFUL;
}

HeadsetModel VariantAHeadset(std::shared_ptr<VariantAChip> chip, USHORT vendor, USHORT product) {
  HeadsetModel headset;
  // The 1 and 2 near the end are the manufacturer and product string indexes that the two setters
  // below look up, so this line has to come first.
  headset.config.deviceDescriptor = {18, USB_DEVICE_DESCRIPTOR_TYPE, 0x10, 0x01, 0, 0, 0, 64,
                                     static_cast<UCHAR>(vendor), static_cast<UCHAR>(vendor >> 8),
                                     static_cast<UCHAR>(product), static_cast<UCHAR>(product >> 8),
                                     0x00, 0x01, 1, 2, 0, 1};
  headset.name = "variant-a";
  headset.description = "variant A: the fixed seventeen-unit configuration, registers on HID interface 3";
  headset.config.configuration = VariantAConfiguration();
  SetManufacturerString(headset.config, u"Corvane Audio");
  SetProductString(headset.config, std::u16string{0x000B, 0x0005, 0x0050} + u" Corvane 7.1 Headset");
  // The shared pointer in the function keeps the chip alive as long as a copy of the function
  // exists, which matters because Attach stores only a plain pointer.
  headset.setUp = [chip](Headset& h) { chip->Attach(h); };
  return headset;
}

}  // namespace sim
