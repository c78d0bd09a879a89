// The Audio Class 2 input and output terminals: their endpoint types, the output terminal's
// selectable terminal types, jacks and nodes.

#include <algorithm>
#include <cstring>

#include "common/EndpointNames.h"
#include "core/Settings.h"
#include "ks/TerminalNodes.h"
#include "uac/TerminalSupport.h"
#include "uac/Uac1Descriptors.h"
#include "uac/Uac2Entities.h"

namespace {

constexpr ULONG kTypeEntryBytes = 6;  // wMIN, wMAX, wRES
constexpr ULONG kTypeCountBytes = 2;
constexpr USHORT kConnectorControl = 0x0004;  // bmControls bit 2
constexpr ULONG kTerminalTypeBytes = 2;

struct InputEndpoint {
  USHORT first;
  USHORT last;
  ULONG endpointType;
};

constexpr InputEndpoint kInputEndpoints[] = {
    {AUDIO_TERMINAL_USB_STREAMING, AUDIO_TERMINAL_USB_STREAMING, kEndpointStream},
    {AUDIO_TERMINAL_MICROPHONE, AUDIO_TERMINAL_MICROPHONE_LAST, kEndpointMic},
    {AUDIO_TERMINAL_HANDSET, AUDIO_TERMINAL_HEADSET, kEndpointHandset},
    {AUDIO_TERMINAL_SPEAKERPHONE, AUDIO_TERMINAL_BIDIRECTIONAL_LAST, kEndpointSpeakerphone},
    {AUDIO_TERMINAL_LINE_CONNECTOR, AUDIO_TERMINAL_LINE_CONNECTOR, kEndpointLine},
    {AUDIO_TERMINAL_SPDIF, AUDIO_TERMINAL_SPDIF, kEndpointSpdif},
};

ULONG InputEndpointType(USHORT terminalType) {
  for (const auto& row : kInputEndpoints)
    if (terminalType >= row.first && terminalType <= row.last) return row.endpointType;
  return kEndpointAux;
}

// The terminal types whose terminals report jacks: microphones, bidirectional terminals, the analog,
// line and S/PDIF connectors.
bool HasJackType(USHORT type) {
  return (type >= AUDIO_TERMINAL_MICROPHONE && type <= AUDIO_TERMINAL_MICROPHONE_LAST) ||
         (type >= AUDIO_TERMINAL_HANDSET && type <= AUDIO_TERMINAL_BIDIRECTIONAL_LAST) ||
         type == AUDIO_TERMINAL_ANALOG_CONNECTOR || type == AUDIO_TERMINAL_LINE_CONNECTOR || type == AUDIO_TERMINAL_SPDIF;
}

// The live connector state applied to the records (kept and copied); the connector request's status.
NTSTATUS CopyConnectedJacks(PUNKNOWN device, UCHAR terminalId, JackRecord* stored, ULONG count, void* records) {
  NTSTATUS status = STATUS_SUCCESS;
  const ULONG mask = ReadLiveJackMask(device, terminalId, kClass2Jacks, &status);
  ApplyLiveJacks(stored, count, mask, kClass2Jacks);
  std::memcpy(records, stored, count * kJackRecordBytes);
  return status;
}

}  // namespace

// ---- CUac2InputTerminal ------------------------------------------------------------------------------

CUac2InputTerminal::CUac2InputTerminal(PUNKNOWN outerUnknown, ULONG id)
    : CUac2Entity(outerUnknown, id, AUDIO_AC_INPUT_TERMINAL) {}

CUac2InputTerminal::~CUac2InputTerminal() { FreeJacks(m_Jacks, kClass2Jacks); }

NTSTATUS CUac2InputTerminal::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_ITerminalNode) return ReturnInterface(static_cast<ITerminalNode*>(this), object);
  if (iid == IID_IUac2Terminal) return ReturnInterface(static_cast<IUac2Terminal*>(this), object);
  return CUac2Entity::NonDelegatingQueryInterface(iid, object);
}

USHORT CUac2InputTerminal::TerminalType() const { return ReadLittle16(m_Descriptor + 4); }

bool CUac2InputTerminal::HasConnector() const {
  return TerminalType() != AUDIO_TERMINAL_USB_STREAMING &&
         (ReadLittle16(m_Descriptor + AUDIO2_IT_CONTROLS_OFFSET) & kConnectorControl) != 0;
}

NTSTATUS CUac2InputTerminal::BuildNodes(IAudioHal* device) {
  NTSTATUS status = SetSourceIds(0, nullptr);
  if (NT_SUCCESS(status) && HasConnector()) status = ReadJackRecords(Device(), UsbId(), &m_JackCount, &m_Jacks, kClass2Jacks);
  if (!NT_SUCCESS(status)) return status;
  auto* node = NewNode<CInputTerminalNode>(device);
  if (node == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  ULONG record[kCapabilityDwords] = {};
  device->QueryCapabilities(TRUE, TerminalTypeToInputEndpoint(TerminalType()), record);
  return AdoptNode(device, node, node->Init(static_cast<ITerminalNode*>(this), record));
}

NTSTATUS CUac2InputTerminal::GetCurrent(ULONG* endpointType) {
  if (endpointType == nullptr) return STATUS_INVALID_PARAMETER;
  *endpointType = InputEndpointType(TerminalType());
  return STATUS_SUCCESS;
}

NTSTATUS CUac2InputTerminal::GetCount(ULONG* count) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  *count = 1;
  return STATUS_SUCCESS;
}

NTSTATUS CUac2InputTerminal::CopyList(ULONG* endpointTypes) { return GetCurrent(endpointTypes); }

NTSTATUS CUac2InputTerminal::SetCurrent(ULONG endpointType) {
  return endpointType == InputEndpointType(TerminalType()) ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

NTSTATUS CUac2InputTerminal::GetJackCount(ULONG* count, ULONG) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  CMutexGuard guard(m_JackLock);
  *count = HasJackType(TerminalType()) ? m_JackCount : 0;
  return STATUS_SUCCESS;
}

NTSTATUS CUac2InputTerminal::CopyJackRecords(ULONG bytes, void* records, ULONG) {
  if (!HasConnector()) return STATUS_INVALID_PARAMETER;
  CMutexGuard guard(m_JackLock);
  const NTSTATUS status = CheckJackCopy(bytes, records, m_JackCount);
  if (!NT_SUCCESS(status)) return status;
  return CopyConnectedJacks(Device(), UsbId(), m_Jacks, m_JackCount, records);
}

NTSTATUS CUac2InputTerminal::CopyJacks(ULONG* count, ULONG bytes, void* records, ULONG jackSet) {
  CMutexGuard guard(m_JackLock);
  return CopyCountAndJacks(this, count, bytes, records, jackSet);
}

NTSTATUS CUac2InputTerminal::GetClockSourceId(ULONG* clockId) {
  if (clockId == nullptr) return STATUS_INVALID_PARAMETER;
  *clockId = m_Descriptor[AUDIO2_IT_CLOCK_OFFSET];
  return STATUS_SUCCESS;
}

NTSTATUS CUac2InputTerminal::OnInterrupt(ULONG control, ULONG channel, ULONG* nodeId) {
  IAudioEntity* node = FirstNode(kNodeInputTerminal);
  if (control != AUDIO2_TE_CONNECTOR || channel != 0 || node == nullptr) return STATUS_UNSUCCESSFUL;
  node->ReadSettings();
  if (nodeId != nullptr) *nodeId = node->GetId();
  return STATUS_SUCCESS;
}

// ---- CUac2OutputTerminal -----------------------------------------------------------------------------

CUac2OutputTerminal::CUac2OutputTerminal(PUNKNOWN outerUnknown, ULONG id)
    : CUac2Entity(outerUnknown, id, AUDIO_AC_OUTPUT_TERMINAL) {}

CUac2OutputTerminal::~CUac2OutputTerminal() {
  for (ULONG i = 0; m_Jacks != nullptr && i < m_TypeCount; ++i) FreeJacks(m_Jacks[i], kClass2Jacks);
  for (void* table : {static_cast<void*>(m_EndpointTypes), static_cast<void*>(m_TerminalTypes),
                      static_cast<void*>(m_JackCounts), static_cast<void*>(m_Jacks)})
    if (table != nullptr) ExFreePoolWithTag(table, kBufferTag);
}

NTSTATUS CUac2OutputTerminal::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_ITerminalNode) return ReturnInterface(static_cast<ITerminalNode*>(this), object);
  if (iid == IID_IUac2Terminal) return ReturnInterface(static_cast<IUac2Terminal*>(this), object);
  return CUac2Entity::NonDelegatingQueryInterface(iid, object);
}

USHORT CUac2OutputTerminal::TerminalType() const { return ReadLittle16(m_Descriptor + 4); }

bool CUac2OutputTerminal::Switchable() const {
  return TerminalType() != AUDIO_TERMINAL_USB_STREAMING &&
         (ReadLittle16(m_Descriptor + AUDIO2_OT_CONTROLS_OFFSET) & kConnectorControl) != 0;
}

NTSTATUS CUac2OutputTerminal::ReadDeviceType(USHORT* terminalType) {
  UCHAR reply[kTerminalTypeBytes];
  ULONG received = 0;
  NTSTATUS status = Request(true, AUDIO2_REQUEST_CUR, AUDIO2_TE_TYPE, 0, reply, sizeof reply, &received);
  if (NT_SUCCESS(status) && received < sizeof reply) status = STATUS_UNSUCCESSFUL;
  *terminalType = ReadLittle16(reply);
  return status;
}

// The device's answer is not looked at: the list holds only types the device named.
void CUac2OutputTerminal::SelectDeviceType(USHORT terminalType) {
  UCHAR data[kTerminalTypeBytes] = {static_cast<UCHAR>(terminalType), static_cast<UCHAR>(terminalType >> 8)};
  Request(false, AUDIO2_REQUEST_CUR, AUDIO2_TE_TYPE, 0, data, sizeof data);
}

NTSTATUS CUac2OutputTerminal::IndexOf(ULONG endpointType, ULONG* index) const {
  for (ULONG i = 0; i < m_TypeCount; ++i) {
    if (m_EndpointTypes[i] != endpointType) continue;
    *index = i;
    return STATUS_SUCCESS;
  }
  return STATUS_UNSUCCESSFUL;
}

NTSTATUS CUac2OutputTerminal::BuildNodes(IAudioHal* device) {
  NTSTATUS status = TakeSources(1, m_Descriptor + AUDIO2_OT_SOURCE_OFFSET);
  if (NT_SUCCESS(status)) status = ChooseCurrentType();
  if (NT_SUCCESS(status)) status = BuildTerminalNodes(device);
  return status;
}

// The terminal type's own endpoint type, replaced by the stored one; the device's current type when
// "INITOTTYPEBYSEL" asks for it; then the device's list, on which the current type must be (else the
// terminal type's own, else the list's first).
NTSTATUS CUac2OutputTerminal::ChooseCurrentType() {
  const ULONG own = TerminalType() == AUDIO_TERMINAL_USB_STREAMING ? kEndpointStream
                                                                   : TerminalTypeToOutputEndpoint(TerminalType());
  ULONG stored = 0;
  const bool hasStored = NT_SUCCESS(ReadWriteTerminalType(DeviceObject(), kSettingRead, UsbId(), &stored));
  m_Current = hasStored && stored < kEndpointTypeCount ? stored : own;
  if (!Switchable()) {
    NTSTATUS status = AllocateTypes(1);
    if (NT_SUCCESS(status)) {
      m_EndpointTypes[0] = m_Current;
      m_TerminalTypes[0] = TerminalType();
    }
    return status;
  }
  USHORT deviceType = 0;
  if (NT_SUCCESS(ReadDeviceType(&deviceType)) && ReadSettingFlag(DeviceObject(), u"INITOTTYPEBYSEL") != 0)
    m_Current = TerminalTypeToOutputEndpoint(deviceType);
  const NTSTATUS status = ReadTerminalTypes();
  if (!NT_SUCCESS(status)) return status;
  ULONG index = 0;
  if (!NT_SUCCESS(IndexOf(m_Current, &index)) && !NT_SUCCESS(IndexOf(own, &index))) index = 0;
  m_Current = m_EndpointTypes[index];
  if (m_TypeCount > 1) SelectDeviceType(m_TerminalTypes[index]);
  return STATUS_SUCCESS;
}

NTSTATUS CUac2OutputTerminal::AllocateTypes(ULONG count) {
  m_EndpointTypes = static_cast<ULONG*>(ExAllocatePoolWithTag(NonPagedPool, count * sizeof(ULONG), kBufferTag));
  m_TerminalTypes = static_cast<USHORT*>(ExAllocatePoolWithTag(NonPagedPool, count * sizeof(USHORT), kBufferTag));
  m_JackCounts = static_cast<ULONG*>(ExAllocatePoolWithTag(NonPagedPool, count * sizeof(ULONG), kBufferTag));
  m_Jacks = static_cast<JackRecord**>(ExAllocatePoolWithTag(NonPagedPool, count * sizeof(JackRecord*), kBufferTag));
  if (m_EndpointTypes == nullptr || m_TerminalTypes == nullptr || m_JackCounts == nullptr || m_Jacks == nullptr)
    return STATUS_INSUFFICIENT_RESOURCES;
  std::memset(m_JackCounts, 0, count * sizeof(ULONG));
  std::memset(m_Jacks, 0, count * sizeof(JackRecord*));
  m_TypeCount = count;
  return STATUS_SUCCESS;
}

// The terminal types of the control-8 RANGE (each subrange's wMIN) and the jacks of each, selected in
// turn when there are several; the current type is selected again at the end. A list that fails, is
// shorter than two, did not arrive whole or holds more types than a node takes stands for one entry:
// the terminal's own type.
NTSTATUS CUac2OutputTerminal::ReadTerminalTypes() {
  UCHAR list[kTypeCountBytes + kMaxEndpointTypes * kTypeEntryBytes];
  ULONG received = 0;
  NTSTATUS status =
      Request(true, AUDIO2_REQUEST_RANGE, AUDIO2_TE_TYPE, 0, list, kTypeCountBytes, &received);
  ULONG count = NT_SUCCESS(status) && received == kTypeCountBytes ? ReadLittle16(list) : 0;
  if (count >= 2 && count <= kMaxEndpointTypes) {
    status = Request(true, AUDIO2_REQUEST_RANGE, AUDIO2_TE_TYPE, 0, list, kTypeCountBytes + count * kTypeEntryBytes,
                     &received);
    if (!NT_SUCCESS(status)) return status;
    count = std::min(count, (received - std::min(received, kTypeCountBytes)) / kTypeEntryBytes);
  }
  if (count < 2 || count > kMaxEndpointTypes) count = 0;
  status = AllocateTypes(std::max<ULONG>(count, 1));
  const ULONG remembered = m_Current;
  for (ULONG i = 0; i < m_TypeCount && NT_SUCCESS(status); ++i) {
    m_TerminalTypes[i] = count == 0 ? TerminalType() : ReadLittle16(list + kTypeCountBytes + i * kTypeEntryBytes);
    m_EndpointTypes[i] = TerminalTypeToOutputEndpoint(m_TerminalTypes[i]);
    if (m_TypeCount > 1) SelectDeviceType(m_TerminalTypes[i]);
    status = ReadJackRecords(Device(), UsbId(), &m_JackCounts[i], &m_Jacks[i], kClass2Jacks);
  }
  m_Current = remembered;
  return status;
}

NTSTATUS CUac2OutputTerminal::BuildTerminalNodes(IAudioHal* device) {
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

NTSTATUS CUac2OutputTerminal::GetCurrent(ULONG* endpointType) {
  if (endpointType == nullptr) return STATUS_INVALID_PARAMETER;
  *endpointType = m_Current;
  return STATUS_SUCCESS;
}

NTSTATUS CUac2OutputTerminal::GetCount(ULONG* count) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  *count = m_TypeCount;
  return STATUS_SUCCESS;
}

NTSTATUS CUac2OutputTerminal::CopyList(ULONG* endpointTypes) {
  if (endpointTypes == nullptr) return STATUS_INVALID_PARAMETER;
  for (ULONG i = 0; i < m_TypeCount; ++i) endpointTypes[i] = m_EndpointTypes[i];
  return STATUS_SUCCESS;
}

NTSTATUS CUac2OutputTerminal::SetCurrent(ULONG endpointType) {
  ULONG index = 0;
  if (!NT_SUCCESS(IndexOf(endpointType, &index))) return STATUS_UNSUCCESSFUL;
  SelectDeviceType(m_TerminalTypes[index]);
  m_Current = endpointType;
  ReadWriteTerminalType(DeviceObject(), kSettingWrite, UsbId(), &endpointType);
  ReadSettingsOfNodes(kNodeOutputTerminal);
  return STATUS_SUCCESS;
}

NTSTATUS CUac2OutputTerminal::GetJackCount(ULONG* count, ULONG jackSet) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  *count = 0;
  if (!Switchable()) return STATUS_SUCCESS;
  if (jackSet >= m_TypeCount) return STATUS_INVALID_PARAMETER;
  CMutexGuard guard(m_JackLock);
  *count = m_JackCounts[jackSet];
  return STATUS_SUCCESS;
}

NTSTATUS CUac2OutputTerminal::CopyJackRecords(ULONG bytes, void* records, ULONG jackSet) {
  if (!Switchable() || jackSet >= m_TypeCount) return STATUS_INVALID_PARAMETER;
  CMutexGuard guard(m_JackLock);
  const ULONG count = m_JackCounts[jackSet];
  const NTSTATUS status = CheckJackCopy(bytes, records, count);
  if (!NT_SUCCESS(status)) return status;
  if (m_EndpointTypes[jackSet] == m_Current) return CopyConnectedJacks(Device(), UsbId(), m_Jacks[jackSet], count, records);
  const ULONG connected = ReadSettingFlag(DeviceObject(), u"SetJackConnect") != 0 ? 1 : 0;
  auto* copy = static_cast<JackRecord*>(records);
  std::memcpy(copy, m_Jacks[jackSet], count * kJackRecordBytes);
  for (ULONG i = 0; i < count; ++i) copy[i].Connected = connected;
  return STATUS_SUCCESS;
}

NTSTATUS CUac2OutputTerminal::CopyJacks(ULONG* count, ULONG bytes, void* records, ULONG jackSet) {
  CMutexGuard guard(m_JackLock);
  return CopyCountAndJacks(this, count, bytes, records, jackSet);
}

NTSTATUS CUac2OutputTerminal::GetClockSourceId(ULONG* clockId) {
  if (clockId == nullptr) return STATUS_INVALID_PARAMETER;
  *clockId = m_Descriptor[AUDIO2_OT_CLOCK_OFFSET];
  return STATUS_SUCCESS;
}

NTSTATUS CUac2OutputTerminal::OnInterrupt(ULONG control, ULONG, ULONG*) {
  if (control != AUDIO2_TE_CONNECTOR && control != AUDIO2_TE_TYPE) return STATUS_UNSUCCESSFUL;
  USHORT deviceType = 0;
  ULONG index = 0;
  if (control == AUDIO2_TE_TYPE && NT_SUCCESS(ReadDeviceType(&deviceType)) &&
      NT_SUCCESS(IndexOf(TerminalTypeToOutputEndpoint(deviceType), &index))) {
    m_Current = m_EndpointTypes[index];
    ReadWriteTerminalType(DeviceObject(), kSettingWrite, UsbId(), &m_Current);
  }
  if (IAudioEntity* endpointType = FirstNode(kNodeEndpointType)) endpointType->ReadSettings();
  ReadSettingsOfNodes(kNodeOutputTerminal);
  return STATUS_SUCCESS;
}
