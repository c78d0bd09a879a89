// Descriptor files: what is read, what is refused and with which message, and the written form
// reading back to the same bytes.

#include <gtest/gtest.h>

#include "DescriptorFile.h"
#include "headset/Models.h"

namespace {

// Writes count bytes, 16 to a line, so a case can work out the line number its message names.
std::string Bytes(size_t count, const char* byte = "00") {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += std::string(byte) + (i % 16 == 15 ? "\n" : " ");
  return text;
}

// Covers the forms the parser takes: comments on their own line and after bytes, either letter
// case, a single digit, tabs, blank lines and CRLF. The first 18 bytes go to the device descriptor
// and the remaining 11 to the configuration, where "2" reads as 0x02.
TEST(DescriptorFile, SplitsDeviceDescriptorAndConfiguration) {
  probe::DescriptorSet set;
  std::string error;
  const std::string text = "# a headset\n12 01 00 02  00 00 00 40\nc3 e5 01 4C 00 01 01 02 00 01 # device\n\n" +
                           Bytes(9, "09") + "\t2 0A\r\n";
  ASSERT_TRUE(probe::ParseDescriptorText(text, &set, &error)) << error;
  ASSERT_EQ(set.device.size(), 18u);
  EXPECT_EQ(set.device[8], 0xC3);
  EXPECT_EQ(set.device[15], 0x02);
  EXPECT_EQ(set.configuration, (std::vector<unsigned char>{9, 9, 9, 9, 9, 9, 9, 9, 9, 2, 0x0A}));
}

// A text that must be refused, with the part of the error that has to appear; what is used just
// for test output.
struct RefusedCase {
  const char* what;
  std::string text;
  const char* message;
};

// Must stay in the namespace of RefusedCase for GoogleTest to find it.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.what; }

class RefusedFile : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFile, SaysWhy) {
  probe::DescriptorSet set;
  std::string error;
  EXPECT_FALSE(probe::ParseDescriptorText(GetParam().text, &set, &error));
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedFile,
    testing::Values(RefusedCase{"empty", "", "0 bytes"},
                    RefusedCase{"no configuration header", Bytes(26), "26 bytes"},
                    RefusedCase{"three digits", Bytes(30) + "\n100", "line 3: '100'"},
                    RefusedCase{"not hex", "12 01 zz", "line 1: 'zz'"},
                    RefusedCase{"a prefix", "0x12 01", "'0x12'"},
                    RefusedCase{"more than a configuration holds", Bytes(18 + 0x10000), "more bytes"}));

TEST(DescriptorFile, WrittenFormReadsBackToTheSameBytes) {
  sim::HeadsetModel model;
  ASSERT_TRUE(sim::FindModel("mixer", &model));
  // Filled by position: the device descriptor first, then the configuration.
  probe::DescriptorSet written{model.config.deviceDescriptor, model.config.configuration};
  probe::DescriptorSet read;
  std::string error;
  ASSERT_TRUE(probe::ParseDescriptorText(probe::FormatDescriptorText(written), &read, &error)) << error;
  EXPECT_EQ(read.device, written.device);
  EXPECT_EQ(read.configuration, written.configuration);
}

TEST(DescriptorFile, MissingFileIsNamed) {
  probe::DescriptorSet set;
  std::string error;
  EXPECT_FALSE(probe::ReadDescriptorFile("/nonexistent/headset.desc", &set, &error));
  // The whole message is compared here, not a part of it as in the refused texts above.
  EXPECT_EQ(error, "cannot open /nonexistent/headset.desc");
}

}  // namespace
