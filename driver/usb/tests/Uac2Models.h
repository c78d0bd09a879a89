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
constexpr ULONG kPrivateSwitch = sim::Control2(0x90);

inline std::vector<sim::RateRange> Rates(std::initializer_list<ULONG> rates) {
  std::vector<sim::RateRange> ranges;
  for (ULONG rate : rates) ranges.push_back({rate, rate, 0});
  return ranges;
}

// The built-in Class 2 headset's descriptors (sim::Class2Descriptors: clock 10; stream 1 -> feature
// unit 2 -> headphones 3; microphone 4 and line 5 -> extension unit 7 -> selector 6 -> feature unit
// 8 -> stream 9, one capture channel), with one render alternate setting; `statusEndpoints`: the
// status interrupt and bulk endpoints.
inline sim::DescriptorBuilder Headset(bool statusEndpoints = true) {
  return sim::Class2Descriptors({statusEndpoints, false});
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
