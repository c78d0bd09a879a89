#pragma once
// The topology filter's miniport. At Init it reads the device's entity list: terminal nodes become
// bridge pins (stream terminals first), every other published node a kernel-streaming node (node ids
// run against the entity order), and the connections are walked upstream from every output
// terminal. It serves that descriptor to the port, maps terminal entity ids to pin ids for the wave
// filters' physical connections, and turns the device's change records into control-change events
// on the affected node. The property handlers of the descriptor are in TopologyProperties.cpp.

#include "common/DeviceModel.h"
#include "common/NodeInterfaces.h"
#include "portcls/miniport.h"

// {2BE1A21E-6A56-40C2-A5F7-81EA682FEDFB}: the class of the private enumeration interface, also a
// filter category of every filter of the driver.
inline constexpr GUID kPrivateEnumerationClass = MakeKsGuid(0x2BE1A21E, 0x6A56, 0x40C2, 0xA5F781EA682FEDFB);

// A selector with fewer inputs is published as a private node, not as a multiplexer.
constexpr ULONG kSelectorMuxInputs = 2;

class CTopologyMiniport : public IMiniportTopology, public IPowerNotify, public ISubdeviceInfo, public CUnknown {
 public:
  static constexpr ULONG kPoolTag = MakeTag("TOPO");
  static constexpr ULONG kNameChars = 51;

  DECLARE_STD_UNKNOWN()
  explicit CTopologyMiniport(PUNKNOWN outerUnknown);
  ~CTopologyMiniport() override;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  // ---- IMiniport / IMiniportTopology ----
  NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR* description) override;
  NTSTATUS DataRangeIntersection(ULONG, PKSDATARANGE, PKSDATARANGE, ULONG, PVOID, ULONG*) override {
    return STATUS_NOT_IMPLEMENTED;  // the port's own intersection applies
  }
  NTSTATUS Init(PUNKNOWN adapter, PRESOURCELIST resources, PPORTTOPOLOGY port) override;

  // ---- IPowerNotify ----
  void PowerChangeNotify(POWER_STATE powerState) override;

  // ---- ISubdeviceInfo ----
  // *id: a terminal entity id in, its pin id out.
  NTSTATUS GetTerminalId(ULONG* id) override;
  NTSTATUS GetSubdeviceName(WCHAR** name) override;

  // ---- for the property and event handlers ----
  // The miniport behind a request's major target; NULL for another object.
  static CTopologyMiniport* FromTarget(PUNKNOWN target);
  static NTSTATUS EventHandler(PPCEVENT_REQUEST request);
  static void OnControlChange(PVOID context, PVOID argument1, PVOID argument2);
  // The entity of node `nodeId` (no reference); STATUS_INVALID_PARAMETER when there is none.
  NTSTATUS FindNode(ULONG nodeId, IAudioEntity** entity) const;
  // The terminal entity of pin `pinId` (no reference); NULL when there is none.
  IAudioEntity* FindPinTerminal(ULONG pinId) const;
  ULONG PinCount() const { return m_PinCount; }
  ULONG NodeCount() const { return m_NodeCount; }
  // Raises the control-change event of node `nodeId` on the port.
  void GenerateNodeEvent(ULONG nodeId);
  ULONG PowerState() const { return m_PowerState; }

 private:
  struct EntityRecord {
    IAudioEntity* entity;  // referenced
    ULONG id;              // pin id or node id
  };
  struct BuildState;

  NTSTATUS CollectTerminals();
  NTSTATUS CollectNodes();
  NTSTATUS BuildFilterDescriptor();
  NTSTATUS BuildPins();
  NTSTATUS FillPin(ULONG pinId, IAudioEntity* entity);
  NTSTATUS BuildNodes();
  NTSTATUS FillNode(ULONG nodeId, IAudioEntity* entity);
  NTSTATUS BuildConnections();
  NTSTATUS ConnectOutput(BuildState& state, const EntityRecord& output);
  NTSTATUS ConnectNode(BuildState& state, ULONG nodeIndex);
  NTSTATUS ConnectSource(BuildState& state, ULONG sourceId, ULONG toNode, ULONG toPin);
  NTSTATUS AddConnection(BuildState& state, const PCCONNECTION_DESCRIPTOR& connection);
  const EntityRecord* FindNodeByEntityId(ULONG entityId, ULONG* index) const;
  const EntityRecord* FindTerminalByEntityId(ULONG entityId) const;
  NTSTATUS ReadPinName(ULONG pinId, ULONG endpointType, bool output, const GUID** name);
  void FreeDescriptor();
  void ReleaseInterfaces();

  PCFILTER_DESCRIPTOR* m_Descriptor = nullptr;
  PCPIN_DESCRIPTOR* m_Pins = nullptr;
  PCNODE_DESCRIPTOR* m_Nodes = nullptr;
  PCCONNECTION_DESCRIPTOR* m_Connections = nullptr;
  GUID* m_NameGuids = nullptr;  // one per pin and one per node, as the descriptor's names need them
  PPORTTOPOLOGY m_Port = nullptr;
  IPortEvents* m_PortEvents = nullptr;
  WCHAR* m_Name = nullptr;
  PVOID m_CallbackHandle = nullptr;
  IAudioHal* m_AudioHal = nullptr;
  ULONG m_PowerState = PowerDeviceD0;
  EntityRecord* m_Terminals = nullptr;
  EntityRecord* m_NodeRecords = nullptr;
  ULONG m_PinCount = 0;
  ULONG m_NodeCount = 0;
  ULONG m_ConnectionCount = 0;
};

// Creates the miniport (zero-filled, from `poolType`, tag 'TOPO') and returns its non-delegating
// IUnknown with one reference. The class id is not used.
NTSTATUS CreateMiniportTopology(PUNKNOWN* unknown, REFCLSID classId, PUNKNOWN outerUnknown, POOL_TYPE poolType);

// The automation tables of the filter and of each node type (TopologyProperties.cpp). A node type
// without a descriptor: NULL. The selector's table depends on its input count.
const PCAUTOMATION_TABLE* TopologyFilterAutomationTable();
const PCAUTOMATION_TABLE* TopologyNodeAutomationTable(ULONG nodeType, ULONG inputCount);
