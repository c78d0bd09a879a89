// The topology filter built from hand-made entity graphs: its pins, nodes and connections, the
// graphs it refuses, clean-up of every failed Init, pin names, control-change events and the
// subdevice information.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "TopologyGraph.h"
#include "core/AudioEntity.h"

namespace {

// In a connection this value stands in place of a node index and means the filter itself, so the
// pin number beside it is a filter pin. {F, 1, F, 3} joins filter pin 1 straight to filter pin 3.
constexpr ULONG F = PCFILTER_NODE;
using Connection = std::array<ULONG, 4>;

// The pointers are compared by the GUID they point to; null means the descriptor must have none.
struct PinExpect {
  KSPIN_DATAFLOW flow;
  const GUID* category;
  const GUID* name;
};
struct NodeExpect {
  const GUID* type;
  const GUID* name;
};
// An entity's id is its place in the graph, and sources name entities by that id: {kNodeMute, {0}}
// is fed by the first entry. Pins, nodes and connections are expected in exactly the order given.
struct DescriptorCase {
  const char* name;
  std::vector<GraphNode> graph;
  std::vector<PinExpect> pins;
  std::vector<NodeExpect> nodes;
  std::vector<Connection> connections;
};

// Gives each DSP entity a name of its own by adding its id to the first field of the GUID.
GUID DspName(ULONG id) {
  GUID name = kGraphDspName;
  name.Data1 += id;
  return name;
}
// The case table keeps the addresses of these two, so they need to live as long as the table.
const GUID kDspName1 = DspName(1);
const GUID kDspName2 = DspName(2);

// Two null pointers are equal; a null and a GUID are not. Different addresses with the same
// contents match.
bool SameGuid(const GUID* a, const GUID* b) { return a == b || (a != nullptr && b != nullptr && *a == *b); }

std::vector<Connection> ConnectionsOf(const PCFILTER_DESCRIPTOR& d) {
  std::vector<Connection> out;
  for (ULONG i = 0; i < d.ConnectionCount; ++i) {
    const auto& c = d.Connections[i];
    out.push_back({c.FromNode, c.FromNodePin, c.ToNode, c.ToNodePin});
  }
  return out;
}

// Nodes are numbered from the output backwards, while input pins come before output pins. On a
// node, pin 0 is the output and inputs count from 1. In the first case the volume is node 0 and
// the mute node 1: {0, 0, F, 1} leads from the volume to filter pin 1, {1, 0, 0, 1} from the mute
// into the volume, {F, 0, 1, 1} from filter pin 0 into the mute. With several inputs the highest
// comes first, and an entity feeding two of them still becomes one node.
const std::vector<DescriptorCase> kDescriptorCases = {
    {"FourEntityChain",
     {{kNodeInputTerminal}, {kNodeMute, {0}}, {kNodeVolume, {1}}, {kNodeOutputTerminal, {2}, kEndpointSpeaker}},
     {{KSPIN_DATAFLOW_IN, &KSCATEGORY_AUDIO, nullptr}, {KSPIN_DATAFLOW_OUT, &KSNODETYPE_SPEAKER, nullptr}},
     {{&KSNODETYPE_VOLUME, nullptr}, {&KSNODETYPE_MUTE, nullptr}},
     {{0, 0, F, 1}, {1, 0, 0, 1}, {F, 0, 1, 1}}},
    {"StreamTerminalsComeFirstLastOneFirst",
     {{kNodeInputTerminal, {}, kEndpointMic}, {kNodeInputTerminal}, {kNodeInputTerminal}, {kNodeOutputTerminal, {1}, kEndpointSpeaker}},
     {{KSPIN_DATAFLOW_IN, &KSCATEGORY_AUDIO, nullptr},
      {KSPIN_DATAFLOW_IN, &KSCATEGORY_AUDIO, nullptr},
      {KSPIN_DATAFLOW_IN, &KSNODETYPE_MICROPHONE, nullptr},
      {KSPIN_DATAFLOW_OUT, &KSNODETYPE_SPEAKER, nullptr}},
     {},
     {{F, 1, F, 3}}},
    {"OutputFedByAnInput",
     {{kNodeInputTerminal, {}, kEndpointMic}, {kNodeOutputTerminal, {0}, kEndpointHeadphone}},
     {{KSPIN_DATAFLOW_IN, &KSNODETYPE_MICROPHONE, nullptr}, {KSPIN_DATAFLOW_OUT, &KSNODETYPE_HEADPHONES, nullptr}},
     {},
     {{F, 0, F, 1}}},
    {"TwoInputsFromOneUpstreamNode",
     {{kNodeInputTerminal}, {kNodeMute, {0}}, {kNodeSum, {1, 1}}, {kNodeOutputTerminal, {2}, kEndpointSpeaker}},
     {{KSPIN_DATAFLOW_IN, &KSCATEGORY_AUDIO, nullptr}, {KSPIN_DATAFLOW_OUT, &KSNODETYPE_SPEAKER, nullptr}},
     {{&KSNODETYPE_SUM, nullptr}, {&KSNODETYPE_MUTE, nullptr}},
     {{0, 0, F, 1}, {1, 0, 0, 2}, {1, 0, 0, 1}, {F, 0, 1, 1}}},
    {"ClockIsNeitherPinNorNodeSelectorsByInputs",
     {{kNodeInputTerminal},
      {kNodeInputTerminal, {}, kEndpointLine},
      {kNodeClock},
      {kNodeSelector, {0, 1}},
      {kNodeSelector, {3}},
      {kNodeOutputTerminal, {4}, kEndpointHeadphone}},
     {{KSPIN_DATAFLOW_IN, &KSCATEGORY_AUDIO, nullptr},
      {KSPIN_DATAFLOW_IN, &KSNODETYPE_LINE_CONNECTOR, nullptr},
      {KSPIN_DATAFLOW_OUT, &KSNODETYPE_HEADPHONES, nullptr}},
     {{&KSNODETYPE_DEV_SPECIFIC, &KSNODETYPE_DEV_SPECIFIC}, {&KSNODETYPE_MUX, nullptr}},
     {{0, 0, F, 2}, {1, 0, 0, 1}, {F, 1, 1, 2}, {F, 0, 1, 1}}},
    {"EachDspNodeNamedByItsOwnGuid",
     {{kNodeInputTerminal}, {kNodeDsp, {0}}, {kNodeDsp, {1}}, {kNodeOutputTerminal, {2}, kEndpointSpeaker}},
     {{KSPIN_DATAFLOW_IN, &KSCATEGORY_AUDIO, nullptr}, {KSPIN_DATAFLOW_OUT, &KSNODETYPE_SPEAKER, nullptr}},
     {{&KSNODETYPE_DEV_SPECIFIC, &kDspName2}, {&KSNODETYPE_DEV_SPECIFIC, &kDspName1}},
     {{0, 0, F, 1}, {1, 0, 0, 1}, {F, 0, 1, 1}}},
    {"PrivateNodesByTypeCode",
     {{kNodeInputTerminal}, {kNodeTreble, {0}}, {kNodeEndpointType, {1}}, {kNodeVolume16, {2}},
      {kNodeOutputTerminal, {3}, kEndpointSpeaker}},
     {{KSPIN_DATAFLOW_IN, &KSCATEGORY_AUDIO, nullptr}, {KSPIN_DATAFLOW_OUT, &KSNODETYPE_SPEAKER, nullptr}},
     {{&KSNODETYPE_VOLUME, &kNodeNameVolume16},
      {&KSNODETYPE_DEV_SPECIFIC, &kNodeNameEndpointType},
      {&KSNODETYPE_TONE, &KSAUDFNAME_TREBLE}},
     {{0, 0, F, 1}, {1, 0, 0, 1}, {2, 0, 1, 1}, {F, 0, 2, 1}}},
};

class Descriptors : public testing::TestWithParam<DescriptorCase> {};

// Among the cases, the selector with two sources becomes a mux and the one with a single source a
// device-specific node. The clock adds neither a pin nor a node, so it must not shift the numbers
// of the others.
TEST_P(Descriptors, PinsNodesAndConnections) {
  const DescriptorCase& c = GetParam();
  TopologyGraph graph(c.graph);
  ASSERT_EQ(graph.Install(), STATUS_SUCCESS);
  const PCFILTER_DESCRIPTOR& d = *graph.Descriptor();
  // The port steps through the arrays by these sizes, so a wrong value would make it misread each
  // entry after the first.
  EXPECT_EQ(d.PinSize, sizeof(PCPIN_DESCRIPTOR));
  EXPECT_EQ(d.NodeSize, sizeof(PCNODE_DESCRIPTOR));
  ASSERT_EQ(d.CategoryCount, 3u);
  EXPECT_EQ(d.Categories[1], KSCATEGORY_TOPOLOGY);
  // Has to stop the test on a mismatch, because the loop uses the same index for both lists.
  ASSERT_EQ(d.PinCount, c.pins.size());
  for (ULONG i = 0; i < d.PinCount; ++i) {
    const KSPIN_DESCRIPTOR& pin = d.Pins[i].KsPinDescriptor;
    EXPECT_EQ(pin.DataFlow, c.pins[i].flow) << "pin " << i;
    EXPECT_TRUE(SameGuid(pin.Category, c.pins[i].category)) << "pin " << i;
    EXPECT_TRUE(SameGuid(pin.Name, c.pins[i].name)) << "pin " << i;
    EXPECT_EQ(pin.Communication, KSPIN_COMMUNICATION_NONE);
    // Also an ASSERT, since the next line reads the first range.
    ASSERT_EQ(pin.DataRangesCount, 1u);
    EXPECT_EQ(pin.DataRanges[0]->SubFormat, KSDATAFORMAT_SUBTYPE_ANALOG);
  }
  ASSERT_EQ(d.NodeCount, c.nodes.size());
  for (ULONG i = 0; i < d.NodeCount; ++i) {
    EXPECT_TRUE(SameGuid(d.Nodes[i].Type, c.nodes[i].type)) << "node " << i;
    EXPECT_TRUE(SameGuid(d.Nodes[i].Name, c.nodes[i].name)) << "node " << i;
  }
  // Compares the order too, not just the set of connections.
  EXPECT_EQ(ConnectionsOf(d), c.connections);
}

// The names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Graphs, Descriptors, testing::ValuesIn(kDescriptorCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  std::vector<GraphNode> graph;
  NTSTATUS status;
};

// In the first three cases following the sources never ends. The mixer case has a good first input
// and a loop behind its second (the sum takes entity 2, which takes the sum), so each input must
// be followed. Source 7 lies outside a graph of two entities. A broken path gives
// STATUS_UNSUCCESSFUL; an entity that cannot be described as a node or pin gives
// STATUS_INVALID_PARAMETER.
const std::vector<RefusedCase> kRefusedCases = {
    {"UnitNamingItself", {{kNodeInputTerminal}, {kNodeVolume, {1}}, {kNodeOutputTerminal, {1}}}, STATUS_UNSUCCESSFUL},
    {"TwoUnitsNamingEachOther",
     {{kNodeInputTerminal}, {kNodeVolume, {2}}, {kNodeMute, {1}}, {kNodeOutputTerminal, {1}}},
     STATUS_UNSUCCESSFUL},
    {"LoopBehindAMixerInput",
     {{kNodeInputTerminal}, {kNodeSum, {0, 2}}, {kNodeMute, {1}}, {kNodeOutputTerminal, {2}}},
     STATUS_UNSUCCESSFUL},
    {"OutputWithoutSource", {{kNodeInputTerminal}, {kNodeOutputTerminal, {}}}, STATUS_UNSUCCESSFUL},
    {"SourceIsNoEntity", {{kNodeInputTerminal}, {kNodeOutputTerminal, {7}}}, STATUS_UNSUCCESSFUL},
    {"NodeWithoutSourceOrTerminal", {{kNodeInputTerminal}, {kNodeVolume}, {kNodeOutputTerminal, {1}}},
     STATUS_UNSUCCESSFUL},
    {"NodeTypeWithoutDescriptor", {{kNodeInputTerminal}, {kNodeRefused14, {0}}, {kNodeOutputTerminal, {1}}},
     STATUS_INVALID_PARAMETER},
    {"EndpointTypeWithoutPin", {{kNodeInputTerminal, {}, kEndpointRecording}}, STATUS_INVALID_PARAMETER},
};

class RefusedGraphs : public testing::TestWithParam<RefusedCase> {};

// A refused graph must leave no half-built descriptor and no reference cycle between port and
// miniport.
TEST_P(RefusedGraphs, FailInitAndReleaseWhatTheyTook) {
  TopologyGraph graph(GetParam().graph);
  EXPECT_EQ(graph.Install(), GetParam().status);
  EXPECT_EQ(graph.Descriptor(), nullptr);
  CTopologyMiniport* miniport = graph.Miniport();
  // The one reference left is the one held by the graph helper.
  EXPECT_EQ(miniport->ReferenceCount(), 1) << "the port let go of the miniport; the miniport of the port";
  PPCFILTER_DESCRIPTOR description = nullptr;
  // The miniport object outlives its failed Init and can still be asked, so it has to answer with
  // an error rather than a partial description.
  EXPECT_EQ(miniport->GetDescription(&description), STATUS_DEVICE_CONFIGURATION_ERROR);
}

INSTANTIATE_TEST_SUITE_P(Graphs, RefusedGraphs, testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Ids 0 to 3 in this order. The event tests rely on the volume (entity 2) becoming node 0 and the
// mute (entity 1) node 1.
const std::vector<GraphNode> kChain = {
    {kNodeInputTerminal}, {kNodeMute, {0}}, {kNodeVolume, {1}}, {kNodeOutputTerminal, {2}, kEndpointSpeaker}};

// Every allocation of Init fails in turn: each failure is reported and leaves nothing behind.
TEST(TopologyInit, EveryAllocationFailureIsCleanedUp) {
  TopologyGraph graph(kChain);
  // Taken after the graph was built, so its own blocks are part of the baseline and only what
  // Install leaves behind shows up.
  const long long before = kpool::LiveBlocksAll();
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  int failures = 0;
  // The round number is the allocation that fails. If Install needs k allocations, rounds 1 to k
  // fail and round k + 1 succeeds and ends the loop. The limit of 100 stops a run in which Install
  // never succeeds.
  for (long long n = 1; !NT_SUCCESS(status) && n < 100; ++n) {
    kpool::FailNthAllocation(n);
    status = graph.Install();
    // Cleared before the clean-up, so that an injection not yet used up cannot hit Uninstall or
    // the next round.
    kpool::ClearFailures();
    if (!NT_SUCCESS(status)) {
      EXPECT_EQ(status, STATUS_INSUFFICIENT_RESOURCES) << "allocation " << n;
      ++failures;
    }
    // Runs after the successful round as well, so the ordinary way down is checked for leftovers
    // too.
    graph.Uninstall();
    EXPECT_EQ(kpool::LiveBlocksAll(), before) << "allocation " << n;
  }
  EXPECT_EQ(status, STATUS_SUCCESS);
  // Guards the test itself: if the injection had no effect, the first round would succeed and
  // nothing would have been tested.
  EXPECT_GT(failures, 5);
}

TEST(TopologyInit, MissingPortOrDeviceAndInjectedPortFailures) {
  TopologyGraph graph(kChain);
  PUNKNOWN unknown = nullptr;
  // Created on its own, without a port around it, so that Init can be called with one argument
  // missing at a time.
  ASSERT_EQ(CreateMiniportTopology(&unknown, CLSID_PortTopology, nullptr, NonPagedPool), STATUS_SUCCESS);
  CInterface<IMiniportTopology> miniport(unknown, IID_IMiniportTopology);
  EXPECT_EQ(miniport->Init(graph.Adapter(), nullptr, nullptr), STATUS_INVALID_PARAMETER);
  PPORT port = nullptr;
  ASSERT_EQ(PcNewPort(&port, CLSID_PortTopology), STATUS_SUCCESS);
  CInterface<IPortTopology> topologyPort(port, IID_IPortTopology);
  EXPECT_EQ(miniport->Init(nullptr, nullptr, topologyPort.Get()), STATUS_INVALID_PARAMETER);
  // One reference from PcNewPort, one from the interface holder and this one make 3. A reference
  // kept by the failed Init would make it 4.
  EXPECT_EQ(port->AddRef(), 3u) << "the failed Init released the port it had taken";
  // Gives back the reference just taken for counting. The one from PcNewPort and the holder's
  // follow below.
  port->Release();
  miniport.Reset();
  unknown->Release();
  port->Release();
  topologyPort.Reset();

  // The two failures strike at different stages: in the first the miniport's Init fails, in the
  // second it is asked for its description after Init. Either way the status must come through
  // unchanged and the miniport must be let go.
  for (kportcls::Call call : {kportcls::Call::MiniportInit, kportcls::Call::GetDescription}) {
    kportcls::FailNext(call, STATUS_DEVICE_NOT_READY);
    EXPECT_EQ(graph.Install(), STATUS_DEVICE_NOT_READY);
    EXPECT_EQ(graph.Miniport()->ReferenceCount(), 1);
    // Clears the graph for the next round of the loop.
    graph.Uninstall();
  }
}

// The type says whether the pin belongs to an input or an output terminal, which matters because
// the same endpoint can have another name, or none, in the other direction.
struct PinNameCase {
  const char* name;
  ULONG endpoint;
  ULONG type;
  ULONG version;
  const char16_t* setting;  // a stored name GUID under this value name, or none
  const GUID* category;
  const GUID* pinName;      // NULL: none; &kStoredName: the stored GUID
};

// Differs from each default name below, so a match proves that the stored value was used.
inline constexpr GUID kStoredName = MakeKsGuid(0x11112222, 0x3333, 0x4444, 0x5555666677778888);
// The default names are spelled out here, so a changed value in the driver shows up as a failed
// test.
inline constexpr GUID kHdmi = MakeKsGuid(0x387BFC03, 0xE7EF, 0x4901, 0x86E035B7C32B00EF);
inline constexpr GUID kAux = MakeKsGuid(0x5F4BB488, 0xA646, 0x408A, 0x92658647F9C374D4);
inline constexpr GUID kStereoMix = MakeKsGuid(0x8C5716E6, 0xC984, 0x492E, 0xA2FB1385F2D0F3C9);
inline constexpr GUID kSpdifIn = MakeKsGuid(0x017D895C, 0x7AE7, 0x4F4D, 0xB78CCD1FFC0CE776);
inline constexpr GUID kSpdifOut = MakeKsGuid(0x12C15946, 0xBA58, 0x42C1, 0x9F118341E2198622);

// The pin under test is pin 3: three stream terminals come before it.
const std::vector<PinNameCase> kPinNameCases = {
    {"SpdifInputDefault", kEndpointSpdif, kNodeInputTerminal, NTDDI_VISTA, nullptr, &KSNODETYPE_SPDIF_INTERFACE, &kSpdifIn},
    {"SpdifInputStored", kEndpointSpdif, kNodeInputTerminal, NTDDI_VISTA, u"SpdifInName_03", &KSNODETYPE_SPDIF_INTERFACE,
     &kStoredName},
    {"SpdifOutputStored", kEndpointSpdif, kNodeOutputTerminal, NTDDI_VISTA, u"SpdifOutName",
     &KSNODETYPE_SPDIF_INTERFACE, &kStoredName},
    {"SpdifOutputDefault", kEndpointSpdif, kNodeOutputTerminal, NTDDI_VISTA, u"SpdifInName_03",
     &KSNODETYPE_SPDIF_INTERFACE, &kSpdifOut},
    {"LineInputStored", kEndpointLine, kNodeInputTerminal, NTDDI_VISTA, u"LineInName_03", &KSNODETYPE_LINE_CONNECTOR,
     &kStoredName},
    {"LineOutputHasNone", kEndpointLine, kNodeOutputTerminal, NTDDI_VISTA, u"LineInName_03",
     &KSNODETYPE_LINE_CONNECTOR, nullptr},
    {"Hdmi", kEndpointHdmi, kNodeOutputTerminal, NTDDI_VISTA, nullptr, &KSNODETYPE_HDMI_INTERFACE, &kHdmi},
    {"AuxVista", kEndpointAux, kNodeInputTerminal, NTDDI_VISTA, nullptr, &KSNODETYPE_ANALOG_CONNECTOR, &kAux},
    {"AuxXp", kEndpointAux, kNodeInputTerminal, NTDDI_WINXP, nullptr, &KSNODETYPE_ANALOG_CONNECTOR, nullptr},
    {"StereoMixVista", kEndpointStereoMix, kNodeInputTerminal, NTDDI_VISTA, nullptr, &KSNODETYPE_ANALOG_CONNECTOR,
     &kStereoMix},
    {"StereoMixXp", kEndpointStereoMix, kNodeInputTerminal, NTDDI_WINXP, nullptr, &KSNODETYPE_STEREO_MIX, nullptr},
    {"FrontHeadphone", kEndpointFrontHeadphone, kNodeOutputTerminal, NTDDI_VISTA, nullptr, &KSNODETYPE_HEADPHONES, nullptr},
};

class PinNames : public testing::TestWithParam<PinNameCase> {
 protected:
  // The version is global state. Without the reset, tests after an XP case would build their
  // filters for XP as well.
  void TearDown() override { kversion::SetVersion(NTDDI_VISTA); }
};

// In the value names "_03" is the pin number; "SpdifOutName" has none. Some cases store a name
// meant for the other direction: the S/PDIF output must ignore "SpdifInName_03" and keep its
// default, and the line output must stay without a name. With the older version the aux pin loses
// its name, and the stereo mix pin changes its category as well.
TEST_P(PinNames, CategoryAndNameByEndpointType) {
  const PinNameCase& c = GetParam();
  kversion::SetVersion(c.version);
  // An output needs a source and takes entity 0; an input must have none.
  GraphNode pin{c.type, c.type == kNodeOutputTerminal ? std::vector<ULONG>{0} : std::vector<ULONG>{}, c.endpoint};
  // The three stream inputs take pins 0 to 2, which puts the pin under test at 3 for either
  // direction.
  TopologyGraph graph({{kNodeInputTerminal}, {kNodeInputTerminal}, {kNodeInputTerminal}, pin});
  if (c.setting != nullptr) {
    // Stored as the raw bytes of the GUID, and before Install, because the pin names are settled
    // there.
    const auto* bytes = reinterpret_cast<const UCHAR*>(&kStoredName);
    graph.stack.PutSetting(c.setting, REG_BINARY, std::vector<UCHAR>(bytes, bytes + sizeof(GUID)));
  }
  ASSERT_EQ(graph.Install(), STATUS_SUCCESS);
  const KSPIN_DESCRIPTOR& ks = graph.Descriptor()->Pins[3].KsPinDescriptor;
  EXPECT_TRUE(SameGuid(ks.Category, c.category));
  EXPECT_TRUE(SameGuid(ks.Name, c.pinName));
}

INSTANTIATE_TEST_SUITE_P(Endpoints, PinNames, testing::ValuesIn(kPinNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

class TopologyEvents : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(graph.Install(), STATUS_SUCCESS); }
  // The record lives only for this call. That is enough because the registered callbacks run
  // before ExNotifyCallback returns.
  void Notify(EntityChangeRecord record) { ExNotifyCallback(graph.device->GetCallbackObject(), &record, nullptr); }
  TopologyGraph graph{kChain};
};

TEST_F(TopologyEvents, DeviceChangesBecomeNodeEvents) {
  // Enables the event on node 0 alone; node 1 is left out on purpose for the last check.
  ASSERT_EQ(kportcls::EventRequest(graph.port, 0, KSEVENTSETID_AudioControlChange, KSEVENT_CONTROL_CHANGE,
                                   PCEVENT_VERB_ADD),
            STATUS_SUCCESS);
  // The third field is the entity id, which has to be translated to a node number: 2 becomes node
  // 0, 1 becomes node 1. The second field must be 1 for the record to count.
  Notify({1, 1, 2, 0});  // the volume entity: node 0
  Notify({1, 2, 2, 0});  // another kind of record
  Notify({1, 1, 0, 0});  // a terminal: no node
  Notify({1, 1, 1, 0});  // the mute entity: node 1
  // A notification without a record must be ignored and add no event.
  CTopologyMiniport::OnControlChange(graph.Miniport(), nullptr, nullptr);
  const auto events = kportcls::GeneratedEvents(graph.port);
  // Four records and one empty call leave two events, in the order of their arrival.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].set, KSEVENTSETID_AudioControlChange);
  EXPECT_EQ(events[0].eventId, KSEVENT_CONTROL_CHANGE);
  EXPECT_TRUE(events[0].nodeEvent);
  EXPECT_FALSE(events[0].pinEvent);
  // For a node event the pin field carries the "no pin" value.
  EXPECT_EQ(events[0].pinId, F);
  EXPECT_EQ(events[0].nodeId, 0u);
  EXPECT_EQ(events[0].enabled, 1u);
  EXPECT_EQ(events[1].nodeId, 1u);
  // The event is generated whether or not anybody listens; finding the listeners is left to the
  // port.
  EXPECT_EQ(events[1].enabled, 0u) << "nobody enabled node 1's event";
}

TEST_F(TopologyEvents, EventRequestsByVerbAndNode) {
  // Taken from node 0 but used for other nodes too, since the handler goes by the node in the
  // request.
  const PCEVENT_ITEM* item = graph.Descriptor()->Nodes[0].AutomationTable->Events;
  struct Case {
    ULONG node;
    ULONG verb;
    PKSEVENT_ENTRY entry;
    NTSTATUS status;
  };
  KSEVENT_ENTRY entry{};
  // Each refusal has a single cause. Node 2 is one past the last node, while the same verb
  // succeeds on node 1. Adding needs an entry, removing without one is no error. The request with
  // verb 8 does have an entry, so only the verb can be at fault.
  const Case cases[] = {{2, PCEVENT_VERB_SUPPORT, nullptr, STATUS_INVALID_PARAMETER},
                        {1, PCEVENT_VERB_ADD, nullptr, STATUS_UNSUCCESSFUL},
                        {1, PCEVENT_VERB_REMOVE, nullptr, STATUS_SUCCESS},
                        {1, PCEVENT_VERB_SUPPORT, nullptr, STATUS_SUCCESS},
                        {1, 8, &entry, STATUS_INVALID_PARAMETER}};
  for (const Case& c : cases) {
    PCEVENT_REQUEST request{graph.miniport, nullptr, c.node, item, c.entry, c.verb, nullptr};
    EXPECT_EQ(item->Handler(&request), c.status) << "node " << c.node << " verb " << c.verb;
  }
  // The same node beyond the end, this time requested through the port.
  EXPECT_EQ(kportcls::EventRequest(graph.port, 2, KSEVENTSETID_AudioControlChange, 0, PCEVENT_VERB_ADD),
            STATUS_INVALID_PARAMETER);
}

TEST_F(TopologyEvents, SubdeviceInformationAndPower) {
  CTopologyMiniport* miniport = graph.Miniport();
  // The variable works both ways: it carries an entity id in and a filter pin number out. Entity
  // 3, the speaker terminal, is pin 1.
  ULONG id = 3;  // the speaker terminal entity
  EXPECT_EQ(miniport->GetTerminalId(&id), STATUS_SUCCESS);
  EXPECT_EQ(id, 1u);
  id = 2;  // a node, not a terminal
  EXPECT_EQ(miniport->GetTerminalId(&id), STATUS_UNSUCCESSFUL);
  // Zeroed on failure, but 0 is also a real pin number, so callers must go by the status.
  EXPECT_EQ(id, 0u);
  WCHAR* name = nullptr;
  ASSERT_EQ(miniport->GetSubdeviceName(&name), STATUS_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Tessavo");
  EXPECT_EQ(miniport->GetSubdeviceName(nullptr), STATUS_INVALID_PARAMETER);

  kportcls::SetDevicePower(graph.stack.Fdo(), PowerDeviceD3);
  EXPECT_EQ(miniport->PowerState(), static_cast<ULONG>(PowerDeviceD3));
  // PowerDeviceMaximum is the end marker of the enumeration, so the state recorded before it must
  // stay.
  kportcls::SetDevicePower(graph.stack.Fdo(), PowerDeviceMaximum);
  EXPECT_EQ(miniport->PowerState(), static_cast<ULONG>(PowerDeviceD3)) << "not a device state";
  // A valid state after the ignored one shows that changes are still followed.
  kportcls::SetDevicePower(graph.stack.Fdo(), PowerDeviceD0);
  EXPECT_EQ(miniport->PowerState(), static_cast<ULONG>(PowerDeviceD0));
}

}  // namespace
