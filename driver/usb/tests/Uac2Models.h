#pragma once
// Headset models the Class 2 device tests share, made with the descriptor builder.

#include <gtest/gtest.h>

#include "Uac1Models.h"
#include "Uac2Rig.h"

namespace uac2 {

using uac1::Formats;
using uac1::ManualClockTest;
using uac1::NodeSpec;
using uac1::Path;
using uac1::Sources;

constexpr UCHAR kRenderEndpoint = 0x01;
constexpr UCHAR kCaptureEndpoint = 0x82;
constexpr UCHAR kStatusEndpoint = 0x87;
constexpr UCHAR kBulkEndpoint = 0x88;
constexpr UCHAR kClock = 10;
constexpr ULONG kDetectingJack = 0x12015000;  // a red jack with presence detection

constexpr ULONG kMute = sim::Control2(AUDIO_FU_MUTE);
constexpr ULONG kVolume = sim::Control2(AUDIO_FU_VOLUME);
constexpr ULONG kBass = sim::Control2(AUDIO_FU_BASS);
constexpr ULONG kPrivateSwitch = sim::Control2(0x90);
constexpr USHORT kTerminalControls = sim::DescriptorBuilder::kConnectorControls | sim::DescriptorBuilder::kTypeControls;

inline std::vector<sim::RateRange> Rates(std::initializer_list<ULONG> rates) {
  std::vector<sim::RateRange> ranges;
  for (ULONG rate : rates) ranges.push_back({rate, rate, 0});
  return ranges;
}

// The Class 2 headset: clock 10 (44.1, 48 and 96 kHz); stream (1) -> feature unit 2 (mute and bass on
// the master, volume on channels 1 and 2, the vendor switch 0x90 in its vendor map) -> headphones 3
// (connector and type controls; headphones or speaker); microphone 4 (jacks) and line input 5 ->
// extension unit 7 -> selector 6 -> feature unit 8 (mute, volume) -> stream (9). Render on interface
// 1, capture on interface 2; status interrupt and bulk endpoints.
inline sim::DescriptorBuilder Headset(bool statusEndpoints = true) {
  sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_2, true);
  b.ClockSource(kClock)
      .InputTerminal2(1, AUDIO_TERMINAL_USB_STREAMING, kClock)
      .FeatureUnit2(2, 1, {kMute | kBass, kVolume, kVolume})
      .OutputTerminal2(3, AUDIO_TERMINAL_HEADPHONES, 2, kClock, kTerminalControls)
      .InputTerminal2(4, AUDIO_TERMINAL_MICROPHONE, kClock, 1, sim::DescriptorBuilder::kConnectorControls)
      .InputTerminal2(5, AUDIO_TERMINAL_LINE_CONNECTOR, kClock)
      .ExtensionUnit2(7, {5})
      .SelectorUnit2(6, {4, 7})
      .FeatureUnit2(8, 6, {kMute | kVolume})
      .OutputTerminal2(9, AUDIO_TERMINAL_USB_STREAMING, 8, kClock);
  if (statusEndpoints) b.StatusEndpoint(kStatusEndpoint, false).BulkEndpoint(kBulkEndpoint);
  b.AddStreamingInterface({sim::LinkedAlternate(1, kRenderEndpoint, 2, {48000})});
  b.AddStreamingInterface({sim::LinkedAlternate(9, kCaptureEndpoint, 2, {48000})});
  return b;
}

// What the headset reports besides its descriptors: the clock's rates, the output types, the
// microphone's jack, the vendor map.
inline void Prepare(sim::Headset& h) {
  h.SetClockRanges(kClock, Rates({44100, 48000, 96000}));
  h.SetOutputTypes(3, {AUDIO_TERMINAL_HEADPHONES, AUDIO_TERMINAL_SPEAKER}, AUDIO_TERMINAL_HEADPHONES);
  h.SetJacks(4, {{0x4, kDetectingJack}});
  h.SetVendorMap(2, {kPrivateSwitch});
}

inline std::vector<NodeSpec> Graph(const Uac1Rig& rig) { return uac1::Graph(rig); }

}  // namespace uac2
