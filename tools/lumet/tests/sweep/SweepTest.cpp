// Every control of every view of the program, on four fixtures that together show every device panel
// the skin offers, pressed while the device refuses its writes, wholly and in part: right after the
// press the window shows, in its controls' states and in its picture, what it shows once the view is
// shown anew (sweep/Sweep.h). Every slider held while its device goes away, the default changes or
// another panel is shown writes into no device its drag did not begin on (sweep/HeldDrag.h). One line
// per failing row.
//
// Each fixture's views are dealt round to a few tests, so that the shards of the binary run them side
// by side; each test starts the program afresh and takes its views in order.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

#include "HeldDrag.h"
#include "Sweep.h"
#include "Table.h"
#include "effects/EQPresetFile.h"
#include "host_files.h"

namespace {

// The fixtures and the tests each one's views are dealt to: "effects" sweeps every effect panel.
struct Share {
  simql::Fixture fixture;
  int parts;
};
constexpr Share kShares[] = {
    {simql::Fixture::Full, 1},
    {simql::Fixture::Headset, 1},
    {simql::Fixture::Effects, 3},
    {simql::Fixture::PlainInputs, 1},
};

struct Case {
  simql::Fixture fixture;
  int part;
  int parts;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << simql::FixtureName(c.fixture) << " part " << c.part + 1 << " of " << c.parts;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name = simql::FixtureName(info.param.fixture);
  for (char& c : name)
    if (c == '-') c = '_';
  return name + "_" + std::to_string(info.param.part + 1) + "of" + std::to_string(info.param.parts);
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const Share& share : kShares)
    for (int part = 0; part < share.parts; ++part) cases.push_back({share.fixture, part, share.parts});
  return cases;
}

// What the user saved before: presets of their own in each equaliser, enough that two are left to
// choose from once the walk's presses on "Delete" (one a row) have deleted the ones chosen.
constexpr const char* kPresetFiles[] = {"HeadphoneEQProfile.dat", "SpeakerEQProfile.dat", "SpeakerQuarterEQProfile.dat",
                                        "SPDIFOutEQProfile.dat"};
void SaveUserPresets() {
  const effects::EQPresetMap presets = {{u"Loud", {6, 5, 4, 2, 0, 0, 2, 4, 5, 6}},
                                        {u"Mine", {-3, -2, 0, 2, 4, 4, 2, 0, -2, -3}},
                                        {u"Soft", {-6, -4, -2, 0, 0, 0, 0, -2, -4, -6}},
                                        {u"Talk", {-8, -6, -2, 3, 6, 6, 3, 0, -4, -8}},
                                        {u"Wide", {4, 2, 0, -2, -3, -3, -2, 0, 2, 4}}};
  for (const char* file : kPresetFiles)
    wtesting::HostWrite(std::string("ProgramData/Panorel/EffectPlugins/") + file, effects::WriteEQPresets(presets));
}

class Sweep : public testing::TestWithParam<Case> {};

TEST_P(Sweep, EveryControlShowsWhatTheDeviceKeeps) {
  SaveUserPresets();
  sweep::ExpectEveryRowRight<sweep::Sweep>(GetParam().fixture, GetParam().part, GetParam().parts);
}

TEST_P(Sweep, AHeldDragWritesOnlyIntoTheDevicesItBeganOn) {
  sweep::ExpectEveryRowRight<sweep::HeldDrag>(GetParam().fixture, GetParam().part, GetParam().parts);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Sweep, testing::ValuesIn(Cases()), CaseName);

}  // namespace
