// The outside-change table (sweep/Outside.h) over the device panels of the four fixtures, each panel on
// the fixture the sweep takes it on: what another program changed shows within the change poll's 600 ms
// while the device refuses the panel's own writes, and on an effect's panel, changed while the effect
// was off, once the user switches it on. One line per failing row; each fixture starts the program
// afresh.

#include <gtest/gtest.h>

#include <string>

#include "Outside.h"
#include "Table.h"

namespace {

class OutsideChange : public testing::TestWithParam<simql::Fixture> {};

TEST_P(OutsideChange, ShowsWithinThePollAndOnceTheEffectIsSwitchedOn) {
  sweep::ExpectEveryRowRight<sweep::Outside>(GetParam());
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
