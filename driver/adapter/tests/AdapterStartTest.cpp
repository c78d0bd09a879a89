// The adapter's start over a simulated headset: what it reads and selects, the device it creates,
// what it writes into the hardware key, and the device descriptor sets it refuses.

#include <cstring>
#include <functional>

#include "AdapterTestSupport.h"
#include "common/NodeInterfaces.h"
#include "common/StreamEngineInterface.h"
#include "effects/MultiTapEffectNode.h"
#include "effects/QshEffectNode.h"
#include "headset/Descriptors.h"
#include "headset/VariantModels.h"
#include "portcls/client.h"

namespace {

using adaptertest::Model;
using adaptertest::RigFor;
using adaptertest::StringValue;

constexpr USHORT kGetDescriptorFunction = URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE;

// Copies the two descriptors and nothing else, so a caller that needs strings adds them to the
// result.
sim::HeadsetConfig ConfigOf(const sim::DescriptorBuilder& builder) {
  sim::HeadsetConfig config;
  config.deviceDescriptor = builder.DeviceDescriptor();
  config.configuration = builder.Configuration();
  return config;
}

// Builds the value of a GET_DESCRIPTOR request, with the type in the high byte and the index in
// the low one: string 0x50 has type 3 and gives 0x0350.
USHORT DescriptorValue(UCHAR type, UCHAR index) { return static_cast<USHORT>(type << 8 | index); }

// Writes `length` into bLength as given, even where it disagrees with the text, so that tests can
// send a descriptor that lies about its size. An honest length is 2 + 2 * characters, 16 for
// "Headset". Characters go out low byte first, as USB strings are UTF-16LE.
std::vector<UCHAR> StringReply(const std::u16string& text, UCHAR length) {
  std::vector<UCHAR> reply = {length, USB_STRING_DESCRIPTOR_TYPE};
  for (char16_t c : text) reply.insert(reply.end(), {static_cast<UCHAR>(c), static_cast<UCHAR>(c >> 8)});
  return reply;
}

TEST(AdapterStart, ReadsSelectsAndCreatesTheGenericDevice) {
  sim::HeadsetModel model = Model("stereo");
  auto rig = RigFor(model);
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  CAdapterCommon* adapter = rig->Adapter();
  EXPECT_EQ(adapter->VendorId(), 0xE5C3);
  EXPECT_EQ(adapter->ProductId(), 0x4C01);
  EXPECT_EQ(adapter->DeviceClassChosen(), DeviceClass::kGeneric);
  EXPECT_EQ(adapter->GetControlInterfaceNumber(), 0);
  EXPECT_FALSE(adapter->IsHighSpeed());
  EXPECT_NE(adapter->GetConfigurationHandle(), nullptr);
  // Fatal on null, because the comparison that follows reads through this pointer.
  ASSERT_NE(adapter->GetConfigurationDescriptor(), nullptr);
  EXPECT_EQ(std::memcmp(adapter->GetConfigurationDescriptor(), model.config.configuration.data(),
                        model.config.configuration.size()),
            0);

  // One copy per interface, each as long as its own Length, with the pipes the request returned.
  ASSERT_EQ(adapter->InterfaceCount(), 3u);
  for (ULONG i = 0; i < 3; ++i) {
    const USBD_INTERFACE_INFORMATION* info = adapter->InterfaceInformation(i);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->InterfaceNumber, i);
    EXPECT_EQ(info->AlternateSetting, 0);
    // The structure ends in an array of pipes, so its size depends on NumberOfPipes; a copy of one
    // fixed size would cut pipes off or claim bytes it does not have.
    EXPECT_EQ(info->Length, GET_USBD_INTERFACE_SIZE(info->NumberOfPipes));
  }
  EXPECT_EQ(adapter->InterfaceInformation(0)->NumberOfPipes, 1u) << "the status endpoint";

  // The device's graph and engines, reached through the adapter.
  EXPECT_EQ(rig->Hal()->GetEngineCount(), 2u);
  EXPECT_GT(rig->Hal()->GetEntityCount(), 0u);
  CInterface<IAudioDeviceTopology> topology(rig->Hal(), IID_IAudioDeviceTopology);
  EXPECT_TRUE(topology) << "the generic device offers its topology interface";
}

// The name GUIDs of the device's DSP nodes, in entity order.
std::vector<GUID> DspNodeNames(IAudioHal* hal) {
  // Entities that do not offer IDspNode, or have no name GUID, are passed over. The list can
  // therefore be much shorter than the entity count, but it keeps the entities' order, which the
  // caller compares.
  std::vector<GUID> names;
  for (ULONG i = 0; i < hal->GetEntityCount(); ++i) {
    IAudioEntity* entity = nullptr;
    if (!NT_SUCCESS(hal->GetEntity(i, &entity))) continue;
    CInterface<IDspNode> node(entity, IID_IDspNode);
    GUID name{};
    if (node && NT_SUCCESS(node->GetNameGuid(&name))) names.push_back(name);
  }
  return names;
}

TEST(AdapterStart, CreatesVariantDWithItsEffectNodesAndNoTopologyInterface) {
  auto rig = RigFor(Model("variant-d"));
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  EXPECT_EQ(rig->Adapter()->DeviceClassChosen(), DeviceClass::kVariantD);
  EXPECT_EQ(rig->Hal()->GetEngineCount(), 2u);
  const std::vector<GUID> expected = {KSNODE_MULTITAP_EFFECT, KSNODE_QSH_EFFECT};
  EXPECT_EQ(DspNodeNames(rig->Hal()), expected) << "the multi-tap node, then the QSH node";
  // Its device-topology query fails cleanly through the adapter, so an endpoint-type change fails.
  PVOID object = reinterpret_cast<PVOID>(1);
  EXPECT_EQ(rig->Hal()->QueryInterface(IID_IAudioDeviceTopology, &object), STATUS_INVALID_PARAMETER);
  // The pointer started as 1, so null here shows that the failing query cleared it and did not
  // just leave it alone.
  EXPECT_EQ(object, nullptr);
}

// The factory picks variant A by its product string; the device rewrites the adapter's copy of the
// configuration, which every later reader sees.
TEST(AdapterStart, CreatesVariantAWhichRewritesTheAdaptersConfiguration) {
  // Kept apart from the rig, because its configuration is the unmodified original that the
  // adapter's rewritten copy is measured against below.
  sim::HeadsetModel model = Model("variant-a");
  auto rig = RigFor(model);
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  CAdapterCommon* adapter = rig->Adapter();
  EXPECT_EQ(adapter->DeviceClassChosen(), DeviceClass::kVariantA);
  EXPECT_EQ(rig->Hal()->GetEngineCount(), 2u) << "render and capture";
  const PUSB_CONFIGURATION_DESCRIPTOR config = adapter->GetConfigurationDescriptor();
  ASSERT_NE(config, nullptr);
  // Dropping descriptors has to lower wTotalLength too; an equal value would mean that the device
  // kept them all or left a stale total behind.
  EXPECT_LT(config->wTotalLength, model.config.configuration.size()) << "the stereo mix and a render setting dropped";
  CInterface<IAudioDeviceTopology> topology(rig->Hal(), IID_IAudioDeviceTopology);
  EXPECT_TRUE(topology) << "variant A offers its topology interface";
}

// Variants B and C are chosen by the product string's part code and start through the adapter with
// their capability records; their device-topology query fails cleanly, so no endpoint type changes.
TEST(AdapterStart, CreatesVariantsBAndCWithoutATopologyInterface) {
  // The two variants differ here in the class chosen and in the first dword of the capability
  // record; the other expectations are shared.
  struct Case {
    sim::HeadsetModel model;
    DeviceClass deviceClass;
    ULONG features;
  };
  const Case cases[] = {{sim::VariantBHeadset(), DeviceClass::kVariantB, 0x003FE02F},
                        {sim::VariantCHeadset(0xE839, 0x7B54), DeviceClass::kVariantC, 0x24}};
  for (const Case& c : cases) {
    auto rig = RigFor(c.model);
    ASSERT_EQ(rig->Start(), STATUS_SUCCESS) << c.model.name;
    IAudioHal* hal = rig->Hal();
    EXPECT_EQ(rig->Adapter()->DeviceClassChosen(), c.deviceClass);
    EXPECT_EQ(hal->GetEngineCount(), 2u);
    EXPECT_EQ(hal->GetEntityCount(), 16u) << "terminal, unit and their control nodes";
    // Room for a whole record, though the test looks at its first dword alone.
    ULONG record[kCapabilityDwords] = {};
    ASSERT_EQ(hal->GetEngineCapabilities(0, record), STATUS_SUCCESS);
    EXPECT_EQ(record[0], c.features);
    PVOID object = reinterpret_cast<PVOID>(1);
    EXPECT_EQ(hal->QueryInterface(IID_IAudioDeviceTopology, &object), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(object, nullptr);
  }
}

TEST(AdapterStart, ReadsTheDescriptorsInOrder) {
  auto rig = RigFor(Model("stereo"));
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  using Read = std::pair<USHORT, ULONG>;
  std::vector<Read> reads;
  // Each read is kept as its value and requested length, so the test checks how much was asked for
  // as well as what.
  for (const auto& r : rig->headset->DescriptorRequests()) reads.push_back({r.value, r.length});
  const auto total = static_cast<ULONG>(rig->headset->Configuration().size());
  // Guards the indexing below. Reads beyond the fourth are allowed and not checked.
  ASSERT_GE(reads.size(), 4u);
  EXPECT_EQ(reads[0], Read(DescriptorValue(USB_DEVICE_DESCRIPTOR_TYPE, 0), 18));
  // The nine-byte header comes first because it holds wTotalLength, which tells the driver how
  // many bytes to ask for in the next read.
  EXPECT_EQ(reads[1], Read(DescriptorValue(USB_CONFIGURATION_DESCRIPTOR_TYPE, 0), 9));
  EXPECT_EQ(reads[2], Read(DescriptorValue(USB_CONFIGURATION_DESCRIPTOR_TYPE, 0), total));
  // 104 bytes have room for the two-byte header and 51 characters.
  EXPECT_EQ(reads[3], Read(DescriptorValue(USB_STRING_DESCRIPTOR_TYPE, 0x50), 104))
      << "the factory reads the product string";
}

TEST(AdapterStart, HighSpeedFlagComesFromTheBus) {
  auto rig = RigFor(Model("surround"));
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  // The stereo model in the first test reports false, so the flag is seen in both states.
  EXPECT_TRUE(rig->Adapter()->IsHighSpeed());
}

TEST(AdapterStart, ABusWithoutItsFunctionsMeansFullSpeedAndNoFrame) {
  sim::HeadsetModel model = Model("surround");
  model.config.busFunctionsMissing = true;
  auto rig = RigFor(model);
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  // The test above finds this same model to be high speed, so false here comes from the missing
  // bus functions and not from the descriptors.
  EXPECT_FALSE(rig->Adapter()->IsHighSpeed());
  // Starts at a value no failed query should leave, so the zero checked below has to be written by
  // the call.
  ULONG frame = 0xFFFF;
  EXPECT_EQ(rig->Adapter()->QueryCurrentFrame(&frame), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(frame, 0u);
}

TEST(AdapterStart, FactoryComparesOnlyWhatTheStringsLengthCovers) {
  // "2961..." with a bLength that covers "29" only: not variant C.
  sim::HeadsetModel model = Model("stereo");
  auto rig = RigFor(model);
  // A bLength of 6 covers the header and two characters, although the reply still carries all 26
  // bytes. Comparing past bLength would find "2961" and choose variant C. The reply is replaced
  // before Start, because the factory reads the string during it.
  rig->headset->ReplaceReplies({kGetDescriptorFunction, USB_REQUEST_GET_DESCRIPTOR,
                                DescriptorValue(USB_STRING_DESCRIPTOR_TYPE, 0x50)},
                               StringReply(u"2961 Headset", 6));
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  EXPECT_EQ(rig->Adapter()->DeviceClassChosen(), DeviceClass::kGeneric);
}

TEST(AdapterStart, ComponentIdNamesVendorAndProduct) {
  auto rig = RigFor(Model("stereo"));
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  KSCOMPONENTID id;
  // Filled with a pattern so that the fields expected to be zero must really be written; a field
  // left alone would read 0xABABABAB.
  std::memset(&id, 0xAB, sizeof id);
  ASSERT_EQ(rig->Hal()->GetComponentId(&id), STATUS_SUCCESS);
  // The vendor is added to the GUID's whole first dword, so a carry reaches the upper half:
  // 0x4E1CECD2 + 0xE5C3 = 0x4E1DD295. Adding within the low word, or combining with OR, would give
  // another id.
  EXPECT_EQ(id.Manufacturer.Data1, 0x4E1CECD2u + 0xE5C3);
  EXPECT_EQ(id.Manufacturer.Data2, 0x1679);
  // The product id goes into its own GUID in the same way: 0xABCC5A5E + 0x4C01 = 0xABCCA65F.
  EXPECT_EQ(id.Product.Data1, 0xABCC5A5Eu + 0x4C01);
  EXPECT_EQ(id.Product.Data2, 0xC263);
  EXPECT_EQ(id.Product.Data4[7], 0xBA);
  EXPECT_EQ(id.Component.Data1, 0x8F1275F0u);
  EXPECT_EQ(id.Name.Data1, 0u);
  EXPECT_EQ(id.Version, 0u);
  EXPECT_EQ(id.Revision, 0u);
}

TEST(AdapterStart, WritesFriendlyNameAndManufacturerIntoTheHardwareKey) {
  sim::HeadsetModel model = Model("stereo");
  // Three blanks at the end, with blanks inside the name as well: the inner ones have to survive.
  model.config.strings[sim::ProductStringIndex(model.config)] = u"Corvane Stereo Headset   ";
  auto rig = RigFor(model);
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  EXPECT_EQ(StringValue(rig->HardwareKeyPath(), u"FriendlyName"), u"Corvane Stereo Headset") << "trailing blanks go";
  EXPECT_EQ(StringValue(rig->HardwareKeyPath(), u"Mfg"), u"Corvane Audio");
}

// `written` tells a value that is absent from one that is there but empty; `name` alone could not,
// since the unwritten cases expect an empty string too.
struct NameCase {
  const char* what;
  std::vector<UCHAR> reply;  // the string descriptor as the device answers it
  bool written;
  std::u16string name;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

class FriendlyName : public testing::TestWithParam<NameCase> {};

TEST_P(FriendlyName, UsesOnlyWhatTheReplyAndItsLengthCover) {
  const NameCase& c = GetParam();
  auto rig = RigFor(Model("stereo"));
  // Replaces string 2 and leaves string 0x50, which the factory reads, as the model has it, so a
  // bad name reply does not change the class chosen.
  rig->headset->ReplaceReplies({kGetDescriptorFunction, USB_REQUEST_GET_DESCRIPTOR,
                                DescriptorValue(USB_STRING_DESCRIPTOR_TYPE, 2)},
                               c.reply);
  // A name that cannot be used must not fail the start; it just leaves FriendlyName out.
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS) << c.what;
  EXPECT_EQ(kregistry::GetValue(rig->HardwareKeyPath(), u"FriendlyName", nullptr, nullptr), c.written) << c.what;
  EXPECT_EQ(StringValue(rig->HardwareKeyPath(), u"FriendlyName"), c.name) << c.what;
}

const std::u16string kFiftyChars(50, u'N');

// The characters used are those that both bLength and the reply cover, after the two-byte header.
// For "Headset", bLength 8 leaves (8 - 2) / 2 = 3, "Hea". For "Head", bLength 200 is limited by
// the ten bytes sent, which leaves 4. A bLength of 0 or 1 does not cover the header, so nothing is
// written. 102 covers 50 characters, of which 49 are kept.
INSTANTIATE_TEST_SUITE_P(
    Replies, FriendlyName,
    testing::Values(NameCase{"whole", StringReply(u"Headset", 16), true, u"Headset"},
                    NameCase{"bLength shorter than the text", StringReply(u"Headset", 8), true, u"Hea"},
                    NameCase{"bLength past the reply", StringReply(u"Head", 200), true, u"Head"},
                    NameCase{"bLength 1", StringReply(u"Headset", 1), false, u""},
                    NameCase{"bLength 0", StringReply(u"Headset", 0), false, u""},
                    NameCase{"one byte", {40}, false, u""},
                    NameCase{"50 characters are cut to 49", StringReply(kFiftyChars, 102), true,
                             std::u16string(49, u'N')}));

TEST(AdapterStart, NoManufacturerStringForTheQuietVendor) {
  // Two products of one vendor: the first gets no Mfg value and the second does, so the exception
  // depends on the product id as well as the vendor.
  for (USHORT product : {0x3A20, 0x3A21}) {
    sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
    b.Device(0xE4B6, product).InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING).OutputTerminal(2, AUDIO_TERMINAL_SPEAKER, 1);
    sim::HeadsetConfig config = ConfigOf(b);
    sim::SetProductString(config, u"Quiet");
    // Both products have a manufacturer string, so an empty Mfg is the driver's choice and not a
    // string the device lacks.
    sim::SetManufacturerString(config, u"Maker");
    CAdapterRig rig(config);
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    // A failure prints the product in decimal: 14880 is 0x3A20 and 14881 is 0x3A21.
    EXPECT_EQ(StringValue(rig.HardwareKeyPath(), u"Mfg"), product == 0x3A21 ? u"Maker" : u"") << product;
  }
}

TEST(AdapterStart, ProductStringFallsBackToTheSecondIndex) {
  // String 0x50 missing, 0x32 names variant C: the factory picks it, and its plain units start.
  sim::HeadsetModel model = Model("stereo");
  model.config.strings.erase(0x50);
  // The text of the short-bLength test above, here covered in full, so the part code is
  // recognised.
  model.config.strings[0x32] = u"2961 Headset";
  auto rig = RigFor(model);
  EXPECT_EQ(rig->Start(), STATUS_SUCCESS);
  EXPECT_EQ(rig->Adapter()->DeviceClassChosen(), DeviceClass::kVariantC);
}

TEST(AdapterStart, GenericDeviceWithoutStringsFailsItsOwnStart) {
  // The factory makes the generic class without strings; that class refuses a device it cannot name.
  sim::HeadsetModel model = Model("stereo");
  model.config.strings.clear();
  auto rig = RigFor(model);
  EXPECT_EQ(rig->Start(), STATUS_UNSUCCESSFUL);
  // Separates this failure from the refused sets below, which end with the same status: here a
  // class was chosen and its own start failed. The class is worked out from the configuration, as
  // the rig's start did not succeed.
  EXPECT_EQ(adaptertest::ChosenClass(model.config), DeviceClass::kGeneric);
}

// ---- refused descriptor sets -----------------------------------------------------------------------------

struct MalformedCase {
  // Each case sets one of the two functions and leaves the other null, so the test checks both
  // before calling them.
  const char* what;
  std::function<void(sim::HeadsetConfig&)> configure;  // changes the descriptors the headset has
  std::function<void(sim::Headset&)> arm;              // or arms a fault on its replies
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.what; }

class MalformedDescriptors : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedDescriptors, EndWithAClearStatus) {
  const MalformedCase& c = GetParam();
  sim::HeadsetConfig config = Model("stereo").config;
  // Must come before the rig is built, since the rig is made from this configuration.
  if (c.configure) c.configure(config);
  CAdapterRig rig(config);
  // Needs the rig's headset, so it comes after construction, but before Start, whose first reads
  // are the ones to spoil.
  if (c.arm) c.arm(*rig.headset);
  EXPECT_EQ(rig.Start(), STATUS_UNSUCCESSFUL) << c.what;
  // The status alone could also come from a device that was made and then failed. The fault is
  // passed again because it was armed on the rig's headset and is not part of `config`.
  EXPECT_EQ(adaptertest::ChosenClass(config, c.arm), DeviceClass::kRefused) << c.what << ": no device made";
}

// Matches index 0 of the type, whatever length is asked for. For the configuration that means both
// the header read and the full read, so the cases that aim at one of them give a count.
sim::Headset::RequestMatch Descriptor(UCHAR type) {
  return {kGetDescriptorFunction, USB_REQUEST_GET_DESCRIPTOR, DescriptorValue(type, 0)};
}

// The position of bNumInterfaces in the configuration descriptor, after bLength, bDescriptorType
// and the two bytes of wTotalLength.
constexpr ULONG kNumInterfacesOffset = 4;

// Several cases sit one step outside a limit: 17 bytes of an 18-byte device descriptor, 8 of a
// 9-byte configuration header, and a wTotalLength of 8 that does not even cover that header. Bytes
// 0 and 1 of the configuration are its bLength and its type, which should be 2. The interface
// counts break the descriptor from both sides, with none announced and with more than follow.
INSTANTIATE_TEST_SUITE_P(
    Sets, MalformedDescriptors,
    testing::Values(
        MalformedCase{"device descriptor of 17 bytes", nullptr,
                      [](sim::Headset& h) { h.ShortenReplies(Descriptor(USB_DEVICE_DESCRIPTOR_TYPE), 17); }},
        MalformedCase{"device descriptor stalls", nullptr,
                      [](sim::Headset& h) { h.FailRequests(Descriptor(USB_DEVICE_DESCRIPTOR_TYPE)); }},
        MalformedCase{"configuration header of 8 bytes", nullptr,
                      [](sim::Headset& h) { h.ShortenReplies(Descriptor(USB_CONFIGURATION_DESCRIPTOR_TYPE), 8, 1); }},
        MalformedCase{"configuration bLength 8", [](sim::HeadsetConfig& c) { c.configuration[0] = 8; }, nullptr},
        MalformedCase{"configuration of type 3", [](sim::HeadsetConfig& c) { c.configuration[1] = 3; }, nullptr},
        MalformedCase{"wTotalLength 8", [](sim::HeadsetConfig& c) { c.reportedTotalLength = 8; }, nullptr},
        MalformedCase{"wTotalLength past the bytes sent",
                      [](sim::HeadsetConfig& c) { c.reportedTotalLength = static_cast<USHORT>(c.configuration.size() + 40); },
                      nullptr},
        MalformedCase{"whole configuration cut short", nullptr,
                      [](sim::Headset& h) {
                        h.ShortenReplies(Descriptor(USB_CONFIGURATION_DESCRIPTOR_TYPE), 9, 1);  // the header passes
                        // The limit above is used up by the header read, which asks for nine bytes
                        // and loses nothing. This one then falls on the full read, so the driver
                        // gets 30 bytes where the header promised more.
                        h.ShortenReplies(Descriptor(USB_CONFIGURATION_DESCRIPTOR_TYPE), 30, 1);
                      }},
        MalformedCase{"no interfaces", [](sim::HeadsetConfig& c) { c.configuration[kNumInterfacesOffset] = 0; }, nullptr},
        MalformedCase{"more interfaces announced than present",
                      [](sim::HeadsetConfig& c) { c.configuration[kNumInterfacesOffset] = 9; }, nullptr}));

}  // namespace
