// The outside-change table (sweep/Outside.h) over the device panels of the four fixtures, each panel on
// the fixture the sweep takes it on: what another program changed shows within the change poll's 600 ms
// while the device refuses the panel's own writes, and on an effect's panel, changed while the effect
// was off, once the user switches it on. One line per failing row; each fixture starts the program
// afresh.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Outside.h"
#include "Program.h"

namespace {

class OutsideChange : public testing::TestWithParam<simql::Fixture> {};

TEST_P(OutsideChange, ShowsWithinThePollAndOnceTheEffectIsSwitchedOn) {
  const simql::Fixture fixture = GetParam();
  sweep::Program program;
  std::vector<std::string> failures;
  std::string summary;
  std::string why;
  const bool ran = program.Run(fixture, [&](sweep::Program& p) {
    sweep::Outside outside(p, simql::FixtureName(fixture));
    for (const sweep::View& view : sweep::Views(fixture)) outside.Walk(view);
    failures = outside.Failures();
    summary = outside.Summary();
  }, &why);
  ASSERT_TRUE(ran) << why;
  std::printf("%s\n", summary.c_str());
  std::string lines;
  for (const std::string& failure : failures) lines += failure + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " rows differ:\n" << lines;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OutsideChange,
                         testing::Values(simql::Fixture::Full, simql::Fixture::Headset, simql::Fixture::Effects,
                                         simql::Fixture::PlainInputs),
                         [](const testing::TestParamInfo<simql::Fixture>& info) {
                           std::string name = simql::FixtureName(info.param);
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
