// The master level's one rule over the four outputs: which level is the master, how a new one moves
// every output, and what the answer says after a refused write.

#include <limits>

#include "DeviceAccessFixture.h"
#include "framework/MasterLevel.h"

namespace master_level_test {

using MasterLevel = DeviceAccess;

std::int32_t NumberOfKind(std::int32_t kind) {
  for (const simql::EndpointInfo& endpoint : simql::Endpoints())
    if (endpoint.kind == kind && endpoint.flow == quenlink::kFlowRender) return endpoint.number;
  return 0;
}

// Speaker 0.6, headphone 0.8, S/PDIF out 0.2, quarter speaker 0 unless a row's faults say otherwise;
// every row moves the master level by `step`.
TEST_F(MasterLevel, EveryOutputMovesByOneStepWithinZeroAndOne) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::int32_t unread;    // an output kind whose level cannot be read (0: none)
    std::int32_t refusing;  // an output kind that refuses its new level (0: none)
    bool levelsAreNaN;      // every level read answers "nan"
    float step;
    float loudest;
    std::vector<std::string> after;  // speaker, headphone, S/PDIF out, quarter speaker
    bool taken;
  };
  const Case cases[] = {
      {"down, held at 0", 0, 0, false, -0.3f, 0.8f, {"0.300000", "0.500000", "0.000000", "0.000000"}, true},
      {"up, held at 1", 0, 0, false, 0.3f, 0.8f, {"0.900000", "1.000000", "0.500000", "0.300000"}, true},
      {"an output not read moves from 0", kEndpointHeadPhone, 0, false, 0.1f, 0.6f,
       {"0.700000", "0.100000", "0.300000", "0.100000"}, true},
      {"a refusal by an output that was read", 0, kEndpointSPDIFOut, false, 0.1f, 0.8f,
       {"0.700000", "0.900000", "0.200000", "0.100000"}, false},
      {"a refusal by an output that was not read", kEndpointSPDIFOut, kEndpointSPDIFOut, false, 0.1f, 0.8f,
       {"0.700000", "0.900000", "0.200000", "0.100000"}, true},
      {"levels that are not numbers count as not read", 0, 0, true, 0.25f, 0, {"0.250000", "0.250000", "0.250000", "0.250000"},
       true},
      {"a step that is not a number moves nothing", 0, 0, false, nan, 0.8f,
       {"0.600000", "0.800000", "0.200000", "0.000000"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    simql::ClearFaults();
    CDriverInstance* driver = Enumerated(simql::Fixture::Full);
    const std::pair<std::int32_t, const char16_t*> levels[] = {
        {kEndpointSpeaker, u"0.600000"}, {kEndpointHeadPhone, u"0.800000"}, {kEndpointSPDIFOut, u"0.200000"},
        {kEndpointSpeakerQuarter, u"0.000000"}};
    for (const auto& [kind, level] : levels)
      ASSERT_TRUE(simql::ExternalChange(NumberOfKind(kind), u"VolumeScalarControl", -1, level));
    if (c.unread != 0)
      simql::FailKey(u"VolumeScalarControl",
                     simql::KeyFault{simql::kErrInjected, simql::Access::Reads, NumberOfKind(c.unread), 0});
    if (c.refusing != 0)
      simql::FailKey(u"VolumeScalarControl",
                     simql::KeyFault{simql::kErrInjected, simql::Access::Writes, NumberOfKind(c.refusing), 0});
    if (c.levelsAreNaN) simql::SetAnswerText(u"VolumeScalarControl", u"nan");
    const MasterLevels read = ReadMasterLevels(driver);
    EXPECT_FLOAT_EQ(read.loudest, c.loudest);
    EXPECT_EQ(MoveMasterLevels(driver, read, c.step), c.taken);
    std::vector<std::string> after;
    for (const std::int32_t kind : kMasterOutputKinds)
      after.push_back(wtext::ToUtf8(simql::Value(NumberOfKind(kind), u"VolumeScalarControl", -1).value_or(u"-")));
    EXPECT_EQ(after, c.after);
    driver->Release();
  }
}

}  // namespace master_level_test
