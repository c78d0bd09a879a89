// The master mute's one rule over the four outputs, on machines with all, one or none of them, with
// reads that fail in the library's ways, and the order of the master-mute writes.

#include <algorithm>
#include <functional>

#include "DeviceAccessFixture.h"
#include "framework/MasterMute.h"

namespace {

using MasterMute = DeviceAccess;

struct MuteCase {
  const char* name;
  simql::Fixture fixture;
  std::vector<std::int32_t> muted;  // output kinds muted before the rule is asked
  std::function<void()> faults;
  bool allMuted;
};

simql::KeyFault ReadsOf(std::int32_t device) {
  simql::KeyFault fault;
  fault.code = simql::kErrInactive;
  fault.access = simql::Access::Reads;
  fault.device = device;
  return fault;
}

std::int32_t NumberOfKind(std::int32_t kind) {
  for (const simql::EndpointInfo& endpoint : simql::Endpoints())
    if (endpoint.kind == kind && endpoint.flow == quenlink::kFlowRender) return endpoint.number;
  return 0;
}

TEST_F(MasterMute, EveryOutputThatAnswersIsMutedAndOneAnswered) {
  const MuteCase cases[] = {
      {"headset, headphone playing", simql::Fixture::Headset, {}, {}, false},
      // The other three kinds have no device: they take no part, so the headset can be unmuted again.
      {"headset, headphone muted", simql::Fixture::Headset, {kEndpointHeadPhone}, {}, true},
      {"full, two of four muted", simql::Fixture::Full, {kEndpointSpeaker, kEndpointHeadPhone}, {}, false},
      {"full, all muted", simql::Fixture::Full,
       {kEndpointSpeaker, kEndpointHeadPhone, kEndpointSPDIFOut, kEndpointSpeakerQuarter}, {}, true},
      {"full, the quarter speaker's read refused", simql::Fixture::Full,
       {kEndpointSpeaker, kEndpointHeadPhone, kEndpointSPDIFOut},
       [] { simql::FailKey(u"MuteControl", ReadsOf(NumberOfKind(kEndpointSpeakerQuarter))); }, true},
      {"full, every read refused", simql::Fixture::Full,
       {kEndpointSpeaker, kEndpointHeadPhone, kEndpointSPDIFOut, kEndpointSpeakerQuarter},
       [] { simql::FailKey(u"MuteControl", ReadsOf(0)); }, false},
      {"no output at all", simql::Fixture::Empty, {}, {}, true},  // every kind answers -1
  };
  for (const MuteCase& c : cases) {
    SCOPED_TRACE(c.name);
    CDriverInstance* driver = Enumerated(c.fixture);
    for (const std::int32_t kind : c.muted) ASSERT_EQ(WriteInt(driver, kind, u"MuteControl", 1), 0);
    if (c.faults) c.faults();
    EXPECT_EQ(AreAllOutputsMuted(driver), c.allMuted);
    driver->Release();
    simql::Reset();
  }
}

TEST_F(MasterMute, WithoutTheLibraryEveryOutputCountsAsMuted) {
  simql::Install(simql::Fixture::Headset);
  simql::MissingLibrary(true);
  CDriverInstance* driver = GetDriverInstance();
  driver->EnumerateDevices();
  EXPECT_TRUE(AreAllOutputsMuted(driver));
}

// The writes answer whether every output there took them: a kind without a device takes no part, and
// one output refusing is enough for a no.
TEST_F(MasterMute, TheWritesAnswerWhetherEveryOutputThereTookThem) {
  struct Case {
    const char* name;
    simql::Fixture fixture;
    std::int32_t refusing;  // the kind whose output refuses, 0 none
    bool taken;
  };
  const Case cases[] = {
      {"full", simql::Fixture::Full, 0, true},
      {"headset: three kinds without a device", simql::Fixture::Headset, 0, true},
      {"full, the quarter speaker refusing", simql::Fixture::Full, kEndpointSpeakerQuarter, false},
      {"headset, the headphone refusing", simql::Fixture::Headset, kEndpointHeadPhone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDriverInstance* driver = Enumerated(c.fixture);
    if (c.refusing != 0)
      simql::FailKey(u"MuteControl",
                     simql::KeyFault{simql::kErrInjected, simql::Access::Writes, NumberOfKind(c.refusing), 0});
    EXPECT_EQ(WriteMasterMute(driver, 1), c.taken);
    driver->Release();
    simql::Reset();
  }
}

// All or none: the first output that refuses ends the writes, and the outputs written before it get back
// the mute they had, so that the outputs keep one state and the master mute shows what each keeps. An
// output that had the new mute already is not written again.
TEST_F(MasterMute, ARefusalPutsBackTheOutputsThatTookTheNewMute) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> muted;  // output kinds muted before the press
    std::int32_t mute;                // what the press writes
    std::int32_t refusing;            // the kind whose output refuses it
    std::vector<std::string> writes;  // "kind=value" in order, refused ones marked
  };
  const std::vector<std::int32_t> all = {kEndpointSpeaker, kEndpointHeadPhone, kEndpointSPDIFOut,
                                         kEndpointSpeakerQuarter};
  const Case cases[] = {
      {"the speakers, written first, refuse: nothing else is written", {}, 1, kEndpointSpeaker, {"1=1 refused"}},
      {"the headphones refuse: the speakers play again",
       {},
       1,
       kEndpointHeadPhone,
       {"1=1", "12=1", "7=1 refused", "12=0", "1=0"}},
      {"the digital output refuses to play: the others are muted again",
       all,
       0,
       kEndpointSPDIFOut,
       {"1=0", "12=0", "7=0", "4=0 refused", "7=1", "12=1", "1=1"}},
      {"the speakers were muted already: only the rear speakers are put back",
       {kEndpointSpeaker},
       1,
       kEndpointHeadPhone,
       {"1=1", "12=1", "7=1 refused", "12=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDriverInstance* driver = Enumerated(simql::Fixture::Full);
    for (const std::int32_t kind : c.muted) ASSERT_EQ(WriteInt(driver, kind, u"MuteControl", 1), 0);
    simql::FailKey(u"MuteControl",
                   simql::KeyFault{simql::kErrInjected, simql::Access::Writes, NumberOfKind(c.refusing), 0});
    simql::ClearLog();
    EXPECT_FALSE(WriteMasterMute(driver, c.mute));
    std::vector<std::string> writes;
    for (const simql::LogEntry& entry : simql::Log()) {
      if (entry.set != 1) continue;
      for (const simql::EndpointInfo& endpoint : simql::Endpoints())
        if (endpoint.number == entry.device)
          writes.push_back(std::to_string(endpoint.kind) + "=" + Narrow(entry.value) +
                           (entry.result != 0 ? " refused" : ""));
    }
    EXPECT_EQ(writes, c.writes);
    for (const std::int32_t kind : all) {
      std::int32_t muted = -1;
      ASSERT_EQ(ReadInt(driver, kind, u"MuteControl", &muted), 0);
      const bool before = std::find(c.muted.begin(), c.muted.end(), kind) != c.muted.end();
      EXPECT_EQ(muted, before ? 1 : 0) << "kind " << kind;
    }
    driver->Release();
    simql::Reset();
  }
}

TEST_F(MasterMute, WritesGoToSpeakerQuarterSpeakerHeadphoneAndDigitalOutInThatOrder) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Full);
  simql::ClearLog();
  WriteMasterMute(driver, 1);
  std::vector<std::int32_t> kinds;
  for (const simql::LogEntry& entry : simql::Log()) {
    if (entry.set != 1) continue;
    EXPECT_EQ(entry.key, u"MuteControl");
    EXPECT_EQ(entry.value, u"1");
    for (const simql::EndpointInfo& endpoint : simql::Endpoints())
      if (endpoint.number == entry.device) kinds.push_back(endpoint.kind);
  }
  EXPECT_EQ(kinds, (std::vector<std::int32_t>{kEndpointSpeaker, kEndpointSpeakerQuarter, kEndpointHeadPhone,
                                               kEndpointSPDIFOut}));
  EXPECT_TRUE(AreAllOutputsMuted(driver));
}

}  // namespace
