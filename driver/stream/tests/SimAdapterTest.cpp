// The test adapter reads its headset's configuration as the adapter does: one it refuses is refused
// here too, before any of it is parsed, and leaves nothing behind.

#include <gtest/gtest.h>

#include <functional>

#include "SimAdapter.h"
#include "UsbRigModels.h"
#include "headset/Descriptors.h"
#include "kernel/pool.h"

namespace {

constexpr ULONG kTotalLengthOffset = 2;
// A GET_DESCRIPTOR request carries the descriptor type in the high byte of its value and the index
// in the low byte, here index 0.
constexpr USHORT kConfigurationRequest = USB_CONFIGURATION_DESCRIPTOR_TYPE << 8;
const sim::Headset::RequestMatch kConfigurationReads{URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE,
                                                     USB_REQUEST_GET_DESCRIPTOR, kConfigurationRequest};

// A full-speed headset with one 48 kHz stereo render setting, which the adapter accepts as it
// stands, so each case below spoils just one thing.
sim::HeadsetConfig Stereo() {
  sim::DescriptorBuilder builder(AUDIO_PROTOCOL_CLASS_1, false);
  builder.AddStreamingInterface({models::Alternate(models::kRenderEndpoint, 2, {48000})});
  sim::HeadsetConfig config;
  config.deviceDescriptor = builder.DeviceDescriptor();
  config.configuration = builder.Configuration();
  return config;
}

// Descriptor fields are little-endian: a total of 300 (0x012C) is stored as 0x2C, then 0x01.
void SetTotalLength(sim::HeadsetConfig& config, USHORT total) {
  config.configuration[kTotalLengthOffset] = static_cast<UCHAR>(total);
  config.configuration[kTotalLengthOffset + 1] = static_cast<UCHAR>(total >> 8);
}

struct Case {
  const char* what;
  std::function<void(sim::HeadsetConfig&)> configure;  // changes the configuration the headset has
  std::function<void(sim::Headset&)> arm;              // or arms a fault on its replies
};

TEST(SimAdapter, RefusesTheConfigurationsTheAdapterRefuses) {
  const Case cases[] = {
      {"wTotalLength 0", [](sim::HeadsetConfig& c) { SetTotalLength(c, 0); }, nullptr},
      {"wTotalLength 3", [](sim::HeadsetConfig& c) { SetTotalLength(c, 3); }, nullptr},
      {"wTotalLength 8", [](sim::HeadsetConfig& c) { SetTotalLength(c, 8); }, nullptr},
      {"wTotalLength past the bytes sent",
       [](sim::HeadsetConfig& c) { c.reportedTotalLength = static_cast<USHORT>(c.configuration.size() + 40); },
       nullptr},
      {"configuration bLength 8", [](sim::HeadsetConfig& c) { c.configuration[0] = 8; }, nullptr},
      {"configuration header of 8 bytes", nullptr, [](sim::Headset& h) { h.ShortenReplies(kConfigurationReads, 8, 1); }},
      {"whole configuration cut short", nullptr,
       [](sim::Headset& h) {
         // The faults are spent in order, one reply each. The 9-byte limit lets the header read
         // through whole, so the 30-byte limit falls on the read of the full configuration.
         h.ShortenReplies(kConfigurationReads, 9, 1);  // the header passes
         h.ShortenReplies(kConfigurationReads, 30, 1);
       }},
  };
  for (const Case& c : cases) {
    sim::HeadsetConfig config = Stereo();
    if (c.configure) c.configure(config);
    sim::Headset headset(config);
    if (c.arm) c.arm(headset);
    // Counted after the headset is built, so that only blocks left by the adapter's failed
    // creation can change the number.
    const long long liveBlocks = kpool::LiveBlocksAll();
    EXPECT_EQ(CSimAdapter::Create(&headset), nullptr) << c.what;
    EXPECT_EQ(kpool::LiveBlocksAll(), liveBlocks) << c.what << ": nothing left behind";
  }
  // The unspoiled configuration must be accepted; otherwise the refusals above could all have some
  // unrelated cause.
  sim::Headset headset(Stereo());
  CSimAdapter* adapter = CSimAdapter::Create(&headset);
  ASSERT_NE(adapter, nullptr) << "the configuration as built";
  EXPECT_EQ(adapter->GetConfigurationDescriptor()->wTotalLength, Stereo().configuration.size());
  adapter->Release();
}

}  // namespace
