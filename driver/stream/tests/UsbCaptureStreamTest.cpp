// The capture streams on the simulated headset: the capture ring, silence for empty packets, packet
// sizes from the endpoint, and the Class 2 hand-over of every request's bytes.

#include <gtest/gtest.h>

#include "FakeClock.h"
#include "UsbRigModels.h"
#include "stream/Usb2CaptureStream.h"
#include "stream/UsbCaptureStream.h"

namespace {

using models::kCaptureEndpoint;
using models::MakeRig;
using models::Pcm;
using sim::Headset;
using streamrig::Client;
using streamrig::Stepping;

// What a capture client receives: the captured samples in order and the notifications per request.
struct Captured {
  std::vector<SHORT> samples;
  std::vector<std::vector<ULONG>> requests;  // per advance: the command sequence since the last one
  std::vector<ULONG> current;
  std::vector<std::pair<ULONG_PTR, ULONG_PTR>> advances;  // {bytes, last piece}
};

// The hook writes into captured by reference, so captured has to live until the client is closed.
// An advance ends a request: it moves the commands gathered since the last one into requests,
// which keeps requests[i] and advances[i] about the same request.
void Collect(Client& client, Captured& captured) {
  client.SetOnNotify([&captured](const EngineNotification& n) {
    if (n.command == EngineCommandCapture) {
      const auto* data = reinterpret_cast<const SHORT*>(n.value2);
      // value3 is a length in bytes, so 8 bytes are four samples, or two stereo frames.
      captured.samples.insert(captured.samples.end(), data, data + n.value3 / sizeof(SHORT));
      captured.current.push_back(EngineCommandCapture);
    } else if (n.command == EngineCommandAdvance) {
      captured.advances.push_back({n.value2, n.value3});
      captured.requests.push_back(captured.current);
      captured.current.clear();
    }
  });
}

class CaptureStream : public models::ManualClockTest {};

TEST_F(CaptureStream, TheRingWrapsIntoTwoPiecesAndTheCapturedPatternArrivesWhole) {
  // Requests of 3 ms do not divide the 40 ms ring, so some requests' data cross its end.
  auto rig = MakeRig<CUsbCaptureStream>(false, 1, 2, {44100});
  Client client(rig->stream, 3, Pcm(2, 44100), 3, 1);
  Captured captured;
  Collect(client, captured);
  ULONG frame = 0;
  ASSERT_EQ(client.Open(&frame), STATUS_SUCCESS);
  // Three requests of 3 ms would hold only 9 frames; four hold 12.
  EXPECT_EQ(client.record->requestsInFlight, 4u) << "raised so that 10 frames are in flight";
  // 44100 frames a second at 4 bytes each is 176400 bytes, and 40 ms of that is 7056.
  EXPECT_EQ(rig->stream->CaptureRingBytes(), 7056u) << "40 ms";
  ASSERT_EQ(client.Start(frame + 2), STATUS_SUCCESS);
  Headset::RunFrames(200);
  EXPECT_EQ(Stepping(rig->stream, [&] { return client.Stop(); }), STATUS_SUCCESS);
  EXPECT_EQ(client.Close(), STATUS_SUCCESS);

  bool wrapped = false;
  for (size_t i = 0; i < captured.requests.size(); ++i) {
    // Two capture commands before one advance mean that the request's data were handed over in two
    // pieces.
    if (captured.requests[i].size() != 2) continue;
    wrapped = true;
    EXPECT_NE(captured.advances[i].first, captured.advances[i].second) << "the total, then the last piece";
  }
  EXPECT_TRUE(wrapped);
  // The integer division gives 44 frames per ms, so this asks for more than 13200 samples, 150 of
  // the 200 ms run; the rest allows for the start lead and the stop.
  ASSERT_GT(captured.samples.size(), 44100u / 1000 * 150 * 2);
  for (size_t i = 0; i < captured.samples.size(); ++i) {
    const ULONGLONG frameIndex = i / 2;
    // Sample i belongs to frame i / 2 and channel i % 2, so a lost or repeated piece at the wrap
    // shifts the pattern and fails from there on.
    ASSERT_EQ(static_cast<USHORT>(captured.samples[i]), static_cast<USHORT>(Headset::PatternSample(frameIndex, i % 2)))
        << "sample " << i;
  }
}

TEST_F(CaptureStream, AnEmptyGoodPacketBecomesOnePacketOfSilence) {
  auto rig = MakeRig<CUsbCaptureStream>(false, 1, 2, {48000});
  Client client(rig->stream, 3, Pcm(2, 48000), 5, 2);
  Captured captured;
  Collect(client, captured);
  ULONG frame = 0;
  ASSERT_EQ(client.Open(&frame), STATUS_SUCCESS);
  // Set before the start, so that the very first packet is the empty one.
  rig->headset->SendEmptyInPackets(kCaptureEndpoint, 1);
  ASSERT_EQ(client.Start(frame + 2), STATUS_SUCCESS);
  Headset::RunFrames(20);
  EXPECT_EQ(Stepping(rig->stream, [&] { return client.Stop(); }), STATUS_SUCCESS);
  EXPECT_EQ(client.Close(), STATUS_SUCCESS);
  ASSERT_GT(captured.samples.size(), 49u * 2 + 2);
  for (size_t i = 0; i < 49 * 2; ++i) ASSERT_EQ(captured.samples[i], 0) << i;
  // Sample 98 is the first after 49 stereo frames. It is the pattern's frame 0, so the device's
  // count did not move for the empty packet.
  EXPECT_EQ(static_cast<USHORT>(captured.samples[98]), static_cast<USHORT>(Headset::PatternSample(0, 0)))
      << "49 frames of silence (one more than the packet's 48), then the device's data";
}

TEST_F(CaptureStream, SilenceAtHighSpeedFillsOnePacketSlotAndNoMore) {
  // 48 kHz at bInterval 1: eight packets a frame of at most 7 samples (28 bytes).
  auto rig = MakeRig<CUsbCaptureStream>(true, 1, 2, {48000});
  Client client(rig->stream, 3, Pcm(2, 48000), 5, 2);
  Captured captured;
  Collect(client, captured);
  ULONG frame = 0;
  ASSERT_EQ(client.Open(&frame), STATUS_SUCCESS);
  // 48000 / 8000 gives 6 frames a packet, and the slot has one more.
  EXPECT_EQ(rig->stream->SamplesPerPacket(), 7u);
  rig->headset->SendEmptyInPackets(kCaptureEndpoint, 40);  // one whole request
  ASSERT_EQ(client.Start(frame + 2), STATUS_SUCCESS);
  Headset::RunFrames(12);
  EXPECT_EQ(Stepping(rig->stream, [&] { return client.Stop(); }), STATUS_SUCCESS);
  EXPECT_EQ(client.Close(), STATUS_SUCCESS);
  ASSERT_FALSE(captured.advances.empty());
  EXPECT_EQ(captured.advances[0].first, 40u * 28) << "40 packets of 7 frames of silence";
}

TEST_F(CaptureStream, OnlyTheSizeBitsOfTheEndpointsMaximumPacketCount) {
  struct Case {
    USHORT field;
    ULONG samples;
  };
  // Reserved bits 13-15 are ignored; bits 11-12 add transactions per microframe at high speed.
  for (const Case& c : {Case{0xE01C, 7}, Case{0x081C, 14}}) {
    auto rig = MakeRig<CUsbCaptureStream>(true, 1, 2, {48000}, 1, AUDIO_PROTOCOL_CLASS_1, c.field);
    Client client(rig->stream, 3, Pcm(2, 48000), 5, 2);
    ASSERT_EQ(client.Open(), STATUS_SUCCESS) << std::hex << c.field;
    EXPECT_EQ(rig->stream->SamplesPerPacket(), c.samples) << std::hex << c.field;
    // 4 bytes a frame, 5 ms, 8 packets a ms: 1120 bytes for 7 samples and 2240 for 14.
    EXPECT_EQ(rig->stream->RequestBufferBytes(), 4u * 5 * 8 * c.samples);
    EXPECT_EQ(client.Close(), STATUS_SUCCESS);
  }
}

TEST_F(CaptureStream, Class2SetsItsClockAndHandsOnEveryRequestsBytesAtOnce) {
  constexpr ULONG kClockId = 10;
  sim::DescriptorBuilder builder(AUDIO_PROTOCOL_CLASS_2, false);
  builder.AddStreamingInterface({models::Alternate(kCaptureEndpoint, 2, {44100})});
  auto rig = std::make_unique<streamrig::Rig<CUsb2CaptureStream>>(builder, false, 1, models::kStreamingInterface,
                                                                   std::vector<streamrig::FormatEntry>{{Pcm(2, 44100), 1}},
                                                                   kClockId);
  Client client(rig->stream, 3, Pcm(2, 44100), 5, 2);
  Captured captured;
  Collect(client, captured);
  // Class 2 sends the endpoint no rate request, so the simulated device is told its rate by hand.
  rig->headset->SetDeviceRate(kCaptureEndpoint, 44100);
  EXPECT_EQ(client.Open(), STATUS_UNSUCCESSFUL) << "no clock source entity on the device";
  // A failed open leaves the stream closed, which lets the same client try again below.
  EXPECT_EQ(rig->stream->StreamState(), CUsbStreamEngine::kStateClosed);

  FakeClock* clock = FakeClock::Create(kClockId);
  rig->adapter->AddEntity(clock);
  clock->refuse = STATUS_UNSUCCESSFUL;
  EXPECT_EQ(client.Open(), STATUS_UNSUCCESSFUL) << "the clock refuses the rate";
  clock->refuse = STATUS_SUCCESS;
  ULONG frame = 0;
  ASSERT_EQ(client.Open(&frame), STATUS_SUCCESS);
  // One entry: the refused attempt left none.
  EXPECT_EQ(clock->rates, std::vector<ULONG>{44100});
  EXPECT_TRUE(rig->headset->ControlRequests().empty()) << "no endpoint rate request";
  ASSERT_EQ(client.Start(frame + 2), STATUS_SUCCESS);
  Headset::RunFrames(60);
  EXPECT_EQ(Stepping(rig->stream, [&] { return client.Stop(); }), STATUS_SUCCESS);
  EXPECT_EQ(client.Close(), STATUS_SUCCESS);
  ASSERT_GE(captured.advances.size(), 10u);
  // 5 ms at 44.1 kHz is 220.5 frames, so requests carry 220 or 221 frames, 880 or 884 bytes.
  for (const auto& advance : captured.advances) EXPECT_TRUE(advance.first == 880 || advance.first == 884);
  for (size_t i = 0; i < captured.samples.size(); ++i)
    ASSERT_EQ(static_cast<USHORT>(captured.samples[i]), static_cast<USHORT>(Headset::PatternSample(i / 2, i % 2)));
  clock->Release();
}

}  // namespace
