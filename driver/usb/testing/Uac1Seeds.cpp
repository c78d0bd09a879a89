// Writes the seed corpus of the uac1_descriptors fuzz target: Class 1 descriptor sets made with the
// headset's descriptor builder, each as the bytes after its configuration header.
//   uac1_seeds <folder>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "headset/Descriptors.h"

namespace {

// Builds several small Class 1 audio topologies and writes each as one binary file named after its
// case. Each topology function fills a fresh builder by value, so the cases share no state.
// Entities are wired by ID: a unit or output terminal names its sources, and the first argument of
// LinkedAlternate repeats the ID of a USB streaming terminal. main asks each builder for its
// configuration bytes and drops the leading header before writing.
constexpr USHORT kMute = 1u << 0;
constexpr USHORT kVolume = 1u << 1;
constexpr USHORT kTone = (1u << 2) | (1u << 3) | (1u << 4);
// Bits 6 and 9 are automatic gain and loudness in the Class 1 control map. Bit 9 lies outside the
// first byte, so a map that holds it needs two bytes.
constexpr USHORT kSwitches = (1u << 6) | (1u << 9);
constexpr ULONG kConfigurationHeader = 9;

sim::DescriptorBuilder Builder() { return sim::DescriptorBuilder(AUDIO_PROTOCOL_CLASS_1, false); }

// Playback runs 1 to 2 to 3 and capture runs 4 to 5 to 6. The first control map of a feature unit
// belongs to the master channel, so unit 2 has a master and two channels while unit 5 has a master
// alone.
sim::DescriptorBuilder StereoHeadset() {
  auto b = Builder();
  b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING)
      .FeatureUnit(2, 1, {kMute | kVolume, kVolume, kVolume})
      .OutputTerminal(3, AUDIO_TERMINAL_HEADPHONES, 2)
      .InputTerminal(4, AUDIO_TERMINAL_MICROPHONE, 1)
      .FeatureUnit(5, 4, {kMute | kVolume})
      .OutputTerminal(6, AUDIO_TERMINAL_USB_STREAMING, 5)
      .StatusEndpoint(0x87);
  b.AddStreamingInterface({sim::LinkedAlternate(1, 0x01, 2, {44100, 48000})});
  b.AddStreamingInterface({sim::LinkedAlternate(6, 0x82, 1, {16000, 48000})});
  return b;
}

// Terminal 7 feeds both mixer 8 on the playback side and selector 10 on the capture side, so the
// two paths share an entity. The map of unit 2 is 0x01 | 0x02 | 0x1C | 0x240 = 0x25F.
sim::DescriptorBuilder MixerAndSelector() {
  auto b = Builder();
  b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING)
      .InputTerminal(7, AUDIO_TERMINAL_ANALOG_CONNECTOR)
      .MixerUnit(8, {1, 7})
      .FeatureUnit(2, 8, {kMute | kVolume | kTone | kSwitches}, 2)
      .OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 2)
      .InputTerminal(4, AUDIO_TERMINAL_MICROPHONE, 1)
      .InputTerminal(9, AUDIO_TERMINAL_LINE_CONNECTOR, 2)
      .SelectorUnit(10, {4, 9, 7})
      .OutputTerminal(6, AUDIO_TERMINAL_USB_STREAMING, 10)
      .StatusEndpoint(0x87, false);
  b.AddStreamingInterface({sim::LinkedAlternate(1, 0x01, 2, {48000})});
  b.AddStreamingInterface({sim::LinkedAlternate(6, 0x82, 2, {48000})});
  return b;
}

// Unit 2 carries nine maps, the master and one for each of the eight channels.
sim::DescriptorBuilder EightChannels() {
  auto b = Builder();
  b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING, 8)
      .FeatureUnit(2, 1, {kMute | kVolume, kVolume, kVolume, kVolume, kVolume, kVolume, kVolume, kVolume, kVolume})
      .OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 2);
  auto wide = sim::LinkedAlternate(1, 0x01, 8, {48000, 96000});
  wide.format.subframeBytes = 3;
  wide.format.bitResolution = 24;
  auto range = sim::LinkedAlternate(1, 0x01, 2, {32000, 96000});
  // With continuous rates the two numbers are the lower and upper bound of a range, 32000 to
  // 96000, and not a list of two rates.
  range.format.continuousRates = true;
  b.AddStreamingInterface({sim::LinkedAlternate(1, 0x01, 8, {48000}), wide, range});
  return b;
}

// Both paths join terminal to terminal with no unit between them, 1 to 3 and 4 to 6.
sim::DescriptorBuilder CompressedAndDirect() {
  auto b = Builder();
  b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING)
      .OutputTerminal(3, AUDIO_TERMINAL_SPDIF, 1)
      .InputTerminal(4, AUDIO_TERMINAL_HEADSET, 1)
      .OutputTerminal(6, AUDIO_TERMINAL_USB_STREAMING, 4);
  auto ac3 = sim::LinkedAlternate(1, 0x01, 2, {48000});
  ac3.format.formatType = FORMAT_TYPE_III;
  ac3.formatTag = AUDIO_FORMAT_IEC1937_AC3;
  b.AddStreamingInterface({sim::LinkedAlternate(1, 0x01, 2, {48000}), ac3});
  // The HID interface sits between the two streaming interfaces, so reaching the capture side
  // means stepping over an interface of another class.
  b.AddInterface(0x03, 0, 0, {{0x83, USB_ENDPOINT_TYPE_INTERRUPT, 8, 10}});
  b.AddStreamingInterface({sim::LinkedAlternate(6, 0x82, 1, {8000, 16000})});
  b.AddInterface(0xFF, 0, 0);
  return b;
}

// Output terminal 3 names unit 2, and unit 2 names terminal 1, before either has been described. A
// source ID can thus be resolved only once the later descriptors have been read.
sim::DescriptorBuilder ForwardReferences() {
  auto b = Builder();
  b.OutputTerminal(3, AUDIO_TERMINAL_HEADPHONES, 2).FeatureUnit(2, 1, {kMute}).InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING);
  b.AddStreamingInterface({sim::LinkedAlternate(1, 0x01, 2, {48000})});
  return b;
}

// No streaming interface is added, so terminal 1 has no alternate setting linked to it.
sim::DescriptorBuilder ExtensionUnit() {
  auto b = Builder();
  b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING).ExtensionUnit(2, {1}).OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 2);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: uac1_seeds <folder>\n");
    return 2;
  }
  const std::pair<const char*, sim::DescriptorBuilder> seeds[] = {
      {"stereo_headset", StereoHeadset()},   {"mixer_and_selector", MixerAndSelector()},
      {"eight_channels", EightChannels()},   {"compressed_and_direct", CompressedAndDirect()},
      {"forward_references", ForwardReferences()}, {"extension_unit", ExtensionUnit()},
  };
  for (const auto& [name, builder] : seeds) {
    const std::vector<UCHAR> configuration = builder.Configuration();
    std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(configuration.data() + kConfigurationHeader),
              static_cast<std::streamsize>(configuration.size() - kConfigurationHeader));
    // A folder that does not exist makes the open fail, and the stream stays failed through the
    // write, so this one check covers both. Files written before the failure remain.
    if (!out) return 1;
  }
  return 0;
}
