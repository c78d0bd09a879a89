// The filter a port publishes: its checked descriptor, the property and event requests a client
// sends to it, data intersection, and pin creation.

#include <algorithm>
#include <cstring>
#include <memory>

#include "port_internal.h"

using portcls_internal::AsPort;
using portcls_internal::CPort;
using portcls_internal::g_failures;

namespace {

// Serves client requests against a port's filter descriptor. Property and event requests pick the
// filter's or a node's automation table, find the item by set and id, and call its handler; data
// intersection and pin creation walk the pin's data ranges. The input is copied into blocks of its
// exact size before it is checked, and the handlers work on those copies. A created pin claims an
// instance slot on the port and gives it back when it is destroyed. The port's lock covers the
// event lists and the instance counts.
constexpr ULONG kVerbMask = KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_BASICSUPPORT;
constexpr ULONG kPinTag = MakeTag("PcPi");

// A block of exactly `size` bytes holding a copy of the client's bytes (none when `source` is NULL).
std::unique_ptr<UCHAR[]> ClientCopy(const void* source, ULONG size) {
  if (source == nullptr) return nullptr;
  // A size of zero still gives a non-NULL, empty block, so a handler can tell an empty buffer from
  // a missing one.
  auto block = std::make_unique<UCHAR[]>(size);
  if (size != 0) std::memcpy(block.get(), source, size);
  return block;
}

bool ConnectionEndExists(const PCFILTER_DESCRIPTOR& d, ULONG node, ULONG pin) {
  // An end on the filter itself names one of the filter's pins, so the pin number is checked. For
  // an end on a node only the node number is checked; the descriptor holds no pin count for nodes.
  if (node == PCFILTER_NODE) return pin < d.PinCount;
  return node < d.NodeCount;
}

// The node must be PCFILTER_NODE or below NodeCount, which both callers check first. The result is
// NULL for a node without a table, and the lookups below then find nothing.
const PCAUTOMATION_TABLE* TableFor(const PCFILTER_DESCRIPTOR& d, ULONG node) {
  return node == PCFILTER_NODE ? d.AutomationTable : d.Nodes[node].AutomationTable;
}

const PCPROPERTY_ITEM* FindProperty(const PCAUTOMATION_TABLE* table, const GUID& set, ULONG id) {
  if (table == nullptr) return nullptr;
  for (ULONG i = 0; i < table->PropertyCount; ++i) {
    const PCPROPERTY_ITEM& item = table->Properties[i];
    if (item.Set != nullptr && *item.Set == set && item.Id == id) return &item;
  }
  return nullptr;
}

const PCEVENT_ITEM* FindEvent(const PCAUTOMATION_TABLE* table, const GUID& set, ULONG id) {
  if (table == nullptr) return nullptr;
  for (ULONG i = 0; i < table->EventCount; ++i) {
    const PCEVENT_ITEM& item = table->Events[i];
    if (item.Set != nullptr && *item.Set == set && item.Id == id) return &item;
  }
  return nullptr;
}

bool GuidMatches(const GUID& own, const GUID& client) {
  // One wildcard GUID serves the major format, the sub-format and the specifier, and it matches
  // from either side.
  return own == client || own == KSDATAFORMAT_SPECIFIER_WILDCARD || client == KSDATAFORMAT_SPECIFIER_WILDCARD;
}

// Compares the three GUIDs only. Channel counts, rates and sample sizes are not looked at here;
// the miniport gets the full format in NewStream.
bool RangeMatches(const KSDATARANGE& own, const KSDATAFORMAT& format) {
  return GuidMatches(own.MajorFormat, format.MajorFormat) && GuidMatches(own.SubFormat, format.SubFormat) &&
         GuidMatches(own.Specifier, format.Specifier);
}

// Calls `visit` for each data range of the pin, skipping the attribute list that follows a range
// with KSDATARANGE_ATTRIBUTES; stops when `visit` returns true.
template <typename Visit>
bool ForEachRange(const PCPIN_DESCRIPTOR& pin, Visit visit) {
  const KSPIN_DESCRIPTOR& ks = pin.KsPinDescriptor;
  for (ULONG i = 0; i < ks.DataRangesCount; ++i) {
    PKSDATARANGE range = ks.DataRanges[i];
    if (visit(range)) return true;
    // The attribute list takes the next array slot and is not a range. With {A with attributes,
    // list, B}, the loop visits slot 0, steps over slot 1 and visits slot 2.
    if ((range->Flags & KSDATARANGE_ATTRIBUTES) != 0) ++i;
  }
  return false;
}

// A created pin: it holds its port, the miniport's stream, its DMA channel and its service group.
class CPin : public CUnknown {
 public:
  // Adds a reference on the port but takes over those that NewStream returned on the stream, the
  // DMA channel and the service group. The last two may be NULL.
  CPin(PUNKNOWN port, ULONG pinId, PMINIPORTWAVECYCLICSTREAM stream, PDMACHANNEL dma, PSERVICEGROUP group)
      : CUnknown(nullptr), m_Port(port), m_PinId(pinId), m_Stream(stream), m_Dma(dma), m_Group(group) {
    m_Port->AddRef();
  }
  ~CPin() override {
    if (m_Group != nullptr) m_Group->Release();
    if (m_Dma != nullptr) m_Dma->Release();
    m_Stream->Release();
    // The slot is given back after the stream is released, so a new pin cannot claim it while this
    // pin still holds its stream. It must come before the port's Release, which may destroy the
    // port.
    AsPort(m_Port)->DropPinInstance(m_PinId);
    m_Port->Release();
  }
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    if (object == nullptr) return STATUS_INVALID_PARAMETER;
    if (iid == IID_IMiniportWaveCyclicStream) return ReturnInterface(m_Stream, object);
    // A pin without a DMA channel falls through to the base class, which handles the interfaces
    // not named here.
    if (iid == IID_IDmaChannel && m_Dma != nullptr) return ReturnInterface(m_Dma, object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }

 private:
  PUNKNOWN m_Port;
  ULONG m_PinId;
  PMINIPORTWAVECYCLICSTREAM m_Stream;
  PDMACHANNEL m_Dma;
  PSERVICEGROUP m_Group;
};

// Where the data format lies in a pin creation request, and its attribute list, both inside `size`.
NTSTATUS LocateFormat(const UCHAR* bytes, ULONG size, PKSDATAFORMAT* format) {
  constexpr ULONG kHeader = sizeof(KSPIN_CONNECT);
  if (size < kHeader + sizeof(KSDATAFORMAT)) return STATUS_INVALID_PARAMETER;
  auto* dataFormat = reinterpret_cast<PKSDATAFORMAT>(const_cast<UCHAR*>(bytes) + kHeader);
  // Bytes from the start of the data format to the end of the block; the later limits are measured
  // from there.
  const ULONG left = size - kHeader;
  if (dataFormat->FormatSize < sizeof(KSDATAFORMAT) || dataFormat->FormatSize > left) return STATUS_INVALID_PARAMETER;
  if ((dataFormat->Flags & KSDATAFORMAT_ATTRIBUTES) != 0) {
    // The attribute list starts at the next multiple of 8 after the format: a FormatSize of 82
    // gives 89 rounded down to 88. The sum is done in 64 bits so that rounding a size near the
    // 32-bit limit cannot wrap to a small offset.
    const ULONGLONG listOffset = (static_cast<ULONGLONG>(dataFormat->FormatSize) + 7) & ~7ULL;
    if (listOffset + sizeof(KSMULTIPLE_ITEM) > left) return STATUS_INVALID_PARAMETER;
    KSMULTIPLE_ITEM list;
    std::memcpy(&list, reinterpret_cast<const UCHAR*>(dataFormat) + listOffset, sizeof(list));
    // The check above ensures `left - listOffset` is not negative. With 104 bytes left and the
    // list at 88, a list size from 8 to 16 is accepted.
    if (list.Size < sizeof(KSMULTIPLE_ITEM) || list.Size > left - listOffset) return STATUS_INVALID_PARAMETER;
  }
  *format = dataFormat;
  return STATUS_SUCCESS;
}

// Expects a checked pin id and an instance slot already claimed by the caller, who gives the slot
// back if this fails. `pin` is written only on success.
NTSTATUS NewPinStream(CPort* port, ULONG pinId, PKSDATAFORMAT format, PUNKNOWN* pin) {
  const PCPIN_DESCRIPTOR& descriptor = port->Descriptor()->Pins[pinId];
  NTSTATUS status = g_failures.Take(kportcls::Call::NewStream);
  if (!NT_SUCCESS(status)) return status;
  PMINIPORTWAVECYCLICSTREAM stream = nullptr;
  PDMACHANNEL dma = nullptr;
  PSERVICEGROUP group = nullptr;
  // Data flow is seen from the filter: data flowing out of it to the client is capture, data
  // flowing in is render.
  const BOOLEAN capture = descriptor.KsPinDescriptor.DataFlow == KSPIN_DATAFLOW_OUT;
  status = port->WaveMiniport()->NewStream(&stream, nullptr, NonPagedPool, pinId, capture, format, &dma, &group);
  if (!NT_SUCCESS(status)) return status;
  auto* object = new (NonPagedPool, kPinTag) CPin(static_cast<IPort*>(port), pinId, stream, dma, group);
  // The constructor has not run, so the port has no extra reference, and the three references from
  // NewStream have no owner yet and are released here.
  if (object == nullptr) {
    if (group != nullptr) group->Release();
    if (dma != nullptr) dma->Release();
    stream->Release();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  // The first reference belongs to the caller; in adapter.cpp it ends up in the file's record.
  object->NonDelegatingAddRef();
  *pin = object->NonDelegatingUnknown();
  return STATUS_SUCCESS;
}

}  // namespace

namespace portcls_internal {

// The other functions index the descriptor's arrays on the strength of these checks. A table may
// be NULL when its count is zero, and a pin or node entry size must match the structure, since the
// arrays are indexed by that type.
NTSTATUS CheckDescriptor(const PCFILTER_DESCRIPTOR* d) {
  if (d == nullptr) return STATUS_DEVICE_CONFIGURATION_ERROR;
  if ((d->PinCount != 0 && (d->PinSize != sizeof(PCPIN_DESCRIPTOR) || d->Pins == nullptr)) ||
      (d->NodeCount != 0 && (d->NodeSize != sizeof(PCNODE_DESCRIPTOR) || d->Nodes == nullptr)) ||
      (d->ConnectionCount != 0 && d->Connections == nullptr))
    return STATUS_DEVICE_CONFIGURATION_ERROR;
  for (ULONG i = 0; i < d->PinCount; ++i) {
    const KSPIN_DESCRIPTOR& pin = d->Pins[i].KsPinDescriptor;
    // Each pin needs at least one data range, as intersection and pin creation have nothing to
    // compare with otherwise.
    if (pin.DataRangesCount == 0 || pin.DataRanges == nullptr || pin.DataRanges[0] == nullptr)
      return STATUS_DEVICE_CONFIGURATION_ERROR;
  }
  for (ULONG i = 0; i < d->ConnectionCount; ++i) {
    const PCCONNECTION_DESCRIPTOR& c = d->Connections[i];
    if (!ConnectionEndExists(*d, c.FromNode, c.FromNodePin) || !ConnectionEndExists(*d, c.ToNode, c.ToNodePin))
      return STATUS_DEVICE_CONFIGURATION_ERROR;
  }
  return STATUS_SUCCESS;
}

// A new entry starts in the pending list and counts as enabled only after the handler passes it to
// AddEventToEventList. The port owns it in both lists; the raw pointer stays the same when
// ownership moves.
PKSEVENT_ENTRY CPort::NewEventEntry(const GUID& set, ULONG id, ULONG nodeId) {
  auto entry = std::make_unique<KSEVENT_ENTRY>(KSEVENT_ENTRY{set, id, nodeId});
  PKSEVENT_ENTRY raw = entry.get();
  std::lock_guard<std::mutex> guard(m_Lock);
  m_PendingEntries.push_back(std::move(entry));
  return raw;
}

// Searches both lists, because a handler may have added the entry to the event list before it
// failed.
void CPort::DropEventEntry(PKSEVENT_ENTRY entry) {
  std::lock_guard<std::mutex> guard(m_Lock);
  auto pending = [&](const auto& e) { return e.get() == entry; };
  m_PendingEntries.erase(std::remove_if(m_PendingEntries.begin(), m_PendingEntries.end(), pending),
                         m_PendingEntries.end());
  m_EventEntries.erase(std::remove_if(m_EventEntries.begin(), m_EventEntries.end(), pending), m_EventEntries.end());
}

void CPort::AddEventToEventList(PKSEVENT_ENTRY entry) {
  std::lock_guard<std::mutex> guard(m_Lock);
  auto it = std::find_if(m_PendingEntries.begin(), m_PendingEntries.end(),
                         [&](const auto& e) { return e.get() == entry; });
  // An entry that is not pending is ignored, so adding the same one twice does not list it twice.
  if (it == m_PendingEntries.end()) return;
  m_EventEntries.push_back(std::move(*it));
  m_PendingEntries.erase(it);
}

// Records the event together with the number of enabled entries it matches. With entries for one
// set and id on nodes 2 and 5, a node event for node 5 counts 1, and an event without a node
// counts 2. The pin arguments are recorded but do not narrow the count.
void CPort::GenerateEventList(const GUID* set, ULONG eventId, BOOL pinEvent, ULONG pinId, BOOL nodeEvent,
                              ULONG nodeId) {
  std::lock_guard<std::mutex> guard(m_Lock);
  kportcls::GeneratedEvent event{set != nullptr ? *set : GUID{}, eventId, pinEvent, pinId, nodeEvent, nodeId, 0};
  for (const auto& entry : m_EventEntries)
    if (entry->Set == event.set && entry->Id == eventId && (!nodeEvent || entry->NodeId == nodeId)) ++event.enabled;
  m_Generated.push_back(event);
}

std::vector<kportcls::GeneratedEvent> CPort::Events() {
  std::lock_guard<std::mutex> guard(m_Lock);
  // Returns a copy made under the lock, so the caller's list does not change when later events are
  // generated.
  return m_Generated;
}

void CPort::ClearEvents() {
  std::lock_guard<std::mutex> guard(m_Lock);
  m_Generated.clear();
}

bool CPort::ClaimPinInstance(ULONG pinId) {
  const PCPIN_DESCRIPTOR& pin = m_Descriptor->Pins[pinId];
  std::lock_guard<std::mutex> guard(m_Lock);
  // The smaller of the two limits applies: 1 per filter and 4 global allow one pin. The test and
  // the increment share one lock, so two creations at once cannot both take the last slot.
  if (m_PinInstances[pinId] >= std::min(pin.MaxFilterInstanceCount, pin.MaxGlobalInstanceCount)) return false;
  ++m_PinInstances[pinId];
  return true;
}

void CPort::DropPinInstance(ULONG pinId) {
  std::lock_guard<std::mutex> guard(m_Lock);
  // An unknown pin or a count already at zero is left alone, so the unsigned count cannot wrap.
  if (pinId < m_PinInstances.size() && m_PinInstances[pinId] != 0) --m_PinInstances[pinId];
}

}  // namespace portcls_internal

namespace kportcls {

const PCFILTER_DESCRIPTOR* Descriptor(PUNKNOWN port) {
  CPort* object = AsPort(port);
  return object != nullptr ? object->Descriptor() : nullptr;
}

// Runs one property request: checks the header, picks the descriptor's own answer or an automation
// item, calls the handler on copies, and copies the value back. On entry `valueSize` is the size
// of the client's buffer; once a handler has run it holds the size that handler left.
NTSTATUS Property(PUNKNOWN port, const void* request, ULONG requestSize, void* value, ULONG* valueSize) {
  CPort* object = AsPort(port);
  if (object == nullptr || object->Descriptor() == nullptr || valueSize == nullptr) return STATUS_INVALID_DEVICE_REQUEST;
  if (request == nullptr || requestSize < sizeof(KSPROPERTY)) return STATUS_INVALID_PARAMETER;
  auto bytes = ClientCopy(request, requestSize);
  KSPROPERTY property;
  std::memcpy(&property, bytes.get(), sizeof(property));
  // With the topology flag removed, exactly one verb must remain: GET with topology passes as GET,
  // while GET combined with SET is refused.
  const ULONG verb = property.Flags & ~KSPROPERTY_TYPE_TOPOLOGY;
  if (verb != KSPROPERTY_TYPE_GET && verb != KSPROPERTY_TYPE_SET && verb != KSPROPERTY_TYPE_BASICSUPPORT)
    return STATUS_INVALID_PARAMETER;
  const PCFILTER_DESCRIPTOR& d = *object->Descriptor();
  // These are answered from the descriptor itself, before the automation tables are searched.
  if (portcls_internal::IsDescriptorProperty(property))
    return portcls_internal::DescriptorProperty(d, property, bytes.get() + sizeof(KSPROPERTY),
                                                requestSize - sizeof(KSPROPERTY), value, valueSize);
  ULONG node = PCFILTER_NODE;
  ULONG header = sizeof(KSPROPERTY);
  if ((property.Flags & KSPROPERTY_TYPE_TOPOLOGY) != 0) {
    // A node request has the longer KSP_NODE header, so its size is checked again before the node
    // id is read.
    if (requestSize < sizeof(KSP_NODE)) return STATUS_INVALID_PARAMETER;
    std::memcpy(&node, bytes.get() + offsetof(KSP_NODE, NodeId), sizeof(node));
    if (node >= d.NodeCount) return STATUS_INVALID_PARAMETER;
    header = sizeof(KSP_NODE);
  }
  const PCPROPERTY_ITEM* item = FindProperty(TableFor(d, node), property.Set, property.Id);
  if (item == nullptr || item->Handler == nullptr) return STATUS_NOT_FOUND;
  // The item must list the verb in its flags; a property that exists without that verb gives a
  // different status from one that is not found.
  if ((item->Flags & verb & kVerbMask) == 0) return STATUS_INVALID_DEVICE_REQUEST;
  // Instance data is what follows the header. A 40-byte node request with its 32-byte header
  // leaves 8 bytes; with nothing left the handler gets a size of zero.
  auto instance = ClientCopy(bytes.get() + header, requestSize - header);
  auto valueCopy = ClientCopy(value, *valueSize);
  PCPROPERTY_REQUEST pr{object->Miniport(), nullptr, node, item, verb, requestSize - header, instance.get(),
                        *valueSize, valueCopy.get(), nullptr};
  const NTSTATUS status = item->Handler(&pr);
  // Copied back whatever the status, and limited to the client's buffer. If the handler sets 40
  // for a 16-byte buffer, 16 bytes are copied and 40 is reported. `*valueSize` is the limit here,
  // so it must be overwritten only afterwards.
  if (value != nullptr) std::memcpy(value, valueCopy.get(), std::min(pr.ValueSize, *valueSize));
  *valueSize = pr.ValueSize;
  return status;
}

NTSTATUS EventRequest(PUNKNOWN port, ULONG nodeId, const GUID& set, ULONG eventId, ULONG verb) {
  CPort* object = AsPort(port);
  if (object == nullptr || object->Descriptor() == nullptr) return STATUS_INVALID_DEVICE_REQUEST;
  const PCFILTER_DESCRIPTOR& d = *object->Descriptor();
  if (nodeId != PCFILTER_NODE && nodeId >= d.NodeCount) return STATUS_INVALID_PARAMETER;
  const PCEVENT_ITEM* item = FindEvent(TableFor(d, nodeId), set, eventId);
  if (item == nullptr || item->Handler == nullptr) return STATUS_NOT_FOUND;
  // Adding needs the enable flag and removing needs none; any other verb is held to the basic
  // support flag.
  const ULONG needed = verb == PCEVENT_VERB_ADD ? PCEVENT_ITEM_FLAG_ENABLE : PCEVENT_ITEM_FLAG_BASICSUPPORT;
  if (verb != PCEVENT_VERB_REMOVE && (item->Flags & needed) == 0) return STATUS_INVALID_DEVICE_REQUEST;
  // Only an add request gets an entry. The handler must pass it on to the port's event list for it
  // to count as enabled.
  PKSEVENT_ENTRY entry = verb == PCEVENT_VERB_ADD ? object->NewEventEntry(set, eventId, nodeId) : nullptr;
  PCEVENT_REQUEST request{object->Miniport(), nullptr, nodeId, item, entry, verb, nullptr};
  const NTSTATUS status = item->Handler(&request);
  // A failed add leaves no entry behind, whichever list it had reached.
  if (entry != nullptr && !NT_SUCCESS(status)) object->DropEventEntry(entry);
  return status;
}

std::vector<GeneratedEvent> GeneratedEvents(PUNKNOWN port) {
  CPort* object = AsPort(port);
  return object != nullptr ? object->Events() : std::vector<GeneratedEvent>();
}

void ClearGeneratedEvents(PUNKNOWN port) {
  if (CPort* object = AsPort(port)) object->ClearEvents();
}

// Offers the client's range to the miniport against each of the pin's own ranges, in descriptor
// order, and takes the first answer other than STATUS_NO_MATCH.
NTSTATUS DataIntersection(PUNKNOWN port, ULONG pinId, const void* clientRange, ULONG rangeSize, void* result,
                          ULONG outputLength, ULONG* resultLength) {
  CPort* object = AsPort(port);
  if (object == nullptr || object->Descriptor() == nullptr || resultLength == nullptr)
    return STATUS_INVALID_DEVICE_REQUEST;
  if (clientRange == nullptr || rangeSize < sizeof(KSDATARANGE) || pinId >= object->Descriptor()->PinCount)
    return STATUS_INVALID_PARAMETER;
  auto client = ClientCopy(clientRange, rangeSize);
  auto* clientHeader = reinterpret_cast<PKSDATARANGE>(client.get());
  // FormatSize comes from the client and tells the miniport how much of the range to read, so it
  // must cover the base structure and stay inside the copied block.
  if (clientHeader->FormatSize < sizeof(KSDATARANGE) || clientHeader->FormatSize > rangeSize)
    return STATUS_INVALID_PARAMETER;
  // Stays NULL when the client gives no result buffer, so the miniport can see that only the
  // length is wanted.
  auto output = ClientCopy(result, outputLength);
  NTSTATUS status = STATUS_NO_MATCH;
  ForEachRange(object->Descriptor()->Pins[pinId], [&](PKSDATARANGE own) {
    ULONG length = 0;
    status = object->MiniportInterface()->DataRangeIntersection(pinId, clientHeader, own, outputLength, output.get(),
                                                                &length);
    *resultLength = length;
    // An error, or a status that asks for a larger buffer, ends the search too. If every range
    // answers STATUS_NO_MATCH, that is the result.
    return status != STATUS_NO_MATCH;
  });
  // Unlike Property, this copies data back only on success, and no more than the client's buffer
  // holds.
  if (result != nullptr && NT_SUCCESS(status)) std::memcpy(result, output.get(), std::min(*resultLength, outputLength));
  return status;
}

// Checks the request and then creates the stream and its pin. `*pin` is NULL after every failure
// that follows the first check, and on success it carries a reference for the caller.
NTSTATUS CreatePin(PUNKNOWN port, const void* connect, ULONG size, PUNKNOWN* pin) {
  CPort* object = AsPort(port);
  if (pin == nullptr) return STATUS_INVALID_PARAMETER;
  *pin = nullptr;
  if (object == nullptr || object->WaveMiniport() == nullptr || object->Descriptor() == nullptr)
    return STATUS_INVALID_DEVICE_REQUEST;
  if (connect == nullptr) return STATUS_INVALID_PARAMETER;
  auto bytes = ClientCopy(connect, size);
  PKSDATAFORMAT format = nullptr;
  NTSTATUS status = LocateFormat(bytes.get(), size, &format);
  if (!NT_SUCCESS(status)) return status;
  KSPIN_CONNECT header;
  std::memcpy(&header, bytes.get(), sizeof(header));
  const PCFILTER_DESCRIPTOR& d = *object->Descriptor();
  if (header.PinId >= d.PinCount) return STATUS_INVALID_PARAMETER;
  const PCPIN_DESCRIPTOR& descriptor = d.Pins[header.PinId];
  // Such a pin only describes a fixed connection inside the device, so clients cannot open it.
  if (descriptor.KsPinDescriptor.Communication == KSPIN_COMMUNICATION_NONE) return STATUS_INVALID_DEVICE_REQUEST;
  if (!ForEachRange(descriptor, [&](PKSDATARANGE own) { return RangeMatches(*own, *format); }))
    return STATUS_NO_MATCH;
  // The slot is claimed before the miniport is asked for a stream, so it is not asked for more
  // streams than the limits allow.
  if (!object->ClaimPinInstance(header.PinId)) return STATUS_INSUFFICIENT_RESOURCES;
  status = NewPinStream(object, header.PinId, format, pin);
  // Gives the slot back when no CPin came into being. After success the pin's destructor does
  // this, so each claim is undone once.
  if (!NT_SUCCESS(status)) object->DropPinInstance(header.PinId);
  return status;
}

}  // namespace kportcls
