// The peer streams on each low-latency headset for ten simulated seconds: the headset's OUT packets
// carry exactly the peer's ramp and the capture rings exactly the headset's pattern, in order.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "AdapterRig.h"
#include "ClockSteps.h"
#include "headset/Models.h"
#include "kernel/mdl.h"
#include "peer/LowLatencyPeer.h"
#include "peer/RampCheck.h"

namespace {

constexpr UCHAR kRenderEndpoint = 0x01;
constexpr ULONG kSeconds = 10;
constexpr ULONG kFramesPerSecond = 1000;

struct Case {
  const char* model;
  peer::Settings settings;
  ULONG sampleType;      // negotiated
  ULONG containerBytes;  // of one sample in the rings
  ULONG samplesPerMs;    // per channel, as the device runs
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.model; }

class PeerStreaming : public ::testing::TestWithParam<Case> {};

std::unique_ptr<CAdapterRig> StartedRig(const char* name) {
  sim::HeadsetModel model;
  EXPECT_TRUE(sim::FindModel(name, &model)) << name;
  kclock::SetMode(kclock::Mode::Manual);
  auto rig = std::make_unique<CAdapterRig>(model.config);
  if (model.setUp) model.setUp(*rig->headset);
  EXPECT_EQ(rig->Start(), STATUS_SUCCESS) << name;
  return rig;
}

TEST_P(PeerStreaming, TenSecondsOfRampOutAndPatternIn) {
  const Case& c = GetParam();
  auto rig = StartedRig(c.model);
  auto peer = std::make_unique<peer::CLowLatencyPeer>(rig->io);
  ASSERT_EQ(peer->Open(), STATUS_SUCCESS);
  peer::Device device;
  ASSERT_EQ(peer->Negotiate(c.settings, &device), STATUS_SUCCESS);
  EXPECT_EQ(device.sampleType, c.sampleType);
  ASSERT_EQ(peer->CreateBuffers(), STATUS_SUCCESS);
  std::mutex lock;
  peer::CRampCheck ramp(c.containerBytes);
  bool stopped = false;
  rig->headset->SetOutSink([&](UCHAR endpoint, ULONG, const UCHAR* data, ULONG length) {
    std::lock_guard<std::mutex> guard(lock);
    if (endpoint == kRenderEndpoint && !stopped) ramp.Packet(data, length);
  });
  ASSERT_EQ(peer->Start(), STATUS_SUCCESS);
  for (ULONG ms = 0; ms < kSeconds * kFramesPerSecond; ++ms) {
    sim::Headset::RunFrames(1);
    clocksteps::Settle();
    peer->Service();
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    stopped = true;
  }
  EXPECT_EQ(clocksteps::WhileTimePasses([&] { return peer->Stop(); }), STATUS_SUCCESS);
  // Everything the device played in ten seconds, less what the requests in flight hold.
  const ULONGLONG expected = ULONGLONG{kSeconds} * kFramesPerSecond * c.samplesPerMs * 2;
  EXPECT_GT(ramp.Samples(), expected * 99 / 100);
  EXPECT_EQ(ramp.Errors(), 0u) << "first break at sample " << ramp.FirstErrorAt() << ": " << ramp.FirstErrorValue();
  const peer::Statistics& stats = peer->Stats();
  EXPECT_EQ(stats.underruns, 0u);
  EXPECT_GT(stats.captureSamples, expected * 99 / 100);
  EXPECT_EQ(stats.captureMismatches, 0u);
  EXPECT_GT(stats.switches, kSeconds * kFramesPerSecond / 4);
  clocksteps::WhileTimePasses([&] {
    peer.reset();
    return 0;
  });
  EXPECT_EQ(kmdl::LiveMappings(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Headsets, PeerStreaming,
    ::testing::Values(Case{"lowlatency", {48000, asio::kIoFormatPcm, 4}, asio::kInt16, 2, 48},
                      Case{"lowlatency2", {48000, asio::kIoFormatPcm, 4}, asio::kInt24, 3, 48},
                      Case{"dsd", {3072000, asio::kIoFormatDsd, 4}, asio::kDsd, 8, 48}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.model); });

}  // namespace
