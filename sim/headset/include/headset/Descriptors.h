#pragma once
// Descriptor sets for simulated headsets: a device descriptor and one configuration with an
// AudioControl interface (Audio Class 1 or 2), AudioStreaming interfaces whose alternate settings
// carry one isochronous data endpoint and, optionally, an explicit feedback endpoint, and other
// interfaces (HID, vendor) beside them. Interfaces are numbered in the order they are added, after
// the AudioControl interface (0).
//
// The AudioControl interface holds its class header and, for Audio Class 1, the terminals and units
// added with the topology calls below (in call order), and optionally the status interrupt endpoint.
// Without topology calls it holds the header alone, as streaming tests want it.

#include <vector>

#include "usb/usbaudio.h"
#include "usb/usbspec.h"

namespace sim {

struct StreamFormat {
  UCHAR channels = 2;
  UCHAR subframeBytes = 2;  // container bytes per sample
  UCHAR bitResolution = 16;
  // Class 1: the discrete rates, or {lower, upper} with `continuousRates`; Class 2: the first is the
  // clock's.
  std::vector<ULONG> rates{48000};
  bool continuousRates = false;
  UCHAR formatType = FORMAT_TYPE_I;  // Class 1: FORMAT_TYPE_I or FORMAT_TYPE_III
};

struct AltSetting {
  StreamFormat format;
  UCHAR endpoint = 0x01;     // address; bit 7 set for an IN endpoint
  USHORT maxPacketSize = 0;  // 0: the highest rate's packet plus one sample
  UCHAR interval = 1;        // bInterval
  UCHAR feedbackEndpoint = 0;  // an IN address for explicit feedback, 0 for none
  UCHAR feedbackInterval = 1;
  WORD formatTag = 0x0001;  // Class 1 wFormatTag; Class 2 without `formats`: bit 0 (PCM) or raw data
  ULONG formats = 0;        // Class 2 bmFormats (0: from formatTag)
  UCHAR terminalLink = 0;   // bTerminalLink; 0: a number of the interface's own (no terminal)
  // Class 2 malformed sets: the AS_GENERAL cut to this bLength (0: whole), and a FORMAT_TYPE exactly
  // as given in place of the one of `format` (empty: that one).
  UCHAR generalLength = 0;
  std::vector<UCHAR> rawFormatType;
};

// An alternate setting whose stream is linked to `terminal`, on `endpoint`, of these channels and rates.
AltSetting LinkedAlternate(UCHAR terminal, UCHAR endpoint, UCHAR channels, std::vector<ULONG> rates);

// An endpoint of an interface that is not an audio one.
struct EndpointSpec {
  UCHAR address;
  UCHAR attributes;  // USB_ENDPOINT_TYPE_...
  USHORT maxPacketSize;
  UCHAR interval;
};

class DescriptorBuilder {
 public:
  // protocol: AUDIO_PROTOCOL_CLASS_1 or AUDIO_PROTOCOL_CLASS_2.
  DescriptorBuilder(UCHAR protocol, bool highSpeed);
  DescriptorBuilder& Device(USHORT vendor, USHORT product);
  // Adds a streaming interface: alternate setting 0 without endpoints, then one alternate setting per
  // entry, numbered from 1. Returns its interface number.
  UCHAR AddStreamingInterface(const std::vector<AltSetting>& alternates);
  // Adds an interface of another class (HID, vendor) with one alternate setting. Returns its number.
  UCHAR AddInterface(UCHAR interfaceClass, UCHAR subclass, UCHAR protocol, const std::vector<EndpointSpec>& endpoints = {});

  // ---- Audio Class 1 topology (AudioControl interface) ----
  DescriptorBuilder& InputTerminal(UCHAR id, USHORT terminalType, UCHAR channels = 2);
  DescriptorBuilder& OutputTerminal(UCHAR id, USHORT terminalType, UCHAR source);
  // `controls`: one bitmap per position (master, then each logical channel); bit n is control n + 1.
  DescriptorBuilder& FeatureUnit(UCHAR id, UCHAR source, const std::vector<USHORT>& controls, UCHAR controlSize = 1);
  DescriptorBuilder& MixerUnit(UCHAR id, const std::vector<UCHAR>& sources, UCHAR channels = 2);
  DescriptorBuilder& SelectorUnit(UCHAR id, const std::vector<UCHAR>& sources);
  DescriptorBuilder& ProcessingUnit(UCHAR id, const std::vector<UCHAR>& sources);
  DescriptorBuilder& ExtensionUnit(UCHAR id, const std::vector<UCHAR>& sources);
  // A class-specific AudioControl descriptor exactly as given (malformed sets).
  DescriptorBuilder& RawControlDescriptor(const std::vector<UCHAR>& bytes);
  // The AudioControl interface's interrupt IN endpoint for status words (wMaxPacketSize 2; Class 2:
  // 6-byte interrupt messages), in the 9-byte audio layout or the 7-byte standard one.
  DescriptorBuilder& StatusEndpoint(UCHAR address = 0x87, bool audioLayout = true);

  // ---- Audio Class 2 topology (AudioControl interface; ControlPlane2.cpp) ----
  // bmControls of a clock source: frequency readable and settable, validity readable.
  static constexpr UCHAR kClockControls = 0x07;
  // bmControls of a terminal with a connector control (read only) and a settable terminal-type
  // control (bits 14-15, as the headset switches its output type).
  static constexpr USHORT kConnectorControls = 0x0004;
  static constexpr USHORT kTypeControls = 0xC000;
  DescriptorBuilder& ClockSource(UCHAR id, UCHAR controls = kClockControls);
  DescriptorBuilder& InputTerminal2(UCHAR id, USHORT terminalType, UCHAR clock, UCHAR channels = 2, USHORT controls = 0);
  DescriptorBuilder& OutputTerminal2(UCHAR id, USHORT terminalType, UCHAR source, UCHAR clock, USHORT controls = 0);
  // `controls`: one 32-bit field per position (master, then each logical channel), two bits per
  // control selector cs at bit 2 x cs - 2 (present, settable).
  DescriptorBuilder& FeatureUnit2(UCHAR id, UCHAR source, const std::vector<ULONG>& controls);
  DescriptorBuilder& MixerUnit2(UCHAR id, const std::vector<UCHAR>& sources, UCHAR channels = 2);
  DescriptorBuilder& SelectorUnit2(UCHAR id, const std::vector<UCHAR>& sources);
  DescriptorBuilder& ExtensionUnit2(UCHAR id, const std::vector<UCHAR>& sources);
  // A unit of a kind the driver refuses (effect, processing, clock selector, clock multiplier,
  // sample-rate converter) with its source ids, in a plausible layout of that kind.
  DescriptorBuilder& RefusedUnit2(UCHAR subtype, UCHAR id, const std::vector<UCHAR>& sources);
  // A bulk IN endpoint of the AudioControl interface, after the status endpoint.
  DescriptorBuilder& BulkEndpoint(UCHAR address = 0x88);

  std::vector<UCHAR> DeviceDescriptor() const;
  std::vector<UCHAR> Configuration() const;

  // Packets per 1 ms frame of an endpoint with this bInterval (high speed: 8, 4, 2 or 1).
  static ULONG PacketsPerFrame(bool highSpeed, UCHAR interval);

 private:
  struct InterfaceSpec {
    bool streaming;
    std::vector<AltSetting> alternates;
    UCHAR interfaceClass;
    UCHAR subclass;
    UCHAR protocol;
    std::vector<EndpointSpec> endpoints;
  };

  void AppendControlInterface(std::vector<UCHAR>& out) const;
  void AppendControlEndpoints(std::vector<UCHAR>& out) const;
  void AppendClass2General(std::vector<UCHAR>& out, UCHAR terminal, const AltSetting& alt) const;
  void AppendAlternate(std::vector<UCHAR>& out, UCHAR interfaceNumber, UCHAR alternate, const AltSetting& alt) const;
  void AppendFormat(std::vector<UCHAR>& out, const AltSetting& alt) const;
  void AppendInterface(std::vector<UCHAR>& out, UCHAR number, const InterfaceSpec& spec) const;
  DescriptorBuilder& Unit(UCHAR subtype, UCHAR id, const std::vector<UCHAR>& sources, const std::vector<UCHAR>& tail);

  UCHAR m_Protocol;
  bool m_HighSpeed;
  USHORT m_Vendor = 0xE5C3;
  USHORT m_Product = 0x4C00;
  std::vector<InterfaceSpec> m_Interfaces;
  std::vector<UCHAR> m_Topology;  // the class-specific AudioControl descriptors after the header
  UCHAR m_StatusEndpoint = 0;
  bool m_StatusAudioLayout = true;
  UCHAR m_BulkEndpoint = 0;
};

// A Class 2 control field of selector `cs`: present (bit 2 x cs - 2) and, with `settable`, settable.
constexpr ULONG Control2(UCHAR cs, bool settable = true) {
  return (settable ? 3u : 1u) << ((2u * cs - 2u) % 32u);
}

// The spatial locations of the usual channel counts (wChannelConfig, bmChannelConfig).
ULONG ChannelConfig(UCHAR channels);

}  // namespace sim
