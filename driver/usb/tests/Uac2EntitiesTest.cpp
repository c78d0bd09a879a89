// The Class 2 entities against the headset's control plane: the request each operation sends and the
// value it makes of the reply; the settable bit, jacks and the connector, the vendor map; replies
// that are short, stall or carry absurd counts.

#include <functional>

#include "Uac2Models.h"
#include "uac/Uac2Entities.h"

namespace {

using namespace uac2;

// Drives the driver's entity objects for a simulated headset and checks both sides of each
// operation: the control request that reached the device and the value handed back to the caller.
// The fixture builds and starts the device, then clears the request log, so a test sees only the
// traffic it caused. A table of operations feeds one parameterized test that compares the log
// field by field. The tests after it cover state on the device, channel numbering, replies that
// claim more than they carry, and interrupts.
constexpr USHORT CLASS = URB_FUNCTION_CLASS_INTERFACE;
constexpr UCHAR CUR = AUDIO2_REQUEST_CUR;
constexpr UCHAR RANGE = AUDIO2_REQUEST_RANGE;
// Driver levels count 1/65536 dB, so -10 dB is -655360 here, while the device takes coarser units:
// 1/256 dB for volume, 1/4 dB for bass.
constexpr LONG kDb = 65536;

class Entities2 : public ManualClockTest {
 public:
  // `before` runs after Prepare, so it can override the usual answers, and ahead of the rig's
  // start, so its replies already apply to what the driver reads while starting. Clearing the
  // records last keeps the start's own requests out of Requests().
  void Start(const std::function<void(sim::Headset&)>& before = nullptr) {
    rig = std::make_unique<Uac2Rig>(Headset());
    Prepare(*rig->headset);
    if (before) before(*rig->headset);
    ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
    rig->headset->ClearRecords();
  }
  // Takes a unit or terminal id from the descriptors, not a node index as rig->Entity() does. The
  // check is an EXPECT because a gtest ASSERT can't be used in a function that returns a value; a
  // failed lookup is recorded and the test goes on.
  CUacEntity* Unit(ULONG usbId) {
    CUacEntity* entity = nullptr;
    EXPECT_EQ(rig->Device()->FindUacEntity(usbId, &entity), STATUS_SUCCESS);
    return entity;
  }
  template <typename Interface>
  Interface* As(ULONG usbId) {
    // Gives null when the entity does not implement Interface. Callers dereference the result at
    // once, so ask only for an interface the unit has.
    return dynamic_cast<Interface*>(Unit(usbId));
  }
  std::vector<sim::ControlRequest> Requests() { return rig->headset->ControlRequests(); }

  std::unique_ptr<Uac2Rig> rig;
};

// One control request as the device should see it. `value` holds the control selector in its high
// byte and the channel in its low byte; `index` holds the entity id above the interface number. So
// 0x0201 with 0x0200 is volume, channel 1, of unit 2 on interface 0.
struct Expected {
  bool in;
  UCHAR request;
  USHORT value;
  USHORT index;
  ULONG length;
  std::vector<UCHAR> data;  // OUT: sent; empty for IN
};

// One row of the table: an operation, the requests it must send in that order, and the number it
// must leave in `result`. Setters leave `result` alone and expect the 0 it starts with.
struct OperationCase {
  const char* name;
  std::function<NTSTATUS(Entities2&, LONG* result)> operation;
  std::vector<Expected> requests;
  LONG result;
};

// Runs `operation` on an out value, then hands the value on as the result.
template <typename T, typename Operation>
NTSTATUS Read(LONG* result, Operation operation) {
  // Zeroed first, so an operation that writes nothing yields 0 and not a stray value.
  T value{};
  const NTSTATUS status = operation(&value);
  *result = static_cast<LONG>(value);
  return status;
}

const std::vector<OperationCase>& OperationCases() {
  static const std::vector<OperationCase> cases = {
      {"ClockRateCount",
       [](Entities2& t, LONG* r) { return Read<ULONG>(r, [&](ULONG* v) { return t.As<IClockNode>(kClock)->GetRateCount(v); }); },
       {{true, RANGE, 0x0100, 0x0A00, 14, {}}}, 3},
      {"ClockRatesAsManyAsThereIsRoomFor",
       [](Entities2& t, LONG* r) {
         // Room for two of the clock's three rates. The first request fetches 14 bytes, a 2-byte
         // count and one 12-byte subrange; the second asks for 2 + 2 * 12 = 26. The second rate
         // becomes the result only if the count and the first rate are right too; otherwise 0
         // fails the case.
         ULONG rates[2] = {};
         ULONG count = 2;
         const NTSTATUS status = t.As<IClockNode>(kClock)->CopyRates(&count, rates);
         *r = count == 2 && rates[0] == 44100 ? static_cast<LONG>(rates[1]) : 0;
         return status;
       },
       {{true, RANGE, 0x0100, 0x0A00, 14, {}}, {true, RANGE, 0x0100, 0x0A00, 26, {}}}, 48000},
      {"ClockSetRate", [](Entities2& t, LONG*) { return t.As<IClockNode>(kClock)->SetRate(96000); },
       {{false, CUR, 0x0100, 0x0A00, 4, {0x00, 0x77, 0x01, 0x00}}}, 0},
      {"ClockRate",
       [](Entities2& t, LONG* r) { return Read<ULONG>(r, [&](ULONG* v) { return t.As<IClockNode>(kClock)->GetRate(v); }); },
       {{true, CUR, 0x0100, 0x0A00, 4, {}}}, 44100},
      {"ClockValidity",
       [](Entities2& t, LONG* r) { return Read<BYTE>(r, [&](BYTE* v) { return t.As<IClockNode>(kClock)->IsValid(v); }); },
       {{true, CUR, 0x0200, 0x0A00, 1, {}}}, 1},
      {"SelectorCurrent",
       [](Entities2& t, LONG* r) { return Read<ULONG>(r, [&](ULONG* v) { return t.As<ISelectorNode>(6)->GetCurrent(v); }); },
       {{true, CUR, 0x0100, 0x0600, 1, {}}}, 1},
      {"SelectorSet", [](Entities2& t, LONG*) { return t.As<ISelectorNode>(6)->SetCurrent(2); },
       {{false, CUR, 0x0100, 0x0600, 1, {2}}}, 0},
      {"MuteOnTheMasterIsChannelZero",
       [](Entities2& t, LONG*) { return t.As<IFeatureUnitControl>(2)->SetByteControl(kControlMute, 0, 1); },
       {{false, CUR, 0x0100, 0x0200, 1, {1}}}, 0},
      {"VolumeMinus10DbIsSentInSixteenthsOfADb",
       [](Entities2& t, LONG*) { return t.As<IFeatureUnitLevel>(2)->SetLevel(kControlVolume, 0, -10 * kDb); },
       {{false, CUR, 0x0201, 0x0200, 2, {0x00, 0xF6}}}, 0},
      {"VolumeSilence",
       [](Entities2& t, LONG*) { return t.As<IFeatureUnitLevel>(2)->SetLevel(kControlVolume, 1, kLevelSilence); },
       {{false, CUR, 0x0202, 0x0200, 2, {0x00, 0x80}}}, 0},
      {"BassMinus6DbIsSentInQuarters",
       [](Entities2& t, LONG*) { return t.As<IFeatureUnitLevel>(2)->SetLevel(kControlBass, 0, -6 * kDb); },
       {{false, CUR, 0x0300, 0x0200, 1, {0xE8}}}, 0},
      {"VolumeReadBack",
       [](Entities2& t, LONG* r) {
         // Set on device channel 2 and read through index 1, since the master has no volume and
         // index 0 is channel 1. -0x0A00 is -2560, and -2560 / 256 is -10 dB.
         t.rig->headset->SetControl(2, AUDIO_FU_VOLUME, 2, -0x0A00);
         return t.As<IFeatureUnitLevel>(2)->GetLevel(kControlVolume, 1, r);
       },
       {{true, CUR, 0x0202, 0x0200, 2, {}}}, -10 * kDb},
      {"VolumeRangeOfTheFirstChannel",
       [](Entities2& t, LONG* minimum) {
         // `maximum` starts at 1 so that the expected 0 must come from the call. The reply is a
         // 2-byte count and three 2-byte values, 8 bytes; bass has one-byte values and so needs 5.
         LONG maximum = 1, step = 0;
         const NTSTATUS status = t.As<IFeatureUnitLevel>(2)->GetRange(kControlVolume, &maximum, minimum, &step);
         return maximum == 0 && step == kDb ? status : STATUS_UNSUCCESSFUL;
       },
       {{true, RANGE, 0x0201, 0x0200, 8, {}}}, -60 * kDb},
      {"BassRangeInQuarters",
       [](Entities2& t, LONG* maximum) {
         LONG minimum = 0, step = 0;
         return t.As<IFeatureUnitLevel>(2)->GetRange(kControlBass, maximum, &minimum, &step);
       },
       {{true, RANGE, 0x0300, 0x0200, 5, {}}}, 12 * kDb},
      {"VendorSwitchFromTheMap",
       [](Entities2& t, LONG*) { return t.As<IFeatureUnitControl>(2)->SetByteControl(0x90, 0, 1); },
       {{false, CUR, 0x9000, 0x0200, 1, {1}}}, 0},
      {"OutputTypeSelected",
       [](Entities2& t, LONG* r) {
         // The driver's endpoint type goes out as the USB terminal type 0x0301, low byte first.
         // The result is read from the headset, which shows that the device really switched.
         const NTSTATUS status = t.As<ITerminalNode>(3)->SetCurrent(kEndpointSpeaker);
         *r = t.rig->headset->OutputType(3);
         return status;
       },
       {{false, CUR, 0x0800, 0x0300, 2, {0x01, 0x03}}}, AUDIO_TERMINAL_SPEAKER},
      {"MicrophoneJacksFollowTheConnector",
       [](Entities2& t, LONG* r) {
         // The mask 0x4 is the one Prepare gives the microphone's jack, so that jack now counts as
         // plugged in. The result packs two fields: 0x1FF is Connected 1 above the colour's red
         // byte 0xFF.
         t.rig->headset->SetLiveJacks(4, 0x4);
         JackRecord jack{};
         const NTSTATUS status = t.As<ITerminalNode>(4)->CopyJackRecords(sizeof jack, &jack, 0);
         *r = static_cast<LONG>(jack.Connected * 0x100 + jack.Color / 0x10000);
         return status;
       },
       {{true, CUR, 0x0200, 0x0400, 6, {}}}, 0x1FF},
  };
  return cases;
}

class Operations2 : public Entities2, public testing::WithParamInterface<OperationCase> {};

TEST_P(Operations2, SendTheirRequestAndConvertTheReply) {
  const OperationCase& c = GetParam();
  Start();
  LONG result = 0;
  ASSERT_EQ(c.operation(*this, &result), STATUS_SUCCESS);
  const auto requests = Requests();
  // Must stop the test on a mismatch, because the loop indexes c.requests by the number of
  // requests seen.
  ASSERT_EQ(requests.size(), c.requests.size());
  for (size_t i = 0; i < requests.size(); ++i) {
    const sim::ControlRequest& r = requests[i];
    const Expected& e = c.requests[i];
    EXPECT_EQ(r.function, CLASS) << i;
    EXPECT_EQ(r.in, e.in) << i;
    EXPECT_EQ(r.request, e.request) << i;
    EXPECT_EQ(r.value, e.value) << i;
    EXPECT_EQ(r.index, e.index) << i;
    EXPECT_EQ(r.length, e.length) << i;
    if (!e.in) {
      EXPECT_EQ(r.data, e.data) << i;
    }
  }
  EXPECT_EQ(result, c.result);
}

// Case names become test names, so gtest needs them unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Requests, Operations2, testing::ValuesIn(OperationCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Entities2, ASetClockRateMovesTheInEndpointsAndARateOutsideTheListStalls) {
  Start();
  auto* clock = As<IClockNode>(kClock);
  ASSERT_EQ(clock->SetRate(96000), STATUS_SUCCESS);
  EXPECT_EQ(rig->headset->ClockRate(kClock), 96000u);
  // 32000 is not among the 44100, 48000 and 96000 that Prepare sets; the failure must reach the
  // caller and leave the device at 96000.
  EXPECT_EQ(clock->SetRate(32000), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(rig->headset->ClockRate(kClock), 96000u);
}

// A getter needs the present bit, a setter the settable bit; channel indexes count the channels that
// carry the control.
TEST_F(Entities2, ChannelNumbersFollowTheControlFields) {
  // The control fields run from the master up: a read-only mute on the master, nothing on channel
  // 1, volume on channels 2 and 3.
  sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_2, true);
  b.ClockSource(kClock)
      .InputTerminal2(1, AUDIO_TERMINAL_USB_STREAMING, kClock)
      .FeatureUnit2(2, 1, {sim::Control2(AUDIO_FU_MUTE, false), 0, kVolume, kVolume})
      .OutputTerminal2(3, AUDIO_TERMINAL_SPEAKER, 2, kClock);
  rig = std::make_unique<Uac2Rig>(b);
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  rig->headset->ClearRecords();
  auto* unit = As<CUac2FeatureUnit>(2);
  ULONG count = 0;
  ASSERT_EQ(unit->GetLevelChannelCount(kControlVolume, &count), STATUS_SUCCESS);
  EXPECT_EQ(count, 2u) << "channels 2 and 3";
  EXPECT_EQ(unit->SetLevel(kControlVolume, 0, 0), STATUS_INVALID_PARAMETER) << "index 0 is channel 1, which lacks it";
  // Index 1 is channel 3. This write and the mute read below are the two requests counted at the
  // end.
  EXPECT_EQ(unit->SetLevel(kControlVolume, 1, 0), STATUS_SUCCESS);
  BYTE mute = 7;
  EXPECT_EQ(unit->GetByteControl(kControlMute, 0, &mute), STATUS_SUCCESS);
  EXPECT_EQ(unit->SetByteControl(kControlMute, 0, 1), STATUS_INVALID_PARAMETER) << "read-only mute";
  // A control that no channel carries makes the count fail instead of reporting zero channels.
  EXPECT_EQ(unit->GetLevelChannelCount(kControlBass, &count), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(Requests().size(), 2u) << "refused operations send nothing";
}

// Answers the device makes wrong: a vendor map whose inner length reaches past what arrived, a
// clock RANGE announcing more subranges than it carries, a feature RANGE with two subranges, jack
// counts larger than the data.
TEST_F(Entities2, WhatTheDeviceClaimsIsBoundedByWhatArrived) {
  Start([](sim::Headset& h) {
    std::vector<UCHAR> map(22, 0);
    map[0] = 22;
    map[16] = 40;  // inner length past the block
    h.ReplaceReplies({URB_FUNCTION_CLASS_INTERFACE, AUDIO2_REQUEST_MEM, 0x0010, 0x0200}, map);
    // The count byte says 200, but only one 8-byte record follows: the mask 0x4 and
    // kDetectingJack, low byte first.
    h.ReplaceReplies({URB_FUNCTION_CLASS_INTERFACE, AUDIO2_REQUEST_CUR, 0x02FF, 0x0400}, {200, 0x4, 0, 0, 0, 0, 0x50, 0x01, 0x12});
  });
  EXPECT_EQ(Unit(2)->GetType(), AUDIO_AC_FEATURE_UNIT);
  EXPECT_FALSE(As<CUac2FeatureUnit>(2)->HasControl(0x90)) << "no map, no vendor control";
  ULONG jacks = 0;
  ASSERT_EQ(As<ITerminalNode>(4)->GetJackCount(&jacks, 0), STATUS_SUCCESS);
  EXPECT_EQ(jacks, 1u) << "one whole record arrived";
  // Announces 200 subranges in 14 bytes, which hold just one: 0xAC44 to 0xAC44, or 44100. Replaced
  // after the start, so the device came up on its real rates.
  rig->headset->ReplaceReplies({URB_FUNCTION_CLASS_INTERFACE, RANGE, 0x0100, 0x0A00},
                               {200, 0, 0x44, 0xAC, 0, 0, 0x44, 0xAC, 0, 0, 0, 0, 0, 0});
  ULONG rates[30] = {};
  ULONG count = 30;
  EXPECT_EQ(As<IClockNode>(kClock)->CopyRates(&count, rates), STATUS_SUCCESS);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(rates[0], 44100u);
  // The first subrange is complete and sensible, -60 dB to 0 in 1 dB steps, yet a count of 2 makes
  // the whole range fail.
  rig->headset->ReplaceReplies({URB_FUNCTION_CLASS_INTERFACE, RANGE, 0x0201, 0x0200}, {2, 0, 0, 0xC4, 0, 0, 0, 1});
  LONG maximum = 0, minimum = 0, step = 0;
  EXPECT_EQ(As<IFeatureUnitLevel>(2)->GetRange(kControlVolume, &maximum, &minimum, &step), STATUS_UNSUCCESSFUL);
  rig->headset->FailRequests({URB_FUNCTION_CLASS_INTERFACE, CUR, 0x0200, 0x0400});
  JackRecord jack{};
  EXPECT_EQ(As<ITerminalNode>(4)->CopyJackRecords(sizeof jack, &jack, 0), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(jack.Connected, 0u) << "a failed connector read counts as unplugged";
}

// The interrupt handlers: which node re-reads and is reported.
TEST_F(Entities2, InterruptsReReadTheNodeOfTheirControl) {
  Start();
  // Changed on the device side, as a turned knob would: -0x0600 / 256 is -6 dB.
  rig->headset->SetControl(2, AUDIO_FU_VOLUME, 1, -0x0600);
  // Not a node index, so a handler that reports nothing can't pass for one that does.
  ULONG node = ~0u;
  EXPECT_EQ(Unit(2)->OnInterrupt(AUDIO_FU_VOLUME, 1, &node), STATUS_SUCCESS);
  // Nodes are numbered across the whole graph: clock 0, stream 1, then unit 2's mute 2 and volume
  // 3. The microphone's node is 9 by the same count.
  EXPECT_EQ(node, 3u);
  CInterface<ILevelNode> volume(rig->Entity(3), IID_ILevelNode);
  LONG level = 0;
  volume->GetLevel(0, &level);
  EXPECT_EQ(level, -6 * kDb);
  EXPECT_EQ(Unit(2)->OnInterrupt(AUDIO_FU_LOUDNESS, 0, &node), STATUS_UNSUCCESSFUL) << "not a control of the unit";
  EXPECT_EQ(Unit(4)->OnInterrupt(AUDIO2_TE_CONNECTOR, 1, &node), STATUS_UNSUCCESSFUL) << "channel 0 only";
  EXPECT_EQ(Unit(4)->OnInterrupt(AUDIO2_TE_CONNECTOR, 0, &node), STATUS_SUCCESS);
  EXPECT_EQ(node, 9u);
  EXPECT_EQ(Unit(3)->OnInterrupt(AUDIO_FU_MUTE, 0, &node), STATUS_UNSUCCESSFUL) << "terminals take 2 and 8 only";
}

}  // namespace
