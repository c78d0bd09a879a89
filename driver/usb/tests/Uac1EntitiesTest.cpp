// The Class 1 entities against the headset's control plane: the request each operation sends and the
// value it makes of the reply; jacks, output types and the feature unit's vendor block; replies that
// are short or carry absurd counts.

#include <functional>

#include "Uac1Models.h"
#include "core/Settings.h"
#include "uac/Uac1Entities.h"
#include "uac/UnitRequests.h"

namespace {

using namespace uac1;

// The URB function separates standard audio requests from the headset's own. Expected requests and
// fault filters both name it, so a control sent through the wrong function fails even when its
// value and index are right.
constexpr USHORT CLASS = URB_FUNCTION_CLASS_INTERFACE;
constexpr USHORT VENDOR = URB_FUNCTION_VENDOR_INTERFACE;
// Levels on the driver side are fixed point with 16 fractional bits: 65536 is 1 dB and -10 dB is
// -655360. The device's finer steps, such as a quarter of a dB (16384), stay whole numbers.
constexpr LONG kDb = 65536;

// Stream (1, eight channels) -> feature unit 2 (switches and tone on the master, volume on channels
// 1-8) -> speaker (3); microphone (4) and line input (8) -> selector 9 -> feature unit 5 (mute on the
// master of two logical channels) -> stream (6).
sim::DescriptorBuilder RichHeadset() {
  sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
  // The mask list of unit 2 starts with the master, then channels 1 to 8. Volume is missing from
  // the master, so index 0 of the volume control means channel 1, while index 0 of bass or
  // loudness means channel 0.
  const USHORT master = kMute | kBass | kMid | kTreble | kAgc | kLoudness;
  b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING, 8)
      .FeatureUnit(2, 1, {master, kVolume, kVolume, kVolume, kVolume, kVolume, kVolume, kVolume, kVolume}, 2)
      .OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 2)
      .InputTerminal(4, AUDIO_TERMINAL_MICROPHONE, 1)
      .InputTerminal(8, AUDIO_TERMINAL_LINE_CONNECTOR, 2)
      .SelectorUnit(9, {4, 8})
      .FeatureUnit(5, 9, {kMute, 0, 0})
      .OutputTerminal(6, AUDIO_TERMINAL_USB_STREAMING, 5);
  // The first argument of LinkedAlternate is the ID of the streaming terminal the alternate
  // belongs to: 1 starts the render path, and 6 below ends the capture path.
  b.AddStreamingInterface({sim::LinkedAlternate(1, kRenderEndpoint, 8, {48000})});
  b.AddStreamingInterface({sim::LinkedAlternate(6, kCaptureEndpoint, 1, {48000})});
  return b;
}

// Holds the rig for one test. Tests that need jacks, output types, vendor controls or faults in
// place during the start build the rig themselves, prepare the headset and then call rig->Start().
// The others use Start() below.
class Entities : public ManualClockTest {
 public:
  // Replaces the rig with a new one and starts it. ASSERT_EQ needs a void function and leaves just
  // this helper when it fails, so a failed start does not end the calling test.
  void Start(const sim::DescriptorBuilder& builder = RichHeadset()) {
    rig = std::make_unique<Uac1Rig>(builder);
    ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
    // The start sends control requests of its own. Without this, they would be counted among those
    // of the operation under test.
    rig->headset->ClearRecords();
  }
  // Looks an entity up by its descriptor ID. A failed lookup is recorded as a non-fatal failure
  // and gives null, so the test goes on with that pointer.
  CUacEntity* Unit(ULONG usbId) {
    CUacEntity* entity = nullptr;
    EXPECT_EQ(rig->device->FindUacEntity(usbId, &entity), STATUS_SUCCESS);
    return entity;
  }
  std::vector<sim::ControlRequest> Requests() { return rig->headset->ControlRequests(); }

  std::unique_ptr<Uac1Rig> rig;
};

// ---- one operation, one request ----------------------------------------------------------------------

struct Expected {
  // One control transfer as the headset must see it. For a feature unit, value holds the control
  // selector in its high byte and the channel in its low byte, and index holds the unit in its
  // high byte: 0x0201 with 0x0200 is volume, channel 1, of unit 2.
  USHORT function;
  bool in;
  UCHAR request;
  USHORT value;
  USHORT index;
  ULONG length;
  std::vector<UCHAR> data;  // OUT: sent; empty for IN
};

// One row of the table. The operation may send several requests, which are compared in order, but
// it can hand back just one number, so rows with more to check pack it into that number or into
// the status.
struct OperationCase {
  const char* name;
  // Runs after the start and before the operation, so it changes what the headset answers without
  // affecting how the driver built its nodes. Null means the headset keeps its initial state.
  std::function<void(sim::Headset&)> prepare;
  std::function<NTSTATUS(Entities&, LONG* result)> operation;
  std::vector<Expected> requests;
  LONG result;  // the value the operation made of the reply
};

// The unit-side interfaces of entity `unit`.
template <typename Interface>
Interface* As(Entities& t, ULONG unit) {
  // The lookup status is ignored because the pointer tells enough: dynamic_cast gives null both
  // for a null entity and for one that lacks the interface. The cast itself takes no reference.
  CUacEntity* entity = nullptr;
  t.rig->device->FindUacEntity(unit, &entity);
  return dynamic_cast<Interface*>(entity);
}
IFeatureUnitLevel* Level(Entities& t, ULONG unit) { return As<IFeatureUnitLevel>(t, unit); }
IFeatureUnitControl* Controls(Entities& t, ULONG unit) { return As<IFeatureUnitControl>(t, unit); }

const std::vector<OperationCase>& OperationCases() {
  // Expected bytes follow the width of each control. Volume is a signed 16-bit number of 1/256 dB,
  // low byte first: -10 dB is -2560, or 0xF600, sent as 00 F6. Silence is the special value
  // 0x8000. Bass and treble are one signed byte of quarter dB: +3 dB is 12, and a reply of -6 is
  // -1.5 dB.
  static const std::vector<OperationCase> cases = {
      {"VolumeMinus10DbIsSentInSixteenthsOfADb", nullptr,
       [](Entities& t, LONG*) { return Level(t, 2)->SetLevel(kControlVolume, 0, -10 * kDb); },
       {{CLASS, false, 0x01, 0x0201, 0x0200, 2, {0x00, 0xF6}}}, 0},
      {"VolumeSilence", nullptr,
       [](Entities& t, LONG*) { return Level(t, 2)->SetLevel(kControlVolume, 1, kLevelSilence); },
       {{CLASS, false, 0x01, 0x0202, 0x0200, 2, {0x00, 0x80}}}, 0},
      {"VolumeReadBack", [](sim::Headset& h) { h.SetControl(2, AUDIO_FU_VOLUME, 2, -0x0A00); },
       [](Entities& t, LONG* level) { return Level(t, 2)->GetLevel(kControlVolume, 1, level); },
       {{CLASS, true, 0x81, 0x0202, 0x0200, 2, {}}}, -10 * kDb},
      {"BassPlus3DbIsSentInQuarters", nullptr,
       [](Entities& t, LONG*) { return Level(t, 2)->SetLevel(kControlBass, 0, 3 * kDb); },
       {{CLASS, false, 0x01, 0x0300, 0x0200, 1, {12}}}, 0},
      {"TrebleReadBack", [](sim::Headset& h) { h.SetControl(2, AUDIO_FU_TREBLE, 0, -6); },
       [](Entities& t, LONG* level) { return Level(t, 2)->GetLevel(kControlTreble, 0, level); },
       {{CLASS, true, 0x81, 0x0500, 0x0200, 1, {}}}, -kDb * 3 / 2},
      {"VolumeRangeFromTheFirstChannel", nullptr,
       [](Entities& t, LONG* minimum) {
         // Both start at values the check below rejects, so a GetRange that left either one
         // unwritten would fail the row.
         LONG maximum = 1, step = 0;
         const NTSTATUS status = Level(t, 2)->GetRange(kControlVolume, &maximum, minimum, &step);
         // The row's result carries the minimum. Maximum and step are folded into the status:
         // anything but 0 dB and 1 dB turns a success into a failure.
         return maximum == 0 && step == kDb ? status : STATUS_UNSUCCESSFUL;
       },
       {{CLASS, true, 0x83, 0x0201, 0x0200, 2, {}},
        {CLASS, true, 0x82, 0x0201, 0x0200, 2, {}},
        {CLASS, true, 0x84, 0x0201, 0x0200, 2, {}}},
       -60 * kDb},
      {"MuteOnTheMasterOnlyIsChannelZero", [](sim::Headset& h) { h.SetControl(5, AUDIO_FU_MUTE, 0, 1); },
       [](Entities& t, LONG* value) {
         // Channel count and mute byte share one result as count * 16 + byte. One channel that is
         // muted gives 16 + 1 = 17, so a wrong count shows up even when the byte is right.
         ULONG count = 0;
         // The count comes from what the driver already knows and sends nothing, which is why the
         // row expects a single request.
         Controls(t, 5)->GetControlChannelCount(kControlMute, &count);
         BYTE byte = 0;
         const NTSTATUS status = Controls(t, 5)->GetByteControl(kControlMute, 0, &byte);
         *value = static_cast<LONG>(count * 16 + byte);
         return status;
       },
       {{CLASS, true, 0x81, 0x0100, 0x0500, 1, {}}}, 16 + 1},
      {"LoudnessSwitch", nullptr,
       [](Entities& t, LONG*) { return Controls(t, 2)->SetByteControl(kControlLoudness, 0, 1); },
       {{CLASS, false, 0x01, 0x0A00, 0x0200, 1, {1}}}, 0},
      {"SelectorCurrent", nullptr,
       [](Entities& t, LONG* input) {
         // Selector inputs are numbered from 1, so an untouched 0 cannot pass for the expected
         // answer 1.
         ULONG current = 0;
         const NTSTATUS status = As<ISelectorNode>(t, 9)->GetCurrent(&current);
         *input = static_cast<LONG>(current);
         return status;
       },
       {{CLASS, true, 0x81, 0x0000, 0x0900, 1, {}}}, 1},
      {"SelectorSet", nullptr, [](Entities& t, LONG*) { return As<ISelectorNode>(t, 9)->SetCurrent(2); },
       {{CLASS, false, 0x01, 0x0000, 0x0900, 1, {2}}}, 0},
  };
  return cases;
}

class Operations : public Entities, public testing::WithParamInterface<OperationCase> {};

TEST_P(Operations, SendTheirRequestAndConvertTheReply) {
  // The row's closures reach the rig through the fixture reference, so the rig has to be started
  // before prepare and operation run.
  const OperationCase& c = GetParam();
  Start();
  if (c.prepare) c.prepare(*rig->headset);
  LONG result = 0;
  ASSERT_EQ(c.operation(*this, &result), STATUS_SUCCESS);
  const auto requests = Requests();
  // Fatal, because the loop below indexes both lists with the same counter.
  ASSERT_EQ(requests.size(), c.requests.size());
  for (size_t i = 0; i < requests.size(); ++i) {
    const sim::ControlRequest& r = requests[i];
    const Expected& e = c.requests[i];
    EXPECT_EQ(r.function, e.function) << i;
    EXPECT_EQ(r.in, e.in) << i;
    EXPECT_EQ(r.request, e.request) << i;
    EXPECT_EQ(r.value, e.value) << i;
    EXPECT_EQ(r.index, e.index) << i;
    EXPECT_EQ(r.length, e.length) << i;
    // Rows for IN requests leave data empty. What came back is judged by the converted result at
    // the end.
    if (!e.in) {
      EXPECT_EQ(r.data, e.data) << i;
    }
  }
  EXPECT_EQ(result, c.result);
}

INSTANTIATE_TEST_SUITE_P(Requests, Operations, testing::ValuesIn(OperationCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Channel index i of a control on logical channels 1-8 is sent as channel 1, 2, 3, 4, 7, 8, 5, 6.
TEST_F(Entities, ChannelsFiveToEightAreSentExchanged) {
  Start();
  // Level 0 is a valid volume for every channel, so the calls differ just in the channel index.
  // Index 4 must go out as channel 7 and index 6 as channel 5.
  for (ULONG i = 0; i < 8; ++i) ASSERT_EQ(Level(*this, 2)->SetLevel(kControlVolume, i, 0), STATUS_SUCCESS);
  std::vector<ULONG> channels;
  // The low byte of value is the channel number on the wire; the high byte, the volume selector,
  // is masked off.
  for (const auto& r : Requests()) channels.push_back(r.value & 0xFF);
  EXPECT_EQ(channels, (std::vector<ULONG>{1, 2, 3, 4, 7, 8, 5, 6}));
  LONG maximum = 0, minimum = 0, step = 0;
  // Drops the eight writes above, so that the front of the record is the first request of
  // GetRange.
  rig->headset->ClearRecords();
  ASSERT_EQ(Level(*this, 2)->GetRange(kControlVolume, &maximum, &minimum, &step), STATUS_SUCCESS);
  EXPECT_EQ(Requests().front().value & 0xFF, 1) << "the range is asked of channel 1 by its own number";
}

// Volume on unit 2 has eight channels, so 8 is the first index past the end. Mute on unit 5 sits
// on the master alone, so there 1 is already too high.
TEST_F(Entities, ChannelIndexesBeyondTheControlsChannelsAreRefused) {
  Start();
  LONG level = 0;
  BYTE value = 0;
  EXPECT_EQ(Level(*this, 2)->GetLevel(kControlVolume, 8, &level), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(Controls(*this, 5)->GetByteControl(kControlMute, 1, &value), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(Controls(*this, 2)->GetByteControl(kControlMute, 0, nullptr), STATUS_INVALID_PARAMETER);
  // The nonzero start value shows that the count is written as 0 even when the call fails for a
  // control the unit does not have.
  ULONG count = 7;
  EXPECT_EQ(Controls(*this, 5)->GetControlChannelCount(kControlVolume, &count), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(count, 0u);
  // The refusals come from the driver's own checks: no request may reach the headset for a bad
  // index, a null pointer or a missing control.
  EXPECT_TRUE(Requests().empty());
}

// Unit 9 has two sources and its inputs count from 1, so 0 and 3 are the nearest values outside
// the range on either side.
TEST_F(Entities, SelectorInputsOutsideOneToItsCountAreRefused) {
  Start();
  CInterface<ISelectorNode> unit(Unit(9), IID_ISelectorNode);
  EXPECT_EQ(unit->SetCurrent(0), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(unit->SetCurrent(3), STATUS_INVALID_PARAMETER);
  ULONG count = 0;
  EXPECT_EQ(unit->GetCount(&count), STATUS_SUCCESS);
  EXPECT_EQ(count, 2u);
  // Holds for the refused writes and for GetCount too, which answers without asking the headset.
  EXPECT_TRUE(Requests().empty());
}

TEST_F(Entities, TheRichHeadsetBuildsANodeForEveryDeclaredControl) {
  Start();
  std::vector<ULONG> types;
  CUacEntity* unit = nullptr;
  rig->device->FindUacEntity(2, &unit);
  ULONG count = 0;
  unit->GetNodeCount(&count);
  // GetNode counts from the node built last, so walking the indexes downwards gives the order of
  // building. The decrement inside the condition keeps the unsigned index from wrapping at 0. The
  // eight volume channels share one volume node.
  for (ULONG i = count; i-- > 0;) {
    IAudioEntity* node = nullptr;
    unit->GetNode(i, &node);
    types.push_back(node->GetType());
  }
  EXPECT_EQ(types, (std::vector<ULONG>{kNodeMute, kNodeVolume, kNodeBass, kNodeMid, kNodeTreble, kNodeAgc,
                                       kNodeLoudness}))
      << "in the order they were built";
}

// The unit has volume on its master but no mute, and the whole start fails with it. A topology
// that is meant to start therefore needs kMute in its feature units.
TEST_F(Entities, AFeatureUnitWithoutMuteFailsTheParse) {
  sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
  b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING).FeatureUnit(2, 1, {kVolume}).OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 2);
  Uac1Rig rig(b);
  EXPECT_EQ(rig.Start(), STATUS_INSUFFICIENT_RESOURCES);
}

// ---- terminal types ---------------------------------------------------------------------------------------

TEST(Uac1EndpointTypes, FollowTheTerminalType) {
  // One terminal type can mean different things by direction: 0x0302 is an auxiliary input but a
  // headphone output, and 0x0405 a speakerphone input but a speaker output. 0x0301 and 0x0710 both
  // give auxiliary as input and speaker as output.
  struct Case {
    USHORT terminalType;
    ULONG input, output;
  };
  const Case cases[] = {{0x0101, kEndpointStream, kEndpointStream},   {0x0201, kEndpointMic, kEndpointSpeaker},
                        {0x0206, kEndpointMic, kEndpointSpeaker},     {0x0302, kEndpointAux, kEndpointHeadphone},
                        {0x0401, kEndpointHandset, kEndpointHandset}, {0x0402, kEndpointHeadset, kEndpointHeadset},
                        {0x0405, kEndpointSpeakerphone, kEndpointSpeaker}, {0x0601, kEndpointAux, kEndpointLine},
                        {0x0603, kEndpointLine, kEndpointLine},       {0x0605, kEndpointSpdif, kEndpointSpdif},
                        {0x0301, kEndpointAux, kEndpointSpeaker},     {0x0710, kEndpointAux, kEndpointSpeaker}};
  for (const Case& c : cases) {
    // The flag is the direction: false asks for the type of an input terminal, true for that of an
    // output terminal.
    EXPECT_EQ(Uac1EndpointType(c.terminalType, false), c.input) << std::hex << c.terminalType;
    EXPECT_EQ(Uac1EndpointType(c.terminalType, true), c.output) << std::hex << c.terminalType;
  }
}

// ---- jacks -----------------------------------------------------------------------------------------------

// Configuration word: general location 1, geometric 2, connection type 1, colour 5 (red); bits 8-11
// zero: the jack has presence detection.
constexpr ULONG kDetectingJack = 0x12015000;
constexpr ULONG kFixedJack = 0x12015100;  // bit 8 set: no presence detection

// Copies the records of one jack set. For an output terminal, jackSet is the position in its list
// of output types. The records start zeroed and a failed copy does not stop the test, so the
// caller would then compare zeros.
std::vector<JackRecord> CopyJacks(IAudioEntity* terminal, ULONG count, ULONG jackSet = 0) {
  CInterface<ITerminalNode> node(terminal, IID_ITerminalNode);
  std::vector<JackRecord> records(count);
  // The size argument is the whole buffer in bytes. It must have room for all jacks of the set, or
  // the copy is refused.
  EXPECT_EQ(node->CopyJackRecords(count * kJackRecordBytes, records.data(), jackSet), STATUS_SUCCESS);
  return records;
}

TEST_F(Entities, AMicrophoneJackIsConnectedByItsLiveStateUnlessItCannotTell) {
  rig = std::make_unique<Uac1Rig>(RichHeadset());
  // The jacks must be set before the start, when the driver reads the entries. Each pair is a
  // channel mapping and a configuration word.
  rig->headset->SetJacks(4, {{0x4, kDetectingJack}, {0x1, kFixedJack}});
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  for (ULONG mask : {0u, 0x4u}) {
    // The live mask uses the bits of the channel mappings: 0x4 is the first jack. The second
    // jack's bit 0x1 is in neither mask, yet that jack must read as connected both times.
    rig->headset->SetLiveJacks(4, mask);
    rig->headset->ClearRecords();
    const auto jacks = CopyJacks(Unit(4), 2);
    EXPECT_EQ(jacks[0].Connected, mask != 0 ? 1u : 0u) << "mask " << mask;
    EXPECT_EQ(jacks[1].Connected, 1u) << "a jack without presence detection is always connected";
    // One request per copy shows that the live state is asked for anew and not remembered from the
    // start, and that one reply serves both jacks.
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0].value, kChipLiveJacks);
    EXPECT_EQ(Requests()[0].length, 6u);
  }
  // The fields come from the configuration word: 0x12 gives general location 1 and geometric
  // location 2, the next 01 connection type 1, and colour code 5 becomes the RGB value 0xFF0000.
  const JackRecord red = CopyJacks(Unit(4), 2)[0];
  EXPECT_EQ(red.ChannelMapping, 0x4u);
  EXPECT_EQ(red.Color, 0xFF0000u);
  EXPECT_EQ(red.ConnectionType, 1u);
  EXPECT_EQ(red.GeoLocation, 2u);
  EXPECT_EQ(red.GenLocation, 1u);
  EXPECT_EQ(red.Reserved, 1u) << "presence detection";
  CInterface<ITerminalNode> mic(Unit(4), IID_ITerminalNode);
  ULONG count = 0;
  EXPECT_EQ(mic->GetJackCount(&count, 0), STATUS_SUCCESS);
  EXPECT_EQ(count, 2u);
  JackRecord small{};
  // The terminal has two jacks and the buffer holds one record. The call fails instead of copying
  // the part that fits.
  EXPECT_EQ(mic->CopyJackRecords(sizeof small, &small, 0), STATUS_INVALID_PARAMETER) << "room for one of two";
}

// A reply is a count byte followed by 8 bytes per jack. The first read has room for one entry, 1 +
// 8 = 9, and its count of three sizes the second read, 1 + 3 * 8 = 25.
TEST_F(Entities, TheJackEntriesAreReadCountFirst) {
  rig = std::make_unique<Uac1Rig>(RichHeadset());
  rig->headset->SetJacks(4, {{0x4, kDetectingJack}, {0x1, kFixedJack}, {0x2, kFixedJack}});
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  std::vector<ULONG> lengths;
  // Uses the records of the start itself, so nothing is cleared before. The high byte of index
  // keeps other units' jack reads out.
  for (const auto& r : rig->headset->ControlRequests())
    if (r.value == kChipJackEntries && (r.index >> 8) == 4) lengths.push_back(r.length);
  EXPECT_EQ(lengths, (std::vector<ULONG>{9, 25}));
}

// An input terminal has one fixed type, taken from its descriptor. Setting that same type succeeds
// and changes nothing in the answer; any other, such as the microphone type here, is refused.
TEST_F(Entities, AHandsetInputReportsItsEndpointType) {
  sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
  b.InputTerminal(4, AUDIO_TERMINAL_HANDSET, 1).FeatureUnit(5, 4, {kMute}).OutputTerminal(6, AUDIO_TERMINAL_USB_STREAMING, 5);
  Start(b);
  CInterface<ITerminalNode> handset(Unit(4), IID_ITerminalNode);
  ULONG type = 0;
  EXPECT_EQ(handset->GetCurrent(&type), STATUS_SUCCESS);
  EXPECT_EQ(type, kEndpointHandset);
  EXPECT_EQ(handset->SetCurrent(kEndpointMic), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(handset->SetCurrent(kEndpointHandset), STATUS_SUCCESS);
}

// ---- output types --------------------------------------------------------------------------------------

sim::DescriptorBuilder SwitchableOutput(UCHAR terminal = 5) {
  sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
  b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING)
      .FeatureUnit(2, 1, {kMute | kVolume})
      .OutputTerminal(terminal, AUDIO_TERMINAL_SPEAKER, 2);
  b.AddStreamingInterface({sim::LinkedAlternate(1, kRenderEndpoint, 2, {48000})});
  return b;
}

// One start with a given stored setting and chip state. current is the type the driver reports
// afterwards, and chipAfterStart is what the headset has selected by then.
struct TypeChoice {
  const char* name;
  // A little-endian 32-bit endpoint type, so {2, 0, 0, 0} is the headphone type.
  std::vector<UCHAR> storedType;  // "UACUnit05"; empty: none
  ULONG initBySelection;
  // What the headset has selected before the start. It decides the outcome when initBySelection is
  // 1.
  USHORT chipType;
  ULONG current;
  USHORT chipAfterStart;
};

// With nothing stored and initBySelection 0, the terminal's descriptor type wins over the chip's.
// A stored 99 counts as nothing stored, whereas 6 is a known type that the headset does not list
// and gives the first entry.
const std::vector<TypeChoice> kTypeChoices = {
    {"TheTerminalsOwnType", {}, 0, AUDIO_TERMINAL_HEADPHONES, kEndpointSpeaker, AUDIO_TERMINAL_SPEAKER},
    {"TheStoredTypeWhateverTheChipSays", {2, 0, 0, 0}, 0, AUDIO_TERMINAL_SPEAKER, kEndpointHeadphone,
     AUDIO_TERMINAL_HEADPHONES},
    {"TheChipsTypeWhenAskedFor", {}, 1, AUDIO_TERMINAL_HEADPHONES, kEndpointHeadphone, AUDIO_TERMINAL_HEADPHONES},
    {"AStoredTypeOutsideTheNameTableIsIgnored", {99, 0, 0, 0}, 0, AUDIO_TERMINAL_HEADPHONES, kEndpointSpeaker,
     AUDIO_TERMINAL_SPEAKER},
    {"ATypeNotInTheListFallsBackToTheFirstEntry", {6, 0, 0, 0}, 0, AUDIO_TERMINAL_HEADPHONES, kEndpointHeadphone,
     AUDIO_TERMINAL_HEADPHONES},
};

class OutputTypes : public Entities, public testing::WithParamInterface<TypeChoice> {};

TEST_P(OutputTypes, ChooseTheCurrentType) {
  const TypeChoice& c = GetParam();
  rig = std::make_unique<Uac1Rig>(SwitchableOutput());
  // Headphones come first on purpose for the rows: the first entry then differs from the
  // terminal's own type, speaker, so falling back to one cannot be mistaken for the other.
  rig->headset->SetOutputTypes(5, {AUDIO_TERMINAL_HEADPHONES, AUDIO_TERMINAL_SPEAKER}, c.chipType);
  if (!c.storedType.empty()) rig->stack.PutSetting(u"UACUnit05", REG_BINARY, c.storedType);
  rig->stack.PutSetting(u"INITOTTYPEBYSEL", REG_BINARY, {static_cast<UCHAR>(c.initBySelection), 0, 0, 0});
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  CInterface<ITerminalNode> terminal(Unit(5), IID_ITerminalNode);
  ULONG current = 0;
  terminal->GetCurrent(&current);
  EXPECT_EQ(current, c.current);
  // The driver writes its choice back to the headset. In the first row the chip goes from
  // headphones to speaker during the start.
  EXPECT_EQ(rig->headset->OutputType(5), c.chipAfterStart);
}

INSTANTIATE_TEST_SUITE_P(Start, OutputTypes, testing::ValuesIn(kTypeChoices),
                         [](const auto& info) { return std::string(info.param.name); });

// A change of type selects it on the chip and stores it under the terminal's setting, in the form
// the next start reads back. Each listed type has a jack set of its own, so jacks are asked for by
// position in the list.
TEST_F(Entities, SettingTheEndpointTypeSelectsStoresAndRereads) {
  rig = std::make_unique<Uac1Rig>(SwitchableOutput());
  rig->headset->SetOutputTypes(5, {AUDIO_TERMINAL_SPEAKER, AUDIO_TERMINAL_HEADPHONES}, AUDIO_TERMINAL_SPEAKER);
  rig->headset->SetJacks(5, {{0x3, kDetectingJack}}, AUDIO_TERMINAL_SPEAKER);
  rig->headset->SetJacks(5, {{0x3, kFixedJack}}, AUDIO_TERMINAL_HEADPHONES);
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  // SetEndpointType is called on the concrete class here, not through ITerminalNode.
  auto* terminal = dynamic_cast<CUac1OutputTerminal*>(Unit(5));
  EXPECT_EQ(terminal->SetEndpointType(kEndpointLine), STATUS_UNSUCCESSFUL) << "not on the list";
  EXPECT_EQ(terminal->SetEndpointType(kEndpointHeadphone), STATUS_SUCCESS);
  EXPECT_EQ(rig->headset->OutputType(5), AUDIO_TERMINAL_HEADPHONES);
  EXPECT_EQ(rig->stack.Setting(u"UACUnit05"), (std::vector<UCHAR>{2, 0, 0, 0}));
  // The speaker entry is no longer current: its jacks are connected as "SetJackConnect" says.
  EXPECT_EQ(CopyJacks(Unit(5), 1, 0)[0].Connected, 0u);
  // The setting is changed without a new start, and the next copy already follows it, so it is
  // read at each copy.
  rig->stack.PutSetting(u"SetJackConnect", REG_BINARY, {1, 0, 0, 0});
  EXPECT_EQ(CopyJacks(Unit(5), 1, 0)[0].Connected, 1u);
  CInterface<ITerminalNode> node(Unit(5), IID_ITerminalNode);
  JackRecord record{};
  // The list has two entries, so their jack sets are 0 and 1, and 2 is the first one refused.
  EXPECT_EQ(node->CopyJackRecords(sizeof record, &record, 2), STATUS_INVALID_PARAMETER) << "entry beyond the list";
  ULONG count = 0;
  EXPECT_EQ(node->GetJackCount(&count, 2), STATUS_INVALID_PARAMETER);
}

// ---- replies that are short or absurd -------------------------------------------------------------------

struct ReplyFault {
  const char* name;
  std::function<void(sim::Headset&)> fault;
  ULONG jacks;        // of the microphone (three configured)
  ULONG outputTypes;  // of the output terminal (three configured)
};

// A jack reply cut at 1 + 8 * 2 = 17 bytes keeps two whole entries. A type list has a two-byte
// count and 6 bytes per entry, so 2 + 6 * 2 = 14 bytes also leave two. When the type count is
// absurd, cut or not delivered, the terminal is left with a single type.
const std::vector<ReplyFault> kReplyFaults = {
    {"NoFault", nullptr, 3, 3},
    {"JackEntriesCutShort",
     [](sim::Headset& h) { h.ShortenReplies({VENDOR, kChipRead, kChipJackEntries}, 1 + 8 * 2); }, 2, 3},
    {"JackCountWithoutEntries",
     [](sim::Headset& h) { h.ReplaceReplies({VENDOR, kChipRead, kChipJackEntries}, {200}); }, 0, 3},
    {"AbsurdJackCountIsClampedToWhatArrives",
     [](sim::Headset& h) {
       // The count claims 255 and forty whole entries follow, so the arrived bytes alone would
       // allow forty. The expected number is the driver's own limit. The eight bytes of an entry
       // are mapping 4 and the word 0x12015000, both low byte first.
       std::vector<UCHAR> reply = {255};
       for (int i = 0; i < 40; ++i) reply.insert(reply.end(), {4, 0, 0, 0, 0, 0x50, 0x01, 0x12});
       h.ReplaceReplies({VENDOR, kChipRead, kChipJackEntries}, reply);
     },
     kMaxJackRecords, 3},
    {"TypeListCountAboveTheNodeLimit",
     [](sim::Headset& h) { h.ReplaceReplies({VENDOR, kChipTypeList, kChipOutputType}, {6, 0}, 1); }, 3, 1},
    {"AbsurdTypeListCount",
     [](sim::Headset& h) { h.ReplaceReplies({VENDOR, kChipTypeList, kChipOutputType}, {0xFF, 0xFF}); }, 3, 1},
    {"TypeListCutShort",
     [](sim::Headset& h) { h.ShortenReplies({VENDOR, kChipTypeList, kChipOutputType}, 2 + 6 * 2); }, 3, 2},
    {"TypeListCountCutShort",
     [](sim::Headset& h) { h.ShortenReplies({VENDOR, kChipTypeList, kChipOutputType}, 1, 1); }, 3, 1},
    {"TypeListFails", [](sim::Headset& h) { h.FailRequests({VENDOR, kChipTypeList, kChipOutputType}); }, 3, 1},
};

class ShortReplies : public Entities, public testing::WithParamInterface<ReplyFault> {};

TEST_P(ShortReplies, UseOnlyWhatArrived) {
  const ReplyFault& c = GetParam();
  rig = std::make_unique<Uac1Rig>(RichHeadset());
  rig->headset->SetJacks(4, {{0x4, kDetectingJack}, {0x1, kFixedJack}, {0x2, kFixedJack}});
  rig->headset->SetOutputTypes(3, {AUDIO_TERMINAL_SPEAKER, AUDIO_TERMINAL_HEADPHONES, AUDIO_TERMINAL_LINE_CONNECTOR},
                               AUDIO_TERMINAL_SPEAKER);
  // The fault has to be in place before the start, when both lists are read.
  if (c.fault) c.fault(*rig->headset);
  // A damaged list costs the terminal its entries but never the device: the start succeeds in
  // every row.
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  CInterface<ITerminalNode> mic(Unit(4), IID_ITerminalNode);
  ULONG count = 0;
  mic->GetJackCount(&count, 0);
  EXPECT_EQ(count, c.jacks);
  CInterface<ITerminalNode> output(Unit(3), IID_ITerminalNode);
  output->GetCount(&count);
  EXPECT_EQ(count, c.outputTypes);
}

INSTANTIATE_TEST_SUITE_P(Faults, ShortReplies, testing::ValuesIn(kReplyFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the vendor block -------------------------------------------------------------------------------------

struct VendorBlockCase {
  const char* name;
  std::function<void(sim::Headset&)> prepare;
  // Number of DSP nodes on the whole device after the start, one per vendor control found on unit
  // 2, whether on the master or on a channel.
  ULONG dspNodes;
};

constexpr USHORT kBoth = (1u << 10) | (1u << 11);  // vendor controls 0x8B and 0x8C

// In the hand-made blocks, bytes 16 and 17 are the inner length, byte 18 is the size of an entry
// and the entries start at byte 19. The two-byte reply {18, 0} ends before any of these, so it
// gives no nodes.
const std::vector<VendorBlockCase> kVendorBlocks = {
    {"NoBlock", nullptr, 0},
    {"BothControlsOnTheMaster", [](sim::Headset& h) { h.SetVendorControls(2, {kBoth}); }, 2},
    {"OneControlOnAChannel", [](sim::Headset& h) { h.SetVendorControls(2, {0, 1u << 10}); }, 1},
    {"BlockShorterThanItsHeader",
     [](sim::Headset& h) { h.ReplaceReplies({CLASS, AUDIO_REQUEST_GET_MEM, 0x0010, 0x0200}, {18, 0}); }, 0},
    {"EntriesOfAnotherSize",
     [](sim::Headset& h) {
       h.SetVendorControls(2, {kBoth});
       std::vector<UCHAR> block(21, 0);
       block[0] = 21;
       block[16] = 21;
       // Entries of one byte. The two mask bytes that follow are the same as in the next row,
       // where the size is 2 and both nodes appear; here the size alone makes the driver pass the
       // block over.
       block[18] = 1;
       block[19] = 0x00;
       block[20] = 0x0C;
       h.ReplaceReplies({CLASS, AUDIO_REQUEST_GET_MEM, 0x0010, 0x0200}, block);
     },
     0},
    {"InnerLengthClampedToWhatArrived",
     [](sim::Headset& h) {
       h.SetVendorControls(2, {kBoth});
       std::vector<UCHAR> block(21, 0);
       block[0] = 21;
       // The inner length reads 65535 while five bytes are left from here on. It is limited to
       // those, and they still hold one whole entry.
       block[16] = 0xFF;  // claims far more than the block holds
       block[17] = 0xFF;
       block[18] = 2;
       block[19] = 0x00;
       // Low byte first, 00 0C is 0x0C00: bits 10 and 11, the same as kBoth, on the master.
       block[20] = 0x0C;
       h.ReplaceReplies({CLASS, AUDIO_REQUEST_GET_MEM, 0x0010, 0x0200}, block);
     },
     2},
};

class VendorBlocks : public Entities, public testing::WithParamInterface<VendorBlockCase> {};

TEST_P(VendorBlocks, GiveTheFeatureUnitItsDspNodes) {
  const VendorBlockCase& c = GetParam();
  rig = std::make_unique<Uac1Rig>(RichHeadset());
  if (c.prepare) c.prepare(*rig->headset);
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  // FindEntity takes a type and a position among the entities of that type, so the first position
  // that gives null is the number of nodes.
  ULONG dsp = 0;
  while (rig->FindEntity(kNodeDsp, dsp) != nullptr) ++dsp;
  EXPECT_EQ(dsp, c.dspNodes);
}

INSTANTIATE_TEST_SUITE_P(Blocks, VendorBlocks, testing::ValuesIn(kVendorBlocks),
                         [](const auto& info) { return std::string(info.param.name); });

// The DSP node's enable goes to the vendor control with a vendor request, on the master.
TEST_F(Entities, VendorControlsAreVendorRequests) {
  rig = std::make_unique<Uac1Rig>(RichHeadset());
  rig->headset->SetVendorControls(2, {kBoth});
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  rig->headset->ClearRecords();
  // The mask is on the master alone, so index 0 stands for channel 0 and the expected value is
  // 0x8B00: control 0x8B in the high byte, channel 0 in the low byte.
  ASSERT_EQ(Controls(*this, 2)->SetByteControl(CUac1FeatureUnit::kDspControl1, 0, 1), STATUS_SUCCESS);
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].function, VENDOR);
  EXPECT_EQ(requests[0].value, 0x8B00);
  BYTE value = 0;
  EXPECT_EQ(Controls(*this, 2)->GetByteControl(CUac1FeatureUnit::kDspControl1, 0, &value), STATUS_SUCCESS);
  EXPECT_EQ(value, 1);
}

}  // namespace
