#pragma once
// The control-node base classes: one per kind of control, each holding the control's state in
// memory. The unit-bound, persisting and processing nodes derive from them (UnitNodes.h, DspNode.h,
// TerminalNodes.h). Every node is an entity of the device's graph (CAudioEntity); its id is its
// position in the device's entity list.

#include "common/LinkedList.h"
#include "common/MutexLock.h"
#include "common/NodeInterfaces.h"
#include "core/AudioEntity.h"

// Limits on counts that come from the device: more channels or jacks than this are refused.
constexpr ULONG kMaxNodeChannels = 255;
constexpr ULONG kMaxEndpointTypes = 5;
constexpr ULONG kMaxClockRates = 30;

// The channels a client sees of a switch or level node: all of them for endpoint types 0, 1, 4 and
// 6, at most two for every other endpoint type.
ULONG VisibleChannels(ULONG channelCount, ULONG endpointType);

// One byte per channel.
class CSwitchNodeBase : public ISwitchNode, public IEndpointTypeSink, public CAudioEntity {
 public:
  static constexpr ULONG kValueTag = MakeTag("MTag");

  DECLARE_STD_UNKNOWN()
  CSwitchNodeBase(PUNKNOWN outerUnknown, ULONG id, ULONG type);
  ~CSwitchNodeBase() override;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  NTSTATUS GetValue(ULONG channel, BYTE* value) override;
  NTSTATUS SetValue(ULONG channel, BYTE value) override;
  NTSTATUS GetChannelCount(ULONG* count) override;
  NTSTATUS Init(ULONG sourceId, ULONG channelCount) override;
  NTSTATUS SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT callbackObject) override;

 protected:
  // The value bytes (channelCount + 1, zeroed) from `pool` under `tag`; sources = {sourceId}.
  NTSTATUS AllocateValues(ULONG sourceId, ULONG channelCount, POOL_TYPE pool, ULONG tag);

  ULONG m_ChannelCount = 0;
  BYTE* m_Values = nullptr;
  ULONG m_ValueTag = kValueTag;
  ULONG m_EndpointType = 0;
};

// One 16.16 dB level per channel and the range of the control.
class CLevelNodeBase : public ILevelNode, public IEndpointTypeSink, public CAudioEntity {
 public:
  static constexpr ULONG kLevelTag = MakeTag("VTag");

  DECLARE_STD_UNKNOWN()
  CLevelNodeBase(PUNKNOWN outerUnknown, ULONG id, ULONG type);
  ~CLevelNodeBase() override;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  // The base accepts channel == channel count (the spare entry); the nodes that are built do not.
  NTSTATUS GetLevel(ULONG channel, LONG* level) override;
  NTSTATUS SetLevel(ULONG channel, LONG level) override;
  NTSTATUS GetRange(LONG* maximum, LONG* minimum, LONG* step) override;
  NTSTATUS GetChannelCount(ULONG* count) override;
  // A minimum above the maximum is taken as the range between the two.
  NTSTATUS Init(ULONG sourceId, ULONG channelCount, LONG maximum, LONG minimum, LONG step) override;
  NTSTATUS SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT callbackObject) override;

 protected:
  ULONG m_ChannelCount = 0;
  LONG* m_Levels = nullptr;
  LONG m_Maximum = 0;
  LONG m_Minimum = 0;
  LONG m_Step = 0;
  ULONG m_EndpointType = 0;
};

// A selector (type 4): input n (1-based) is source n. Listeners hear every selection.
class CSelectorNode : public ISelectorNode, public CAudioEntity {
 public:
  static constexpr ULONG kListTag = MakeTag("SelT");

  DECLARE_STD_UNKNOWN()
  CSelectorNode(PUNKNOWN outerUnknown, ULONG id);
  ~CSelectorNode() override;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  NTSTATUS GetCurrent(ULONG* input) override;
  // Tells every listener before and after the change, even when the input stays the same.
  NTSTATUS SetCurrent(ULONG input) override;
  NTSTATUS GetCount(ULONG* count) override;
  NTSTATUS AddListener(ISelectorLink* listener) override;
  // Creates the listener list first.
  NTSTATUS SetSourceIds(ULONG count, const ULONG* ids) override;

 protected:
  ULONG m_Current = 1;
  CLinkedList* m_Listeners = nullptr;
};

// Terminal data: the endpoint types the terminal can take, the current one, its jack records and
// the pin's capability record.
class CListNodeBase : public ITerminalNode, public CAudioEntity {
 public:
  static constexpr ULONG kListTag = MakeTag("TerT");

  DECLARE_STD_UNKNOWN()
  CListNodeBase(PUNKNOWN outerUnknown, ULONG id, ULONG type);
  ~CListNodeBase() override;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  NTSTATUS GetCurrent(ULONG* endpointType) override;
  NTSTATUS GetCount(ULONG* count) override;
  NTSTATUS CopyList(ULONG* endpointTypes) override;
  NTSTATUS SetCurrent(ULONG endpointType) override;
  NTSTATUS GetJackCount(ULONG* count, ULONG jackSet) override;
  NTSTATUS CopyJackRecords(ULONG bytes, void* records, ULONG jackSet) override;
  NTSTATUS GetPinRecord(ULONG* record) override;
  NTSTATUS CopyJacks(ULONG* count, ULONG bytes, void* records, ULONG jackSet) override;

 protected:
  // 1 to 5 endpoint types (the first is current) and up to kMaxJackRecords jacks.
  NTSTATUS InitList(ULONG valueCount, const ULONG* values, ULONG jackCount, const JackRecord* jacks);
  // Replaces the jack records; on failure there are none.
  NTSTATUS SetJacks(ULONG jackCount, const JackRecord* jacks);

  ULONG m_ValueCount = 0;
  ULONG* m_Values = nullptr;
  ULONG m_Current = 0;
  ULONG m_JackCount = 0;
  ULONG m_PinRecord[kCapabilityDwords] = {};
  JackRecord* m_Jacks = nullptr;
  // Guards m_JackCount and m_Jacks: the status path replaces them while handlers copy them.
  CMutexLock m_JackLock;
};

class CInputTerminalNodeBase : public CListNodeBase {
 public:
  CInputTerminalNodeBase(PUNKNOWN outerUnknown, ULONG id) : CListNodeBase(outerUnknown, id, kNodeInputTerminal) {}
  // No sources.
  NTSTATUS Init(ULONG valueCount, const ULONG* values, ULONG jackCount, const JackRecord* jacks);
};

class COutputTerminalNodeBase : public CListNodeBase {
 public:
  COutputTerminalNodeBase(PUNKNOWN outerUnknown, ULONG id) : CListNodeBase(outerUnknown, id, kNodeOutputTerminal) {}
  NTSTATUS Init(ULONG sourceId, ULONG valueCount, const ULONG* values, ULONG jackCount, const JackRecord* jacks);
};

// A mixer (type 5). In pass-through mode it stands in the graph as the "stereo mix" input
// terminal: type 0, no sources, endpoint type 16 and one always-connected jack.
class CSumNodeBase : public ISumNodeMode, public CListNodeBase {
 public:
  DECLARE_STD_UNKNOWN()
  CSumNodeBase(PUNKNOWN outerUnknown, ULONG id);
  // ISumNodeMode always; ITerminalNode only in pass-through mode.
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;
  NTSTATUS SetPassThrough(BYTE on) override;
  // Also prepares the pass-through terminal data.
  NTSTATUS SetSourceIds(ULONG count, const ULONG* ids) override;

 protected:
  BYTE m_PassThrough = 0;
  ULONG m_SavedSourceCount = 0;
};

// A switchable output (type 13): its endpoint types, the current one, and the switch and level
// nodes upstream that follow it.
class CEndpointTypeNodeBase : public IEndpointTypeNode, public CAudioEntity {
 public:
  DECLARE_STD_UNKNOWN()
  CEndpointTypeNodeBase(PUNKNOWN outerUnknown, ULONG id);
  ~CEndpointTypeNodeBase() override;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  NTSTATUS GetCurrent(ULONG* endpointType) override;
  NTSTATUS GetCount(ULONG* count) override;
  NTSTATUS CopyList(ULONG* endpointTypes) override;
  // A listed type other than the current one: stored, flagged as changed and told to every listener.
  NTSTATUS SetCurrent(ULONG endpointType) override;
  ULONG HasChanged() override { return m_Changed; }
  NTSTATUS ClearChanged() override;
  NTSTATUS AddListener(IEndpointTypeSink* listener) override;
  NTSTATUS Init(ULONG sourceId, ULONG count, const ULONG* endpointTypes) override;

 protected:
  NTSTATUS NotifyListeners(ULONG endpointType, PCALLBACK_OBJECT callbackObject);
  bool IsListed(ULONG endpointType) const;

  ULONG m_Count = 0;
  ULONG* m_List = nullptr;
  ULONG m_Current = 0;
  ULONG m_Changed = 0;
  CLinkedList* m_Listeners = nullptr;
};

// A clock source (type 12): the sample rates it offers and the current one.
class CClockNodeBase : public IClockNode, public CAudioEntity {
 public:
  static constexpr ULONG kRateTag = MakeTag("cloc");

  DECLARE_STD_UNKNOWN()
  CClockNodeBase(PUNKNOWN outerUnknown, ULONG id);
  ~CClockNodeBase() override;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  NTSTATUS CopyRates(ULONG* count, ULONG* rates) override;
  NTSTATUS GetRateCount(ULONG* count) override;
  NTSTATUS SetRate(ULONG rate) override;
  NTSTATUS GetRate(ULONG* rate) override;
  NTSTATUS IsValid(BYTE* valid) override;
  NTSTATUS Init(ULONG count, const ULONG* rates) override;

 protected:
  ULONG m_RateCount = 0;
  ULONG* m_Rates = nullptr;
  ULONG m_Rate = 0;
};

// A software processing node (type 23): a name GUID, a count of opaque 32-bit parameters, an enable
// byte and a lock. The parameter operations answer STATUS_INVALID_PARAMETER until a subclass
// gives them a parameter block.
class CDspNodeBase : public IDspNode, public CAudioEntity {
 public:
  DECLARE_STD_UNKNOWN()
  CDspNodeBase(PUNKNOWN outerUnknown, ULONG id);
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  NTSTATUS GetNameGuid(GUID* name) override;
  NTSTATUS SetEnable(BYTE enable) override;
  NTSTATUS GetEnable(BYTE* enable) override;
  NTSTATUS GetParameterCount(ULONG* count) override;
  NTSTATUS GetParameters(ULONG index, ULONG count, ULONG* values) override;
  NTSTATUS SetParameters(ULONG index, ULONG count, const ULONG* values) override;
  NTSTATUS GetParameterInfo(ULONG index, ULONG* a, ULONG* b, ULONG* c) override;
  NTSTATUS SetSourceId(ULONG entityId) override;

 protected:
  GUID m_NameGuid{};
  ULONG m_ParameterCount = 0;
  BYTE m_Enable = 0;
  CMutexLock m_Lock;
};
