// The Audio Class 2 part of the descriptor builder: clock sources, terminals with their clock links,
// units, the units the driver refuses, the AudioControl bulk endpoint and the Class 2 AS_GENERAL.

#include "headset/Descriptors.h"

namespace sim {

namespace {

constexpr USHORT kExtensionCode = 0x0001;
constexpr USHORT kProcessType = 0x0001;
// The raw data bit of the Class 2 format mask, used by AppendClass2General when the format is
// neither given as a mask nor PCM.
constexpr ULONG kRawData = 0x80000000u;

void Put16(std::vector<UCHAR>& d, ULONG value) { d.insert(d.end(), {static_cast<UCHAR>(value), static_cast<UCHAR>(value >> 8)}); }
void Put32(std::vector<UCHAR>& d, ULONG value) {
  Put16(d, value);
  Put16(d, value >> 16);
}

// Closes a descriptor begun with a placeholder length byte.
std::vector<UCHAR> Sized(std::vector<UCHAR> d) {
  d[0] = static_cast<UCHAR>(d.size());
  return d;
}

// bNrChannels, bmChannelConfig, iChannelNames.
void PutCluster(std::vector<UCHAR>& d, UCHAR channels) {
  d.push_back(channels);
  Put32(d, ChannelConfig(channels));
  d.push_back(0);
}

}  // namespace

DescriptorBuilder& DescriptorBuilder::ClockSource(UCHAR id, UCHAR controls) {
  // Internal programmable clock, synchronised to SOF; no associated terminal.
  return RawControlDescriptor({8, CS_INTERFACE, AUDIO2_AC_CLOCK_SOURCE, id, 0x03, controls, 0, 0});
}

DescriptorBuilder& DescriptorBuilder::InputTerminal2(UCHAR id, USHORT terminalType, UCHAR clock, UCHAR channels,
                                                     USHORT controls) {
  std::vector<UCHAR> d = {0, CS_INTERFACE, AUDIO_AC_INPUT_TERMINAL, id};
  Put16(d, terminalType);
  // The second byte must be the id of a ClockSource in the same topology, as Class 2 terminals
  // take their rate from there. The finished descriptor is 17 bytes long.
  d.insert(d.end(), {0, clock});
  PutCluster(d, channels);
  Put16(d, controls);
  d.push_back(0);
  return RawControlDescriptor(Sized(d));
}

DescriptorBuilder& DescriptorBuilder::OutputTerminal2(UCHAR id, USHORT terminalType, UCHAR source, UCHAR clock,
                                                      USHORT controls) {
  std::vector<UCHAR> d = {0, CS_INTERFACE, AUDIO_AC_OUTPUT_TERMINAL, id};
  Put16(d, terminalType);
  d.insert(d.end(), {0, source, clock});
  Put16(d, controls);
  d.push_back(0);
  return RawControlDescriptor(Sized(d));
}

// Each field has two bits per selector, and the first field is the master channel's. The size is 6
// + 4 * n, the relation from which the control plane works out the number of fields: two fields
// give 14 bytes.
DescriptorBuilder& DescriptorBuilder::FeatureUnit2(UCHAR id, UCHAR source, const std::vector<ULONG>& controls) {
  std::vector<UCHAR> d = {0, CS_INTERFACE, AUDIO_AC_FEATURE_UNIT, id, source};
  for (ULONG field : controls) Put32(d, field);
  d.push_back(0);  // iFeature
  return RawControlDescriptor(Sized(d));
}

DescriptorBuilder& DescriptorBuilder::MixerUnit2(UCHAR id, const std::vector<UCHAR>& sources, UCHAR channels) {
  std::vector<UCHAR> d = {0, CS_INTERFACE, AUDIO_AC_MIXER_UNIT, id, static_cast<UCHAR>(sources.size())};
  d.insert(d.end(), sources.begin(), sources.end());
  PutCluster(d, channels);
  d.insert(d.end(), {0xFF, 0, 0});  // one byte of mixer controls, bmControls, iMixer
  return RawControlDescriptor(Sized(d));
}

DescriptorBuilder& DescriptorBuilder::SelectorUnit2(UCHAR id, const std::vector<UCHAR>& sources) {
  std::vector<UCHAR> d = {0, CS_INTERFACE, AUDIO_AC_SELECTOR_UNIT, id, static_cast<UCHAR>(sources.size())};
  d.insert(d.end(), sources.begin(), sources.end());
  // These two bytes and the five in front of the inputs make 7 + n bytes, so a selector with three
  // inputs has 10.
  d.insert(d.end(), {0x03, 0});  // the selector control, settable; iSelector
  return RawControlDescriptor(Sized(d));
}

DescriptorBuilder& DescriptorBuilder::ExtensionUnit2(UCHAR id, const std::vector<UCHAR>& sources) {
  std::vector<UCHAR> d = {0, CS_INTERFACE, AUDIO2_AC_EXTENSION_UNIT, id};
  Put16(d, kExtensionCode);
  d.push_back(static_cast<UCHAR>(sources.size()));
  d.insert(d.end(), sources.begin(), sources.end());
  PutCluster(d, 2);
  d.insert(d.end(), {0, 0});  // bmControls, iExtension
  return RawControlDescriptor(Sized(d));
}

// Lays out each subtype as its own descriptor shape, so that a parser can step over it or
// recognise it. Subtypes with a single source use the first entry of sources, or 0 if the list is
// empty.
DescriptorBuilder& DescriptorBuilder::RefusedUnit2(UCHAR subtype, UCHAR id, const std::vector<UCHAR>& sources) {
  std::vector<UCHAR> d = {0, CS_INTERFACE, subtype, id};
  switch (subtype) {
    case AUDIO2_AC_CLOCK_SELECTOR:
      d.push_back(static_cast<UCHAR>(sources.size()));
      d.insert(d.end(), sources.begin(), sources.end());
      d.insert(d.end(), {0x03, 0});
      break;
    case AUDIO2_AC_CLOCK_MULTIPLIER:
      // There is no input count, as a multiplier has one clock input. 0x05 is two 2-bit fields of
      // value 1, which makes numerator and denominator read-only.
      d.insert(d.end(), {sources.empty() ? UCHAR{0} : sources[0], 0x05, 0});
      break;
    case AUDIO2_AC_SAMPLE_RATE_CONVERTER:
      // After the source come the input and output clocks, both fixed to entity 1, so the topology
      // needs its clock under that id for the links to resolve.
      d.insert(d.end(), {sources.empty() ? UCHAR{0} : sources[0], 1, 1, 0});
      break;
    case AUDIO2_AC_EFFECT_UNIT:
      Put16(d, kProcessType);
      d.push_back(sources.empty() ? 0 : sources[0]);
      // Two empty control fields, for the master and one channel, bring the descriptor to 16
      // bytes.
      Put32(d, 0);
      Put32(d, 0);
      d.push_back(0);
      break;
    default:  // a processing unit
      Put16(d, kProcessType);
      d.push_back(static_cast<UCHAR>(sources.size()));
      d.insert(d.end(), sources.begin(), sources.end());
      PutCluster(d, 2);
      d.insert(d.end(), {0, 0, 0});
  }
  return RawControlDescriptor(Sized(d));
}

// Address 0 means no bulk endpoint. Otherwise it adds one to the endpoint count of the control
// interface and is written after the status endpoint.
DescriptorBuilder& DescriptorBuilder::BulkEndpoint(UCHAR address) {
  m_BulkEndpoint = address;
  return *this;
}

void DescriptorBuilder::AppendClass2General(std::vector<UCHAR>& out, UCHAR terminal, const AltSetting& alt) const {
  const StreamFormat& f = alt.format;
  // The output already holds earlier descriptors, so the start is remembered for the length change
  // at the end.
  const size_t start = out.size();
  out.insert(out.end(), {16, CS_INTERFACE, AS_GENERAL, terminal, 0, f.formatType});
  // An explicit mask wins over the format tag. Without one, PCM becomes bit 0 and other tags
  // become raw data.
  Put32(out, alt.formats != 0 ? alt.formats : alt.formatTag == AUDIO_FORMAT_PCM ? 1u : kRawData);
  out.push_back(f.channels);
  Put32(out, ChannelConfig(f.channels));
  out.push_back(0);
  if (alt.generalLength == 0) return;
  // Cuts the 16 bytes short or pads them with zeros, then updates the length byte to match, so
  // that the format descriptor after it is still found. A length of 12 drops the upper three bytes
  // of the position mask and the string index.
  out.resize(start + alt.generalLength);
  out[start] = alt.generalLength;
}

}  // namespace sim
