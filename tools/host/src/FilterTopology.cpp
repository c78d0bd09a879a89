/*
 * Reads each filter of the adapter through property requests and turns the replies into the
 * probe's text layout. For each subdevice a file object is opened, the topology lists are read
 * first and then the pins one by one, all into a probe::Filter. Replies are checked for size
 * before they are copied into structures, and the first one that does not fit ends the whole run
 * with an error. Text is produced only after all filters were read, so a failure leaves the
 * caller's text unchanged.
 */
#include "host/FilterTopology.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "ProbeWriters.h"
#include "kernel/process.h"
#include "portcls/adapter.h"
#include "portcls/ksmedia.h"

namespace host {

namespace {

using Bytes = std::vector<UCHAR>;

constexpr ULONG kNoPin = 0xFFFFFFFF;  // a filter property: the request is a plain KSPROPERTY
constexpr ULONG kItemAlignment = 8;

// The table is indexed by the raw property value, so its order is part of the meaning; values
// above 3 print as "unknown".
const char* CommunicationName(ULONG communication) {
  static const char* const kNames[] = {"none", "sink", "source", "both"};
  return communication < std::size(kNames) ? kNames[communication] : "unknown";
}

// One open filter and its property requests.
class CFilterFile {
 public:
  // Opening, requests and closing all run attached to the rig's client process, so the handle is
  // used in the process it was opened in. A failed open is only kept in m_Status; callers must
  // look at Status() before sending requests.
  CFilterFile(CAdapterRig& rig, const std::u16string& name) : m_Rig(rig) {
    kprocess::CAttach attach(m_Rig.client);
    m_Status = m_Rig.io.OpenDeviceFile(m_Rig.Pdo(), u"\\" + name, GENERIC_READ, &m_Handle);
  }
  ~CFilterFile() {
    kprocess::CAttach attach(m_Rig.client);
    if (NT_SUCCESS(m_Status)) m_Rig.io.CloseHandle(m_Handle);
  }
  CFilterFile(const CFilterFile&) = delete;
  CFilterFile& operator=(const CFilterFile&) = delete;
  NTSTATUS Status() const { return m_Status; }

  // GET of the property: first its size (an empty value buffer), then the value.
  NTSTATUS Get(const GUID& set, ULONG id, ULONG pin, Bytes* reply) {
    kprocess::CAttach attach(m_Rig.client);
    KSP_PIN request{{set, id, KSPROPERTY_TYPE_GET}, pin, 0};
    // KSP_PIN begins with the KSPROPERTY, so a filter property can send the same structure cut off
    // before the pin number.
    const ULONG requestSize = pin == kNoPin ? sizeof(KSPROPERTY) : sizeof(KSP_PIN);
    ULONG size = 0;
    NTSTATUS status = m_Rig.io.DeviceIoControl(m_Handle, IOCTL_KS_PROPERTY, &request, requestSize, nullptr, 0, &size);
    // The size query is expected to end in one of these two statuses. Any other one, success
    // included, is returned with the reply left as it was.
    if (status != STATUS_BUFFER_OVERFLOW && status != STATUS_BUFFER_TOO_SMALL) return status;
    reply->assign(size, 0);
    status = m_Rig.io.DeviceIoControl(m_Handle, IOCTL_KS_PROPERTY, &request, requestSize, reply->data(), size, &size);
    // The second call may report fewer bytes than the first, and the reply shrinks to them; it
    // does not grow beyond the bytes that were allocated.
    reply->resize(std::min<size_t>(size, reply->size()));
    return status;
  }
  // Demands a reply of exactly the size of T, so a short or long answer counts as a failure and
  // leaves *value untouched.
  template <typename T>
  bool GetValue(const GUID& set, ULONG id, ULONG pin, T* value) {
    Bytes reply;
    if (!NT_SUCCESS(Get(set, id, pin, &reply)) || reply.size() != sizeof(T)) return false;
    std::memcpy(value, reply.data(), sizeof(T));
    return true;
  }
  // The items of a KSMULTIPLE_ITEM reply, each `itemSize` bytes (0: each begins with its own size
  // and starts on 8 bytes); false when the reply does not hold its items.
  bool GetItems(const GUID& set, ULONG id, ULONG pin, ULONG itemSize, std::vector<Bytes>* items) {
    Bytes reply;
    KSMULTIPLE_ITEM header{};
    if (!NT_SUCCESS(Get(set, id, pin, &reply)) || reply.size() < sizeof(header)) return false;
    std::memcpy(&header, reply.data(), sizeof(header));
    // The header's size covers the header and all items, so it must equal the length received.
    if (header.Size != reply.size()) return false;
    size_t at = sizeof(header);
    for (ULONG i = 0; i < header.Count; ++i) {
      ULONG size = itemSize;
      // When the offset leaves no room for a size field, size stays 0 and the next check refuses
      // the reply before its subtraction could wrap around.
      if (size == 0 && at + sizeof(ULONG) <= reply.size()) std::memcpy(&size, &reply[at], sizeof(ULONG));
      if (size == 0 || size > reply.size() - at) return false;
      items->emplace_back(reply.begin() + static_cast<std::ptrdiff_t>(at),
                          reply.begin() + static_cast<std::ptrdiff_t>(at + size));
      // Self-sized items are padded: one of 84 bytes moves the offset by 88. The last item may
      // lack its padding, which puts the offset past the end, but then no further item is read
      // unless the count is wrong.
      at += itemSize != 0 ? size : (size + kItemAlignment - 1) / kItemAlignment * kItemAlignment;
    }
    return true;
  }

 private:
  CAdapterRig& m_Rig;
  HANDLE m_Handle = nullptr;
  NTSTATUS m_Status;
};

// The pin's data ranges; an attribute list after a range is skipped. false: a range too short.
bool ReadRanges(CFilterFile& file, ULONG pin, std::vector<probe::DataRange>* ranges) {
  std::vector<Bytes> items;
  if (!file.GetItems(KSPROPSETID_Pin, KSPROPERTY_PIN_DATARANGES, pin, 0, &items)) return false;
  for (size_t i = 0; i < items.size(); ++i) {
    KSDATARANGE_AUDIO range{};
    if (items[i].size() < sizeof(KSDATARANGE)) return false;
    // Copies at most one audio range. A shorter, non-audio range leaves the remaining fields zero.
    std::memcpy(&range, items[i].data(), std::min(items[i].size(), sizeof(range)));
    // The size is rewritten to the bytes copied, so that it does not claim more than the local
    // structure holds.
    range.DataRange.FormatSize = static_cast<ULONG>(std::min(items[i].size(), sizeof(range)));
    ranges->push_back(probe::CollectRange(&range.DataRange));
    // The attribute list arrives as an item of its own right after its range; reading it as a
    // range would give nonsense.
    if ((range.DataRange.Flags & KSDATARANGE_ATTRIBUTES) != 0) ++i;
  }
  return true;
}

// Data flow, communication and the ranges are required. Category and name are optional, and a pin
// without them is still listed.
bool ReadPin(CFilterFile& file, ULONG id, probe::Pin* pin) {
  ULONG flow = 0, communication = 0;
  GUID category{};
  if (!file.GetValue(KSPROPSETID_Pin, KSPROPERTY_PIN_DATAFLOW, id, &flow) ||
      !file.GetValue(KSPROPSETID_Pin, KSPROPERTY_PIN_COMMUNICATION, id, &communication))
    return false;
  const bool hasCategory = file.GetValue(KSPROPSETID_Pin, KSPROPERTY_PIN_CATEGORY, id, &category);
  Bytes name;
  std::u16string text;
  // The name is UTF-16 with the low byte first: 4C 00 becomes 'L'. The loop ends at a zero
  // character or when fewer than two bytes remain.
  if (NT_SUCCESS(file.Get(KSPROPSETID_Pin, KSPROPERTY_PIN_NAME, id, &name)))
    for (size_t i = 0; i + 1 < name.size() && (name[i] | name[i + 1]) != 0; i += 2)
      text += static_cast<char16_t>(name[i] | name[i + 1] << 8);
  *pin = {id, flow == KSPIN_DATAFLOW_IN ? "in" : "out", probe::GuidName(hasCategory ? &category : nullptr), {},
          CommunicationName(communication), name.empty() ? "-" : "\"" + probe::Narrow(text) + "\""};
  // Must follow the assignment above, which replaces the whole pin, ranges included.
  return ReadRanges(file, id, &pin->ranges);
}

bool ReadTopology(CFilterFile& file, probe::Filter* filter) {
  std::vector<Bytes> categories, nodes, connections;
  if (!file.GetItems(KSPROPSETID_Topology, KSPROPERTY_TOPOLOGY_CATEGORIES, kNoPin, sizeof(GUID), &categories) ||
      !file.GetItems(KSPROPSETID_Topology, KSPROPERTY_TOPOLOGY_NODES, kNoPin, sizeof(GUID), &nodes) ||
      !file.GetItems(KSPROPSETID_Topology, KSPROPERTY_TOPOLOGY_CONNECTIONS, kNoPin, sizeof(KSTOPOLOGY_CONNECTION),
                     &connections))
    return false;
  for (const Bytes& item : categories)
    filter->topology = filter->topology || std::memcmp(item.data(), &KSCATEGORY_TOPOLOGY, sizeof(GUID)) == 0;
  // A node's number is its position in the list, and the connections refer to nodes by that
  // number.
  for (size_t n = 0; n < nodes.size(); ++n) {
    GUID type;
    std::memcpy(&type, nodes[n].data(), sizeof(type));
    filter->nodes.push_back({static_cast<ULONG>(n), probe::GuidName(&type)});
  }
  for (const Bytes& item : connections) {
    KSTOPOLOGY_CONNECTION c;
    std::memcpy(&c, item.data(), sizeof(c));
    filter->connections.push_back({c.FromNode, c.FromNodePin, c.ToNode, c.ToNodePin});
  }
  return true;
}

bool ReadFilter(CAdapterRig& rig, const std::u16string& name, probe::Filter* filter, std::string* error) {
  CFilterFile file(rig, name);
  *filter = {probe::Narrow(name), false, {}, {}, {}};
  if (!NT_SUCCESS(file.Status())) {
    *error = "cannot open the filter " + filter->name;
    return false;
  }
  ULONG pins = 0;
  // The order of the conditions matters: without a pin count or a readable topology no pin is
  // asked for, and the first bad pin ends the loop.
  bool ok = file.GetValue(KSPROPSETID_Pin, KSPROPERTY_PIN_CTYPES, kNoPin, &pins) && ReadTopology(file, filter);
  for (ULONG p = 0; ok && p < pins; ++p) {
    filter->pins.emplace_back();
    ok = ReadPin(file, p, &filter->pins.back());
  }
  if (!ok) *error = "the pin and topology properties of " + filter->name + " do not answer as they should";
  return ok;
}

}  // namespace

bool FilterTopologyText(CAdapterRig& rig, std::string* text, std::string* error) {
  std::vector<probe::Filter> filters;
  for (const kportcls::Subdevice& s : kportcls::Subdevices(rig.Fdo())) {
    probe::Filter filter;
    if (!ReadFilter(rig, s.name, &filter, error)) return false;
    // A topology filter goes to the front and others to the end, so wave A, topology, wave B comes
    // out as topology, A, B.
    filters.insert(filter.topology ? filters.begin() : filters.end(), filter);
  }
  for (const probe::Filter& f : filters) *text += probe::FormatFilter(f);
  return true;
}

}  // namespace host
