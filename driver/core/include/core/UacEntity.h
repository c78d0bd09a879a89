#pragma once
// The base of every descriptor-backed entity (USB units and terminals): a copy of its class-specific
// descriptor, the interface through which it reaches the USB device, and the list of the control
// nodes it built. The list runs from the node added last (the upstream end of the unit's chain) to
// the node added first (the downstream end, which entities downstream of the unit take as source).

#include "common/LinkedList.h"
#include "core/AudioEntity.h"

class CUacEntity : public CAudioEntity {
 public:
  static constexpr ULONG kPoolTag = MakeTag("AUAT");

  CUacEntity(PUNKNOWN outerUnknown, ULONG id, ULONG type);
  ~CUacEntity() override;

  // Copies bLength bytes of `descriptor` and keeps `usbAccess` (not referenced); both are required.
  virtual NTSTATUS ParseDescriptor(const UCHAR* descriptor, PUNKNOWN usbAccess);
  // The entity's reaction to a status interrupt; *nodeId the node that changed. The base answers
  // for a unit with exactly one node.
  virtual NTSTATUS OnInterrupt(ULONG control, ULONG channel, ULONG* nodeId);

  // The entity id of the downstream end of the chain.
  NTSTATUS GetHeadNodeId(ULONG* id);
  // Takes a reference and puts the node at the front of the list.
  NTSTATUS AddNode(IAudioEntity* node);
  // No reference is added.
  NTSTATUS GetNode(ULONG index, IAudioEntity** node);
  NTSTATUS GetNodeCount(ULONG* count);
  // Feeds the upstream end of the chain with the unit's sources: selectors and sum nodes take the
  // whole list when it has their source count, most other nodes the first id.
  NTSTATUS SetHeadNodeSources(ULONG count, const ULONG* ids);
  // Makes each node of the list the source of the next one.
  NTSTATUS ChainNodes();

 protected:
  PUNKNOWN m_UsbAccess = nullptr;
  UCHAR* m_Descriptor = nullptr;
  CLinkedList* m_Nodes = nullptr;
};
