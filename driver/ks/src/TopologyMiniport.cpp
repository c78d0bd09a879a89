// The topology miniport: creation, Init, the pins and nodes of its filter descriptor, the subdevice
// information, power, and the control-change events. The connections are in TopologyConnections.cpp.

#include "ks/TopologyMiniport.h"

#include <cstring>

#include "core/Settings.h"
#include "ks/FilterRanges.h"
#include "ks/PoolArrays.h"
#include "ks/PrivateNodes.h"

namespace {

constexpr ULONG kEndpointTypeLimit = kEndpointFrontHeadphone;  // higher endpoint types have no pin
constexpr ULONG kPinNameValueChars = 32;

// The filter descriptor points straight at this array, so it needs static storage.
const GUID kTopologyCategories[] = {KSCATEGORY_AUDIO, KSCATEGORY_TOPOLOGY, kPrivateEnumerationClass};

inline constexpr GUID kCdCategory = KSNODETYPE_CD_PLAYER;
inline constexpr GUID kSpdifOutDefaultName = MakeKsGuid(0x12C15946, 0xBA58, 0x42C1, 0x9F118341E2198622);
inline constexpr GUID kSpdifInDefaultName = MakeKsGuid(0x017D895C, 0x7AE7, 0x4F4D, 0xB78CCD1FFC0CE776);
inline constexpr GUID kHdmiName = MakeKsGuid(0x387BFC03, 0xE7EF, 0x4901, 0x86E035B7C32B00EF);
inline constexpr GUID kDisplayPortName = MakeKsGuid(0x21FBB329, 0x1A4A, 0x48DA, 0xA0762318A3C59B26);
inline constexpr GUID kAuxName = MakeKsGuid(0x5F4BB488, 0xA646, 0x408A, 0x92658647F9C374D4);
inline constexpr GUID kStereoMixName = MakeKsGuid(0x8C5716E6, 0xC984, 0x492E, 0xA2FB1385F2D0F3C9);

// Pin category and fixed name per endpoint type; the SPDIF and line names come from the settings,
// and Aux and StereoMix differ before Vista.
struct PinKind {
  const GUID* category;
  const GUID* name;
};
// Indexed by endpoint type, so the order must match the endpoint constants. FillPin checks the
// range before it looks here.
const PinKind kPinKinds[kEndpointTypeLimit + 1] = {
    {&KSCATEGORY_AUDIO, nullptr},                    // 0 stream
    {&KSNODETYPE_SPEAKER, nullptr},                  // 1 SPK
    {&KSNODETYPE_HEADPHONES, nullptr},               // 2 HP
    {&KSNODETYPE_SPDIF_INTERFACE, nullptr},          // 3 SPDIF (names from the settings)
    {&KSNODETYPE_HDMI_INTERFACE, &kHdmiName},        // 4 HDMI
    {&KSNODETYPE_DISPLAYPORT_INTERFACE, &kDisplayPortName},
    {&KSNODETYPE_LINE_CONNECTOR, nullptr},           // 6 Line (input name from the settings)
    {&KSNODETYPE_MICROPHONE, nullptr},               // 7 Mic
    {&KSNODETYPE_ANALOG_CONNECTOR, &kAuxName},       // 8 Aux (name from Vista on)
    {&kCdCategory, nullptr},                         // 9 CD
    {&KSNODETYPE_VCR_AUDIO, nullptr},                // 10 Video
    {&KSNODETYPE_DESKTOP_MICROPHONE, nullptr},       // 11 FMic
    {&KSNODETYPE_PHONE_LINE, nullptr},               // 12 Telephone
    {&KSNODETYPE_HANDSET, nullptr},                  // 13 HandSet
    {&KSNODETYPE_HEADSET, nullptr},                  // 14 HeadSet
    {&KSNODETYPE_SPEAKERPHONE, nullptr},             // 15 Speakerphone
    {&KSNODETYPE_ANALOG_CONNECTOR, &kStereoMixName}, // 16 StereoMix (before Vista: its own category, no name)
    {&KSNODETYPE_HEADPHONES, nullptr},               // 17 FHP
};

// Asks the running system, so one binary serves both sides of the version split.
bool IsVista() { return RtlIsNtDdiVersionAvailable(NTDDI_VISTA) != FALSE; }

// Node type and fixed name per node type code; DSP nodes name themselves, selectors depend on inputs.
struct NodeKind {
  const GUID* type;
  const GUID* name;
};
// Returns false and leaves kind untouched for codes without an entry. Selector and DSP nodes have
// none because FillNode handles them before it gets here.
bool LookupNodeKind(ULONG code, NodeKind* kind) {
  switch (code) {
    case kNodeMute: *kind = {&KSNODETYPE_MUTE, nullptr}; return true;
    case kNodeVolume: *kind = {&KSNODETYPE_VOLUME, nullptr}; return true;
    case kNodeSum: *kind = {&KSNODETYPE_SUM, nullptr}; return true;
    case kNodeAgc: *kind = {&KSNODETYPE_AGC, nullptr}; return true;
    case kNodeLoudness: *kind = {&KSNODETYPE_LOUDNESS, nullptr}; return true;
    case kNodePrivateLevel: *kind = {&KSNODETYPE_DEV_SPECIFIC, &kNodeNamePrivateLevel}; return true;
    // The three tone controls share one node type; the name GUID is what tells them apart.
    case kNodeBass: *kind = {&KSNODETYPE_TONE, &KSAUDFNAME_BASS}; return true;
    case kNodeMid: *kind = {&KSNODETYPE_TONE, &KSAUDFNAME_MIDRANGE}; return true;
    case kNodeTreble: *kind = {&KSNODETYPE_TONE, &KSAUDFNAME_TREBLE}; return true;
    case kNodeEndpointType: *kind = {&KSNODETYPE_DEV_SPECIFIC, &kNodeNameEndpointType}; return true;
    case kNodePrivate15: *kind = {&KSNODETYPE_DEV_SPECIFIC, &kNodeNamePrivate15}; return true;
    case kNodeVolume16: *kind = {&KSNODETYPE_VOLUME, &kNodeNameVolume16}; return true;
    case kNodePrivate17: *kind = {&KSNODETYPE_DEV_SPECIFIC, &kNodeNamePrivate17}; return true;
    case kNodePrivateSwitch18:
    case kNodePrivate19: *kind = {&KSNODETYPE_DEV_SPECIFIC, &kNodeNamePrivateSwitch}; return true;
    case kNodePrivate20: *kind = {&KSNODETYPE_DEV_SPECIFIC, &PROPSETID_Type20Node}; return true;
    case kNodePrivateSwitch22: *kind = {&KSNODETYPE_DEV_SPECIFIC, &kNodeNamePrivateSwitch22}; return true;
    default: return false;
  }
}

// Descriptor parts: none for a count of 0.
template <typename T>
T* AllocateZeroed(ULONG count) {
  // Null can mean an empty request or a failed allocation, which is why callers test the count
  // together with the pointer.
  return count != 0 ? AllocateArray<T>(PagedPool, count, CTopologyMiniport::kPoolTag) : nullptr;
}

template <typename T>
void FreeBlock(T*& block) {
  FreeArray(block, CTopologyMiniport::kPoolTag);
}

bool IsTerminalType(ULONG type) { return type == kNodeInputTerminal || type == kNodeOutputTerminal; }
// Terminals become filter pins instead of nodes, and clocks are left out of the filter. Anything
// else must be known to FillNode, or Init fails.
bool IsPublishedNodeType(ULONG type) { return !IsTerminalType(type) && type != kNodeClock; }

}  // namespace

// Gives the caller an object with one reference, through its non-delegating unknown so that it can
// be aggregated under outerUnknown. Init still has to run before GetDescription succeeds.
NTSTATUS CreateMiniportTopology(PUNKNOWN* unknown, REFCLSID, PUNKNOWN outerUnknown, POOL_TYPE poolType) {
  if (unknown == nullptr) return STATUS_INVALID_PARAMETER;
  *unknown = nullptr;
  auto* miniport = new (poolType, CTopologyMiniport::kPoolTag) CTopologyMiniport(outerUnknown);
  if (miniport == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  // CUnknown starts with a count of zero, so this is the reference the caller receives.
  miniport->NonDelegatingAddRef();
  *unknown = miniport->NonDelegatingUnknown();
  return STATUS_SUCCESS;
}

CTopologyMiniport::CTopologyMiniport(PUNKNOWN outerUnknown) : CUnknown(outerUnknown) {}

CTopologyMiniport::~CTopologyMiniport() {
  // Goes first because it unregisters the callback: OnControlChange searches the node records that
  // are released below.
  ReleaseInterfaces();
  FreeDescriptor();
  // Balances the AddRef made for each entity in CollectTerminals and CollectNodes.
  for (ULONG i = 0; i < m_PinCount; ++i) m_Terminals[i].entity->Release();
  for (ULONG i = 0; i < m_NodeCount; ++i) m_NodeRecords[i].entity->Release();
  FreeBlock(m_Terminals);
  FreeBlock(m_NodeRecords);
}

NTSTATUS CTopologyMiniport::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  // The cast picks the interface's own part of the object, which matters because the class
  // implements several interfaces.
  if (iid == IID_IMiniport || iid == IID_IMiniportTopology)
    return ReturnInterface(static_cast<IMiniportTopology*>(this), object);
  if (iid == IID_ISubdeviceInfo) return ReturnInterface(static_cast<ISubdeviceInfo*>(this), object);
  if (iid == IID_IPowerNotify) return ReturnInterface(static_cast<IPowerNotify*>(this), object);
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// Gets from a request's target back to this class. Null when the target does not offer
// IMiniportTopology. The downcast relies on the target being this miniport, so no other topology
// miniport may be passed in.
CTopologyMiniport* CTopologyMiniport::FromTarget(PUNKNOWN target) {
  CInterface<IMiniportTopology> miniport(target, IID_IMiniportTopology);
  return miniport ? static_cast<CTopologyMiniport*>(miniport.Get()) : nullptr;
}

// Each pointer is cleared as it is released, so a failed Init and the destructor release once.
void CTopologyMiniport::ReleaseInterfaces() {
  // Unregistering needs m_AudioHal, so that pointer is the last one to be released.
  if (m_CallbackHandle != nullptr && m_AudioHal != nullptr) m_AudioHal->UnregisterCallback(m_CallbackHandle);
  m_CallbackHandle = nullptr;
  if (m_PortEvents != nullptr) m_PortEvents->Release();
  m_PortEvents = nullptr;
  if (m_Port != nullptr) m_Port->Release();
  m_Port = nullptr;
  if (m_AudioHal != nullptr) m_AudioHal->Release();
  m_AudioHal = nullptr;
}

// Drops what Init built for the filter, including the name strings and GUIDs. Terminal and node
// records are kept, because the destructor still has to release their entities.
void CTopologyMiniport::FreeDescriptor() {
  FreeBlock(m_Descriptor);
  FreeBlock(m_Pins);
  FreeBlock(m_Nodes);
  FreeBlock(m_Connections);
  FreeBlock(m_NameGuids);
  FreeBlock(m_Name);
  // Keeps the count from outliving the array it described.
  m_ConnectionCount = 0;
}

// The order matters: the descriptor needs the collected terminals and nodes, and the callback
// needs the node records and the port events. Each step runs only if the ones before it succeeded.
NTSTATUS CTopologyMiniport::Init(PUNKNOWN adapter, PRESOURCELIST, PPORTTOPOLOGY port) {
  if (port == nullptr) return STATUS_INVALID_PARAMETER;
  // Taken before anything can fail, so that ReleaseInterfaces can give it back on the failure
  // path.
  port->AddRef();
  m_Port = port;
  NTSTATUS status = adapter != nullptr
                        ? adapter->QueryInterface(IID_IAudioHal, reinterpret_cast<PVOID*>(&m_AudioHal))
                        : STATUS_INVALID_PARAMETER;
  // Makes sure ReleaseInterfaces does not release whatever a failed query left in the pointer.
  // m_PortEvents gets the same treatment below.
  if (!NT_SUCCESS(status)) m_AudioHal = nullptr;
  if (NT_SUCCESS(status)) status = CollectTerminals();
  if (NT_SUCCESS(status)) status = CollectNodes();
  if (NT_SUCCESS(status)) status = BuildFilterDescriptor();
  if (NT_SUCCESS(status)) {
    m_Name = AllocateZeroed<WCHAR>(kNameChars);
    status = m_Name != nullptr ? RtlStringCchCopyW(m_Name, kNameChars, u"Tessavo") : STATUS_INSUFFICIENT_RESOURCES;
  }
  if (NT_SUCCESS(status)) status = port->QueryInterface(IID_IPortEvents, reinterpret_cast<PVOID*>(&m_PortEvents));
  if (!NT_SUCCESS(status)) m_PortEvents = nullptr;
  // Registered last, because a notification may arrive from here on and must find the finished
  // node records and m_PortEvents.
  if (NT_SUCCESS(status)) status = m_AudioHal->RegisterCallback(OnControlChange, this, &m_CallbackHandle);
  // Undoes the descriptor and the interfaces. The collected entities keep their references until
  // the destructor runs.
  if (!NT_SUCCESS(status)) {
    m_CallbackHandle = nullptr;
    FreeDescriptor();
    ReleaseInterfaces();
  }
  return status;
}

// Terminal nodes in entity order, stream terminals moved to the front (the last one first).
NTSTATUS CTopologyMiniport::CollectTerminals() {
  // An upper bound, since entities that are not terminals are skipped below and do not take a
  // slot.
  const ULONG count = m_AudioHal->GetEntityCount();
  m_Terminals = AllocateZeroed<EntityRecord>(count);
  if (m_Terminals == nullptr && count != 0) return STATUS_INSUFFICIENT_RESOURCES;
  for (ULONG i = 0; i < count; ++i) {
    IAudioEntity* entity = nullptr;
    if (!NT_SUCCESS(m_AudioHal->GetEntity(i, &entity)) || entity == nullptr || !IsTerminalType(entity->GetType()))
      continue;
    CInterface<ITerminalNode> terminal(entity, IID_ITerminalNode);
    if (!terminal) continue;
    // Serves as the default as well: if GetCurrent fails without writing a value, the terminal is
    // placed as a stream terminal.
    ULONG endpoint = kEndpointStream;
    terminal->GetCurrent(&endpoint);
    entity->AddRef();
    if (endpoint == kEndpointStream) {
      // Moves the entries up by one to free slot 0. Entities Mic, StreamA, Speaker, StreamB end up
      // as StreamB, StreamA, Mic, Speaker, which become pins 0 to 3.
      std::memmove(m_Terminals + 1, m_Terminals, sizeof(EntityRecord) * m_PinCount);
      m_Terminals[0] = {entity, 0};
    } else {
      m_Terminals[m_PinCount] = {entity, 0};
    }
    ++m_PinCount;
  }
  // Numbered only now, because each stream terminal found above shifts the ones before it.
  for (ULONG pin = 0; pin < m_PinCount; ++pin) m_Terminals[pin].id = pin;
  return STATUS_SUCCESS;
}

// Every published node, the last entity first: node ids run against the entity order.
NTSTATUS CTopologyMiniport::CollectNodes() {
  const ULONG count = m_AudioHal->GetEntityCount();
  m_NodeRecords = AllocateZeroed<EntityRecord>(count);
  if (m_NodeRecords == nullptr && count != 0) return STATUS_INSUFFICIENT_RESOURCES;
  // Counts down without going below zero: for a count of 3 it visits 2, 1, 0, and for 0 nothing.
  for (ULONG i = count; i-- > 0;) {
    IAudioEntity* entity = nullptr;
    if (!NT_SUCCESS(m_AudioHal->GetEntity(i, &entity)) || entity == nullptr || !IsPublishedNodeType(entity->GetType()))
      continue;
    entity->AddRef();
    // The id equals the index in the array. FindNode and the descriptor built by FillNode both
    // depend on that.
    m_NodeRecords[m_NodeCount] = {entity, m_NodeCount};
    ++m_NodeCount;
  }
  return STATUS_SUCCESS;
}

// Builds pins, nodes and connections in their own arrays and links them into the descriptor once
// all three succeeded. On failure the partly built arrays stay in the members, and Init frees
// them.
NTSTATUS CTopologyMiniport::BuildFilterDescriptor() {
  m_Descriptor = AllocateZeroed<PCFILTER_DESCRIPTOR>(1);
  // One slot for each pin, followed by one for each node. With 4 pins, pin 2 uses slot 2 and node
  // 2 uses slot 6.
  m_NameGuids = AllocateZeroed<GUID>(m_PinCount + m_NodeCount);
  if (m_Descriptor == nullptr || (m_NameGuids == nullptr && m_PinCount + m_NodeCount != 0))
    return STATUS_INSUFFICIENT_RESOURCES;
  m_Descriptor->AutomationTable = TopologyFilterAutomationTable();
  NTSTATUS status = BuildPins();
  if (NT_SUCCESS(status)) status = BuildNodes();
  if (NT_SUCCESS(status)) status = BuildConnections();
  if (!NT_SUCCESS(status)) return status;
  m_Descriptor->PinSize = sizeof(PCPIN_DESCRIPTOR);
  m_Descriptor->PinCount = m_PinCount;
  m_Descriptor->Pins = m_Pins;
  m_Descriptor->NodeSize = sizeof(PCNODE_DESCRIPTOR);
  m_Descriptor->NodeCount = m_NodeCount;
  m_Descriptor->Nodes = m_Nodes;
  m_Descriptor->ConnectionCount = m_ConnectionCount;
  m_Descriptor->Connections = m_Connections;
  m_Descriptor->CategoryCount = sizeof(kTopologyCategories) / sizeof(GUID);
  m_Descriptor->Categories = kTopologyCategories;
  return STATUS_SUCCESS;
}

NTSTATUS CTopologyMiniport::BuildPins() {
  m_Pins = AllocateZeroed<PCPIN_DESCRIPTOR>(m_PinCount);
  if (m_Pins == nullptr && m_PinCount != 0) return STATUS_INSUFFICIENT_RESOURCES;
  for (ULONG pin = 0; pin < m_PinCount; ++pin) {
    const NTSTATUS status = FillPin(pin, m_Terminals[pin].entity);
    if (!NT_SUCCESS(status)) return status;
  }
  return STATUS_SUCCESS;
}

NTSTATUS CTopologyMiniport::FillPin(ULONG pinId, IAudioEntity* entity) {
  const bool output = entity->GetType() == kNodeOutputTerminal;
  // An entity that does not offer ITerminalNode is published as a stereo mix pin.
  ULONG endpoint = kEndpointStereoMix;
  CInterface<ITerminalNode> terminal(entity, IID_ITerminalNode);
  if (terminal) terminal->GetCurrent(&endpoint);
  // Keeps the index inside kPinKinds. One terminal beyond the limit makes the whole Init fail.
  if (endpoint > kEndpointTypeLimit) return STATUS_INVALID_PARAMETER;
  const GUID* category = kPinKinds[endpoint].category;
  const GUID* name = kPinKinds[endpoint].name;
  if (!IsVista() && endpoint == kEndpointAux) name = nullptr;
  if (!IsVista() && endpoint == kEndpointStereoMix) {
    category = &KSNODETYPE_STEREO_MIX;
    name = nullptr;
  }
  // Replaces the table's name for SPDIF pins and line inputs, and leaves it alone for the others.
  const NTSTATUS status = ReadPinName(pinId, endpoint, output, &name);
  if (!NT_SUCCESS(status)) return status;
  KSPIN_DESCRIPTOR& ks = m_Pins[pinId].KsPinDescriptor;
  // One range list and no communication: the pin stands for a physical connection, which clients
  // do not open.
  ks.DataRangesCount = 1;
  ks.DataRanges = BridgeDataRanges();
  // Seen from the filter: an output terminal is where the data leaves it.
  ks.DataFlow = output ? KSPIN_DATAFLOW_OUT : KSPIN_DATAFLOW_IN;
  ks.Communication = KSPIN_COMMUNICATION_NONE;
  ks.Category = category;
  ks.Name = name;
  return STATUS_SUCCESS;
}

// SPDIF pins and line inputs take their names from the settings when a value is stored; the GUID
// is kept in the name GUIDs as long as the descriptor.
NTSTATUS CTopologyMiniport::ReadPinName(ULONG pinId, ULONG endpointType, bool output, const GUID** name) {
  WCHAR valueName[kPinNameValueChars] = {};
  const GUID* fallback = nullptr;
  // SPDIF outputs share a single setting, while inputs have one per pin.
  if (endpointType == kEndpointSpdif && output) {
    RtlStringCchCopyW(valueName, kPinNameValueChars, u"SpdifOutName");
    fallback = &kSpdifOutDefaultName;
  } else if (endpointType == kEndpointSpdif) {
    // Pin 3 reads "SpdifInName_03". The number is the pin id, which depends on the order set up by
    // CollectTerminals.
    RtlStringCchPrintfW(valueName, kPinNameValueChars, u"%s_%02d", u"SpdifInName", pinId);
    fallback = &kSpdifInDefaultName;
  } else if (endpointType == kEndpointLine && !output) {
    // Pin 2 reads "LineInName_02". There is no fallback, so without a stored value the pin has no
    // name of its own.
    RtlStringCchPrintfW(valueName, kPinNameValueChars, u"%s_%02d", u"LineInName", pinId);
  } else {
    return STATUS_SUCCESS;
  }
  *name = fallback;
  // The read goes into the member array because the descriptor keeps a pointer to the GUID, which
  // a local variable would not outlive.
  GUID* stored = &m_NameGuids[pinId];
  // A missing or unreadable setting is not an error; the fallback chosen above stays in place.
  if (NT_SUCCESS(ReadWriteSettingByName(m_AudioHal->GetDeviceObject(), kSettingRead, stored, sizeof(GUID), valueName)))
    *name = stored;
  return STATUS_SUCCESS;
}

NTSTATUS CTopologyMiniport::BuildNodes() {
  m_Nodes = AllocateZeroed<PCNODE_DESCRIPTOR>(m_NodeCount);
  if (m_Nodes == nullptr && m_NodeCount != 0) return STATUS_INSUFFICIENT_RESOURCES;
  for (ULONG node = 0; node < m_NodeCount; ++node) {
    const NTSTATUS status = FillNode(node, m_NodeRecords[node].entity);
    if (!NT_SUCCESS(status)) return status;
  }
  return STATUS_SUCCESS;
}

// Selectors and DSP nodes are handled first, because their type or name depends on the entity
// itself; the remaining types come from LookupNodeKind.
NTSTATUS CTopologyMiniport::FillNode(ULONG nodeId, IAudioEntity* entity) {
  const ULONG type = entity->GetType();
  PCNODE_DESCRIPTOR& node = m_Nodes[nodeId];
  node.AutomationTable = TopologyNodeAutomationTable(type, entity->GetSourceCount());
  if (type == kNodeSelector) {
    // The same test as in TopologyNodeAutomationTable, so the published type matches the
    // properties the node offers.
    const bool mux = entity->GetSourceCount() >= kSelectorMuxInputs;
    node.Type = mux ? &KSNODETYPE_MUX : &KSNODETYPE_DEV_SPECIFIC;
    node.Name = mux ? nullptr : &KSNODETYPE_DEV_SPECIFIC;
    return STATUS_SUCCESS;
  }
  if (type == kNodeDsp) {
    CInterface<IDspNode> dsp(entity, IID_IDspNode);
    if (!dsp) return dsp.Status();
    // Node slots start after the pin slots. The DSP node writes its name right into the slot, and
    // the descriptor points there.
    GUID* name = &m_NameGuids[m_PinCount + nodeId];
    dsp->GetNameGuid(name);
    node.Type = &KSNODETYPE_DEV_SPECIFIC;
    node.Name = name;
    return STATUS_SUCCESS;
  }
  NodeKind kind{};
  // Reached by a published type that LookupNodeKind does not know; it makes Init fail.
  if (!LookupNodeKind(type, &kind)) return STATUS_INVALID_PARAMETER;
  node.Type = kind.type;
  node.Name = kind.name;
  return STATUS_SUCCESS;
}

// The miniport keeps ownership of the descriptor, so the caller must not free it. m_Name is tested
// too because Init sets it after the descriptor is built.
NTSTATUS CTopologyMiniport::GetDescription(PPCFILTER_DESCRIPTOR* description) {
  if (description == nullptr) return STATUS_INVALID_PARAMETER;
  if (m_Descriptor == nullptr || m_Name == nullptr) return STATUS_DEVICE_CONFIGURATION_ERROR;
  *description = m_Descriptor;
  return STATUS_SUCCESS;
}

void CTopologyMiniport::PowerChangeNotify(POWER_STATE powerState) {
  const ULONG state = powerState.DeviceState;
  // Accepts D0 to D3; other values, such as PowerDeviceUnspecified, leave the recorded state as it
  // was.
  if (state >= PowerDeviceD0 && state <= PowerDeviceD3 && state != m_PowerState) m_PowerState = state;
}

// id goes in as an entity id and comes out as a filter pin id. If no terminal has that entity id,
// it comes out as 0 with a failure status; since 0 is also a valid pin, callers must check the
// status.
NTSTATUS CTopologyMiniport::GetTerminalId(ULONG* id) {
  if (id == nullptr) return STATUS_INVALID_PARAMETER;
  if (m_PinCount == 0) return STATUS_UNSUCCESSFUL;
  // Saved first, because the same variable is cleared for the failure case.
  const ULONG entityId = *id;
  *id = 0;
  const EntityRecord* terminal = FindTerminalByEntityId(entityId);
  if (terminal == nullptr) return STATUS_UNSUCCESSFUL;
  *id = terminal->id;
  return STATUS_SUCCESS;
}

// Hands out the member itself and not a copy, so the string is valid only while the miniport keeps
// it. Before Init the result is null, with a success status.
NTSTATUS CTopologyMiniport::GetSubdeviceName(WCHAR** name) {
  if (name == nullptr) return STATUS_INVALID_PARAMETER;
  *name = m_Name;
  return STATUS_SUCCESS;
}

// The entity is lent without an extra reference; the miniport's own reference keeps it alive.
// FindPinTerminal does the same.
NTSTATUS CTopologyMiniport::FindNode(ULONG nodeId, IAudioEntity** entity) const {
  if (nodeId >= m_NodeCount) return STATUS_INVALID_PARAMETER;
  *entity = m_NodeRecords[nodeId].entity;
  return STATUS_SUCCESS;
}

IAudioEntity* CTopologyMiniport::FindPinTerminal(ULONG pinId) const {
  return pinId < m_PinCount ? m_Terminals[pinId].entity : nullptr;
}

// Translates an entity id into a node; the two numberings are unrelated. index may be null if only
// the record is wanted, and it is left unwritten when nothing matches.
const CTopologyMiniport::EntityRecord* CTopologyMiniport::FindNodeByEntityId(ULONG entityId, ULONG* index) const {
  for (ULONG i = 0; i < m_NodeCount; ++i) {
    if (m_NodeRecords[i].entity->GetId() != entityId) continue;
    if (index != nullptr) *index = i;
    return &m_NodeRecords[i];
  }
  return nullptr;
}

const CTopologyMiniport::EntityRecord* CTopologyMiniport::FindTerminalByEntityId(ULONG entityId) const {
  for (ULONG i = 0; i < m_PinCount; ++i)
    if (m_Terminals[i].entity->GetId() == entityId) return &m_Terminals[i];
  return nullptr;
}

void CTopologyMiniport::GenerateNodeEvent(ULONG nodeId) {
  // Null until Init has got this far and again after ReleaseInterfaces; the event is then dropped.
  if (m_PortEvents == nullptr) return;
  // FALSE turns off matching by pin, so the pin argument has no effect; TRUE with nodeId limits
  // the event to entries for that node.
  m_PortEvents->GenerateEventList(&KSEVENTSETID_AudioControlChange, KSEVENT_CONTROL_CHANGE, FALSE, PCFILTER_NODE, TRUE,
                                  nodeId);
}

NTSTATUS CTopologyMiniport::EventHandler(PPCEVENT_REQUEST request) {
  CTopologyMiniport* miniport = request != nullptr ? FromTarget(request->MajorTarget) : nullptr;
  // Also stops requests aimed at the filter itself, whose PCFILTER_NODE lies above any node index.
  if (miniport == nullptr || request->Node >= miniport->m_NodeCount) return STATUS_INVALID_PARAMETER;
  switch (request->Verb) {
    case PCEVENT_VERB_ADD:
      if (request->EventEntry == nullptr || miniport->m_PortEvents == nullptr) return STATUS_UNSUCCESSFUL;
      // Puts the client's entry on the port's list, the one GenerateNodeEvent later signals from.
      miniport->m_PortEvents->AddEventToEventList(request->EventEntry);
      return STATUS_SUCCESS;
    // Nothing to do here for a removal: the port takes the entry off its list itself.
    case PCEVENT_VERB_REMOVE:
    case PCEVENT_VERB_SUPPORT:
      return STATUS_SUCCESS;
    default:
      return STATUS_INVALID_PARAMETER;
  }
}

// Called by the audio HAL with the miniport that Init registered as context. It turns the entity
// id in the record into a node id and signals the clients of that node.
void CTopologyMiniport::OnControlChange(PVOID context, PVOID argument1, PVOID) {
  auto* miniport = static_cast<CTopologyMiniport*>(context);
  const auto* record = static_cast<const EntityChangeRecord*>(argument1);
  // Only records of kind 1 with a count of 1 lead to an event; others are ignored.
  if (miniport == nullptr || record == nullptr || record->Kind != 1 || record->Count != 1) return;
  ULONG nodeId = 0;
  // Changes to terminals and clocks end here, because CollectNodes gave them no node record.
  if (miniport->FindNodeByEntityId(record->EntityId, &nodeId) != nullptr) miniport->GenerateNodeEvent(nodeId);
}
