// The script's kinds in the simulated library: what `device plug` leaves behind reads back from the
// library's state file, on every fixture and for every kind a script can name.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Endpoints.h"
#include "framework/EndpointKinds.h"
#include "quenlink/SimQuenlink.h"
#include "win32/text.h"

namespace {

TEST(DevicePlug, EveryKindOnEveryFixtureGetsALibraryKindAndLeavesAStateThatReadsBack) {
  for (simql::Fixture fixture : simql::AllFixtures()) {
    for (std::int32_t kind = 1; kind <= kEndpointSPDIFIn; ++kind) {
      if (EndpointKindFromName(EndpointKindName(kind)) != kind) continue;  // no name a script can use
      const std::string what = std::string(simql::FixtureName(fixture)) + " " + wtext::ToUtf8(EndpointKindName(kind));
      simql::Install(fixture);
      const std::int32_t number = lumet::Plug(kind);
      const std::optional<simql::EndpointInfo> plugged = lumet::FirstOfKind(kind);
      ASSERT_TRUE(plugged) << what;
      EXPECT_EQ(plugged->number, number) << what;
      EXPECT_EQ(plugged->state, quenlink::kStateActive) << what;
      EXPECT_TRUE(simql::IsEndpointKind(plugged->kind)) << what;
      const std::string state = simql::StateText();
      std::string error;
      EXPECT_TRUE(simql::InstallFromStateText(state, &error)) << what << ": " << error;
      EXPECT_EQ(simql::StateText(), state) << what;
    }
  }
}

// The panel lists an S/PDIF input, which the library reports as kind 4 or 11 on the capture flow,
// as "SPDIFIn"; "SPDIFOut" is the output alone.
TEST(DevicePlug, AScriptsKindNamesTheEndpointsThePanelListsUnderIt) {
  const struct {
    simql::EndpointInfo endpoint;
    std::int32_t kind;
    bool named;
  } cases[] = {
      {{1, 4, quenlink::kFlowCapture, 1, u"", false}, kEndpointSPDIFIn, true},
      {{1, 11, quenlink::kFlowCapture, 1, u"", false}, kEndpointSPDIFIn, true},
      {{1, 4, quenlink::kFlowRender, 1, u"", false}, kEndpointSPDIFIn, false},
      {{1, 4, quenlink::kFlowRender, 1, u"", false}, kEndpointSPDIFOut, true},
      {{1, 4, quenlink::kFlowCapture, 1, u"", false}, kEndpointSPDIFOut, false},
      {{1, 11, quenlink::kFlowCapture, 1, u"", false}, kEndpointSPDIFInRCA, true},
      {{1, 7, quenlink::kFlowRender, 1, u"", false}, kEndpointHeadPhone, true},
      {{1, 7, quenlink::kFlowRender, 1, u"", false}, kEndpointSpeaker, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lumet::IsOfKind(c.endpoint, c.kind), c.named) << c.endpoint.kind << " " << c.endpoint.flow << " " << c.kind;
}

}  // namespace
