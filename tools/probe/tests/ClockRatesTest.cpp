// The --clock-rates list (what is taken, what is refused and with which message) and the clock
// sources a configuration's rates are given to.

#include <gtest/gtest.h>

#include <algorithm>

#include "ClockRates.h"
#include "headset/Descriptors.h"
#include "headset/Models.h"

namespace {

// Joins the items with commas and puts none at the end, since a trailing comma would count as an
// empty item: Repeated(3, "8000") is "8000,8000,8000".
std::string Repeated(size_t count, const std::string& item) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += (i == 0 ? "" : ",") + item;
  return text;
}

// Rates come back in the order written, not sorted, from 1 up to 4294967295, the largest 32-bit
// value. A list of exactly kMaxClockRates items is still taken, and repeated rates are kept, as
// the size check shows.
TEST(ClockRates, TakesAListOfRatesInOrder) {
  std::vector<ULONG> rates;
  std::string error;
  ASSERT_TRUE(probe::ParseClockRates(probe::kDefaultClockRates, &rates, &error)) << error;
  EXPECT_EQ(rates, (std::vector<ULONG>{44100, 48000}));
  ASSERT_TRUE(probe::ParseClockRates("96000,1,4294967295", &rates, &error)) << error;
  EXPECT_EQ(rates, (std::vector<ULONG>{96000, 1, 4294967295u})) << "a second list replaces the first";
  ASSERT_TRUE(probe::ParseClockRates(Repeated(probe::kMaxClockRates, "8000"), &rates, &error)) << error;
  EXPECT_EQ(rates.size(), probe::kMaxClockRates);
}

// One refused list: what names the case in test output, and message is a part of the error text
// that must appear.
struct BadList {
  const char* what;
  std::string text;
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BadList;
// failures then show the case's name instead of raw bytes.
void PrintTo(const BadList& c, std::ostream* os) { *os << c.what; }

class RefusedClockRates : public testing::TestWithParam<BadList> {};

TEST_P(RefusedClockRates, SayWhy) {
  std::vector<ULONG> rates;
  std::string error;
  EXPECT_FALSE(probe::ParseClockRates(GetParam().text, &rates, &error));
  // A substring search, so the wording around the message may change without breaking the cases.
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

// Items are counted from 1, so "44100," fails at item 2. Blanks are not trimmed: the message
// quotes ' 48000' with its space. 4294967296 is one above the 32-bit limit, and the last case has
// 33 items, one more than allowed.
INSTANTIATE_TEST_SUITE_P(
    Lists, RefusedClockRates,
    testing::Values(BadList{"empty", "", "item 1 is empty"},
                    BadList{"an empty item", "44100,,48000", "item 2 is empty"},
                    BadList{"a trailing comma", "44100,", "item 2 is empty"},
                    BadList{"zero", "44100,0", "'0' is not a rate"},
                    BadList{"not a number", "48k", "'48k' is not a rate"},
                    BadList{"a sign", "-48000", "'-48000' is not a rate"},
                    BadList{"blanks", "44100, 48000", "' 48000' is not a rate"},
                    BadList{"hexadecimal", "0xBB80", "'0xBB80' is not a rate"},
                    BadList{"above 32 bits", "4294967296", "'4294967296' is not a rate"},
                    BadList{"too many", Repeated(probe::kMaxClockRates + 1, "8000"), "more than 32 rates"}));

TEST(ClockSources, AreTheAudioControlInterfacesClockSources) {
  sim::HeadsetModel class2;
  ASSERT_TRUE(sim::FindModel("class2", &class2));
  EXPECT_EQ(probe::ClockSourceIds(class2.config.configuration), (std::vector<unsigned char>{10}));

  // The ids follow the order of the descriptors, 7 before 3, and the terminal that refers to clock
  // 7 does not add a second entry.
  sim::DescriptorBuilder two(AUDIO_PROTOCOL_CLASS_2, false);
  two.ClockSource(7).ClockSource(3).InputTerminal2(1, AUDIO_TERMINAL_USB_STREAMING, 7);
  EXPECT_EQ(probe::ClockSourceIds(two.Configuration()), (std::vector<unsigned char>{7, 3}));

  sim::HeadsetModel stereo;
  ASSERT_TRUE(sim::FindModel("stereo", &stereo));
  EXPECT_TRUE(probe::ClockSourceIds(stereo.config.configuration).empty()) << "Class 1 has no clocks";
}

TEST(ClockSources, TheWalkStaysInsideTheDescriptors) {
  sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_2, false);
  // The middle descriptor has a clock source's type and subtype but is 7 bytes long, one short of
  // a clock source's 8. The walk must pass over its id 8 and still reach clock 9.
  b.ClockSource(7).RawControlDescriptor({7, CS_INTERFACE, AUDIO2_AC_CLOCK_SOURCE, 8, 0, 0, 0}).ClockSource(9);
  std::vector<UCHAR> configuration = b.Configuration();
  EXPECT_EQ(probe::ClockSourceIds(configuration), (std::vector<unsigned char>{7, 9})) << "7 bytes: not a clock";

  // Cut inside clock 9 (the last descriptor of the AudioControl interface here): it is not read.
  std::vector<UCHAR> cut = configuration;
  // The first four bytes of clock 9's descriptor (length, type, subtype, id) are enough to find
  // where it starts.
  const UCHAR clock9[] = {8, CS_INTERFACE, AUDIO2_AC_CLOCK_SOURCE, 9};
  const auto at = std::search(cut.begin(), cut.end(), std::begin(clock9), std::end(clock9));
  ASSERT_NE(at, cut.end());
  // Keeps five of the descriptor's eight bytes: the id 9 is still present, but the stated length
  // runs past the end, so the walk must leave it out.
  cut.erase(at + 5, cut.end());
  EXPECT_EQ(probe::ClockSourceIds(cut), (std::vector<unsigned char>{7}));

  // A descriptor of length 0 ends the walk before the clocks.
  std::vector<UCHAR> zero = configuration;
  // The first byte of the configuration is the length of its own header, so it is also the index
  // of the next descriptor's length byte. A zero there gives a walk no step forward.
  zero[configuration[0]] = 0;
  EXPECT_TRUE(probe::ClockSourceIds(zero).empty());
}

}  // namespace
