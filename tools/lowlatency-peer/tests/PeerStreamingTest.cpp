// The peer streams on each low-latency headset for ten simulated seconds: the headset's OUT packets
// carry exactly the peer's ramp and the capture rings exactly the headset's pattern, in order.

#include <gtest/gtest.h>

#include "headset/Models.h"
#include "kernel/mdl.h"
#include "peer/Session.h"

namespace {

constexpr ULONG kSeconds = 10;
constexpr ULONG kMsPerSecond = 1000;

struct Case {
  const char* model;
  peer::Settings settings;
  ULONG sampleType;    // negotiated
  ULONG samplesPerMs;  // per channel, as the device runs
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.model; }

class PeerStreaming : public ::testing::TestWithParam<Case> {};

TEST_P(PeerStreaming, TenSecondsOfRampOutAndPatternIn) {
  const Case& c = GetParam();
  sim::HeadsetModel model;
  ASSERT_TRUE(sim::FindModel(c.model, &model));
  kclock::SetMode(kclock::Mode::Manual);
  CAdapterRig rig(model.config);
  if (model.setUp) model.setUp(*rig.headset);
  ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
  const peer::SessionResult r = peer::StreamOnRig(rig, c.settings, kSeconds);
  ASSERT_EQ(r.failedStep, nullptr) << r.failedStep << ": " << std::hex << r.status;
  EXPECT_EQ(r.device.sampleType, c.sampleType);
  // Everything the device played in ten seconds, less what the requests in flight hold.
  const ULONGLONG expected = ULONGLONG{kSeconds} * kMsPerSecond * c.samplesPerMs * 2;
  EXPECT_GT(r.rampSamples, expected * 99 / 100);
  EXPECT_EQ(r.rampErrors, 0u) << "first break at sample " << r.firstErrorAt << ": " << r.firstErrorValue;
  EXPECT_EQ(r.stats.underruns, 0u);
  EXPECT_GT(r.stats.captureSamples, expected * 99 / 100);
  EXPECT_EQ(r.stats.captureMismatches, 0u);
  EXPECT_GT(r.stats.switches, kSeconds * kMsPerSecond / 4);
  EXPECT_EQ(kmdl::LiveMappings(), 0);
}

INSTANTIATE_TEST_SUITE_P(Headsets, PeerStreaming,
                         ::testing::Values(Case{"lowlatency", {48000, asio::kIoFormatPcm, 4}, asio::kInt16, 48},
                                           Case{"lowlatency2", {48000, asio::kIoFormatPcm, 4}, asio::kInt24, 48},
                                           Case{"dsd", {3072000, asio::kIoFormatDsd, 4}, asio::kDsd, 48}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.model); });

}  // namespace
