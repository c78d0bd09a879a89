// corvane-host's command line: what goes together and what is refused, with the message.

#include <gtest/gtest.h>

#include "host/HostOptions.h"

namespace {

struct OptionsCase {
  std::vector<std::string> args;
  bool accepted;
  std::string message;  // part of the error
};

// GoogleTest finds this by argument-dependent lookup and prints the command line of a failing row
// instead of its raw bytes.
void PrintTo(const OptionsCase& c, std::ostream* os) {
  for (const auto& a : c.args) *os << a << " ";
}

class HostOptions : public testing::TestWithParam<OptionsCase> {};

TEST_P(HostOptions, AreCheckedTogether) {
  const OptionsCase& c = GetParam();
  // The program name takes the first slot, as in a real argv, so a row with one option gives a
  // count of 2.
  std::vector<char*> argv{const_cast<char*>("corvane-host")};
  // The pointers refer to strings owned by the test parameter, which outlives the call.
  for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
  host::HostOptions options;
  std::string error;
  EXPECT_EQ(host::ParseHostOptions(static_cast<int>(argv.size()), argv.data(), &options, &error), c.accepted) << error;
  // Looks for a part of the text, so a row need not repeat the whole error.
  EXPECT_NE(error.find(c.message), std::string::npos) << error;
}

// Some rows fix the order of checks: "--seconds -3" without --record and "--unplug-after 5ms"
// without --play must report the bad value, not the missing partner option.
INSTANTIATE_TEST_SUITE_P(
    Lines, HostOptions,
    testing::Values(OptionsCase{{"--topology"}, true, ""}, OptionsCase{{"--play", "a.wav", "--out", "b.wav"}, true, ""},
                    OptionsCase{{"--play", "a.wav"}, false, "--play and --out go together"},
                    OptionsCase{{"--record", "r.wav"}, false, "--record and --seconds go together"},
                    OptionsCase{{"--record", "r.wav", "--seconds", "0"}, false, "bad --seconds value '0'"},
                    OptionsCase{{"--seconds", "-3"}, false, "bad --seconds value '-3'"},
                    OptionsCase{{"--unplug-after", "5"}, false, "--unplug-after needs --play"},
                    OptionsCase{{"--unplug-after", "5ms"}, false, "bad --unplug-after value '5ms'"},
                    OptionsCase{{"--model", "stereo", "--descriptors", "x"}, false, "one of --model and --descriptors"},
                    OptionsCase{{"--model"}, false, "--model needs a value"},
                    OptionsCase{{"--loud"}, false, "unknown option --loud"}));

// MakeHeadset, not the parser, is what looks the model up, so the options are filled in directly.
TEST(HostHeadset, AnUnknownModelIsNamed) {
  host::HostOptions options;
  options.model = "none";
  sim::HeadsetModel model;
  std::string error;
  EXPECT_FALSE(host::MakeHeadset(options, &model, &error));
  EXPECT_NE(error.find("no model 'none'"), std::string::npos) << error;
}

}  // namespace
