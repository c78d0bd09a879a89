/*
 * Holds the state and common behaviour of the filter's nodes: switches, levels, selectors,
 * terminals, sums, endpoint types, clocks and DSP nodes. The getters and setters here work on
 * values in memory; derived classes override them to reach a device. Init allocates a node's
 * arrays and has to succeed before its values can be used. Selector and endpoint-type nodes keep
 * referenced listeners and pass each change on to them, which is how a switch or level learns the
 * endpoint type that decides how many channels it shows.
 */
#include "ks/NodeBases.h"

#include <algorithm>
#include <cstring>

#include "ks/PoolArrays.h"

namespace {

// The stereo-mix terminal a sum node becomes in pass-through mode: front left and right, connection
// type 7, geometric location 14, general location 1, port connection 1, presence detected,
// connected.
constexpr JackRecord kStereoMixJack = {3, 0, 7, 14, 1, 1, 0, 1, 0};
// InitList takes a pointer to its values, so the single endpoint type needs an object with an
// address.
constexpr ULONG kStereoMixEndpoint = kEndpointStereoMix;

// The caller names the interface type T so that the pointers come back from the list as something
// Release can be called on. The references taken by AddReferencedListener are dropped first, then
// the list is deleted and the caller's pointer cleared.
template <typename T>
void ReleaseListeners(CLinkedList*& list) {
  if (list == nullptr) return;
  T* listener;
  while (list->RemoveHeadPointer(&listener)) listener->Release();
  delete list;
  list = nullptr;
}

// The list owns one reference per entry. It is taken before the entry goes in and given back if
// the list cannot take it, so a failed call leaves the listener's reference count as it was.
// Duplicates are not looked for here.
template <typename T>
NTSTATUS AddReferencedListener(CLinkedList* list, T* listener) {
  if (listener == nullptr) return STATUS_INVALID_PARAMETER;
  if (list == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  listener->AddRef();
  if (list->AddTailPointer(listener) != nullptr) return STATUS_SUCCESS;
  listener->Release();
  return STATUS_INSUFFICIENT_RESOURCES;
}

}  // namespace

// Gives the channel count a node shows for an endpoint type. Stream, speaker, HDMI and line show
// all channels, other types at most two. With 8 channels, speaker gives 8 and a type outside those
// four gives 2; a count of 1 or 0 is returned unchanged.
ULONG VisibleChannels(ULONG channelCount, ULONG endpointType) {
  const bool allChannels = endpointType == kEndpointStream || endpointType == kEndpointSpeaker ||
                           endpointType == kEndpointHdmi || endpointType == kEndpointLine;
  return allChannels || channelCount < 2 ? channelCount : 2;
}

// ---- CSwitchNodeBase -----------------------------------------------------------------------------

CSwitchNodeBase::CSwitchNodeBase(PUNKNOWN outerUnknown, ULONG id, ULONG type) : CAudioEntity(outerUnknown, id, type) {}

// Derived classes may allocate with their own tag, so the array is freed with the one
// AllocateValues recorded.
CSwitchNodeBase::~CSwitchNodeBase() { FreeArray(m_Values, m_ValueTag); }

// With several base classes, the pointer for each interface differs, so the cast has to name the
// one asked for. Other ids go on to the parent class.
NTSTATUS CSwitchNodeBase::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_ISwitchNode) return ReturnInterface(static_cast<ISwitchNode*>(this), object);
  if (iid == IID_IEndpointTypeSink) return ReturnInterface(static_cast<IEndpointTypeSink*>(this), object);
  return CAudioEntity::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CSwitchNodeBase::GetValue(ULONG channel, BYTE* value) {
  // The test uses the full count, not the visible one, so a channel hidden by the endpoint type
  // can still be read. Valid channels run from 0 to count - 1; a count of 0 refuses them all
  // before the array is touched.
  if (value == nullptr || channel >= m_ChannelCount) return STATUS_INVALID_PARAMETER;
  *value = m_Values[channel];
  return STATUS_SUCCESS;
}

NTSTATUS CSwitchNodeBase::SetValue(ULONG channel, BYTE value) {
  if (channel >= m_ChannelCount) return STATUS_INVALID_PARAMETER;
  m_Values[channel] = value;
  return STATUS_SUCCESS;
}

NTSTATUS CSwitchNodeBase::GetChannelCount(ULONG* count) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  *count = VisibleChannels(m_ChannelCount, m_EndpointType);
  return STATUS_SUCCESS;
}

NTSTATUS CSwitchNodeBase::Init(ULONG sourceId, ULONG channelCount) {
  return AllocateValues(sourceId, channelCount, NonPagedPool, kValueTag);
}

// Allocates first and swaps last, so the old array and count stay in use when the allocation or
// SetSourceIds fails. Pool and tag are parameters because a derived class may need other ones than
// Init passes. The extra entry keeps the request above zero bytes for a node with no channels.
NTSTATUS CSwitchNodeBase::AllocateValues(ULONG sourceId, ULONG channelCount, POOL_TYPE pool, ULONG tag) {
  if (channelCount > kMaxNodeChannels) return STATUS_INVALID_PARAMETER;
  BYTE* values = AllocateArray<BYTE>(pool, channelCount + 1, tag);
  if (values == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  const NTSTATUS status = SetSourceIds(1, &sourceId);
  if (!NT_SUCCESS(status)) {
    FreeArray(values, tag);
    return status;
  }
  // This has to come before m_ValueTag is overwritten, because the old array carries the old tag.
  FreeArray(m_Values, m_ValueTag);
  m_Values = values;
  m_ValueTag = tag;
  m_ChannelCount = channelCount;
  return STATUS_SUCCESS;
}

// The base only records the type, which changes what GetChannelCount reports. The values stay as
// they are and the callback object is not used.
NTSTATUS CSwitchNodeBase::SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT) {
  m_EndpointType = endpointType;
  return STATUS_SUCCESS;
}

// ---- CLevelNodeBase ------------------------------------------------------------------------------

CLevelNodeBase::CLevelNodeBase(PUNKNOWN outerUnknown, ULONG id, ULONG type) : CAudioEntity(outerUnknown, id, type) {}

CLevelNodeBase::~CLevelNodeBase() { FreeArray(m_Levels, kLevelTag); }

NTSTATUS CLevelNodeBase::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_ILevelNode) return ReturnInterface(static_cast<ILevelNode*>(this), object);
  if (iid == IID_IEndpointTypeSink) return ReturnInterface(static_cast<IEndpointTypeSink*>(this), object);
  return CAudioEntity::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CLevelNodeBase::GetLevel(ULONG channel, LONG* level) {
  // Unlike a switch, a level node accepts m_ChannelCount itself as an index: with 2 channels, 0, 1
  // and 2 are valid, matching the count + 1 entries allocated. With a count of 0, channel 0 still
  // passes the range test, so the null test is what stops a call on a node without an array.
  if (level == nullptr || m_Levels == nullptr || channel > m_ChannelCount) return STATUS_INVALID_PARAMETER;
  *level = m_Levels[channel];
  return STATUS_SUCCESS;
}

// Stores the level exactly as given. Neither the range nor the step is applied here, so clamping
// and rounding are left to derived classes.
NTSTATUS CLevelNodeBase::SetLevel(ULONG channel, LONG level) {
  if (m_Levels == nullptr || channel > m_ChannelCount) return STATUS_INVALID_PARAMETER;
  m_Levels[channel] = level;
  return STATUS_SUCCESS;
}

NTSTATUS CLevelNodeBase::GetRange(LONG* maximum, LONG* minimum, LONG* step) {
  if (maximum == nullptr || minimum == nullptr || step == nullptr) return STATUS_INVALID_PARAMETER;
  *maximum = m_Maximum;
  *minimum = m_Minimum;
  *step = m_Step;
  return STATUS_SUCCESS;
}

NTSTATUS CLevelNodeBase::GetChannelCount(ULONG* count) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  *count = VisibleChannels(m_ChannelCount, m_EndpointType);
  return STATUS_SUCCESS;
}

NTSTATUS CLevelNodeBase::Init(ULONG sourceId, ULONG channelCount, LONG maximum, LONG minimum, LONG step) {
  if (channelCount > kMaxNodeChannels) return STATUS_INVALID_PARAMETER;
  // The levels are in paged memory, so the methods that touch them must run below DISPATCH_LEVEL.
  LONG* levels = AllocateArray<LONG>(PagedPool, channelCount + 1, kLevelTag);
  if (levels == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  const NTSTATUS status = SetSourceIds(1, &sourceId);
  if (!NT_SUCCESS(status)) {
    FreeArray(levels, kLevelTag);
    return status;
  }
  FreeArray(m_Levels, kLevelTag);
  m_Levels = levels;
  m_ChannelCount = channelCount;
  // Reversed limits are put in order rather than refused: a maximum of -10 with a minimum of 5 is
  // kept as maximum 5 and minimum -10. The step is kept as given, 0 included.
  m_Maximum = maximum > minimum ? maximum : minimum;
  m_Minimum = maximum > minimum ? minimum : maximum;
  m_Step = step;
  return STATUS_SUCCESS;
}

NTSTATUS CLevelNodeBase::SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT) {
  m_EndpointType = endpointType;
  return STATUS_SUCCESS;
}

// ---- CSelectorNode -------------------------------------------------------------------------------

CSelectorNode::CSelectorNode(PUNKNOWN outerUnknown, ULONG id) : CAudioEntity(outerUnknown, id, kNodeSelector) {}

CSelectorNode::~CSelectorNode() { ReleaseListeners<ISelectorLink>(m_Listeners); }

NTSTATUS CSelectorNode::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_ISelectorNode) return ReturnInterface(static_cast<ISelectorNode*>(this), object);
  return CAudioEntity::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CSelectorNode::GetCurrent(ULONG* input) {
  if (input == nullptr) return STATUS_INVALID_PARAMETER;
  *input = m_Current;
  return STATUS_SUCCESS;
}

// Tells the listeners twice: once with the new and old input while m_Current still holds the old
// one, and once after the change. A listener that fails ends only the pass it is in; it cannot
// veto the selection, and the result is still success. Input 0 is accepted here, and the highest
// input equals the source count.
NTSTATUS CSelectorNode::SetCurrent(ULONG input) {
  if (input > m_SourceCount) return STATUS_INVALID_PARAMETER;
  const ULONG old = m_Current;
  ISelectorLink* listener;
  CLinkedList::Position position = m_Listeners != nullptr ? m_Listeners->GetHeadPosition() : nullptr;
  while (m_Listeners != nullptr && m_Listeners->NextPointer(&position, &listener))
    if (!NT_SUCCESS(listener->OnSelectionChanging(input, old))) break;
  m_Current = input;
  position = m_Listeners != nullptr ? m_Listeners->GetHeadPosition() : nullptr;
  while (m_Listeners != nullptr && m_Listeners->NextPointer(&position, &listener))
    if (!NT_SUCCESS(listener->SetSelectorValue(input))) break;
  return STATUS_SUCCESS;
}

NTSTATUS CSelectorNode::GetCount(ULONG* count) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  *count = m_SourceCount;
  return STATUS_SUCCESS;
}

NTSTATUS CSelectorNode::AddListener(ISelectorLink* listener) { return AddReferencedListener(m_Listeners, listener); }

// The listener list is created here, so AddListener fails with STATUS_INSUFFICIENT_RESOURCES until
// this has been called. A repeated call keeps the existing list and its listeners.
NTSTATUS CSelectorNode::SetSourceIds(ULONG count, const ULONG* ids) {
  if (m_Listeners == nullptr) m_Listeners = new (NonPagedPool, kListTag) CLinkedList();
  if (m_Listeners == nullptr) return STATUS_UNSUCCESSFUL;
  return CAudioEntity::SetSourceIds(count, ids);
}

// ---- CListNodeBase -------------------------------------------------------------------------------

CListNodeBase::CListNodeBase(PUNKNOWN outerUnknown, ULONG id, ULONG type) : CAudioEntity(outerUnknown, id, type) {}

CListNodeBase::~CListNodeBase() {
  FreeArray(m_Values, kListTag);
  FreeArray(m_Jacks, kListTag);
}

NTSTATUS CListNodeBase::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_ITerminalNode) return ReturnInterface(static_cast<ITerminalNode*>(this), object);
  return CAudioEntity::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CListNodeBase::GetCurrent(ULONG* endpointType) {
  if (endpointType == nullptr) return STATUS_INVALID_PARAMETER;
  *endpointType = m_Current;
  return STATUS_SUCCESS;
}

NTSTATUS CListNodeBase::GetCount(ULONG* count) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  *count = m_ValueCount;
  return STATUS_SUCCESS;
}

// The caller provides room for as many entries as GetCount reports, since no size is passed in.
// With no values, nothing is written and the call still succeeds.
NTSTATUS CListNodeBase::CopyList(ULONG* endpointTypes) {
  if (endpointTypes == nullptr) return STATUS_INVALID_PARAMETER;
  if (m_ValueCount != 0) std::memcpy(endpointTypes, m_Values, m_ValueCount * sizeof(ULONG));
  return STATUS_SUCCESS;
}

// Only a type in the list given to InitList can become current; any other leaves m_Current
// unchanged.
NTSTATUS CListNodeBase::SetCurrent(ULONG endpointType) {
  for (ULONG i = 0; i < m_ValueCount; ++i) {
    if (m_Values[i] != endpointType) continue;
    m_Current = endpointType;
    return STATUS_SUCCESS;
  }
  return STATUS_INVALID_PARAMETER;
}

NTSTATUS CListNodeBase::GetJackCount(ULONG* count, ULONG) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  // SetJacks replaces the records and their count under this lock. The count can change again once
  // it is released, so the copy methods limit themselves by the count they find, not by one
  // returned here.
  CMutexGuard guard(m_JackLock);
  *count = m_JackCount;
  return STATUS_SUCCESS;
}

// Copies by bytes and may cut the last record short, while CopyJacks copies whole records only.
// With 3 records held and room for two and a half, this one writes two and a half; CopyJacks
// writes 2 and reports 3. An empty list is an error here but a success with count 0 there.
NTSTATUS CListNodeBase::CopyJackRecords(ULONG bytes, void* records, ULONG) {
  CMutexGuard guard(m_JackLock);
  if (records == nullptr || bytes == 0 || m_Jacks == nullptr || m_JackCount == 0) return STATUS_INVALID_PARAMETER;
  const ULONG held = m_JackCount * kJackRecordBytes;
  std::memcpy(records, m_Jacks, bytes < held ? bytes : held);
  return STATUS_SUCCESS;
}

// The returned count is the number held, not the number copied, so a call with a null buffer and 0
// bytes asks for the size needed.
NTSTATUS CListNodeBase::CopyJacks(ULONG* count, ULONG bytes, void* records, ULONG) {
  if (count == nullptr || (records == nullptr && bytes != 0)) return STATUS_INVALID_PARAMETER;
  CMutexGuard guard(m_JackLock);
  *count = m_JackCount;
  const ULONG whole = std::min(bytes / kJackRecordBytes, m_JackCount);
  if (whole != 0) std::memcpy(records, m_Jacks, whole * kJackRecordBytes);
  return STATUS_SUCCESS;
}

NTSTATUS CListNodeBase::GetPinRecord(ULONG* record) {
  if (record == nullptr) return STATUS_INVALID_PARAMETER;
  std::memcpy(record, m_PinRecord, sizeof m_PinRecord);
  return STATUS_SUCCESS;
}

// Replaces both the endpoint types and the jack records, and makes the first type current. The new
// list is allocated before SetJacks runs, so running out of memory for it leaves the node's jacks
// untouched; if SetJacks fails, the old endpoint types stay.
NTSTATUS CListNodeBase::InitList(ULONG valueCount, const ULONG* values, ULONG jackCount, const JackRecord* jacks) {
  if (valueCount == 0 || valueCount > kMaxEndpointTypes || values == nullptr) return STATUS_INVALID_PARAMETER;
  ULONG* list = AllocateArray<ULONG>(PagedPool, valueCount, kListTag);
  if (list == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  const NTSTATUS status = SetJacks(jackCount, jacks);
  if (!NT_SUCCESS(status)) {
    FreeArray(list, kListTag);
    return status;
  }
  std::memcpy(list, values, valueCount * sizeof(ULONG));
  FreeArray(m_Values, kListTag);
  m_Values = list;
  m_ValueCount = valueCount;
  m_Current = values[0];
  return STATUS_SUCCESS;
}

// Replaces the jack records with a copy of the caller's. A count of 0 clears them, and then the
// pointer may be null.
NTSTATUS CListNodeBase::SetJacks(ULONG jackCount, const JackRecord* jacks) {
  if (jackCount > kMaxJackRecords || (jackCount != 0 && jacks == nullptr)) return STATUS_INVALID_PARAMETER;
  JackRecord* copy = nullptr;
  if (jackCount != 0) {
    copy = AllocateArray<JackRecord>(PagedPool, jackCount, kListTag);
    if (copy == nullptr) {
      // Without memory for the new records, the old ones are dropped as well: the node reports no
      // jacks rather than outdated ones.
      CMutexGuard guard(m_JackLock);
      FreeArray(m_Jacks, kListTag);
      m_JackCount = 0;
      return STATUS_INSUFFICIENT_RESOURCES;
    }
    std::memcpy(copy, jacks, jackCount * kJackRecordBytes);
  }
  // The lock is taken only once the copy is complete, so it covers just the swap, and readers see
  // the records and their count change together.
  CMutexGuard guard(m_JackLock);
  FreeArray(m_Jacks, kListTag);
  m_Jacks = copy;
  m_JackCount = jackCount;
  return STATUS_SUCCESS;
}

NTSTATUS CInputTerminalNodeBase::Init(ULONG valueCount, const ULONG* values, ULONG jackCount, const JackRecord* jacks) {
  return InitList(valueCount, values, jackCount, jacks);
}

NTSTATUS COutputTerminalNodeBase::Init(ULONG sourceId, ULONG valueCount, const ULONG* values, ULONG jackCount,
                                       const JackRecord* jacks) {
  const NTSTATUS status = InitList(valueCount, values, jackCount, jacks);
  return NT_SUCCESS(status) ? SetSourceIds(1, &sourceId) : status;
}

// ---- CSumNodeBase --------------------------------------------------------------------------------

CSumNodeBase::CSumNodeBase(PUNKNOWN outerUnknown, ULONG id) : CListNodeBase(outerUnknown, id, kNodeSum) {}

NTSTATUS CSumNodeBase::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_ISumNodeMode) return ReturnInterface(static_cast<ISumNodeMode*>(this), object);
  // A sum node is a terminal only in pass-through mode. This test has to come before the parent's,
  // which would hand out ITerminalNode in either mode.
  if (iid == IID_ITerminalNode && m_PassThrough == 0) {
    *object = nullptr;
    return STATUS_INVALID_PARAMETER;
  }
  return CListNodeBase::NonDelegatingQueryInterface(iid, object);
}

// Switches the node between a sum and an input terminal by changing its type and source count. A
// sum with 3 sources reports 0 while pass-through is on, because an input terminal has none, and 3
// again when it is turned off.
NTSTATUS CSumNodeBase::SetPassThrough(BYTE on) {
  m_PassThrough = on != 0 ? 1 : 0;
  m_Type = m_PassThrough != 0 ? kNodeInputTerminal : kNodeSum;
  m_SourceCount = m_PassThrough != 0 ? 0 : m_SavedSourceCount;
  return STATUS_SUCCESS;
}

// Fills in the stereo-mix terminal data along with the sources, so it is ready whenever
// pass-through is turned on.
NTSTATUS CSumNodeBase::SetSourceIds(ULONG count, const ULONG* ids) {
  NTSTATUS status = InitList(1, &kStereoMixEndpoint, 1, &kStereoMixJack);
  if (NT_SUCCESS(status)) status = CListNodeBase::SetSourceIds(count, ids);
  if (!NT_SUCCESS(status)) return status;
  m_SavedSourceCount = count;
  // The base call has just set the real count, which must stay hidden while the node acts as a
  // terminal.
  if (m_PassThrough != 0) m_SourceCount = 0;
  return STATUS_SUCCESS;
}

// ---- CEndpointTypeNodeBase -----------------------------------------------------------------------

CEndpointTypeNodeBase::CEndpointTypeNodeBase(PUNKNOWN outerUnknown, ULONG id)
    : CAudioEntity(outerUnknown, id, kNodeEndpointType) {}

CEndpointTypeNodeBase::~CEndpointTypeNodeBase() {
  FreeArray(m_List, CListNodeBase::kListTag);
  ReleaseListeners<IEndpointTypeSink>(m_Listeners);
}

NTSTATUS CEndpointTypeNodeBase::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IEndpointTypeNode) return ReturnInterface(static_cast<IEndpointTypeNode*>(this), object);
  return CAudioEntity::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CEndpointTypeNodeBase::GetCurrent(ULONG* endpointType) {
  if (endpointType == nullptr) return STATUS_INVALID_PARAMETER;
  *endpointType = m_Current;
  return STATUS_SUCCESS;
}

NTSTATUS CEndpointTypeNodeBase::GetCount(ULONG* count) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  *count = m_Count;
  return STATUS_SUCCESS;
}

NTSTATUS CEndpointTypeNodeBase::CopyList(ULONG* endpointTypes) {
  if (endpointTypes == nullptr) return STATUS_INVALID_PARAMETER;
  if (m_Count != 0) std::memcpy(endpointTypes, m_List, m_Count * sizeof(ULONG));
  return STATUS_SUCCESS;
}

bool CEndpointTypeNodeBase::IsListed(ULONG endpointType) const {
  for (ULONG i = 0; i < m_Count; ++i)
    if (m_List[i] == endpointType) return true;
  return false;
}

// Stops at the first listener that fails and returns its status, so listeners later in the list
// are not told of the new type.
NTSTATUS CEndpointTypeNodeBase::NotifyListeners(ULONG endpointType, PCALLBACK_OBJECT callbackObject) {
  IEndpointTypeSink* listener;
  CLinkedList::Position position = m_Listeners != nullptr ? m_Listeners->GetHeadPosition() : nullptr;
  while (m_Listeners != nullptr && m_Listeners->NextPointer(&position, &listener)) {
    const NTSTATUS status = listener->SetEndpointType(endpointType, callbackObject);
    if (!NT_SUCCESS(status)) return status;
  }
  return STATUS_SUCCESS;
}

// Choosing the type that is already current succeeds without marking a change or calling a
// listener. Otherwise the new type is in place before the listeners run, and it stays even if one
// of them fails, since their status is not passed on.
NTSTATUS CEndpointTypeNodeBase::SetCurrent(ULONG endpointType) {
  if (!IsListed(endpointType)) return STATUS_INVALID_PARAMETER;
  if (endpointType == m_Current) return STATUS_SUCCESS;
  m_Current = endpointType;
  m_Changed = 1;
  NotifyListeners(endpointType, nullptr);
  return STATUS_SUCCESS;
}

NTSTATUS CEndpointTypeNodeBase::ClearChanged() {
  m_Changed = 0;
  return STATUS_SUCCESS;
}

NTSTATUS CEndpointTypeNodeBase::AddListener(IEndpointTypeSink* listener) {
  return AddReferencedListener(m_Listeners, listener);
}

// Prepares everything that can fail before touching the node's own list. The first type becomes
// current without any listener being told.
NTSTATUS CEndpointTypeNodeBase::Init(ULONG sourceId, ULONG count, const ULONG* endpointTypes) {
  if (count == 0 || count > kMaxEndpointTypes || endpointTypes == nullptr) return STATUS_INVALID_PARAMETER;
  ULONG* list = AllocateArray<ULONG>(PagedPool, count, CListNodeBase::kListTag);
  // An existing listener list is reused, so listeners stay registered over a repeated Init.
  auto* listeners = m_Listeners != nullptr ? m_Listeners : new (NonPagedPool, CListNodeBase::kListTag) CLinkedList();
  NTSTATUS status = list != nullptr && listeners != nullptr ? SetSourceIds(1, &sourceId) : STATUS_INSUFFICIENT_RESOURCES;
  if (!NT_SUCCESS(status)) {
    FreeArray(list, CListNodeBase::kListTag);
    // Only a list created by this call may be deleted; the node still uses its own.
    if (listeners != m_Listeners) delete listeners;
    return status;
  }
  std::memcpy(list, endpointTypes, count * sizeof(ULONG));
  FreeArray(m_List, CListNodeBase::kListTag);
  m_List = list;
  m_Listeners = listeners;
  m_Count = count;
  m_Current = endpointTypes[0];
  return STATUS_SUCCESS;
}

// ---- CClockNodeBase ------------------------------------------------------------------------------

CClockNodeBase::CClockNodeBase(PUNKNOWN outerUnknown, ULONG id) : CAudioEntity(outerUnknown, id, kNodeClock) {}

CClockNodeBase::~CClockNodeBase() { FreeArray(m_Rates, kRateTag); }

NTSTATUS CClockNodeBase::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IClockNode) return ReturnInterface(static_cast<IClockNode*>(this), object);
  return CAudioEntity::NonDelegatingQueryInterface(iid, object);
}

// On entry count holds the room in the buffer, on success the number of rates written. A buffer
// that is too small is refused, not partly filled: with 5 rates and room for 4, nothing is written
// and count stays 4.
NTSTATUS CClockNodeBase::CopyRates(ULONG* count, ULONG* rates) {
  if (count == nullptr || rates == nullptr || *count < m_RateCount) return STATUS_INVALID_PARAMETER;
  *count = m_RateCount;
  if (m_RateCount != 0) std::memcpy(rates, m_Rates, m_RateCount * sizeof(ULONG));
  return STATUS_SUCCESS;
}

NTSTATUS CClockNodeBase::GetRateCount(ULONG* count) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  *count = m_RateCount;
  return STATUS_SUCCESS;
}

// The rate is not checked against the list from Init; a caller that needs a listed rate has to
// check it first.
NTSTATUS CClockNodeBase::SetRate(ULONG rate) {
  m_Rate = rate;
  return STATUS_SUCCESS;
}

NTSTATUS CClockNodeBase::GetRate(ULONG* rate) {
  if (rate == nullptr) return STATUS_INVALID_PARAMETER;
  *rate = m_Rate;
  return STATUS_SUCCESS;
}

NTSTATUS CClockNodeBase::IsValid(BYTE* valid) {
  if (valid == nullptr) return STATUS_INVALID_PARAMETER;
  *valid = 1;
  return STATUS_SUCCESS;
}

NTSTATUS CClockNodeBase::Init(ULONG count, const ULONG* rates) {
  // A null list and too many rates are both reported as STATUS_INSUFFICIENT_RESOURCES, the same
  // status as a failed allocation.
  if (rates == nullptr || count > kMaxClockRates) return STATUS_INSUFFICIENT_RESOURCES;
  // A clock with no rates is allowed; it still gets one entry, so that zero bytes are never
  // requested.
  ULONG* copy = AllocateArray<ULONG>(NonPagedPool, count != 0 ? count : 1, kRateTag);
  if (copy == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  std::memcpy(copy, rates, count * sizeof(ULONG));
  FreeArray(m_Rates, kRateTag);
  m_Rates = copy;
  m_RateCount = count;
  return STATUS_SUCCESS;
}

// ---- CDspNodeBase --------------------------------------------------------------------------------

CDspNodeBase::CDspNodeBase(PUNKNOWN outerUnknown, ULONG id) : CAudioEntity(outerUnknown, id, kNodeDsp) {}

NTSTATUS CDspNodeBase::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IDspNode) return ReturnInterface(static_cast<IDspNode*>(this), object);
  return CAudioEntity::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CDspNodeBase::GetNameGuid(GUID* name) {
  if (name == nullptr) return STATUS_INVALID_PARAMETER;
  *name = m_NameGuid;
  return STATUS_SUCCESS;
}

NTSTATUS CDspNodeBase::SetEnable(BYTE enable) {
  m_Enable = enable;
  return STATUS_SUCCESS;
}

NTSTATUS CDspNodeBase::GetEnable(BYTE* enable) {
  if (enable == nullptr) return STATUS_INVALID_PARAMETER;
  *enable = m_Enable;
  return STATUS_SUCCESS;
}

NTSTATUS CDspNodeBase::GetParameterCount(ULONG* count) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  *count = m_ParameterCount;
  return STATUS_SUCCESS;
}

// The base has no parameter storage, so this and the next two methods refuse every call, whatever
// GetParameterCount reports. Derived classes with parameters override them.
NTSTATUS CDspNodeBase::GetParameters(ULONG, ULONG, ULONG*) { return STATUS_INVALID_PARAMETER; }

NTSTATUS CDspNodeBase::SetParameters(ULONG, ULONG, const ULONG*) { return STATUS_INVALID_PARAMETER; }

NTSTATUS CDspNodeBase::GetParameterInfo(ULONG, ULONG*, ULONG*, ULONG*) { return STATUS_INVALID_PARAMETER; }

NTSTATUS CDspNodeBase::SetSourceId(ULONG entityId) { return SetSourceIds(1, &entityId); }
