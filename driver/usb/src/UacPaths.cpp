// The parse steps every device class takes: the AudioControl and AudioStreaming interfaces, source
// resolution, the nodes on an engine's path, the nodes a direct path gets, endpoint-type linking.

#include <algorithm>

#include "common/UsbDeviceAccess.h"
#include "usb/usbspec.h"
#include "ks/NodeBases.h"
#include "ks/UnitNodes.h"
#include "uac/UacDevice.h"
#include "usb/usbaudio.h"
#include "usb/usbdlib.h"

namespace {

// The ids a path walk has still to visit: a ring of a fixed size.
class CNodeQueue {
 public:
  static constexpr ULONG kSlots = CUacDevice::kPathQueueIds;

  // Also the bound for the local array in PushSources, as it is never above kSlots.
  ULONG Free() const { return kSlots - m_Count; }
  // Does not check for room: the caller must make sure that count is at most Free(), or ids still
  // waiting are overwritten. Positions wrap, so after the last slot comes slot 0.
  void Push(const ULONG* ids, ULONG count) {
    for (ULONG i = 0; i < count; ++i) m_Ids[(m_Head + m_Count++) % kSlots] = ids[i];
  }
  // Ids leave in the order they came. An empty queue returns false and leaves *id as it was, which
  // ends the walking loops.
  bool Pop(ULONG* id) {
    if (m_Count == 0) return false;
    *id = m_Ids[m_Head];
    m_Head = (m_Head + 1) % kSlots;
    --m_Count;
    return true;
  }
  // The entity's sources join the queue; STATUS_INSUFFICIENT_RESOURCES when they do not fit.
  NTSTATUS PushSources(IAudioEntity* entity) {
    ULONG count = entity->GetSourceCount();
    // Tested before the ids are fetched, so neither the local array nor the ring can overflow. An
    // entity's sources are queued all together or not at all.
    if (count > Free()) return STATUS_INSUFFICIENT_RESOURCES;
    ULONG ids[kSlots];
    const NTSTATUS status = entity->GetSourceIds(&count, ids);
    if (NT_SUCCESS(status)) Push(ids, count);
    return status;
  }

 private:
  ULONG m_Ids[kSlots] = {};
  ULONG m_Head = 0;
  ULONG m_Count = 0;
};

// The node ids a walk has passed (node ids are positions in the device's entity list).
class CVisitedNodes {
 public:
  explicit CVisitedNodes(ULONG nodes) : m_Nodes(nodes) {
    // One bit per node, rounded up by a spare byte: 16 nodes take 3 bytes and 0 nodes take 1, so
    // the request is never for zero bytes.
    m_Bits = static_cast<UCHAR*>(ExAllocatePoolWithTag(PagedPool, nodes / 8 + 1, CUacDevice::kTempTag));
    if (m_Bits != nullptr) std::fill(m_Bits, m_Bits + nodes / 8 + 1, 0);
  }
  ~CVisitedNodes() {
    if (m_Bits != nullptr) ExFreePoolWithTag(m_Bits, CUacDevice::kTempTag);
  }
  CVisitedNodes(const CVisitedNodes&) = delete;
  CVisitedNodes& operator=(const CVisitedNodes&) = delete;

  // Must be checked before the other methods are used with ids in range, since they read the
  // bitmap without testing it.
  bool Valid() const { return m_Bits != nullptr; }
  // An id outside the list is not seen here, although FirstVisit refuses it. CheckAcyclic
  // therefore tests the range itself.
  bool Seen(ULONG id) const { return id < m_Nodes && (m_Bits[id / 8] & (1u << (id % 8))) != 0; }
  // TRUE the first time an id is seen; an id outside the list counts as seen.
  bool FirstVisit(ULONG id) {
    if (id >= m_Nodes) return false;
    // Id 10 lands in byte 1 with bit 2, mask 4.
    const UCHAR bit = static_cast<UCHAR>(1u << (id % 8));
    if ((m_Bits[id / 8] & bit) != 0) return false;
    m_Bits[id / 8] |= bit;
    return true;
  }

 private:
  ULONG m_Nodes;
  UCHAR* m_Bits = nullptr;
};

// The AudioControl or first AudioStreaming interface of the configuration.
PUSB_INTERFACE_DESCRIPTOR FindAudioInterface(PUSB_CONFIGURATION_DESCRIPTOR configuration, UCHAR subclass) {
  // The search starts at the configuration itself and matches on class and subclass alone, so the
  // first interface in descriptor order wins, whatever its number or protocol.
  return USBD_ParseConfigurationDescriptorEx(configuration, configuration, USBD_ANY, USBD_ANY, USB_CLASS_AUDIO,
                                             subclass, USBD_ANY);
}

constexpr ULONG kInterfaceBytes = sizeof(USB_INTERFACE_DESCRIPTOR);

// Reads fixed offsets without a length check; callers first make sure that kInterfaceBytes bytes
// are there.
bool IsInterface(const UCHAR* d, UCHAR subclass, UCHAR protocol) {
  const auto* i = reinterpret_cast<const USB_INTERFACE_DESCRIPTOR*>(d);
  return i->bInterfaceClass == USB_CLASS_AUDIO && i->bInterfaceSubClass == subclass && i->bInterfaceProtocol == protocol;
}

// The position must lie inside the configuration. With wTotalLength 200 and an interface at offset
// 9, 191 bytes remain.
ULONG BytesToEnd(PUSB_CONFIGURATION_DESCRIPTOR configuration, const void* position) {
  const auto offset = static_cast<ULONG>(static_cast<const UCHAR*>(position) - reinterpret_cast<UCHAR*>(configuration));
  return configuration->wTotalLength - offset;
}

}  // namespace

// ---- the interfaces ------------------------------------------------------------------------------------

NTSTATUS CUacDevice::ParseControlInterface() {
  CInterface<IUsbDeviceAccess> usb(GetOuterUnknown(), IID_IUsbDeviceAccess);
  PUSB_CONFIGURATION_DESCRIPTOR configuration = usb ? usb->GetConfigurationDescriptor() : nullptr;
  if (configuration == nullptr) return STATUS_UNSUCCESSFUL;
  PUSB_INTERFACE_DESCRIPTOR control = FindAudioInterface(configuration, AUDIO_SUBCLASS_CONTROL);
  // A configuration without AudioControl is accepted and simply yields no entities.
  if (control == nullptr) return STATUS_SUCCESS;
  // Stored before parsing; StartStatusThread later uses this number to find and select the
  // interface again.
  m_ControlInterface = control->bInterfaceNumber;
  return ParseAudioControl(control, BytesToEnd(configuration, control));
}

// Needs the result of ParseControlInterface: CreateStream looks up each stream's terminal among
// the entities made there.
NTSTATUS CUacDevice::ParseStreamingInterfaces() {
  CInterface<IUsbDeviceAccess> usb(GetOuterUnknown(), IID_IUsbDeviceAccess);
  PUSB_CONFIGURATION_DESCRIPTOR configuration = usb ? usb->GetConfigurationDescriptor() : nullptr;
  if (configuration == nullptr) return STATUS_UNSUCCESSFUL;
  PUSB_INTERFACE_DESCRIPTOR streaming = FindAudioInterface(configuration, AUDIO_SUBCLASS_STREAMING);
  if (streaming == nullptr) return STATUS_SUCCESS;
  return ParseAudioStreaming(configuration, streaming, BytesToEnd(configuration, streaming));
}

NTSTATUS CUacDevice::ParseControlDescriptors(PVOID descriptor, ULONG length, UCHAR protocol,
                                             const DescriptorRules& rules) {
  auto* control = static_cast<UCHAR*>(descriptor);
  if (control == nullptr || length < kInterfaceBytes || !IsInterface(control, AUDIO_SUBCLASS_CONTROL, protocol))
    return STATUS_INVALID_PARAMETER;
  // The walk starts behind the interface descriptor, whose presence the length test above has
  // established.
  CDescriptorWalker walker(control + kInterfaceBytes, length - kInterfaceBytes, rules);
  const UCHAR* d = nullptr;
  NTSTATUS status;
  // Byte 1 is the descriptor type and byte 2 the subtype. The first descriptor that is not
  // class-specific ends the loop with a success status.
  while (NT_SUCCESS(status = walker.Next(&d)) && d[1] == CS_INTERFACE) {
    if (d[2] == AUDIO_AC_HEADER) continue;
    status = CreateEntity(const_cast<UCHAR*>(d));  // a class may correct the configuration in place
    if (!NT_SUCCESS(status)) return status;
  }
  // STATUS_NO_MORE_ENTRIES fails NT_SUCCESS but is only the normal end of the data, so it is told
  // apart from a real walker error.
  if (status != STATUS_NO_MORE_ENTRIES && !NT_SUCCESS(status)) return status;
  // Done only once all entities exist, because a unit may name a source whose descriptor comes
  // after its own.
  return ResolveSources();
}

NTSTATUS CUacDevice::ParseStreamingDescriptors(PVOID configuration, PVOID descriptor, ULONG length, UCHAR protocol,
                                               const DescriptorRules& rules) {
  auto* config = static_cast<PUSB_CONFIGURATION_DESCRIPTOR>(configuration);
  const auto* interface = static_cast<const UCHAR*>(descriptor);
  if (interface == nullptr || config == nullptr || length < kInterfaceBytes ||
      !IsInterface(interface, AUDIO_SUBCLASS_STREAMING, protocol))
    return STATUS_INVALID_PARAMETER;
  const UCHAR* end = reinterpret_cast<const UCHAR*>(config) + config->wTotalLength;
  NTSTATUS status = STATUS_SUCCESS;
  while (interface != nullptr) {
    // Byte 2 of an interface descriptor is its number. The state is fresh for each interface and
    // collects across its alternate settings.
    StreamingState state{interface[2], 0, nullptr, nullptr};
    const UCHAR* stop = nullptr;
    status = ParseStreamingInterface(state, interface, length, rules, &stop);
    // The topology is completed before buffers are allocated. Both steps are skipped for an
    // interface that never had an AS_GENERAL descriptor and so has no engine.
    if (NT_SUCCESS(status) && state.engine != nullptr) status = CompleteStreamTopology(state.engine);
    if (NT_SUCCESS(status) && state.engine != nullptr) status = state.engine->AllocateBuffers();
    if (!NT_SUCCESS(status)) return status;
    // The search resumes where the walk stopped, so the alternate settings already handled are not
    // taken for a new interface.
    interface = reinterpret_cast<const UCHAR*>(USBD_ParseConfigurationDescriptorEx(
        config, const_cast<UCHAR*>(stop), USBD_ANY, USBD_ANY, USB_CLASS_AUDIO, AUDIO_SUBCLASS_STREAMING, USBD_ANY));
    // Recomputed from the end of the configuration: with the end at offset 300 and the next
    // interface at 180, the walk may read 120 bytes.
    length = interface != nullptr ? static_cast<ULONG>(end - interface) : 0;
  }
  // Runs once after the last interface, since the links go through the whole device list and each
  // stream may have added nodes to it. A failed parse returns before this.
  LinkEndpointTypes();
  return status;
}

// Walks one interface's alternate settings; *stop: where the walk ended (the next interface, a
// descriptor of another kind, or the end).
NTSTATUS CUacDevice::ParseStreamingInterface(StreamingState& state, const UCHAR* interface, ULONG length,
                                             const DescriptorRules& rules, const UCHAR** stop) {
  CDescriptorWalker walker(interface, length, rules);
  const UCHAR* d = nullptr;
  for (;;) {
    *stop = walker.Position();
    // *stop is taken before this step, so it points at the descriptor that ends the walk and not
    // behind it; the caller's search depends on that to find the next interface.
    NTSTATUS status = walker.Next(&d);
    if (status == STATUS_NO_MORE_ENTRIES) return STATUS_SUCCESS;
    if (!NT_SUCCESS(status)) return status;
    if (d[1] == USB_INTERFACE_DESCRIPTOR_TYPE) {
      // Alternate settings share the interface number and continue the walk. With number 1,
      // settings 0 and 1 are read through, and an interface descriptor with number 2 ends it.
      if (d[2] != state.interfaceNumber) return STATUS_SUCCESS;
      state.alternateSetting = d[3];
    } else if (d[1] == CS_INTERFACE && d[2] == AS_GENERAL) {
      // The engine is created once per interface; later alternate settings reuse it and only
      // replace state.general.
      if (state.engine == nullptr) status = CreateStream(state, d);
      state.general = d;
    } else if (d[1] == CS_INTERFACE && d[2] == AS_FORMAT_TYPE) {
      status = AddFormats(state, d);
    } else if (d[1] != USB_ENDPOINT_DESCRIPTOR_TYPE && d[1] != CS_ENDPOINT && d[1] != CS_INTERFACE) {
      // Endpoints and other class-specific descriptors are stepped over; any other kind belongs to
      // something else and ends the walk without an error.
      return STATUS_SUCCESS;
    }
    if (!NT_SUCCESS(status)) return status;
  }
}

// The engine of the interface, at its first AS_GENERAL: render into an input terminal, capture from
// an output terminal.
NTSTATUS CUacDevice::CreateStream(StreamingState& state, const UCHAR* general) {
  constexpr ULONG kTerminalLinkOffset = 3;
  CUacEntity* terminal = nullptr;
  // AS_GENERAL names its terminal by USB id, which has to be an entity from the control interface.
  // An unknown id fails the parse.
  NTSTATUS status = FindUacEntity(general[kTerminalLinkOffset], &terminal);
  if (!NT_SUCCESS(status)) return status;
  const ULONG subtype = terminal->GetType();
  // The id could name a unit as well, and a stream can only end at a terminal.
  if (subtype != AUDIO_AC_INPUT_TERMINAL && subtype != AUDIO_AC_OUTPUT_TERMINAL) return STATUS_INVALID_PARAMETER;
  const bool capture = subtype == AUDIO_AC_OUTPUT_TERMINAL;
  ULONG terminalNodeId = 0;
  status = terminal->GetHeadNodeId(&terminalNodeId);
  CUsbStreamEngine* engine = nullptr;
  if (NT_SUCCESS(status)) status = NewStream(capture, state.interfaceNumber, terminal, &engine);
  if (!NT_SUCCESS(status)) return status;
  // Held for the length of this function and dropped at the end. When a step before AddEngine
  // succeeds fails, that drop disposes of the engine if nobody else holds it.
  engine->AddRef();
  engine->SetTerminalNodeId(terminalNodeId);
  status = engine->Initialize(capture ? 1 : 0, static_cast<IAudioHal*>(this));
  if (NT_SUCCESS(status)) status = AddEngine(engine);
  if (NT_SUCCESS(status)) {
    // Kept without a reference of its own: after the Release below, it relies on the engine list
    // to keep the engine alive.
    state.engine = engine;
    // The engine joins the device first and is then filled with the nodes on its path. If that
    // fails, the caller gives up the whole parse.
    status = ConnectEngine(engine, terminalNodeId);
  }
  engine->Release();
  return status;
}

// ---- sources -------------------------------------------------------------------------------------------

NTSTATUS CUacDevice::ResolveSources() {
  CLinkedList::Position position = m_UacEntities->GetHeadPosition();
  CUacEntity* entity = nullptr;
  while (m_UacEntities->NextPointer(&position, &entity)) {
    ULONG nodes = 0;
    // Skips entities that made no nodes and those without sources, so ResolveEntitySources never
    // allocates for a count of zero.
    if (!NT_SUCCESS(entity->GetNodeCount(&nodes)) || nodes == 0 || entity->GetSourceCount() == 0) continue;
    const NTSTATUS status = ResolveEntitySources(entity);
    if (!NT_SUCCESS(status)) return status;
  }
  return STATUS_SUCCESS;
}

// Every source: one that names no entity with nodes fails the parse.
NTSTATUS CUacDevice::ResolveEntitySources(CUacEntity* entity) {
  ULONG count = entity->GetSourceCount();
  // One array serves both directions: it is filled with USB ids, and each is overwritten by the
  // head node id of its entity. Ids {1, 4} may become {0, 7}.
  auto* ids = static_cast<ULONG*>(ExAllocatePoolWithTag(PagedPool, count * sizeof(ULONG), kTempTag));
  if (ids == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  NTSTATUS status = entity->GetSourceIds(&count, ids);
  for (ULONG i = 0; i < count && NT_SUCCESS(status); ++i) {
    CUacEntity* source = nullptr;
    status = FindUacEntity(ids[i], &source);
    if (NT_SUCCESS(status)) status = source->GetHeadNodeId(&ids[i]);
  }
  // Set only when every id was resolved, so a head node never gets a partly translated list.
  if (NT_SUCCESS(status)) status = entity->SetHeadNodeSources(count, ids);
  ExFreePoolWithTag(ids, kTempTag);
  return status;
}

// Nodes are settled once all their sources are; passes that settle nothing more leave a cycle.
NTSTATUS CUacDevice::CheckAcyclic() {
  constexpr ULONG kMaxSources = 256;
  const ULONG nodes = GetEntityCount();
  CVisitedNodes settled(nodes);
  auto* sources = static_cast<ULONG*>(ExAllocatePoolWithTag(PagedPool, kMaxSources * sizeof(ULONG), kTempTag));
  NTSTATUS status = settled.Valid() && sources != nullptr ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
  // Each pass must settle at least one node, so there are at most as many passes as nodes. If node
  // 1 feeds from 0 and node 2 from 1, one pass settles all three. If 1 and 2 feed each other, a
  // pass changes nothing and the check fails.
  for (ULONG left = nodes; NT_SUCCESS(status) && left != 0;) {
    const ULONG before = left;
    for (ULONG id = 0; id < nodes; ++id) {
      IAudioEntity* entity = nullptr;
      // Reset for each node, because GetSourceIds is given this variable by address and may change
      // it.
      ULONG count = kMaxSources;
      if (settled.Seen(id)) continue;
      // A node that cannot be fetched, or whose sources cannot be read, counts as having none and
      // settles at once.
      if (!NT_SUCCESS(GetEntity(id, &entity)) || !NT_SUCCESS(entity->GetSourceIds(&count, sources))) count = 0;
      bool ready = true;  // a source outside the list has nothing to wait for
      // The range test comes first, as Seen returns false for an id outside the list and the node
      // would then never become ready.
      for (ULONG s = 0; s < count && ready; ++s) ready = sources[s] >= nodes || settled.Seen(sources[s]);
      if (ready && settled.FirstVisit(id)) --left;
    }
    if (left == before) status = STATUS_UNSUCCESSFUL;
  }
  if (sources != nullptr) ExFreePoolWithTag(sources, kTempTag);
  return status;
}

// ---- the engine's path -----------------------------------------------------------------------------------

NTSTATUS CUacDevice::CollectUpstreamEntities(CUsbStreamEngine* engine, ULONG startId) {
  CNodeQueue queue;
  queue.Push(&startId, 1);
  NTSTATUS status = STATUS_SUCCESS;
  for (ULONG id = 0; queue.Pop(&id);) {
    IAudioEntity* entity = nullptr;
    // A node already on the engine is not expanded again. This ends cycles, handles nodes shared
    // by two branches, and lets ConnectEngine call this for several output terminals.
    if (NT_SUCCESS(engine->FindEntity(id, &entity))) continue;
    status = FindEntityById(id, &entity);
    if (NT_SUCCESS(status)) status = engine->AddEntity(entity);
    // A sum node is added itself, but the walk does not go on to its sources.
    if (NT_SUCCESS(status) && entity->GetSourceCount() != 0 && entity->GetType() != kNodeSum)
      status = queue.PushSources(entity);
    if (!NT_SUCCESS(status)) return status;
  }
  return status;
}

// Whether the stream's terminal node lies upstream of the output node.
NTSTATUS CUacDevice::OutputReaches(ULONG outputNodeId, ULONG terminalNodeId, bool* reached) {
  *reached = false;
  // Nothing is added to an engine here, so this search needs its own record of visited nodes to
  // end on a cycle.
  CVisitedNodes visited(GetEntityCount());
  if (!visited.Valid()) return STATUS_INSUFFICIENT_RESOURCES;
  CNodeQueue queue;
  queue.Push(&outputNodeId, 1);
  for (ULONG id = 0; queue.Pop(&id);) {
    // Compared before the node is looked up, so an output node equal to the terminal node counts
    // as reached.
    if (id == terminalNodeId) {
      *reached = true;
      return STATUS_SUCCESS;
    }
    IAudioEntity* entity = nullptr;
    if (!visited.FirstVisit(id)) continue;
    if (!NT_SUCCESS(FindEntityById(id, &entity))) return STATUS_SUCCESS;
    // Unlike CollectUpstreamEntities, this goes through sum nodes too, so a stream that enters a
    // mix is still found behind it.
    const NTSTATUS status = queue.PushSources(entity);
    if (!NT_SUCCESS(status)) return status;
  }
  return STATUS_SUCCESS;
}

// A capture engine takes everything upstream of its terminal node; a render engine everything upstream
// of each output terminal node (of a type other than "Stream") that its terminal node feeds.
NTSTATUS CUacDevice::ConnectEngine(CUsbStreamEngine* engine, ULONG terminalNodeId) {
  if (engine->IsCapture()) return CollectUpstreamEntities(engine, terminalNodeId);
  // Stays an error until one output has been collected, so a render stream that feeds no usable
  // output fails.
  NTSTATUS result = STATUS_INVALID_PARAMETER;
  for (ULONG i = 0; i < GetEntityCount(); ++i) {
    IAudioEntity* entity = nullptr;
    if (!NT_SUCCESS(GetEntity(i, &entity)) || entity->GetType() != kNodeOutputTerminal) continue;
    CInterface<ITerminalNode> terminal(entity, IID_ITerminalNode);
    // Preset to the type that is skipped.
    ULONG endpointType = kEndpointStream;
    if (!terminal || !NT_SUCCESS(terminal->GetCurrent(&endpointType)) || endpointType == kEndpointStream) continue;
    bool reached = false;
    if (!NT_SUCCESS(OutputReaches(entity->GetId(), terminalNodeId, &reached))) return STATUS_INVALID_PARAMETER;
    if (!reached) continue;
    // Outputs add up: a stream feeding both a speaker and a headphone terminal gets the nodes of
    // both paths, with shared ones added once.
    result = CollectUpstreamEntities(engine, entity->GetId());
    if (!NT_SUCCESS(result)) return result;
  }
  return result;
}

// ---- nodes the parsers add ---------------------------------------------------------------------------

IAudioEntity* CUacDevice::PathEntity(StreamEngine* engine, ULONG type, ULONG maxEntities) {
  // maxEntities limits the search to the first entries of the engine. The result is borrowed, and
  // null means no node of that type was found there.
  for (ULONG i = 0; i < std::min(engine->GetEntityCount(), maxEntities); ++i) {
    IAudioEntity* entity = nullptr;
    if (NT_SUCCESS(engine->GetEntity(i, &entity)) && entity->GetType() == type) return entity;
  }
  return nullptr;
}

// A node the parser made, after its initialisation (`status`): added to the device and to the engine
// (whose processing clients it joins when it is one); its creation reference is dropped either way.
NTSTATUS CUacDevice::AdoptPathNode(IAudioEntity* node, NTSTATUS status, CUsbStreamEngine* engine) {
  // Each step runs only if the one before it succeeded. The device comes first, since a node's id
  // is its position in the device list.
  if (NT_SUCCESS(status)) status = AddEntity(node);
  if (NT_SUCCESS(status)) status = engine->AddEntity(node);
  node->Release();
  return status;
}

// The id must be GetEntityCount() as it stands at the call, because AdoptPathNode appends the node
// at that position.
NTSTATUS CUacDevice::CreateSoftMuteNode(ULONG id, ULONG sourceId, CUsbStreamEngine* engine) {
  auto* node = new (NonPagedPool, m_ObjectTag) CSoftMuteNode(nullptr, id);
  if (node == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  node->AddRef();
  // Init is an argument, so it runs before AdoptPathNode does; its failure is passed along and the
  // node is still released there.
  return AdoptPathNode(node, node->Init(sourceId, 1), engine);
}

NTSTATUS CUacDevice::CreateSelectorNode(ULONG id, ULONG sourceId, CUsbStreamEngine* engine) {
  auto* node = new (NonPagedPool, m_ObjectTag) CSelectorNode(nullptr, id);
  if (node == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  node->AddRef();
  // The selector starts with a single source, copied from the caller's argument or read during
  // this call, since sourceId is gone once the function returns.
  return AdoptPathNode(node, node->SetSourceIds(1, &sourceId), engine);
}

// Takes a node id, not a USB id: it looks for the output terminal entity whose head node has that
// id and sets its source through that entity, so the node then feeds from sourceId alone.
NTSTATUS CUacDevice::FeedOutputTerminal(ULONG outputNodeId, ULONG sourceId) {
  CLinkedList::Position position = m_UacEntities->GetHeadPosition();
  CUacEntity* entity = nullptr;
  while (m_UacEntities->NextPointer(&position, &entity)) {
    ULONG output = 0;
    if (entity->GetType() == AUDIO_AC_OUTPUT_TERMINAL && NT_SUCCESS(entity->GetHeadNodeId(&output)) &&
        output == outputNodeId)
      return entity->SetHeadNodeSources(1, &sourceId);
  }
  return STATUS_UNSUCCESSFUL;
}

bool CUacDevice::IsDirectPath(StreamEngine* engine) {
  constexpr ULONG kTerminalNodes = 2;
  // Exactly one input and one output terminal node with nothing between them; a third node of any
  // kind makes this false.
  return engine->GetEntityCount() == kTerminalNodes && PathEntity(engine, kNodeInputTerminal) != nullptr &&
         PathEntity(engine, kNodeOutputTerminal) != nullptr;
}

// Input terminal node -> software mute (-> selector, capture before Vista) -> output terminal node.
NTSTATUS CUacDevice::CompleteDirectStream(CUsbStreamEngine* engine) {
  constexpr ULONG kTerminalNodes = 2;
  IAudioEntity* input = PathEntity(engine, kNodeInputTerminal, kTerminalNodes);
  IAudioEntity* output = PathEntity(engine, kNodeOutputTerminal, kTerminalNodes);
  if (input == nullptr || output == nullptr) return STATUS_UNSUCCESSFUL;
  // The next free position in the device list. With 6 entities the mute gets id 6 and, if needed,
  // the selector gets 7; the output terminal is then fed from 7, otherwise from 6.
  const ULONG muteId = GetEntityCount();
  NTSTATUS status = CreateSoftMuteNode(muteId, input->GetId(), engine);
  ULONG last = muteId;
  if (NT_SUCCESS(status) && engine->IsCapture() && !RtlIsNtDdiVersionAvailable(NTDDI_VISTA)) {
    // Read again because adding the mute node has made the list longer.
    last = GetEntityCount();
    status = CreateSelectorNode(last, muteId, engine);
  }
  // The output is rewired last, so it never names a node that could not be created.
  return NT_SUCCESS(status) ? FeedOutputTerminal(output->GetId(), last) : status;
}

// Before Vista, a capture path of its two terminals and units but no selector gets one in front of
// its output terminal node, fed with what fed that node.
NTSTATUS CUacDevice::InsertCaptureSelector(CUsbStreamEngine* engine) {
  // Returns success when there is nothing to do, which includes a path that already has a
  // selector.
  if (RtlIsNtDdiVersionAvailable(NTDDI_VISTA) || PathEntity(engine, kNodeSelector) != nullptr) return STATUS_SUCCESS;
  ULONG terminals = 0;
  for (ULONG i = 0; i < engine->GetEntityCount(); ++i) {
    IAudioEntity* entity = nullptr;
    if (NT_SUCCESS(engine->GetEntity(i, &entity)))
      terminals += entity->GetType() == kNodeInputTerminal || entity->GetType() == kNodeOutputTerminal ? 1 : 0;
  }
  IAudioEntity* output = PathEntity(engine, kNodeOutputTerminal);
  // Paths with more or fewer terminal nodes are left as they are.
  if (terminals != 2 || output == nullptr) return STATUS_SUCCESS;
  ULONG source = 0;
  ULONG count = 1;
  // The present source is read before rewiring, as FeedOutputTerminal replaces it. With node 4
  // feeding the output and 9 entities, the selector becomes node 9 fed from 4, and the output is
  // then fed from 9.
  NTSTATUS status = output->GetSourceIds(&count, &source);
  const ULONG selectorId = GetEntityCount();
  if (NT_SUCCESS(status)) status = CreateSelectorNode(selectorId, source, engine);
  return NT_SUCCESS(status) ? FeedOutputTerminal(output->GetId(), selectorId) : status;
}

// ---- endpoint types -------------------------------------------------------------------------------------

void CUacDevice::LinkEndpointTypes() {
  for (ULONG i = 0; i < GetEntityCount(); ++i) {
    IAudioEntity* entity = nullptr;
    if (!NT_SUCCESS(GetEntity(i, &entity)) || entity->GetType() != kNodeEndpointType) continue;
    CInterface<IEndpointTypeNode> node(entity, IID_IEndpointTypeNode);
    ULONG source = 0;
    ULONG count = 1;
    ULONG endpointType = kEndpointStream;
    // A node that lacks the interface, has no single source or cannot give its type is passed
    // over; linking never fails the parse.
    if (node && NT_SUCCESS(entity->GetSourceIds(&count, &source)) && count == 1 &&
        NT_SUCCESS(node->GetCurrent(&endpointType)))
      LinkUpstream(node.Get(), source, endpointType);
  }
}

// Along nodes of exactly one source, each switch and level node is told the endpoint type and follows
// the endpoint-type node. A node met again ends the walk.
void CUacDevice::LinkUpstream(IEndpointTypeNode* endpointTypeNode, ULONG firstSource, ULONG endpointType) {
  CVisitedNodes visited(GetEntityCount());
  IAudioEntity* entity = nullptr;
  // The loop has no step of its own: GetSourceIds at the end of the body writes the next id. If
  // the bitmap could not be allocated, nothing is linked.
  for (ULONG id = firstSource; visited.Valid() && visited.FirstVisit(id);) {
    // A node with no source or several ends the walk and is not told the type itself. From 7 to 5
    // to 3, with two sources at 3, nodes 7 and 5 are handled and 3 is not.
    if (!NT_SUCCESS(FindEntityById(id, &entity)) || entity->GetSourceCount() != 1) return;
    CInterface<IEndpointTypeSink> sink(entity, IID_IEndpointTypeSink);
    if (sink) {
      // The present type is handed over directly; registering as a listener is what ties the node
      // to later changes.
      sink->SetEndpointType(endpointType, nullptr);
      endpointTypeNode->AddListener(sink.Get());
    }
    ULONG count = 1;
    if (!NT_SUCCESS(entity->GetSourceIds(&count, &id))) return;
  }
}
