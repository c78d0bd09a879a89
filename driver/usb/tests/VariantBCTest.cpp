// Device variants B and C: the capability record by the device's ids, the entity classes by unit id,
// terminals with one endpoint type and no jacks (so the devices start), the variant feature units'
// level laws and switches, the descriptors they refuse, and the endpoint type that cannot change.

#include <algorithm>

#include "Uac1Models.h"
#include "headset/VariantModels.h"
#include "ks/TerminalNodes.h"
#include "uac/Uac1DeviceBC.h"

namespace {

using namespace uac1;
namespace vbc = sim::variant_bc;

// Starts a simulated headset of either variant and compares what the driver reports with what
// reaches the chip. A Chip value picks both the headset model and the device creator, so the two
// stay matched. StartVariant joins them in a rig, UnitOf and the helpers built on it fetch an
// entity by its USB id, and the tests call that entity's interfaces. The headset records the
// control requests it receives and holds the control values, so a test clears the records, makes
// one call and then reads back both sides. Expected results mostly sit in tables whose rows become
// separate parameterized tests.
enum class Chip { kB, kC };

// Decibels as 16.16 fixed point, the unit of the driver's levels: Db(-3) is -196608 and Db(1.5) is
// 98304. The cast truncates toward zero, but the multiples of a quarter decibel used here convert
// exactly.
constexpr LONG Db(double decibels) { return static_cast<LONG>(decibels * 65536.0); }

// A product of 0 selects the chip's own default product, so callers that care only about the
// vendor or the terminal type can leave it out. As a result a real product id of 0 can't be
// requested through this function.
sim::HeadsetModel ModelOf(Chip chip, USHORT vendor = vbc::kVendor, USHORT product = 0,
                          USHORT renderType = AUDIO_TERMINAL_SPEAKER) {
  return chip == Chip::kB ? sim::VariantBHeadset(vendor, product != 0 ? product : vbc::kProductB, renderType)
                          : sim::VariantCHeadset(vendor, product != 0 ? product : vbc::kProductC, renderType);
}

UacDeviceCreator CreatorOf(Chip chip) { return chip == Chip::kB ? CreateUac1DeviceB : CreateUac1DeviceC; }

// The start status is checked with EXPECT because gtest's ASSERT macros need a function returning
// void. The rig is therefore handed back even when the status differs, and the caller goes on with
// it. Tests of refused devices pass the failure they want as `expected`.
std::unique_ptr<Uac1Rig> StartVariant(Chip chip, const sim::HeadsetModel& model, NTSTATUS expected = STATUS_SUCCESS) {
  auto rig = std::make_unique<Uac1Rig>(model, CreatorOf(chip));
  EXPECT_EQ(rig->Start(), expected);
  return rig;
}

// A failed lookup becomes null, which the dynamic_cast helpers below pass through as null, so a
// missing unit shows up as a failed check on their result.
CUacEntity* UnitOf(const Uac1Rig& rig, UCHAR usbId) {
  CUacEntity* entity = nullptr;
  return NT_SUCCESS(rig.uacDevice->FindUacEntity(usbId, &entity)) ? entity : nullptr;
}

// The law a unit converts with; "generic" for a unit of the generic class.
std::string LawOf(const Uac1Rig& rig, UCHAR usbId) {
  // The variant class is tried first, so "generic" is returned just for a feature unit that has no
  // variant law. A missing entity, or one of another kind, gives "none".
  auto* unit = dynamic_cast<CVariantFeatureUnit*>(UnitOf(rig, usbId));
  if (unit != nullptr) return unit->Law().name;
  return dynamic_cast<CUac1FeatureUnit*>(UnitOf(rig, usbId)) != nullptr ? "generic" : "none";
}

template <typename Interface>
Interface* UnitInterface(const Uac1Rig& rig, UCHAR usbId) {
  // A cross-cast from the entity base to an interface that the unit's class also implements. It
  // gives null if the unit is missing or lacks the interface, and the cast itself takes no
  // reference, so callers don't release the result.
  return dynamic_cast<Interface*>(UnitOf(rig, usbId));
}

// ---- start -----------------------------------------------------------------------------------------

struct CapabilityCase {
  const char* name;
  Chip chip;
  USHORT vendor, product;
  ULONG features, features2;  // capability DWORDs 0 and 4
};

// The last three rows show that variant C needs both ids to match: 0xE839 with 0x7B54 gives 0x24,
// while changing either the product or the vendor alone falls back to 0x0F.
const CapabilityCase kCapabilities[] = {
    {"B", Chip::kB, vbc::kVendor, vbc::kProductB, 0x003FE02F, 12},
    {"CListedProduct", Chip::kC, 0xE839, 0x7B54, 0x24, 0},
    {"CAnotherProductOfThatVendor", Chip::kC, 0xE839, 0x7B55, 0x0F, 0},
    {"CAnotherVendor", Chip::kC, vbc::kVendor, 0x7B54, 0x0F, 0},
};

// WithParamInterface is used instead of TestWithParam because the fixture base already brings in
// testing::Test, and a second copy of it would make the class ambiguous.
class VariantBCStart : public ManualClockTest, public testing::WithParamInterface<CapabilityCase> {};

TEST_P(VariantBCStart, FixesTheCapabilityRecordByTheDevicesIds) {
  const CapabilityCase& c = GetParam();
  auto rig = StartVariant(c.chip, ModelOf(c.chip, c.vendor, c.product));
  // Six of the eight DWORDs must be zero, not merely unchecked. The whole record is compared, so a
  // stray bit in an unused DWORD fails the test as well.
  const std::vector<ULONG> expected = {c.features, 0, 0, 0, c.features2, 0, 0, 0};
  // Both engines, render 0 and capture 1, must return the same record: it belongs to the device
  // and not to a direction.
  for (ULONG engine : {0u, 1u}) {
    ULONG record[kCapabilityDwords] = {};
    ASSERT_EQ(rig->hal->GetEngineCapabilities(engine, record), STATUS_SUCCESS);
    EXPECT_EQ(std::vector<ULONG>(record, record + kCapabilityDwords), expected) << "engine " << engine;
  }
}

// The row's name becomes the test's suffix. Within a table the names must be unique and use only
// letters, digits or underscores, or gtest rejects the instantiation; the other tables follow the
// same rule.
INSTANTIATE_TEST_SUITE_P(Devices, VariantBCStart, testing::ValuesIn(kCapabilities),
                         [](const testing::TestParamInfo<CapabilityCase>& info) { return std::string(info.param.name); });

// The nodes of the shared topology, in the order the units build them; inside a unit the audio runs
// from its last node to its first (the mute).
const std::vector<NodeSpec> kGraph = {
    {kNodeInputTerminal, {}},     // 0: stream 1
    {kNodeMute, {2}},             // unit 9
    {kNodeVolume, {0}},
    {kNodeMute, {4}},             // unit 13
    {kNodeVolume, {5}},
    {kNodeBass, {6}},
    {kNodeTreble, {1}},
    {kNodeOutputTerminal, {3}},   // 7: output terminal 6
    {kNodeInputTerminal, {}},     // 8: microphone 2
    {kNodeMute, {10}},            // unit 10
    {kNodeVolume, {11}},
    {kNodeBass, {12}},
    {kNodeAgc, {8}},
    {kNodeMute, {14}},            // unit 11
    {kNodeVolume, {9}},
    {kNodeOutputTerminal, {13}},  // 15: stream 7
};

struct DeviceCase {
  const char* name;
  Chip chip;
  USHORT vendor;
  USHORT renderType;
  std::vector<std::string> laws;  // of units 9, 13, 10, 11
  ULONG renderEndpoint;           // the render output terminal's one type
  const char16_t* renderName;
};

// Variant B takes the render type from the descriptor's terminal type, even for vendor 0xE839.
// Variant C with that vendor presents headphones although the descriptor says speaker, as the last
// row shows. Unit 11 is the other difference: B gives it the B3 law, while C leaves it to the
// generic class.
const DeviceCase kDevices[] = {
    {"BHeadphones", Chip::kB, vbc::kVendor, AUDIO_TERMINAL_HEADPHONES,
     {"CFeatureUnitB1", "CFeatureUnitB2", "CFeatureUnitB3", "CFeatureUnitB3"}, kEndpointHeadphone, u"HPOut00"},
    {"BSpeakerOfTheHeadphoneVendor", Chip::kB, 0xE839, AUDIO_TERMINAL_SPEAKER,
     {"CFeatureUnitB1", "CFeatureUnitB2", "CFeatureUnitB3", "CFeatureUnitB3"}, kEndpointSpeaker, u"SPKOut00"},
    {"CSpeaker", Chip::kC, vbc::kVendor, AUDIO_TERMINAL_SPEAKER,
     {"CFeatureUnitC1", "CFeatureUnitC2", "CFeatureUnitC3", "generic"}, kEndpointSpeaker, u"SPKOut00"},
    {"CSpeakerOfTheHeadphoneVendor", Chip::kC, 0xE839, AUDIO_TERMINAL_SPEAKER,
     {"CFeatureUnitC1", "CFeatureUnitC2", "CFeatureUnitC3", "generic"}, kEndpointHeadphone, u"HPOut00"},
};

class VariantBCDevice : public ManualClockTest, public testing::WithParamInterface<DeviceCase> {};

TEST_P(VariantBCDevice, StartsEndToEndWithItsUnitsAndOneTypeTerminals) {
  const DeviceCase& c = GetParam();
  auto rig = StartVariant(c.chip, ModelOf(c.chip, c.vendor, 0, c.renderType));
  EXPECT_EQ(Graph(*rig), kGraph);
  std::vector<std::string> laws;
  // The order of the units here must match the order of `laws` in the table, since the two lists
  // are compared position by position.
  for (UCHAR unit : {vbc::kRenderUnit, vbc::kToneUnit, vbc::kCaptureGain, vbc::kCaptureUnit})
    laws.push_back(LawOf(*rig, unit));
  EXPECT_EQ(laws, c.laws);

  // Each terminal presents one type, no jacks and no endpoint-type node; no jack was asked for.
  CInterface<ITerminalNode> render(UnitOf(*rig, vbc::kRenderOutput), IID_ITerminalNode);
  ASSERT_TRUE(render);
  // `jacks` starts at 7 so that the later check for 0 proves GetJackCount wrote its result.
  ULONG count = 0, current = 0, jacks = 7;
  EXPECT_EQ(render->GetCount(&count), STATUS_SUCCESS);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(render->GetCurrent(&current), STATUS_SUCCESS);
  EXPECT_EQ(current, c.renderEndpoint);
  EXPECT_EQ(render->GetJackCount(&jacks, 0), STATUS_SUCCESS);
  EXPECT_EQ(jacks, 0u);
  EXPECT_EQ(rig->FindEntity(kNodeEndpointType), nullptr);
  // The records have not been cleared since the rig was created, so this covers the requests sent
  // during the start too. A single vendor request at any point so far would fail it.
  for (const sim::ControlRequest& r : rig->headset->ControlRequests())
    EXPECT_EQ(r.function, URB_FUNCTION_CLASS_INTERFACE) << "no vendor request: no jacks, types or vendor block";

  // The engine names are read after the filters are installed, and this is an ASSERT because the
  // name checks would mean nothing without them.
  ASSERT_EQ(rig->InstallFilters(), STATUS_SUCCESS);
  EXPECT_EQ(rig->EngineName(0), c.renderName);
  EXPECT_EQ(rig->EngineName(1), u"MicIn00");
}

INSTANTIATE_TEST_SUITE_P(Devices, VariantBCDevice, testing::ValuesIn(kDevices),
                         [](const testing::TestParamInfo<DeviceCase>& info) { return std::string(info.param.name); });

TEST_F(ManualClockTest, VariantsBAndCOfferNoDeviceTopologyInterface) {
  for (Chip chip : {Chip::kB, Chip::kC}) {
    auto rig = StartVariant(chip, ModelOf(chip));
    // A non-null starting value makes the null check below meaningful: the refused query has to
    // clear the pointer itself.
    PVOID object = reinterpret_cast<PVOID>(1);
    EXPECT_EQ(rig->adapter->Unknown()->QueryInterface(IID_IAudioDeviceTopology, &object), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(object, nullptr);
    // The same object still answers for power management, so the refusal above is specific to the
    // topology interface and not a sign of an adapter that answers nothing.
    EXPECT_TRUE(CInterface<IAdapterPowerManagement>(rig->adapter->Unknown(), IID_IAdapterPowerManagement));
  }
}

// An endpoint-type change asked of a variant device: the terminal accepts it, the device cannot
// reinstall its engines, so the change is undone on the terminal and on the chip.
TEST_F(ManualClockTest, AnEndpointTypeChangeOnAVariantDeviceFailsAndIsUndone) {
  Uac1Rig generic(StereoHeadset());
  // The terminal starts on headphones with both types available, so the speaker requested later is
  // a real change that the terminal is able to accept.
  generic.headset->SetOutputTypes(3, {AUDIO_TERMINAL_SPEAKER, AUDIO_TERMINAL_HEADPHONES}, AUDIO_TERMINAL_HEADPHONES);
  ASSERT_EQ(generic.Start(), STATUS_SUCCESS);
  auto variant = StartVariant(Chip::kB, ModelOf(Chip::kB));
  // Two rigs are combined on purpose. The terminal comes from the generic device, where a type
  // change works, and the hal from the variant, where it fails. The node thus gets past its first
  // step and has something to undo.
  CUacEntity* terminal = UnitOf(generic, 3);
  ASSERT_NE(terminal, nullptr);

  auto* node = new (NonPagedPool, MakeTag("Test")) CEndpointTypeNode(nullptr, 99);
  // This reference keeps the node alive through the calls below, and the Release at the end of the
  // test gives it back.
  node->AddRef();
  ASSERT_EQ(node->Init(terminal, generic.hal->GetDeviceObject(), variant->hal), STATUS_SUCCESS);
  // Only failure is required here, not a particular status. What matters is that the terminal and
  // the chip both read headphones afterwards.
  EXPECT_NE(node->SetCurrent(kEndpointSpeaker), STATUS_SUCCESS);
  ULONG current = 0;
  EXPECT_EQ(node->GetCurrent(&current), STATUS_SUCCESS);
  EXPECT_EQ(current, static_cast<ULONG>(kEndpointHeadphone));
  EXPECT_EQ(generic.headset->OutputType(3), AUDIO_TERMINAL_HEADPHONES) << "the chip is back on headphones";
  node->Release();
}

// ---- the units' laws -------------------------------------------------------------------------------

// A level set through the unit reaches the chip as `sent`; the chip's `read` reports `reported`.
struct LawCase {
  const char* name;
  Chip chip;
  UCHAR unit;
  UCHAR control;
  UCHAR channel;   // on the wire
  // `level` and `reported` are 16.16 decibels, while `sent` and `read` are the chip's signed raw
  // values. `read` is set separately from `sent`, so a row can also test a reading that the driver
  // would never write.
  LONG level;
  LONG sent;
  LONG read;
  LONG reported;
  ULONG bytes;     // the width of both requests
};

// Worked values: C1 sends -5 dB as -16 - 5 * 192 = -976. B3 sends -6 dB, 39 dB below its top, as
// 26 steps of 1.5 under 3, which is high byte -23. Clamping applies to what is sent, not to what
// is read: B2Top reads high byte 127 as (127 + 4) * 1.5 = 196.5 dB. C2 bass shares the volume law,
// so 4224 is 11 steps of 384 and reads as -13.5 + 16.5 = 3 dB.
const LawCase kLaws[] = {
    // B1: the table; the reported level is the loudness curve's.
    {"B1MinusThree", Chip::kB, vbc::kRenderUnit, kControlVolume, 1, Db(-3), -2560, -2560, -835 << 8, 2},
    {"B1Top", Chip::kB, vbc::kRenderUnit, kControlVolume, 1, 0, 0, -256, -192 << 8, 2},
    {"B1FarBelowTheTable", Chip::kB, vbc::kRenderUnit, kControlVolume, 1, Db(-200), -9472, -9472, -9472 << 8, 2},
    {"B1Silence", Chip::kB, vbc::kRenderUnit, kControlVolume, 1, kLevelSilence, -32768, -32768, kLevelSilence, 2},
    // B2: 1.5 dB per high-byte step, 0 dB at -4.
    {"B2ZeroDb", Chip::kB, vbc::kToneUnit, kControlVolume, 0, 0, -4 << 8, -4 << 8, 0, 2},
    {"B2Top", Chip::kB, vbc::kToneUnit, kControlVolume, 0, Db(22.5), 11 << 8, 127 << 8, Db(196.5), 2},
    {"B2Bass", Chip::kB, vbc::kToneUnit, kControlBass, 0, Db(3), 12, -8, Db(-2), 1},
    // B3: 33 dB at high byte 3, read back as 33 dB.
    {"B3Top", Chip::kB, vbc::kCaptureGain, kControlVolume, 0, Db(33), 3 << 8, 3 << 8, Db(33), 2},
    {"B3Bottom", Chip::kB, vbc::kCaptureGain, kControlVolume, 0, Db(-6), -23 << 8, -23 << 8, Db(-6), 2},
    {"B3AboveTheRange", Chip::kB, vbc::kCaptureUnit, kControlVolume, 0, Db(60), 3 << 8, 0, Db(28.5), 2},
    // C1: whole decibels, 192 counts each, down from -16.
    {"C1MinusFive", Chip::kC, vbc::kRenderUnit, kControlVolume, 1, Db(-5), -976, -976, Db(-5), 2},
    {"C1Top", Chip::kC, vbc::kRenderUnit, kControlVolume, 2, 0, -16, -16, 0, 2},
    {"C1Silence", Chip::kC, vbc::kRenderUnit, kControlVolume, 1, kLevelSilence, -32768, -32768, kLevelSilence, 2},
    // C2: 1.5 dB per 384 counts; levels outside the range are kept inside it.
    {"C2Bottom", Chip::kC, vbc::kToneUnit, kControlVolume, 0, Db(-13.5), 0, 0, Db(-13.5), 2},
    {"C2BelowTheRange", Chip::kC, vbc::kToneUnit, kControlVolume, 0, Db(-20), 0, 3456, 0, 2},
    {"C2AboveTheRange", Chip::kC, vbc::kToneUnit, kControlVolume, 0, Db(30), 5760, 5760, Db(9), 2},
    {"C2BassUnderTheLaw", Chip::kC, vbc::kToneUnit, kControlBass, 0, 0, 3456, 4224, Db(3), 2},
    // C3: 1/256 dB; bass one byte in 1/4 dB both ways.
    {"C3TenDb", Chip::kC, vbc::kCaptureGain, kControlVolume, 0, Db(10), 2560, 2560, Db(10), 2},
    {"C3BelowTheRange", Chip::kC, vbc::kCaptureGain, kControlVolume, 0, Db(-5), 0, 0, 0, 2},
    {"C3Bass", Chip::kC, vbc::kCaptureGain, kControlBass, 0, Db(3), 12, 12, Db(3), 1},
};

class VariantBCLaw : public ManualClockTest, public testing::WithParamInterface<LawCase> {};

TEST_P(VariantBCLaw, ConvertsBothWays) {
  const LawCase& c = GetParam();
  auto rig = StartVariant(c.chip, ModelOf(c.chip));
  auto* levels = UnitInterface<IFeatureUnitLevel>(*rig, c.unit);
  ASSERT_NE(levels, nullptr);
  // The interface counts logical channels from 0, while on the wire 0 is the master and the
  // channels start at 1. Wire channel 2 is index 1; a control on the master alone is reached
  // through index 0.
  const ULONG index = c.channel == 0 ? 0 : c.channel - 1;
  // The request's value field carries the control selector in its high byte and the wire channel
  // in its low byte.
  const auto value = static_cast<USHORT>((c.control << 8) | c.channel);

  // Drops the requests made during the start, so the count of one below belongs to SetLevel alone.
  rig->headset->ClearRecords();
  ASSERT_EQ(levels->SetLevel(c.control, index, c.level), STATUS_SUCCESS);
  const std::vector<sim::ControlRequest> set = rig->headset->ControlRequests();
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].value, value);
  EXPECT_EQ(set[0].length, c.bytes);
  // Raw values are signed and little-endian, so each width is sign-extended before comparing:
  // bytes 0x00 0xF6 form 0xF600, which is -2560. Without the casts a negative value would come out
  // positive.
  LONG sent = c.bytes == 1 ? static_cast<signed char>(set[0].data[0])
                           : static_cast<SHORT>(set[0].data[0] | (set[0].data[1] << 8));
  EXPECT_EQ(sent, c.sent);

  // The chip's value is changed behind the driver's back. GetLevel can match `reported` only by
  // asking the device, and the check for a single request afterwards confirms that it did.
  rig->headset->SetControl(c.unit, c.control, c.channel, c.read);
  rig->headset->ClearRecords();
  LONG reported = 0;
  ASSERT_EQ(levels->GetLevel(c.control, index, &reported), STATUS_SUCCESS);
  EXPECT_EQ(reported, c.reported);
  ASSERT_EQ(rig->headset->ControlRequests().size(), 1u);
  EXPECT_EQ(rig->headset->ControlRequests()[0].length, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Units, VariantBCLaw, testing::ValuesIn(kLaws),
                         [](const testing::TestParamInfo<LawCase>& info) { return std::string(info.param.name); });

// Every step of every unit's range, set and read back and set again, leaves the chip where the first
// set put it: a level read from the device never walks it elsewhere when it is applied again.
TEST_F(ManualClockTest, EveryStepOfEveryVariantUnitReadsBackToItself) {
  for (Chip chip : {Chip::kB, Chip::kC}) {
    auto rig = StartVariant(chip, ModelOf(chip));
    for (UCHAR unit : {vbc::kRenderUnit, vbc::kToneUnit, vbc::kCaptureGain}) {
      auto* variant = UnitInterface<CVariantFeatureUnit>(*rig, unit);
      ASSERT_NE(variant, nullptr);
      const VariantUnitLaw& law = variant->Law();
      // The render unit has its volume on the two channels, so index 0 is wire channel 1. The
      // other two units have theirs on the master, channel 0.
      const UCHAR channel = unit == vbc::kRenderUnit ? 1 : 0;
      // Both ends of the range are included. For the B1 range of -33 to 0 dB in steps of 0x2000,
      // an eighth of a decibel, that makes 265 levels.
      for (LONG level = law.minimum; level <= law.maximum; level += law.step) {
        ASSERT_EQ(variant->SetLevel(kControlVolume, 0, level), STATUS_SUCCESS);
        const LONG first = rig->headset->Control(unit, kControlVolume, channel);
        LONG reported = 0;
        ASSERT_EQ(variant->GetLevel(kControlVolume, 0, &reported), STATUS_SUCCESS);
        // Only a linear law has to report the exact level that was set. B1 goes through a table
        // and a curve, so -3 dB reads back as about -3.26 dB; for such a law only the chip's value
        // is compared.
        if (law.linear != nullptr) {
          EXPECT_EQ(reported, level) << law.name;
        }
        // The reported level, not the original one, is applied again. If the two conversions
        // rounded apart, each read and set would move the chip's value a little further.
        ASSERT_EQ(variant->SetLevel(kControlVolume, 0, reported), STATUS_SUCCESS);
        EXPECT_EQ(rig->headset->Control(unit, kControlVolume, channel), first) << law.name << " at " << level;
      }
    }
  }
}

struct RangeCase {
  const char* name;
  Chip chip;
  UCHAR unit;
  UCHAR control;
  // In the order of GetRange's output parameters, all in 16.16 decibels.
  LONG maximum, minimum, step;
};

// The C2 maximum 0x00090001 is 9 dB plus one 65536th of a decibel, so it is written in hex and
// must be matched exactly. The B1 step 0x2000 is 0.125 dB. B2 bass has a step of 0.25 dB, apart
// from the 1.5 dB of the same unit's volume.
const RangeCase kRanges[] = {
    {"B1", Chip::kB, vbc::kRenderUnit, kControlVolume, 0, Db(-33), 0x2000},
    {"B2", Chip::kB, vbc::kToneUnit, kControlVolume, Db(22.5), Db(-36), Db(1.5)},
    {"B2BassFromTheDevice", Chip::kB, vbc::kToneUnit, kControlBass, Db(12), Db(-12), Db(0.25)},
    {"B3", Chip::kB, vbc::kCaptureUnit, kControlVolume, Db(33), Db(-6), Db(1.5)},
    {"C1", Chip::kC, vbc::kRenderUnit, kControlVolume, 0, Db(-37), Db(1)},
    {"C2", Chip::kC, vbc::kToneUnit, kControlVolume, 0x00090001, Db(-13.5), Db(1.5)},
    {"C2Bass", Chip::kC, vbc::kToneUnit, kControlBass, 0x00090001, Db(-13.5), Db(1.5)},
    {"C3", Chip::kC, vbc::kCaptureGain, kControlVolume, Db(22.5), 0, Db(1.5)},
};

class VariantBCRange : public ManualClockTest, public testing::WithParamInterface<RangeCase> {};

TEST_P(VariantBCRange, IsTheUnitsOwnAfterTheDeviceWasAsked) {
  const RangeCase& c = GetParam();
  auto rig = StartVariant(c.chip, ModelOf(c.chip));
  auto* levels = UnitInterface<IFeatureUnitLevel>(*rig, c.unit);
  ASSERT_NE(levels, nullptr);
  rig->headset->ClearRecords();
  LONG maximum = 0, minimum = 0, step = 0;
  ASSERT_EQ(levels->GetRange(c.control, &maximum, &minimum, &step), STATUS_SUCCESS);
  EXPECT_EQ(std::vector<LONG>({maximum, minimum, step}), std::vector<LONG>({c.maximum, c.minimum, c.step}));
  std::vector<UCHAR> requests;
  for (const sim::ControlRequest& r : rig->headset->ControlRequests()) requests.push_back(r.request);
  // Compares the whole list, so both the order (maximum, minimum, resolution) and the absence of
  // further requests are part of the expectation.
  EXPECT_EQ(requests, std::vector<UCHAR>({AUDIO_REQUEST_GET_MAX, AUDIO_REQUEST_GET_MIN, AUDIO_REQUEST_GET_RES}));

  // Only the middle one of the three requests is made to fail, so GetRange has to check each
  // answer and not just the last.
  rig->headset->FailRequests({URB_FUNCTION_CLASS_INTERFACE, AUDIO_REQUEST_GET_MIN});
  EXPECT_NE(levels->GetRange(c.control, &maximum, &minimum, &step), STATUS_SUCCESS) << "a refusal is returned";
}

INSTANTIATE_TEST_SUITE_P(Units, VariantBCRange, testing::ValuesIn(kRanges),
                         [](const testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

// ---- switches and channels ---------------------------------------------------------------------------

TEST_F(ManualClockTest, VariantSwitchesAreTheMastersOnly) {
  for (Chip chip : {Chip::kB, Chip::kC}) {
    auto rig = StartVariant(chip, ModelOf(chip));
    auto* controls = UnitInterface<IFeatureUnitControl>(*rig, vbc::kRenderUnit);
    ASSERT_NE(controls, nullptr);
    ULONG count = 0;
    EXPECT_EQ(controls->GetControlChannelCount(kControlMute, &count), STATUS_SUCCESS);
    // Mute exists on the master alone, so its one valid index is 0, and index 1 must be refused
    // for reading and writing alike.
    EXPECT_EQ(count, 1u);
    BYTE value = 0;
    EXPECT_EQ(controls->GetByteControl(kControlMute, 1, &value), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(controls->SetByteControl(kControlMute, 1, 1), STATUS_INVALID_PARAMETER);
    rig->headset->ClearRecords();
    ASSERT_EQ(controls->SetByteControl(kControlMute, 0, 1), STATUS_SUCCESS);
    EXPECT_EQ(rig->headset->Control(vbc::kRenderUnit, kControlMute, 0), 1);
    ASSERT_EQ(rig->headset->ControlRequests().size(), 1u);
    // The low byte of the value is the channel, so a bare `kControlMute << 8` means channel 0.
    EXPECT_EQ(rig->headset->ControlRequests()[0].value, kControlMute << 8) << "sent to the master";

    // The volume is on both logical channels: index 1 is channel 2.
    auto* levels = UnitInterface<IFeatureUnitLevel>(*rig, vbc::kRenderUnit);
    EXPECT_EQ(levels->GetLevelChannelCount(kControlVolume, &count), STATUS_SUCCESS);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(levels->SetLevel(kControlVolume, 1, kLevelSilence), STATUS_SUCCESS);
    EXPECT_EQ(rig->headset->Control(vbc::kRenderUnit, kControlVolume, 2), -32768);
    LONG level = 0;
    // With two channels the valid indexes are 0 and 1. Index 2 is the first one past the end, even
    // though 2 is a valid channel number on the wire.
    EXPECT_EQ(levels->GetLevel(kControlVolume, 2, &level), STATUS_INVALID_PARAMETER);
  }
}

// ---- descriptors they refuse ---------------------------------------------------------------------------

// The configuration of a model with one of its feature units changed in place.
sim::HeadsetModel WithUnit(Chip chip, UCHAR unitId, const std::function<void(std::vector<UCHAR>&, size_t)>& change) {
  // The model is a copy made for this call, and `c` refers into it, so the edits reach the
  // returned model and no other test.
  sim::HeadsetModel model = ModelOf(chip);
  std::vector<UCHAR>& c = model.config.configuration;
  // Steps from descriptor to descriptor by the length in the first byte. The bound keeps the four
  // bytes read below inside the buffer, and the minimum step of 1 keeps a zero length from looping
  // forever.
  for (size_t at = 0; at + 3 < c.size(); at += std::max<UCHAR>(c[at], 1)) {
    if (c[at + 1] == CS_INTERFACE && c[at + 2] == AUDIO_AC_FEATURE_UNIT && c[at + 3] == unitId) {
      // The change may edit bytes but should keep the size, as the lengths around it are not
      // adjusted. The walk stops right after it, so an edited length is never followed. If no unit
      // has the id, the model comes back unchanged.
      change(c, at);
      break;
    }
  }
  return model;
}

TEST_F(ManualClockTest, VariantUnitsCountTheirChannelsWithoutTheStringIndex) {
  // Unit 9: master, two channels, then iFeature 0x02, whose bit 1 reads like a volume control.
  for (Chip chip : {Chip::kB, Chip::kC}) {
    auto rig = StartVariant(chip, WithUnit(chip, vbc::kRenderUnit, [](std::vector<UCHAR>& c, size_t at) {
                              // The string index is the last byte of the descriptor, found from
                              // the descriptor's own length. Taken for another channel's controls,
                              // it would raise the volume's channel count from 2 to 3.
                              c[at + c[at] - 1] = 0x02;
                            }));
    ULONG count = 0;
    EXPECT_EQ(UnitInterface<IFeatureUnitLevel>(*rig, vbc::kRenderUnit)->GetLevelChannelCount(kControlVolume, &count),
              STATUS_SUCCESS);
    EXPECT_EQ(count, 2u);
  }
}

struct RefusedCase {
  const char* name;
  UCHAR unit;
  std::function<void(std::vector<UCHAR>&, size_t)> change;
  NTSTATUS status;
};

// Offset 5 is the size of one channel's control field and offset 6 the first byte of the master's
// controls, where bit 0 is mute. The descriptor's length stays the same in these rows, so with a
// size of 2 the fields no longer fit the unit. A missing mute gives a different status from a
// malformed size.
const RefusedCase kRefused[] = {
    {"NoMute", vbc::kToneUnit, [](std::vector<UCHAR>& c, size_t at) { c[at + 6] &= ~1u; },
     STATUS_INSUFFICIENT_RESOURCES},
    {"ControlSizeZero", vbc::kRenderUnit, [](std::vector<UCHAR>& c, size_t at) { c[at + 5] = 0; },
     STATUS_INVALID_PARAMETER},
    {"ControlSizeBeyondTheUnit", vbc::kToneUnit, [](std::vector<UCHAR>& c, size_t at) { c[at + 5] = 2; },
     STATUS_INVALID_PARAMETER},
};

class VariantBCRefused : public ManualClockTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(VariantBCRefused, FailsTheStart) {
  const RefusedCase& c = GetParam();
  // StartVariant does the check through its expected status. The returned rig is not kept, so it
  // is destroyed before the next chip's start.
  for (Chip chip : {Chip::kB, Chip::kC}) StartVariant(chip, WithUnit(chip, c.unit, c.change), c.status);
}

INSTANTIATE_TEST_SUITE_P(Units, VariantBCRefused, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

}  // namespace
