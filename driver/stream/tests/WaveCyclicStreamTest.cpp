// The wave-cyclic stream as a client of a USB stream on the simulated headset: the cyclic buffer,
// positions, foreign clients at other rates, and the DMA channel's bounds.

#include <gtest/gtest.h>

#include <cstring>

#include "UsbRigModels.h"
#include "stream/UsbCaptureStream.h"
#include "stream/UsbRenderStream.h"
#include "stream/WaveCyclicStream.h"

namespace {

using models::kCaptureEndpoint;
using models::kRenderEndpoint;
using models::Pcm;
using sim::Headset;
using streamrig::Client;
using streamrig::Stepping;
using streamrig::StepUntil;

// Runs a wave-cyclic pin on a USB stream and compares its buffer, positions and notifications with
// what the simulated headset sent or received. WaveRig builds the device, the USB stream and a
// fake miniport; Create then makes the pin, Run takes it up to the running state and Pause takes
// it down. The pin either drives the device itself or follows a client that already runs at
// another rate. Expected values are worked out from the byte rate, 192 bytes per millisecond for
// 16-bit stereo at 48 kHz, and time moves only when a test advances the clock.
constexpr ULONG kWaveTag = MakeTag("WAVC");

struct DataFormat {
  KSDATAFORMAT header;
  WAVEFORMATEXTENSIBLE wave;
};
// 64 bytes of KSDATAFORMAT and 40 of WAVEFORMATEXTENSIBLE, with no padding between them. The cast
// from the header to the whole block in ValidateFormat relies on this layout.
static_assert(sizeof(DataFormat) == 104);

DataFormat MakeDataFormat(const WAVEFORMATEXTENSIBLE& wave) {
  DataFormat f{};
  // The size covers header and wave together; ValidateFormat refuses a block that claims less.
  f.header.FormatSize = sizeof(DataFormat);
  f.header.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
  f.header.SubFormat = wave.SubFormat;
  f.header.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
  f.wave = wave;
  return f;
}

// The wave miniport's side: the format check through the engine, a recording port, the stream mark.
class FakeMiniport : public IWaveCyclicStreamOwner {
 public:
  explicit FakeMiniport(IStreamEngine* engine) : m_Engine(engine) {
    port = new (NonPagedPool, kWaveTag) kportcls::RecordingWaveCyclicPort();
    port->AddRef();
  }
  ~FakeMiniport() { port->Release(); }
  // The result points into the caller's block, so it lives only as long as that block. It is set
  // before the engine is asked, hence also when the engine refuses the format.
  NTSTATUS ValidateFormat(PKSDATAFORMAT format, PWAVEFORMATEX* wave) override {
    if (format == nullptr || format->FormatSize < sizeof(DataFormat) || !(format->MajorFormat == KSDATAFORMAT_TYPE_AUDIO))
      return STATUS_INVALID_PARAMETER;
    auto* extensible = &reinterpret_cast<DataFormat*>(format)->wave;
    *wave = &extensible->Format;
    return m_Engine->IsFormatSupported(extensible);
  }
  PPORTWAVECYCLIC Port() override { return port; }
  void StreamCreated() override { ++streams; }
  void StreamDestroyed() override { --streams; }

  kportcls::RecordingWaveCyclicPort* port;
  int streams = 0;

 private:
  IStreamEngine* m_Engine;
};

template <typename Usb>
class WaveRig {
 public:
  // Gives each rate its own alternate setting, numbered from 1 in the order of the list: {44100,
  // 48000} makes 44100 setting 1 and 48000 setting 2. The number is the list's size after the
  // push, so the alternate must be added before its format entry.
  WaveRig(ULONG isCapture, std::vector<DWORD> rates, WORD bits = 16) {
    sim::DescriptorBuilder builder(AUDIO_PROTOCOL_CLASS_1, false);
    const UCHAR endpoint = isCapture ? kCaptureEndpoint : kRenderEndpoint;
    std::vector<sim::AltSetting> alternates;
    std::vector<streamrig::FormatEntry> formats;
    for (DWORD rate : rates) {
      sim::AltSetting alt = models::Alternate(endpoint, 2, {rate});
      alt.format.subframeBytes = static_cast<UCHAR>(bits / 8);
      alt.format.bitResolution = static_cast<UCHAR>(bits);
      alternates.push_back(alt);
      formats.push_back({Pcm(2, rate, bits), static_cast<UCHAR>(alternates.size())});
    }
    builder.AddStreamingInterface(alternates);
    usb = std::make_unique<streamrig::Rig<Usb>>(builder, false, isCapture, models::kStreamingInterface, formats);
    miniport = std::make_unique<FakeMiniport>(usb->stream);
  }
  // The pin goes first, because Init gave it plain pointers to the miniport and the USB stream;
  // the miniport in turn holds the engine's pointer, so the USB rig goes last.
  ~WaveRig() {
    if (wave != nullptr) Destroy();
    miniport.reset();
    usb.reset();
  }

  // The pin is stored before Init runs, so Destroy also releases one whose Init failed.
  NTSTATUS Create(const WAVEFORMATEXTENSIBLE& format, BOOLEAN capture) {
    wave = new (NonPagedPool, kWaveTag) CWaveCyclicStream(nullptr);
    wave->AddRef();
    DataFormat data = MakeDataFormat(format);
    return wave->Init(miniport.get(), 0, capture, &data.header, usb->stream, &group);
  }
  void Destroy() {
    // Releasing the last reference can stop a running pin, which needs frames to pass, so it runs
    // under Stepping. The 0 only gives Stepping a result to return.
    Stepping(usb->stream, [&] {
      wave->Release();
      return 0;
    });
    wave = nullptr;
    // The group stays NULL when Init did not hand one out.
    if (group != nullptr) group->Release();
    group = nullptr;
  }
  NTSTATUS Run() {
    // Walks up one state at a time and returns the first failure, leaving the pin in the last
    // state it reached.
    for (KSSTATE s : {KSSTATE_ACQUIRE, KSSTATE_PAUSE, KSSTATE_RUN}) {
      const NTSTATUS status = wave->SetState(s);
      if (!NT_SUCCESS(status)) return status;
    }
    return STATUS_SUCCESS;
  }
  NTSTATUS Pause() { return Stepping(usb->stream, [&] { return wave->SetState(KSSTATE_PAUSE); }); }
  // A running sample count, or one value everywhere.
  void Fill() {
    auto* samples = static_cast<USHORT*>(wave->SystemAddress());
    // A 9600-byte buffer holds 4800 samples, fewer than the 65536 values of a USHORT, so no value
    // repeats and data taken from a wrong offset shows up in a comparison.
    for (ULONG i = 0; i < wave->AllocatedBufferSize() / 2; ++i) samples[i] = static_cast<USHORT>(i);
  }
  void Fill(USHORT value) {
    auto* samples = static_cast<USHORT*>(wave->SystemAddress());
    for (ULONG i = 0; i < wave->AllocatedBufferSize() / 2; ++i) samples[i] = value;
  }

  std::unique_ptr<streamrig::Rig<Usb>> usb;
  std::unique_ptr<FakeMiniport> miniport;
  CWaveCyclicStream* wave = nullptr;
  PSERVICEGROUP group = nullptr;
};

class WaveCyclic : public models::ManualClockTest {};

TEST_F(WaveCyclic, ARenderPinAloneTakesOnePeriodPerRequestStartingThePeriodsInFlightBeforeTheEnd) {
  WaveRig<CUsbRenderStream> rig(0, {48000});
  ASSERT_EQ(rig.Create(Pcm(2, 48000), FALSE), STATUS_SUCCESS);
  EXPECT_EQ(rig.miniport->streams, 1);
  EXPECT_EQ(rig.wave->AllocatedBufferSize(), 9600u) << "50 ms";
  rig.Fill();
  ASSERT_EQ(rig.Run(), STATUS_SUCCESS);
  EXPECT_EQ(rig.wave->Record()->key, 3u);
  Headset::RunFrames(40);
  const auto packets = rig.usb->headset->OutPackets(kRenderEndpoint);
  ASSERT_GE(packets.size(), 30u);
  const auto* buffer = static_cast<const UCHAR*>(rig.wave->SystemAddress());
  // The first packet is expected at 9600 - 2880 = 6720. After 15 packets of 192 bytes the offset
  // wraps to 0, and as 9600 is 50 * 192, no packet straddles the end and one memcmp is enough.
  ULONG offset = 9600 - 2880;  // three requests of 5 ms at 192 bytes per millisecond
  for (const auto& p : packets) {
    ASSERT_EQ(p.length, 192u);
    ASSERT_EQ(std::memcmp(p.data, buffer + offset, 192), 0) << "frame " << p.frame;
    offset = (offset + 192) % 9600;
  }
  const ULONG completed = static_cast<ULONG>(rig.usb->headset->CompletedTransfers(kRenderEndpoint));
  EXPECT_EQ(rig.wave->Total(), 960ull * completed);
  // Total keeps growing while Position wraps with the buffer: 8 requests give 7680 for both, 10
  // give a Total of 9600 and a Position of 0.
  EXPECT_EQ(rig.wave->Position(), 960 * completed % 9600);
  EXPECT_EQ(rig.miniport->port->Notifications(), completed);
  EXPECT_EQ(rig.Pause(), STATUS_SUCCESS);
  EXPECT_EQ(rig.wave->Record(), nullptr);
  EXPECT_EQ(rig.usb->stream->StreamState(), CUsbStreamEngine::kStateClosed);
}

TEST_F(WaveCyclic, ThePositionIsExtrapolatedBetweenPeriodsButNeverByMoreThanOne) {
  WaveRig<CUsbRenderStream> rig(0, {48000});
  ASSERT_EQ(rig.Create(Pcm(2, 48000), FALSE), STATUS_SUCCESS);
  ASSERT_EQ(rig.Run(), STATUS_SUCCESS);
  const ULONG notified = rig.miniport->port->Notifications();
  // Stops right after a period has been reported, so the time added below counts from a fresh
  // position.
  ASSERT_TRUE(StepUntil([&] { return rig.miniport->port->Notifications() > notified + 2; }, 100));
  const ULONG position = rig.wave->Position();
  ULONG reported = 0;
  kclock::Advance(25'000);  // 2.5 ms after the advance
  EXPECT_EQ(rig.wave->GetPosition(&reported), STATUS_SUCCESS);
  // 2.5 ms at 192 bytes per millisecond are 480 bytes, half a period; the sum wraps like the
  // position itself.
  EXPECT_EQ(reported, (position + 480) % 9600);
  // With completions held back the position can only grow by extrapolation. 20 ms would be 3840
  // bytes, but the answer stays at one period, 960.
  rig.usb->headset->HoldTransfers(true);
  kclock::Advance(175'000);  // 20 ms after it, with no period completed since
  rig.wave->GetPosition(&reported);
  EXPECT_EQ(reported, (position + 960) % 9600);
  rig.usb->headset->HoldTransfers(false);
  EXPECT_EQ(rig.Pause(), STATUS_SUCCESS);
  rig.wave->GetPosition(&reported);
  EXPECT_EQ(reported, rig.wave->Position()) << "not running: the last position";
}

TEST_F(WaveCyclic, APinFollowsAForeignClientAtItsOwnByteRate) {
  WaveRig<CUsbRenderStream> rig(0, {44100, 48000});
  Client lowLatency(rig.usb->stream, 5, Pcm(2, 44100), 2, 4);
  ULONG frame = 0;
  // The client must be running before the pin starts, so that the pin finds the device taken at
  // 44.1 kHz and has to follow.
  ASSERT_EQ(lowLatency.Open(&frame), STATUS_SUCCESS);
  ASSERT_EQ(lowLatency.Start(frame + 2), STATUS_SUCCESS);
  ASSERT_EQ(rig.Create(Pcm(2, 48000), FALSE), STATUS_SUCCESS);
  // A marker value that the test expects in no packet, so a single sample of the pin reaching the
  // device would be noticed.
  constexpr USHORT kPinValue = 0x7777;
  rig.Fill(kPinValue);
  ASSERT_EQ(rig.Run(), STATUS_SUCCESS);
  EXPECT_EQ(rig.usb->stream->RunningClient(), lowLatency.record) << "the pin follows, the device stays";
  // Drops the packets recorded so far, so the check below sees only those sent while the pin
  // follows.
  rig.usb->headset->ClearRecords();
  const ULONGLONG before = rig.usb->headset->CompletedTransfers(kRenderEndpoint);
  Headset::RunFrames(100);
  const ULONGLONG requests = rig.usb->headset->CompletedTransfers(kRenderEndpoint) - before;
  // 192 bytes of the pin for every millisecond of the device: 384 per completed 2 ms request.
  EXPECT_NEAR(static_cast<double>(rig.wave->Total()), 384.0 * static_cast<double>(requests), 192.0)
      << "whole milliseconds of the device, within the one not yet complete";
  for (const auto& p : rig.usb->headset->OutPackets(kRenderEndpoint)) {
    const auto* samples = reinterpret_cast<const USHORT*>(p.data);
    for (ULONG i = 0; i < p.length / 2; ++i) ASSERT_NE(samples[i], kPinValue) << "nothing of the pin is played";
  }
  EXPECT_EQ(rig.Pause(), STATUS_SUCCESS);
  EXPECT_EQ(Stepping(rig.usb->stream, [&] { return lowLatency.Stop(); }), STATUS_SUCCESS);
  EXPECT_EQ(lowLatency.Close(), STATUS_SUCCESS);
}

TEST_F(WaveCyclic, AConvertedPositionCarriesItsFractionsAndMovesInWholeFrames) {
  // The pin's 176.4 bytes per millisecond against 3 ms requests of a 48 kHz device.
  WaveRig<CUsbRenderStream> rig(0, {44100, 48000});
  Client lowLatency(rig.usb->stream, 5, Pcm(2, 48000), 3, 4);
  ULONG frame = 0;
  ASSERT_EQ(lowLatency.Open(&frame), STATUS_SUCCESS);
  ASSERT_EQ(lowLatency.Start(frame + 2), STATUS_SUCCESS);
  ASSERT_EQ(rig.Create(Pcm(2, 44100), FALSE), STATUS_SUCCESS);
  ASSERT_EQ(rig.Run(), STATUS_SUCCESS);
  const ULONGLONG first = rig.usb->headset->CompletedTransfers(kRenderEndpoint);
  ULONGLONG previous = rig.wave->Total();
  for (int i = 0; i < 1200; ++i) {
    Headset::RunFrames(1);
    const ULONGLONG total = rig.wave->Total();
    // Checked after every millisecond, as a part frame could cancel out in the final total. A
    // frame is 4 bytes.
    ASSERT_EQ((total - previous) % 4, 0u) << "whole frames only";
    previous = total;
  }
  const ULONGLONG milliseconds = 3 * (rig.usb->headset->CompletedTransfers(kRenderEndpoint) - first);
  // A 3 ms request is worth 529.2 bytes, of which 528 are whole frames. Dropping the other 1.2
  // each time would lose about 480 bytes over 400 requests, far outside the tolerance of one
  // frame.
  const double exact = 176.4 * static_cast<double>(milliseconds);
  EXPECT_NEAR(static_cast<double>(rig.wave->Total()), exact, 4.0) << "no thousandth is lost over " << milliseconds << " ms";
  EXPECT_EQ(rig.Pause(), STATUS_SUCCESS);
  EXPECT_EQ(Stepping(rig.usb->stream, [&] { return lowLatency.Stop(); }), STATUS_SUCCESS);
  EXPECT_EQ(lowLatency.Close(), STATUS_SUCCESS);
}

TEST_F(WaveCyclic, ABufferShorterThanThePeriodsInFlightStillStartsInsideIt) {
  WaveRig<CUsbRenderStream> rig(0, {48000});
  ASSERT_EQ(rig.Create(Pcm(2, 48000), FALSE), STATUS_SUCCESS);
  // Replaces the 50 ms buffer that Create left with one shorter than the 2880 bytes in flight.
  ASSERT_EQ(rig.wave->AllocateBuffer(1000, nullptr), STATUS_SUCCESS);
  rig.Fill();
  ASSERT_EQ(rig.Run(), STATUS_SUCCESS);
  Headset::RunFrames(20);
  const auto packets = rig.usb->headset->OutPackets(kRenderEndpoint);
  ASSERT_FALSE(packets.empty());
  const auto* buffer = static_cast<const UCHAR*>(rig.wave->SystemAddress());
  // 1000 - 2880 is -1880, which lies at 120 in a buffer of 1000. Only the first packet is
  // compared: the fifth would start at 888 and run over the end.
  EXPECT_EQ(std::memcmp(packets[0].data, buffer + 120, 192), 0) << "1000 - 2880 mod 1000";
  EXPECT_EQ(rig.Pause(), STATUS_SUCCESS);
}

TEST_F(WaveCyclic, ACapturePinReceivesTheDevicesDataEvenWithABufferOfPartFrames) {
  WaveRig<CUsbCaptureStream> rig(1, {48000});
  ASSERT_EQ(rig.Create(Pcm(2, 48000), TRUE), STATUS_SUCCESS);
  // 9602 bytes are 2400 frames and 2 bytes over. Wrapping there would shift later frames by one
  // sample and break the left and right pairing tested below.
  ASSERT_EQ(rig.wave->AllocateBuffer(9602, nullptr), STATUS_SUCCESS);  // not a whole number of frames
  ASSERT_EQ(rig.Run(), STATUS_SUCCESS);
  // 120 ms bring about 23040 bytes, more than two rounds of the buffer, so no frame in it is still
  // unwritten.
  Headset::RunFrames(120);
  EXPECT_GT(rig.wave->Total(), 0u);
  // The buffer is read while the pin is paused: the completion path writes it while it runs.
  ASSERT_EQ(rig.Pause(), STATUS_SUCCESS);
  const auto* samples = static_cast<const USHORT*>(rig.wave->SystemAddress());
  for (ULONG i = 0; i < 9600 / 2; ++i) {
    const ULONG frames = i / 2;
    // The buffer was filled at least once round: every frame holds some frame of the pattern.
    const USHORT left = samples[2 * frames];
    const USHORT right = samples[2 * frames + 1];
    // In the device's pattern the right sample is the left one plus 1. The cast keeps that true
    // when the left is 65535 and the right has wrapped to 0.
    ASSERT_EQ(static_cast<USHORT>(right - left), 1) << "frame " << frames;
  }
  // It keeps going round: the start of the buffer is written again with later frames.
  const USHORT before = samples[0];
  ASSERT_EQ(rig.wave->SetState(KSSTATE_RUN), STATUS_SUCCESS);
  // 60 ms are 11520 bytes, over one full round, so the first frame is overwritten wherever the
  // pause had left off.
  Headset::RunFrames(60);
  EXPECT_EQ(rig.Pause(), STATUS_SUCCESS);
  EXPECT_NE(samples[0], before);
}

TEST_F(WaveCyclic, StateFormatAndDmaChannelRules) {
  WaveRig<CUsbRenderStream> rig(0, {44100, 48000}, 16);
  ASSERT_EQ(rig.Create(Pcm(2, 48000), FALSE), STATUS_SUCCESS);
  ULONG framing = 0;
  // Asked for 20, the pin settles on 10 and gives the framing in bytes: 10 ms * 192 = 1920.
  EXPECT_EQ(rig.wave->SetNotificationFreq(20, &framing), 10u);
  EXPECT_EQ(framing, 1920u);
  // The value is converted in place, from bytes to time: 192000 bytes are one second at 48000
  // frames of 4 bytes.
  LONGLONG position = 192000;
  EXPECT_EQ(rig.wave->NormalizePhysicalPosition(&position), STATUS_SUCCESS);
  EXPECT_EQ(position, 10'000'000) << "one second in 100 ns units";

  DataFormat other = MakeDataFormat(Pcm(2, 44100));
  EXPECT_EQ(rig.wave->SetFormat(&other.header), STATUS_SUCCESS);
  // The new format resizes the buffer to its own 50 ms: 176400 bytes per second / 20 = 8820.
  EXPECT_EQ(rig.wave->AllocatedBufferSize(), 8820u);
  DataFormat unsupported = MakeDataFormat(Pcm(2, 96000));
  // No alternate offers 96 kHz. The refusal leaves the buffer at 8820, as the size check below
  // shows.
  EXPECT_EQ(rig.wave->SetFormat(&unsupported.header), STATUS_NO_MATCH);
  EXPECT_EQ(rig.wave->AllocateBuffer(0, nullptr), STATUS_INVALID_PARAMETER);
  rig.wave->SetBufferSize(9000);
  EXPECT_EQ(rig.wave->BufferSize(), 8820u) << "only a size below the allocated one is taken";
  rig.wave->SetBufferSize(4000);
  EXPECT_EQ(rig.wave->BufferSize(), 4000u);

  auto* buffer = static_cast<UCHAR*>(rig.wave->SystemAddress());
  UCHAR source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  KIRQL irql;
  // The copies have to work at DISPATCH_LEVEL, where code may neither wait nor touch paged memory.
  KeRaiseIrql(DISPATCH_LEVEL, &irql);
  // 3992 + 8 ends exactly at the set size of 4000 and is accepted. The next copy would end at 4004
  // and is dropped whole, although the allocated 8820 bytes have room for it.
  rig.wave->CopyTo(buffer + 3992, source, 8);
  rig.wave->CopyTo(buffer + 3996, source, 8);  // past the set size: dropped
  rig.wave->CopyTo(buffer - 4, source, 8);     // before the buffer: dropped
  UCHAR back[8] = {};
  rig.wave->CopyFrom(back, buffer + 3992, 8);
  KeLowerIrql(irql);
  EXPECT_EQ(std::memcmp(back, source, 8), 0);
  // The first copy put source[4], a 5, at 3996; the second would have put a 1 there.
  EXPECT_EQ(buffer[3996], 5) << "the second copy did not touch it";

  rig.wave->FreeBuffer();
  // The buffer is checked when the pin is set running, so freeing it earlier gives an error there.
  EXPECT_EQ(rig.wave->SetState(KSSTATE_RUN), STATUS_UNSUCCESSFUL) << "no cyclic buffer";
  EXPECT_EQ(rig.wave->State(), KSSTATE_STOP) << "the state changes only on success";
}

TEST_F(WaveCyclic, SilenceOnAnEightBitPinWritesTheMidpointInsideTheBufferOnly) {
  WaveRig<CUsbRenderStream> rig(0, {48000}, 8);
  ASSERT_EQ(rig.Create(Pcm(2, 48000, 8), FALSE), STATUS_SUCCESS);
  auto* buffer = static_cast<UCHAR*>(rig.wave->SystemAddress());
  // Covers bytes 10 to 29. Unsigned 8-bit audio is silent at 0x80, not 0, and byte 30, still 0,
  // marks where the write must stop.
  rig.wave->Silence(buffer + 10, 20);
  EXPECT_EQ(buffer[10], 0x80);
  EXPECT_EQ(buffer[29], 0x80);
  EXPECT_EQ(buffer[30], 0);
  // Four of the eight bytes would fit, but the request is dropped whole, not shortened.
  rig.wave->Silence(buffer + rig.wave->AllocatedBufferSize() - 4, 8);
  EXPECT_EQ(buffer[rig.wave->AllocatedBufferSize() - 4], 0) << "reaching past the end: nothing";
}

TEST_F(WaveCyclic, ContentIdsAreForwardedToTheDeviceBelowThePin) {
  WaveRig<CUsbRenderStream> rig(0, {48000});
  ASSERT_EQ(rig.Create(Pcm(2, 48000), FALSE), STATUS_SUCCESS);
  // The list of forwarded calls is shared, so it is emptied before the one call under test.
  kportcls::ClearForwarded();
  EXPECT_EQ(rig.wave->SetContentId(42, nullptr), STATUS_SUCCESS);
  ASSERT_EQ(kportcls::Forwarded().size(), 1u);
  EXPECT_EQ(kportcls::Forwarded()[0].contentId, 42u);
  EXPECT_EQ(kportcls::Forwarded()[0].forward.DeviceObject, rig.usb->headset->DeviceObject());
}

TEST_F(WaveCyclic, DestroyingARunningPinLeavesItsUsbStreamAndTheMiniport) {
  WaveRig<CUsbRenderStream> rig(0, {48000});
  ASSERT_EQ(rig.Create(Pcm(2, 48000), FALSE), STATUS_SUCCESS);
  ASSERT_EQ(rig.Run(), STATUS_SUCCESS);
  Headset::RunFrames(10);
  // Releases the pin without a pause before it, so its destruction has to leave the USB stream and
  // tell the miniport. Destroy also clears the pointer, which keeps the rig's destructor from
  // releasing it again.
  rig.Destroy();
  EXPECT_EQ(rig.miniport->streams, 0);
  EXPECT_EQ(rig.usb->stream->StreamState(), CUsbStreamEngine::kStateClosed);
  EXPECT_EQ(rig.usb->adapter->ActiveStreams(), 0);
}

}  // namespace
