#pragma once
// Hand-built entity graphs for tests and fuzz targets of the topology filter: a device whose entity
// list holds the node base classes (and recording stand-ins for the DSP node and the node types no
// class builds), in the order given, each with the id of its position, and the topology port and
// miniport installed on it.

#include <vector>

#include "core/AudioHal.h"
#include "device_stack.h"
#include "ks/NodeBases.h"
#include "ks/PrivateNodes.h"
#include "ks/TopologyMiniport.h"
#include "portcls/client.h"

constexpr ULONG kGraphTag = MakeTag("TGrf");
constexpr LONG kGraphLevelMaximum = 0x000C0000;   // +12 dB
constexpr LONG kGraphLevelMinimum = -0x003C0000;  // -60 dB
constexpr LONG kGraphLevelStep = 0x00008000;      // 0.5 dB
inline constexpr GUID kGraphDspName = MakeKsGuid(0x5D1C0A11, 0x2B3C, 0x4D5E, 0x8F9001020304A5B6);

// One entity of a graph: its type code, its sources and, for terminals, its endpoint type and jacks.
struct GraphNode {
  ULONG type;
  std::vector<ULONG> sources = {};
  ULONG endpoint = kEndpointStream;
  std::vector<JackRecord> jacks = {};
  ULONG channels = 2;
};

// A DSP node with a block of parameters that counts every call that reaches it.
class CRecordingDspNode : public CDspNodeBase {
 public:
  CRecordingDspNode(PUNKNOWN outer, ULONG id, const GUID& name, ULONG parameters) : CDspNodeBase(outer, id) {
    m_NameGuid = name;
    m_ParameterCount = parameters;
    m_Values.assign(parameters, 0);
  }
  NTSTATUS GetParameters(ULONG index, ULONG count, ULONG* values) override {
    ++calls;
    for (ULONG i = 0; i < count; ++i) values[i] = m_Values.at(index + i);
    return STATUS_SUCCESS;
  }
  NTSTATUS SetParameters(ULONG index, ULONG count, const ULONG* values) override {
    ++calls;
    for (ULONG i = 0; i < count; ++i) m_Values.at(index + i) = values[i];
    return STATUS_SUCCESS;
  }
  NTSTATUS GetParameterInfo(ULONG index, ULONG* a, ULONG* b, ULONG* c) override {
    ++calls;
    *a = index;
    *b = 0;
    *c = 100;
    return STATUS_SUCCESS;
  }
  const std::vector<ULONG>& Values() const { return m_Values; }
  int calls = 0;

 private:
  std::vector<ULONG> m_Values;
};

// Node types 15, 17, 19 and 20, which no class of the driver builds: one value and a block of
// values, each call counted. It answers the interface of its own type only.
class CPrivateTypeNode : public IType15Node,
                         public IType17Node,
                         public IType19Node,
                         public IType20Node,
                         public CAudioEntity {
 public:
  static constexpr ULONG kValues = 4;
  DECLARE_STD_UNKNOWN()
  CPrivateTypeNode(PUNKNOWN outer, ULONG id, ULONG type) : CAudioEntity(outer, id, type) {}
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    if (object == nullptr) return STATUS_INVALID_PARAMETER;
    if (iid == IID_IType15Node && m_Type == kNodePrivate15) return ReturnInterface(static_cast<IType15Node*>(this), object);
    if (iid == IID_IType17Node && m_Type == kNodePrivate17) return ReturnInterface(static_cast<IType17Node*>(this), object);
    if (iid == IID_IType19Node && m_Type == kNodePrivate19) return ReturnInterface(static_cast<IType19Node*>(this), object);
    if (iid == IID_IType20Node && m_Type == kNodePrivate20) return ReturnInterface(static_cast<IType20Node*>(this), object);
    return CAudioEntity::NonDelegatingQueryInterface(iid, object);
  }
  NTSTATUS SetValue(ULONG v) override { return Count(value = v); }
  NTSTATUS GetValue(ULONG* v) override { return Count(*v = value); }
  NTSTATUS Reserved() override { return Count(0); }
  NTSTATUS GetRange(ULONG* maximum, ULONG* minimum) override {
    *maximum = 9;
    return Count(*minimum = 1);
  }
  NTSTATUS GetNameGuid(GUID* name) override {
    *name = PROPSETID_Type20Node;
    return Count(0);
  }
  NTSTATUS GetValueCount(ULONG* count) override {
    *count = kValues;
    return STATUS_SUCCESS;  // asked before every dispatch: not counted
  }
  NTSTATUS GetValues(ULONG index, ULONG count, ULONG* values) override {
    for (ULONG i = 0; i < count; ++i) values[i] = block[index + i];
    return Count(0);
  }
  NTSTATUS SetValues(ULONG index, ULONG count, const ULONG* values) override {
    for (ULONG i = 0; i < count; ++i) block[index + i] = values[i];
    return Count(0);
  }
  NTSTATUS GetValueInfo(ULONG index, ULONG* a, ULONG* b, ULONG* c) override {
    *a = index;
    *b = 2;
    *c = 3;
    return Count(0);
  }
  ULONG value = 0;
  ULONG block[kValues] = {};
  int calls = 0;

 private:
  NTSTATUS Count(ULONG) {
    ++calls;
    return STATUS_SUCCESS;
  }
};

// A device whose entity list the graph fills.
class CGraphDevice : public AudioHal {
 public:
  CGraphDevice() : AudioHal(nullptr) {}
  NTSTATUS Start() override { return STATUS_SUCCESS; }
};

class TopologyGraph {
 public:
  explicit TopologyGraph(const std::vector<GraphNode>& nodes) {
    device = new (NonPagedPool, kGraphTag) CGraphDevice();
    device->AddRef();
    device->Initialize(nullptr, stack.Fdo(), nullptr, stack.Pdo());
    for (ULONG id = 0; id < nodes.size(); ++id) AddNode(id, nodes[id]);
  }
  ~TopologyGraph() {
    Uninstall();
    device->Release();
  }
  TopologyGraph(const TopologyGraph&) = delete;
  TopologyGraph& operator=(const TopologyGraph&) = delete;

  // A topology port initialised with a new miniport over the device: the port's Init status.
  NTSTATUS Install() {
    NTSTATUS status = PcNewPort(&port, CLSID_PortTopology);
    if (NT_SUCCESS(status)) status = CreateMiniportTopology(&miniport, CLSID_PortTopology, nullptr, NonPagedPool);
    if (NT_SUCCESS(status)) status = port->Init(stack.Fdo(), nullptr, miniport, Adapter(), nullptr);
    return status;
  }
  void Uninstall() {
    if (port != nullptr) kportcls::ReleaseChildren(port);
    if (miniport != nullptr) miniport->Release();
    if (port != nullptr) port->Release();
    miniport = nullptr;
    port = nullptr;
  }
  PUNKNOWN Adapter() const { return static_cast<IAudioHal*>(device); }
  CTopologyMiniport* Miniport() const { return CTopologyMiniport::FromTarget(miniport); }
  const PCFILTER_DESCRIPTOR* Descriptor() const { return kportcls::Descriptor(port); }
  template <typename T>
  T* Node(ULONG id) const {
    IAudioEntity* entity = nullptr;
    device->GetEntity(id, &entity);
    return dynamic_cast<T*>(entity);
  }

  TestDeviceStack stack;
  CGraphDevice* device = nullptr;
  PPORT port = nullptr;
  PUNKNOWN miniport = nullptr;

 private:
  void AddNode(ULONG id, const GraphNode& spec) {
    CAudioEntity* entity = Create(id, spec);
    entity->AddRef();
    entity->SetSourceIds(static_cast<ULONG>(spec.sources.size()), spec.sources.data());
    device->AddEntity(entity);
    entity->Release();
  }

  static CAudioEntity* Create(ULONG id, const GraphNode& spec) {
    const ULONG source = spec.sources.empty() ? 0 : spec.sources[0];
    const ULONG jackCount = static_cast<ULONG>(spec.jacks.size());
    switch (spec.type) {
      case kNodeInputTerminal: {
        auto* node = new (NonPagedPool, kGraphTag) CInputTerminalNodeBase(nullptr, id);
        node->Init(1, &spec.endpoint, jackCount, spec.jacks.data());
        return node;
      }
      case kNodeOutputTerminal: {
        auto* node = new (NonPagedPool, kGraphTag) COutputTerminalNodeBase(nullptr, id);
        node->Init(source, 1, &spec.endpoint, jackCount, spec.jacks.data());
        return node;
      }
      case kNodeMute: case kNodeAgc: case kNodeLoudness: case kNodePrivateSwitch18: case kNodePrivateSwitch22: {
        auto* node = new (NonPagedPool, kGraphTag) CSwitchNodeBase(nullptr, id, spec.type);
        node->Init(source, spec.channels);
        return node;
      }
      case kNodeVolume: case kNodePrivateLevel: case kNodeBass: case kNodeMid: case kNodeTreble: case kNodeVolume16: {
        auto* node = new (NonPagedPool, kGraphTag) CLevelNodeBase(nullptr, id, spec.type);
        node->Init(source, spec.channels, kGraphLevelMaximum, kGraphLevelMinimum, kGraphLevelStep);
        return node;
      }
      case kNodeSelector: return new (NonPagedPool, kGraphTag) CSelectorNode(nullptr, id);
      case kNodeSum: return new (NonPagedPool, kGraphTag) CSumNodeBase(nullptr, id);
      case kNodeClock: {
        auto* node = new (NonPagedPool, kGraphTag) CClockNodeBase(nullptr, id);
        const ULONG rate = 48000;
        node->Init(1, &rate);
        return node;
      }
      case kNodeEndpointType: {
        auto* node = new (NonPagedPool, kGraphTag) CEndpointTypeNodeBase(nullptr, id);
        const ULONG types[] = {kEndpointSpeaker, kEndpointHeadphone};
        node->Init(source, 2, types);
        return node;
      }
      case kNodeDsp: {
        GUID name = kGraphDspName;
        name.Data1 += id;
        return new (NonPagedPool, kGraphTag) CRecordingDspNode(nullptr, id, name, 4);
      }
      case kNodePrivate15: case kNodePrivate17: case kNodePrivate19: case kNodePrivate20:
        return new (NonPagedPool, kGraphTag) CPrivateTypeNode(nullptr, id, spec.type);
      default: return new (NonPagedPool, kGraphTag) CAudioEntity(nullptr, id, spec.type);
    }
  }
};

// A graph with a node of every type between a stream input and a speaker output, with a microphone
// of two jacks feeding the multiplexer.
namespace every_type {

// Entity ids of the graph: a node of every type between a stream input and a speaker output.
enum Entity : ULONG {
  eStream, eMic, eMute, eVolume, eMux, eSelector1, eSum, eAgc, eLoudness, ePrivateLevel, eBass, eMid, eTreble, eClock,
  eEndpointType, eType15, eVolume16, eType17, eSwitch18, eType19, eType20, eSwitch22, eDsp, eSpeaker,
};
enum Pin : ULONG { pStream, pMic, pSpeaker };

inline JackRecord Jack(ULONG color, ULONG flags, ULONG connected) { return {3, color, 1, 2, 0, 1, flags, connected, 0}; }

inline std::vector<GraphNode> EveryType() {
  return {{kNodeInputTerminal},
          {kNodeInputTerminal, {}, kEndpointMic, {Jack(0xFF0000, 0, 1), Jack(0x00FF00, 1, 0)}},
          {kNodeMute, {eStream}},
          {kNodeVolume, {eMute}},
          {kNodeSelector, {eVolume, eMic}},
          {kNodeSelector, {eMux}},
          {kNodeSum, {eSelector1}},
          {kNodeAgc, {eSum}},
          {kNodeLoudness, {eAgc}},
          {kNodePrivateLevel, {eLoudness}},
          {kNodeBass, {ePrivateLevel}},
          {kNodeMid, {eBass}},
          {kNodeTreble, {eMid}},
          {kNodeClock},
          {kNodeEndpointType, {eTreble}},
          {kNodePrivate15, {eEndpointType}},
          {kNodeVolume16, {eType15}},
          {kNodePrivate17, {eVolume16}},
          {kNodePrivateSwitch18, {eType17}},
          {kNodePrivate19, {eSwitch18}},
          {kNodePrivate20, {eType19}},
          {kNodePrivateSwitch22, {eType20}},
          {kNodeDsp, {eSwitch22}},
          {kNodeOutputTerminal, {eDsp}, kEndpointSpeaker, {Jack(0x0000FF, 0, 1)}}};
}

}  // namespace every_type
