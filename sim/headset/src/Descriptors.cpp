#include "headset/Descriptors.h"

#include <algorithm>

namespace sim {

namespace {

constexpr UCHAR kAudioControlHeader = 0x01;
constexpr UCHAR kAsynchronous = 0x04;
constexpr UCHAR kAdaptive = 0x08;
constexpr USHORT kUsb20 = 0x0200;
constexpr USHORT kAudio10 = 0x0100;
constexpr USHORT kAudio20 = 0x0200;

void Put16(std::vector<UCHAR>& out, ULONG value) {
  out.push_back(static_cast<UCHAR>(value));
  out.push_back(static_cast<UCHAR>(value >> 8));
}
void Put24(std::vector<UCHAR>& out, ULONG value) {
  Put16(out, value);
  out.push_back(static_cast<UCHAR>(value >> 16));
}
void Put32(std::vector<UCHAR>& out, ULONG value) {
  Put16(out, value);
  Put16(out, value >> 16);
}

void Interface(std::vector<UCHAR>& out, UCHAR number, UCHAR alternate, UCHAR endpoints, UCHAR subclass,
               UCHAR protocol) {
  out.insert(out.end(), {9, USB_INTERFACE_DESCRIPTOR_TYPE, number, alternate, endpoints, USB_CLASS_AUDIO, subclass,
                         protocol, 0});
}

}  // namespace

ULONG DescriptorBuilder::PacketsPerFrame(bool highSpeed, UCHAR interval) {
  if (!highSpeed) return 1;
  const UCHAR shift = static_cast<UCHAR>(std::clamp<int>(interval, 1, 4) - 1);
  return 8u >> shift;
}

DescriptorBuilder::DescriptorBuilder(UCHAR protocol, bool highSpeed) : m_Protocol(protocol), m_HighSpeed(highSpeed) {}

DescriptorBuilder& DescriptorBuilder::Device(USHORT vendor, USHORT product) {
  m_Vendor = vendor;
  m_Product = product;
  return *this;
}

UCHAR DescriptorBuilder::AddStreamingInterface(const std::vector<AltSetting>& alternates) {
  m_Interfaces.push_back(alternates);
  return static_cast<UCHAR>(m_Interfaces.size());  // interface 0 is the AudioControl interface
}

std::vector<UCHAR> DescriptorBuilder::DeviceDescriptor() const {
  std::vector<UCHAR> d = {18, USB_DEVICE_DESCRIPTOR_TYPE};
  Put16(d, kUsb20);
  d.insert(d.end(), {0, 0, 0, 64});
  Put16(d, m_Vendor);
  Put16(d, m_Product);
  Put16(d, 0x0100);
  d.insert(d.end(), {1, 2, 0, 1});
  return d;
}

void DescriptorBuilder::AppendAlternate(std::vector<UCHAR>& out, UCHAR interfaceNumber, UCHAR alternate,
                                        const AltSetting& alt) const {
  const bool class2 = m_Protocol == AUDIO_PROTOCOL_CLASS_2;
  const bool in = USB_ENDPOINT_DIRECTION_IN(alt.endpoint);
  const StreamFormat& f = alt.format;
  Interface(out, interfaceNumber, alternate, alt.feedbackEndpoint != 0 ? 2 : 1, AUDIO_SUBCLASS_STREAMING, m_Protocol);
  const UCHAR terminal = static_cast<UCHAR>(interfaceNumber * 16 + (in ? 2 : 1));
  if (class2) {
    out.insert(out.end(), {16, CS_INTERFACE, AS_GENERAL, terminal, 0, FORMAT_TYPE_I});
    Put32(out, alt.formatTag == 1 ? 1u : 0x80000000u);
    out.push_back(f.channels);
    Put32(out, 0);
    out.push_back(0);
    out.insert(out.end(), {6, CS_INTERFACE, AS_FORMAT_TYPE, FORMAT_TYPE_I, f.subframeBytes, f.bitResolution});
  } else {
    out.insert(out.end(), {7, CS_INTERFACE, AS_GENERAL, terminal, 1});
    Put16(out, alt.formatTag);
    out.insert(out.end(), {static_cast<UCHAR>(8 + 3 * f.rates.size()), CS_INTERFACE, AS_FORMAT_TYPE, FORMAT_TYPE_I,
                           f.channels, f.subframeBytes, f.bitResolution, static_cast<UCHAR>(f.rates.size())});
    for (ULONG rate : f.rates) Put24(out, rate);
  }
  const ULONG ppf = PacketsPerFrame(m_HighSpeed, alt.interval);
  const ULONG maxRate = *std::max_element(f.rates.begin(), f.rates.end());
  const ULONG defaultMax = (maxRate / (1000 * ppf) + 1) * f.channels * f.subframeBytes;
  const USHORT maxPacket = alt.maxPacketSize != 0 ? alt.maxPacketSize : static_cast<USHORT>(defaultMax);
  const UCHAR sync = alt.feedbackEndpoint != 0 ? kAsynchronous : kAdaptive;
  out.insert(out.end(), {static_cast<UCHAR>(class2 ? 7 : 9), USB_ENDPOINT_DESCRIPTOR_TYPE, alt.endpoint,
                         static_cast<UCHAR>(USB_ENDPOINT_TYPE_ISOCHRONOUS | sync)});
  Put16(out, maxPacket);
  out.push_back(alt.interval);
  if (!class2) out.insert(out.end(), {0, alt.feedbackEndpoint});
  if (class2) out.insert(out.end(), {8, CS_ENDPOINT, EP_GENERAL, 0, 0, 0, 0, 0});
  else out.insert(out.end(), {7, CS_ENDPOINT, EP_GENERAL, 1, 0, 0, 0});
  if (alt.feedbackEndpoint == 0) return;
  out.insert(out.end(), {static_cast<UCHAR>(class2 ? 7 : 9), USB_ENDPOINT_DESCRIPTOR_TYPE, alt.feedbackEndpoint,
                         static_cast<UCHAR>(USB_ENDPOINT_TYPE_ISOCHRONOUS | USB_ENDPOINT_USAGE_FEEDBACK)});
  Put16(out, m_HighSpeed ? 4 : 3);
  out.push_back(alt.feedbackInterval);
  if (!class2) out.insert(out.end(), {1, 0});
}

std::vector<UCHAR> DescriptorBuilder::Configuration() const {
  const bool class2 = m_Protocol == AUDIO_PROTOCOL_CLASS_2;
  std::vector<UCHAR> out = {9, USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 0,
                            static_cast<UCHAR>(m_Interfaces.size() + 1), 1, 0, 0x80, 50};
  Interface(out, 0, 0, 0, AUDIO_SUBCLASS_CONTROL, m_Protocol);
  if (class2) {
    out.insert(out.end(), {9, CS_INTERFACE, kAudioControlHeader});
    Put16(out, kAudio20);
    out.push_back(0);
    Put16(out, 9);
    out.push_back(0);
  } else {
    out.insert(out.end(), {static_cast<UCHAR>(8 + m_Interfaces.size()), CS_INTERFACE, kAudioControlHeader});
    Put16(out, kAudio10);
    Put16(out, static_cast<ULONG>(8 + m_Interfaces.size()));
    out.push_back(static_cast<UCHAR>(m_Interfaces.size()));
    for (size_t i = 0; i < m_Interfaces.size(); ++i) out.push_back(static_cast<UCHAR>(i + 1));
  }
  for (size_t i = 0; i < m_Interfaces.size(); ++i) {
    const auto number = static_cast<UCHAR>(i + 1);
    Interface(out, number, 0, 0, AUDIO_SUBCLASS_STREAMING, m_Protocol);
    for (size_t a = 0; a < m_Interfaces[i].size(); ++a)
      AppendAlternate(out, number, static_cast<UCHAR>(a + 1), m_Interfaces[i][a]);
  }
  out[2] = static_cast<UCHAR>(out.size());
  out[3] = static_cast<UCHAR>(out.size() >> 8);
  return out;
}

}  // namespace sim
