// Writes the seed corpus of the uac2_descriptors fuzz target: Class 2 descriptor sets made with the
// headset's descriptor builder, each as a fault count and its faults, then the bytes after its
// configuration header.
//   uac2_seeds <folder>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "headset/Descriptors.h"

namespace {

// Builds Class 2 audio topologies, well formed and malformed, and writes each as one file behind a
// short fault script. The topology functions return independent builders, and main pairs each with
// a script, so the same headset can appear both without faults and with them. In each file the
// script comes first and the configuration bytes follow, without their leading header. Terminals
// name a clock entity as well as their audio source, so the clock is part of the wiring by ID.
constexpr ULONG kConfigurationHeader = 9;
constexpr ULONG kMute = sim::Control2(AUDIO_FU_MUTE);
// A Class 2 control map gives each control two bits of a 32-bit word, so the single-bit masks of
// Class 1 cannot be used here.
constexpr ULONG kVolume = sim::Control2(AUDIO_FU_VOLUME);
constexpr ULONG kTone = sim::Control2(AUDIO_FU_BASS) | sim::Control2(AUDIO_FU_TREBLE);
constexpr USHORT kTerminalControls = sim::DescriptorBuilder::kConnectorControls | sim::DescriptorBuilder::kTypeControls;
// Clock entities share one ID space with units and terminals, so no other entity in these
// topologies may take 10.
constexpr UCHAR kClock = 10;

sim::DescriptorBuilder Builder() { return sim::DescriptorBuilder(AUDIO_PROTOCOL_CLASS_2, true); }

// Playback runs 1 to 2 to 3. Capture joins terminal 4 directly, and terminal 5 through extension
// unit 7, at selector 6, then goes on through unit 8 to terminal 9. Unit 2 has mute and tone on
// the master but volume on the two channels, while unit 8 has its volume on the master.
sim::DescriptorBuilder Headset() {
  auto b = Builder();
  b.ClockSource(kClock)
      .InputTerminal2(1, AUDIO_TERMINAL_USB_STREAMING, kClock)
      .FeatureUnit2(2, 1, {kMute | kTone, kVolume, kVolume})
      .OutputTerminal2(3, AUDIO_TERMINAL_HEADPHONES, 2, kClock, kTerminalControls)
      .InputTerminal2(4, AUDIO_TERMINAL_MICROPHONE, kClock, 1, sim::DescriptorBuilder::kConnectorControls)
      .InputTerminal2(5, AUDIO_TERMINAL_LINE_CONNECTOR, kClock)
      .ExtensionUnit2(7, {5})
      .SelectorUnit2(6, {4, 7})
      .FeatureUnit2(8, 6, {kMute | kVolume})
      .OutputTerminal2(9, AUDIO_TERMINAL_USB_STREAMING, 8, kClock)
      .StatusEndpoint(0x87, false)
      .BulkEndpoint(0x88);
  b.AddStreamingInterface({sim::LinkedAlternate(1, 0x01, 2, {48000})});
  b.AddStreamingInterface({sim::LinkedAlternate(9, 0x82, 2, {48000})});
  return b;
}

// One playback path, 1 to 6 to 2 to 3, whose mixer has a single source. The variety lies in the
// four alternate settings of its one streaming interface.
sim::DescriptorBuilder Formats() {
  auto b = Builder();
  b.ClockSource(kClock)
      .InputTerminal2(1, AUDIO_TERMINAL_USB_STREAMING, kClock, 8)
      .MixerUnit2(6, {1})
      .FeatureUnit2(2, 6, {kMute | kVolume})
      .OutputTerminal2(3, AUDIO_TERMINAL_SPEAKER, 2, kClock);
  auto raw = sim::LinkedAlternate(1, 0x01, 2, {48000});
  raw.formats = 0x80000000u;
  auto compressed = sim::LinkedAlternate(1, 0x01, 2, {48000});
  compressed.format.formatType = FORMAT_TYPE_III;
  // The meaning of the map depends on the format type, so bit 0 set here under Type III does not
  // mean PCM.
  compressed.formats = 0x1001;
  auto wide = sim::LinkedAlternate(1, 0x01, 8, {48000});
  wide.format.subframeBytes = 3;
  wide.format.bitResolution = 24;
  // 0x81 has the same endpoint number as the data endpoint 0x01. Bit 7, the direction, keeps the
  // two addresses apart.
  wide.feedbackEndpoint = 0x81;
  b.AddStreamingInterface({sim::LinkedAlternate(1, 0x01, 2, {48000}), raw, compressed, wide});
  return b;
}

// Terminals are joined without units, and an HID interface separates the playback and capture
// streaming interfaces.
sim::DescriptorBuilder Direct() {
  auto b = Builder();
  b.ClockSource(kClock)
      .InputTerminal2(1, AUDIO_TERMINAL_USB_STREAMING, kClock)
      .OutputTerminal2(3, AUDIO_TERMINAL_SPDIF, 1, kClock)
      .InputTerminal2(4, AUDIO_TERMINAL_HEADSET, kClock, 1)
      .OutputTerminal2(6, AUDIO_TERMINAL_USB_STREAMING, 4, kClock)
      .StatusEndpoint(0x87, false);
  b.AddStreamingInterface({sim::LinkedAlternate(1, 0x01, 2, {48000})});
  b.AddInterface(0x03, 0, 0, {{0x83, USB_ENDPOINT_TYPE_INTERRUPT, 8, 10}});
  b.AddStreamingInterface({sim::LinkedAlternate(6, 0x82, 1, {48000})});
  return b;
}

sim::DescriptorBuilder ClockSelector() {
  auto b = Builder();
  // Terminal 1 names 11 as its clock, so the clock source 10 is reached only through the selector.
  b.ClockSource(kClock).RefusedUnit2(AUDIO2_AC_CLOCK_SELECTOR, 11, {kClock}).InputTerminal2(1, AUDIO_TERMINAL_USB_STREAMING, 11);
  return b;
}

// A speaker whose one alternate setting is malformed: an AS_GENERAL cut short, a FORMAT_TYPE too
// short for the fields its AS_GENERAL's type reads, or one of another type.
sim::DescriptorBuilder MalformedSpeaker(UCHAR generalLength, std::vector<UCHAR> formatType) {
  auto b = Builder();
  b.ClockSource(kClock)
      .InputTerminal2(1, AUDIO_TERMINAL_USB_STREAMING, kClock)
      .OutputTerminal2(3, AUDIO_TERMINAL_SPEAKER, 1, kClock);
  auto alt = sim::LinkedAlternate(1, 0x01, 2, {48000});
  // Each call in main bends one of these two fields and passes 0 or an empty list for the other. A
  // length of 10 cuts into the 16 bytes that a Class 2 AS_GENERAL has.
  alt.generalLength = generalLength;
  alt.rawFormatType = std::move(formatType);
  b.AddStreamingInterface({alt});
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: uac2_seeds <folder>\n");
    return 2;
  }
  // Fault scripts: none; a stalled RANGE, a cut-short CUR and a replaced MEM answer.
  const std::vector<UCHAR> none = {0};
  // The leading 3 is the fault count, and the nine bytes after it make three bytes per fault.
  const std::vector<UCHAR> faults = {3, 0, 1, 0, 1, 0, 3, 2, 2, 200};
  const std::pair<const char*, std::pair<std::vector<UCHAR>, sim::DescriptorBuilder>> seeds[] = {
      {"headset", {none, Headset()}},         {"headset_faults", {faults, Headset()}},
      {"formats", {none, Formats()}},         {"direct_paths", {none, Direct()}},
      {"clock_selector", {none, ClockSelector()}},
      {"truncated_general", {none, MalformedSpeaker(10, {})}},
      {"short_format_type", {none, MalformedSpeaker(0, {4, CS_INTERFACE, AS_FORMAT_TYPE, 2})}},
      {"format_type_mismatch", {none, MalformedSpeaker(0, {6, CS_INTERFACE, AS_FORMAT_TYPE, FORMAT_TYPE_III, 2, 16})}},
  };
  for (const auto& [name, seed] : seeds) {
    const std::vector<UCHAR> configuration = seed.second.Configuration();
    std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
    // The script goes first because its count tells a reader where the descriptors begin: after 1
    // byte for the empty script, after 10 for the other.
    out.write(reinterpret_cast<const char*>(seed.first.data()), static_cast<std::streamsize>(seed.first.size()));
    out.write(reinterpret_cast<const char*>(configuration.data() + kConfigurationHeader),
              static_cast<std::streamsize>(configuration.size() - kConfigurationHeader));
    if (!out) return 1;
  }
  return 0;
}
