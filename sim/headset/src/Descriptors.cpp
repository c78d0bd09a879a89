/*
 * Builds USB device and configuration descriptors for an audio device as plain byte vectors.
 * Builder calls first collect state: terminals and units are appended to m_Topology as finished
 * bytes in call order, while interfaces wait in m_Interfaces as specifications. Configuration then
 * writes the control interface with the topology inside it, the other interfaces in the order they
 * were added, and last the total length. The protocol given to the constructor selects the Class 1
 * or Class 2 layout of headers, formats and endpoints, but topology bytes are taken as they are,
 * so the caller has to use the unit methods of the same class.
 */
#include "headset/Descriptors.h"

#include <algorithm>

namespace sim {

namespace {

constexpr UCHAR kAsynchronous = 0x04;
constexpr UCHAR kAdaptive = 0x08;
constexpr USHORT kUsb20 = 0x0200;
constexpr USHORT kAudio10 = 0x0100;
constexpr USHORT kAudio20 = 0x0200;
// The fixed part of the header; AppendControlInterface adds one byte for each streaming interface.
constexpr UCHAR kClass1HeaderBytes = 8;
constexpr UCHAR kStatusInterval = 32;  // ms between status polls
constexpr USHORT kProcessType = 0x0001;  // up/down-mix
constexpr USHORT kExtensionCode = 0x0001;
constexpr USHORT kBulkPacketBytes = 64;

void Put16(std::vector<UCHAR>& out, ULONG value) {
  out.push_back(static_cast<UCHAR>(value));
  out.push_back(static_cast<UCHAR>(value >> 8));
}
// Class 1 writes sample rates in three bytes, low byte first: 48000 is 0xBB80 and becomes 80 BB
// 00.
void Put24(std::vector<UCHAR>& out, ULONG value) {
  Put16(out, value);
  out.push_back(static_cast<UCHAR>(value >> 16));
}

void Interface(std::vector<UCHAR>& out, UCHAR number, UCHAR alternate, UCHAR endpoints, UCHAR interfaceClass,
               UCHAR subclass, UCHAR protocol) {
  out.insert(out.end(), {9, USB_INTERFACE_DESCRIPTOR_TYPE, number, alternate, endpoints, interfaceClass, subclass,
                         protocol, 0});
}

// Finishes a class-specific descriptor begun with a placeholder length byte.
void AppendSized(std::vector<UCHAR>& out, std::vector<UCHAR> descriptor) {
  descriptor[0] = static_cast<UCHAR>(descriptor.size());
  out.insert(out.end(), descriptor.begin(), descriptor.end());
}

}  // namespace

// The speaker positions for a channel count, used by the terminals and units of both classes. Mono
// is the centre bit and not the lowest one, and eight channels skip bits 6 to 8. Other counts take
// the lowest bits, so 4 gives 0x000F, and above 12 the mask stays at 0x0FFF.
ULONG ChannelConfig(UCHAR channels) {
  switch (channels) {
    case 1: return 0x0004;  // centre
    case 2: return 0x0003;
    case 6: return 0x003F;
    case 8: return 0x063F;  // 5.1 and the two side channels
    default: return (1u << std::min<UCHAR>(channels, 12)) - 1;
  }
}

// The nonzero terminal link matters: it stops AppendAlternate from deriving a terminal id from the
// interface number. Fields not set here keep the defaults of AltSetting.
AltSetting LinkedAlternate(UCHAR terminal, UCHAR endpoint, UCHAR channels, std::vector<ULONG> rates) {
  AltSetting alt;
  alt.terminalLink = terminal;
  alt.endpoint = endpoint;
  alt.format.channels = channels;
  alt.format.rates = std::move(rates);
  return alt;
}

// How many packets an isochronous endpoint moves in a millisecond. At high speed there are 8
// microframes and the period doubles with each interval step, so intervals 1, 2, 3 and 4 give 8,
// 4, 2 and 1. Values outside that range are clamped, and full speed has one packet whatever the
// interval.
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
  m_Interfaces.push_back({true, alternates, USB_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, m_Protocol, {}});
  // The number is the list size after the insertion, so the first interface is 1. Configuration
  // numbers the list the same way, which keeps returned numbers valid as long as the list just
  // grows.
  return static_cast<UCHAR>(m_Interfaces.size());  // interface 0 is the AudioControl interface
}

// Shares the list and the numbering with the streaming interfaces, so the order of calls to both
// methods decides the numbers.
UCHAR DescriptorBuilder::AddInterface(UCHAR interfaceClass, UCHAR subclass, UCHAR protocol,
                                      const std::vector<EndpointSpec>& endpoints) {
  m_Interfaces.push_back({false, {}, interfaceClass, subclass, protocol, endpoints});
  return static_cast<UCHAR>(m_Interfaces.size());
}

// ---- Audio Class 1 topology -------------------------------------------------------------------------

DescriptorBuilder& DescriptorBuilder::InputTerminal(UCHAR id, USHORT terminalType, UCHAR channels) {
  std::vector<UCHAR> d = {0, CS_INTERFACE, AUDIO_AC_INPUT_TERMINAL, id};
  Put16(d, terminalType);
  // Associated terminal and channel count. The position mask goes in as 16 bits here, where the
  // Class 2 terminal uses 32.
  d.insert(d.end(), {0, channels});
  Put16(d, static_cast<USHORT>(ChannelConfig(channels)));
  d.insert(d.end(), {0, 0});
  AppendSized(m_Topology, d);
  return *this;
}

DescriptorBuilder& DescriptorBuilder::OutputTerminal(UCHAR id, USHORT terminalType, UCHAR source) {
  std::vector<UCHAR> d = {0, CS_INTERFACE, AUDIO_AC_OUTPUT_TERMINAL, id};
  Put16(d, terminalType);
  d.insert(d.end(), {0, source, 0});
  AppendSized(m_Topology, d);
  return *this;
}

DescriptorBuilder& DescriptorBuilder::FeatureUnit(UCHAR id, UCHAR source, const std::vector<USHORT>& controls,
                                                  UCHAR controlSize) {
  std::vector<UCHAR> d = {0, CS_INTERFACE, AUDIO_AC_FEATURE_UNIT, id, source, controlSize};
  for (USHORT bitmap : controls)
    for (UCHAR b = 0; b < controlSize; ++b) d.push_back(b < 2 ? static_cast<UCHAR>(bitmap >> (8 * b)) : 0);
  d.push_back(0);  // iFeature
  AppendSized(m_Topology, d);
  return *this;
}

// The shape shared by mixers and selectors: the input count directly follows the id, then the
// inputs, then what is special to the subtype. Processing and extension units carry a type code
// before the count and so build their bytes themselves.
DescriptorBuilder& DescriptorBuilder::Unit(UCHAR subtype, UCHAR id, const std::vector<UCHAR>& sources,
                                           const std::vector<UCHAR>& tail) {
  std::vector<UCHAR> d = {0, CS_INTERFACE, subtype, id, static_cast<UCHAR>(sources.size())};
  d.insert(d.end(), sources.begin(), sources.end());
  d.insert(d.end(), tail.begin(), tail.end());
  AppendSized(m_Topology, d);
  return *this;
}

DescriptorBuilder& DescriptorBuilder::MixerUnit(UCHAR id, const std::vector<UCHAR>& sources, UCHAR channels) {
  const auto config = static_cast<USHORT>(ChannelConfig(channels));
  // bNrChannels, wChannelConfig, iChannelNames, one byte of bmControls, iMixer.
  return Unit(AUDIO_AC_MIXER_UNIT, id, sources,
              {channels, static_cast<UCHAR>(config), static_cast<UCHAR>(config >> 8), 0, 0, 0});
}

DescriptorBuilder& DescriptorBuilder::SelectorUnit(UCHAR id, const std::vector<UCHAR>& sources) {
  return Unit(AUDIO_AC_SELECTOR_UNIT, id, sources, {0});
}

DescriptorBuilder& DescriptorBuilder::ProcessingUnit(UCHAR id, const std::vector<UCHAR>& sources) {
  std::vector<UCHAR> d = {0, CS_INTERFACE, AUDIO_AC_PROCESSING_UNIT, id};
  Put16(d, kProcessType);
  d.push_back(static_cast<UCHAR>(sources.size()));
  d.insert(d.end(), sources.begin(), sources.end());
  // The output is fixed at two channels, left and right, with one control byte that announces no
  // controls. One source gives 4 + 2 + 1 + 1 + 7 = 15 bytes.
  d.insert(d.end(), {2, 0x03, 0x00, 0, 1, 0, 0});  // channels, config, names, control size, controls, string
  AppendSized(m_Topology, d);
  return *this;
}

DescriptorBuilder& DescriptorBuilder::ExtensionUnit(UCHAR id, const std::vector<UCHAR>& sources) {
  std::vector<UCHAR> d = {0, CS_INTERFACE, AUDIO_AC_EXTENSION_UNIT, id};
  Put16(d, kExtensionCode);
  d.push_back(static_cast<UCHAR>(sources.size()));
  d.insert(d.end(), sources.begin(), sources.end());
  d.insert(d.end(), {2, 0x03, 0x00, 0, 1, 0, 0});
  AppendSized(m_Topology, d);
  return *this;
}

// The bytes go in unchanged, length byte included, so the caller must have set it: a parser steps
// from one descriptor to the next by that byte. The Class 2 builder methods end here too. The
// bytes count towards the total in the AudioControl header.
DescriptorBuilder& DescriptorBuilder::RawControlDescriptor(const std::vector<UCHAR>& bytes) {
  m_Topology.insert(m_Topology.end(), bytes.begin(), bytes.end());
  return *this;
}

// Address 0 means no status endpoint. The flag selects the nine-byte audio form of the endpoint
// descriptor over the standard seven-byte one.
DescriptorBuilder& DescriptorBuilder::StatusEndpoint(UCHAR address, bool audioLayout) {
  m_StatusEndpoint = address;
  m_StatusAudioLayout = audioLayout;
  return *this;
}

// ---- the descriptors -----------------------------------------------------------------------------------

std::vector<UCHAR> DescriptorBuilder::DeviceDescriptor() const {
  std::vector<UCHAR> d = {18, USB_DEVICE_DESCRIPTOR_TYPE};
  Put16(d, kUsb20);
  // The class bytes are 0 because the class is declared per interface; 64 is the packet size of
  // endpoint 0.
  d.insert(d.end(), {0, 0, 0, 64});
  Put16(d, m_Vendor);
  Put16(d, m_Product);
  Put16(d, 0x0100);
  // String indexes for manufacturer, product and serial number (none), then one configuration.
  // These four complete the 18 bytes announced in front.
  d.insert(d.end(), {1, 2, 0, 1});
  return d;
}

void DescriptorBuilder::AppendFormat(std::vector<UCHAR>& out, const AltSetting& alt) const {
  const StreamFormat& f = alt.format;
  // A raw format descriptor replaces the built one in Class 2 and is ignored in Class 1.
  if (m_Protocol == AUDIO_PROTOCOL_CLASS_2 && !alt.rawFormatType.empty()) {
    out.insert(out.end(), alt.rawFormatType.begin(), alt.rawFormatType.end());
    return;
  }
  if (m_Protocol == AUDIO_PROTOCOL_CLASS_2) {
    // Class 2 lists no rates or channels here: rates belong to the clock source and channels to
    // the AS_GENERAL descriptor.
    out.insert(out.end(), {6, CS_INTERFACE, AS_FORMAT_TYPE, f.formatType, f.subframeBytes, f.bitResolution});
    return;
  }
  // A count of 0 announces a continuous range, which is followed by two rates, the lower and the
  // upper bound. Otherwise the listed rates follow, three bytes each, so two of them add 6 bytes
  // to the length.
  const auto rates = static_cast<UCHAR>(f.continuousRates ? 0 : f.rates.size());
  const ULONG rateBytes = f.continuousRates ? 2 * AUDIO_SAMPLE_RATE_BYTES : AUDIO_SAMPLE_RATE_BYTES * rates;
  out.insert(out.end(), {static_cast<UCHAR>(sizeof(AUDIO_FORMAT_TYPE_I_DESCRIPTOR) + rateBytes), CS_INTERFACE,
                         AS_FORMAT_TYPE, f.formatType, f.channels, f.subframeBytes, f.bitResolution, rates});
  // A continuous format needs at least two entries in rates; at() throws if there are fewer.
  for (size_t i = 0; i < (f.continuousRates ? 2 : f.rates.size()); ++i) Put24(out, f.rates.at(i));
}

// Writes one operating alternate in the order interface, AS_GENERAL, format, data endpoint, class
// endpoint, feedback endpoint. The endpoint count in the interface descriptor depends on the
// feedback address, just as the early return further down does, so both must change together.
void DescriptorBuilder::AppendAlternate(std::vector<UCHAR>& out, UCHAR interfaceNumber, UCHAR alternate,
                                        const AltSetting& alt) const {
  const bool class2 = m_Protocol == AUDIO_PROTOCOL_CLASS_2;
  const bool in = USB_ENDPOINT_DIRECTION_IN(alt.endpoint);
  const StreamFormat& f = alt.format;
  Interface(out, interfaceNumber, alternate, alt.feedbackEndpoint != 0 ? 2 : 1, USB_CLASS_AUDIO,
            AUDIO_SUBCLASS_STREAMING, m_Protocol);
  // Without an explicit link the id is derived from the interface and direction: interface 2 gives
  // 33 for playback and 34 for capture. The topology must then contain a terminal with that id.
  const UCHAR terminal =
      alt.terminalLink != 0 ? alt.terminalLink : static_cast<UCHAR>(interfaceNumber * 16 + (in ? 2 : 1));
  if (class2) {
    AppendClass2General(out, terminal, alt);
  } else {
    out.insert(out.end(), {7, CS_INTERFACE, AS_GENERAL, terminal, 1});
    Put16(out, alt.formatTag);
  }
  AppendFormat(out, alt);
  const ULONG ppf = PacketsPerFrame(m_HighSpeed, alt.interval);
  // The format needs at least one rate, also in Class 2 where rates are not written out, because
  // the packet size depends on the highest.
  const ULONG maxRate = *std::max_element(f.rates.begin(), f.rates.end());
  // One sample frame more than the rounded-down average, which covers rates that do not divide
  // evenly and a stream that runs slightly fast. With stereo 16-bit at 48000, full speed gives (48
  // + 1) * 4 = 196 bytes and high speed at interval 1 gives (6 + 1) * 4 = 28.
  const ULONG defaultMax = (maxRate / (1000 * ppf) + 1) * f.channels * f.subframeBytes;
  const USHORT maxPacket = alt.maxPacketSize != 0 ? alt.maxPacketSize : static_cast<USHORT>(defaultMax);
  const UCHAR sync = alt.feedbackEndpoint != 0 ? kAsynchronous : kAdaptive;
  out.insert(out.end(), {static_cast<UCHAR>(class2 ? 7 : 9), USB_ENDPOINT_DESCRIPTOR_TYPE, alt.endpoint,
                         static_cast<UCHAR>(USB_ENDPOINT_TYPE_ISOCHRONOUS | sync)});
  Put16(out, maxPacket);
  out.push_back(alt.interval);
  // Class 1 audio endpoints are nine bytes long: a refresh byte and the address of the feedback
  // endpoint follow, hence the 9 above.
  if (!class2) out.insert(out.end(), {0, alt.feedbackEndpoint});
  if (class2) out.insert(out.end(), {8, CS_ENDPOINT, EP_GENERAL, 0, 0, 0, 0, 0});
  else out.insert(out.end(), {7, CS_ENDPOINT, EP_GENERAL, 1, 0, 0, 0});
  if (alt.feedbackEndpoint == 0) return;
  out.insert(out.end(), {static_cast<UCHAR>(class2 ? 7 : 9), USB_ENDPOINT_DESCRIPTOR_TYPE, alt.feedbackEndpoint,
                         static_cast<UCHAR>(USB_ENDPOINT_TYPE_ISOCHRONOUS | USB_ENDPOINT_USAGE_FEEDBACK)});
  // Feedback values take four bytes at high speed and three at full speed.
  Put16(out, m_HighSpeed ? 4 : 3);
  out.push_back(alt.feedbackInterval);
  if (!class2) out.insert(out.end(), {1, 0});
}

void DescriptorBuilder::AppendControlInterface(std::vector<UCHAR>& out) const {
  const bool class2 = m_Protocol == AUDIO_PROTOCOL_CLASS_2;
  // Must agree with what AppendControlEndpoints writes, which tests the same two addresses.
  const auto endpoints = static_cast<UCHAR>((m_StatusEndpoint != 0 ? 1 : 0) + (m_BulkEndpoint != 0 ? 1 : 0));
  Interface(out, 0, 0, endpoints, USB_CLASS_AUDIO, AUDIO_SUBCLASS_CONTROL, m_Protocol);
  if (class2) {
    out.insert(out.end(), {9, CS_INTERFACE, AUDIO_AC_HEADER});
    Put16(out, kAudio20);
    out.push_back(0);  // bCategory
    // The total covers the header and the topology but not the endpoint descriptors that follow
    // them.
    Put16(out, static_cast<ULONG>(AUDIO2_HEADER_BYTES + m_Topology.size()));
    out.push_back(0);
    out.insert(out.end(), m_Topology.begin(), m_Topology.end());
  } else {
    std::vector<UCHAR> streaming;
    for (size_t i = 0; i < m_Interfaces.size(); ++i)
      if (m_Interfaces[i].streaming) streaming.push_back(static_cast<UCHAR>(i + 1));
    const auto header = static_cast<UCHAR>(kClass1HeaderBytes + streaming.size());
    out.insert(out.end(), {header, CS_INTERFACE, AUDIO_AC_HEADER});
    Put16(out, kAudio10);
    Put16(out, static_cast<ULONG>(header + m_Topology.size()));
    out.push_back(static_cast<UCHAR>(streaming.size()));
    out.insert(out.end(), streaming.begin(), streaming.end());
    out.insert(out.end(), m_Topology.begin(), m_Topology.end());
  }
  AppendControlEndpoints(out);
}

void DescriptorBuilder::AppendControlEndpoints(std::vector<UCHAR>& out) const {
  const bool class2 = m_Protocol == AUDIO_PROTOCOL_CLASS_2;
  if (m_StatusEndpoint != 0) {
    // The length has to match the two extra bytes added below for the audio layout.
    out.insert(out.end(), {static_cast<UCHAR>(m_StatusAudioLayout ? 9 : 7), USB_ENDPOINT_DESCRIPTOR_TYPE,
                           m_StatusEndpoint, USB_ENDPOINT_TYPE_INTERRUPT});
    Put16(out, class2 ? AUDIO2_INTERRUPT_BYTES : AUDIO_STATUS_WORD_BYTES);
    out.push_back(kStatusInterval);
    if (m_StatusAudioLayout) out.insert(out.end(), {0, 0});
  }
  if (m_BulkEndpoint == 0) return;
  out.insert(out.end(), {7, USB_ENDPOINT_DESCRIPTOR_TYPE, m_BulkEndpoint, USB_ENDPOINT_TYPE_BULK});
  Put16(out, kBulkPacketBytes);
  out.push_back(0);
}

void DescriptorBuilder::AppendInterface(std::vector<UCHAR>& out, UCHAR number, const InterfaceSpec& spec) const {
  if (spec.streaming) {
    // Alternate 0 has no endpoints, so an idle stream claims no bandwidth. The given settings
    // follow from alternate 1 on, which makes alternates[0] the interface's alternate 1.
    Interface(out, number, 0, 0, USB_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, m_Protocol);
    for (size_t a = 0; a < spec.alternates.size(); ++a)
      AppendAlternate(out, number, static_cast<UCHAR>(a + 1), spec.alternates[a]);
    return;
  }
  Interface(out, number, 0, static_cast<UCHAR>(spec.endpoints.size()), spec.interfaceClass, spec.subclass,
            spec.protocol);
  for (const EndpointSpec& e : spec.endpoints) {
    out.insert(out.end(), {7, USB_ENDPOINT_DESCRIPTOR_TYPE, e.address, e.attributes});
    Put16(out, e.maxPacketSize);
    out.push_back(e.interval);
  }
}

std::vector<UCHAR> DescriptorBuilder::Configuration() const {
  // The interface count includes the control interface. The two zero bytes hold the place of the
  // total length, 0x80 is the bus-powered attribute and 50 stands for 100 mA, in units of 2 mA.
  std::vector<UCHAR> out = {9, USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 0,
                            static_cast<UCHAR>(m_Interfaces.size() + 1), 1, 0, 0x80, 50};
  AppendControlInterface(out);
  for (size_t i = 0; i < m_Interfaces.size(); ++i) AppendInterface(out, static_cast<UCHAR>(i + 1), m_Interfaces[i]);
  // The size is known once everything is appended. It is a 16-bit field, low byte first, so 300
  // bytes become 2C 01.
  out[2] = static_cast<UCHAR>(out.size());
  out[3] = static_cast<UCHAR>(out.size() >> 8);
  return out;
}

}  // namespace sim
