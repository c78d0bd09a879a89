// The Audio Class 1 input and output terminals: their endpoint types, jacks and nodes.

#include <algorithm>
#include <cstring>

#include "common/EndpointNames.h"
#include "core/Settings.h"
#include "ks/NodeBases.h"
#include "ks/TerminalNodes.h"
#include "uac/Uac1Descriptors.h"
#include "uac/Uac1Entities.h"
#include "uac/TerminalSupport.h"
#include "uac/UnitRequests.h"

namespace {

constexpr ULONG kTypeEntryBytes = 6;
constexpr ULONG kTypeCountBytes = 2;

const AUDIO_INPUT_TERMINAL_DESCRIPTOR* InputDescriptor(const UCHAR* d) {
  return reinterpret_cast<const AUDIO_INPUT_TERMINAL_DESCRIPTOR*>(d);
}
const AUDIO_OUTPUT_TERMINAL_DESCRIPTOR* OutputDescriptor(const UCHAR* d) {
  return reinterpret_cast<const AUDIO_OUTPUT_TERMINAL_DESCRIPTOR*>(d);
}

}  // namespace

// ---- CUac1InputTerminal ------------------------------------------------------------------------------

CUac1InputTerminal::CUac1InputTerminal(PUNKNOWN outerUnknown, ULONG id)
    : CUac1Entity(outerUnknown, id, AUDIO_AC_INPUT_TERMINAL) {}

CUac1InputTerminal::~CUac1InputTerminal() { FreeJacks(m_Jacks); }

NTSTATUS CUac1InputTerminal::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_ITerminalNode) return ReturnInterface(static_cast<ITerminalNode*>(this), object);
  return CUac1Entity::NonDelegatingQueryInterface(iid, object);
}

USHORT CUac1InputTerminal::TerminalType() const { return InputDescriptor(m_Descriptor)->wTerminalType; }

bool CUac1InputTerminal::HasJacks() const {
  const USHORT type = TerminalType();
  return (type >= AUDIO_TERMINAL_MICROPHONE && type <= AUDIO_TERMINAL_MICROPHONE_LAST) ||
         (type >= AUDIO_TERMINAL_HANDSET && type <= AUDIO_TERMINAL_BIDIRECTIONAL_LAST) ||
         type == AUDIO_TERMINAL_ANALOG_CONNECTOR || type == AUDIO_TERMINAL_LINE_CONNECTOR ||
         type == AUDIO_TERMINAL_SPDIF;
}

NTSTATUS CUac1InputTerminal::BuildNodes(IAudioHal* device) {
  NTSTATUS status = SetSourceIds(0, nullptr);
  if (NT_SUCCESS(status) && TerminalType() != AUDIO_TERMINAL_USB_STREAMING)
    status = ReadJackRecords(Device(), UsbId(), &m_JackCount, &m_Jacks);
  if (!NT_SUCCESS(status)) return status;
  auto* node = NewNode<CInputTerminalNode>(device);
  if (node == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  ULONG record[kCapabilityDwords] = {};
  device->QueryCapabilities(TRUE, TerminalTypeToInputEndpoint(TerminalType()), record);
  return AdoptNode(device, node, node->Init(static_cast<ITerminalNode*>(this), record));
}

NTSTATUS CUac1InputTerminal::GetCurrent(ULONG* endpointType) {
  if (endpointType == nullptr) return STATUS_INVALID_PARAMETER;
  *endpointType = Uac1EndpointType(TerminalType(), false);
  return STATUS_SUCCESS;
}

NTSTATUS CUac1InputTerminal::GetCount(ULONG* count) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  *count = 1;
  return STATUS_SUCCESS;
}

NTSTATUS CUac1InputTerminal::CopyList(ULONG* endpointTypes) { return GetCurrent(endpointTypes); }

NTSTATUS CUac1InputTerminal::SetCurrent(ULONG endpointType) {
  return endpointType == Uac1EndpointType(TerminalType(), false) ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

NTSTATUS CUac1InputTerminal::GetJackCount(ULONG* count, ULONG) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  CMutexGuard guard(m_JackLock);
  *count = HasJacks() ? m_JackCount : 0;
  return STATUS_SUCCESS;
}

NTSTATUS CUac1InputTerminal::CopyJackRecords(ULONG bytes, void* records, ULONG) {
  if (TerminalType() == AUDIO_TERMINAL_USB_STREAMING) return STATUS_INVALID_PARAMETER;
  CMutexGuard guard(m_JackLock);
  NTSTATUS status = CheckJackCopy(bytes, records, m_JackCount);
  if (!NT_SUCCESS(status)) return status;
  ApplyLiveJacks(m_Jacks, m_JackCount, ReadLiveJackMask(Device(), UsbId()));
  std::memcpy(records, m_Jacks, m_JackCount * kJackRecordBytes);
  return STATUS_SUCCESS;
}

NTSTATUS CUac1InputTerminal::CopyJacks(ULONG* count, ULONG bytes, void* records, ULONG jackSet) {
  CMutexGuard guard(m_JackLock);
  return CopyCountAndJacks(this, count, bytes, records, jackSet);
}

NTSTATUS CUac1InputTerminal::OnInterrupt(ULONG, ULONG, ULONG* nodeId) {
  IAudioEntity* node = FirstNode(kNodeInputTerminal);
  if (node == nullptr) return STATUS_UNSUCCESSFUL;
  if (nodeId != nullptr) *nodeId = node->GetId();
  node->ReadSettings();
  return STATUS_SUCCESS;
}

// ---- CUac1OutputTerminal -----------------------------------------------------------------------------

CUac1OutputTerminal::CUac1OutputTerminal(PUNKNOWN outerUnknown, ULONG id)
    : CUac1Entity(outerUnknown, id, AUDIO_AC_OUTPUT_TERMINAL) {}

CUac1OutputTerminal::~CUac1OutputTerminal() {
  for (ULONG i = 0; m_Jacks != nullptr && i < m_TypeCount; ++i) FreeJacks(m_Jacks[i]);
  for (void* table : {static_cast<void*>(m_EndpointTypes), static_cast<void*>(m_TerminalTypes),
                      static_cast<void*>(m_JackCounts), static_cast<void*>(m_Jacks)})
    if (table != nullptr) ExFreePoolWithTag(table, kBufferTag);
}

NTSTATUS CUac1OutputTerminal::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_ITerminalNode) return ReturnInterface(static_cast<ITerminalNode*>(this), object);
  return CUac1Entity::NonDelegatingQueryInterface(iid, object);
}

USHORT CUac1OutputTerminal::TerminalType() const { return OutputDescriptor(m_Descriptor)->wTerminalType; }

bool CUac1OutputTerminal::IsStreaming() const { return TerminalType() == AUDIO_TERMINAL_USB_STREAMING; }

NTSTATUS CUac1OutputTerminal::ReadChipType(USHORT* terminalType) {
  UCHAR reply[sizeof(USHORT)];
  ULONG received = 0;
  const UnitRequest request{URB_FUNCTION_VENDOR_INTERFACE, true, kChipRead, kChipOutputType};
  NTSTATUS status = SendUnitRequest(Device(), UsbId(), request, reply, sizeof reply, &received);
  if (NT_SUCCESS(status) && received < sizeof reply) status = STATUS_UNSUCCESSFUL;
  *terminalType = ReadLittle16(reply);
  return status;
}

// The chip's answer is not looked at: the driver's list holds only types the chip named.
void CUac1OutputTerminal::SelectChipType(USHORT terminalType) {
  UCHAR data[sizeof(USHORT)] = {static_cast<UCHAR>(terminalType), static_cast<UCHAR>(terminalType >> 8)};
  SendUnitRequest(Device(), UsbId(), {URB_FUNCTION_VENDOR_INTERFACE, false, kChipWrite, kChipOutputType}, data,
                  sizeof data);
}

NTSTATUS CUac1OutputTerminal::StoreType(ULONG endpointType) {
  return ReadWriteTerminalType(DeviceObject(), kSettingWrite, UsbId(), &endpointType);
}

NTSTATUS CUac1OutputTerminal::IndexOf(ULONG endpointType, ULONG* index) const {
  for (ULONG i = 0; i < m_TypeCount; ++i) {
    if (m_EndpointTypes[i] != endpointType) continue;
    *index = i;
    return STATUS_SUCCESS;
  }
  return STATUS_UNSUCCESSFUL;
}

NTSTATUS CUac1OutputTerminal::BuildNodes(IAudioHal* device) {
  const UCHAR source = OutputDescriptor(m_Descriptor)->bSourceID;
  NTSTATUS status = TakeSources(1, &source);
  if (NT_SUCCESS(status)) status = ChooseCurrentType();
  if (NT_SUCCESS(status)) status = BuildTerminalNodes(device);
  return status;
}

// The stored type (when it names an endpoint type) over the terminal type's own; the chip's current
// type when "INITOTTYPEBYSEL" asks for it; then the chip's list, on which the type must be.
NTSTATUS CUac1OutputTerminal::ChooseCurrentType() {
  ULONG type = Uac1EndpointType(TerminalType(), true);
  ULONG stored = 0;
  if (NT_SUCCESS(ReadWriteTerminalType(DeviceObject(), kSettingRead, UsbId(), &stored)) && stored < kEndpointTypeCount)
    type = stored;
  m_Current = type;
  if (IsStreaming()) {
    NTSTATUS status = AllocateTypes(1);
    if (NT_SUCCESS(status)) {
      m_EndpointTypes[0] = type;
      m_TerminalTypes[0] = AUDIO_TERMINAL_USB_STREAMING;
    }
    return status;
  }
  USHORT chipType = 0;
  if (NT_SUCCESS(ReadChipType(&chipType)) && ReadSettingFlag(DeviceObject(), u"INITOTTYPEBYSEL") != 0)
    m_Current = Uac1EndpointType(chipType, true);
  const NTSTATUS status = ReadTypeList();
  if (!NT_SUCCESS(status)) return status;
  ULONG index = 0;
  if (!NT_SUCCESS(IndexOf(m_Current, &index))) {
    index = 0;
    m_Current = m_EndpointTypes[index];
  }
  if (m_TypeCount > 1) SelectChipType(m_TerminalTypes[index]);
  return STATUS_SUCCESS;
}

NTSTATUS CUac1OutputTerminal::AllocateTypes(ULONG count) {
  m_EndpointTypes = static_cast<ULONG*>(ExAllocatePoolWithTag(PagedPool, count * sizeof(ULONG), kBufferTag));
  m_TerminalTypes = static_cast<USHORT*>(ExAllocatePoolWithTag(PagedPool, count * sizeof(USHORT), kBufferTag));
  m_JackCounts = static_cast<ULONG*>(ExAllocatePoolWithTag(PagedPool, count * sizeof(ULONG), kBufferTag));
  m_Jacks = static_cast<JackRecord**>(ExAllocatePoolWithTag(PagedPool, count * sizeof(JackRecord*), kBufferTag));
  if (m_EndpointTypes == nullptr || m_TerminalTypes == nullptr || m_JackCounts == nullptr || m_Jacks == nullptr)
    return STATUS_INSUFFICIENT_RESOURCES;
  std::memset(m_JackCounts, 0, count * sizeof(ULONG));
  std::memset(m_Jacks, 0, count * sizeof(JackRecord*));
  m_TypeCount = count;
  return STATUS_SUCCESS;
}

// The chip's output-type list and the jacks of each type (each selected in turn when there are
// several). A list that fails, is shorter than two, did not arrive or holds more types than a node
// takes stands for one entry: the terminal's own type.
NTSTATUS CUac1OutputTerminal::ReadTypeList() {
  const UnitRequest request{URB_FUNCTION_VENDOR_INTERFACE, true, kChipTypeList, kChipOutputType};
  UCHAR list[kTypeCountBytes + kMaxEndpointTypes * kTypeEntryBytes];
  ULONG received = 0;
  NTSTATUS status = SendUnitRequest(Device(), UsbId(), request, list, kTypeCountBytes, &received);
  ULONG count = NT_SUCCESS(status) && received == kTypeCountBytes ? ReadLittle16(list) : 0;
  if (count >= 2 && count <= kMaxEndpointTypes) {
    status = SendUnitRequest(Device(), UsbId(), request, list, kTypeCountBytes + count * kTypeEntryBytes, &received);
    if (!NT_SUCCESS(status)) return status;
    count = std::min(count, received > kTypeCountBytes ? (received - kTypeCountBytes) / kTypeEntryBytes : 0);
  } else {
    count = 0;
  }
  status = AllocateTypes(std::max<ULONG>(count, 1));
  if (!NT_SUCCESS(status)) return status;
  for (ULONG i = 0; i < m_TypeCount && NT_SUCCESS(status); ++i) {
    m_TerminalTypes[i] = count == 0 ? TerminalType() : ReadLittle16(list + kTypeCountBytes + i * kTypeEntryBytes);
    m_EndpointTypes[i] = Uac1EndpointType(m_TerminalTypes[i], true);
    if (m_TypeCount > 1) SelectChipType(m_TerminalTypes[i]);
    status = ReadJackRecords(Device(), UsbId(), &m_JackCounts[i], &m_Jacks[i]);
  }
  return status;
}

NTSTATUS CUac1OutputTerminal::BuildTerminalNodes(IAudioHal* device) {
  for (ULONG i = 0; i < m_TypeCount; ++i) {
    auto* node = NewNode<COutputTerminalNode>(device, i);
    if (node == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    ULONG record[kCapabilityDwords] = {};
    device->QueryCapabilities(FALSE, m_EndpointTypes[i], record);
    const NTSTATUS status = AdoptNode(device, node, node->Init(static_cast<ITerminalNode*>(this), record));
    if (!NT_SUCCESS(status)) return status;
  }
  if (m_TypeCount < 2) return STATUS_SUCCESS;
  auto* selector = NewNode<CEndpointTypeNode>(device);
  if (selector == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  return AdoptNode(device, selector, selector->Init(static_cast<ITerminalNode*>(this), DeviceObject(), device));
}

NTSTATUS CUac1OutputTerminal::GetCurrent(ULONG* endpointType) {
  if (endpointType == nullptr) return STATUS_INVALID_PARAMETER;
  *endpointType = m_Current;
  return STATUS_SUCCESS;
}

NTSTATUS CUac1OutputTerminal::GetCount(ULONG* count) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  *count = m_TypeCount;
  return STATUS_SUCCESS;
}

NTSTATUS CUac1OutputTerminal::CopyList(ULONG* endpointTypes) {
  if (endpointTypes == nullptr) return STATUS_INVALID_PARAMETER;
  for (ULONG i = 0; i < m_TypeCount; ++i) endpointTypes[i] = m_EndpointTypes[i];
  return STATUS_SUCCESS;
}

NTSTATUS CUac1OutputTerminal::SetCurrent(ULONG endpointType) { return SetEndpointType(endpointType); }

NTSTATUS CUac1OutputTerminal::GetJackCount(ULONG* count, ULONG jackSet) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  *count = 0;
  if (IsStreaming()) return STATUS_SUCCESS;
  if (jackSet >= m_TypeCount) return STATUS_INVALID_PARAMETER;
  CMutexGuard guard(m_JackLock);
  *count = m_JackCounts[jackSet];
  return STATUS_SUCCESS;
}

// The current entry's jacks follow the live state; another entry's are connected as "SetJackConnect" says.
NTSTATUS CUac1OutputTerminal::CopyJackRecords(ULONG bytes, void* records, ULONG jackSet) {
  if (IsStreaming() || jackSet >= m_TypeCount) return STATUS_INVALID_PARAMETER;
  CMutexGuard guard(m_JackLock);
  const ULONG count = m_JackCounts[jackSet];
  NTSTATUS status = CheckJackCopy(bytes, records, count);
  if (!NT_SUCCESS(status)) return status;
  JackRecord* stored = m_Jacks[jackSet];
  auto* copy = static_cast<JackRecord*>(records);
  if (m_EndpointTypes[jackSet] == m_Current) {
    ApplyLiveJacks(stored, count, ReadLiveJackMask(Device(), UsbId()));
    std::memcpy(copy, stored, count * kJackRecordBytes);
    return STATUS_SUCCESS;
  }
  const ULONG connected = ReadSettingFlag(DeviceObject(), u"SetJackConnect") != 0 ? 1 : 0;
  std::memcpy(copy, stored, count * kJackRecordBytes);
  for (ULONG i = 0; i < count; ++i) copy[i].Connected = connected;
  return STATUS_SUCCESS;
}

NTSTATUS CUac1OutputTerminal::CopyJacks(ULONG* count, ULONG bytes, void* records, ULONG jackSet) {
  CMutexGuard guard(m_JackLock);
  return CopyCountAndJacks(this, count, bytes, records, jackSet);
}

NTSTATUS CUac1OutputTerminal::SetEndpointType(ULONG endpointType) {
  if (endpointType == m_Current) return STATUS_SUCCESS;
  ULONG index = 0;
  if (!NT_SUCCESS(IndexOf(endpointType, &index))) return STATUS_UNSUCCESSFUL;
  m_Current = endpointType;
  SelectChipType(m_TerminalTypes[index]);
  StoreType(endpointType);
  ReadSettingsOfNodes(kNodeOutputTerminal);
  return STATUS_SUCCESS;
}

NTSTATUS CUac1OutputTerminal::OnInterrupt(ULONG, ULONG, ULONG*) { return OnStatus(); }

NTSTATUS CUac1OutputTerminal::OnStatus() {
  USHORT chipType = 0;
  const NTSTATUS status = ReadChipType(&chipType);
  if (NT_SUCCESS(status)) {
    if (Uac1EndpointType(chipType, true) == m_Current) return STATUS_SUCCESS;
    StoreType(m_Current);
  }
  IAudioEntity* endpointType = FirstNode(kNodeEndpointType);
  if (endpointType != nullptr) endpointType->ReadSettings();
  const ULONG read = (endpointType != nullptr ? 1 : 0) + ReadSettingsOfNodes(kNodeOutputTerminal);
  return read != 0 ? STATUS_SUCCESS : status;
}
