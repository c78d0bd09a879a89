#pragma once
// What every descriptor-backed entity of the USB device classes shares (Audio Class 1 and 2): the
// checked initialisation from its class-specific descriptor, the creation of its control nodes into
// the device and its own node list, its source list from the descriptor's USB ids, and the lookups
// of its nodes by type. Each family gives its walker rules and pool tags.

#include "common/NodeInterfaces.h"
#include "core/UacEntity.h"
#include "uac/DescriptorWalker.h"
#include "uac/TerminalSupport.h"

class CDescriptorEntity : public CUacEntity {
 public:
  // `id` is provisional: the descriptor's terminal, unit or clock id replaces it. `nodeTag`: the pool
  // tag of the nodes the entity builds.
  CDescriptorEntity(PUNKNOWN outerUnknown, ULONG id, UCHAR subtype, const DescriptorRules& rules, ULONG nodeTag);

  // Checks the descriptor (STATUS_INVALID_PARAMETER for NULL arguments, another type or subtype, or a
  // length its rule refuses), keeps a copy, builds the nodes into `device` and chains them.
  NTSTATUS Init(const UCHAR* descriptor, IAudioHal* device);

 protected:
  // What the class checks and reads before its nodes are built.
  virtual NTSTATUS Prepare() { return STATUS_SUCCESS; }
  virtual NTSTATUS BuildNodes(IAudioHal* device) = 0;
  // A node of class Node with the device's next entity id (and one reference); NULL without memory.
  template <typename Node, typename... Extra>
  Node* NewNode(IAudioHal* device, Extra... extra) const {
    auto* node = new (NonPagedPool, m_NodeTag) Node(nullptr, device->GetEntityCount(), extra...);
    if (node != nullptr) node->AddRef();
    return node;
  }
  // After the node's Init (`status`): adds it to the device and to this entity when that succeeded;
  // drops the creation reference either way.
  NTSTATUS AdoptNode(IAudioHal* device, IAudioEntity* node, NTSTATUS status);
  // The input terminal node of a terminal, with the capture capabilities of its terminal type.
  NTSTATUS BuildInputTerminalNode(IAudioHal* device, ITerminalNode* terminal, USHORT terminalType);
  // One output terminal node per selectable type (with its render capabilities), then an
  // endpoint-type node when there are several.
  NTSTATUS BuildOutputTerminalNodes(IAudioHal* device, ITerminalNode* terminal, const OutputTypeTables& types);
  // Sources from the descriptor's USB ids (replaced by node ids when the device resolves them).
  NTSTATUS TakeSources(ULONG count, const UCHAR* ids);
  // The first node of the list with that type; NULL when none.
  IAudioEntity* FirstNode(ULONG type);
  // ReadSettings on every node of a type; how many there were.
  ULONG ReadSettingsOfNodes(ULONG type);
  const UCHAR* Descriptor() const { return m_Descriptor; }
  // The device whose IAudioHal the entity was given; through it requests reach the adapter.
  PUNKNOWN Device() const { return m_UsbAccess; }
  UCHAR UsbId() const { return m_Descriptor[3]; }
  PDEVICE_OBJECT DeviceObject() const { return m_Device->GetDeviceObject(); }

  UCHAR m_Subtype;
  IAudioHal* m_Device = nullptr;  // not referenced: the device owns the entity

 private:
  const DescriptorRules& m_Rules;
  ULONG m_NodeTag;
};
