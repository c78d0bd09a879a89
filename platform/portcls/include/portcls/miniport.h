#pragma once
// The miniport side of the port-class library: the filter, pin, node and connection descriptors a
// miniport describes its filter with, the automation tables with their property and event items,
// the requests the port hands to the item handlers, the miniport interfaces (topology, wave-cyclic,
// signal-processing modes, power notification) and the port interfaces a miniport is given.
// These records stay inside the kernel: their strides are our own sizes, not 32-bit ones.

#include "portcls/ksmedia.h"
#include "portcls/port.h"
#include "portcls/servicegroup.h"
#include "portcls/wavecyclic.h"

struct PCPROPERTY_REQUEST;
struct PCEVENT_REQUEST;
using PPCPROPERTY_REQUEST = PCPROPERTY_REQUEST*;
using PPCEVENT_REQUEST = PCEVENT_REQUEST*;
using PCPFNPROPERTY_HANDLER = NTSTATUS (*)(PPCPROPERTY_REQUEST request);
using PCPFNEVENT_HANDLER = NTSTATUS (*)(PPCEVENT_REQUEST request);

constexpr ULONG PCPROPERTY_ITEM_FLAG_GET = KSPROPERTY_TYPE_GET;
constexpr ULONG PCPROPERTY_ITEM_FLAG_SET = KSPROPERTY_TYPE_SET;
constexpr ULONG PCPROPERTY_ITEM_FLAG_BASICSUPPORT = KSPROPERTY_TYPE_BASICSUPPORT;
constexpr ULONG PCEVENT_ITEM_FLAG_ENABLE = 0x1;
constexpr ULONG PCEVENT_ITEM_FLAG_BASICSUPPORT = 0x4;
constexpr ULONG PCEVENT_VERB_ADD = 1;
constexpr ULONG PCEVENT_VERB_REMOVE = 2;
constexpr ULONG PCEVENT_VERB_SUPPORT = 4;
constexpr ULONG PCFILTER_NODE = 0xFFFFFFFF;  // "the filter itself" in a connection

struct PCPROPERTY_ITEM {
  const GUID* Set;
  ULONG Id;
  ULONG Flags;
  PCPFNPROPERTY_HANDLER Handler;
};

struct PCEVENT_ITEM {
  const GUID* Set;
  ULONG Id;
  ULONG Flags;
  PCPFNEVENT_HANDLER Handler;
};

struct PCAUTOMATION_TABLE {
  ULONG PropertyItemSize;
  ULONG PropertyCount;
  const PCPROPERTY_ITEM* Properties;
  ULONG MethodItemSize;
  ULONG MethodCount;
  const void* Methods;
  ULONG EventItemSize;
  ULONG EventCount;
  const PCEVENT_ITEM* Events;
};

struct KSPIN_DESCRIPTOR {
  ULONG InterfacesCount;
  const KSPIN_INTERFACE* Interfaces;
  ULONG MediumsCount;
  const KSPIN_MEDIUM* Mediums;
  ULONG DataRangesCount;
  const PKSDATARANGE* DataRanges;
  KSPIN_DATAFLOW DataFlow;
  KSPIN_COMMUNICATION Communication;
  const GUID* Category;
  const GUID* Name;
};

struct PCPIN_DESCRIPTOR {
  ULONG MaxGlobalInstanceCount;
  ULONG MaxFilterInstanceCount;
  ULONG MinFilterInstanceCount;
  const PCAUTOMATION_TABLE* AutomationTable;
  KSPIN_DESCRIPTOR KsPinDescriptor;
};

struct PCNODE_DESCRIPTOR {
  ULONG Flags;
  const PCAUTOMATION_TABLE* AutomationTable;
  const GUID* Type;
  const GUID* Name;
};

struct PCCONNECTION_DESCRIPTOR {
  ULONG FromNode;
  ULONG FromNodePin;
  ULONG ToNode;
  ULONG ToNodePin;
};
static_assert(sizeof(PCCONNECTION_DESCRIPTOR) == 16);

struct PCFILTER_DESCRIPTOR {
  ULONG Version;
  const PCAUTOMATION_TABLE* AutomationTable;
  ULONG PinSize;
  ULONG PinCount;
  const PCPIN_DESCRIPTOR* Pins;
  ULONG NodeSize;
  ULONG NodeCount;
  const PCNODE_DESCRIPTOR* Nodes;
  ULONG ConnectionCount;
  const PCCONNECTION_DESCRIPTOR* Connections;
  ULONG CategoryCount;
  const GUID* Categories;
};
using PPCFILTER_DESCRIPTOR = PCFILTER_DESCRIPTOR*;

// Sizes on this 64-bit build; the port checks descriptors against them.
static_assert(sizeof(PCPROPERTY_ITEM) == 24);
static_assert(sizeof(PCEVENT_ITEM) == 24);
static_assert(sizeof(KSPIN_DESCRIPTOR) == 72);
static_assert(sizeof(PCPIN_DESCRIPTOR) == 96);
static_assert(sizeof(PCAUTOMATION_TABLE) == 48);
static_assert(sizeof(PCFILTER_DESCRIPTOR) == 80);
static_assert(sizeof(PCNODE_DESCRIPTOR) == 32);

// An enabled event, owned by the port's event list.
struct KSEVENT_ENTRY {
  GUID Set;
  ULONG Id;
  ULONG NodeId;
};
using PKSEVENT_ENTRY = KSEVENT_ENTRY*;

struct PCPROPERTY_REQUEST {
  PUNKNOWN MajorTarget;  // the miniport
  PUNKNOWN MinorTarget;  // the pin's stream, when the property was sent to a pin
  ULONG Node;            // PCFILTER_NODE for filter and pin properties
  const PCPROPERTY_ITEM* PropertyItem;
  ULONG Verb;            // KSPROPERTY_TYPE_GET, _SET or _BASICSUPPORT
  ULONG InstanceSize;
  PVOID Instance;
  ULONG ValueSize;       // in: the client's buffer; out: the bytes written or needed
  PVOID Value;
  PIRP Irp;
};

struct PCEVENT_REQUEST {
  PUNKNOWN MajorTarget;
  PUNKNOWN MinorTarget;
  ULONG Node;
  const PCEVENT_ITEM* EventItem;
  PKSEVENT_ENTRY EventEntry;
  ULONG Verb;
  PIRP Irp;
};

// ---- interface identifiers ------------------------------------------------------------------------
inline constexpr GUID IID_IMiniport = MakeKsGuid(0xB4C90A24, 0x5791, 0x11D0, 0x86F900A0C911B544);
inline constexpr GUID IID_IMiniportTopology = MakeKsGuid(0xB4C90A31, 0x5791, 0x11D0, 0x86F900A0C911B544);
inline constexpr GUID IID_IMiniportWaveCyclic = MakeKsGuid(0xB4C90A27, 0x5791, 0x11D0, 0x86F900A0C911B544);
inline constexpr GUID IID_IPortTopology = MakeKsGuid(0xB4C90A30, 0x5791, 0x11D0, 0x86F900A0C911B544);
inline constexpr GUID IID_IPortEvents = MakeKsGuid(0xA80F29C4, 0x5498, 0x11D2, 0x95D900C04FB925D3);
inline constexpr GUID IID_IPowerNotify = MakeKsGuid(0x3DD648B8, 0x969F, 0x11D1, 0x95A900C04FB925D3);
inline constexpr GUID IID_IMiniportAudioSignalProcessing = MakeKsGuid(0x8F4ED0D3, 0x7F6D, 0x4D6A, 0x9A3A0B2C4E8F1D20);

// ---- port interfaces ------------------------------------------------------------------------------
struct IPortTopology : IUnknown {};
using PPORTTOPOLOGY = IPortTopology*;

struct IPortEvents : IUnknown {
  // The port keeps the entry in its list of enabled events.
  virtual void AddEventToEventList(PKSEVENT_ENTRY entry) = 0;
  virtual void GenerateEventList(const GUID* set, ULONG eventId, BOOL pinEvent, ULONG pinId, BOOL nodeEvent,
                                 ULONG nodeId) = 0;
};
using PPORTEVENTS = IPortEvents*;

// ---- miniport interfaces --------------------------------------------------------------------------
struct IMiniport : IUnknown {
  virtual NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR* description) = 0;
  // STATUS_NOT_IMPLEMENTED lets the port's own intersection apply.
  virtual NTSTATUS DataRangeIntersection(ULONG pinId, PKSDATARANGE clientRange, PKSDATARANGE ownRange,
                                         ULONG outputLength, PVOID resultFormat, ULONG* resultLength) = 0;
};

struct IMiniportTopology : IMiniport {
  virtual NTSTATUS Init(PUNKNOWN adapter, PRESOURCELIST resources, PPORTTOPOLOGY port) = 0;
};

struct IMiniportWaveCyclic : IMiniport {
  virtual NTSTATUS Init(PUNKNOWN adapter, PRESOURCELIST resources, PPORTWAVECYCLIC port) = 0;
  virtual NTSTATUS NewStream(PMINIPORTWAVECYCLICSTREAM* stream, PUNKNOWN outerUnknown, POOL_TYPE poolType,
                             ULONG pinId, BOOLEAN capture, PKSDATAFORMAT dataFormat, PDMACHANNEL* dmaChannel,
                             PSERVICEGROUP* serviceGroup) = 0;
};

struct IMiniportAudioSignalProcessing : IUnknown {
  virtual NTSTATUS GetModes(ULONG pin, GUID* signalProcessingModes, ULONG* numSignalProcessingModes) = 0;
};

struct IPowerNotify : IUnknown {
  virtual void PowerChangeNotify(POWER_STATE powerState) = 0;
};
using PPOWERNOTIFY = IPowerNotify*;
