#pragma once
// Headset models the Class 1 device tests share, made with the descriptor builder.

#include <gtest/gtest.h>

#include "Uac1Rig.h"

namespace uac1 {

constexpr UCHAR kRenderEndpoint = 0x01;
constexpr UCHAR kCaptureEndpoint = 0x82;
constexpr UCHAR kStatusEndpoint = 0x87;

// Feature-unit control bitmaps (bit n: control n + 1).
constexpr USHORT kMute = 1u << 0;
constexpr USHORT kVolume = 1u << 1;
constexpr USHORT kBass = 1u << 2;
constexpr USHORT kMid = 1u << 3;
constexpr USHORT kTreble = 1u << 4;
constexpr USHORT kAgc = 1u << 6;
constexpr USHORT kLoudness = 1u << 9;

// A stereo headset with a microphone: stream (1) -> feature unit (2) -> headphones (3); microphone (4)
// -> feature unit (5) -> stream (6). Render on interface 1, capture on interface 2.
inline sim::DescriptorBuilder StereoHeadset(bool statusEndpoint = true) {
  sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
  b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING)
      .FeatureUnit(2, 1, {kMute | kVolume, kVolume, kVolume})
      .OutputTerminal(3, AUDIO_TERMINAL_HEADPHONES, 2)
      .InputTerminal(4, AUDIO_TERMINAL_MICROPHONE, 1)
      .FeatureUnit(5, 4, {kMute | kVolume})
      .OutputTerminal(6, AUDIO_TERMINAL_USB_STREAMING, 5);
  if (statusEndpoint) b.StatusEndpoint(kStatusEndpoint);
  b.AddStreamingInterface({sim::LinkedAlternate(1, kRenderEndpoint, 2, {44100, 48000})});
  b.AddStreamingInterface({sim::LinkedAlternate(6, kCaptureEndpoint, 1, {16000, 48000})});
  return b;
}

// One node of the device's entity graph: its type code and source ids.
struct NodeSpec {
  ULONG type;
  std::vector<ULONG> sources;
  bool operator==(const NodeSpec&) const = default;
};

inline void PrintTo(const NodeSpec& node, std::ostream* os) {
  *os << "{type " << node.type << ", sources";
  for (ULONG s : node.sources) *os << " " << s;
  *os << "}";
}

inline std::vector<ULONG> Sources(IAudioEntity* entity) {
  std::vector<ULONG> ids(entity->GetSourceCount());
  ULONG count = static_cast<ULONG>(ids.size());
  if (count != 0) entity->GetSourceIds(&count, ids.data());
  return ids;
}

inline std::vector<NodeSpec> Graph(const Uac1Rig& rig) {
  std::vector<NodeSpec> graph;
  for (ULONG i = 0; i < rig.hal->GetEntityCount(); ++i) {
    IAudioEntity* entity = rig.Entity(i);
    EXPECT_EQ(entity->GetId(), i) << "a node's id is its position";
    graph.push_back({entity->GetType(), Sources(entity)});
  }
  return graph;
}

// The node ids on an engine's path, in the order it took them.
inline std::vector<ULONG> Path(IStreamEngine* engine) {
  std::vector<ULONG> ids;
  for (ULONG i = 0; i < engine->GetEntityCount(); ++i) {
    IAudioEntity* entity = nullptr;
    engine->GetEntity(i, &entity);
    ids.push_back(entity->GetId());
  }
  return ids;
}

inline std::vector<WAVEFORMATEXTENSIBLE> Formats(IStreamEngine* engine) {
  std::vector<WAVEFORMATEXTENSIBLE> formats(engine->GetFormatCount());
  for (ULONG i = 0; i < formats.size(); ++i) engine->GetFormat(i, &formats[i]);
  return formats;
}

// The platform version for one scope.
class PlatformVersion {
 public:
  explicit PlatformVersion(ULONG version) { kversion::SetVersion(version); }
  ~PlatformVersion() { kversion::SetVersion(NTDDI_VISTA); }
  PlatformVersion(const PlatformVersion&) = delete;
  PlatformVersion& operator=(const PlatformVersion&) = delete;
};

// Every test runs the frame clock by hand.
class ManualClockTest : public testing::Test {
 protected:
  void SetUp() override { kclock::SetMode(kclock::Mode::Manual); }
};

}  // namespace uac1
