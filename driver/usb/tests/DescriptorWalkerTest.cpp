// The class-specific descriptor walker with the Class 1 rules: what it hands the parser and where
// it stops.

#include <gtest/gtest.h>

#include <vector>

#include "uac/Uac1Descriptors.h"
#include "usb/usbspec.h"

namespace {

using Bytes = std::vector<UCHAR>;

// Feeds hand-written descriptor bytes to the walker and checks which descriptors come out and how
// the walk ends. One test follows a well-formed run descriptor by descriptor. The parameterised
// test sends each table row through Walk, which collects the lengths handed out until Next reports
// a failure code. A row chooses the control or the streaming rules, since the two interface kinds
// have different minimum lengths.
const Bytes kHeader = {9, CS_INTERFACE, AUDIO_AC_HEADER, 0x00, 0x01, 40, 0, 1, 1};
const Bytes kInput = {12, CS_INTERFACE, AUDIO_AC_INPUT_TERMINAL, 1, 0x01, 0x01, 0, 2, 3, 0, 0, 0};
// The length is just enough for two sources: 10 fixed bytes + 2 = 12. The table has the same unit
// at 11 bytes, which is refused.
const Bytes kMixer = {12, CS_INTERFACE, AUDIO_AC_MIXER_UNIT, 8, 2, 1, 7, 2, 3, 0, 0, 0};
const Bytes kEndpoint = {7, USB_ENDPOINT_DESCRIPTOR_TYPE, 0x87, 3, 2, 0, 32};

Bytes Join(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The lengths of the descriptors handed out, then the status the walk ended with.
std::pair<std::vector<ULONG>, NTSTATUS> Walk(const Bytes& bytes, const DescriptorRules& rules) {
  CDescriptorWalker walker(bytes.data(), static_cast<ULONG>(bytes.size()), rules);
  std::vector<ULONG> lengths;
  const UCHAR* d = nullptr;
  // STATUS_NO_MORE_ENTRIES also fails NT_SUCCESS, so the loop ends the same way on a clean end and
  // on a malformed descriptor. The status tells them apart.
  NTSTATUS status;
  while (NT_SUCCESS(status = walker.Next(&d))) lengths.push_back(d[0]);
  EXPECT_EQ(walker.Next(&d), status) << "the walk stays where it ended";
  EXPECT_EQ(d, nullptr);
  return {lengths, status};
}

TEST(DescriptorWalker, HandsOutEveryDescriptorInOrder) {
  // The total length of 40 in kHeader matches this run: 9 + 12 + 12 + 7.
  const Bytes bytes = Join({kHeader, kInput, kMixer, kEndpoint});
  CDescriptorWalker walker(bytes.data(), static_cast<ULONG>(bytes.size()), kUac1ControlRules);
  const UCHAR* d = nullptr;
  for (const Bytes* expected : {&kHeader, &kInput, &kMixer, &kEndpoint}) {
    // This must be an ASSERT, because the next lines read through d, which is null after a failed
    // Next.
    ASSERT_EQ(walker.Next(&d), STATUS_SUCCESS);
    EXPECT_EQ(Bytes(d, d + d[0]), *expected);
    EXPECT_EQ(walker.Position(), d + d[0]);
  }
  EXPECT_EQ(walker.Next(&d), STATUS_NO_MORE_ENTRIES);
  // An empty buffer is a clean end and not a malformed one.
  EXPECT_EQ(Walk({}, kUac1ControlRules).second, STATUS_NO_MORE_ENTRIES);
}

struct WalkCase {
  const char* name;
  Bytes bytes;
  bool streaming;
  std::vector<ULONG> handedOut;  // lengths before the walk ended
  // STATUS_NO_MORE_ENTRIES when the bytes ran out exactly at a descriptor's end,
  // STATUS_UNSUCCESSFUL when a descriptor broke a rule. Descriptors before the broken one are
  // still handed out.
  NTSTATUS status;
};

// Counted fields set the length a descriptor needs. A selector needs 6 bytes plus its sources, so
// two sources fit in 8 bytes and not in 7. A format type needs 8 bytes plus 3 per rate: two rates
// make 14, so 11 bytes that claim two rates are refused. A rate count of 0 means a range with two
// bounds, which also needs 14. A length of 0 or 1 is an error because it cannot cover the length
// and type bytes, and a length of 0 would not move the walk forward.
const std::vector<WalkCase> kWalkCases = {
    {"LengthZero", Join({kInput, {0, CS_INTERFACE, 2}}), false, {12}, STATUS_UNSUCCESSFUL},
    {"LengthOne", Join({kInput, {1}}), false, {12}, STATUS_UNSUCCESSFUL},
    {"ClassDescriptorOfTwoBytes", {2, CS_INTERFACE}, false, {}, STATUS_UNSUCCESSFUL},
    {"OtherDescriptorOfTwoBytes", {2, 0x30}, false, {2}, STATUS_NO_MORE_ENTRIES},
    {"PastTheEnd", Join({kInput, {13, CS_INTERFACE, AUDIO_AC_INPUT_TERMINAL}}), false, {12}, STATUS_UNSUCCESSFUL},
    {"ShortInputTerminal", {11, CS_INTERFACE, AUDIO_AC_INPUT_TERMINAL, 1, 1, 1, 0, 2, 3, 0, 0}, false, {},
     STATUS_UNSUCCESSFUL},
    {"HeaderCollectionPastItsLength", {8, CS_INTERFACE, AUDIO_AC_HEADER, 0, 1, 8, 0, 1}, false, {}, STATUS_UNSUCCESSFUL},
    {"MixerSourcesPastItsLength", {11, CS_INTERFACE, AUDIO_AC_MIXER_UNIT, 8, 2, 1, 7, 2, 3, 0, 0}, false, {},
     STATUS_UNSUCCESSFUL},
    {"SelectorWithItsSources", {8, CS_INTERFACE, AUDIO_AC_SELECTOR_UNIT, 9, 2, 1, 7, 0}, false, {8},
     STATUS_NO_MORE_ENTRIES},
    {"SelectorSourcesPastItsLength", {7, CS_INTERFACE, AUDIO_AC_SELECTOR_UNIT, 9, 2, 1, 7}, false, {},
     STATUS_UNSUCCESSFUL},
    {"ExtensionUnitSourcesPastItsLength", {13, CS_INTERFACE, AUDIO_AC_EXTENSION_UNIT, 9, 1, 0, 3, 1, 2, 3, 0, 0, 1}, false,
     {}, STATUS_UNSUCCESSFUL},
    {"FeatureUnitOfItsFixedPart", {7, CS_INTERFACE, AUDIO_AC_FEATURE_UNIT, 2, 1, 1, 0}, false, {7}, STATUS_NO_MORE_ENTRIES},
    {"ShortFeatureUnit", {6, CS_INTERFACE, AUDIO_AC_FEATURE_UNIT, 2, 1, 1}, false, {}, STATUS_UNSUCCESSFUL},
    {"ShortInterface", {8, USB_INTERFACE_DESCRIPTOR_TYPE, 1, 0, 0, 1, 2, 0}, true, {}, STATUS_UNSUCCESSFUL},
    {"ShortAsGeneral", {6, CS_INTERFACE, AS_GENERAL, 1, 1, 1}, true, {}, STATUS_UNSUCCESSFUL},
    {"DiscreteRates", {14, CS_INTERFACE, AS_FORMAT_TYPE, 1, 2, 2, 16, 2, 0x44, 0xAC, 0, 0x80, 0xBB, 0}, true, {14},
     STATUS_NO_MORE_ENTRIES},
    {"RatesPastItsLength", {11, CS_INTERFACE, AS_FORMAT_TYPE, 1, 2, 2, 16, 2, 0x44, 0xAC, 0}, true, {},
     STATUS_UNSUCCESSFUL},
    {"ContinuousRangeWithOneBound", {11, CS_INTERFACE, AS_FORMAT_TYPE, 3, 2, 2, 16, 0, 0x44, 0xAC, 0}, true, {},
     STATUS_UNSUCCESSFUL},
    {"OtherFormatTypeOfItsHeader", {8, CS_INTERFACE, AS_FORMAT_TYPE, 2, 0, 1, 0, 1}, true, {8}, STATUS_NO_MORE_ENTRIES},
};

class Walks : public testing::TestWithParam<WalkCase> {};

TEST_P(Walks, StopWhereTheRulesSay) {
  const WalkCase& c = GetParam();
  const auto [lengths, status] = Walk(c.bytes, c.streaming ? kUac1StreamingRules : kUac1ControlRules);
  EXPECT_EQ(lengths, c.handedOut);
  EXPECT_EQ(status, c.status);
}

// The row names become test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Runs, Walks, testing::ValuesIn(kWalkCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
