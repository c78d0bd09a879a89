#pragma once
// What a client of the system does with a port's filter, for tests, fuzz targets and tools: property
// requests from the client's own bytes, event enabling and the record of generated events, data
// intersection, pin creation, and device power changes. Each entry copies the client's buffers into
// blocks of exactly the client's sizes before the miniport sees them.

#include <vector>

#include "portcls/miniport.h"

namespace kportcls {

// The checked descriptor of an initialised port; NULL before Init.
const PCFILTER_DESCRIPTOR* Descriptor(PUNKNOWN port);

// A property request: `request` holds a KSPROPERTY (a KSP_NODE with KSPROPERTY_TYPE_TOPOLOGY for a
// node, the instance after the header); `value` may be NULL. The verb (GET, SET or BASICSUPPORT)
// must be one the item allows. *valueSize in: the value buffer's size; out: what the handler wrote
// or asked for. No item for the set and id: STATUS_NOT_FOUND; a node id out of range:
// STATUS_INVALID_PARAMETER.
NTSTATUS Property(PUNKNOWN port, const void* request, ULONG requestSize, void* value, ULONG* valueSize);

// An event request on a node (PCEVENT_VERB_ADD, _REMOVE or _SUPPORT).
NTSTATUS EventRequest(PUNKNOWN port, ULONG nodeId, const GUID& set, ULONG eventId, ULONG verb);

struct GeneratedEvent {
  GUID set;
  ULONG eventId;
  BOOL pinEvent;
  ULONG pinId;
  BOOL nodeEvent;
  ULONG nodeId;
  ULONG enabled;  // enabled entries that match (set, id and node)
};
std::vector<GeneratedEvent> GeneratedEvents(PUNKNOWN port);
void ClearGeneratedEvents(PUNKNOWN port);

// The data intersection of a client's data range with the pin's ranges, each handed to the miniport
// in turn (the attribute lists that follow ranges are skipped). `result` has `outputLength` bytes.
NTSTATUS DataIntersection(PUNKNOWN port, ULONG pinId, const void* clientRange, ULONG rangeSize, void* result,
                          ULONG outputLength, ULONG* resultLength);

// Creates a pin from a KSPIN_CONNECT followed by the data format (and its attribute list when the
// format says so). On success *pin holds the pin, which holds its port; the pin answers
// IMiniportWaveCyclicStream and IDmaChannel with the miniport's stream and DMA channel.
NTSTATUS CreatePin(PUNKNOWN port, const void* connect, ULONG size, PUNKNOWN* pin);

// A device power change as the port-class library makes it: to D0 the adapter's registered power
// management first, then every initialised port of the device whose miniport answers IPowerNotify;
// to a lower state the ports first, then the adapter. Power requests for the device's stack
// (PoRequestPowerIrp) arrive here once an adapter registered its power management.
void SetDevicePower(PDEVICE_OBJECT deviceObject, DEVICE_POWER_STATE state);

// Lets a port that was initialised but never registered go of its miniport.
void ReleaseChildren(PUNKNOWN port);

}  // namespace kportcls
