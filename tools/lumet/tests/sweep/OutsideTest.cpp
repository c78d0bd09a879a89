// The outside-change table (sweep/Outside.h) over every effect panel of the "effects" fixture, which
// offers each with its values: what another program changed while the effect was off shows once the
// user switches the effect on, and within the change poll's 600 ms while it stays off. One line per
// failing row. The panels are dealt round to a few tests, each starting the program afresh.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Outside.h"
#include "Program.h"

namespace {

constexpr int kParts = 1;

class OutsideChange : public testing::TestWithParam<int> {};

TEST_P(OutsideChange, ShowsOnceTheEffectIsSwitchedOnAndWithinThePoll) {
  const int part = GetParam();
  sweep::Program program;
  std::vector<std::string> failures;
  std::string summary;
  std::string why;
  const bool ran = program.Run(simql::Fixture::Effects, [&](sweep::Program& p) {
    sweep::Outside outside(p, simql::FixtureName(simql::Fixture::Effects));
    const std::vector<sweep::View> views = sweep::Views(simql::Fixture::Effects);
    for (size_t i = part; i < views.size(); i += kParts) outside.Walk(views[i]);
    failures = outside.Failures();
    summary = outside.Summary();
  }, &why);
  ASSERT_TRUE(ran) << why;
  std::printf("%s\n", summary.c_str());
  std::string lines;
  for (const std::string& failure : failures) lines += failure + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " rows differ:\n" << lines;
}

INSTANTIATE_TEST_SUITE_P(Effects, OutsideChange, testing::Range(0, kParts),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param + 1) + "of" + std::to_string(kParts);
                         });

}  // namespace
