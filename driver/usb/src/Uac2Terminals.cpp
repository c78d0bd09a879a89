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

// Describes the input and output terminals of a USB Audio Class 2 device to the driver: endpoint
// type, jacks, clock source and nodes. An input terminal has one fixed type taken from its
// descriptor. An output terminal may offer several, so BuildNodes first settles m_Types and
// m_Current and then builds the nodes from them. SetCurrent and OnInterrupt later keep m_Current,
// the stored setting and the nodes in step. The methods that hand out jack data take m_JackLock,
// since live connector state is written into the kept records.
constexpr ULONG kTypeEntryBytes = 6;  // wMIN, wMAX, wRES
constexpr ULONG kTypeCountBytes = 2;
constexpr USHORT kConnectorControl = 0x0004;  // bmControls bit 2
constexpr ULONG kTerminalTypeBytes = 2;

// Maps a range of terminal types, both ends included, to one endpoint type; a single type has
// first equal to last.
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
  // The first matching row wins, and a type outside all rows becomes an auxiliary input.
  for (const auto& row : kInputEndpoints)
    if (terminalType >= row.first && terminalType <= row.last) return row.endpointType;
  return kEndpointAux;
}

// The live connector state applied to the records (kept and copied); the connector request's status.
NTSTATUS CopyConnectedJacks(PUNKNOWN device, UCHAR terminalId, JackRecord* stored, ULONG count, void* records) {
  NTSTATUS status = STATUS_SUCCESS;
  const ULONG mask = ReadLiveJackMask(device, terminalId, kClass2Jacks, &status);
  // The kept records are updated before they are copied, so they hold the same state the caller
  // gets. The caller must have checked the buffer size and must hold the jack lock.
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

// A USB streaming terminal is a link to the host and not a socket, so its connector bit is not
// considered.
bool CUac2InputTerminal::HasConnector() const {
  return TerminalType() != AUDIO_TERMINAL_USB_STREAMING &&
         (ReadLittle16(m_Descriptor + AUDIO2_IT_CONTROLS_OFFSET) & kConnectorControl) != 0;
}

NTSTATUS CUac2InputTerminal::BuildNodes(IAudioHal* device) {
  // An input terminal is where a signal path starts, so it has no source units.
  NTSTATUS status = SetSourceIds(0, nullptr);
  // The jacks are read before the node is built, because the node is given this terminal; a failed
  // read stops the build.
  if (NT_SUCCESS(status) && HasConnector()) status = ReadJackRecords(Device(), UsbId(), &m_JackCount, &m_Jacks, kClass2Jacks);
  if (!NT_SUCCESS(status)) return status;
  return BuildInputTerminalNode(device, this, TerminalType());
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

// There is nothing to switch: naming the present type succeeds without a request, and another type
// is refused.
NTSTATUS CUac2InputTerminal::SetCurrent(ULONG endpointType) {
  return endpointType == InputEndpointType(TerminalType()) ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

NTSTATUS CUac2InputTerminal::GetJackCount(ULONG* count, ULONG) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  CMutexGuard guard(m_JackLock);
  *count = TerminalTypeHasJacks(TerminalType()) ? m_JackCount : 0;
  return STATUS_SUCCESS;
}

NTSTATUS CUac2InputTerminal::CopyJackRecords(ULONG bytes, void* records, ULONG) {
  if (!HasConnector()) return STATUS_INVALID_PARAMETER;
  CMutexGuard guard(m_JackLock);
  // The check against the kept count must pass before the copy, which writes that many records
  // without looking at the buffer size again.
  const NTSTATUS status = CheckJackCopy(bytes, records, m_JackCount);
  if (!NT_SUCCESS(status)) return status;
  return CopyConnectedJacks(Device(), UsbId(), m_Jacks, m_JackCount, records);
}

NTSTATUS CUac2InputTerminal::CopyJacks(ULONG* count, ULONG bytes, void* records, ULONG jackSet) {
  // The lock is held over the whole helper, so that another thread cannot change the records
  // between the count and the copy.
  CMutexGuard guard(m_JackLock);
  return CopyCountAndJacks(this, count, bytes, records, jackSet);
}

// The id names a clock entity of the device, not a node; ClockNodeOf resolves it to the clock's
// output node.
NTSTATUS CUac2InputTerminal::GetClockSourceId(ULONG* clockId) {
  if (clockId == nullptr) return STATUS_INVALID_PARAMETER;
  *clockId = m_Descriptor[AUDIO2_IT_CLOCK_OFFSET];
  return STATUS_SUCCESS;
}

NTSTATUS CUac2InputTerminal::OnInterrupt(ULONG control, ULONG channel, ULONG* nodeId) {
  IAudioEntity* node = FirstNode(kNodeInputTerminal);
  // Only the connector control on channel 0 is handled, and only once the terminal node exists.
  if (control != AUDIO2_TE_CONNECTOR || channel != 0 || node == nullptr) return STATUS_UNSUCCESSFUL;
  node->ReadSettings();
  if (nodeId != nullptr) *nodeId = node->GetId();
  return STATUS_SUCCESS;
}

// ---- CUac2OutputTerminal -----------------------------------------------------------------------------

CUac2OutputTerminal::CUac2OutputTerminal(PUNKNOWN outerUnknown, ULONG id)
    : CUac2Entity(outerUnknown, id, AUDIO_AC_OUTPUT_TERMINAL) {}

CUac2OutputTerminal::~CUac2OutputTerminal() { m_Types.Free(kBufferTag); }

NTSTATUS CUac2OutputTerminal::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_ITerminalNode) return ReturnInterface(static_cast<ITerminalNode*>(this), object);
  if (iid == IID_IUac2Terminal) return ReturnInterface(static_cast<IUac2Terminal*>(this), object);
  return CUac2Entity::NonDelegatingQueryInterface(iid, object);
}

// The type is stored low byte first: the bytes 01 03 read as 0x0301.
USHORT CUac2OutputTerminal::TerminalType() const { return ReadLittle16(m_Descriptor + 4); }

// Besides allowing a choice of type, this result decides whether the terminal reports jacks:
// GetJackCount gives 0 and CopyJackRecords refuses when it is false.
bool CUac2OutputTerminal::Switchable() const {
  return TerminalType() != AUDIO_TERMINAL_USB_STREAMING &&
         (ReadLittle16(m_Descriptor + AUDIO2_OT_CONTROLS_OFFSET) & kConnectorControl) != 0;
}

NTSTATUS CUac2OutputTerminal::ReadDeviceType(USHORT* terminalType) {
  UCHAR reply[kTerminalTypeBytes];
  ULONG received = 0;
  NTSTATUS status = Request(true, AUDIO2_REQUEST_CUR, AUDIO2_TE_TYPE, 0, reply, sizeof reply, &received);
  // A one-byte answer counts as a failure. The value handed back means something only when the
  // status is a success.
  if (NT_SUCCESS(status) && received < sizeof reply) status = STATUS_UNSUCCESSFUL;
  *terminalType = ReadLittle16(reply);
  return status;
}

// The device's answer is not looked at: the list holds only types the device named.
void CUac2OutputTerminal::SelectDeviceType(USHORT terminalType) {
  UCHAR data[kTerminalTypeBytes] = {static_cast<UCHAR>(terminalType), static_cast<UCHAR>(terminalType >> 8)};
  Request(false, AUDIO2_REQUEST_CUR, AUDIO2_TE_TYPE, 0, data, sizeof data);
}

NTSTATUS CUac2OutputTerminal::BuildNodes(IAudioHal* device) {
  NTSTATUS status = TakeSources(1, m_Descriptor + AUDIO2_OT_SOURCE_OFFSET);
  // The types must be settled before the nodes are built, because m_Types is passed to the node
  // builder.
  if (NT_SUCCESS(status)) status = ChooseCurrentType();
  if (NT_SUCCESS(status)) status = BuildOutputTerminalNodes(device, this, m_Types);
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
  // A stored value is used only if it is a valid endpoint type; a missing or out-of-range one
  // falls back to the terminal's own type.
  m_Current = hasStored && stored < kEndpointTypeCount ? stored : own;
  // A terminal that cannot switch gets a list of one entry. The entry takes m_Current, which may
  // be the stored type, so that GetCurrent and CopyList agree.
  if (!Switchable()) {
    NTSTATUS status = m_Types.Allocate(1, kBufferTag);
    if (NT_SUCCESS(status)) {
      m_Types.endpointTypes[0] = m_Current;
      m_Types.terminalTypes[0] = TerminalType();
    }
    return status;
  }
  USHORT deviceType = 0;
  if (NT_SUCCESS(ReadDeviceType(&deviceType)) && ReadSettingFlag(DeviceObject(), u"INITOTTYPEBYSEL") != 0)
    m_Current = TerminalTypeToOutputEndpoint(deviceType);
  const NTSTATUS status = ReadTerminalTypes();
  if (!NT_SUCCESS(status)) return status;
  ULONG index = 0;
  // The search goes from the current type to the terminal's own and then to entry 0. The last
  // always exists, because a successful ReadTerminalTypes leaves at least one entry.
  if (!NT_SUCCESS(m_Types.IndexOf(m_Current, &index)) && !NT_SUCCESS(m_Types.IndexOf(own, &index))) index = 0;
  m_Current = m_Types.endpointTypes[index];
  // ReadTerminalTypes leaves the device on the last type it tried, so the chosen one is selected
  // again. With one entry nothing was switched.
  if (m_Types.count > 1) SelectDeviceType(m_Types.terminalTypes[index]);
  return STATUS_SUCCESS;
}

// The terminal types of the control-8 RANGE (each subrange's wMIN) and the jacks of each, selected in
// turn when there are several; the current type is selected again at the end. A list that fails, is
// shorter than two, did not arrive whole or holds more types than a node takes stands for one entry:
// the terminal's own type.
NTSTATUS CUac2OutputTerminal::ReadTerminalTypes() {
  // The buffer has room for kMaxEndpointTypes entries, so the count must be checked against that
  // limit before the whole list is requested.
  UCHAR list[kTypeCountBytes + kMaxEndpointTypes * kTypeEntryBytes];
  ULONG received = 0;
  // The first request fetches only the 2-byte count, which gives the length of the second.
  NTSTATUS status =
      Request(true, AUDIO2_REQUEST_RANGE, AUDIO2_TE_TYPE, 0, list, kTypeCountBytes, &received);
  ULONG count = NT_SUCCESS(status) && received == kTypeCountBytes ? ReadLittle16(list) : 0;
  if (count >= 2 && count <= kMaxEndpointTypes) {
    status = Request(true, AUDIO2_REQUEST_RANGE, AUDIO2_TE_TYPE, 0, list, kTypeCountBytes + count * kTypeEntryBytes,
                     &received);
    if (!NT_SUCCESS(status)) return status;
    // Only whole entries that arrived are kept: 20 bytes give (20 - 2) / 6 = 3. The inner minimum
    // keeps the subtraction from wrapping when fewer than 2 bytes came.
    count = std::min(count, (received - std::min(received, kTypeCountBytes)) / kTypeEntryBytes);
  }
  // From here on a count of 0 means that the terminal's own type is the single entry.
  if (count < 2 || count > kMaxEndpointTypes) count = 0;
  status = m_Types.Allocate(std::max<ULONG>(count, 1), kBufferTag);
  // OnInterrupt can change m_Current when the device reports a new type, so the value from before
  // the switching is kept and put back.
  const ULONG remembered = m_Current;
  for (ULONG i = 0; i < m_Types.count && NT_SUCCESS(status); ++i) {
    m_Types.terminalTypes[i] = count == 0 ? TerminalType() : ReadLittle16(list + kTypeCountBytes + i * kTypeEntryBytes);
    m_Types.endpointTypes[i] = TerminalTypeToOutputEndpoint(m_Types.terminalTypes[i]);
    // The switch has to come before the jack request, because that request does not say which type
    // it is about.
    if (m_Types.count > 1) SelectDeviceType(m_Types.terminalTypes[i]);
    status = ReadJackRecords(Device(), UsbId(), &m_Types.jackCounts[i], &m_Types.jacks[i], kClass2Jacks);
  }
  m_Current = remembered;
  return status;
}

NTSTATUS CUac2OutputTerminal::GetCurrent(ULONG* endpointType) {
  if (endpointType == nullptr) return STATUS_INVALID_PARAMETER;
  *endpointType = m_Current;
  return STATUS_SUCCESS;
}

NTSTATUS CUac2OutputTerminal::GetCount(ULONG* count) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  *count = m_Types.count;
  return STATUS_SUCCESS;
}

NTSTATUS CUac2OutputTerminal::CopyList(ULONG* endpointTypes) {
  if (endpointTypes == nullptr) return STATUS_INVALID_PARAMETER;
  // The caller's array must hold as many entries as GetCount reports.
  for (ULONG i = 0; i < m_Types.count; ++i) endpointTypes[i] = m_Types.endpointTypes[i];
  return STATUS_SUCCESS;
}

NTSTATUS CUac2OutputTerminal::SetCurrent(ULONG endpointType) {
  ULONG index = 0;
  // A type that is not on the list is refused before the device, m_Current or the stored setting
  // is touched.
  if (!NT_SUCCESS(m_Types.IndexOf(endpointType, &index))) return STATUS_UNSUCCESSFUL;
  SelectDeviceType(m_Types.terminalTypes[index]);
  m_Current = endpointType;
  // The choice is stored so that ChooseCurrentType finds it the next time the nodes are built.
  ReadWriteTerminalType(DeviceObject(), kSettingWrite, UsbId(), &endpointType);
  ReadSettingsOfNodes(kNodeOutputTerminal);
  return STATUS_SUCCESS;
}

NTSTATUS CUac2OutputTerminal::GetJackCount(ULONG* count, ULONG jackSet) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  *count = 0;
  // A terminal without the connector control has no jacks, which is a valid answer of 0 and not an
  // error.
  if (!Switchable()) return STATUS_SUCCESS;
  if (jackSet >= m_Types.count) return STATUS_INVALID_PARAMETER;
  CMutexGuard guard(m_JackLock);
  *count = m_Types.jackCounts[jackSet];
  return STATUS_SUCCESS;
}

NTSTATUS CUac2OutputTerminal::CopyJackRecords(ULONG bytes, void* records, ULONG jackSet) {
  if (!Switchable() || jackSet >= m_Types.count) return STATUS_INVALID_PARAMETER;
  CMutexGuard guard(m_JackLock);
  const ULONG count = m_Types.jackCounts[jackSet];
  const NTSTATUS status = CheckJackCopy(bytes, records, count);
  if (!NT_SUCCESS(status)) return status;
  // The live connector state belongs to the type the device is set to, so only the jack set of the
  // current type gets it.
  if (m_Types.endpointTypes[jackSet] == m_Current) return CopyConnectedJacks(Device(), UsbId(), m_Types.jacks[jackSet], count, records);
  const ULONG connected = ReadSettingFlag(DeviceObject(), u"SetJackConnect") != 0 ? 1 : 0;
  auto* copy = static_cast<JackRecord*>(records);
  std::memcpy(copy, m_Types.jacks[jackSet], count * kJackRecordBytes);
  // For the other types the setting decides the connected state of every jack. It is written into
  // the caller's copy, so the kept records stay as they were.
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
  // A connector interrupt skips this block without a request. For a type interrupt the device has
  // already switched, so its type is read back and taken over only if it is on the list; no select
  // request is sent.
  if (control == AUDIO2_TE_TYPE && NT_SUCCESS(ReadDeviceType(&deviceType)) &&
      NT_SUCCESS(m_Types.IndexOf(TerminalTypeToOutputEndpoint(deviceType), &index))) {
    m_Current = m_Types.endpointTypes[index];
    ReadWriteTerminalType(DeviceObject(), kSettingWrite, UsbId(), &m_Current);
  }
  // The endpoint type node may not exist, so it is tested first. The nodes are refreshed last,
  // after m_Current has its new value.
  if (IAudioEntity* endpointType = FirstNode(kNodeEndpointType)) endpointType->ReadSettings();
  ReadSettingsOfNodes(kNodeOutputTerminal);
  return STATUS_SUCCESS;
}
