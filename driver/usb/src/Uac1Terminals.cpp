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

// Each entry of the chip's type list takes six bytes, of which ReadTypeList decodes just the first
// two, the terminal type.
constexpr ULONG kTypeEntryBytes = 6;
constexpr ULONG kTypeCountBytes = 2;

// Overlays the struct on the raw descriptor bytes without a length check, so d must already point
// at a complete input terminal descriptor.
const AUDIO_INPUT_TERMINAL_DESCRIPTOR* InputDescriptor(const UCHAR* d) {
  return reinterpret_cast<const AUDIO_INPUT_TERMINAL_DESCRIPTOR*>(d);
}
const AUDIO_OUTPUT_TERMINAL_DESCRIPTOR* OutputDescriptor(const UCHAR* d) {
  return reinterpret_cast<const AUDIO_OUTPUT_TERMINAL_DESCRIPTOR*>(d);
}

}  // namespace

// ---- CUac1InputTerminal ------------------------------------------------------------------------------

CUac1InputTerminal::CUac1InputTerminal(PUNKNOWN outerUnknown, ULONG id, ULONG nodeTag)
    : CUac1Entity(outerUnknown, id, AUDIO_AC_INPUT_TERMINAL, nodeTag) {}

CUac1InputTerminal::~CUac1InputTerminal() { FreeJacks(m_Jacks); }

// The cast selects the ITerminalNode part of the object, whose address can differ from that of the
// entity base when a class has several bases. Other interface ids go on to the base.
NTSTATUS CUac1InputTerminal::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_ITerminalNode) return ReturnInterface(static_cast<ITerminalNode*>(this), object);
  return CUac1Entity::NonDelegatingQueryInterface(iid, object);
}

// Reads the descriptor afresh on each call, so m_Descriptor must be set before any method that
// depends on the terminal type runs.
USHORT CUac1InputTerminal::TerminalType() const { return InputDescriptor(m_Descriptor)->wTerminalType; }

NTSTATUS CUac1InputTerminal::BuildNodes(IAudioHal* device) {
  // An input terminal is where a signal path begins, so its source list is empty.
  NTSTATUS status = SetSourceIds(0, nullptr);
  // A USB streaming terminal carries the host's data and has no physical connector, so no jack
  // records are read for it. Reading comes before the node is built, so a failed read returns with
  // no node made.
  if (NT_SUCCESS(status) && TerminalType() != AUDIO_TERMINAL_USB_STREAMING)
    status = ReadJackRecords(Device(), UsbId(), &m_JackCount, &m_Jacks);
  if (!NT_SUCCESS(status)) return status;
  return BuildInputTerminalNode(device, this, TerminalType());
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

// GetCount reports one type, so the whole list is the current type, and the null check in
// GetCurrent covers this call too.
NTSTATUS CUac1InputTerminal::CopyList(ULONG* endpointTypes) { return GetCurrent(endpointTypes); }

// The type is fixed by the descriptor. Asking for that same type succeeds without doing anything,
// and any other is refused.
NTSTATUS CUac1InputTerminal::SetCurrent(ULONG endpointType) {
  return endpointType == Uac1EndpointType(TerminalType(), false) ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

// There is a single jack set, so the set number is ignored. BuildNodes reads records for every
// type but streaming, and a type that TerminalTypeHasJacks rejects still reports zero here.
NTSTATUS CUac1InputTerminal::GetJackCount(ULONG* count, ULONG) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  CMutexGuard guard(m_JackLock);
  *count = TerminalTypeHasJacks(TerminalType()) ? m_JackCount : 0;
  return STATUS_SUCCESS;
}

NTSTATUS CUac1InputTerminal::CopyJackRecords(ULONG bytes, void* records, ULONG) {
  if (TerminalType() == AUDIO_TERMINAL_USB_STREAMING) return STATUS_INVALID_PARAMETER;
  CMutexGuard guard(m_JackLock);
  // The caller's size and pointer are checked against the jack count before the copy below, which
  // writes m_JackCount whole records.
  NTSTATUS status = CheckJackCopy(bytes, records, m_JackCount);
  if (!NT_SUCCESS(status)) return status;
  // The live connection state is written into the stored records themselves and then copied out,
  // so even this read-style call changes m_Jacks and needs the lock.
  ApplyLiveJacks(m_Jacks, m_JackCount, ReadLiveJackMask(Device(), UsbId()));
  std::memcpy(records, m_Jacks, m_JackCount * kJackRecordBytes);
  return STATUS_SUCCESS;
}

NTSTATUS CUac1InputTerminal::CopyJacks(ULONG* count, ULONG bytes, void* records, ULONG jackSet) {
  // This object's other jack methods take the same lock. If the helper calls back into them on
  // this thread, the lock has to be one that its owner can enter again.
  CMutexGuard guard(m_JackLock);
  return CopyCountAndJacks(this, count, bytes, records, jackSet);
}

// Control and channel are ignored: whatever the interrupt reports, the input terminal node reads
// its settings again. The node's id is handed back only when the caller passed somewhere to put
// it.
NTSTATUS CUac1InputTerminal::OnInterrupt(ULONG, ULONG, ULONG* nodeId) {
  IAudioEntity* node = FirstNode(kNodeInputTerminal);
  if (node == nullptr) return STATUS_UNSUCCESSFUL;
  if (nodeId != nullptr) *nodeId = node->GetId();
  node->ReadSettings();
  return STATUS_SUCCESS;
}

// ---- CUac1OutputTerminal -----------------------------------------------------------------------------

CUac1OutputTerminal::CUac1OutputTerminal(PUNKNOWN outerUnknown, ULONG id, ULONG nodeTag)
    : CUac1Entity(outerUnknown, id, AUDIO_AC_OUTPUT_TERMINAL, nodeTag) {}

// The tag must be the one the list was allocated with in ChooseCurrentType and ReadTypeList.
CUac1OutputTerminal::~CUac1OutputTerminal() { m_Types.Free(kBufferTag); }

NTSTATUS CUac1OutputTerminal::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_ITerminalNode) return ReturnInterface(static_cast<ITerminalNode*>(this), object);
  return CUac1Entity::NonDelegatingQueryInterface(iid, object);
}

USHORT CUac1OutputTerminal::TerminalType() const { return OutputDescriptor(m_Descriptor)->wTerminalType; }

bool CUac1OutputTerminal::IsStreaming() const { return TerminalType() == AUDIO_TERMINAL_USB_STREAMING; }

// Asks the chip through a vendor request which output type is selected. An answer of fewer than
// two bytes counts as a failure even if the transfer itself succeeded.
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
  // The type travels low byte first, matching ReadLittle16 on the way in: 0x0302 is sent as 02 03.
  UCHAR data[sizeof(USHORT)] = {static_cast<UCHAR>(terminalType), static_cast<UCHAR>(terminalType >> 8)};
  SendUnitRequest(Device(), UsbId(), {URB_FUNCTION_VENDOR_INTERFACE, false, kChipWrite, kChipOutputType}, data,
                  sizeof data);
}

// Saves the type under this terminal's USB id, where ChooseCurrentType looks it up at the next
// build. The same helper reads and writes, which is why it takes an address.
NTSTATUS CUac1OutputTerminal::StoreType(ULONG endpointType) {
  return ReadWriteTerminalType(DeviceObject(), kSettingWrite, UsbId(), &endpointType);
}

// The order matters: ChooseCurrentType fills m_Types, which the node builder is then given. An
// output terminal has exactly one source, named in its descriptor.
NTSTATUS CUac1OutputTerminal::BuildNodes(IAudioHal* device) {
  const UCHAR source = OutputDescriptor(m_Descriptor)->bSourceID;
  NTSTATUS status = TakeSources(1, &source);
  if (NT_SUCCESS(status)) status = ChooseCurrentType();
  if (NT_SUCCESS(status)) status = BuildOutputTerminalNodes(device, this, m_Types);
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
  // A streaming terminal gets a one-entry list holding the chosen type, so IndexOf and GetCount
  // work as for the others. The chip is not asked and no jacks are read.
  if (IsStreaming()) {
    NTSTATUS status = m_Types.Allocate(1, kBufferTag);
    if (NT_SUCCESS(status)) {
      m_Types.endpointTypes[0] = type;
      m_Types.terminalTypes[0] = AUDIO_TERMINAL_USB_STREAMING;
    }
    return status;
  }
  USHORT chipType = 0;
  // This has to come before ReadTypeList, which may select every type in turn and so overwrite
  // what the chip had selected. The chip is asked even when the setting is off.
  if (NT_SUCCESS(ReadChipType(&chipType)) && ReadSettingFlag(DeviceObject(), u"INITOTTYPEBYSEL") != 0)
    m_Current = Uac1EndpointType(chipType, true);
  const NTSTATUS status = ReadTypeList();
  if (!NT_SUCCESS(status)) return status;
  ULONG index = 0;
  // A type that is not on the list gives way to the first entry. The list has at least one, so
  // index 0 is valid, and from here m_Current is on the list with index as its place.
  if (!NT_SUCCESS(m_Types.IndexOf(m_Current, &index))) {
    index = 0;
    m_Current = m_Types.endpointTypes[index];
  }
  // ReadTypeList leaves the last type selected, so the chosen one is selected again here. With a
  // single entry nothing was switched and nothing needs restoring.
  if (m_Types.count > 1) SelectChipType(m_Types.terminalTypes[index]);
  return STATUS_SUCCESS;
}

// The chip's output-type list and the jacks of each type (each selected in turn when there are
// several). A list that fails, is shorter than two, did not arrive or holds more types than a node
// takes stands for one entry: the terminal's own type.
NTSTATUS CUac1OutputTerminal::ReadTypeList() {
  const UnitRequest request{URB_FUNCTION_VENDOR_INTERFACE, true, kChipTypeList, kChipOutputType};
  UCHAR list[kTypeCountBytes + kMaxEndpointTypes * kTypeEntryBytes];
  ULONG received = 0;
  // The first request fetches just the two-byte count, which sizes the second request for the
  // whole list.
  NTSTATUS status = SendUnitRequest(Device(), UsbId(), request, list, kTypeCountBytes, &received);
  ULONG count = NT_SUCCESS(status) && received == kTypeCountBytes ? ReadLittle16(list) : 0;
  if (count >= 2 && count <= kMaxEndpointTypes) {
    status = SendUnitRequest(Device(), UsbId(), request, list, kTypeCountBytes + count * kTypeEntryBytes, &received);
    if (!NT_SUCCESS(status)) return status;
    // Only entries that arrived whole are kept. With three announced, 2 + 3 * 6 = 20 bytes are
    // asked for; if 14 arrive, (14 - 2) / 6 leaves two.
    count = std::min(count, received > kTypeCountBytes ? (received - kTypeCountBytes) / kTypeEntryBytes : 0);
  } else {
    count = 0;
  }
  // At least one entry is allocated even when count is 0; the loop then fills it from the
  // terminal's descriptor instead of from the list.
  status = m_Types.Allocate(std::max<ULONG>(count, 1), kBufferTag);
  if (!NT_SUCCESS(status)) return status;
  for (ULONG i = 0; i < m_Types.count && NT_SUCCESS(status); ++i) {
    m_Types.terminalTypes[i] = count == 0 ? TerminalType() : ReadLittle16(list + kTypeCountBytes + i * kTypeEntryBytes);
    m_Types.endpointTypes[i] = Uac1EndpointType(m_Types.terminalTypes[i], true);
    // The type has to be selected before its jacks are read, because the jack request names only
    // the terminal and not a type.
    if (m_Types.count > 1) SelectChipType(m_Types.terminalTypes[i]);
    status = ReadJackRecords(Device(), UsbId(), &m_Types.jackCounts[i], &m_Types.jacks[i]);
  }
  return status;
}

NTSTATUS CUac1OutputTerminal::GetCurrent(ULONG* endpointType) {
  if (endpointType == nullptr) return STATUS_INVALID_PARAMETER;
  *endpointType = m_Current;
  return STATUS_SUCCESS;
}

NTSTATUS CUac1OutputTerminal::GetCount(ULONG* count) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  *count = m_Types.count;
  return STATUS_SUCCESS;
}

// No array size is passed in, so the caller must provide room for as many entries as GetCount
// reports.
NTSTATUS CUac1OutputTerminal::CopyList(ULONG* endpointTypes) {
  if (endpointTypes == nullptr) return STATUS_INVALID_PARAMETER;
  for (ULONG i = 0; i < m_Types.count; ++i) endpointTypes[i] = m_Types.endpointTypes[i];
  return STATUS_SUCCESS;
}

NTSTATUS CUac1OutputTerminal::SetCurrent(ULONG endpointType) { return SetEndpointType(endpointType); }

NTSTATUS CUac1OutputTerminal::GetJackCount(ULONG* count, ULONG jackSet) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  *count = 0;
  // This test comes before the range check, so a streaming terminal answers zero jacks for any set
  // number.
  if (IsStreaming()) return STATUS_SUCCESS;
  if (jackSet >= m_Types.count) return STATUS_INVALID_PARAMETER;
  CMutexGuard guard(m_JackLock);
  *count = m_Types.jackCounts[jackSet];
  return STATUS_SUCCESS;
}

// The current entry's jacks follow the live state; another entry's are connected as "SetJackConnect" says.
NTSTATUS CUac1OutputTerminal::CopyJackRecords(ULONG bytes, void* records, ULONG jackSet) {
  // A jack set is an index into the type list, so each output type has its own set of jacks.
  if (IsStreaming() || jackSet >= m_Types.count) return STATUS_INVALID_PARAMETER;
  CMutexGuard guard(m_JackLock);
  const ULONG count = m_Types.jackCounts[jackSet];
  NTSTATUS status = CheckJackCopy(bytes, records, count);
  if (!NT_SUCCESS(status)) return status;
  JackRecord* stored = m_Types.jacks[jackSet];
  auto* copy = static_cast<JackRecord*>(records);
  if (m_Types.endpointTypes[jackSet] == m_Current) {
    ApplyLiveJacks(stored, count, ReadLiveJackMask(Device(), UsbId()));
    std::memcpy(copy, stored, count * kJackRecordBytes);
    return STATUS_SUCCESS;
  }
  const ULONG connected = ReadSettingFlag(DeviceObject(), u"SetJackConnect") != 0 ? 1 : 0;
  std::memcpy(copy, stored, count * kJackRecordBytes);
  // Only the caller's copy is marked; the stored records keep their own state for when this type
  // becomes the current one.
  for (ULONG i = 0; i < count; ++i) copy[i].Connected = connected;
  return STATUS_SUCCESS;
}

NTSTATUS CUac1OutputTerminal::CopyJacks(ULONG* count, ULONG bytes, void* records, ULONG jackSet) {
  CMutexGuard guard(m_JackLock);
  return CopyCountAndJacks(this, count, bytes, records, jackSet);
}

NTSTATUS CUac1OutputTerminal::SetEndpointType(ULONG endpointType) {
  // Asking for the type already in use sends nothing to the chip and writes no setting.
  if (endpointType == m_Current) return STATUS_SUCCESS;
  ULONG index = 0;
  // An unlisted type is refused before anything has changed.
  if (!NT_SUCCESS(m_Types.IndexOf(endpointType, &index))) return STATUS_UNSUCCESSFUL;
  m_Current = endpointType;
  SelectChipType(m_Types.terminalTypes[index]);
  StoreType(endpointType);
  // The nodes are read again last, once m_Current and the chip's selection are in place, since
  // GetCurrent answers from m_Current. The results of selecting and storing do not affect the
  // return value.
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
  // Adds the endpoint type node, if there is one, to the number of output terminal nodes read. Any
  // node read makes the call succeed, even after a failed chip read; with none, the chip read's
  // status is returned.
  const ULONG read = (endpointType != nullptr ? 1 : 0) + ReadSettingsOfNodes(kNodeOutputTerminal);
  return read != 0 ? STATUS_SUCCESS : status;
}
