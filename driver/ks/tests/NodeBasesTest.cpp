/*
 * Exercises the base node classes on their own, with no hardware unit behind them. Each test makes
 * a node through MakeNode, gives it its channels, types, rates or sources, and checks both the
 * returned status and what can be read back. Small listener classes write down the calls they
 * receive, so the order of notifications can be compared as text. Several limits are tried just
 * inside and just outside, and some refused calls are followed by a look at whether the earlier
 * state is still there.
 */
#include <gtest/gtest.h>

#include <vector>

#include "RecordingUnits.h"
#include "ks/NodeBases.h"

namespace {

TEST(SwitchNodeBase, ChannelCountFollowsTheEndpointType) {
  auto* node = MakeNode<CSwitchNodeBase>(4u, kNodeMute);
  ASSERT_EQ(node->Init(3, 6), STATUS_SUCCESS);
  // Four types show all six channels and the other four show two. The node keeps its six entries
  // in either case.
  const struct {
    ULONG endpoint;
    ULONG visible;
  } cases[] = {{kEndpointStream, 6}, {kEndpointSpeaker, 6}, {kEndpointHdmi, 6}, {kEndpointLine, 6},
               {kEndpointHeadphone, 2}, {kEndpointSpdif, 2}, {kEndpointMic, 2}, {kEndpointRecording, 2}};
  for (const auto& c : cases) {
    node->SetEndpointType(c.endpoint, nullptr);
    ULONG count = 0;
    ASSERT_EQ(node->GetChannelCount(&count), STATUS_SUCCESS);
    EXPECT_EQ(count, c.visible) << c.endpoint;
  }
  // The limit of two is an upper bound: a single channel stays one.
  EXPECT_EQ(VisibleChannels(1, kEndpointHeadphone), 1u);
  // The last case left the node on a type that shows two channels, yet channel 5 is accepted. The
  // index is checked against the six entries from Init, not against the visible count.
  EXPECT_EQ(node->SetValue(5, 1), STATUS_SUCCESS);
  EXPECT_EQ(node->SetValue(6, 1), STATUS_INVALID_PARAMETER);
  BYTE value = 0;
  EXPECT_EQ(node->GetValue(5, &value), STATUS_SUCCESS);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(node->GetValue(6, &value), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(node->GetSourceCount(), 1u);
  EXPECT_EQ(node->Init(0, kMaxNodeChannels + 1), STATUS_INVALID_PARAMETER) << "a count no unit has";
  // Makes the next allocation with this tag fail, so Init gets past its argument check and then
  // runs out of memory.
  kpool::FailTag(CSwitchNodeBase::kValueTag, 1);
  EXPECT_EQ(node->Init(0, 2), STATUS_INSUFFICIENT_RESOURCES);
  ULONG count = 0;
  // Under the recording type the count would read 2 whether the old six or the new two had been
  // kept. The speaker type lets the difference show.
  node->SetEndpointType(kEndpointSpeaker, nullptr);
  node->GetChannelCount(&count);
  EXPECT_EQ(count, 6u) << "a failed Init keeps nothing new";
  node->Release();
}

TEST(LevelNodeBase, RangeIsKeptInOrderAndTheSpareChannelIsReachable) {
  auto* node = MakeNode<CLevelNodeBase>(5u, kNodeVolume);
  // The bounds are given the wrong way round, with -30 dB as the maximum and 0 dB as the minimum.
  // The node exchanges them.
  ASSERT_EQ(node->Init(0, 2, Db(-30), Db(0), Db(1.5)), STATUS_SUCCESS);
  LONG maximum = 0, minimum = 0, step = 0;
  ASSERT_EQ(node->GetRange(&maximum, &minimum, &step), STATUS_SUCCESS);
  EXPECT_EQ(maximum, Db(0)) << "a minimum above the maximum is taken as the range between them";
  EXPECT_EQ(minimum, Db(-30));
  EXPECT_EQ(step, Db(1.5));
  EXPECT_EQ(node->GetRange(&maximum, nullptr, &step), STATUS_INVALID_PARAMETER);
  // Two channels give entries 0 and 1 plus a spare at 2, so 3 is the first index refused.
  EXPECT_EQ(node->SetLevel(2, Db(-1)), STATUS_SUCCESS) << "the base accepts the spare entry";
  EXPECT_EQ(node->SetLevel(3, Db(-1)), STATUS_INVALID_PARAMETER);
  LONG level = 0;
  EXPECT_EQ(node->GetLevel(2, &level), STATUS_SUCCESS);
  EXPECT_EQ(level, Db(-1));
  node->Release();
}

// The links of one test write to the same log, which they do not own, so the entries show the
// order between listeners. The status passed in is the answer to the question asked before a
// change.
class RecordingLink : public ISelectorLink, public CUnknown {
 public:
  DECLARE_STD_UNKNOWN()
  RecordingLink(std::vector<std::string>* log, NTSTATUS changing) : CUnknown(nullptr), log(log), changing(changing) {}
  NTSTATUS OnSelectionChanging(ULONG input, ULONG old) override {
    log->push_back("changing " + std::to_string(old) + "->" + std::to_string(input));
    return changing;
  }
  NTSTATUS SetSelectorValue(ULONG input) override {
    log->push_back("value " + std::to_string(input));
    return STATUS_SUCCESS;
  }
  NTSTATUS SetInputIndex(ULONG) override { return STATUS_SUCCESS; }
  std::vector<std::string>* log;
  NTSTATUS changing;
};

TEST(SelectorNode, EverySelectionIsToldToTheListenersInOrder) {
  auto* selector = MakeNode<CSelectorNode>(4u);
  const ULONG sources[] = {1, 2, 3};
  ASSERT_EQ(selector->SetSourceIds(3, sources), STATUS_SUCCESS);
  std::vector<std::string> log;
  // No reference is taken here. The selector holds the ones that keep both links alive, so neither
  // pointer may be used after the selector is gone.
  auto* first = new (NonPagedPool, kFakeTag) RecordingLink(&log, STATUS_UNSUCCESSFUL);
  auto* second = new (NonPagedPool, kFakeTag) RecordingLink(&log, STATUS_SUCCESS);
  ASSERT_EQ(selector->AddListener(first), STATUS_SUCCESS);
  ASSERT_EQ(selector->AddListener(second), STATUS_SUCCESS);
  EXPECT_EQ(selector->AddListener(nullptr), STATUS_INVALID_PARAMETER);
  // Inputs count from 1, so with three sources 4 is the first one too high. It is refused before
  // any listener hears of it.
  EXPECT_EQ(selector->SetCurrent(4), STATUS_INVALID_PARAMETER);
  EXPECT_TRUE(log.empty());
  ASSERT_EQ(selector->SetCurrent(1), STATUS_SUCCESS) << "the current input again";
  // In the first round the first link refuses, so the second is not asked. The second round still
  // reaches both, which gives the two value entries, and the selection itself succeeds.
  EXPECT_EQ(log, (std::vector<std::string>{"changing 1->1", "value 1", "value 1"}))
      << "a refusing listener ends the first round only";
  ULONG count = 0;
  selector->GetCount(&count);
  EXPECT_EQ(count, 3u);
  selector->Release();  // releases both listeners
}

TEST(TerminalNodeBase, JackRecordsAreCopiedUpToTheCallersBuffer) {
  auto* terminal = MakeNode<CInputTerminalNodeBase>(0u);
  JackRecord jacks[2] = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}};
  const ULONG types[] = {kEndpointMic, kEndpointLine};
  const ULONG six[6] = {};
  // A type list must not be empty, and six entries are too many; the two used below are accepted.
  EXPECT_EQ(terminal->Init(0, types, 0, nullptr), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(terminal->Init(6, six, 0, nullptr), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(terminal->Init(2, types, kMaxJackRecords + 1, jacks), STATUS_INVALID_PARAMETER);
  ASSERT_EQ(terminal->Init(2, types, 2, jacks), STATUS_SUCCESS);
  EXPECT_EQ(terminal->GetSourceCount(), 0u);
  ULONG buffer[20] = {};
  // A jack record is nine ULONGs, 36 bytes. Forty bytes therefore take the whole first record and
  // one ULONG of the second, which is the 10 at index 9.
  ASSERT_EQ(terminal->CopyJackRecords(40, buffer, 0), STATUS_SUCCESS);
  EXPECT_EQ(buffer[9], 10u);
  EXPECT_EQ(buffer[10], 0u) << "40 bytes and no more";
  EXPECT_EQ(terminal->CopyJackRecords(0, buffer, 0), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(terminal->CopyJackRecords(40, nullptr, 0), STATUS_INVALID_PARAMETER);
  ULONG current = 0;
  terminal->GetCurrent(&current);
  EXPECT_EQ(current, kEndpointMic);
  // Only types from the list given to Init can be chosen; the first of them is current at the
  // start.
  EXPECT_EQ(terminal->SetCurrent(kEndpointHeadphone), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(terminal->SetCurrent(kEndpointLine), STATUS_SUCCESS);
  terminal->Release();

  auto* output = MakeNode<COutputTerminalNodeBase>(6u);
  ASSERT_EQ(output->Init(5, 1, types, 0, nullptr), STATUS_SUCCESS);
  EXPECT_EQ(output->CopyJackRecords(40, buffer, 0), STATUS_INVALID_PARAMETER) << "no records";
  ULONG source = 0, count = 1;
  output->GetSourceIds(&count, &source);
  EXPECT_EQ(source, 5u);
  output->Release();
}

TEST(SumNodeBase, PassThroughStandsInAsTheStereoMixInput) {
  auto* sum = MakeNode<CSumNodeBase>(9u);
  const ULONG sources[] = {3, 4};
  ASSERT_EQ(sum->SetSourceIds(2, sources), STATUS_SUCCESS);
  PVOID object = nullptr;
  // The terminal interface is answered only while pass-through is on, so the same query is made
  // before, during and after.
  EXPECT_EQ(sum->QueryInterface(IID_ITerminalNode, &object), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(object, nullptr);
  ASSERT_EQ(sum->SetPassThrough(1), STATUS_SUCCESS);
  // In pass-through the node reports itself as an input terminal with no sources. The two sources
  // are hidden, not lost: the count is 2 again once pass-through is off.
  EXPECT_EQ(sum->GetType(), kNodeInputTerminal);
  EXPECT_EQ(sum->GetSourceCount(), 0u);
  ITerminalNode* terminal = nullptr;
  ASSERT_EQ(sum->QueryInterface(IID_ITerminalNode, reinterpret_cast<PVOID*>(&terminal)), STATUS_SUCCESS);
  ULONG current = 0, jacks = 0;
  terminal->GetCurrent(&current);
  terminal->GetJackCount(&jacks, 0);
  EXPECT_EQ(current, kEndpointStereoMix);
  ASSERT_EQ(jacks, 1u);
  JackRecord jack{};
  terminal->CopyJackRecords(sizeof jack, &jack, 0);
  EXPECT_EQ(jack.Flags, 0u);
  EXPECT_EQ(jack.Connected, 1u);
  EXPECT_EQ(jack.ConnectionType, 7u);
  terminal->Release();
  ASSERT_EQ(sum->SetPassThrough(0), STATUS_SUCCESS);
  EXPECT_EQ(sum->GetType(), kNodeSum);
  EXPECT_EQ(sum->GetSourceCount(), 2u);
  EXPECT_EQ(sum->QueryInterface(IID_ITerminalNode, &object), STATUS_INVALID_PARAMETER);
  sum->Release();
}

// Keeps the types it is told, in order, and expects a null callback, since the base node under
// test has none to pass on.
class RecordingSink : public IEndpointTypeSink, public CUnknown {
 public:
  DECLARE_STD_UNKNOWN()
  RecordingSink() : CUnknown(nullptr) {}
  NTSTATUS SetEndpointType(ULONG type, PCALLBACK_OBJECT callback) override {
    told.push_back(type);
    EXPECT_EQ(callback, nullptr);
    return STATUS_SUCCESS;
  }
  std::vector<ULONG> told;
};

TEST(EndpointTypeNodeBase, OnlyAListedOtherTypeChangesAnything) {
  auto* node = MakeNode<CEndpointTypeNodeBase>(8u);
  const ULONG types[] = {kEndpointSpeaker, kEndpointHeadphone};
  EXPECT_EQ(node->Init(0, 0, types), STATUS_INVALID_PARAMETER);
  ASSERT_EQ(node->Init(4, 2, types), STATUS_SUCCESS);
  auto* sink = new (NonPagedPool, kFakeTag) RecordingSink();
  ASSERT_EQ(node->AddListener(sink), STATUS_SUCCESS);
  // Choosing the current type again succeeds but neither sets the changed mark nor tells the
  // listener.
  EXPECT_EQ(node->SetCurrent(kEndpointSpeaker), STATUS_SUCCESS);
  EXPECT_EQ(node->HasChanged(), 0u);
  EXPECT_TRUE(sink->told.empty());
  EXPECT_EQ(node->SetCurrent(kEndpointSpdif), STATUS_INVALID_PARAMETER);
  // A listed type that differs from the current one does both, and the mark stays up until
  // ClearChanged.
  ASSERT_EQ(node->SetCurrent(kEndpointHeadphone), STATUS_SUCCESS);
  EXPECT_EQ(node->HasChanged(), 1u);
  EXPECT_EQ(sink->told, std::vector<ULONG>{kEndpointHeadphone});
  node->ClearChanged();
  EXPECT_EQ(node->HasChanged(), 0u);
  node->Release();
}

TEST(ClockNodeBase, AtMostThirtyRates) {
  auto* clock = MakeNode<CClockNodeBase>(2u);
  std::vector<ULONG> rates(31, 48000);
  EXPECT_EQ(clock->Init(31, rates.data()), STATUS_INSUFFICIENT_RESOURCES);
  // A missing list gives the same status as one that is too long.
  EXPECT_EQ(clock->Init(2, nullptr), STATUS_INSUFFICIENT_RESOURCES);
  rates = {44100, 48000, 96000};
  ASSERT_EQ(clock->Init(3, rates.data()), STATUS_SUCCESS);
  // The count goes in as the room available and comes back as the number copied. Room for 2 is
  // refused because there are three rates, while 8 comes back as 3.
  ULONG count = 2;
  ULONG out[3] = {};
  EXPECT_EQ(clock->CopyRates(&count, out), STATUS_INVALID_PARAMETER);
  count = 8;
  ASSERT_EQ(clock->CopyRates(&count, out), STATUS_SUCCESS);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(out[2], 96000u);
  EXPECT_EQ(clock->GetSourceCount(), 0u);
  clock->Release();
}

TEST(DspNodeBase, ParameterBlockIsLeftToSubclasses) {
  auto* node = MakeNode<CDspNodeBase>(7u);
  ULONG values[2] = {};
  // The arguments are valid pointers, so the refusal comes from the base class itself and not from
  // a null check.
  EXPECT_EQ(node->GetParameters(0, 1, values), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(node->SetParameters(0, 1, values), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(node->GetParameterInfo(0, values, values, values), STATUS_INVALID_PARAMETER);
  ASSERT_EQ(node->SetSourceId(3), STATUS_SUCCESS);
  ULONG count = 1;
  node->GetSourceIds(&count, values);
  EXPECT_EQ(values[0], 3u);
  EXPECT_EQ(node->GetType(), kNodeDsp);
  node->Release();
}

}  // namespace
