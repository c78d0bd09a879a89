// The automation tables of the topology filter and of its nodes, by node type.

#include "TopologyReplies.h"
#include "ks/PrivateNodes.h"

namespace {

using namespace topology;

constexpr ULONG kGet = PCPROPERTY_ITEM_FLAG_GET;
constexpr ULONG kSet = PCPROPERTY_ITEM_FLAG_SET;
constexpr ULONG kSupport = PCPROPERTY_ITEM_FLAG_BASICSUPPORT;
constexpr ULONG kGetSetSupport = kGet | kSet | kSupport;

// The one event item shared by the tables built with events set to true. Its handler puts the
// client's entry on the port's event list.
const PCEVENT_ITEM kControlChange[] = {{&KSEVENTSETID_AudioControlChange, KSEVENT_CONTROL_CHANGE,
                                        PCEVENT_ITEM_FLAG_ENABLE | PCEVENT_ITEM_FLAG_BASICSUPPORT,
                                        CTopologyMiniport::EventHandler}};

// Takes the item count from the array type, so adding an item to a list needs no other change. The
// table keeps just a pointer to the items, so they must have static storage, as the arrays below
// do.
template <ULONG N>
constexpr PCAUTOMATION_TABLE Table(const PCPROPERTY_ITEM (&items)[N], bool events) {
  // The 0, 0, nullptr group is the method part, which stays empty. Without events the event count
  // is 0 and the list is null.
  return PCAUTOMATION_TABLE{sizeof(PCPROPERTY_ITEM), N,       items,          0, 0, nullptr,
                            sizeof(PCEVENT_ITEM),    events ? 1u : 0u, events ? kControlChange : nullptr};
}

// The jack description is reachable through a private and a standard property set, both served by
// the same handler. The version item has no basic support flag.
const PCPROPERTY_ITEM kFilterItems[] = {
    {&PROPSETID_DeviceControl, kDeviceControlVersion, kGet, PropertyHandlerVersion},
    {&PROPSETID_DeviceControl, kDeviceControlJacks, kGet | kSupport, PropertyHandlerJackDescription},
    {&PROPSETID_PinRecord, kPinRecordId, kGet | kSupport, PropertyHandlerPinRecord},
    {&KSPROPSETID_Jack, KSPROPERTY_JACK_DESCRIPTION, kGet | kSupport, PropertyHandlerJackDescription},
    {&KSPROPSETID_Jack, KSPROPERTY_JACK_DESCRIPTION2, kGet | kSupport, PropertyHandlerJackDescription2},
};
// Mute, AGC and loudness share one handler, which gets the node and the property item with the
// request.
const PCPROPERTY_ITEM kMuteItems[] = {{&KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, kGetSetSupport, PropertyHandlerSwitch}};
const PCPROPERTY_ITEM kAgcItems[] = {{&KSPROPSETID_Audio, KSPROPERTY_AUDIO_AGC, kGetSetSupport, PropertyHandlerSwitch}};
const PCPROPERTY_ITEM kLoudnessItems[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_LOUDNESS, kGetSetSupport, PropertyHandlerSwitch}};
// Level nodes offer the standard property for reading and writing, and a private one that can only
// be set; both end in PropertyHandlerLevel. Bass, mid and treble follow the same pattern.
const PCPROPERTY_ITEM kVolumeItems[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, kGetSetSupport, PropertyHandlerLevel},
    {&PROPSETID_DeviceControl, kDeviceControlLevel, kSet, PropertyHandlerLevel}};
const PCPROPERTY_ITEM kBassItems[] = {{&KSPROPSETID_Audio, KSPROPERTY_AUDIO_BASS, kGetSetSupport, PropertyHandlerLevel},
                                      {&PROPSETID_DeviceControl, kDeviceControlLevel, kSet, PropertyHandlerLevel}};
const PCPROPERTY_ITEM kMidItems[] = {{&KSPROPSETID_Audio, KSPROPERTY_AUDIO_MID, kGetSetSupport, PropertyHandlerLevel},
                                     {&PROPSETID_DeviceControl, kDeviceControlLevel, kSet, PropertyHandlerLevel}};
const PCPROPERTY_ITEM kTrebleItems[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_TREBLE, kGetSetSupport, PropertyHandlerLevel},
    {&PROPSETID_DeviceControl, kDeviceControlLevel, kSet, PropertyHandlerLevel}};
// Without the basic support flag, unlike the switch and level items.
const PCPROPERTY_ITEM kMuxItems[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUX_SOURCE, kGet | kSet, PropertyHandlerMux}};
// For a selector with too few inputs to count as a mux; see TopologyNodeAutomationTable.
const PCPROPERTY_ITEM kDevSpecificItems[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_DEV_SPECIFIC, kGetSetSupport, PropertyHandlerPrivate}};
const PCPROPERTY_ITEM kPrivateItems[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_DEV_SPECIFIC, kGetSetSupport, PropertyHandlerPrivate},
    {&PROPSETID_NodeType, kNodeTypeGuid, kGet, PropertyHandlerNodeType}};
// The DEV_SPECIFIC property can be set but not read on this node; reading goes through the two
// endpoint type items.
const PCPROPERTY_ITEM kEndpointTypeItems[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_DEV_SPECIFIC, kSet | kSupport, PropertyHandlerPrivate},
    {&PROPSETID_NodeType, kNodeTypeGuid, kGet, PropertyHandlerNodeType},
    {&PROPSETID_EndpointType, kEndpointTypeList, kGet, PropertyHandlerPrivate},
    {&PROPSETID_EndpointType, kEndpointTypeCurrent, kGet, PropertyHandlerPrivate}};
// Values are read and written under two property ids here, while the DSP list below uses a single
// id with both flags.
const PCPROPERTY_ITEM kType20Items[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_DEV_SPECIFIC, kSet | kSupport, PropertyHandlerPrivate},
    {&PROPSETID_NodeType, kNodeTypeGuid, kGet, PropertyHandlerNodeType},
    {&PROPSETID_Type20Node, kType20Name, kGet, PropertyHandlerPrivate},
    {&PROPSETID_Type20Node, kType20Count, kGet, PropertyHandlerPrivate},
    {&PROPSETID_Type20Node, kType20GetValues, kGet, PropertyHandlerPrivate},
    {&PROPSETID_Type20Node, kType20Info, kGet, PropertyHandlerPrivate},
    {&PROPSETID_Type20Node, kType20SetValues, kSet, PropertyHandlerPrivate}};
const PCPROPERTY_ITEM kDspItems[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_DEV_SPECIFIC, kGetSetSupport, PropertyHandlerPrivate},
    {&PROPSETID_NodeType, kNodeTypeGuid, kGet, PropertyHandlerNodeType},
    {&PROPSETID_DspNode, kDspNodeName, kGet, PropertyHandlerPrivate},
    {&PROPSETID_DspNode, kDspNodeCount, kGet, PropertyHandlerPrivate},
    {&PROPSETID_DspNode, kDspNodeInfo, kGet, PropertyHandlerPrivate},
    {&PROPSETID_DspNode, kDspNodeParameters, kGet | kSet, PropertyHandlerPrivate}};

// The filter itself gets no events: EventHandler refuses a request whose node index is not below
// the node count, and a request to the filter carries PCFILTER_NODE.
const PCAUTOMATION_TABLE kFilterTable = Table(kFilterItems, false);
const PCAUTOMATION_TABLE kMuteTable = Table(kMuteItems, true);
const PCAUTOMATION_TABLE kAgcTable = Table(kAgcItems, true);
const PCAUTOMATION_TABLE kLoudnessTable = Table(kLoudnessItems, true);
const PCAUTOMATION_TABLE kVolumeTable = Table(kVolumeItems, true);
const PCAUTOMATION_TABLE kBassTable = Table(kBassItems, true);
const PCAUTOMATION_TABLE kMidTable = Table(kMidItems, true);
const PCAUTOMATION_TABLE kTrebleTable = Table(kTrebleItems, true);
// Mux, selector and type 20 nodes carry no event item, so a client cannot enable control-change
// events on them.
const PCAUTOMATION_TABLE kMuxTable = Table(kMuxItems, false);
const PCAUTOMATION_TABLE kSelectorTable = Table(kDevSpecificItems, false);
const PCAUTOMATION_TABLE kPrivateTable = Table(kPrivateItems, true);
const PCAUTOMATION_TABLE kEndpointTypeTable = Table(kEndpointTypeItems, true);
const PCAUTOMATION_TABLE kType20Table = Table(kType20Items, false);
const PCAUTOMATION_TABLE kDspTable = Table(kDspItems, true);

}  // namespace

const PCAUTOMATION_TABLE* TopologyFilterAutomationTable() { return &kFilterTable; }

// Chooses the table for FillNode. A null result means a node without properties and events, which
// is valid for the sum node. An unknown type also gives null here, but FillNode then rejects it
// through LookupNodeKind, so a new node type needs an entry in both places.
const PCAUTOMATION_TABLE* TopologyNodeAutomationTable(ULONG nodeType, ULONG inputCount) {
  switch (nodeType) {
    case kNodeMute: return &kMuteTable;
    case kNodeVolume:
    case kNodeVolume16: return &kVolumeTable;
    // FillNode applies the same threshold to choose the node type. The two must agree, or a node
    // published as a mux would lack the mux property.
    case kNodeSelector: return inputCount >= kSelectorMuxInputs ? &kMuxTable : &kSelectorTable;
    case kNodeAgc: return &kAgcTable;
    case kNodeLoudness: return &kLoudnessTable;
    // Six type codes share this table. LookupNodeKind gives them KSNODETYPE_DEV_SPECIFIC as type
    // and a name GUID, with codes 18 and 19 sharing one name.
    case kNodePrivateLevel:
    case kNodePrivate15:
    case kNodePrivate17:
    case kNodePrivateSwitch18:
    case kNodePrivate19:
    case kNodePrivateSwitch22: return &kPrivateTable;
    case kNodeBass: return &kBassTable;
    case kNodeMid: return &kMidTable;
    case kNodeTreble: return &kTrebleTable;
    case kNodeEndpointType: return &kEndpointTypeTable;
    case kNodePrivate20: return &kType20Table;
    case kNodeDsp: return &kDspTable;
    default: return nullptr;  // the sum node has none
  }
}
