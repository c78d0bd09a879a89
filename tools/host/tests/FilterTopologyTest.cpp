// The filters read through kernel-streaming properties on open filter files equal what the
// miniports' descriptors hold, on headsets of every kind.

#include <gtest/gtest.h>

#include <regex>

#include "ClockSteps.h"
#include "ProbeWriters.h"
#include "headset/Models.h"
#include "host/FilterTopology.h"

namespace {

class FilterTopology : public testing::TestWithParam<const char*> {};

TEST_P(FilterTopology, PropertiesGiveWhatTheDescriptorsHold) {
  kclock::SetMode(kclock::Mode::Manual);
  sim::HeadsetModel model;
  ASSERT_TRUE(sim::FindModel(GetParam(), &model));
  CAdapterRig rig(model.config);
  if (model.setUp) model.setUp(*rig.headset);
  ASSERT_EQ(clocksteps::WhileClockRuns([&rig] { return rig.Start(); }), STATUS_SUCCESS);
  std::string read, error;
  ASSERT_TRUE(host::FilterTopologyText(rig, &read, &error)) << error;
  std::string described;
  for (const probe::Filter& f : probe::Collect(rig).filters) described += probe::FormatFilter(f);
  // The descriptors' report has no communication and name per pin; every pin read has both.
  static const std::regex kPinExtras("  (none|sink|source|both)  (-|\"[^\"\n]+\")\n");
  const std::string withoutExtras = std::regex_replace(read, kPinExtras, "\n");
  EXPECT_EQ(withoutExtras, described);
  const auto count = [](const std::string& text, const std::regex& pattern) {
    return std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator());
  };
  EXPECT_EQ(count(read, kPinExtras), count(described, std::regex("\n    \\d+  (in|out)  ")))
      << "a communication and a name on every pin";
  EXPECT_EQ(rig.io.PendingRequests(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Models, FilterTopology, testing::Values("stereo", "surround", "variant-a", "variant-b", "variant-c", "variant-d",
                                                         "class2", "dsd"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::regex_replace(std::string(info.param), std::regex("-"), "_");
                         });

}  // namespace
