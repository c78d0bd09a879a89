// Simulated streaming, ten minutes unless CORVANE_SOAK_MINUTES says otherwise (1440 for a day): a
// render pin and a capture pin on one headset, each through its wave-cyclic stream and USB stream.
// Every frame carries a packet, every packet the data it should, every request's period reaches its
// pin (no drift between the positions and the device), the pool neither grows nor is touched after
// the first minute, and nothing is left behind (the test main checks the pool and the threads).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "UsbRigModels.h"
#include "stream/UsbCaptureStream.h"
#include "stream/UsbRenderStream.h"
#include "stream/WaveCyclicStream.h"

namespace {

using models::kCaptureEndpoint;
using models::kRenderEndpoint;
using models::Pcm;

constexpr ULONG kWaveTag = MakeTag("WAVC");
constexpr ULONG kRenderInterface = 1;
constexpr ULONG kCaptureInterface = 2;
constexpr long long kDefaultSoakMinutes = 10;
constexpr LONGLONG kMinuteMs = 60 * 1000;
constexpr LONGLONG kStepMs = 10;
constexpr ULONG kBufferBytes = 9600;  // 50 ms at 48 kHz, 16-bit stereo
constexpr ULONG kLeadBytes = 2880;    // the three 5 ms requests in flight

struct DataFormat {
  KSDATAFORMAT header;
  WAVEFORMATEXTENSIBLE wave;
};

class Owner : public IWaveCyclicStreamOwner {
 public:
  explicit Owner(IStreamEngine* engine) : m_Engine(engine) {
    port = new (NonPagedPool, kWaveTag) kportcls::RecordingWaveCyclicPort();
    port->AddRef();
  }
  ~Owner() { port->Release(); }
  NTSTATUS ValidateFormat(PKSDATAFORMAT format, PWAVEFORMATEX* wave) override {
    auto* extensible = &reinterpret_cast<DataFormat*>(format)->wave;
    *wave = &extensible->Format;
    return m_Engine->IsFormatSupported(extensible);
  }
  PPORTWAVECYCLIC Port() override { return port; }
  void StreamCreated() override {}
  void StreamDestroyed() override {}
  kportcls::RecordingWaveCyclicPort* port;

 private:
  IStreamEngine* m_Engine;
};

template <typename Stream>
Stream* NewStream(CSimAdapter* adapter, ULONG interfaceNumber, ULONG isCapture) {
  auto* stream = new (NonPagedPool, Stream::kObjectTag) Stream(nullptr, interfaceNumber);
  stream->AddRef();
  stream->Initialize(isCapture, adapter->Unknown());
  const WAVEFORMATEXTENSIBLE format = Pcm(2, 48000);
  stream->AddFormat(&format, 1);
  stream->AllocateBuffers();
  return stream;
}

CWaveCyclicStream* NewPin(Owner* owner, IStreamEngine* engine, BOOLEAN capture, PSERVICEGROUP* group) {
  auto* pin = new (NonPagedPool, kWaveTag) CWaveCyclicStream(nullptr);
  pin->AddRef();
  DataFormat data{};
  data.header.FormatSize = sizeof(DataFormat);
  data.header.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
  data.wave = Pcm(2, 48000);
  EXPECT_EQ(pin->Init(owner, 0, capture, &data.header, engine, group), STATUS_SUCCESS);
  return pin;
}

// Whole minutes from CORVANE_SOAK_MINUTES; -1 when it is set to anything else.
long long SoakMinutes() {
  const char* text = std::getenv("CORVANE_SOAK_MINUTES");
  if (text == nullptr || *text == '\0') return kDefaultSoakMinutes;
  char* end = nullptr;
  const long long minutes = std::strtoll(text, &end, 10);
  return *end == '\0' && minutes > 0 ? minutes : -1;
}

long long LivePoolBytes() {
  long long bytes = 0;
  for (const kpool::TagStats& stats : kpool::Snapshot()) bytes += stats.liveBytes;
  return bytes;
}

class Soak : public models::ManualClockTest {};

TEST_F(Soak, RenderAndCaptureLoseNothingAndKeepThePoolFlat) {
  const long long minutes = SoakMinutes();
  ASSERT_GT(minutes, 0) << "CORVANE_SOAK_MINUTES must be a whole number of minutes above 0";
  sim::DescriptorBuilder builder(AUDIO_PROTOCOL_CLASS_1, false);
  builder.AddStreamingInterface({models::Alternate(kRenderEndpoint, 2, {48000})});
  builder.AddStreamingInterface({models::Alternate(kCaptureEndpoint, 2, {48000})});
  sim::HeadsetConfig config;
  config.deviceDescriptor = builder.DeviceDescriptor();
  config.configuration = builder.Configuration();
  config.recordedPackets = 16;
  auto headset = std::make_unique<sim::Headset>(config);
  CSimAdapter* adapter = CSimAdapter::Create(headset.get());
  auto* render = NewStream<CUsbRenderStream>(adapter, kRenderInterface, 0);
  auto* capture = NewStream<CUsbCaptureStream>(adapter, kCaptureInterface, 1);
  Owner renderOwner(render), captureOwner(capture);
  PSERVICEGROUP renderGroup = nullptr, captureGroup = nullptr;
  CWaveCyclicStream* renderPin = NewPin(&renderOwner, render, FALSE, &renderGroup);
  CWaveCyclicStream* capturePin = NewPin(&captureOwner, capture, TRUE, &captureGroup);
  auto* cyclic = static_cast<USHORT*>(renderPin->SystemAddress());
  for (ULONG i = 0; i < kBufferBytes / 2; ++i) cyclic[i] = static_cast<USHORT>(i);

  // Every OUT packet is the next 192 bytes of the cyclic buffer, from the lead before its end.
  std::atomic<ULONGLONG> packets{0}, wrong{0};
  ULONG expected = kBufferBytes - kLeadBytes;
  headset->SetOutSink([&](UCHAR, ULONG, const UCHAR* data, ULONG length) {
    if (length != 192 || std::memcmp(data, reinterpret_cast<const UCHAR*>(cyclic) + expected, length) != 0) ++wrong;
    expected = (expected + length) % kBufferBytes;
    ++packets;
  });
  for (CWaveCyclicStream* pin : {renderPin, capturePin})
    for (KSSTATE state : {KSSTATE_ACQUIRE, KSSTATE_PAUSE, KSSTATE_RUN}) ASSERT_EQ(pin->SetState(state), STATUS_SUCCESS);
  const ULONG startFrame = headset->CurrentFrame();

  // After the first minute the streaming path allocates nothing and the pool stays as it is.
  long long settledBytes = 0, settledAllocations = 0, largestBytes = 0;
  for (long long minute = 1; minute <= minutes; ++minute) {
    for (LONGLONG ms = 0; ms < kMinuteMs; ms += kStepMs) kclock::AdvanceMs(kStepMs);
    const long long bytes = LivePoolBytes();
    largestBytes = std::max(largestBytes, bytes);
    if (minute == 1) {
      settledBytes = bytes;
      settledAllocations = kpool::TotalAllocations();
      continue;
    }
    ASSERT_EQ(bytes, settledBytes) << "pool bytes after minute " << minute;
    ASSERT_EQ(kpool::TotalAllocations(), settledAllocations) << "pool allocations by minute " << minute;
  }

  const ULONG frames = headset->CurrentFrame() - startFrame;
  EXPECT_EQ(wrong, 0u);
  EXPECT_GE(packets, frames - 20u) << "a packet in every frame after the first requests";
  EXPECT_EQ(headset->MissedFrames(kRenderEndpoint), 0u);
  EXPECT_EQ(headset->MissedFrames(kCaptureEndpoint), 0u);
  EXPECT_FALSE(kdbg::Contains("Error_ErrorOccur")) << "no transfer failed";
  EXPECT_EQ(renderPin->Total(), 960 * headset->CompletedTransfers(kRenderEndpoint)) << "every period reported";
  // Capture: every byte the device sent reached the pin, and its buffer holds whole frames of the pattern.
  EXPECT_NEAR(static_cast<double>(capturePin->Total()), 192.0 * frames, 192.0 * 20);
  std::cout << "[   SOAK   ] " << minutes << " min: " << frames << " frames, " << packets << " packets, "
            << headset->CompletedTransfers(kRenderEndpoint) << " render and "
            << headset->CompletedTransfers(kCaptureEndpoint) << " capture requests, " << wrong << " wrong, pool "
            << settledBytes << " bytes (largest " << largestBytes << ")" << std::endl;

  streamrig::Stepping(render, [&] { return renderPin->SetState(KSSTATE_PAUSE); });
  streamrig::Stepping(capture, [&] { return capturePin->SetState(KSSTATE_PAUSE); });
  // Read once paused (the completion path writes it while it runs): whole frames of the pattern.
  const auto* captured = static_cast<const USHORT*>(capturePin->SystemAddress());
  for (ULONG frame = 0; frame < kBufferBytes / 4; ++frame)
    ASSERT_EQ(static_cast<USHORT>(captured[2 * frame + 1] - captured[2 * frame]), 1);
  headset->SetOutSink(nullptr);
  for (CWaveCyclicStream* pin : {renderPin, capturePin}) pin->Release();
  renderGroup->Release();
  captureGroup->Release();
  render->Release();
  capture->Release();
  adapter->Release();
  headset.reset();
}

}  // namespace
