// The stream classes beyond Class 1: the Class 2 render stream with explicit feedback, the family-A
// render stream and the variant D render stream, on the simulated headset.

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>

#include "FakeClock.h"
#include "UsbRigModels.h"
#include "stream/RM7184Render.h"
#include "stream/Usb2RenderStream.h"
#include "stream/UsbRenderStreamA.h"

namespace {

using models::kFeedbackEndpoint;
using models::kRenderEndpoint;
using models::kStreamingInterface;
using models::Pcm;
using sim::Headset;
using streamrig::Client;
using streamrig::FormatEntry;
using streamrig::Stepping;
using streamrig::StepUntil;

constexpr ULONG kClockId = 9;

// ---- Class 2 render with feedback -------------------------------------------------------------------

class Class2Render : public models::ManualClockTest {
 protected:
  void Make(bool highSpeed, DWORD rate, ULONG framesPerRequest = 5) {
    sim::DescriptorBuilder builder(AUDIO_PROTOCOL_CLASS_2, highSpeed);
    sim::AltSetting alt = models::Alternate(kRenderEndpoint, 2, {rate});
    alt.feedbackEndpoint = kFeedbackEndpoint;
    alt.feedbackInterval = highSpeed ? 4 : 1;
    builder.AddStreamingInterface({alt});
    rig = std::make_unique<streamrig::Rig<CUsb2RenderStream>>(
        builder, highSpeed, 0, kStreamingInterface, std::vector<FormatEntry>{{Pcm(2, rate), 1}}, kClockId);
    clock = FakeClock::Create(kClockId);
    rig->adapter->AddEntity(clock);
    client = std::make_unique<Client>(rig->stream, 3, Pcm(2, rate), framesPerRequest, 3);
  }
  void Start() {
    ULONG frame = 0;
    ASSERT_EQ(client->Open(&frame), STATUS_SUCCESS);
    ASSERT_EQ(client->Start(frame + 2), STATUS_SUCCESS);
  }
  void TearDown() override {
    if (client && client->record != nullptr && client->record->active) Stepping(rig->stream, [&] { return client->Stop(); });
    if (client) client->Close();
    client.reset();
    if (clock != nullptr) clock->Release();
    clock = nullptr;
    rig.reset();
  }
  LONG MeasuredAfter(ULONG feedbackValue) {
    rig->headset->SetFeedbackValue(kFeedbackEndpoint, feedbackValue);
    Headset::RunFrames(20);
    return rig->stream->MeasuredRate();
  }

  std::unique_ptr<streamrig::Rig<CUsb2RenderStream>> rig;
  FakeClock* clock = nullptr;
  std::unique_ptr<Client> client;
};

TEST_F(Class2Render, FeedbackValuesGiveTheMeasuredRate) {
  struct Case {
    bool highSpeed;
    DWORD nominal;
    ULONG value;
    LONG measured;
    const char* what;
  };
  const Case cases[] = {
      {false, 44100, 0x0B0666, 44099, "full speed 10.14"},
      {false, 44100, 0x0B0640, 44100, "a value with its low bits lost is corrected"},
      {true, 48000, 0x00060000, 48000, "high speed 16.16: 6.0 samples per microframe"},
      {true, 48000, 0x00078000, 48000, "60 kHz is out of reach of 48 kHz: ignored"},
      {true, 48000, 0x00060334, 48200, "averaging exactly 48100 (500 / 5 above): the difference doubled"},
      {true, 48000, 0x00060333, 48099, "48099 stays"},
  };
  for (const Case& c : cases) {
    Make(c.highSpeed, c.nominal);
    Start();
    EXPECT_EQ(clock->rates, std::vector<ULONG>{c.nominal});
    EXPECT_EQ(MeasuredAfter(c.value), c.measured) << c.what;
    TearDown();
  }
}

// Every value of the correction table, at the speed it belongs to: three rates around each nominal
// rate, each brought back to whole hundreds of hertz.
TEST_F(Class2Render, EveryCorrectedFeedbackValueGivesItsExactRate) {
  struct Case {
    bool highSpeed;
    DWORD nominal;
    ULONG reported;  // as 16.16; full speed sends it as 10.14
    LONG measured;
  };
  const Case cases[] = {
      {false, 44100, 2857216, 43600},  {false, 44100, 2889984, 44100},  {false, 44100, 2922752, 44600},
      {false, 88200, 5747456, 87700},  {false, 88200, 5780224, 88200},  {false, 88200, 5812992, 88700},
      {false, 176400, 11527680, 175900}, {false, 176400, 11560448, 176400}, {false, 176400, 11593216, 176900},
      {true, 44100, 357248, 43600},    {true, 44100, 361344, 44100},    {true, 44100, 365440, 44600},
      {true, 88200, 718400, 87700},    {true, 88200, 722496, 88200},    {true, 88200, 726592, 88700},
      {true, 176400, 1440864, 175900}, {true, 176400, 1444960, 176400}, {true, 176400, 1449056, 176900},
  };
  for (const Case& c : cases) {
    Make(c.highSpeed, c.nominal);
    Start();
    EXPECT_EQ(MeasuredAfter(c.highSpeed ? c.reported : c.reported >> 2), c.measured)
        << (c.highSpeed ? "high" : "full") << " speed, " << c.reported;
    TearDown();
  }
}

TEST_F(Class2Render, PacketsFollowTheMeasuredRateButNeverOutgrowTheirBuffer) {
  Make(false, 44100);
  Start();
  // The device runs 1000 Hz fast: more than the one spare sample per packet the buffers hold.
  rig->headset->SetDeviceRate(kRenderEndpoint, 45100);
  Headset::RunFrames(30);
  EXPECT_EQ(rig->stream->MeasuredRate(), 45099);
  rig->headset->ClearRecords();
  Headset::RunFrames(100);
  const auto packets = rig->headset->OutPackets(kRenderEndpoint);
  ASSERT_GE(packets.size(), 90u);
  for (const auto& p : packets) EXPECT_EQ(p.length, 45u * 4) << "as many as the buffer holds";
  EXPECT_FALSE(kdbg::Contains("Error_ErrorOccur")) << "the device took every packet";

  // Slower than nominal: packets one sample short from time to time.
  rig->headset->SetDeviceRate(kRenderEndpoint, 43700);
  Headset::RunFrames(30);
  rig->headset->ClearRecords();
  Headset::RunFrames(100);
  ULONG shortPackets = 0;
  for (const auto& p : rig->headset->OutPackets(kRenderEndpoint)) shortPackets += p.length == 43 * 4 ? 1 : 0;
  EXPECT_GT(shortPackets, 0u);
}

TEST_F(Class2Render, AFailedTransferResetsThePipesAndGoesOnWithoutANewSelectionOrFormatNotice) {
  Make(true, 48000);
  Start();
  Headset::RunFrames(20);
  client->ClearEvents();
  const size_t controls = rig->headset->ControlRequests().size();
  rig->headset->FailTransfers(kRenderEndpoint, 1, STATUS_UNSUCCESSFUL, USBD_STATUS_DEV_NOT_RESPONDING);
  const ULONGLONG completed = rig->headset->CompletedTransfers(kRenderEndpoint);
  ASSERT_TRUE(StepUntil([&] { return rig->headset->CompletedTransfers(kRenderEndpoint) > completed + 6; }, 10000));
  for (const auto& e : client->Events()) EXPECT_NE(e.command, ULONG{EngineCommandFormat});
  EXPECT_EQ(rig->headset->SelectedAlternate(kStreamingInterface), 1);
  EXPECT_EQ(rig->headset->ControlRequests().size(), controls);
  EXPECT_TRUE(kdbg::Contains("Error_ErrorOccur, m_StreamState = 2"));
}

TEST_F(Class2Render, OnlyAlternateSettingsTheDeviceMarksValidAreOffered) {
  Make(false, 48000);
  EXPECT_TRUE(rig->stream->IsAlternateSettingValid(0, 48000));
  EXPECT_TRUE(rig->stream->IsAlternateSettingValid(1, 48000));
  rig->headset->SetValidAlternates(kStreamingInterface, 0x01);
  EXPECT_FALSE(rig->stream->IsAlternateSettingValid(1, 48000));
  EXPECT_FALSE(rig->stream->IsAlternateSettingValid(9, 48000)) << "beyond the one bitmap byte the device sends";
}

// ---- family A ----------------------------------------------------------------------------------------

// A family-A device's register writes, and the engine's endpoint type as its path would report it.
class RecordingRegisters : public IChipRegisters {
 public:
  NTSTATUS WriteRegister(ULONG index, USHORT value, USHORT mask) override {
    writes.push_back({index, value, mask});
    return STATUS_SUCCESS;
  }
  struct Write {
    ULONG index;
    USHORT value;
    USHORT mask;
    bool operator==(const Write&) const = default;
  };
  std::vector<Write> writes;
};

class StreamAOnEndpoint : public CUsbRenderStreamA {
 public:
  using CUsbRenderStreamA::CUsbRenderStreamA;
  ULONG GetEndpointType() override { return endpointType; }
  void UseRegisters(IChipRegisters* device) { m_Device = device; }
  ULONG endpointType = 0;
};

class FamilyA : public models::ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    sim::DescriptorBuilder builder(AUDIO_PROTOCOL_CLASS_1, false);
    builder.AddStreamingInterface({models::Alternate(kRenderEndpoint, 2, {44100}), models::Alternate(kRenderEndpoint, 2, {48000}),
                                   models::Alternate(kRenderEndpoint, 2, {48000}), models::Alternate(kRenderEndpoint, 2, {48000}),
                                   models::Alternate(kRenderEndpoint, 2, {96000})});
    rig = std::make_unique<streamrig::Rig<StreamAOnEndpoint>>(builder, false, 0, kStreamingInterface,
                                                              std::vector<FormatEntry>{{Pcm(2, 44100), 1}, {Pcm(2, 48000), 2}});
    rig->stream->UseRegisters(&registers);
  }
  void TearDown() override { rig.reset(); }

  std::vector<std::pair<WORD, DWORD>> Formats() {
    std::vector<std::pair<WORD, DWORD>> formats;
    WAVEFORMATEXTENSIBLE f;
    for (ULONG i = 0; NT_SUCCESS(rig->stream->GetFormat(i, &f)); ++i)
      formats.push_back({WaveFormatKind(f.Format), f.Format.nSamplesPerSec});
    return formats;
  }

  RecordingRegisters registers;
  std::unique_ptr<streamrig::Rig<StreamAOnEndpoint>> rig;
};

TEST_F(FamilyA, TheFormatsFollowTheEndpointTypeTheNameIsSetFor) {
  using F = std::vector<std::pair<WORD, DWORD>>;
  const F base = {{WAVE_FORMAT_PCM, 44100}, {WAVE_FORMAT_PCM, 48000}};
  struct Case {
    ULONG endpointType;
    F formats;
  };
  const Case cases[] = {
      {3, {{WAVE_FORMAT_PCM, 44100}, {WAVE_FORMAT_PCM, 48000}, {WAVE_FORMAT_DOLBY_AC3_SPDIF, 44100},
           {WAVE_FORMAT_DOLBY_AC3_SPDIF, 48000}, {WAVE_FORMAT_DOLBY_AC3_SPDIF, 96000}, {WAVE_FORMAT_PCM, 96000}}},
      {3, {{WAVE_FORMAT_PCM, 44100}, {WAVE_FORMAT_PCM, 48000}, {WAVE_FORMAT_DOLBY_AC3_SPDIF, 44100},
           {WAVE_FORMAT_DOLBY_AC3_SPDIF, 48000}, {WAVE_FORMAT_DOLBY_AC3_SPDIF, 96000}, {WAVE_FORMAT_PCM, 96000}}},
      {2, {{WAVE_FORMAT_PCM, 44100}, {WAVE_FORMAT_PCM, 48000}, {WAVE_FORMAT_PCM, 96000}}},
      {1, base},
      {7, base},
  };
  for (const Case& c : cases) {
    rig->stream->endpointType = c.endpointType;
    ASSERT_EQ(rig->stream->SetName(u"SPDIFOut00"), STATUS_SUCCESS);
    EXPECT_EQ(Formats(), c.formats) << "endpoint type " << c.endpointType;
  }
  UCHAR alternate = 0;
  WAVEFORMATEXTENSIBLE ac3 = MakeWaveFormat(WAVE_FORMAT_DOLBY_AC3_SPDIF, 2, 96000, 16);
  rig->stream->endpointType = 3;
  rig->stream->SetName(u"SPDIFOut00");
  ac3.Format.cbSize = 0;
  ac3.dwChannelMask = 0;
  EXPECT_EQ(rig->stream->FindAlternateSetting(&ac3, &alternate), STATUS_SUCCESS);
  EXPECT_EQ(alternate, 5);
}

TEST_F(FamilyA, EveryAllocationWritesTheRateFieldAndThePcmFlag) {
  Client client(rig->stream, 3, Pcm(2, 48000), 5, 3);
  ASSERT_EQ(client.Open(), STATUS_SUCCESS);
  using W = RecordingRegisters::Write;
  EXPECT_EQ(registers.writes, (std::vector<W>{{0, 0x2000, 0x7000}, {0, 0x0000, 0x0002}}));
  EXPECT_EQ(client.Close(), STATUS_SUCCESS);
}

// ---- variant D ---------------------------------------------------------------------------------------

class VariantD : public models::ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    sim::DescriptorBuilder builder(AUDIO_PROTOCOL_CLASS_1, false);
    builder.AddStreamingInterface({models::Alternate(kRenderEndpoint, 2, {48000})});
    rig = std::make_unique<streamrig::Rig<CRM7184Render>>(builder, false, 0, kStreamingInterface,
                                                          std::vector<FormatEntry>{{Pcm(8, 48000), 1}});
  }
  void TearDown() override { rig.reset(); }
  std::unique_ptr<streamrig::Rig<CRM7184Render>> rig;
};

TEST_F(VariantD, EightChannelPacketsGoOutAsTheirFirstTwoChannelsAndAreReportedWhole) {
  Client client(rig->stream, 3, Pcm(8, 48000), 5, 3);
  ULONG frame = 0;
  ASSERT_EQ(client.Open(&frame), STATUS_SUCCESS);
  ASSERT_EQ(client.Start(frame + 2), STATUS_SUCCESS);
  Headset::RunFrames(30);
  const auto packets = rig->headset->OutPackets(kRenderEndpoint);
  ASSERT_GE(packets.size(), 20u);
  for (const auto& p : packets) EXPECT_EQ(p.length, 192u) << "48 frames of 2 channels";
  ULONGLONG advanced = 0;
  for (const auto& e : client.Events())
    if (e.command == EngineCommandAdvance) {
      EXPECT_EQ(e.value2, 3840u) << "5 packets of 768 bytes of eight-channel data";
      advanced += e.value2;
    }
  EXPECT_EQ(advanced, client.Advanced());
  EXPECT_EQ(client.Advanced(), client.Filled() - 3 * 3840) << "all but the three requests in flight";
  EXPECT_EQ(Stepping(rig->stream, [&] { return client.Stop(); }), STATUS_SUCCESS);
  EXPECT_EQ(client.Close(), STATUS_SUCCESS);
}

TEST_F(VariantD, TheLimiterAndPackingWorkOnWhatTheClientWroteAndAFailedFpuSaveStillSends) {
  Client client(rig->stream, 3, Pcm(8, 48000), 5, 3);
  // Frame k of the client: channel c holds (k mod 8192) + c, exactly representable on the way
  // through float.
  ULONG written = 0;
  client.SetOnNotify([&written](const EngineNotification& n) {
    if (n.command != EngineCommandRender) return;
    auto* samples = reinterpret_cast<SHORT*>(n.value2);
    for (ULONG_PTR i = 0; i < n.value3 / sizeof(SHORT); ++i)
      samples[i] = static_cast<SHORT>((written + i / 8) % 8192 + i % 8);
    written += static_cast<ULONG>(n.value3 / (8 * sizeof(SHORT)));
  });
  kfpu::FailSaves(-1);
  ULONG frame = 0;
  ASSERT_EQ(client.Open(&frame), STATUS_SUCCESS);
  ASSERT_EQ(client.Start(frame + 2), STATUS_SUCCESS);
  Headset::RunFrames(30);
  kfpu::FailSaves(0);
  EXPECT_TRUE(kdbg::Contains("Save FPU error"));
  auto packets = rig->headset->OutPackets(kRenderEndpoint);
  std::sort(packets.begin(), packets.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });
  ASSERT_EQ(packets.front().frame, frame + 2) << "every packet from the first";
  std::vector<SHORT> left, right;
  for (const auto& p : packets)
    for (ULONG s = 0; s < p.length / 2; s += 2) {
      left.push_back(reinterpret_cast<const SHORT*>(p.data)[s]);
      right.push_back(reinterpret_cast<const SHORT*>(p.data)[s + 1]);
    }
  ASSERT_GT(left.size(), 600u);
  // The limiter delays by two of its blocks: silence first, then the client's frames, channels 0 and 1.
  for (ULONG k = 0; k < left.size(); ++k) {
    const bool delayed = k < CDspLimiter::kDelay;
    ASSERT_EQ(left[k], delayed ? 0 : static_cast<SHORT>((k - CDspLimiter::kDelay) % 8192)) << "frame " << k;
    ASSERT_EQ(right[k], delayed ? 0 : static_cast<SHORT>((k - CDspLimiter::kDelay) % 8192 + 1)) << "frame " << k;
  }
  EXPECT_EQ(Stepping(rig->stream, [&] { return client.Stop(); }), STATUS_SUCCESS);
  EXPECT_EQ(client.Close(), STATUS_SUCCESS);
}

// Eight channels of 24 or 32 bits leave as their first two channels, sample bytes intact.
TEST(VariantDPacking, WideSamplesArePackedToTheFirstTwoChannels) {
  kclock::SetMode(kclock::Mode::Manual);
  struct Case {
    WORD bits;
    ULONG left;
    ULONG right;
  };
  for (const Case& c : {Case{24, 0x123456, 0x7A5A5A}, Case{32, 0x12345600, 0x6ABCDE00}}) {
    const ULONG bytes = c.bits / 8;
    sim::DescriptorBuilder builder(AUDIO_PROTOCOL_CLASS_1, false);
    sim::AltSetting alt = models::Alternate(kRenderEndpoint, 2, {48000});
    alt.format.subframeBytes = static_cast<UCHAR>(bytes);
    alt.format.bitResolution = static_cast<UCHAR>(c.bits);
    builder.AddStreamingInterface({alt});
    streamrig::Rig<CRM7184Render> rig(builder, false, 0, kStreamingInterface,
                                      std::vector<FormatEntry>{{Pcm(8, 48000, c.bits), 1}});
    Client client(rig.stream, 3, Pcm(8, 48000, c.bits), 5, 3);
    client.SetOnNotify([&](const EngineNotification& n) {
      if (n.command != EngineCommandRender) return;
      auto* out = reinterpret_cast<UCHAR*>(n.value2);
      for (ULONG_PTR i = 0; i < n.value3 / bytes; ++i) {
        const ULONG value = i % 8 == 0 ? c.left : i % 8 == 1 ? c.right : 0x010101 << (c.bits - 24);
        std::memcpy(out + i * bytes, &value, bytes);
      }
    });
    ULONG frame = 0;
    ASSERT_EQ(client.Open(&frame), STATUS_SUCCESS);
    ASSERT_EQ(client.Start(frame + 2), STATUS_SUCCESS);
    Headset::RunFrames(30);
    const auto packets = rig.headset->OutPackets(kRenderEndpoint);
    ASSERT_FALSE(packets.empty());
    const auto& late = packets.back();
    ASSERT_EQ(late.length, 48 * 2 * bytes) << c.bits;
    for (ULONG f = 0; f < 48; ++f) {
      ULONG left = 0, right = 0;
      std::memcpy(&left, late.data + f * 2 * bytes, bytes);
      std::memcpy(&right, late.data + f * 2 * bytes + bytes, bytes);
      ASSERT_EQ(left, c.left) << c.bits << " bits, frame " << f;
      ASSERT_EQ(right, c.right) << c.bits << " bits, frame " << f;
    }
    EXPECT_EQ(Stepping(rig.stream, [&] { return client.Stop(); }), STATUS_SUCCESS);
    EXPECT_EQ(client.Close(), STATUS_SUCCESS);
  }
}

// At 48.5 kHz the fractional accumulator sizes every other packet at 49 frames: 784 bytes of eight
// channels leave as 196.
TEST(VariantDPacking, AFortyNineFramePacketLeavesAsItsFirstTwoChannels) {
  kclock::SetMode(kclock::Mode::Manual);
  sim::DescriptorBuilder builder(AUDIO_PROTOCOL_CLASS_1, false);
  builder.AddStreamingInterface({models::Alternate(kRenderEndpoint, 2, {48500})});
  streamrig::Rig<CRM7184Render> rig(builder, false, 0, kStreamingInterface,
                                    std::vector<FormatEntry>{{Pcm(8, 48500), 1}});
  Client client(rig.stream, 3, Pcm(8, 48500), 5, 3);
  ULONG frame = 0;
  ASSERT_EQ(client.Open(&frame), STATUS_SUCCESS);
  ASSERT_EQ(client.Start(frame + 2), STATUS_SUCCESS);
  Headset::RunFrames(30);
  ULONG long49 = 0;
  for (const auto& p : rig.headset->OutPackets(kRenderEndpoint)) {
    EXPECT_TRUE(p.length == 192 || p.length == 196) << p.length;
    long49 += p.length == 196 ? 1 : 0;
  }
  EXPECT_GT(long49, 5u);
  for (const auto& e : client.Events()) {
    if (e.command == EngineCommandAdvance) {
      EXPECT_EQ(e.value2 % 16, 0u) << "whole eight-channel frames";
    }
  }
  EXPECT_EQ(Stepping(rig.stream, [&] { return client.Stop(); }), STATUS_SUCCESS);
  EXPECT_EQ(client.Close(), STATUS_SUCCESS);
}

TEST_F(VariantD, AFailedPacketIsLoggedWithItsIndexAndRecoveredFromAsByTheBase) {
  Client client(rig->stream, 3, Pcm(8, 48000), 5, 3);
  ULONG frame = 0;
  ASSERT_EQ(client.Open(&frame), STATUS_SUCCESS);
  ASSERT_EQ(client.Start(frame + 2), STATUS_SUCCESS);
  Headset::RunFrames(10);
  kdbg::Clear();
  rig->headset->FailPacket(kRenderEndpoint, 2, USBD_STATUS_ISOCH_REQUEST_FAILED);
  ASSERT_TRUE(StepUntil([&] { return kdbg::Contains("Error_ErrorOccur ntStatus = 0"); }, 10000));
  size_t indexLines = 0;
  for (const std::string& line : kdbg::Log()) indexLines += line.find("Idx = 2, Status = c0000b00") != std::string::npos;
  EXPECT_EQ(indexLines, 1u);
  EXPECT_TRUE(kdbg::Contains("Transfer Error ntStatus = 0, URB Status = c0000b00"));
  EXPECT_EQ(Stepping(rig->stream, [&] { return client.Stop(); }), STATUS_SUCCESS);
  EXPECT_EQ(client.Close(), STATUS_SUCCESS);
}

}  // namespace
