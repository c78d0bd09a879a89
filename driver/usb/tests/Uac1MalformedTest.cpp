// Descriptor sets a device could send that break a rule: each start ends with a clear status, in
// bounded time, with nothing read outside its buffer and nothing left behind (the test main checks
// the pool after every test).

#include <functional>

#include "Uac1Models.h"
#include "ks/TopologyMiniport.h"
#include "portcls/client.h"

namespace {

using namespace uac1;

using Bytes = std::vector<UCHAR>;

// Stream -> feature unit -> speaker, rendered on interface 1.
sim::DescriptorBuilder Speaker() {
  // Two sample rates matter to the cases that damage the format descriptor: it is 8 + 2 * 3 = 14
  // bytes long, so a cut can take away one rate and leave the other whole.
  sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
  b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING).FeatureUnit(2, 1, {kMute | kVolume}).OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 2);
  b.AddStreamingInterface({sim::LinkedAlternate(1, kRenderEndpoint, 2, {44100, 48000})});
  return b;
}

// The speaker's units with `extra` after them, and no streaming interface: the USB stack stops its own
// walks at a malformed descriptor too, and would not find one behind it.
Bytes ControlOnly(const Bytes& extra) {
  sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
  b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING).FeatureUnit(2, 1, {kMute | kVolume}).OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 2);
  b.RawControlDescriptor(extra);
  return b.Configuration();
}

// The offset of the first class-specific descriptor of a subtype in the AudioStreaming interfaces.
size_t FindStreamingDescriptor(const Bytes& config, UCHAR subtype) {
  // Subtype numbers mean different things in the control and streaming interfaces, so a match
  // counts only after a streaming interface descriptor. Byte 6 of that descriptor is the subclass.
  bool streaming = false;
  // A length below 2 would stop the walk from moving past a descriptor header, so it ends there.
  // With no match the result is the configuration's size, which is not an offset that Cut or Patch
  // can use; callers pass a configuration that holds the descriptor.
  for (size_t at = 0; at + 2 < config.size() && config[at] >= 2; at += config[at]) {
    if (config[at + 1] == USB_INTERFACE_DESCRIPTOR_TYPE) streaming = config[at + 6] == AUDIO_SUBCLASS_STREAMING;
    if (streaming && config[at + 1] == CS_INTERFACE && config[at + 2] == subtype) return at;
  }
  return config.size();
}

// Cuts a descriptor to `length` bytes (dropping its tail) and corrects wTotalLength.
Bytes Cut(Bytes config, size_t at, UCHAR length) {
  // Must come before the length byte is overwritten, since the old length marks the end of the
  // removed range. Cutting 14 bytes to 11 removes the last 3. The new length may not exceed the
  // old one.
  config.erase(config.begin() + static_cast<long>(at) + length, config.begin() + static_cast<long>(at) + config[at]);
  config[at] = length;
  // wTotalLength sits in bytes 2 and 3, low byte first. Left at the old size, it would make the
  // configuration itself look cut, and the case would no longer be about the one short descriptor.
  config[2] = static_cast<UCHAR>(config.size());
  config[3] = static_cast<UCHAR>(config.size() >> 8);
  return config;
}

// A configuration with a changed byte.
Bytes Patch(Bytes config, size_t at, UCHAR value) {
  // Changes no length, so the descriptor keeps its size while what it says about its contents
  // becomes false.
  config[at] = value;
  return config;
}

// The configuration is a function, so it is built when its test runs. start is the exact status
// expected, not merely a failure.
struct MalformedCase {
  const char* name;
  std::function<Bytes()> configuration;
  NTSTATUS start;
};

Bytes Build(const sim::DescriptorBuilder& b) { return b.Configuration(); }

const std::vector<MalformedCase>& MalformedCases() {
  // The raw descriptors follow valid units and use the free ID 9. The mixer announces five sources
  // in 7 bytes with two present, and the selector three with one present. A feature unit too short
  // for its header is STATUS_UNSUCCESSFUL, but a control size of 0 or a master mask that does not
  // fit is STATUS_INVALID_PARAMETER.
  static const std::vector<MalformedCase> cases = {
      {"LengthZero", [] { return ControlOnly({0, CS_INTERFACE, AUDIO_AC_FEATURE_UNIT}); }, STATUS_UNSUCCESSFUL},
      {"LengthOne", [] { return ControlOnly({1, CS_INTERFACE, AUDIO_AC_FEATURE_UNIT}); }, STATUS_UNSUCCESSFUL},
      {"LengthTwoOfAClassDescriptor", [] { return ControlOnly({2, CS_INTERFACE}); }, STATUS_UNSUCCESSFUL},
      {"LengthPastTheConfiguration", [] { return ControlOnly({200, CS_INTERFACE, AUDIO_AC_FEATURE_UNIT, 9}); },
       STATUS_UNSUCCESSFUL},
      {"ShortInputTerminal", [] { return ControlOnly({11, CS_INTERFACE, AUDIO_AC_INPUT_TERMINAL, 9, 1, 2, 0, 2, 3, 0, 0}); },
       STATUS_UNSUCCESSFUL},
      {"ShortOutputTerminal", [] { return ControlOnly({8, CS_INTERFACE, AUDIO_AC_OUTPUT_TERMINAL, 9, 1, 3, 0, 2}); },
       STATUS_UNSUCCESSFUL},
      {"MixerSourcesPastItsLength", [] { return ControlOnly({7, CS_INTERFACE, AUDIO_AC_MIXER_UNIT, 9, 5, 1, 2}); },
       STATUS_UNSUCCESSFUL},
      {"SelectorSourcesPastItsLength", [] { return ControlOnly({6, CS_INTERFACE, AUDIO_AC_SELECTOR_UNIT, 9, 3, 1}); },
       STATUS_UNSUCCESSFUL},
      {"OverWideSelector", [] { return ControlOnly({8, CS_INTERFACE, AUDIO_AC_SELECTOR_UNIT, 9, 255, 1, 2, 0}); },
       STATUS_UNSUCCESSFUL},
      {"ShortFeatureUnit", [] { return ControlOnly({6, CS_INTERFACE, AUDIO_AC_FEATURE_UNIT, 9, 1, 1}); },
       STATUS_UNSUCCESSFUL},
      {"FeatureUnitControlSizeZero", [] { return ControlOnly({7, CS_INTERFACE, AUDIO_AC_FEATURE_UNIT, 9, 1, 0, 0}); },
       STATUS_INVALID_PARAMETER},
      {"FeatureUnitWithoutRoomForItsMaster",
       [] { return ControlOnly({8, CS_INTERFACE, AUDIO_AC_FEATURE_UNIT, 9, 1, 2, 1, 0}); }, STATUS_INVALID_PARAMETER},
      {"ShortAsGeneral",
       [] {
         // The general descriptor is 7 bytes long, so this leaves it one byte short.
         const Bytes c = Build(Speaker());
         return Cut(c, FindStreamingDescriptor(c, AS_GENERAL), 6);
       },
       STATUS_UNSUCCESSFUL},
      {"ShortFormatHeader",
       [] {
         // Seven bytes end just before byte 7, which holds the number of sample rates.
         const Bytes c = Build(Speaker());
         return Cut(c, FindStreamingDescriptor(c, AS_FORMAT_TYPE), 7);
       },
       STATUS_UNSUCCESSFUL},
      {"FormatRatesPastItsLength",
       [] {
         // 8 header bytes and one 3-byte rate make 11, while byte 7 still says two.
         const Bytes c = Build(Speaker());
         return Cut(c, FindStreamingDescriptor(c, AS_FORMAT_TYPE), 11);  // two rates announced, one there
       },
       STATUS_UNSUCCESSFUL},
      {"FormatAnnouncingManyRates",
       [] {
         // 255 rates would need 8 + 255 * 3 = 773 bytes, more than a one-byte descriptor length
         // can express.
         const Bytes c = Build(Speaker());
         return Patch(c, FindStreamingDescriptor(c, AS_FORMAT_TYPE) + 7, 255);
       },
       STATUS_UNSUCCESSFUL},
      {"DanglingSource",
       [] {
         // The output terminal names source 42, and no unit or terminal has that ID.
         sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
         b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING).OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 42);
         return Build(b);
       },
       STATUS_UNSUCCESSFUL},
      {"SelfLoop",
       [] {
         // Unit 2 is its own source, so a walk upstream from the speaker never reaches terminal 1.
         // The streaming interface is part of the case: without it the same loop gets through the
         // start.
         sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
         b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING).FeatureUnit(2, 2, {kMute}).OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 2);
         b.AddStreamingInterface({sim::LinkedAlternate(1, kRenderEndpoint, 2, {48000})});
         return Build(b);
       },
       STATUS_INVALID_PARAMETER},
      {"TwoUnitLoop",
       [] {
         // Units 2 and 5 feed each other. Comparing a unit with its own source would not find this
         // loop.
         sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
         b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING)
             .FeatureUnit(2, 5, {kMute})
             .FeatureUnit(5, 2, {kMute})
             .OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 2);
         b.AddStreamingInterface({sim::LinkedAlternate(1, kRenderEndpoint, 2, {48000})});
         return Build(b);
       },
       STATUS_INVALID_PARAMETER},
  };
  return cases;
}

class Malformed : public ManualClockTest, public testing::WithParamInterface<MalformedCase> {};

TEST_P(Malformed, EndsTheStartWithAClearStatus) {
  // This builder supplies a plain device descriptor; the configuration comes from the case.
  sim::DescriptorBuilder device(AUDIO_PROTOCOL_CLASS_1, false);
  Uac1Rig rig(device.DeviceDescriptor(), GetParam().configuration());
  // Fatal, since a configuration that was never selected would leave the driver's parser untested.
  ASSERT_NE(rig.adapter, nullptr) << "the configuration can be selected";
  EXPECT_EQ(rig.Start(), GetParam().start);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, Malformed, testing::ValuesIn(MalformedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Without streams, loops parse; the topology filter refuses them.
TEST(MalformedGraphs, LoopsWithoutStreamsAreRefusedByTheTopologyFilter) {
  // The value is the source of unit 2: 2 makes it feed itself, and 5 adds a second unit that takes
  // its input from unit 2.
  for (UCHAR second : {UCHAR{2}, UCHAR{5}}) {
    sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
    b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING).FeatureUnit(2, second, {kMute});
    if (second == 5) b.FeatureUnit(5, 2, {kMute});
    b.OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 2);
    Uac1Rig rig(b);
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    PPORT port = nullptr;
    PUNKNOWN miniport = nullptr;
    ASSERT_EQ(PcNewPort(&port, CLSID_PortTopology), STATUS_SUCCESS);
    ASSERT_EQ(CreateMiniportTopology(&miniport, CLSID_PortTopology, nullptr, NonPagedPool), STATUS_SUCCESS);
    // The start succeeded, so the refusal has to come from here, where the port initialises the
    // miniport and the filter is built from the looped entities.
    EXPECT_EQ(port->Init(rig.stack.Fdo(), nullptr, miniport, rig.hal, nullptr), STATUS_UNSUCCESSFUL)
        << (second == 2 ? "self loop" : "two-unit loop");
    // Both references belong to the test even though Init failed. Keeping either would leave
    // allocations behind for the pool check.
    miniport->Release();
    port->Release();
  }
}

// The walk that links the nodes upstream of an endpoint-type node to it ends at a loop.
TEST(MalformedGraphs, ALoopUpstreamOfAnEndpointTypeNodeEndsItsLinking) {
  // The loop is on unit 2, which feeds the speaker. The stream runs on the separate path from
  // microphone 4 to terminal 6, so the start is not refused for a loop on a stream's path.
  sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
  b.FeatureUnit(2, 2, {kMute | kVolume})
      .OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 2)
      .InputTerminal(4, AUDIO_TERMINAL_MICROPHONE, 1)
      .OutputTerminal(6, AUDIO_TERMINAL_USB_STREAMING, 4);
  b.AddStreamingInterface({sim::LinkedAlternate(6, kCaptureEndpoint, 1, {48000})});
  Uac1Rig rig(b);
  // The list of two types gives terminal 3 its endpoint-type node, and linking that node is what
  // walks into the loop at unit 2.
  rig.headset->SetOutputTypes(3, {AUDIO_TERMINAL_SPEAKER, AUDIO_TERMINAL_HEADPHONES}, AUDIO_TERMINAL_SPEAKER);
  ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
  ASSERT_NE(rig.FindEntity(kNodeEndpointType), nullptr);
}

// The product string is cut inside the driver's buffer whatever length it claims.
TEST(MalformedStrings, AProductStringLongerThanTheBufferIsCutInsideIt) {
  Uac1RigOptions options;
  // 2 header bytes and 126 characters of 2 bytes make 254, the largest even number a one-byte
  // bLength can hold.
  options.strings = {{0x50, std::u16string(126, u'2')}};  // bLength 254
  Uac1Rig rig(Speaker(), options);
  EXPECT_EQ(rig.Start(), STATUS_SUCCESS);
  EXPECT_EQ(rig.device->Capabilities()[0], 0u);
}

}  // namespace
