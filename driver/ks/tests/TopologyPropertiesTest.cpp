// Every property of the topology filter, sent as a client sends it: the request's own bytes and a
// value buffer of exactly the client's size, through the port (and, for the checks the port's own
// tables keep a request from reaching, straight to the handler).

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ClientBytes.h"
#include "TopologyGraph.h"

namespace {

// Short names for the KS verbs, so that the tables below fit a request on one line.
constexpr ULONG kGet = KSPROPERTY_TYPE_GET;
constexpr ULONG kSet = KSPROPERTY_TYPE_SET;
constexpr ULONG kSupport = KSPROPERTY_TYPE_BASICSUPPORT;
constexpr ULONG kDevSpecific = KSPROPERTY_AUDIO_DEV_SPECIFIC;
// Levels are signed numbers in units of 1/65536 dB, so -6 dB is -393216, or 0xFFFA0000 once it is
// cast to the ULONG that a request carries.
constexpr LONG kMinus6Db = -6 * 65536;

using namespace every_type;


// What came back from one request. The size goes in as the length of the client's buffer and comes
// out as the port left it, so a test can check both the bytes written and the size a refusal asks
// for.
struct Reply {
  NTSTATUS status;
  ULONG size;
  std::vector<UCHAR> value;
};

// Fixture with a fully installed graph that holds one entity of each kind. Tests name entities,
// while requests carry node numbers, so nodeOf translates between the two. gtest builds a new
// fixture for each test, and so no value set by one test is seen by the next.
class TopologyProperties : public testing::Test {
 protected:
  // Walks the node numbers from 0 to NodeCount - 1 and asks the miniport which entity sits behind
  // each, instead of assuming an order. An ASSERT that fails here keeps the test body from running
  // with a half-filled map.
  void SetUp() override {
    ASSERT_EQ(graph.Install(), STATUS_SUCCESS);
    for (ULONG node = 0; node < graph.Descriptor()->NodeCount; ++node) {
      IAudioEntity* entity = nullptr;
      ASSERT_EQ(graph.Miniport()->FindNode(node, &entity), STATUS_SUCCESS);
      nodeOf[entity->GetId()] = node;
    }
  }

  // Builds the bytes of a node request: a KSP_NODE header of 32 bytes, then the instance data as
  // dwords. An instance of {0, 2} thus gives 40 bytes. The topology flag is added here, so callers
  // pass the bare verb.
  static std::vector<UCHAR> NodeRequest(ULONG node, const GUID& set, ULONG id, ULONG verb,
                                        const std::vector<ULONG>& instance = {}) {
    KSP_NODE header{{set, id, verb | KSPROPERTY_TYPE_TOPOLOGY}, node, 0};
    std::vector<UCHAR> bytes = Bytes(&header, sizeof(header));
    for (ULONG dword : instance) Append(bytes, dword);
    return bytes;
  }
  // A request to the filter itself: it has no topology flag, and a pin number stands where a node
  // request has its node number.
  static std::vector<UCHAR> PinRequest(const GUID& set, ULONG id, ULONG verb, ULONG pin) {
    KSP_PIN header{{set, id, verb}, pin, 0};
    return Bytes(&header, sizeof(header));
  }

  // Sends the request with a buffer of exactly valueSize bytes. A shorter value is padded with
  // zeros and a longer one is cut, so a size under test is what the port really gets.
  Reply Send(const std::vector<UCHAR>& request, ULONG valueSize, const std::vector<UCHAR>& value = {}) {
    Reply reply{STATUS_SUCCESS, valueSize, value};
    reply.value.resize(valueSize);
    // A size of 0 goes with a null buffer, which is how a client asks for the size it needs. The
    // port updates reply.size in place.
    reply.status = kportcls::Property(graph.port, request.data(), static_cast<ULONG>(request.size()),
                                      valueSize != 0 ? reply.value.data() : nullptr, &reply.size);
    return reply;
  }
  Reply ToNode(Entity entity, const GUID& set, ULONG id, ULONG verb, std::vector<ULONG> instance, ULONG valueSize,
               std::vector<UCHAR> value = {}) {
    // at() throws for an entity that has no node, where operator[] would quietly send the request
    // to node 0.
    return Send(NodeRequest(nodeOf.at(entity), set, id, verb, instance), valueSize, value);
  }
  Reply SetDword(Entity entity, const GUID& set, ULONG id, std::vector<ULONG> instance, ULONG value) {
    return ToNode(entity, set, id, kSet, instance, 4, Bytes(&value, 4));
  }

  // A request straight to the handler of the node's first property item, with another set or id.
  NTSTATUS CallHandler(Entity entity, ULONG itemIndex, const GUID& set, ULONG id, ULONG verb,
                       std::vector<ULONG> instance, ULONG valueSize) {
    // The call goes round the port, so neither the port's size checks nor its search for a
    // matching item runs before the handler.
    const ULONG node = nodeOf.at(entity);
    const PCPROPERTY_ITEM& table = graph.Descriptor()->Nodes[node].AutomationTable->Properties[itemIndex];
    // The item pairs the flags and the handler of the real table entry with the caller's set and
    // id, a combination that the port's lookup would not produce.
    PCPROPERTY_ITEM item{&set, id, table.Flags, table.Handler};
    std::vector<UCHAR> value(valueSize);
    // The node number travels in its own field, so the instance holds just the dwords that follow
    // the node header, with its size in bytes: two dwords give 8.
    PCPROPERTY_REQUEST request{graph.miniport, nullptr, node, &item, verb,
                               static_cast<ULONG>(instance.size() * 4), instance.data(), valueSize,
                               valueSize != 0 ? value.data() : nullptr, nullptr};
    return table.Handler(&request);
  }

  // Counters kept by the recording nodes behind the DSP and type-20 entities. They let a test
  // prove that a request stopped before it got to the node.
  int DspCalls() { return graph.Node<CRecordingDspNode>(eDsp)->calls; }
  int Type20Calls() { return graph.Node<CPrivateTypeNode>(eType20)->calls; }

  // Must stay a member of the fixture: the port, the miniport and the descriptor that the helpers
  // use all come from it.
  TopologyGraph graph{EveryType()};
  std::map<ULONG, ULONG> nodeOf;
};

// ---- values set and read back ------------------------------------------------------------------------

struct RoundTrip {
  const char* name;
  Entity entity;
  // The SET and the GET name their property separately, because some values are written through
  // one property and read through another.
  GUID setSet;
  ULONG setId;
  GUID getSet;
  ULONG getId;
  // Instance dwords sent with both requests: the channel for levels and switches that have
  // channels, empty for nodes with a single value.
  std::vector<ULONG> instance;
  ULONG value;
  ULONG readBack;  // the value a GET gives after the SET
};

// Mute sends 7 and PrivateSwitch18 sends 5, and both read back 1, so a switch keeps on or off and
// not the number it was given. VolumeThroughDeviceControl writes by the private set and reads by
// the standard one, which shows that both reach the same level. EndpointType has to be read
// through its own set, since its DEV_SPECIFIC item takes no GET.
const std::vector<RoundTrip> kRoundTrips = {
    {"Mute", eMute, KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, {1}, 7, 1},
    {"Agc", eAgc, KSPROPSETID_Audio, KSPROPERTY_AUDIO_AGC, KSPROPSETID_Audio, KSPROPERTY_AUDIO_AGC, {0}, 1, 1},
    {"Loudness", eLoudness, KSPROPSETID_Audio, KSPROPERTY_AUDIO_LOUDNESS, KSPROPSETID_Audio,
     KSPROPERTY_AUDIO_LOUDNESS, {0}, 1, 1},
    {"Volume", eVolume, KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, KSPROPSETID_Audio,
     KSPROPERTY_AUDIO_VOLUMELEVEL, {1}, static_cast<ULONG>(kMinus6Db), static_cast<ULONG>(kMinus6Db)},
    {"VolumeThroughDeviceControl", eVolume, PROPSETID_DeviceControl, kDeviceControlLevel, KSPROPSETID_Audio,
     KSPROPERTY_AUDIO_VOLUMELEVEL, {0}, static_cast<ULONG>(kMinus6Db), static_cast<ULONG>(kMinus6Db)},
    {"Bass", eBass, KSPROPSETID_Audio, KSPROPERTY_AUDIO_BASS, KSPROPSETID_Audio, KSPROPERTY_AUDIO_BASS, {0}, 0x30000,
     0x30000},
    {"Mid", eMid, KSPROPSETID_Audio, KSPROPERTY_AUDIO_MID, KSPROPSETID_Audio, KSPROPERTY_AUDIO_MID, {0}, 0x20000, 0x20000},
    {"Treble", eTreble, KSPROPSETID_Audio, KSPROPERTY_AUDIO_TREBLE, KSPROPSETID_Audio, KSPROPERTY_AUDIO_TREBLE, {1},
     0x10000, 0x10000},
    {"Volume16", eVolume16, KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, KSPROPSETID_Audio,
     KSPROPERTY_AUDIO_VOLUMELEVEL, {0}, 0x8000, 0x8000},
    {"PrivateLevel", ePrivateLevel, KSPROPSETID_Audio, kDevSpecific, KSPROPSETID_Audio, kDevSpecific, {1}, 0x18000,
     0x18000},
    {"PrivateSwitch18", eSwitch18, KSPROPSETID_Audio, kDevSpecific, KSPROPSETID_Audio, kDevSpecific, {}, 5, 1},
    {"PrivateSwitch22", eSwitch22, KSPROPSETID_Audio, kDevSpecific, KSPROPSETID_Audio, kDevSpecific, {}, 1, 1},
    {"DspEnable", eDsp, KSPROPSETID_Audio, kDevSpecific, KSPROPSETID_Audio, kDevSpecific, {}, 1, 1},
    {"Type15", eType15, KSPROPSETID_Audio, kDevSpecific, KSPROPSETID_Audio, kDevSpecific, {}, 0x1234, 0x1234},
    {"Type17", eType17, KSPROPSETID_Audio, kDevSpecific, KSPROPSETID_Audio, kDevSpecific, {}, 6, 6},
    {"Type19", eType19, KSPROPSETID_Audio, kDevSpecific, KSPROPSETID_Audio, kDevSpecific, {}, 3, 3},
    {"EndpointType", eEndpointType, KSPROPSETID_Audio, kDevSpecific, PROPSETID_EndpointType, kEndpointTypeCurrent, {},
     kEndpointHeadphone, kEndpointHeadphone},
    {"Multiplexer", eMux, KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUX_SOURCE, KSPROPSETID_Audio,
     KSPROPERTY_AUDIO_MUX_SOURCE, {}, 2, 2},
};

// Each table row becomes a test of its own with its own graph, so rows can use the same entity in
// any order.
class RoundTrips : public TopologyProperties, public testing::WithParamInterface<RoundTrip> {};

// Sets a value, then reads it with the same instance. The SET has to leave the size at the 4 bytes
// sent.
TEST_P(RoundTrips, SetThenGet) {
  const RoundTrip& c = GetParam();
  const Reply set = SetDword(c.entity, c.setSet, c.setId, c.instance, c.value);
  EXPECT_EQ(set.status, STATUS_SUCCESS);
  EXPECT_EQ(set.size, 4u);
  // The buffer starts as 0xABABABAB. A handler that wrote just the low byte of a switch would
  // answer 0xABABAB01 and fail the comparison with 1.
  const Reply get = ToNode(c.entity, c.getSet, c.getId, kGet, c.instance, 4, std::vector<UCHAR>(4, 0xAB));
  ASSERT_EQ(get.status, STATUS_SUCCESS);
  EXPECT_EQ(get.size, 4u);
  EXPECT_EQ(Dword(get.value, 0), c.readBack) << "the upper bytes of a one-byte value are cleared";
}

// The row's name becomes part of the test's name, so names must be unique within the table and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Nodes, RoundTrips, testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- requests refused --------------------------------------------------------------------------------

struct Refused {
  const char* name;
  Entity entity;
  GUID set;
  ULONG id;
  ULONG verb;
  // For the block properties this is the first index, the count and, on a SET, the values
  // themselves; such a SET has a value size of 0.
  std::vector<ULONG> instance;
  ULONG valueSize;
  // The exact status matters, because it tells which check refused the request: the port's lookup,
  // the size test or the handler.
  NTSTATUS status;
};

// Short values are one byte under the need: 15 for a GUID of 16, 11 for an info of 12. The DSP
// node has four parameters, so {3, 2} would end at 5. {0, 2, 0} announces two values and brings
// one. A count of 0x40000000 times 4 bytes is 0 in 32 bits, so a wrapped size would fit the 8-byte
// buffer. Index 0xFFFFFFFF plus 1 is 0, which would pass a plain check of the sum against the end.
// A GET of {0, 2} needs 8 + 2 * 4 = 16 bytes and gets 15.
const std::vector<Refused> kRefused = {
    {"SwitchWithoutChannel", eMute, KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, kGet, {}, 4, STATUS_INVALID_PARAMETER},
    {"SwitchShortValue", eMute, KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, kGet, {0}, 3, STATUS_INVALID_PARAMETER},
    {"LevelShortValue", eVolume, KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, kSet, {0}, 2,
     STATUS_INVALID_PARAMETER},
    {"LevelChannelOutOfRange", eVolume, KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, kGet, {7}, 4,
     STATUS_INVALID_PARAMETER},
    {"MultiplexerShortValue", eMux, KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUX_SOURCE, kGet, {}, 3, STATUS_INVALID_PARAMETER},
    {"NodeTypeShortValue", eDsp, PROPSETID_NodeType, kNodeTypeGuid, kGet, {}, 15, STATUS_INVALID_PARAMETER},
    {"PropertyTheNodeLacks", eBass, KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, kGet, {0}, 4, STATUS_NOT_FOUND},
    {"VerbTheItemLacks", eEndpointType, KSPROPSETID_Audio, kDevSpecific, kGet, {}, 4, STATUS_INVALID_DEVICE_REQUEST},
    {"DefaultGet", eSelector1, KSPROPSETID_Audio, kDevSpecific, kGet, {}, 4, STATUS_UNSUCCESSFUL},
    {"DefaultShortSet", eSelector1, KSPROPSETID_Audio, kDevSpecific, kSet, {}, 3, STATUS_INVALID_PARAMETER},
    {"DspShortValue", eDsp, KSPROPSETID_Audio, kDevSpecific, kSet, {}, 3, STATUS_INVALID_PARAMETER},
    {"DspInfoWithoutIndex", eDsp, PROPSETID_DspNode, kDspNodeInfo, kGet, {}, 12, STATUS_INVALID_PARAMETER},
    {"DspInfoShortValue", eDsp, PROPSETID_DspNode, kDspNodeInfo, kGet, {0}, 11, STATUS_INVALID_PARAMETER},
    {"DspNameShortValue", eDsp, PROPSETID_DspNode, kDspNodeName, kGet, {}, 15, STATUS_INVALID_PARAMETER},
    {"DspBlockPastTheEnd", eDsp, PROPSETID_DspNode, kDspNodeParameters, kSet, {3, 2, 0, 0}, 0, STATUS_INVALID_PARAMETER},
    {"DspBlockCountMismatch", eDsp, PROPSETID_DspNode, kDspNodeParameters, kSet, {0, 2, 0}, 0, STATUS_INVALID_PARAMETER},
    {"DspGetCountThatWraps", eDsp, PROPSETID_DspNode, kDspNodeParameters, kGet, {0, 0x40000000}, 8,
     STATUS_INVALID_PARAMETER},
    {"DspSetIndexThatWraps", eDsp, PROPSETID_DspNode, kDspNodeParameters, kSet, {0xFFFFFFFF, 1, 0}, 0,
     STATUS_INVALID_PARAMETER},
    {"DspGetBlockShortValue", eDsp, PROPSETID_DspNode, kDspNodeParameters, kGet, {0, 2}, 15, STATUS_INVALID_PARAMETER},
    {"Type20SetIndexThatWraps", eType20, PROPSETID_Type20Node, kType20SetValues, kSet, {0xFFFFFFFF, 1, 0}, 0,
     STATUS_INVALID_PARAMETER},
    {"Type20GetWithShortInstance", eType20, PROPSETID_Type20Node, kType20GetValues, kGet, {0}, 64,
     STATUS_INVALID_PARAMETER},
    {"Type20InfoWithoutIndex", eType20, PROPSETID_Type20Node, kType20Info, kGet, {}, 12, STATUS_INVALID_PARAMETER},
    {"EndpointCurrentBufferTooSmall", eEndpointType, PROPSETID_EndpointType, kEndpointTypeCurrent, kGet, {}, 3,
     STATUS_BUFFER_TOO_SMALL},
};

class RefusedRequests : public TopologyProperties, public testing::WithParamInterface<Refused> {};

// The call counts are taken before and after the request, so one that got through to the DSP or
// type-20 node would fail here even if the status were the expected one.
TEST_P(RefusedRequests, FailAndReachNoNodeOperation) {
  const Refused& c = GetParam();
  const int dspCalls = DspCalls();
  const int type20Calls = Type20Calls();
  // No value is given, so a SET in the table carries zero bytes of the stated size.
  EXPECT_EQ(ToNode(c.entity, c.set, c.id, c.verb, c.instance, c.valueSize).status, c.status);
  EXPECT_EQ(DspCalls(), dspCalls);
  EXPECT_EQ(Type20Calls(), type20Calls);
}

INSTANTIATE_TEST_SUITE_P(Nodes, RefusedRequests, testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// The port matches set, id and verb against a node's table before it calls a handler. Here each
// handler gets a property that does not belong to it, and it must refuse by its own checks without
// relying on the port.
TEST_F(TopologyProperties, HandlersCheckWhatThePortTablesAlreadyKeepApart) {
  struct Case {
    Entity entity;
    // Index into the property items of the node's automation table; it picks the handler that is
    // called.
    ULONG item;
    GUID set;
    ULONG id;
    ULONG verb;
    std::vector<ULONG> instance;
    NTSTATUS status;
  };
  // The first rows ask for a neighbour's property, such as a volume level from the bass node. Most
  // handlers answer STATUS_INVALID_PARAMETER, but the DEV_SPECIFIC handlers of the DSP, type-15
  // and type-19 nodes answer a GET under a foreign set with STATUS_UNSUCCESSFUL.
  const Case cases[] = {
      {eBass, 0, KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, kGet, {0}, STATUS_INVALID_PARAMETER},
      {eVolume, 0, KSPROPSETID_Audio, KSPROPERTY_AUDIO_BASS, kGet, {0}, STATUS_INVALID_PARAMETER},
      {eMute, 0, KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, kGet, {0}, STATUS_INVALID_PARAMETER},
      {eMux, 0, KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, kGet, {}, STATUS_INVALID_PARAMETER},
      {eEndpointType, 0, KSPROPSETID_Audio, kDevSpecific, kGet, {}, STATUS_INVALID_PARAMETER},
      {eEndpointType, 0, PROPSETID_NodeType, kDevSpecific, kSet, {}, STATUS_INVALID_PARAMETER},
      {eType20, 0, KSPROPSETID_Audio, kDevSpecific, kGet, {}, STATUS_INVALID_PARAMETER},
      {eDsp, 0, PROPSETID_NodeType, kDevSpecific, kGet, {}, STATUS_UNSUCCESSFUL},
      {eType15, 0, PROPSETID_NodeType, kDevSpecific, kGet, {}, STATUS_UNSUCCESSFUL},
      {eType19, 0, PROPSETID_NodeType, kDevSpecific, kGet, {}, STATUS_UNSUCCESSFUL},
      {eDsp, 1, PROPSETID_NodeType, 2, kGet, {}, STATUS_INVALID_PARAMETER},
  };
  // Every call gets 16 bytes of value, enough for a dword or a GUID, so a short buffer cannot be
  // the cause of a refusal.
  for (const Case& c : cases)
    EXPECT_EQ(CallHandler(c.entity, c.item, c.set, c.id, c.verb, c.instance, 16), c.status)
        << "entity " << c.entity << " id " << c.id;
  // The graph is new, so the count must still be 0 after all the rows.
  EXPECT_EQ(DspCalls(), 0);
}

TEST_F(TopologyProperties, NodeIdsOutOfRangeAndMalformedRequests) {
  // Node numbers start at 0, so the count itself is the first number out of range. Both ways in
  // are tried with it: a request through the port and a direct FindNode.
  const ULONG count = graph.Descriptor()->NodeCount;
  EXPECT_EQ(Send(NodeRequest(count, KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, kGet, {0}), 4).status,
            STATUS_INVALID_PARAMETER);
  IAudioEntity* entity = nullptr;
  EXPECT_EQ(graph.Miniport()->FindNode(count, &entity), STATUS_INVALID_PARAMETER);
  // The whole header is 32 bytes: 24 for KSPROPERTY, then the node id and a reserved field of 4
  // each. A request of 28 bytes is therefore shorter than a node request must be.
  std::vector<UCHAR> headerOnly = NodeRequest(0, KSPROPSETID_Audio, kDevSpecific, kGet);
  headerOnly.resize(sizeof(KSPROPERTY) + 4);  // the node id cut short
  EXPECT_EQ(Send(headerOnly, 4).status, STATUS_INVALID_PARAMETER);
  // GET and SET together are not a verb, so the request is refused before a property is looked up
  // for either.
  EXPECT_EQ(Send(NodeRequest(0, KSPROPSETID_Audio, kDevSpecific, kGet | kSet), 4).status, STATUS_INVALID_PARAMETER);
}

// A level set through the standard property raises no event; the same level set through the device
// control set raises one for the volume node.
TEST_F(TopologyProperties, OnlyThePrivateLevelSetAnnouncesTheChange) {
  SetDword(eVolume, KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, {0}, static_cast<ULONG>(kMinus6Db));
  SetDword(eBass, KSPROPSETID_Audio, KSPROPERTY_AUDIO_BASS, {0}, 0);
  EXPECT_TRUE(kportcls::GeneratedEvents(graph.port).empty());
  // Channel 0 already stands at -6 dB from the first SET, so the event depends on the property
  // used and not on a change of the value.
  SetDword(eVolume, PROPSETID_DeviceControl, kDeviceControlLevel, {0}, static_cast<ULONG>(kMinus6Db));
  const auto events = kportcls::GeneratedEvents(graph.port);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].nodeId, nodeOf[eVolume]);
}

// Input 0 does not exist, so a SET of 0 is refused. The GET then gives 1, the input that a new
// graph starts with.
TEST_F(TopologyProperties, MultiplexerInputsCountFromOne) {
  EXPECT_EQ(SetDword(eMux, KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUX_SOURCE, {}, 0).status, STATUS_INVALID_PARAMETER);
  const Reply get = ToNode(eMux, KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUX_SOURCE, kGet, {}, 4);
  EXPECT_EQ(Dword(get.value, 0), 1u) << "the refused SET changed nothing";
}

// Each private node answers the node type property with a GUID. The type-18 switch and the type-19
// node give the same one, so the GUID alone does not tell those two apart.
TEST_F(TopologyProperties, PrivateNodeTypeGuids) {
  const std::pair<Entity, GUID> cases[] = {
      {ePrivateLevel, kNodeNamePrivateLevel}, {eEndpointType, kNodeNameEndpointType}, {eType15, kNodeNamePrivate15},
      {eType17, kNodeNamePrivate17},          {eSwitch18, kNodeNamePrivateSwitch},     {eType19, kNodeNamePrivateSwitch},
      {eType20, PROPSETID_Type20Node},         {eSwitch22, kNodeNamePrivateSwitch22},   {eDsp, PROPSETID_DspNode}};
  for (const auto& [entity, guid] : cases) {
    // The buffer is 4 bytes larger than a GUID, so the size of 16 below must come from the handler
    // and cannot be left over from the request.
    const Reply reply = ToNode(entity, PROPSETID_NodeType, kNodeTypeGuid, kGet, {}, 20);
    ASSERT_EQ(reply.status, STATUS_SUCCESS) << "entity " << entity;
    EXPECT_EQ(reply.size, 16u);
    GUID answered;
    std::memcpy(&answered, reply.value.data(), sizeof(answered));
    EXPECT_EQ(answered, guid) << "entity " << entity;
  }
}

// ---- basic support ---------------------------------------------------------------------------------

struct SupportCase {
  const char* name;
  Entity entity;
  GUID set;
  ULONG id;
  // Size of the whole reply. The description takes 40 bytes and the members header 16. Two
  // channels add two stepped ranges of 16 each, giving 88; a reply with 24 bytes of named data
  // comes to 80; a plain minimum and maximum add 8, giving 64.
  ULONG fullSize;
  // Verbs the property announces, as flag bits: 0x200 is basic support, 2 is SET and 1 is GET, so
  // 0x203 is all three and 0x202 leaves out GET.
  ULONG access;
  ULONG variantType;
  // MembersListCount in a reply that has room for the description alone. The standard properties
  // already say 1 there, while the private ones say 0 until the members are really in the reply.
  ULONG membersShort;
  ULONG membersFull;
};

// The type-18 switch has no row because its full reply is just 40 bytes. One byte less would give
// the flags, where the test below expects the description.
const std::vector<SupportCase> kSupportCases = {
    {"MuteTwoChannels", eMute, KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, 88, 0x203, VT_BOOL, 1, 1},
    {"VolumeTwoChannels", eVolume, KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, 88, 0x203, VT_I4, 1, 1},
    {"Treble", eTreble, KSPROPSETID_Audio, KSPROPERTY_AUDIO_TREBLE, 88, 0x203, VT_I4, 1, 1},
    {"PrivateLevel", ePrivateLevel, KSPROPSETID_Audio, kDevSpecific, 92, 0x203, VT_I4, 0, 1},
    {"EndpointType", eEndpointType, KSPROPSETID_Audio, kDevSpecific, 80, 0x202, VT_I4, 0, 1},
    {"Dsp", eDsp, KSPROPSETID_Audio, kDevSpecific, 80, 0x202, VT_BOOL, 0, 1},
    {"Type15", eType15, KSPROPSETID_Audio, kDevSpecific, 80, 0x202, VT_BOOL, 0, 1},
    {"Type19", eType19, KSPROPSETID_Audio, kDevSpecific, 80, 0x202, VT_BOOL, 0, 1},
    {"Type20", eType20, KSPROPSETID_Audio, kDevSpecific, 80, 0x202, VT_I4, 0, 1},
    {"Type17", eType17, KSPROPSETID_Audio, kDevSpecific, 64, 0x203, VT_UI4, 0, 1},
    {"DefaultOfASingleInputSelector", eSelector1, KSPROPSETID_Audio, kDevSpecific, 64, 0x202, VT_UI4, 0, 1},
};

class BasicSupport : public TopologyProperties, public testing::WithParamInterface<SupportCase> {};

// The answer depends on the buffer: under 4 bytes nothing fits, from 4 the access flags, from 40
// the description, and from the full size the description with its members. The sizes asked for
// lie at or near the edges of these tiers.
TEST_P(BasicSupport, ThreeTiers) {
  const SupportCase& c = GetParam();
  // Basic support is asked without a channel, even on nodes whose GET requires one.
  auto ask = [&](ULONG size) { return ToNode(c.entity, c.set, c.id, kSupport, {}, size); };
  // Too small for the flags, yet the reply still tells the client how large a buffer to bring.
  const Reply tooSmall = ask(3);
  EXPECT_EQ(tooSmall.status, STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(tooSmall.size, c.fullSize);
  // One byte short of a description, so the reply falls back to 4 bytes of flags.
  const Reply flags = ask(39);
  ASSERT_EQ(flags.status, STATUS_SUCCESS);
  EXPECT_EQ(flags.size, 4u);
  EXPECT_EQ(Dword(flags.value, 0), c.access);
  // One byte short of the full reply. The description comes alone, but its DescriptionSize still
  // names the full size, so the client can ask again.
  const Reply description = ask(c.fullSize - 1);
  ASSERT_EQ(description.status, STATUS_SUCCESS);
  EXPECT_EQ(description.size, 40u);
  KSPROPERTY_DESCRIPTION d;
  std::memcpy(&d, description.value.data(), sizeof(d));
  EXPECT_EQ(d.AccessFlags, c.access);
  EXPECT_EQ(d.DescriptionSize, c.fullSize);
  EXPECT_EQ(d.PropTypeSet.Set, KSPROPTYPESETID_General);
  EXPECT_EQ(d.PropTypeSet.Id, c.variantType);
  EXPECT_EQ(d.MembersListCount, c.membersShort);
  // With 8 bytes to spare the size has to come back lowered to what was written.
  const Reply full = ask(c.fullSize + 8);
  ASSERT_EQ(full.status, STATUS_SUCCESS);
  EXPECT_EQ(full.size, c.fullSize);
  std::memcpy(&d, full.value.data(), sizeof(d));
  EXPECT_EQ(d.MembersListCount, c.membersFull);
}

INSTANTIATE_TEST_SUITE_P(Replies, BasicSupport, testing::ValuesIn(kSupportCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks the data behind the description. Positions are in dwords, so 10 is byte 40, the first
// after the description, and 14 is byte 56, the first after the members header.
TEST_F(TopologyProperties, FullRepliesCarryTheRanges) {
  const Reply mute = ToNode(eMute, KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, kSupport, {}, 88);
  // The first four dwords are the members header: stepped ranges, 16 bytes each, two of them, and
  // the flag for one range per channel. Each range is then step 1, reserved 0, minimum 0 and
  // maximum 1.
  const std::vector<ULONG> muteTail = {KSPROPERTY_MEMBER_STEPPEDRANGES, 16, 2, 2, 1, 0, 0, 1, 1, 0, 0, 1};
  for (size_t i = 0; i < muteTail.size(); ++i) EXPECT_EQ(Dword(mute.value, 10 + i), muteTail[i]) << i;
  const Reply volume = ToNode(eVolume, KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, kSupport, {}, 88);
  // In a stepped range the step comes first, then a reserved dword, so the minimum is at 16 and
  // the maximum at 17.
  EXPECT_EQ(Dword(volume.value, 14), static_cast<ULONG>(kGraphLevelStep));
  EXPECT_EQ(static_cast<LONG>(Dword(volume.value, 16)), kGraphLevelMinimum);
  EXPECT_EQ(static_cast<LONG>(Dword(volume.value, 17)), kGraphLevelMaximum);
  const Reply dsp = ToNode(eDsp, KSPROPSETID_Audio, kDevSpecific, kSupport, {}, 80);
  GUID named;
  // The private replies put a dword at byte 56 and their GUID right behind it at byte 60. For the
  // DSP node that dword is 24.
  std::memcpy(&named, dsp.value.data() + 60, sizeof(named));
  EXPECT_EQ(Dword(dsp.value, 14), 24u);
  EXPECT_EQ(named, PROPSETID_DspNode);
  const Reply level = ToNode(ePrivateLevel, KSPROPSETID_Audio, kDevSpecific, kSupport, {}, 92);
  std::memcpy(&named, level.value.data() + 60, sizeof(named));
  EXPECT_EQ(named, kNodeNamePrivateLevel);
  // The GUID ends at byte 76, and the range of the level follows it, with the maximum at byte 80,
  // dword 20.
  EXPECT_EQ(static_cast<LONG>(Dword(level.value, 20)), kGraphLevelMaximum);
  const Reply range17 = ToNode(eType17, KSPROPSETID_Audio, kDevSpecific, kSupport, {}, 64);
  EXPECT_EQ(Dword(range17.value, 14), 1u) << "minimum";
  EXPECT_EQ(Dword(range17.value, 15), 9u) << "maximum";
  // The whole answer of this switch is the description: 40 is both the size returned and the
  // DescriptionSize in dword 1, so no members follow.
  const Reply private18 = ToNode(eSwitch18, KSPROPSETID_Audio, kDevSpecific, kSupport, {}, 40);
  EXPECT_EQ(private18.size, 40u);
  EXPECT_EQ(Dword(private18.value, 1), 40u);
}

// ---- the private blocks ------------------------------------------------------------------------------

TEST_F(TopologyProperties, DspParametersAndInformation) {
  // Start at index 1 and write two values, which sit in the instance behind the index and the
  // count. Parameters 0 and 3 must stay as they were.
  const Reply set = ToNode(eDsp, PROPSETID_DspNode, kDspNodeParameters, kSet, {1, 2, 0x11, 0x22}, 0);
  EXPECT_EQ(set.status, STATUS_SUCCESS);
  // Four values from index 0 need 8 + 4 * 4 = 24 bytes.
  const Reply block = ToNode(eDsp, PROPSETID_DspNode, kDspNodeParameters, kGet, {0, 4}, 24);
  ASSERT_EQ(block.status, STATUS_SUCCESS);
  EXPECT_EQ(block.size, 24u);
  // The block opens with its own size and count, then the four values; the zeros at both ends show
  // that the SET touched its two parameters and no others.
  const std::vector<ULONG> expected = {24, 4, 0, 0x11, 0x22, 0};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Dword(block.value, i), expected[i]) << i;
  const Reply count = ToNode(eDsp, PROPSETID_DspNode, kDspNodeCount, kGet, {}, 4);
  EXPECT_EQ(Dword(count.value, 0), 4u);
  const Reply info = ToNode(eDsp, PROPSETID_DspNode, kDspNodeInfo, kGet, {3}, 12);
  EXPECT_EQ(info.size, 12u);
  EXPECT_EQ(Dword(info.value, 0), 3u);
  const Reply name = ToNode(eDsp, PROPSETID_DspNode, kDspNodeName, kGet, {}, 16);
  // The expected name has the entity id added to Data1, so an answer meant for another DSP entity
  // would not match.
  GUID expectedName = kGraphDspName;
  expectedName.Data1 += eDsp;
  GUID answered;
  std::memcpy(&answered, name.value.data(), sizeof(answered));
  EXPECT_EQ(answered, expectedName);
}

TEST_F(TopologyProperties, Type20Values) {
  // Writes 7 and 8 to indexes 2 and 3, the last two of four values.
  EXPECT_EQ(ToNode(eType20, PROPSETID_Type20Node, kType20SetValues, kSet, {2, 2, 7, 8}, 0).status, STATUS_SUCCESS);
  // Reads three values from index 1 and needs 8 + 3 * 4 = 20 bytes. The range overlaps the SET, so
  // the first value is the untouched 0 and then come 7 and 8.
  const Reply block = ToNode(eType20, PROPSETID_Type20Node, kType20GetValues, kGet, {1, 3}, 20);
  ASSERT_EQ(block.status, STATUS_SUCCESS);
  const std::vector<ULONG> expected = {20, 3, 0, 7, 8};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Dword(block.value, i), expected[i]) << i;
  EXPECT_EQ(Dword(ToNode(eType20, PROPSETID_Type20Node, kType20Count, kGet, {}, 4).value, 0), 4u);
  EXPECT_EQ(Dword(ToNode(eType20, PROPSETID_Type20Node, kType20Info, kGet, {2}, 12).value, 1), 2u);
  EXPECT_EQ(ToNode(eType20, PROPSETID_Type20Node, kType20Name, kGet, {}, 16).size, 16u);
  // The DEV_SPECIFIC SET succeeds for this node, but the value kept by the node behind it stays 0.
  const Reply accepted = SetDword(eType20, KSPROPSETID_Audio, kDevSpecific, {}, 9);
  EXPECT_EQ(accepted.status, STATUS_SUCCESS);
  EXPECT_EQ(graph.Node<CPrivateTypeNode>(eType20)->value, 0u) << "a DEV_SPECIFIC SET changes nothing";
}

// A list query with no buffer gets STATUS_BUFFER_OVERFLOW and the size needed, while a buffer that
// is there but too short gets STATUS_BUFFER_TOO_SMALL. The 16 bytes are the size, the count and
// two endpoint types of a dword each.
TEST_F(TopologyProperties, EndpointTypeListSizes) {
  auto list = [&](ULONG size) { return ToNode(eEndpointType, PROPSETID_EndpointType, kEndpointTypeList, kGet, {}, size); };
  const Reply query = list(0);
  EXPECT_EQ(query.status, STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(query.size, 16u);
  EXPECT_EQ(list(15).status, STATUS_BUFFER_TOO_SMALL);
  const Reply reply = list(16);
  ASSERT_EQ(reply.status, STATUS_SUCCESS);
  const std::vector<ULONG> expected = {16, 2, kEndpointSpeaker, kEndpointHeadphone};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Dword(reply.value, i), expected[i]) << i;
  // The current type follows the same rule for an empty buffer, with 4 bytes as the size needed.
  const Reply current = ToNode(eEndpointType, PROPSETID_EndpointType, kEndpointTypeCurrent, kGet, {}, 0);
  EXPECT_EQ(current.status, STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(current.size, 4u);
}

// ---- the filter's own properties -------------------------------------------------------------------

TEST_F(TopologyProperties, JackDescriptionsAtTheBoundarySizes) {
  auto jacks = [&](const GUID& set, ULONG id, ULONG pin, ULONG size) { return Send(PinRequest(set, id, kGet, pin), size); };
  struct Case {
    GUID set;
    ULONG id;
    ULONG required;
  };
  // Each reply has an 8-byte header, then one record per jack. The microphone pin has two jacks,
  // so the first two properties need 8 + 2 * 28 = 64 bytes and the last 8 + 2 * 8 = 24.
  const Case cases[] = {{KSPROPSETID_Jack, KSPROPERTY_JACK_DESCRIPTION, 8 + 2 * 28},
                        {PROPSETID_DeviceControl, kDeviceControlJacks, 8 + 2 * 28},
                        {KSPROPSETID_Jack, KSPROPERTY_JACK_DESCRIPTION2, 8 + 2 * 8}};
  // Each property is asked with no buffer, with one byte too few and with the exact size, so an
  // error of one byte in either direction fails.
  for (const Case& c : cases) {
    const Reply query = jacks(c.set, c.id, pMic, 0);
    EXPECT_EQ(query.status, STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(query.size, c.required);
    EXPECT_EQ(jacks(c.set, c.id, pMic, c.required - 1).status, STATUS_BUFFER_TOO_SMALL);
    const Reply reply = jacks(c.set, c.id, pMic, c.required);
    ASSERT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(reply.size, c.required);
    EXPECT_EQ(Dword(reply.value, 0), c.required);
    EXPECT_EQ(Dword(reply.value, 1), 2u);
    // A pin without jacks and a pin number past the last one are both refused, with the same
    // status.
    EXPECT_EQ(jacks(c.set, c.id, pStream, 64).status, STATUS_INVALID_DEVICE_REQUEST) << "no jacks";
    EXPECT_EQ(jacks(c.set, c.id, pSpeaker + 1, 64).status, STATUS_INVALID_DEVICE_REQUEST) << "no such pin";
  }
  const Reply one = jacks(KSPROPSETID_Jack, KSPROPERTY_JACK_DESCRIPTION, pMic, 64);
  // The first jack's seven dwords, read from dword 2 because the header takes two: channel
  // mapping, colour, connection type, the two locations, port connection and the connected flag.
  const std::vector<ULONG> first = {3, 0xFF0000, 1, 2, 0, 1, 1};
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(Dword(one.value, 2 + i), first[i]) << i;
  // Two header dwords, seven of the first jack, then field 6 of the second, its connected flag.
  EXPECT_EQ(Dword(one.value, 2 + 7 + 6), 0u) << "the second jack is not connected";
  // Each record here is two dwords, state and capabilities, so the capabilities of the two jacks
  // lie at dwords 3 and 5.
  const Reply two = jacks(KSPROPSETID_Jack, KSPROPERTY_JACK_DESCRIPTION2, pMic, 24);
  EXPECT_EQ(Dword(two.value, 3), JACKDESC2_PRESENCE_DETECT_CAPABILITY);
  EXPECT_EQ(Dword(two.value, 5), 0u) << "flag bit 0: no presence detection";
}

TEST_F(TopologyProperties, FilterPropertiesSupportVersionAndPinRecord) {
  // Unlike the node properties, the filter's answer to a buffer under 4 bytes gives no size to ask
  // for.
  const Reply support = Send(PinRequest(KSPROPSETID_Jack, KSPROPERTY_JACK_DESCRIPTION, kSupport, pMic), 3);
  EXPECT_EQ(support.status, STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(support.size, 0u);
  const Reply description = Send(PinRequest(PROPSETID_PinRecord, kPinRecordId, kSupport, pMic), 40);
  EXPECT_EQ(description.size, 40u);
  // 0x201 is basic support plus GET, so the pin record cannot be set.
  EXPECT_EQ(Dword(description.value, 0), 0x201u);
  EXPECT_EQ(Dword(description.value, 1), 40u);

  // The pin record follows the rule of the other variable replies: no buffer gives the size of 32,
  // 31 bytes are too few and 32 are enough.
  const Reply record = Send(PinRequest(PROPSETID_PinRecord, kPinRecordId, kGet, pSpeaker), 0);
  EXPECT_EQ(record.status, STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(record.size, 32u);
  EXPECT_EQ(Send(PinRequest(PROPSETID_PinRecord, kPinRecordId, kGet, pSpeaker), 31).status, STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(Send(PinRequest(PROPSETID_PinRecord, kPinRecordId, kGet, pSpeaker), 32).size, 32u);

  const Reply version = Send(PinRequest(PROPSETID_DeviceControl, kDeviceControlVersion, kGet, 0), 4);
  EXPECT_EQ(Dword(version.value, 0), kInterfaceVersion);
  // A plain KSPROPERTY ends before the pin number. The handler cannot tell which pin is meant, and
  // it refuses although the buffer is large enough.
  KSPROPERTY bare{KSPROPSETID_Jack, KSPROPERTY_JACK_DESCRIPTION, kGet};
  EXPECT_EQ(Send(Bytes(&bare, sizeof(bare)), 64).status, STATUS_INVALID_DEVICE_REQUEST) << "no pin in the instance";
}

}  // namespace
