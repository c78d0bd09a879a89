// The topology filter's connections, walked upstream from every output terminal. Node input pins
// are numbered from 1 (pin 0 of a node is its output). A node is walked once; a source cycle fails
// the build, and so does an output terminal or node whose source is neither a node nor a terminal.

#include <cstring>

#include "ks/TopologyMiniport.h"

namespace {
// As FromNode or ToNode this means the filter itself, and the pin number beside it is then a
// filter pin.
constexpr ULONG kFilter = PCFILTER_NODE;
// A node goes from new to walking, and from there to connected or failed; the last two are final.
enum : UCHAR { kNodeNew = 0, kNodeWalking = 1, kNodeConnected = 2, kNodeFailed = 3 };

// A block of `count` ULONGs from paged pool, freed with the holder.
class CIdBuffer {
 public:
  // Get() returns null both for a count of 0 and for a failed allocation, so users must tell the
  // two apart by the count.
  explicit CIdBuffer(ULONG count)
      : m_Ids(count != 0 ? static_cast<ULONG*>(ExAllocatePoolWithTag(PagedPool, count * sizeof(ULONG),
                                                                      CTopologyMiniport::kPoolTag))
                         : nullptr) {}
  ~CIdBuffer() {
    if (m_Ids != nullptr) ExFreePoolWithTag(m_Ids, CTopologyMiniport::kPoolTag);
  }
  // A copy would free the same block twice.
  CIdBuffer(const CIdBuffer&) = delete;
  CIdBuffer& operator=(const CIdBuffer&) = delete;
  ULONG* Get() const { return m_Ids; }

 private:
  ULONG* m_Ids;
};

bool SameConnection(const PCCONNECTION_DESCRIPTOR& a, const PCCONNECTION_DESCRIPTOR& b) {
  return a.FromNode == b.FromNode && a.FromNodePin == b.FromNodePin && a.ToNode == b.ToNode &&
         a.ToNodePin == b.ToNodePin;
}
}  // namespace

// Shared by one whole walk. It owns nothing: BuildConnections frees list and the state bytes.
// nodeState has one byte per index into m_NodeRecords, and cycle stays set once raised.
struct CTopologyMiniport::BuildState {
  PCCONNECTION_DESCRIPTOR* list = nullptr;  // oldest first
  ULONG count = 0;
  ULONG capacity = 0;
  UCHAR* nodeState = nullptr;
  bool cycle = false;
};

// Sizes a scratch list for the worst case, lets the walk fill it, then copies the result into an
// array of the exact size.
NTSTATUS CTopologyMiniport::BuildConnections() {
  BuildState state;
  ULONG capacity = 0;
  for (ULONG i = 0; i < m_NodeCount; ++i) {
    const ULONG sources = m_NodeRecords[i].entity->GetSourceCount();
    // A node without sources still takes one connection, from its terminal. Nodes with 2 and 0
    // sources plus 3 pins give room for 2 + 1 + 3 = 6.
    capacity += sources != 0 ? sources : 1;
  }
  capacity += m_PinCount;
  // Rounds the one byte per node up to whole ULONGs: 5 nodes need (5 + 3) / 4 = 2.
  CIdBuffer stateBytes((m_NodeCount + sizeof(ULONG) - 1) / sizeof(ULONG));
  auto* list = static_cast<PCCONNECTION_DESCRIPTOR*>(
      ExAllocatePoolWithTag(PagedPool, capacity * sizeof(PCCONNECTION_DESCRIPTOR), kPoolTag));
  // Without nodes the state buffer is null by design, so null counts as a failure only when there
  // are nodes.
  if (list == nullptr || (m_NodeCount != 0 && stateBytes.Get() == nullptr)) {
    if (list != nullptr) ExFreePoolWithTag(list, kPoolTag);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  state = {list, 0, capacity, reinterpret_cast<UCHAR*>(stateBytes.Get()), false};
  if (m_NodeCount != 0) std::memset(state.nodeState, kNodeNew, m_NodeCount);
  NTSTATUS status = STATUS_SUCCESS;
  for (ULONG pin = 0; pin < m_PinCount && NT_SUCCESS(status); ++pin)
    if (m_Terminals[pin].entity->GetType() == kNodeOutputTerminal) status = ConnectOutput(state, m_Terminals[pin]);
  if (NT_SUCCESS(status) && state.count != 0) {
    m_Connections = static_cast<PCCONNECTION_DESCRIPTOR*>(
        ExAllocatePoolWithTag(PagedPool, state.count * sizeof(PCCONNECTION_DESCRIPTOR), kPoolTag));
    if (m_Connections == nullptr) status = STATUS_INSUFFICIENT_RESOURCES;
    // The walk adds the connections of a source before the one leading away from it; reversing
    // puts the downstream end first. With 3 entries, new entry 0 is old entry 2.
    for (ULONG i = 0; NT_SUCCESS(status) && i < state.count; ++i) m_Connections[i] = list[state.count - 1 - i];
    if (NT_SUCCESS(status)) m_ConnectionCount = state.count;
  }
  ExFreePoolWithTag(list, kPoolTag);
  return status;
}

// The output terminal's first source feeds the output pin.
NTSTATUS CTopologyMiniport::ConnectOutput(BuildState& state, const EntityRecord& output) {
  // sourceId has room for one id, so just one is asked for.
  ULONG count = 1;
  ULONG sourceId = 0;
  if (!NT_SUCCESS(output.entity->GetSourceIds(&count, &sourceId)) || count == 0) return STATUS_UNSUCCESSFUL;
  ULONG index = 0;
  if (FindNodeByEntityId(sourceId, &index) != nullptr) {
    // Unlike in ConnectSource, any failure of this node is passed on and ends the build.
    const NTSTATUS status = ConnectNode(state, index);
    if (!NT_SUCCESS(status)) return status;
    return AddConnection(state, {m_NodeRecords[index].id, 0, kFilter, output.id});
  }
  const EntityRecord* terminal = FindTerminalByEntityId(sourceId);
  if (terminal == nullptr) return STATUS_UNSUCCESSFUL;
  return AddConnection(state, {kFilter, terminal->id, kFilter, output.id});
}

// Connects a node's inputs depth first, by calling ConnectSource, which calls back here for
// sources that are nodes.
NTSTATUS CTopologyMiniport::ConnectNode(BuildState& state, ULONG nodeIndex) {
  // A node feeding several others is walked for the first of them; the rest just add their own
  // connection from it.
  if (state.nodeState[nodeIndex] == kNodeConnected) return STATUS_SUCCESS;
  if (state.nodeState[nodeIndex] == kNodeFailed) return STATUS_UNSUCCESSFUL;
  // Reached again while its own sources are still being walked: with A fed by B and B fed by A,
  // the second visit to A ends here.
  if (state.nodeState[nodeIndex] == kNodeWalking) {
    state.cycle = true;
    return STATUS_UNSUCCESSFUL;
  }
  // Must be set before the sources are walked, or a cycle would recurse without end.
  state.nodeState[nodeIndex] = kNodeWalking;
  const EntityRecord& node = m_NodeRecords[nodeIndex];
  ULONG count = node.entity->GetSourceCount();
  NTSTATUS status = STATUS_SUCCESS;
  if (count == 0) {
    // A node without sources is fed by the terminal that shares its entity id.
    const EntityRecord* terminal = FindTerminalByEntityId(node.entity->GetId());
    status = terminal != nullptr ? AddConnection(state, {kFilter, terminal->id, node.id, 1}) : STATUS_UNSUCCESSFUL;
  } else {
    // Held in pool because this call recurses and kernel stacks are small.
    CIdBuffer ids(count);
    status = ids.Get() != nullptr ? node.entity->GetSourceIds(&count, ids.Get()) : STATUS_INSUFFICIENT_RESOURCES;
    for (ULONG i = 0; NT_SUCCESS(status) && i < count; ++i) status = ConnectSource(state, ids.Get()[i], node.id, i + 1);
  }
  state.nodeState[nodeIndex] = NT_SUCCESS(status) ? kNodeConnected : kNodeFailed;
  return status;
}

// A node source is connected first; its own failure does not fail this node unless it closed a cycle.
NTSTATUS CTopologyMiniport::ConnectSource(BuildState& state, ULONG sourceId, ULONG toNode, ULONG toPin) {
  ULONG index = 0;
  if (FindNodeByEntityId(sourceId, &index) != nullptr) {
    const NTSTATUS status = ConnectNode(state, index);
    // The flag is needed because ConnectNode returns the same STATUS_UNSUCCESSFUL for a cycle as
    // for an ordinary failure, which is tolerated below.
    if (state.cycle) return STATUS_UNSUCCESSFUL;
    if (status == STATUS_INSUFFICIENT_RESOURCES) return status;
    return AddConnection(state, {m_NodeRecords[index].id, 0, toNode, toPin});
  }
  const EntityRecord* terminal = FindTerminalByEntityId(sourceId);
  if (terminal == nullptr) return STATUS_UNSUCCESSFUL;
  return AddConnection(state, {kFilter, terminal->id, toNode, toPin});
}

// Adding a connection that is already listed succeeds without a second entry.
NTSTATUS CTopologyMiniport::AddConnection(BuildState& state, const PCCONNECTION_DESCRIPTOR& connection) {
  for (ULONG i = 0; i < state.count; ++i)
    if (SameConnection(state.list[i], connection)) return STATUS_SUCCESS;
  if (state.count == state.capacity) return STATUS_INSUFFICIENT_RESOURCES;
  state.list[state.count++] = connection;
  return STATUS_SUCCESS;
}
