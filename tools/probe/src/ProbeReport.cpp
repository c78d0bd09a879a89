/*
 * Takes a snapshot of a started driver as plain data that can be written out later. Collect asks
 * the HAL for entities and stream engines, then asks port class for the registered subdevices,
 * their filter descriptors and the physical connections between them. The helpers turn GUIDs, type
 * numbers and UTF-16 names into narrow text along the way. WaveFilterNames repeats a small part of
 * that walk, so that the wave filters can be listed again after an action.
 */
#include "ProbeReport.h"

#include <cstdio>
#include <map>

#include "common/EndpointNames.h"
#include "common/StreamEngineInterface.h"
#include "portcls/client.h"
#include "portcls/ksmedia.h"
#include "stream/UsbStreamEngine.h"

namespace probe {

namespace {

std::string GuidText(const GUID& g) {
  char text[40];
  // The text takes 38 characters: 32 hex digits, four hyphens and two braces. With the terminator
  // that is 39 of the 40 bytes.
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

// The type number is the index into the table, so the order of the names matters: 3 gives "volume"
// and 12 gives "clock". Numbers from 24 up give "unknown".
const char* EntityKind(ULONG type) {
  static const char* const kKinds[] = {"input terminal", "output terminal", "mute", "volume", "selector", "sum",
                                       "AGC", "loudness", "private level", "bass", "mid", "treble", "clock",
                                       "endpoint type", "refused 14", "private 15", "volume 16", "private 17",
                                       "private switch 18", "private 19", "private 20", "refused 21",
                                       "private switch 22", "DSP"};
  return type < std::size(kKinds) ? kKinds[type] : "unknown";
}

// Sizes the buffer from GetSourceCount, then trims it to the count that GetSourceIds leaves
// behind. An entity without sources skips the call, as an empty vector may have no buffer to pass.
std::vector<ULONG> Sources(IAudioEntity* entity) {
  std::vector<ULONG> ids(entity->GetSourceCount());
  ULONG count = static_cast<ULONG>(ids.size());
  if (count != 0) entity->GetSourceIds(&count, ids.data());
  ids.resize(count);
  return ids;
}

}  // namespace

std::string Narrow(std::u16string_view text) {
  std::string out;
  // Works on UTF-16 units, not characters, so a character stored as a surrogate pair becomes two
  // question marks.
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

namespace {

Engine CollectEngine(IAudioHal* hal, ULONG index, IStreamEngine* engine) {
  Engine e{index, {}, engine->IsCapture() != 0, 0, {}, std::vector<ULONG>(kCapabilityDwords), {}};
  WCHAR name[64] = {};
  engine->GetName(name);
  e.name = Narrow(name);
  e.interfaceNumber = static_cast<StreamEngine*>(engine)->GetInterfaceNumber();
  const WCHAR* type = EndpointTypeName(engine->GetEndpointType());
  // An endpoint type without a name is reported by its number, so it still shows in the output.
  e.endpointType = type != nullptr ? Narrow(type) : std::to_string(engine->GetEndpointType());
  hal->GetEngineCapabilities(index, e.capabilities.data());
  // Asking for the interface tells whether this is a USB engine. The cast to CUsbStreamEngine in
  // the loop depends on that answer, and the && keeps it from being used when the query failed.
  CInterface<IUsbStreamEngine> usb(engine, IID_IUsbStreamEngine);
  for (ULONG f = 0; f < engine->GetFormatCount(); ++f) {
    WAVEFORMATEXTENSIBLE w{};
    engine->GetFormat(f, &w);
    UCHAR alternate = 0;
    const bool found = usb && NT_SUCCESS(static_cast<CUsbStreamEngine*>(engine)->FindAlternateSetting(&w, &alternate));
    // A format with no matching alternate setting reports -1, which no UCHAR value can equal.
    e.formats.push_back({w.Format.nChannels, w.Format.wBitsPerSample, w.Samples.wValidBitsPerSample,
                         w.Format.nSamplesPerSec, found ? alternate : -1, GuidName(&w.SubFormat)});
  }
  return e;
}

Filter CollectFilter(const std::string& name, bool topology, const PCFILTER_DESCRIPTOR& d) {
  Filter f{name, topology, {}, {}, {}};
  for (ULONG p = 0; p < d.PinCount; ++p) {
    const KSPIN_DESCRIPTOR& k = d.Pins[p].KsPinDescriptor;
    Pin pin{p, k.DataFlow == KSPIN_DATAFLOW_IN ? "in" : "out", GuidName(k.Category), {}};
    for (ULONG r = 0; r < k.DataRangesCount; ++r) {
      pin.ranges.push_back(CollectRange(k.DataRanges[r]));
      // The attribute list takes up an entry of the same array and is not a data range, so reading
      // it as one would give nonsense. With four entries where 0 and 2 carry the flag, only 0 and
      // 2 are collected.
      if ((k.DataRanges[r]->Flags & KSDATARANGE_ATTRIBUTES) != 0) ++r;  // its attribute list follows
    }
    f.pins.push_back(pin);
  }
  for (ULONG n = 0; n < d.NodeCount; ++n) f.nodes.push_back({n, GuidName(d.Nodes[n].Type)});
  for (ULONG c = 0; c < d.ConnectionCount; ++c) {
    const PCCONNECTION_DESCRIPTOR& k = d.Connections[c];
    f.connections.push_back({k.FromNode, k.FromNodePin, k.ToNode, k.ToNodePin});
  }
  return f;
}

}  // namespace

// Looks the GUID up in a table built on the first call. A null pointer gives "none", and a GUID
// not in the table gives its braced hex form, so the result is never empty.
std::string GuidName(const GUID* g) {
  if (g == nullptr) return "none";
  static const std::vector<std::pair<GUID, const char*>> kNames = {
      {KSNODETYPE_DAC, "DAC"}, {KSNODETYPE_ADC, "ADC"}, {KSNODETYPE_MUTE, "mute"}, {KSNODETYPE_VOLUME, "volume"},
      {KSNODETYPE_MUX, "mux"}, {KSNODETYPE_SUM, "sum"}, {KSNODETYPE_AGC, "AGC"}, {KSNODETYPE_LOUDNESS, "loudness"},
      {KSNODETYPE_TONE, "tone"}, {KSNODETYPE_DEV_SPECIFIC, "device specific"}, {KSNODETYPE_SPEAKER, "speaker"},
      {KSNODETYPE_HEADPHONES, "headphones"}, {KSNODETYPE_MICROPHONE, "microphone"},
      {KSNODETYPE_SPDIF_INTERFACE, "S/PDIF"}, {KSNODETYPE_LINE_CONNECTOR, "line connector"},
      {KSNODETYPE_ANALOG_CONNECTOR, "analog connector"}, {KSNODETYPE_HEADSET, "headset"},
      {KSNODETYPE_DESKTOP_MICROPHONE, "desktop microphone"}, {KSNODETYPE_STEREO_MIX, "stereo mix"},
      {KSCATEGORY_AUDIO, "audio"}, {KSCATEGORY_TOPOLOGY, "topology"}, {KSCATEGORY_RENDER, "render"},
      {KSCATEGORY_CAPTURE, "capture"}, {KSDATAFORMAT_SUBTYPE_PCM, "PCM"}, {KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, "float"},
      {KSDATAFORMAT_SUBTYPE_ANALOG, "analog"},
  };
  for (const auto& [guid, name] : kNames)
    if (guid == *g) return name;
  return GuidText(*g);
}

DataRange CollectRange(const KSDATARANGE* range) {
  DataRange r{GuidName(&range->SubFormat), false, 0, 0, 0, 0, 0};
  // The size has to be checked before the cast, because a plain KSDATARANGE ends before the audio
  // fields. Analog ranges stay non-audio whatever their size, with the limits left at zero.
  if (range->FormatSize >= sizeof(KSDATARANGE_AUDIO) && range->SubFormat != KSDATAFORMAT_SUBTYPE_ANALOG) {
    const auto* audio = reinterpret_cast<const KSDATARANGE_AUDIO*>(range);
    r = {r.subFormat, true, audio->MaximumChannels, audio->MinimumBitsPerSample, audio->MaximumBitsPerSample,
         audio->MinimumSampleFrequency, audio->MaximumSampleFrequency};
  }
  return r;
}

Report Collect(const CAdapterRig& rig) {
  CAdapterCommon* adapter = rig.Adapter();
  IAudioHal* hal = rig.Hal();
  Report report{adapter->VendorId(), adapter->ProductId(), DeviceClassName(adapter->DeviceClassChosen()),
                adapter->IsHighSpeed() != 0, {}, {}, {}, {}};
  for (ULONG i = 0; i < hal->GetEntityCount(); ++i) {
    IAudioEntity* entity = nullptr;
    // Entities the HAL does not hand out are skipped, so the list can be shorter than
    // GetEntityCount.
    if (NT_SUCCESS(hal->GetEntity(i, &entity)))
      report.entities.push_back({entity->GetId(), entity->GetType(), EntityKind(entity->GetType()), Sources(entity)});
  }
  for (ULONG i = 0; i < hal->GetEngineCount(); ++i)
    if (IStreamEngine* engine = rig.Engine(i)) report.engines.push_back(CollectEngine(hal, i, engine));
  std::map<PUNKNOWN, std::string> names;
  for (const kportcls::Subdevice& s : kportcls::Subdevices(rig.Fdo())) {
    // The name is stored before the checks below can skip the subdevice, because a physical
    // connection may still refer to it.
    names[s.unknown] = Narrow(s.name.c_str());
    kportcls::PortInit init{};
    const PCFILTER_DESCRIPTOR* d = kportcls::Descriptor(s.unknown);
    if (d == nullptr || !kportcls::GetPortInit(s.unknown, &init)) continue;
    const bool topology = init.classId == CLSID_PortTopology;
    // Topology filters go to the front and the others to the back: wave A, topology T, wave B are
    // listed as T, A, B.
    auto at = topology ? report.filters.begin() : report.filters.end();
    report.filters.insert(at, CollectFilter(names[s.unknown], topology, *d));
  }
  for (const kportcls::Connection& c : kportcls::Connections(rig.Fdo()))
    report.physicalConnections.push_back({names[c.from], c.fromPin, names[c.to], c.toPin});
  return report;
}

// Reads the current registrations on each call and keeps nothing between calls. Perform relies on
// this to see the filters as they stand after a jack change. A subdevice without port data is left
// out.
std::vector<std::string> WaveFilterNames(const CAdapterRig& rig) {
  std::vector<std::string> names;
  for (const kportcls::Subdevice& s : kportcls::Subdevices(rig.Fdo())) {
    kportcls::PortInit init{};
    if (kportcls::GetPortInit(s.unknown, &init) && init.classId == CLSID_PortWaveCyclic)
      names.push_back(Narrow(s.name.c_str()));
  }
  return names;
}

}  // namespace probe
