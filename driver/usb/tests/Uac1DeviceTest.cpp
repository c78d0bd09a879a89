// The Class 1 device's start: its capability record from the product string and the chip's
// registers, the devices known without a string, and the capability answers per engine.

#include "Uac1Models.h"

namespace {

using namespace uac1;

// Starts simulated Class 1 devices through the rig and checks the capability record that the start
// leaves behind, then what the device answers from that record. The outcome depends on vendor and
// product IDs, the product string and chip register values, so each test puts these in place
// before it calls Start. The table covers the start decision itself, and the later tests cover the
// register request, one vendor's terminal rules, the answers per engine and per endpoint type, and
// the interfaces reached through the adapter.
struct Register {
  UCHAR request;
  USHORT address;
  UCHAR value;
};

// The smallest device with a render engine: terminal 1 to unit 2 to terminal 3, with one streaming
// interface. The output type is a parameter because the capability answer for an engine depends on
// it.
sim::DescriptorBuilder Speaker(USHORT vendor, USHORT product, USHORT outputType = AUDIO_TERMINAL_SPEAKER) {
  sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
  b.Device(vendor, product);
  b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING).FeatureUnit(2, 1, {kMute | kVolume}).OutputTerminal(3, outputType, 2);
  b.AddStreamingInterface({sim::LinkedAlternate(1, kRenderEndpoint, 2, {48000})});
  return b;
}

// One device and the result expected of its start. The registers are the ones the simulated chip
// will answer, so a row that leaves one out makes that read fail.
struct StartCase {
  const char* name;
  USHORT vendor;
  USHORT product;
  std::map<UCHAR, std::u16string> strings;
  std::vector<Register> registers;
  NTSTATUS status;
  ULONG features, features2, flags;  // capability DWORDs 0, 4 and 6
};

// For the 2975 string, register value 0x1F yields features and 0x1E, which differs in bit 0,
// yields an empty record with a successful start. The reduced model lacks bit 0x1000 of 0x3E10A0,
// and the variant model adds 5 to the reduced 0x3E00A0. For DVR843, a first register of 0x0E gives
// flag 2, 0x18 gives no flag, and 0x0C fails the start, as does 0x02 in the second register. The
// string "297" is shorter than the prefix and matches no chip, so no register is needed.
const std::vector<StartCase> kStartCases = {
    {"ChipWithFeatures", 0xE111, 0x1111, {{0x50, u"2975 Headset"}}, {{2, 0x51, 0x1F}}, STATUS_SUCCESS, 0x3E10A0, 0, 0x41},
    {"ChipWithFeaturesOfAReducedModel", 0xE4B6, 0x3A1F, {{0x50, u"2975"}}, {{2, 0x51, 0x1F}}, STATUS_SUCCESS, 0x3E00A0,
     0, 0x41},
    {"ChipWithFeaturesOfAVariantModel", 0xE72D, 0x6E42, {{0x50, u"2975"}}, {{2, 0x51, 0x1F}}, STATUS_SUCCESS, 0x3E00A5,
     0, 0x41},
    {"ChipWithoutFeatures", 0xE4B6, 0x3A1F, {{0x50, u"2975"}}, {{2, 0x51, 0x1E}}, STATUS_SUCCESS, 0, 0, 0},
    {"ChipRegisterFails", 0xE111, 0x1111, {{0x50, u"2975"}}, {}, STATUS_UNSUCCESSFUL, 0, 0, 0},
    {"FallbackStringIndex", 0xE111, 0x1111, {{0x32, u"2975"}}, {{2, 0x51, 0x1F}}, STATUS_SUCCESS, 0x3E10A0, 0, 0x41},
    {"PrefixComparedInsideTheString", 0xE111, 0x1111, {{0x50, u"297"}}, {{2, 0x51, 0x1F}}, STATUS_SUCCESS, 0, 0, 0},
    {"LowLatencyChip", 0xE111, 0x1111, {{0x50, u"DVR843"}}, {{0, 0x1A, 0x0E}, {0, 0x20, 0x00}}, STATUS_SUCCESS,
     0x3E087, 0, 0x2},
    {"PlainChip", 0xE111, 0x1111, {{0x50, u"DVR843 USB"}}, {{0, 0x1A, 0x18}, {0, 0x20, 0x01}}, STATUS_SUCCESS, 0x3E087,
     0, 0},
    {"UnknownChipModel", 0xE111, 0x1111, {{0x50, u"DVR843"}}, {{0, 0x1A, 0x0C}, {0, 0x20, 0x00}}, STATUS_UNSUCCESSFUL,
     0, 0, 0},
    {"ChipBlocked", 0xE111, 0x1111, {{0x50, u"DVR843"}}, {{0, 0x1A, 0x0E}, {0, 0x20, 0x02}}, STATUS_UNSUCCESSFUL, 0,
     0, 0},
    {"SecondChipRegisterFails", 0xE111, 0x1111, {{0x50, u"DVR843"}}, {{0, 0x1A, 0x0E}}, STATUS_UNSUCCESSFUL, 0, 0, 0},
    {"OtherProduct", 0xE111, 0x1111, {{0x50, u"Corvane Headset"}}, {}, STATUS_SUCCESS, 0, 0, 0},
    {"KnownWithoutAString", 0xE94E, 0x8C3E, {}, {}, STATUS_SUCCESS, 0x3C0264, 12, 0},
    {"UnknownWithoutAString", 0xE111, 0x1111, {}, {}, STATUS_UNSUCCESSFUL, 0, 0, 0},
};

// ManualClockTest is already a test fixture, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second testing::Test base.
class DeviceStart : public ManualClockTest, public testing::WithParamInterface<StartCase> {};

TEST_P(DeviceStart, DecidesTheCapabilityRecord) {
  const StartCase& c = GetParam();
  Uac1RigOptions options;
  options.strings = c.strings;
  Uac1Rig rig(Speaker(c.vendor, c.product), options);
  // The registers must be set before Start, because the start reads them to decide the record.
  for (const Register& r : c.registers) rig.headset->SetChipRegister(r.request, r.address, r.value);
  ASSERT_EQ(rig.Start(), c.status);
  // A failed start leaves no record to compare, so the zeros in the failing rows are not checked.
  if (!NT_SUCCESS(c.status)) return;
  const ULONG* record = rig.device->Capabilities();
  EXPECT_EQ(record[0], c.features);
  EXPECT_EQ(record[4], c.features2);
  EXPECT_EQ(record[6], c.flags);
  // With 0, 4 and 6 above, these indexes cover all eight DWORDs, so a value written to the wrong
  // place is noticed.
  for (ULONG dword : {1, 2, 3, 5, 7}) EXPECT_EQ(record[dword], 0u) << dword;
}

INSTANTIATE_TEST_SUITE_P(Products, DeviceStart, testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManualClockTest, ChipRegistersAreReadFromTheOtherRecipient) {
  Uac1RigOptions options;
  options.strings = {{0x50, u"2975"}};
  Uac1Rig rig(Speaker(0xE111, 0x1111), options);
  rig.headset->SetChipRegister(2, 0x51, 0x1F);
  ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
  const auto requests = rig.headset->ControlRequests();
  ASSERT_FALSE(requests.empty());
  // The chip read has to be the first control request of the start. Another request sent ahead of
  // it would make this test fail.
  const sim::ControlRequest& r = requests.front();
  EXPECT_EQ(r.function, URB_FUNCTION_VENDOR_OTHER);
  EXPECT_TRUE(r.in);
  EXPECT_EQ(r.request, 2);
  // The register address travels in the value field and the index stays 0. The answer is a single
  // byte.
  EXPECT_EQ(r.value, 0x51);
  EXPECT_EQ(r.index, 0);
  EXPECT_EQ(r.length, 1u);
}

// A device of this vendor calls its headphone output a speaker, and one of its models must have
// output terminals 16 and 64.
TEST_F(ManualClockTest, TheHeadphoneVendorsQuirks) {
  // The first pass has terminal 16 alone and must fail to start. The second adds terminal 64 and
  // must succeed.
  for (bool both : {false, true}) {
    sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
    b.Device(0xE839, 0x7B52);
    b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING).FeatureUnit(2, 1, {kMute}).OutputTerminal(16, AUDIO_TERMINAL_SPEAKER, 2);
    if (both) b.OutputTerminal(64, AUDIO_TERMINAL_SPEAKER, 2);
    b.AddStreamingInterface({sim::LinkedAlternate(1, kRenderEndpoint, 2, {48000})});
    Uac1RigOptions options;
    // Clears the default product string of the options, so the device is recognised by its vendor
    // and product IDs.
    options.strings = {};
    Uac1Rig rig(b, options);
    ASSERT_EQ(rig.Start(), both ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL);
    if (!both) continue;
    EXPECT_EQ(rig.device->Capabilities()[0], 0x24u);
    CUacEntity* terminal = nullptr;
    ASSERT_EQ(rig.device->FindUacEntity(16, &terminal), STATUS_SUCCESS);
    // The entity is queried through its IAudioEntity base for the node interface that reports the
    // terminal type.
    CInterface<ITerminalNode> node(static_cast<IAudioEntity*>(terminal), IID_ITerminalNode);
    ULONG type = 0;
    node->GetCurrent(&type);
    // The descriptor above says speaker, so the value here comes from the vendor rule and not from
    // the descriptor.
    EXPECT_EQ(type, kEndpointHeadphone) << "terminal 16 is headphones";
  }
}

// ---- capability answers -------------------------------------------------------------------------------

TEST_F(ManualClockTest, CapabilitiesPerEngine) {
  Uac1RigOptions options;
  options.strings = {{0x50, u"DVR843"}};
  Uac1Rig rig(Speaker(0xE111, 0x1111, AUDIO_TERMINAL_SPDIF), options);
  rig.headset->SetChipRegister(0, 0x1A, 0x0E);
  rig.headset->SetChipRegister(0, 0x20, 0x00);
  ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
  ULONG record[kCapabilityDwords];
  // A non-zero fill makes the count below meaningful, since a DWORD left untouched would not be
  // counted as zero.
  std::fill(std::begin(record), std::end(record), 0xAB);
  EXPECT_EQ(rig.hal->GetEngineCapabilities(0, record), STATUS_SUCCESS);
  EXPECT_EQ(std::count(std::begin(record), std::end(record), 0u), 8) << "an S/PDIF engine reports nothing";
  EXPECT_EQ(rig.hal->GetEngineCapabilities(5, record), STATUS_SUCCESS) << "an index past the last: the last engine";
  // The caller names a speaker here, so the full record comes back although the device's one
  // output is S/PDIF.
  EXPECT_EQ(rig.hal->QueryCapabilities(0, kEndpointSpeaker, record), STATUS_SUCCESS);
  EXPECT_EQ(record[0], 0x3E087u);
  EXPECT_EQ(record[6], 0x2u);
  EXPECT_EQ(rig.hal->QueryCapabilities(0, kEndpointSpeaker, nullptr), STATUS_UNSUCCESSFUL);
}

// The microphone query returns 0x3E10A0 | 0x800000 = 0xBE10A0, while the flags in DWORD 6 stay as
// the chip gave them. The extra bit belongs to that answer and is absent from the S/PDIF query
// that follows.
TEST_F(ManualClockTest, OneDeviceMarksItsMicrophoneCapture) {
  Uac1RigOptions options;
  options.strings = {{0x50, u"2975"}};
  Uac1Rig rig(Speaker(0xE4B6, 0x3A15), options);
  rig.headset->SetChipRegister(2, 0x51, 0x1F);
  ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
  ULONG record[kCapabilityDwords] = {};
  rig.hal->QueryCapabilities(1, kEndpointMic, record);
  EXPECT_EQ(record[0], 0x3E10A0u | 0x800000u);
  EXPECT_EQ(record[6], 0x41u);
  rig.hal->QueryCapabilities(0, kEndpointSpdif, record);
  // QueryCapabilities does not blank the record for S/PDIF, unlike GetEngineCapabilities on an
  // S/PDIF engine.
  EXPECT_EQ(record[0], 0x3E10A0u) << "S/PDIF included";
}

// Terminal 6 is a USB streaming terminal, but no streaming interface is added, so the device
// starts without an engine.
TEST_F(ManualClockTest, EngineCapabilitiesWithoutAnEngine) {
  sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
  b.InputTerminal(4, AUDIO_TERMINAL_MICROPHONE, 1).FeatureUnit(5, 4, {kMute}).OutputTerminal(6, AUDIO_TERMINAL_USB_STREAMING, 5);
  Uac1Rig rig(b);
  ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
  ULONG record[kCapabilityDwords];
  std::fill(std::begin(record), std::end(record), 0xAB);
  EXPECT_EQ(rig.hal->GetEngineCapabilities(0, record), STATUS_INVALID_PARAMETER);
  // The call fails and still clears the caller's record, so none of the 0xAB fill is left.
  EXPECT_EQ(std::count(std::begin(record), std::end(record), 0u), 8) << "zeroed";
}

// The device answers its own interfaces through the adapter it is aggregated into.
TEST_F(ManualClockTest, TheAggregatedDeviceAnswersItsInterfaces) {
  Uac1Rig rig(Speaker(0xE111, 0x1111));
  ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
  // The queries go to the adapter's own unknown, so a part is found only if the adapter passes the
  // request on to the device inside it.
  PUNKNOWN adapter = rig.adapter->Unknown();
  for (REFIID iid : {IID_IAudioHal, IID_IAudioDeviceTopology, IID_IAdapterPowerManagement}) {
    CInterface<IUnknown> part(adapter, iid);
    EXPECT_TRUE(part);
  }
  CInterface<IAudioDeviceTopology> topology(adapter, IID_IAudioDeviceTopology);
  PCALLBACK_OBJECT callback = nullptr;
  EXPECT_EQ(topology->GetCallbackObject(&callback), STATUS_SUCCESS);
  EXPECT_NE(callback, nullptr);
  EXPECT_EQ(topology->GetCallbackObject(nullptr), STATUS_UNSUCCESSFUL);
  PVOID other = nullptr;
  // This asks the device directly, past the adapter. An interface it does not have gives an error
  // and a null pointer.
  EXPECT_EQ(rig.device->NonDelegatingQueryInterface(IID_IStreamEngine, &other), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(other, nullptr);
}

}  // namespace
