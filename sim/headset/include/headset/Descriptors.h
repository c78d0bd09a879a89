#pragma once
// Descriptor sets for simulated headsets: a device descriptor and one configuration with an
// AudioControl interface (Audio Class 1 or 2) and AudioStreaming interfaces whose alternate settings
// carry one isochronous data endpoint and, optionally, an explicit feedback endpoint. Only what the
// streaming side needs is built here; the AudioControl interface holds its class header alone.

#include <vector>

#include "usb/usbaudio.h"
#include "usb/usbspec.h"

namespace sim {

struct StreamFormat {
  UCHAR channels = 2;
  UCHAR subframeBytes = 2;  // container bytes per sample
  UCHAR bitResolution = 16;
  std::vector<ULONG> rates{48000};  // Class 1: the discrete rates; Class 2: the first is the clock's
};

struct AltSetting {
  StreamFormat format;
  UCHAR endpoint = 0x01;     // address; bit 7 set for an IN endpoint
  USHORT maxPacketSize = 0;  // 0: the highest rate's packet plus one sample
  UCHAR interval = 1;        // bInterval
  UCHAR feedbackEndpoint = 0;  // an IN address for explicit feedback, 0 for none
  UCHAR feedbackInterval = 1;
  WORD formatTag = 0x0001;  // Class 1 wFormatTag; Class 2 uses bmFormats bit 0 (PCM)
};

class DescriptorBuilder {
 public:
  // protocol: AUDIO_PROTOCOL_CLASS_1 or AUDIO_PROTOCOL_CLASS_2.
  DescriptorBuilder(UCHAR protocol, bool highSpeed);
  DescriptorBuilder& Device(USHORT vendor, USHORT product);
  // Adds a streaming interface: alternate setting 0 without endpoints, then one alternate setting per
  // entry, numbered from 1. Returns its interface number.
  UCHAR AddStreamingInterface(const std::vector<AltSetting>& alternates);

  std::vector<UCHAR> DeviceDescriptor() const;
  std::vector<UCHAR> Configuration() const;

  // Packets per 1 ms frame of an endpoint with this bInterval (high speed: 8, 4, 2 or 1).
  static ULONG PacketsPerFrame(bool highSpeed, UCHAR interval);

 private:
  void AppendAlternate(std::vector<UCHAR>& out, UCHAR interfaceNumber, UCHAR alternate, const AltSetting& alt) const;

  UCHAR m_Protocol;
  bool m_HighSpeed;
  USHORT m_Vendor = 0xE5C3;
  USHORT m_Product = 0x4C00;
  std::vector<std::vector<AltSetting>> m_Interfaces;
};

}  // namespace sim
