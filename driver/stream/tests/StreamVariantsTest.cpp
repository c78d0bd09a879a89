// The stream classes beyond Class 1: the Class 2 render stream with explicit feedback, the family-A
// render stream and the variant D render stream, on the simulated headset.

#include <gtest/gtest.h>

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

// Given both to the rig and to the FakeClock, so that the stream finds that clock on the adapter
// by its id.
constexpr ULONG kClockId = 9;

// ---- Class 2 render with feedback -------------------------------------------------------------------

class Class2Render : public models::ManualClockTest {
 protected:
  // Builds a rig with one stereo alternate setting and a feedback endpoint, at either bus speed.
  // It does not open the client, so a test can still query the stream or change the headset first.
  void Make(bool highSpeed, DWORD rate, ULONG framesPerRequest = 5) {
    sim::DescriptorBuilder builder(AUDIO_PROTOCOL_CLASS_2, highSpeed);
    sim::AltSetting alt = models::Alternate(kRenderEndpoint, 2, {rate});
    alt.feedbackEndpoint = kFeedbackEndpoint;
    alt.feedbackInterval = highSpeed ? 4 : 1;
    builder.AddStreamingInterface({alt});
    rig = std::make_unique<streamrig::Rig<CUsb2RenderStream>>(
        builder, highSpeed, 0, kStreamingInterface, std::vector<FormatEntry>{{Pcm(2, rate), 1}}, kClockId);
    clock = FakeClock::Create(kClockId);
    // The clock is in place before the client opens, because by the end of Start the stream must
    // have set its rate on it.
    rig->adapter->AddEntity(clock);
    client = std::make_unique<Client>(rig->stream, 3, Pcm(2, rate), framesPerRequest, 3);
  }
  void Start() {
    ULONG frame = 0;
    ASSERT_EQ(client->Open(&frame), STATUS_SUCCESS);
    // Starts two frames after the one reported by Open, so the start frame still lies ahead.
    ASSERT_EQ(client->Start(frame + 2), STATUS_SUCCESS);
  }
  // Runs once more after a test that has already called it, so each step accepts members that are
  // already empty. The order matters: the client uses the rig's stream, so it is stopped, closed
  // and destroyed before the rig goes.
  void TearDown() override {
    if (client && client->record != nullptr && client->record->active) Stepping(rig->stream, [&] { return client->Stop(); });
    if (client) client->Close();
    client.reset();
    if (clock != nullptr) clock->Release();
    clock = nullptr;
    rig.reset();
  }
  // Runs 20 frames before reading, as the measured rate is an average over several feedback values
  // and not the latest one.
  LONG MeasuredAfter(ULONG feedbackValue) {
    rig->headset->SetFeedbackValue(kFeedbackEndpoint, feedbackValue);
    Headset::RunFrames(20);
    return rig->stream->MeasuredRate();
  }

  std::unique_ptr<streamrig::Rig<CUsb2RenderStream>> rig;
  FakeClock* clock = nullptr;
  std::unique_ptr<Client> client;
};

// Full speed values are samples per 1 ms frame in 10.14 format, high speed values samples per 125
// us microframe in 16.16, and the result is cut to whole Hz. 0x0B0666 / 16384 = 44.09998, which
// gives 44099. 0x00078000 / 65536 = 7.5, times 8000 microframes, is 60000.
TEST_F(Class2Render, FeedbackValuesGiveTheMeasuredRate) {
  struct Case {
    bool highSpeed;
    DWORD nominal;
    ULONG value;
    LONG measured;
    const char* what;
  };
  // The last two rows sit on either side of a threshold. 0x60334 is 48100.1 Hz, cut to 48100, so
  // its difference of 100 is doubled to 48200; 0x60333 is 48099.98 Hz, cut to 48099, and stays as
  // it is.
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
    // Exactly one entry: the rate is set once per start, not repeated.
    EXPECT_EQ(clock->rates, std::vector<ULONG>{c.nominal});
    EXPECT_EQ(MeasuredAfter(c.value), c.measured) << c.what;
    // Each case needs a new rig, and the old client and stream must be gone before Make replaces
    // them.
    TearDown();
  }
}

TEST_F(Class2Render, PacketsFollowTheMeasuredRateButNeverOutgrowTheirBuffer) {
  Make(false, 44100);
  Start();
  // The device runs 1000 Hz fast: more than the one spare sample per packet the buffers hold.
  rig->headset->SetDeviceRate(kRenderEndpoint, 45100);
  Headset::RunFrames(30);
  // The device reports 45.1 samples per frame in 10.14 format: 45.1 * 16384 = 738918.4 loses its
  // fraction, and 738918 / 16384 gives 45099.97, cut to 45099.
  EXPECT_EQ(rig->stream->MeasuredRate(), 45099);
  // Drops the packets sent while the rate was still settling, so the checks see the steady state.
  rig->headset->ClearRecords();
  Headset::RunFrames(100);
  const auto packets = rig->headset->OutPackets(kRenderEndpoint);
  ASSERT_GE(packets.size(), 90u);
  // 45.1 samples per frame would now and then call for a packet of 46, but the size is capped at
  // 45 samples of 4 bytes, which is 180 bytes.
  for (const auto& p : packets) EXPECT_EQ(p.length, 45u * 4) << "as many as the buffer holds";
  EXPECT_FALSE(kdbg::Contains("Error_ErrorOccur")) << "the device took every packet";

  // Slower than nominal: packets one sample short from time to time.
  rig->headset->SetDeviceRate(kRenderEndpoint, 43700);
  Headset::RunFrames(30);
  rig->headset->ClearRecords();
  Headset::RunFrames(100);
  ULONG shortPackets = 0;
  // At 43.7 samples per frame packets have to alternate between 44 and 43 samples; the short ones
  // are 43 * 4 = 172 bytes.
  for (const auto& p : rig->headset->OutPackets(kRenderEndpoint)) shortPackets += p.length == 43 * 4 ? 1 : 0;
  EXPECT_GT(shortPackets, 0u);
}

// Recovery must be invisible to the client and to the device's configuration: no format notice,
// the same alternate setting and no further control request.
TEST_F(Class2Render, AFailedTransferResetsThePipesAndGoesOnWithoutANewSelectionOrFormatNotice) {
  Make(true, 48000);
  Start();
  Headset::RunFrames(20);
  // Events and the control request count are taken after the start, so what the start itself
  // caused is not mistaken for part of the recovery.
  client->ClearEvents();
  const size_t controls = rig->headset->ControlRequests().size();
  rig->headset->FailTransfers(kRenderEndpoint, 1, STATUS_UNSUCCESSFUL, USBD_STATUS_DEV_NOT_RESPONDING);
  const ULONGLONG completed = rig->headset->CompletedTransfers(kRenderEndpoint);
  // More than six further completions show that the stream keeps running after the failure and did
  // not just finish what was already queued.
  ASSERT_TRUE(StepUntil([&] { return rig->headset->CompletedTransfers(kRenderEndpoint) > completed + 6; }, 10000));
  for (const auto& e : client->Events()) EXPECT_NE(e.command, ULONG{EngineCommandFormat});
  EXPECT_EQ(rig->headset->SelectedAlternate(kStreamingInterface), 1);
  EXPECT_EQ(rig->headset->ControlRequests().size(), controls);
  EXPECT_TRUE(kdbg::Contains("Error_ErrorOccur, m_StreamState = 2"));
}

// Validity comes from a bitmap with one bit per alternate setting. With 0x01 only bit 0 is set, so
// setting 1 is refused; setting 9 would be bit 1 of a second byte, and a missing byte counts as
// not valid.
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
  // Keeps the writes in call order and reports success for each, so a test can compare the whole
  // sequence.
  NTSTATUS WriteRegister(ULONG index, USHORT value, USHORT mask) override {
    writes.push_back({index, value, mask});
    return STATUS_SUCCESS;
  }
  struct Write {
    ULONG index;
    USHORT value;
    USHORT mask;
    // Needed to compare whole vectors of writes in one expectation.
    bool operator==(const Write&) const = default;
  };
  std::vector<Write> writes;
};

class StreamAOnEndpoint : public CUsbRenderStreamA {
 public:
  using CUsbRenderStreamA::CUsbRenderStreamA;
  // Replaces the answer worked out from the path, so a test can change the type without building
  // terminals.
  ULONG GetEndpointType() override { return endpointType; }
  void UseRegisters(IChipRegisters* device) { m_Device = device; }
  ULONG endpointType = 0;
};

class FamilyA : public models::ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    sim::DescriptorBuilder builder(AUDIO_PROTOCOL_CLASS_1, false);
    // Alternate settings are numbered from 1 in this order: 1 is 44.1 kHz, 2 to 4 are 48 kHz and 5
    // is 96 kHz. The rig's two PCM formats refer to 1 and 2; the others are for formats the stream
    // adds itself.
    builder.AddStreamingInterface({models::Alternate(kRenderEndpoint, 2, {44100}), models::Alternate(kRenderEndpoint, 2, {48000}),
                                   models::Alternate(kRenderEndpoint, 2, {48000}), models::Alternate(kRenderEndpoint, 2, {48000}),
                                   models::Alternate(kRenderEndpoint, 2, {96000})});
    rig = std::make_unique<streamrig::Rig<StreamAOnEndpoint>>(builder, false, 0, kStreamingInterface,
                                                              std::vector<FormatEntry>{{Pcm(2, 44100), 1}, {Pcm(2, 48000), 2}});
    rig->stream->UseRegisters(&registers);
  }
  void TearDown() override { rig.reset(); }

  // Walks the indices until GetFormat refuses one, so the list is compared in order and at its
  // full length.
  std::vector<std::pair<WORD, DWORD>> Formats() {
    std::vector<std::pair<WORD, DWORD>> formats;
    WAVEFORMATEXTENSIBLE f;
    for (ULONG i = 0; NT_SUCCESS(rig->stream->GetFormat(i, &f)); ++i)
      formats.push_back({WaveFormatKind(f.Format), f.Format.nSamplesPerSec});
    return formats;
  }

  // Declared before the rig and so destroyed after it, since the stream keeps a pointer to this
  // object.
  RecordingRegisters registers;
  std::unique_ptr<streamrig::Rig<StreamAOnEndpoint>> rig;
};

// Type 3 adds three AC-3 formats and 96 kHz PCM to the base list, and type 2 adds just the PCM
// one. The repeated first row shows that naming the stream again does not add them twice, and the
// later rows show that extras from an earlier type are taken out again.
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
    // SetName is what rebuilds the list, so the endpoint type has to be set before it.
    ASSERT_EQ(rig->stream->SetName(u"SPDIFOut00"), STATUS_SUCCESS);
    EXPECT_EQ(Formats(), c.formats) << "endpoint type " << c.endpointType;
  }
  UCHAR alternate = 0;
  WAVEFORMATEXTENSIBLE ac3 = MakeWaveFormat(WAVE_FORMAT_DOLBY_AC3_SPDIF, 2, 96000, 16);
  // The last row left the base list, so type 3 and the name are set again to bring AC-3 back
  // before the lookup.
  rig->stream->endpointType = 3;
  rig->stream->SetName(u"SPDIFOut00");
  // Turns the request into a plain header without an extensible part, with the tag alone to
  // identify AC-3.
  ac3.Format.cbSize = 0;
  ac3.dwChannelMask = 0;
  EXPECT_EQ(rig->stream->FindAlternateSetting(&ac3, &alternate), STATUS_SUCCESS);
  EXPECT_EQ(alternate, 5);
}

TEST_F(FamilyA, EveryAllocationWritesTheRateFieldAndThePcmFlag) {
  Client client(rig->stream, 3, Pcm(2, 48000), 5, 3);
  ASSERT_EQ(client.Open(), STATUS_SUCCESS);
  using W = RecordingRegisters::Write;
  // Opening alone causes both writes, in this order. For 48 kHz the field under mask 0x7000 gets
  // 0x2000, and for PCM the bit under mask 0x0002 is cleared; the masks leave the other bits of
  // register 0 out of the write.
  EXPECT_EQ(registers.writes, (std::vector<W>{{0, 0x2000, 0x7000}, {0, 0x0000, 0x0002}}));
  EXPECT_EQ(client.Close(), STATUS_SUCCESS);
}

// ---- variant D ---------------------------------------------------------------------------------------

class VariantD : public models::ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    sim::DescriptorBuilder builder(AUDIO_PROTOCOL_CLASS_1, false);
    // The alternate setting carries two channels while the format offered for it has eight, so
    // each packet has to be reduced before it is sent.
    builder.AddStreamingInterface({models::Alternate(kRenderEndpoint, 2, {48000})});
    rig = std::make_unique<streamrig::Rig<CRM7184Render>>(builder, false, 0, kStreamingInterface,
                                                          std::vector<FormatEntry>{{Pcm(8, 48000), 1}});
  }
  void TearDown() override { rig.reset(); }
  std::unique_ptr<streamrig::Rig<CRM7184Render>> rig;
};

// Two sizes exist side by side: the bus sees 48 * 2 * 2 = 192 bytes per packet, while the client
// is told about the 48 * 8 * 2 = 768 bytes it wrote. Reporting the bus size would make the
// client's position run four times too slowly.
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
  // Filled data counts as advanced only when its request completes, so 3 * 3840 = 11520 bytes are
  // still outstanding.
  EXPECT_EQ(client.Advanced(), client.Filled() - 3 * 3840) << "all but the three requests in flight";
  EXPECT_EQ(Stepping(rig->stream, [&] { return client.Stop(); }), STATUS_SUCCESS);
  EXPECT_EQ(client.Close(), STATUS_SUCCESS);
}

TEST_F(VariantD, TheLimiterAndPackingWorkOnWhatTheClientWroteAndAFailedFpuSaveStillSends) {
  Client client(rig->stream, 3, Pcm(8, 48000), 5, 3);
  // Every frame: channel c holds 1000 * (c + 1), well under full scale.
  client.SetOnNotify([](const EngineNotification& n) {
    // Only the render notice carries a buffer to fill: value2 is its address and value3 its length
    // in bytes.
    if (n.command != EngineCommandRender) return;
    auto* samples = reinterpret_cast<SHORT*>(n.value2);
    // Sample 9 belongs to channel 1 and gets 2000. The pattern relies on the buffer starting on a
    // frame boundary, which holds as a request is 3840 / 16 = 240 whole frames.
    for (ULONG_PTR i = 0; i < n.value3 / sizeof(SHORT); ++i) samples[i] = static_cast<SHORT>(1000 * (i % 8 + 1));
  });
  // Stays in force while the stream runs and is switched off again below, so that later tests are
  // not affected.
  kfpu::FailSaves(-1);
  ULONG frame = 0;
  ASSERT_EQ(client.Open(&frame), STATUS_SUCCESS);
  ASSERT_EQ(client.Start(frame + 2), STATUS_SUCCESS);
  Headset::RunFrames(40);
  kfpu::FailSaves(0);
  EXPECT_TRUE(kdbg::Contains("Save FPU error"));
  const auto packets = rig->headset->OutPackets(kRenderEndpoint);
  ASSERT_GE(packets.size(), 30u);
  // The last packet is taken because the first ones still contain the silence of the limiter's
  // delay.
  const auto& late = packets.back();
  const auto* samples = reinterpret_cast<const SHORT*>(late.data);
  // Steps over stereo pairs: 192 bytes are 96 samples, or 48 pairs. Finding 1000 and 2000 side by
  // side shows that channels 2 to 7 were dropped and not mixed in.
  for (ULONG s = 0; s < late.length / 2; s += 2) {
    EXPECT_NEAR(samples[s], 1000, 1) << "channel 0 after the limiter's delay";
    EXPECT_NEAR(samples[s + 1], 2000, 1) << "channel 1";
  }
  EXPECT_EQ(Stepping(rig->stream, [&] { return client.Stop(); }), STATUS_SUCCESS);
  EXPECT_EQ(client.Close(), STATUS_SUCCESS);
}

TEST_F(VariantD, AFailedPacketIsLoggedWithItsIndexAndRecoveredFromAsByTheBase) {
  Client client(rig->stream, 3, Pcm(8, 48000), 5, 3);
  ULONG frame = 0;
  ASSERT_EQ(client.Open(&frame), STATUS_SUCCESS);
  ASSERT_EQ(client.Start(frame + 2), STATUS_SUCCESS);
  Headset::RunFrames(10);
  // The log is emptied after the start, so the lines counted below come from the failed packet
  // alone.
  kdbg::Clear();
  rig->headset->FailPacket(kRenderEndpoint, 2, USBD_STATUS_ISOCH_REQUEST_FAILED);
  // The transfer itself completes with status 0 and only one packet in it fails, so the stream
  // must notice the error from the URB and packet status.
  ASSERT_TRUE(StepUntil([&] { return kdbg::Contains("Error_ErrorOccur ntStatus = 0"); }, 10000));
  size_t indexLines = 0;
  // Adds one for each matching line; c0000b00 is the failed isochronous request status as the log
  // prints it. A single match means that the packet was reported once, under its own index.
  for (const std::string& line : kdbg::Log()) indexLines += line.find("Idx = 2, Status = c0000b00") != std::string::npos;
  EXPECT_EQ(indexLines, 1u);
  EXPECT_TRUE(kdbg::Contains("Transfer Error ntStatus = 0, URB Status = c0000b00"));
  EXPECT_EQ(Stepping(rig->stream, [&] { return client.Stop(); }), STATUS_SUCCESS);
  EXPECT_EQ(client.Close(), STATUS_SUCCESS);
}

}  // namespace
