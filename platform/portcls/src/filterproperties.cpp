// The pin and topology properties of a filter, which the port answers from the filter descriptor
// (the miniport's automation tables never see them): pin count, data flow, communication, data
// ranges, category and name of a pin; categories, nodes and connections of the filter.

#include <algorithm>
#include <cstring>
#include <vector>

#include "port_internal.h"

namespace {

using Bytes = std::vector<UCHAR>;

constexpr ULONG kRangeAlignment = 8;  // each data range of a list starts on 8 bytes

// Names the system gives pin categories (its media categories), for KSPROPERTY_PIN_NAME.
struct CategoryName {
  const GUID* category;
  const char16_t* name;
};
const CategoryName kCategoryNames[] = {
    {&KSNODETYPE_SPEAKER, u"Speakers"},
    {&KSNODETYPE_HEADPHONES, u"Headphones"},
    {&KSNODETYPE_HEADSET, u"Headset"},
    {&KSNODETYPE_MICROPHONE, u"Microphone"},
    {&KSNODETYPE_DESKTOP_MICROPHONE, u"Desktop Microphone"},
    {&KSNODETYPE_LINE_CONNECTOR, u"Line"},
    {&KSNODETYPE_ANALOG_CONNECTOR, u"Analog Connector"},
    {&KSNODETYPE_SPDIF_INTERFACE, u"SPDIF Interface"},
    {&KSNODETYPE_HDMI_INTERFACE, u"HDMI"},
    {&KSNODETYPE_DISPLAYPORT_INTERFACE, u"DisplayPort"},
    {&KSNODETYPE_CD_PLAYER, u"CD Audio"},
    {&KSNODETYPE_STEREO_MIX, u"Stereo Mix"},
};

template <typename T>
void Append(Bytes& out, const T& value) {
  const auto* at = reinterpret_cast<const UCHAR*>(&value);
  out.insert(out.end(), at, at + sizeof(T));
}

// A KSMULTIPLE_ITEM header in front of `count` items that fill `body`.
Bytes MultipleItem(ULONG count, const Bytes& body) {
  const KSMULTIPLE_ITEM header{static_cast<ULONG>(sizeof(KSMULTIPLE_ITEM) + body.size()), count};
  Bytes out(header.Size);
  std::memcpy(out.data(), &header, sizeof(header));
  std::copy(body.begin(), body.end(), out.begin() + sizeof(header));
  return out;
}

// The pin's data ranges, each padded to 8 bytes; an attribute list that follows a range is an item
// of the list too (its Size sits where a range has its FormatSize).
Bytes DataRanges(const KSPIN_DESCRIPTOR& pin) {
  Bytes body;
  for (ULONG i = 0; i < pin.DataRangesCount; ++i) {
    const auto* at = reinterpret_cast<const UCHAR*>(pin.DataRanges[i]);
    body.insert(body.end(), at, at + pin.DataRanges[i]->FormatSize);
    body.resize((body.size() + kRangeAlignment - 1) / kRangeAlignment * kRangeAlignment);
  }
  return MultipleItem(pin.DataRangesCount, body);
}

// The name of the pin's name GUID, else of its category; NULL when the system names neither.
const char16_t* PinName(const KSPIN_DESCRIPTOR& pin) {
  for (const GUID* guid : {pin.Name, pin.Category})
    for (const CategoryName& entry : kCategoryNames)
      if (guid != nullptr && *guid == *entry.category) return entry.name;
  return nullptr;
}

Bytes Text(const char16_t* text) {
  Bytes out;
  for (; *text != 0; ++text) Append(out, *text);
  Append(out, char16_t{0});
  return out;
}

// A fixed-size reply needs its whole size; a list (`sizeQuery`) answers an empty buffer with the
// size it needs (STATUS_BUFFER_OVERFLOW). *valueSize: the bytes written or needed.
NTSTATUS Reply(const Bytes& reply, bool sizeQuery, void* value, ULONG* valueSize) {
  const ULONG needed = static_cast<ULONG>(reply.size());
  const ULONG room = *valueSize;
  *valueSize = needed;
  if (sizeQuery && room == 0) return STATUS_BUFFER_OVERFLOW;
  if (room < needed || value == nullptr) return STATUS_BUFFER_TOO_SMALL;
  std::memcpy(value, reply.data(), needed);
  return STATUS_SUCCESS;
}

template <typename T>
Bytes Value(const T& value) {
  Bytes out;
  Append(out, value);
  return out;
}

NTSTATUS PinProperty(const PCFILTER_DESCRIPTOR& d, ULONG id, const UCHAR* instance, ULONG instanceSize,
                     void* value, ULONG* valueSize) {
  if (id == KSPROPERTY_PIN_CTYPES) return Reply(Value(d.PinCount), false, value, valueSize);
  ULONG pinId = 0;
  if (instanceSize < sizeof(KSP_PIN) - sizeof(KSPROPERTY)) return STATUS_INVALID_PARAMETER;
  std::memcpy(&pinId, instance, sizeof(pinId));
  if (pinId >= d.PinCount) return STATUS_INVALID_PARAMETER;
  const KSPIN_DESCRIPTOR& pin = d.Pins[pinId].KsPinDescriptor;
  switch (id) {
    case KSPROPERTY_PIN_DATAFLOW: return Reply(Value(static_cast<ULONG>(pin.DataFlow)), false, value, valueSize);
    case KSPROPERTY_PIN_COMMUNICATION:
      return Reply(Value(static_cast<ULONG>(pin.Communication)), false, value, valueSize);
    case KSPROPERTY_PIN_DATARANGES: return Reply(DataRanges(pin), true, value, valueSize);
    case KSPROPERTY_PIN_CATEGORY:
      return pin.Category != nullptr ? Reply(Value(*pin.Category), false, value, valueSize) : STATUS_NOT_FOUND;
    case KSPROPERTY_PIN_NAME: {
      const char16_t* name = PinName(pin);
      return name != nullptr ? Reply(Text(name), true, value, valueSize) : STATUS_NOT_FOUND;
    }
    default: return STATUS_NOT_FOUND;
  }
}

NTSTATUS TopologyProperty(const PCFILTER_DESCRIPTOR& d, ULONG id, void* value, ULONG* valueSize) {
  Bytes body;
  ULONG count = 0;
  switch (id) {
    case KSPROPERTY_TOPOLOGY_CATEGORIES:
      for (count = 0; count < d.CategoryCount; ++count) Append(body, d.Categories[count]);
      break;
    case KSPROPERTY_TOPOLOGY_NODES:
      for (count = 0; count < d.NodeCount; ++count)
        Append(body, d.Nodes[count].Type != nullptr ? *d.Nodes[count].Type : GUID{});
      break;
    case KSPROPERTY_TOPOLOGY_CONNECTIONS:
      for (count = 0; count < d.ConnectionCount; ++count) {
        const PCCONNECTION_DESCRIPTOR& c = d.Connections[count];
        Append(body, KSTOPOLOGY_CONNECTION{c.FromNode, c.FromNodePin, c.ToNode, c.ToNodePin});
      }
      break;
    default: return STATUS_NOT_FOUND;
  }
  return Reply(MultipleItem(count, body), true, value, valueSize);
}

}  // namespace

namespace portcls_internal {

bool IsDescriptorProperty(const KSPROPERTY& property) {
  return (property.Flags & KSPROPERTY_TYPE_TOPOLOGY) == 0 &&
         (property.Set == KSPROPSETID_Pin || property.Set == KSPROPSETID_Topology);
}

NTSTATUS DescriptorProperty(const PCFILTER_DESCRIPTOR& d, const KSPROPERTY& property, const UCHAR* instance,
                            ULONG instanceSize, void* value, ULONG* valueSize) {
  NTSTATUS status = STATUS_INVALID_DEVICE_REQUEST;  // the descriptor is read, never written
  if (property.Flags == KSPROPERTY_TYPE_GET)
    status = property.Set == KSPROPSETID_Pin ? PinProperty(d, property.Id, instance, instanceSize, value, valueSize)
                                             : TopologyProperty(d, property.Id, value, valueSize);
  // A refusal reports no bytes; a size answer the bytes needed.
  if (!NT_SUCCESS(status) && status != STATUS_BUFFER_OVERFLOW && status != STATUS_BUFFER_TOO_SMALL) *valueSize = 0;
  return status;
}

}  // namespace portcls_internal
