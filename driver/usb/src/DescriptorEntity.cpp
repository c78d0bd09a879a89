/*
 * Turns one class-specific AudioControl descriptor into an entity with its chain of nodes. Init
 * checks the descriptor, has it parsed, then runs Prepare, BuildNodes and ChainNodes in that
 * order, stopping at the first failure. The terminal builders create nodes and pass each through
 * AdoptNode, which enters it in both the device's entity list and this entity's own node list. The
 * lookups at the end walk that second list by node type.
 */
#include "uac/DescriptorEntity.h"

#include "core/AudioHal.h"
#include "ks/TerminalNodes.h"
#include "usb/usbaudio.h"

CDescriptorEntity::CDescriptorEntity(PUNKNOWN outerUnknown, ULONG id, UCHAR subtype, const DescriptorRules& rules,
                                     ULONG nodeTag)
    : CUacEntity(outerUnknown, id, subtype), m_Subtype(subtype), m_Rules(rules), m_NodeTag(nodeTag) {}

NTSTATUS CDescriptorEntity::Init(const UCHAR* descriptor, IAudioHal* device) {
  // The order matters: the length byte must be at least 3 before bytes 1 and 2 are read, and
  // DescriptorFits then checks the rest against the rules.
  if (descriptor == nullptr || device == nullptr || descriptor[0] < 3 || descriptor[1] != CS_INTERFACE ||
      descriptor[2] != m_Subtype || !DescriptorFits(descriptor, m_Rules))
    return STATUS_INVALID_PARAMETER;
  NTSTATUS status = ParseDescriptor(descriptor, device);
  if (!NT_SUCCESS(status)) return status;
  m_Device = device;
  m_Id = UsbId();
  m_Type = m_Subtype;
  status = Prepare();
  if (NT_SUCCESS(status)) status = BuildNodes(device);
  if (NT_SUCCESS(status)) status = ChainNodes();
  return status;
}

// Takes over the caller's reference and drops it on success and failure alike, so callers must not
// touch the node afterwards. `status` is the result of the node's Init, which has already run as
// an argument; a failed one skips both lists.
NTSTATUS CDescriptorEntity::AdoptNode(IAudioHal* device, IAudioEntity* node, NTSTATUS status) {
  if (NT_SUCCESS(status)) status = AudioHal::FromInterface(device)->AddEntity(node);
  if (NT_SUCCESS(status)) status = AddNode(node);
  node->Release();
  return status;
}

NTSTATUS CDescriptorEntity::BuildInputTerminalNode(IAudioHal* device, ITerminalNode* terminal, USHORT terminalType) {
  auto* node = NewNode<CInputTerminalNode>(device);
  if (node == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  ULONG record[kCapabilityDwords] = {};
  device->QueryCapabilities(TRUE, TerminalTypeToInputEndpoint(terminalType), record);
  return AdoptNode(device, node, node->Init(terminal, record));
}

NTSTATUS CDescriptorEntity::BuildOutputTerminalNodes(IAudioHal* device, ITerminalNode* terminal,
                                                     const OutputTypeTables& types) {
  // With three types this makes output nodes 0, 1 and 2, then one endpoint-type node; with a
  // single type there is nothing to choose between, so that node is left out. Nodes adopted before
  // a failure stay in the lists.
  for (ULONG i = 0; i < types.count; ++i) {
    auto* node = NewNode<COutputTerminalNode>(device, i);
    if (node == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    ULONG record[kCapabilityDwords] = {};
    device->QueryCapabilities(FALSE, types.endpointTypes[i], record);
    const NTSTATUS status = AdoptNode(device, node, node->Init(terminal, record));
    if (!NT_SUCCESS(status)) return status;
  }
  if (types.count < 2) return STATUS_SUCCESS;
  auto* selector = NewNode<CEndpointTypeNode>(device);
  if (selector == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  return AdoptNode(device, selector, selector->Init(terminal, DeviceObject(), device));
}

// Widens the descriptor's byte ids to ULONGs: two ids need a temporary array of 8 bytes, freed
// whether or not SetSourceIds succeeds.
NTSTATUS CDescriptorEntity::TakeSources(ULONG count, const UCHAR* ids) {
  if (count == 0) return SetSourceIds(0, nullptr);
  auto* sources = static_cast<ULONG*>(ExAllocatePoolWithTag(PagedPool, count * sizeof(ULONG), kSourceTag));
  if (sources == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  for (ULONG i = 0; i < count; ++i) sources[i] = ids[i];
  const NTSTATUS status = SetSourceIds(count, sources);
  ExFreePoolWithTag(sources, kSourceTag);
  return status;
}

IAudioEntity* CDescriptorEntity::FirstNode(ULONG type) {
  ULONG count = 0;
  GetNodeCount(&count);
  for (ULONG i = 0; i < count; ++i) {
    IAudioEntity* node = nullptr;
    if (NT_SUCCESS(GetNode(i, &node)) && node->GetType() == type) return node;
  }
  return nullptr;
}

// Returns how many nodes of the type were asked to read, not how many reads succeeded.
ULONG CDescriptorEntity::ReadSettingsOfNodes(ULONG type) {
  ULONG count = 0;
  ULONG read = 0;
  GetNodeCount(&count);
  for (ULONG i = 0; i < count; ++i) {
    IAudioEntity* node = nullptr;
    if (!NT_SUCCESS(GetNode(i, &node)) || node->GetType() != type) continue;
    node->ReadSettings();
    ++read;
  }
  return read;
}
