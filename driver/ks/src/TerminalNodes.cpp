/*
 * Wraps terminals, units and clocks as topology nodes. Each Init queries the wrapped object for
 * the interface it needs, gathers counts and lists in temporary pool memory and hands them to the
 * base class; the ReadSettings methods of the terminal nodes refresh part of that later. An output
 * node stands for one endpoint type of its terminal, picked by m_Index. The endpoint type node
 * also makes changes: a new type goes to the terminal, the engines, the listeners and the
 * settings, in that order, and a failure before the listeners are told puts the old type back.
 */
#include "ks/TerminalNodes.h"

#include <cstring>

#include "core/Settings.h"
#include "ks/NodeSettings.h"

namespace {

constexpr ULONG kTemporaryTag = MakeTag("Term");

struct TerminalTypeEndpoints {
  USHORT terminalType;
  ULONG input;
  ULONG output;
};

// Searched from the top, first match wins, so a terminal type belongs here once. 0x0201 maps to
// kEndpointMic as an input and kEndpointSpeaker as an output.
constexpr TerminalTypeEndpoints kTerminalTypes[] = {
    {0x0201, kEndpointMic, kEndpointSpeaker},          // microphone
    {0x0202, kEndpointFrontMic, kEndpointSpeaker},     // desktop microphone
    {0x0302, kEndpointHeadphone, kEndpointHeadphone},  // headphones
    {0x0401, kEndpointHandset, kEndpointHandset},      // handset
    {0x0402, kEndpointHeadset, kEndpointHeadset},      // headset
    {0x0601, kEndpointLine, kEndpointLine},            // analog connector
    {0x0603, kEndpointLine, kEndpointLine},            // line connector
    {0x0605, kEndpointSpdif, kEndpointSpdif},          // S/PDIF interface
};
// The answer for a terminal type that is not in the table, for example 0x0301: line as input,
// speaker as output.
constexpr TerminalTypeEndpoints kOtherTerminalType = {0, kEndpointLine, kEndpointSpeaker};

// Both possible results are constants with static storage, so the returned reference stays valid.
const TerminalTypeEndpoints& Endpoints(USHORT terminalType) {
  for (const auto& entry : kTerminalTypes)
    if (entry.terminalType == terminalType) return entry;
  return kOtherTerminalType;
}

// A copy of what a terminal reports, in temporary pool memory.
struct TerminalCopy {
  ULONG count = 0;
  ULONG* types = nullptr;
  ULONG jackCount = 0;
  JackRecord* jacks = nullptr;

  // Frees both arrays when the holder leaves scope, which covers the early returns of the callers.
  // No pointer to types or jacks may be used after that.
  ~TerminalCopy() {
    if (types != nullptr) ExFreePoolWithTag(types, kTemporaryTag);
    if (jacks != nullptr) ExFreePoolWithTag(jacks, kTemporaryTag);
  }

  // 1 to 5 endpoint types; a failure or another count: STATUS_INSUFFICIENT_RESOURCES.
  NTSTATUS ReadTypes(ITerminalNode* terminal) {
    // The range check comes before the allocation: count sizes the array, and CopyList is given no
    // size of its own to check against.
    if (!NT_SUCCESS(terminal->GetCount(&count)) || count == 0 || count > kMaxEndpointTypes)
      return STATUS_INSUFFICIENT_RESOURCES;
    types = static_cast<ULONG*>(ExAllocatePoolWithTag(PagedPool, count * sizeof(ULONG), kTemporaryTag));
    if (types == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    std::memset(types, 0, count * sizeof(ULONG));
    return terminal->CopyList(types);
  }

  // The jacks of one set; more than kMaxJackRecords: STATUS_INSUFFICIENT_RESOURCES.
  NTSTATUS ReadJacks(ITerminalNode* terminal, ULONG jackSet) {
    // The upper limit is tested before jackCount is multiplied into a byte size.
    if (!NT_SUCCESS(terminal->GetJackCount(&jackCount, jackSet)) || jackCount > kMaxJackRecords)
      return STATUS_INSUFFICIENT_RESOURCES;
    // A set without jacks is no error; the caller passes on a count of 0 and a null pointer.
    if (jackCount == 0) return STATUS_SUCCESS;
    const ULONG bytes = jackCount * kJackRecordBytes;
    jacks = static_cast<JackRecord*>(ExAllocatePoolWithTag(PagedPool, bytes, kTemporaryTag));
    if (jacks == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    std::memset(jacks, 0, bytes);
    return terminal->CopyJackRecords(bytes, jacks, jackSet);
  }
};

}  // namespace

ULONG TerminalTypeToInputEndpoint(USHORT terminalType) { return Endpoints(terminalType).input; }

ULONG TerminalTypeToOutputEndpoint(USHORT terminalType) { return Endpoints(terminalType).output; }

// ---- CInputTerminalNode --------------------------------------------------------------------------

CInputTerminalNode::CInputTerminalNode(PUNKNOWN outerUnknown, ULONG id) : CInputTerminalNodeBase(outerUnknown, id) {}

// Reads types, jacks and the current endpoint type first, and hands them to the base class only if
// all three reads worked.
NTSTATUS CInputTerminalNode::Init(PUNKNOWN terminal, const ULONG* record) {
  m_Terminal = terminal;
  CInterface<ITerminalNode> source(terminal, IID_ITerminalNode);
  if (!source) return source.Status();
  TerminalCopy copy;
  NTSTATUS status = copy.ReadTypes(source.Get());
  // An input terminal uses jack set 0; an output node uses the set numbered by its m_Index.
  if (NT_SUCCESS(status)) status = copy.ReadJacks(source.Get(), 0);
  ULONG current = 0;
  // A failure here fails Init, whereas ReadSettings tolerates it and keeps the last known type.
  if (NT_SUCCESS(status)) status = source->GetCurrent(&current);
  if (NT_SUCCESS(status)) status = CInputTerminalNodeBase::Init(copy.count, copy.types, copy.jackCount, copy.jacks);
  if (!NT_SUCCESS(status)) return status;
  m_Current = current;
  // The record is optional, but when given it must hold at least sizeof m_PinRecord bytes.
  if (record != nullptr) std::memcpy(m_PinRecord, record, sizeof m_PinRecord);
  return STATUS_SUCCESS;
}

// Refreshes the current type and the jacks. The list of possible endpoint types is not read again.
NTSTATUS CInputTerminalNode::ReadSettings() {
  CInterface<ITerminalNode> source(m_Terminal, IID_ITerminalNode);
  if (!source) return source.Status();
  ULONG current = m_Current;
  if (NT_SUCCESS(source->GetCurrent(&current))) m_Current = current;
  TerminalCopy copy;
  const NTSTATUS status = copy.ReadJacks(source.Get(), 0);
  if (!NT_SUCCESS(status)) return status;
  return SetJacks(copy.jackCount, copy.jacks);
}

// ---- COutputTerminalNode -------------------------------------------------------------------------

COutputTerminalNode::COutputTerminalNode(PUNKNOWN outerUnknown, ULONG id, ULONG index)
    : COutputTerminalNodeBase(outerUnknown, id), m_Index(index) {}

// Picks one entry out of the terminal's type list. With types {1, 2} and m_Index 1, the base class
// receives a list of one, holding type 2, and the jacks of set 1.
NTSTATUS COutputTerminalNode::Init(PUNKNOWN terminal, const ULONG* record) {
  m_Terminal = terminal;
  CInterface<ITerminalNode> source(terminal, IID_ITerminalNode);
  if (!source) return source.Status();
  TerminalCopy copy;
  NTSTATUS status = copy.ReadTypes(source.Get());
  if (NT_SUCCESS(status)) status = copy.ReadJacks(source.Get(), m_Index);
  // Must precede the use of types[m_Index] below: with a count of 2, indexes 0 and 1 pass and 2 is
  // refused.
  if (NT_SUCCESS(status) && m_Index >= copy.count) status = STATUS_INSUFFICIENT_RESOURCES;
  // Whatever went wrong while reading, the caller sees this one status.
  if (!NT_SUCCESS(status)) return STATUS_INSUFFICIENT_RESOURCES;
  if (record != nullptr) std::memcpy(m_PinRecord, record, sizeof m_PinRecord);
  return COutputTerminalNodeBase::Init(0, 1, &copy.types[m_Index], copy.jackCount, copy.jacks);
}

NTSTATUS COutputTerminalNode::ReadSettings() {
  CInterface<ITerminalNode> source(m_Terminal, IID_ITerminalNode);
  if (!source) return source.Status();
  TerminalCopy copy;
  const NTSTATUS status = copy.ReadJacks(source.Get(), m_Index);
  if (!NT_SUCCESS(status)) return status;
  return SetJacks(copy.jackCount, copy.jacks);
}

// ---- CEndpointTypeNode ---------------------------------------------------------------------------

CEndpointTypeNode::CEndpointTypeNode(PUNKNOWN outerUnknown, ULONG id) : CEndpointTypeNodeBase(outerUnknown, id) {}

// The current type comes from the terminal first, then the stored setting is read over it. Init
// does not send the result back to the terminal; ApplySettings does that.
NTSTATUS CEndpointTypeNode::Init(PUNKNOWN terminal, PDEVICE_OBJECT deviceObject, PUNKNOWN device) {
  m_Terminal = terminal;
  CInterface<ITerminalNode> source(terminal, IID_ITerminalNode);
  if (!source) return source.Status();
  TerminalCopy copy;
  NTSTATUS status = copy.ReadTypes(source.Get());
  if (NT_SUCCESS(status)) status = CEndpointTypeNodeBase::Init(0, copy.count, copy.types);
  ULONG current = m_Current;
  // A failed GetCurrent does not fail Init; m_Current then keeps its earlier value.
  if (NT_SUCCESS(status) && NT_SUCCESS(source->GetCurrent(&current))) m_Current = current;
  if (!NT_SUCCESS(status)) return status;
  m_DeviceObject = deviceObject;
  m_Device = device;
  // The status is ignored, so a setting that cannot be read does not stop the node from being
  // created.
  ReadWriteNodeSetting(m_DeviceObject, kSettingRead, m_Id, &m_Current, sizeof m_Current);
  return STATUS_SUCCESS;
}

// When the terminal cannot report its type, the caller gets the last known one together with the
// error status.
NTSTATUS CEndpointTypeNode::GetCurrent(ULONG* endpointType) {
  if (endpointType == nullptr) return STATUS_INVALID_PARAMETER;
  CInterface<ITerminalNode> terminal(m_Terminal, IID_ITerminalNode);
  if (!terminal) return terminal.Status();
  ULONG current = 0;
  const NTSTATUS status = terminal->GetCurrent(&current);
  if (NT_SUCCESS(status)) m_Current = current;
  *endpointType = m_Current;
  return status;
}

// Works like a transaction: m_Current and the terminal change first, then the engines are
// reinstalled, and the listeners and the settings follow only when all of that succeeded.
NTSTATUS CEndpointTypeNode::SetCurrent(ULONG endpointType) {
  CInterface<ITerminalNode> terminal(m_Terminal, IID_ITerminalNode);
  if (!terminal) return terminal.Status();
  const ULONG old = m_Current;
  // Leaves early so that choosing the current type again does not reinstall engines or write the
  // setting.
  if (endpointType == old) return STATUS_SUCCESS;
  CInterface<IAudioEntity> terminalEntity;
  CInterface<IAudioDeviceTopology> topology;
  NTSTATUS status = terminal->SetCurrent(endpointType);
  if (NT_SUCCESS(status)) {
    // Set before ReinstallEngines, so m_Current already holds the new type while the engines are
    // reinstalled.
    m_Current = endpointType;
    status = terminalEntity.Query(m_Terminal, IID_IAudioEntity);
  }
  if (NT_SUCCESS(status)) status = topology.Query(m_Device, IID_IAudioDeviceTopology);
  if (NT_SUCCESS(status)) {
    m_Changed = 1;
    status = topology->ReinstallEngines(terminalEntity->GetId());
  }
  PCALLBACK_OBJECT callbackObject = nullptr;
  if (NT_SUCCESS(status)) status = topology->GetCallbackObject(&callbackObject);
  if (NT_SUCCESS(status)) {
    NotifyListeners(endpointType, callbackObject);
    ULONG stored = endpointType;
    // Written last, so a change that was rolled back is not stored here. A failed write does not
    // undo the change.
    ReadWriteNodeSetting(m_DeviceObject, kSettingWrite, m_Id, &stored, sizeof stored);
  } else {
    // Covers a failure at any step above. The status of the restoring call is dropped, so the
    // caller sees the first error.
    m_Current = old;
    terminal->SetCurrent(old);
  }
  return status;
}

// Sends m_Current to the terminal alone: no engine reinstall, no notification and no write to the
// settings.
NTSTATUS CEndpointTypeNode::ApplySettings() {
  CInterface<ITerminalNode> terminal(m_Terminal, IID_ITerminalNode);
  return terminal ? terminal->SetCurrent(m_Current) : terminal.Status();
}

// Here the terminal wins over the node: if its type differs from m_Current, that type is stored
// and then carried through SetCurrent.
NTSTATUS CEndpointTypeNode::ReadSettings() {
  CInterface<ITerminalNode> terminal(m_Terminal, IID_ITerminalNode);
  if (!terminal) return terminal.Status();
  ULONG current = 0;
  NTSTATUS status = terminal->GetCurrent(&current);
  terminal.Reset();
  if (!NT_SUCCESS(status) || current == m_Current) return status;
  ReadWriteNodeSetting(m_DeviceObject, kSettingWrite, m_Id, &current, sizeof current);
  // m_Current must still hold the old type at this point, or SetCurrent would return early and
  // skip the engines and the listeners.
  status = SetCurrent(current);
  m_Current = current;
  return status;
}

// ---- CSumNode ------------------------------------------------------------------------------------

CSumNode::CSumNode(PUNKNOWN outerUnknown, ULONG id) : CSumNodeBase(outerUnknown, id) {}

// Takes just the number of sources from the unit; the ids handed to SetSourceIds are all zero.
NTSTATUS CSumNode::Init(PUNKNOWN unit) {
  m_Unit = unit;
  CInterface<IAudioEntity> entity(unit, IID_IAudioEntity);
  if (!entity) return entity.Status();
  const ULONG count = entity->GetSourceCount();
  entity.Reset();
  if (count > kMaxNodeChannels) return STATUS_INVALID_PARAMETER;
  // The extra element keeps the allocation above zero bytes: no sources give 4 bytes, three
  // sources give 16.
  const SIZE_T bytes = (SIZE_T{count} + 1) * sizeof(ULONG);
  auto* ids = static_cast<ULONG*>(ExAllocatePoolWithTag(PagedPool, bytes, kSourceListTag));
  if (ids == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  std::memset(ids, 0, bytes);
  const NTSTATUS status = SetSourceIds(count, ids);
  ExFreePoolWithTag(ids, kSourceListTag);
  return status;
}

// ---- CClockSourceNode ----------------------------------------------------------------------------

CClockSourceNode::CClockSourceNode(PUNKNOWN outerUnknown, ULONG id) : CClockNodeBase(outerUnknown, id) {}

NTSTATUS CClockSourceNode::Init(PUNKNOWN clock) {
  m_Clock = clock;
  CInterface<IClockNode> source(clock, IID_IClockNode);
  if (!source) return source.Status();
  NTSTATUS status = STATUS_SUCCESS;
  ULONG count = 0;
  // No rates, or a failed query, is reported as STATUS_UNSUCCESSFUL; too many rates as
  // STATUS_INSUFFICIENT_RESOURCES. Both end before the allocation.
  if (!NT_SUCCESS(source->GetRateCount(&count)) || count == 0) status = STATUS_UNSUCCESSFUL;
  else if (count > kMaxClockRates) status = STATUS_INSUFFICIENT_RESOURCES;
  ULONG* rates = nullptr;
  if (NT_SUCCESS(status)) {
    rates = static_cast<ULONG*>(ExAllocatePoolWithTag(PagedPool, count * sizeof(ULONG), kRateTag));
    // count goes in by address, so the base class Init below uses it as CopyRates leaves it.
    status = rates != nullptr ? source->CopyRates(&count, rates) : STATUS_INSUFFICIENT_RESOURCES;
  }
  if (NT_SUCCESS(status)) status = CClockNodeBase::Init(count, rates);
  // Runs on success and on failure, so the base class must not hold on to this array.
  if (rates != nullptr) ExFreePoolWithTag(rates, kRateTag);
  return status;
}

// m_Rate follows only after the clock accepted the rate; on failure it keeps the previous one.
NTSTATUS CClockSourceNode::SetRate(ULONG rate) {
  CInterface<IClockNode> clock(m_Clock, IID_IClockNode);
  const NTSTATUS status = clock ? clock->SetRate(rate) : clock.Status();
  if (NT_SUCCESS(status)) m_Rate = rate;
  return status;
}

NTSTATUS CClockSourceNode::IsValid(BYTE* valid) {
  CInterface<IClockNode> clock(m_Clock, IID_IClockNode);
  return clock ? clock->IsValid(valid) : clock.Status();
}
