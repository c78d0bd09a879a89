#pragma once
// Headset models and formats the USB stream tests share.

#include <gtest/gtest.h>

#include "StreamRig.h"

namespace models {

constexpr UCHAR kRenderEndpoint = 0x01;
constexpr UCHAR kCaptureEndpoint = 0x82;
constexpr UCHAR kFeedbackEndpoint = 0x83;
constexpr ULONG kStreamingInterface = 1;

inline WAVEFORMATEXTENSIBLE Pcm(WORD channels, DWORD rate, WORD bits = 16) {
  const DWORD mask = channels == 8 ? KSAUDIO_SPEAKER_7POINT1_SURROUND : channels == 2 ? KSAUDIO_SPEAKER_STEREO : 0;
  return MakeWaveFormat(WAVE_FORMAT_PCM, channels, rate, bits, bits, mask);
}

inline sim::AltSetting Alternate(UCHAR endpoint, WORD channels, std::vector<ULONG> rates, UCHAR interval = 1) {
  sim::AltSetting alt;
  alt.endpoint = endpoint;
  alt.format.channels = static_cast<UCHAR>(channels);
  alt.format.rates = std::move(rates);
  alt.interval = interval;
  return alt;
}

// One streaming interface with one alternate setting of the given rates; the engine offers a format
// per rate on alternate setting 1.
template <typename Stream>
std::unique_ptr<streamrig::Rig<Stream>> MakeRig(bool highSpeed, ULONG isCapture, WORD channels,
                                               std::vector<ULONG> rates, UCHAR interval = 1,
                                               UCHAR protocol = AUDIO_PROTOCOL_CLASS_1,
                                               USHORT maxPacketSize = 0, UCHAR feedbackEndpoint = 0) {
  sim::DescriptorBuilder builder(protocol, highSpeed);
  sim::AltSetting alt = Alternate(isCapture ? kCaptureEndpoint : kRenderEndpoint, channels, rates, interval);
  alt.maxPacketSize = maxPacketSize;
  alt.feedbackEndpoint = feedbackEndpoint;
  alt.feedbackInterval = highSpeed ? 4 : 1;
  builder.AddStreamingInterface({alt});
  std::vector<streamrig::FormatEntry> formats;
  for (ULONG rate : rates) formats.push_back({Pcm(channels, rate), 1});
  return std::make_unique<streamrig::Rig<Stream>>(builder, highSpeed, isCapture, kStreamingInterface, formats);
}

// Every test of the streams runs the frame clock by hand.
class ManualClockTest : public testing::Test {
 protected:
  void SetUp() override { kclock::SetMode(kclock::Mode::Manual); }
};

}  // namespace models
