/*
 * Models one audio unit as a chain of nodes, held as a list of counted references beside a pool
 * copy of the unit's descriptor. ParseDescriptor has to succeed first, because it creates the list
 * that the other methods test for. AddNode inserts at the head, so the node added first ends up at
 * the tail, the end of the chain. SetHeadNodeSources ties the list's head to the unit's sources,
 * and ChainNodes walks from head to tail and makes the preceding node the source of the next.
 */
#include "core/UacEntity.h"

#include <cstring>

namespace {

// Nodes that take the previous node of a unit's chain as their first source.
bool TakesChainSource(ULONG type) {
  switch (type) {
    case kNodeOutputTerminal: case kNodeMute: case kNodeVolume: case kNodeAgc: case kNodeLoudness:
    case kNodePrivateLevel: case kNodeBass: case kNodeMid: case kNodeTreble: case kNodeEndpointType:
    case kNodePrivate15: case kNodePrivateSwitch18: case kNodePrivate19: case kNodePrivate20:
    case kNodePrivateSwitch22: case kNodeDsp:
      return true;
    default:
      return false;
  }
}

// Nodes that are not fed from the unit's sources at all.
bool TakesNoUnitSources(ULONG type) {
  return type == kNodeClock || type == kNodeRefused14 || type == kNodeVolume16 || type == kNodePrivate17 ||
         type == kNodeRefused21 || type < kNodeOutputTerminal || type > kNodeDsp;
}

}  // namespace

CUacEntity::CUacEntity(PUNKNOWN outerUnknown, ULONG id, ULONG type) : CAudioEntity(outerUnknown, id, type) {}

CUacEntity::~CUacEntity() {
  if (m_Descriptor != nullptr) ExFreePoolWithTag(m_Descriptor, kPoolTag);
  if (m_Nodes != nullptr) {
    IAudioEntity* node;
    while (m_Nodes->RemoveHeadPointer(&node)) node->Release();
    delete m_Nodes;
  }
}

NTSTATUS CUacEntity::ParseDescriptor(const UCHAR* descriptor, PUNKNOWN usbAccess) {
  if (descriptor == nullptr || usbAccess == nullptr || descriptor[0] == 0) return STATUS_INVALID_PARAMETER;
  const ULONG length = descriptor[0];
  auto* copy = static_cast<UCHAR*>(ExAllocatePoolWithTag(PagedPool, length, kPoolTag));
  // Both allocations come before a member changes, so a failure leaves the earlier descriptor and
  // list in place.
  auto* nodes = new (NonPagedPool, kPoolTag) CLinkedList();
  if (copy == nullptr || nodes == nullptr) {
    if (copy != nullptr) ExFreePoolWithTag(copy, kPoolTag);
    delete nodes;
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  std::memcpy(copy, descriptor, length);
  if (m_Descriptor != nullptr) ExFreePoolWithTag(m_Descriptor, kPoolTag);
  m_Descriptor = copy;
  // A repeated parse keeps the nodes already added and drops the new, empty list.
  if (m_Nodes == nullptr) m_Nodes = nodes;
  else delete nodes;
  m_UsbAccess = usbAccess;
  return STATUS_SUCCESS;
}

NTSTATUS CUacEntity::OnInterrupt(ULONG, ULONG, ULONG* nodeId) {
  // Answers for a unit of exactly one node. With several it fails, since the interrupt's arguments
  // are not used to pick one.
  if (nodeId == nullptr || m_Nodes == nullptr || m_Nodes->GetCount() != 1) return STATUS_UNSUCCESSFUL;
  return GetHeadNodeId(nodeId);
}

// Reads the tail, which is the node added first, not the list's head. After adding 5 and then 6
// the result is 5.
NTSTATUS CUacEntity::GetHeadNodeId(ULONG* id) {
  IAudioEntity* last = nullptr;
  ULONG_PTR value = 0;
  if (id == nullptr || m_Nodes == nullptr || !m_Nodes->GetTail(&value)) return STATUS_UNSUCCESSFUL;
  last = reinterpret_cast<IAudioEntity*>(value);
  *id = last->GetId();
  return STATUS_SUCCESS;
}

NTSTATUS CUacEntity::AddNode(IAudioEntity* node) {
  if (node == nullptr || m_Nodes == nullptr) return STATUS_UNSUCCESSFUL;
  // The list owns this reference. The destructor releases it, and a failed insert gives it back
  // below.
  node->AddRef();
  if (m_Nodes->AddHead(reinterpret_cast<ULONG_PTR>(node)) != nullptr) return STATUS_SUCCESS;
  node->Release();
  return STATUS_UNSUCCESSFUL;
}

// Hands out the list's own pointer without AddRef, so the caller must not release it.
NTSTATUS CUacEntity::GetNode(ULONG index, IAudioEntity** node) {
  if (node == nullptr || m_Nodes == nullptr) return STATUS_UNSUCCESSFUL;
  ULONG_PTR value = 0;
  if (!m_Nodes->GetAt(index, &value)) return STATUS_INVALID_PARAMETER;
  *node = reinterpret_cast<IAudioEntity*>(value);
  return STATUS_SUCCESS;
}

NTSTATUS CUacEntity::GetNodeCount(ULONG* count) {
  if (count == nullptr || m_Nodes == nullptr) return STATUS_UNSUCCESSFUL;
  *count = m_Nodes->GetCount();
  return STATUS_SUCCESS;
}

NTSTATUS CUacEntity::SetHeadNodeSources(ULONG count, const ULONG* ids) {
  ULONG_PTR value = 0;
  if (ids == nullptr || count == 0 || m_Nodes == nullptr || !m_Nodes->GetHead(&value)) return STATUS_UNSUCCESSFUL;
  auto* head = reinterpret_cast<IAudioEntity*>(value);
  const ULONG type = head->GetType();
  // These two take the whole id list, provided the count equals what they already have. A mismatch
  // leaves them unchanged and still returns success.
  if (type == kNodeSelector || type == kNodeSum) {
    if (count == head->GetSourceCount()) head->SetSourceIds(count, ids);
  } else if (!TakesNoUnitSources(type)) {
    SetFirstSourceId(head, ids[0]);
  }
  return STATUS_SUCCESS;
}

NTSTATUS CUacEntity::ChainNodes() {
  if (m_Nodes == nullptr || m_Nodes->IsEmpty()) return STATUS_SUCCESS;
  CLinkedList::Position position = m_Nodes->GetHeadPosition();
  IAudioEntity* node = nullptr;
  m_Nodes->NextPointer(&position, &node);
  ULONG id = node->GetId();
  while (m_Nodes->NextPointer(&position, &node)) {
    const ULONG type = node->GetType();
    if (TakesChainSource(type)) SetFirstSourceId(node, id);
    // An output terminal is not passed on as a source: in the chain volume 3, terminal 4, mute 5,
    // both 4 and 5 take 3.
    if (type != kNodeOutputTerminal) id = node->GetId();
  }
  return STATUS_SUCCESS;
}
