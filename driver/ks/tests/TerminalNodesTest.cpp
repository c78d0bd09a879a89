/*
 * Tests the nodes that read their data from a terminal, clock or mixer entity, with recording
 * fakes in the entity's place. A node is built with MakeNode, bound to its entity by Init and then
 * asked through its getters; later changes on the fake become visible through ReadSettings, and
 * setters pass requests on to the entity. The terminal tests share a fixture holding one terminal
 * with two types. The endpoint type tests add a device, a settings store and a listener, because
 * one switch of type has to reach all of them or, when it fails, none.
 */
#include <gtest/gtest.h>

#include <vector>

#include "RecordingUnits.h"
#include "ks/TerminalNodes.h"
#include "ks/UnitNodes.h"

namespace {

// Fields other than these two stay zero. The tests use the color as a marker: each jack gets a
// different one, so a copied record can be traced to its origin.
JackRecord Jack(ULONG color, ULONG connected) {
  JackRecord jack{};
  jack.Color = color;
  jack.Connected = connected;
  return jack;
}

TEST(TerminalTypes, EndpointTypeByDirection) {
  // The same code can give a different endpoint for each direction: 0x0201 is a microphone as
  // input but a speaker as output. Codes 0x0203 and 0x0101 show the fallback, line for input and
  // speaker for output.
  const struct {
    USHORT terminalType;
    ULONG input;
    ULONG output;
  } cases[] = {{0x0201, kEndpointMic, kEndpointSpeaker},        {0x0202, kEndpointFrontMic, kEndpointSpeaker},
               {0x0302, kEndpointHeadphone, kEndpointHeadphone}, {0x0401, kEndpointHandset, kEndpointHandset},
               {0x0402, kEndpointHeadset, kEndpointHeadset},     {0x0601, kEndpointLine, kEndpointLine},
               {0x0603, kEndpointLine, kEndpointLine},           {0x0605, kEndpointSpdif, kEndpointSpdif},
               {0x0203, kEndpointLine, kEndpointSpeaker},        {0x0101, kEndpointLine, kEndpointSpeaker}};
  for (const auto& c : cases) {
    // Prints the code in hex, so that a failure can be found in the table above.
    EXPECT_EQ(TerminalTypeToInputEndpoint(c.terminalType), c.input) << std::hex << c.terminalType;
    EXPECT_EQ(TerminalTypeToOutputEndpoint(c.terminalType), c.output) << std::hex << c.terminalType;
  }
}

class TerminalNodes : public testing::Test {
 protected:
  // The nodes go first, so that the terminal still has the fixture's reference while they are torn
  // down.
  void TearDown() override {
    for (IAudioEntity* node : nodes) node->Release();
    terminal->Release();
  }
  // Registers the node at once, so TearDown releases it even when its Init fails or an ASSERT
  // leaves the test early. Tests must not release such a node themselves.
  template <typename T, typename... Args>
  T* Node(Args... args) {
    T* node = MakeNode<T>(args...);
    nodes.push_back(node);
    return node;
  }
  PUNKNOWN Terminal() const { return static_cast<IAudioEntity*>(terminal); }

  // Entry 0 is the speaker with one jack, entry 1 the headphone with two. The jack sets run
  // parallel to the types, and the different sizes show which set a node has read.
  FakeTerminalEntity* terminal = FakeTerminalEntity::Create(
      12, {kEndpointSpeaker, kEndpointHeadphone}, {{Jack(1, 0)}, {Jack(2, 1), Jack(3, 1)}});
  std::vector<IAudioEntity*> nodes;
  const ULONG record[8] = {0x3E087, 0, 0, 0, 12, 0, 2, 0};
};

TEST_F(TerminalNodes, InputNodeCopiesTheWholeListAndItsJacks) {
  auto* input = Node<CInputTerminalNode>(0u);
  // Moved off the first entry before Init, so that the result below can only come from asking the
  // terminal.
  terminal->current = kEndpointHeadphone;
  ASSERT_EQ(input->Init(Terminal(), record), STATUS_SUCCESS);
  ULONG count = 0, current = 0, jacks = 0;
  input->GetCount(&count);
  input->GetCurrent(&current);
  // Index 0 means entry 0 of the node's list, the speaker with its single jack, although the
  // headphone is current.
  input->GetJackCount(&jacks, 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(current, kEndpointHeadphone);
  EXPECT_EQ(jacks, 1u);
  EXPECT_EQ(input->SetCurrent(kEndpointSpeaker), STATUS_SUCCESS);
  // The terminal's list holds just speaker and headphone, so this type is refused.
  EXPECT_EQ(input->SetCurrent(kEndpointSpdif), STATUS_INVALID_PARAMETER);
  ULONG pin[8] = {};
  input->GetPinRecord(pin);
  EXPECT_EQ(pin[6], 2u);
  EXPECT_EQ(input->GetSourceCount(), 0u);

  // The jack set grows from one to three after Init. ReadSettings must therefore make room for
  // more records than Init found.
  terminal->jackSets[0] = {Jack(4, 1), Jack(5, 0), Jack(6, 1)};
  terminal->current = kEndpointSpeaker;
  ASSERT_EQ(input->ReadSettings(), STATUS_SUCCESS);
  input->GetJackCount(&jacks, 0);
  EXPECT_EQ(jacks, 3u);
  JackRecord copy[3];
  input->CopyJackRecords(sizeof copy, copy, 0);
  // The size passed is in bytes. The third marker, 6, shows that the last record arrived and that
  // the order was kept.
  EXPECT_EQ(copy[2].Color, 6u);
}

TEST_F(TerminalNodes, InitFailsOnWhatATerminalCannotBe) {
  // A row replaces what the terminal reports: too many types, no types, or one jack more than
  // kMaxJackRecords.
  const struct {
    ULONG count;
    ULONG jacks;
    NTSTATUS status;
  } cases[] = {{6, 0, STATUS_INSUFFICIENT_RESOURCES},
               {0, 0, STATUS_INSUFFICIENT_RESOURCES},
               {2, kMaxJackRecords + 1, STATUS_INSUFFICIENT_RESOURCES}};
  for (const auto& c : cases) {
    terminal->countOverride = c.count;
    terminal->jackCountOverride = c.jacks;
    // The list stays empty for the following row too, where the count of 2 comes from the
    // override.
    if (c.count == 0) terminal->types.clear();
    auto* input = Node<CInputTerminalNode>(0u);
    EXPECT_EQ(input->Init(Terminal(), record), c.status) << c.count << "/" << c.jacks;
    // Both node classes have to refuse the same terminals with the same status.
    auto* output = Node<COutputTerminalNode>(1u, 0u);
    EXPECT_EQ(output->Init(Terminal(), record), c.status) << c.count << "/" << c.jacks;
  }
  // A valid entity of another kind gets a different status from a terminal with bad counts. It is
  // not in the fixture's list, so the test releases it itself.
  auto* unitLike = RecordingUnit::Create();
  auto* input = Node<CInputTerminalNode>(0u);
  EXPECT_EQ(input->Init(static_cast<IAudioEntity*>(unitLike), record), STATUS_INVALID_PARAMETER)
      << "an entity that is no terminal";
  unitLike->Release();
}

TEST_F(TerminalNodes, OutputNodeStandsForOneEntryOfTheList) {
  // The second argument picks the entry: node 7 stands for entry 1, the headphone. The terminal's
  // own current type is left alone here and does not affect the answer.
  auto* output = Node<COutputTerminalNode>(7u, 1u);
  ASSERT_EQ(output->Init(Terminal(), record), STATUS_SUCCESS);
  ULONG count = 0, current = 0, jacks = 0;
  output->GetCount(&count);
  output->GetCurrent(&current);
  // Index 0 is relative to the node's one-entry list and leads to the terminal's jack set 1.
  output->GetJackCount(&jacks, 0);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(current, kEndpointHeadphone);
  EXPECT_EQ(jacks, 2u) << "the jack set of entry 1";
  EXPECT_EQ(output->GetSourceCount(), 1u);
  terminal->jackSets[1][0].Connected = 0;
  ASSERT_EQ(output->ReadSettings(), STATUS_SUCCESS);
  JackRecord copy[2];
  output->CopyJackRecords(sizeof copy, copy, 0);
  EXPECT_EQ(copy[0].Connected, 0u);
  // Index 2 is one past the last of two entries.
  auto* beyond = Node<COutputTerminalNode>(8u, 2u);
  EXPECT_EQ(beyond->Init(Terminal(), record), STATUS_INSUFFICIENT_RESOURCES);
}

// Stands in for a listener and records what it is told. It is reference counted, so the fixture
// takes a reference in SetUp and drops it in TearDown.
class SinkLog : public IEndpointTypeSink, public CUnknown {
 public:
  DECLARE_STD_UNKNOWN()
  SinkLog() : CUnknown(nullptr) {}
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    // The cast matters because the pointer travels as PVOID: the caller uses it as an
    // IEndpointTypeSink without further adjustment.
    if (object != nullptr && iid == IID_IEndpointTypeSink) return ReturnInterface(static_cast<IEndpointTypeSink*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  // Both lists grow together, so entries with the same index belong to the same call.
  NTSTATUS SetEndpointType(ULONG type, PCALLBACK_OBJECT callback) override {
    told.push_back(type);
    callbacks.push_back(callback);
    return STATUS_SUCCESS;
  }
  std::vector<ULONG> told;
  std::vector<PCALLBACK_OBJECT> callbacks;
};

class EndpointTypeNode : public TerminalNodes {
 protected:
  void SetUp() override {
    ASSERT_EQ(device->Initialize(nullptr, nullptr, nullptr, nullptr), STATUS_SUCCESS);
    sink = new (NonPagedPool, kFakeTag) SinkLog();
    sink->AddRef();
  }
  void TearDown() override {
    sink->Release();
    device->Release();
    TerminalNodes::TearDown();
  }
  // The node id 8 decides the value name "Unit08_" used by the tests. A stored setting has to be
  // in place before this call, because Init reads it. The listener joins after Init and so hears
  // of later changes only.
  CEndpointTypeNode* Make() {
    auto* node = Node<CEndpointTypeNode>(8u);
    EXPECT_EQ(node->Init(Terminal(), stack.Fdo(), static_cast<IAudioHal*>(device)), STATUS_SUCCESS);
    node->AddListener(sink);
    return node;
  }
  ULONG Current(CEndpointTypeNode* node) {
    ULONG type = 0;
    node->GetCurrent(&type);
    return type;
  }

  TestDeviceStack stack;
  TopologyDevice* device = TopologyDevice::Create();
  SinkLog* sink = nullptr;
};

TEST_F(EndpointTypeNode, SwitchingReinstallsTellsTheListenersAndStores) {
  CEndpointTypeNode* node = Make();
  EXPECT_EQ(Current(node), kEndpointSpeaker);
  // Choosing the type already in use succeeds without a reinstall.
  ASSERT_EQ(node->SetCurrent(kEndpointSpeaker), STATUS_SUCCESS);
  EXPECT_TRUE(device->reinstalled.empty()) << "the current type: nothing to do";
  EXPECT_EQ(node->SetCurrent(kEndpointSpdif), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(terminal->current, kEndpointSpeaker);
  EXPECT_TRUE(device->reinstalled.empty());

  // One accepted switch must reach the terminal, the device, the change flag, the listener and the
  // store.
  ASSERT_EQ(node->SetCurrent(kEndpointHeadphone), STATUS_SUCCESS);
  EXPECT_EQ(terminal->current, kEndpointHeadphone);
  EXPECT_EQ(device->reinstalled, std::vector<ULONG>{12}) << "the terminal's entity id";
  EXPECT_EQ(node->HasChanged(), 1u);
  EXPECT_EQ(sink->told, std::vector<ULONG>{kEndpointHeadphone});
  EXPECT_EQ(sink->callbacks[0], device->AudioHal::GetCallbackObject());
  // The type is stored as four bytes, lowest first: the headphone is the value 2.
  EXPECT_EQ(stack.Setting(u"Unit08_"), (std::vector<UCHAR>{2, 0, 0, 0}));
}

// Checks the end state only: whether the terminal is switched back or was never switched makes no
// difference here.
TEST_F(EndpointTypeNode, FailedReinstallLeavesEverythingOnTheOldType) {
  CEndpointTypeNode* node = Make();
  device->reinstallStatus = STATUS_DEVICE_NOT_READY;
  EXPECT_EQ(node->SetCurrent(kEndpointHeadphone), STATUS_DEVICE_NOT_READY);
  EXPECT_EQ(terminal->current, kEndpointSpeaker);
  EXPECT_EQ(Current(node), kEndpointSpeaker);
  EXPECT_TRUE(sink->told.empty());
  EXPECT_FALSE(stack.HasSetting(u"Unit08_"));
  // Back to success, so that the next failure can come only from the device not answering for the
  // topology interface.
  device->reinstallStatus = STATUS_SUCCESS;
  device->answersTopology = false;
  EXPECT_EQ(node->SetCurrent(kEndpointHeadphone), STATUS_INVALID_PARAMETER) << "a device class without it";
  EXPECT_EQ(terminal->current, kEndpointSpeaker);
}

TEST_F(EndpointTypeNode, StoredTypeIsPushedToTheTerminalAtApply) {
  stack.PutSetting(u"Unit08_", REG_BINARY, {2, 0, 0, 0});
  CEndpointTypeNode* node = Make();
  ULONG stored = 0;
  // The qualified call skips the override and reads the value held by the base, which is already
  // the headphone while the terminal is still on the speaker.
  node->CEndpointTypeNodeBase::GetCurrent(&stored);
  EXPECT_EQ(stored, kEndpointHeadphone);
  EXPECT_EQ(terminal->current, kEndpointSpeaker) << "not told at Init";
  ASSERT_EQ(node->ApplySettings(), STATUS_SUCCESS);
  EXPECT_EQ(terminal->current, kEndpointHeadphone);

  // The stored 7 is read as the microphone, a type this terminal does not have. Init accepts it;
  // the refusal comes when ApplySettings offers it to the terminal.
  stack.PutSetting(u"Unit09_", REG_BINARY, {7, 0, 0, 0});
  auto* odd = Node<CEndpointTypeNode>(9u);
  ASSERT_EQ(odd->Init(Terminal(), stack.Fdo(), static_cast<IAudioHal*>(device)), STATUS_SUCCESS);
  odd->CEndpointTypeNodeBase::GetCurrent(&stored);
  EXPECT_EQ(stored, kEndpointMic);
  EXPECT_EQ(odd->ApplySettings(), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(terminal->current, kEndpointHeadphone) << "the terminal keeps its type";
}

TEST_F(EndpointTypeNode, ChangeMadeOnTheTerminalIsTakenOver) {
  CEndpointTypeNode* node = Make();
  // The type changes behind the node's back. ReadSettings must notice the difference and do the
  // same work as SetCurrent: reinstall, tell the listener and store.
  terminal->current = kEndpointHeadphone;
  ASSERT_EQ(node->ReadSettings(), STATUS_SUCCESS);
  EXPECT_EQ(node->HasChanged(), 1u);
  EXPECT_EQ(device->reinstalled.size(), 1u);
  EXPECT_EQ(sink->told, std::vector<ULONG>{kEndpointHeadphone});
  EXPECT_EQ(stack.Setting(u"Unit08_"), (std::vector<UCHAR>{2, 0, 0, 0}));
  ASSERT_EQ(node->ReadSettings(), STATUS_SUCCESS);
  EXPECT_EQ(device->reinstalled.size(), 1u) << "no change, nothing done";
}

// A clock entity with its own answers.
class FakeClock : public CClockNodeBase {
 public:
  FakeClock() : CClockNodeBase(nullptr, 40) {}
  // Logs the request before judging it, so refused rates show up in the list as well. 96000 is the
  // one rate it turns down.
  NTSTATUS SetRate(ULONG rate) override {
    asked.push_back(rate);
    return rate == 96000 ? STATUS_UNSUCCESSFUL : CClockNodeBase::SetRate(rate);
  }
  NTSTATUS IsValid(BYTE* valid) override {
    *valid = 0;
    return STATUS_SUCCESS;
  }
  std::vector<ULONG> asked;
};

TEST(ClockSourceNode, RatesAndChangesComeFromTheClockEntity) {
  auto* clock = new (NonPagedPool, kFakeTag) FakeClock();
  clock->AddRef();
  auto* node = MakeNode<CClockSourceNode>(3u);
  // A node whose Init failed can be initialised again, which happens below once the clock has
  // rates.
  EXPECT_EQ(node->Init(static_cast<IAudioEntity*>(clock)), STATUS_UNSUCCESSFUL) << "a clock without rates";
  std::vector<ULONG> rates(31, 48000);
  static_cast<CClockNodeBase*>(clock)->CClockNodeBase::Init(30, rates.data());
  ASSERT_EQ(node->Init(static_cast<IAudioEntity*>(clock)), STATUS_SUCCESS);
  ULONG count = 0;
  node->GetRateCount(&count);
  // All thirty rates are equal and still count as thirty: duplicates are not merged.
  EXPECT_EQ(count, 30u);
  // 44100 is not among the listed rates and is accepted all the same, because the decision lies
  // with the clock.
  ASSERT_EQ(node->SetRate(44100), STATUS_SUCCESS);
  EXPECT_EQ(node->SetRate(96000), STATUS_UNSUCCESSFUL);
  ULONG rate = 0;
  node->GetRate(&rate);
  EXPECT_EQ(rate, 44100u) << "kept only when the clock takes it";
  EXPECT_EQ(clock->asked, (std::vector<ULONG>{44100, 96000}));
  // Starts at 1, so the 0 below proves that the clock's answer was passed on.
  BYTE valid = 1;
  ASSERT_EQ(node->IsValid(&valid), STATUS_SUCCESS);
  EXPECT_EQ(valid, 0);
  node->Release();
  clock->Release();
}

TEST(SumNode, TakesOneZeroSourcePerMixerInput) {
  auto* mixer = RecordingUnit::Create(9);
  const ULONG inputs[] = {3, 4, 5};
  mixer->SetSourceIds(3, inputs);
  auto* sum = MakeNode<CSumNode>(6u);
  ASSERT_EQ(sum->Init(static_cast<IAudioEntity*>(mixer)), STATUS_SUCCESS);
  // Filled with 9 so that a zero must have been written by the node. The mixer's own ids 3, 4 and
  // 5 do not appear; only their number carries over.
  ULONG ids[3] = {9, 9, 9};
  ULONG count = 3;
  sum->GetSourceIds(&count, ids);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(ids[2], 0u);
  sum->Release();
  mixer->Release();
}

}  // namespace
