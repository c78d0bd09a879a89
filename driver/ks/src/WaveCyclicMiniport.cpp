// The wave-cyclic miniport: creation, Init, the data ranges and the filter descriptor, the subdevice
// information, signal-processing modes, power and the capability property. Formats, intersection and
// stream creation are in WaveFormats.cpp.

#include "ks/WaveCyclicMiniport.h"

#include <algorithm>
#include <cstring>

#include "common/AdapterExtension.h"
#include "ks/FilterRanges.h"
#include "ks/PoolArrays.h"
#include "ks/PrivateNodes.h"
#include "ks/TopologyMiniport.h"
#include "stream/UsbStreamEngine.h"

namespace {

// Presents one engine of the adapter to the port as a wave filter: a streaming pin, a bridge pin
// and one converter node between them. Init takes references on the port, the adapter and the
// engine, folds the engine's formats into data ranges, and then builds the descriptor that points
// at those ranges, so the two build steps must keep that order. Later queries read what Init
// stored or ask the engine again. A stream count and an event tie the object to its streams: the
// destructor waits on the event before FreeAll drops everything.
constexpr ULONG kStreamingPin = 0;
constexpr ULONG kBridgePin = 1;
// Counted in bytes, as RtlStringCbPrintfW expects: 98 bytes are 48 characters and a terminator. An
// engine name of up to 44 characters therefore keeps the whole "Wave" suffix, and a longer one
// starts to lose it.
constexpr ULONG kNameFormatBytes = 98;
constexpr ULONG kEngineNameChars = 100;
constexpr ULONG kCapabilityBytes = kCapabilityDwords * sizeof(ULONG);

const KSPIN_INTERFACE kStreamingInterface = {KSINTERFACESETID_Standard, KSINTERFACE_STANDARD_STREAMING, 0};
const GUID kRenderCategories[] = {KSCATEGORY_AUDIO, KSCATEGORY_RENDER, kPrivateEnumerationClass};
const GUID kCaptureCategories[] = {KSCATEGORY_AUDIO, KSCATEGORY_CAPTURE, kPrivateEnumerationClass};

// The attribute list every data range announces: the signal-processing mode.
#pragma pack(push, 1)
struct RangeAttributes {
  KSMULTIPLE_ITEM header;
  KSATTRIBUTE mode;
};
#pragma pack(pop)
// One static list serves all the ranges. Its header gives the size of the whole list, 8 + 24 = 32
// bytes, and a count of one attribute.
RangeAttributes g_rangeAttributes = {{sizeof(RangeAttributes), 1},
                                     {sizeof(KSATTRIBUTE), 0, KSATTRIBUTEID_AUDIOSIGNALPROCESSING_MODE}};

const PCPROPERTY_ITEM kFilterItems[] = {{&PROPSETID_DeviceControl, kDeviceControlCapabilities, PCPROPERTY_ITEM_FLAG_GET,
                                         CWaveCyclicMiniport::PropertyHandlerCapabilities}};
const PCAUTOMATION_TABLE kFilterTable = {sizeof(PCPROPERTY_ITEM), 1, kFilterItems, 0, 0, nullptr, 0, 0, nullptr};

template <typename T>
T* AllocateZeroed(ULONG count) {
  // Paged pool can be swapped out, so nothing allocated here may be touched at DISPATCH_LEVEL or
  // above.
  return AllocateArray<T>(PagedPool, count, CWaveCyclicMiniport::kPoolTag);
}

template <typename T>
void FreeBlock(T*& block) {
  FreeArray(block, CWaveCyclicMiniport::kPoolTag);
}

}  // namespace

// The descriptor points at the pins, node and connections beside it, so they share one allocation
// and are freed together. Copying the block elsewhere would leave those pointers aimed at the old
// one.
struct CWaveCyclicMiniport::DescriptorParts {
  PCFILTER_DESCRIPTOR descriptor;
  PCPIN_DESCRIPTOR pins[2];
  PCNODE_DESCRIPTOR node;
  PCCONNECTION_DESCRIPTOR connections[2];
};

NTSTATUS CreateMiniportWaveCyclic(PUNKNOWN* unknown, REFCLSID, PUNKNOWN outerUnknown, POOL_TYPE poolType,
                                  ULONG engineIndex) {
  if (unknown == nullptr) return STATUS_INVALID_PARAMETER;
  *unknown = nullptr;
  // The object embeds a kernel event that threads wait on, and such an event must stay resident,
  // so poolType has to name a nonpaged pool.
  auto* miniport = new (poolType, CWaveCyclicMiniport::kPoolTag) CWaveCyclicMiniport(outerUnknown, engineIndex);
  if (miniport == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  // This is the caller's reference. It is taken on the non-delegating unknown because, in an
  // aggregate, the ordinary AddRef would count on the outer object instead.
  miniport->NonDelegatingAddRef();
  *unknown = miniport->NonDelegatingUnknown();
  return STATUS_SUCCESS;
}

CWaveCyclicMiniport::CWaveCyclicMiniport(PUNKNOWN outerUnknown, ULONG engineIndex)
    : CUnknown(outerUnknown), m_EngineIndex(engineIndex) {
  // Starts signalled, so a miniport that never had a stream is destroyed without blocking. A
  // notification event also stays set after a wait is satisfied.
  KeInitializeEvent(&m_NoStreamEvent, NotificationEvent, TRUE);
}

// Under the adapter device's mutex (when the device has one), once no stream is left.
CWaveCyclicMiniport::~CWaveCyclicMiniport() {
  // Looked up before FreeAll releases m_AudioHal. After a failed Init the pointer is null, and the
  // teardown runs without the mutex.
  ADAPTER_EXTENSION* extension =
      m_AudioHal != nullptr ? GetAdapterExtension(m_AudioHal->GetDeviceObject()) : nullptr;
  if (extension != nullptr) KeWaitForSingleObject(&extension->Mutex, Executive, KernelMode, FALSE, nullptr);
  KeWaitForSingleObject(&m_NoStreamEvent, Executive, KernelMode, FALSE, nullptr);
  FreeAll();
  if (extension != nullptr) KeReleaseMutex(&extension->Mutex, FALSE);
}

// Each pointer is cleared as it goes, so a failed Init and the destructor free once.
void CWaveCyclicMiniport::FreeAll() {
  if (m_Port != nullptr) m_Port->Release();
  m_Port = nullptr;
  // The descriptor block goes first because its streaming pin points at m_RangePointers, whose
  // entries in turn point into m_Ranges.
  FreeBlock(m_Parts);
  FreeBlock(m_Ranges);
  FreeBlock(m_RangePointers);
  m_RangeCount = 0;
  FreeBlock(m_Name);
  if (m_Engine != nullptr) m_Engine->Release();
  m_Engine = nullptr;
  if (m_AudioHal != nullptr) m_AudioHal->Release();
  m_AudioHal = nullptr;
}

// The casts matter: with several interface bases, each interface has its own address within the
// object. IIDs not listed here, IUnknown among them, go to the base class.
NTSTATUS CWaveCyclicMiniport::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IMiniport || iid == IID_IMiniportWaveCyclic)
    return ReturnInterface(static_cast<IMiniportWaveCyclic*>(this), object);
  if (iid == IID_IMiniportAudioSignalProcessing)
    return ReturnInterface(static_cast<IMiniportAudioSignalProcessing*>(this), object);
  if (iid == IID_ISubdeviceInfo) return ReturnInterface(static_cast<ISubdeviceInfo*>(this), object);
  if (iid == IID_IPowerNotify) return ReturnInterface(static_cast<IPowerNotify*>(this), object);
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// Each step runs only while status is still a success, and any failure ends in FreeAll. A member
// must therefore be either null or a reference really held by the time that call is reached.
NTSTATUS CWaveCyclicMiniport::Init(PUNKNOWN adapter, PRESOURCELIST, PPORTWAVECYCLIC port) {
  if (port == nullptr) return STATUS_INVALID_PARAMETER;
  port->AddRef();
  m_Port = port;
  m_PowerState = PowerDeviceD0;
  NTSTATUS status = adapter != nullptr ? adapter->QueryInterface(IID_IAudioHal, reinterpret_cast<PVOID*>(&m_AudioHal))
                                       : STATUS_INVALID_PARAMETER;
  // Clears whatever the failed query may have left, so that FreeAll does not release a reference
  // that was never given.
  if (!NT_SUCCESS(status)) m_AudioHal = nullptr;
  if (NT_SUCCESS(status)) status = m_AudioHal->GetEngine(m_EngineIndex, &m_Engine);
  if (NT_SUCCESS(status) && m_Engine == nullptr) status = STATUS_UNSUCCESSFUL;
  // The engine pointer gets its own reference here, which FreeAll later releases. On failure none
  // was taken, so the pointer is cleared instead.
  if (NT_SUCCESS(status)) m_Engine->AddRef();
  else m_Engine = nullptr;
  if (NT_SUCCESS(status)) status = BuildDataRanges();
  if (NT_SUCCESS(status)) status = BuildDescriptor();
  if (NT_SUCCESS(status)) {
    WCHAR engineName[kEngineNameChars] = {};
    m_Name = AllocateZeroed<WCHAR>(kNameBytes / sizeof(WCHAR));
    if (m_Name == nullptr) status = STATUS_INSUFFICIENT_RESOURCES;
    if (NT_SUCCESS(status)) status = m_Engine->GetName(engineName);
    // A long engine name is cut to the buffer.
    if (NT_SUCCESS(status)) RtlStringCbPrintfW(m_Name, kNameFormatBytes, u"%s%s", engineName, u"Wave");
  }
  if (!NT_SUCCESS(status)) FreeAll();
  return status;
}

// Folds the formats into one range per sub-format. For example, PCM 16-bit at 48000, float 32-bit
// at 48000 and PCM 24-bit at 96000 give two ranges, the PCM one spanning 16 to 24 bits and 48000
// to 96000 Hz.
NTSTATUS CWaveCyclicMiniport::BuildDataRanges() {
  const ULONG formats = m_Engine->GetFormatCount();
  // Sized for the worst case, in which every format has a sub-format of its own. The minimum of
  // one avoids a request for zero elements.
  m_Ranges = AllocateZeroed<KSDATARANGE_AUDIO>(std::max(formats, 1u));
  m_RangePointers = AllocateZeroed<PKSDATARANGE>(2 * std::max(formats, 1u));
  if (m_Ranges == nullptr || m_RangePointers == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  for (ULONG i = 0; i < formats; ++i) {
    WAVEFORMATEXTENSIBLE format{};
    // A format that can't be read is left out rather than failing Init; low-latency formats are
    // not announced.
    if (!NT_SUCCESS(m_Engine->GetFormat(i, &format)) || format.SubFormat == kLowLatencySubFormat) continue;
    AddFormatToRanges(format);
  }
  KSDATARANGE_AUDIO* pcm = std::find_if(m_Ranges, m_Ranges + m_RangeCount, [](const KSDATARANGE_AUDIO& range) {
    return range.DataRange.SubFormat == KSDATAFORMAT_SUBTYPE_PCM;
  });
  // A PCM range is mandatory: without one, and so also with no formats at all, Init fails.
  if (pcm == m_Ranges + m_RangeCount) return STATUS_INSUFFICIENT_RESOURCES;
  std::swap(*pcm, m_Ranges[0]);
  for (ULONG i = 0; i < m_RangeCount; ++i) {
    m_RangePointers[2 * i] = &m_Ranges[i].DataRange;
    // KSDATARANGE_ATTRIBUTES in a range's flags says that the next array entry is its attribute
    // list, not another range. Hence the strict alternation and the doubled count in the pin
    // descriptor.
    m_RangePointers[2 * i + 1] = reinterpret_cast<PKSDATARANGE>(&g_rangeAttributes);
  }
  return STATUS_SUCCESS;
}

// A new range for a new sub-format; an existing one widens to take the format in.
NTSTATUS CWaveCyclicMiniport::AddFormatToRanges(const WAVEFORMATEXTENSIBLE& format) {
  const WAVEFORMATEX& f = format.Format;
  for (ULONG i = 0; i < m_RangeCount; ++i) {
    KSDATARANGE_AUDIO& range = m_Ranges[i];
    if (range.DataRange.SubFormat != format.SubFormat) continue;
    range.MaximumChannels = std::max<ULONG>(range.MaximumChannels, f.nChannels);
    range.MaximumBitsPerSample = std::max<ULONG>(range.MaximumBitsPerSample, f.wBitsPerSample);
    range.MinimumBitsPerSample = std::min<ULONG>(range.MinimumBitsPerSample, f.wBitsPerSample);
    range.MaximumSampleFrequency = std::max<ULONG>(range.MaximumSampleFrequency, f.nSamplesPerSec);
    range.MinimumSampleFrequency = std::min<ULONG>(range.MinimumSampleFrequency, f.nSamplesPerSec);
    return STATUS_SUCCESS;
  }
  // Cannot run past the array: a call adds at most one range, and BuildDataRanges calls once per
  // format at most.
  KSDATARANGE_AUDIO& range = m_Ranges[m_RangeCount++];
  range.DataRange = {sizeof(KSDATARANGE_AUDIO), KSDATARANGE_ATTRIBUTES, 0, 0, KSDATAFORMAT_TYPE_AUDIO, format.SubFormat,
                     KSDATAFORMAT_SPECIFIER_WAVEFORMATEX};
  range.MaximumChannels = f.nChannels;
  range.MinimumBitsPerSample = range.MaximumBitsPerSample = f.wBitsPerSample;
  range.MinimumSampleFrequency = range.MaximumSampleFrequency = f.nSamplesPerSec;
  return STATUS_SUCCESS;
}

// Needs m_Engine, m_RangePointers and the final m_RangeCount. Direction is the only thing that
// varies: it swaps the pins' data flow, the node type, the wiring and the categories.
NTSTATUS CWaveCyclicMiniport::BuildDescriptor() {
  m_Parts = AllocateZeroed<DescriptorParts>(1);
  if (m_Parts == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  const bool capture = m_Engine->IsCapture() != 0;
  DescriptorParts& p = *m_Parts;
  p.pins[kStreamingPin] = {1, 1, 1, nullptr,
                           {1, &kStreamingInterface, 0, nullptr, 2 * m_RangeCount, m_RangePointers,
                            capture ? KSPIN_DATAFLOW_OUT : KSPIN_DATAFLOW_IN, KSPIN_COMMUNICATION_SINK,
                            &KSCATEGORY_AUDIO, nullptr}};
  p.pins[kBridgePin] = {0, 0, 0, nullptr,
                        {0, nullptr, 0, nullptr, 1, BridgeDataRanges(), capture ? KSPIN_DATAFLOW_IN : KSPIN_DATAFLOW_OUT,
                         KSPIN_COMMUNICATION_NONE, &KSCATEGORY_AUDIO, nullptr}};
  p.node = {0, nullptr, capture ? &KSNODETYPE_ADC : &KSNODETYPE_DAC, nullptr};
  // Node pin 1 is the converter's input and node pin 0 its output. Render runs filter pin 0 to
  // node to filter pin 1; capture runs filter pin 1 to node to filter pin 0.
  const ULONG from = capture ? kBridgePin : kStreamingPin;
  const ULONG to = capture ? kStreamingPin : kBridgePin;
  p.connections[0] = {PCFILTER_NODE, from, 0, 1};
  p.connections[1] = {0, 0, PCFILTER_NODE, to};
  // The literal counts must follow the arrays: two pins, one node, two connections and three
  // categories, whichever category list is chosen.
  p.descriptor = {0, &kFilterTable, sizeof(PCPIN_DESCRIPTOR), 2, p.pins, sizeof(PCNODE_DESCRIPTOR), 1, &p.node, 2,
                  p.connections, 3, capture ? kCaptureCategories : kRenderCategories};
  return STATUS_SUCCESS;
}

// Hands out a pointer into m_Parts, which is valid until FreeAll. Without a successful Init there
// is no block, and the call fails.
NTSTATUS CWaveCyclicMiniport::GetDescription(PPCFILTER_DESCRIPTOR* description) {
  if (description == nullptr) return STATUS_INVALID_PARAMETER;
  if (m_Parts == nullptr) return STATUS_DEVICE_CONFIGURATION_ERROR;
  *description = &m_Parts->descriptor;
  return STATUS_SUCCESS;
}

NTSTATUS CWaveCyclicMiniport::GetModes(ULONG pin, GUID* modes, ULONG* count) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  if (pin != kStreamingPin) return STATUS_NOT_SUPPORTED;
  // A null array asks for the count and succeeds with 1. An array with room for none also gets the
  // count 1, but with STATUS_BUFFER_TOO_SMALL.
  if (modes != nullptr && *count > 0) {
    modes[0] = AUDIO_SIGNALPROCESSINGMODE_DEFAULT;
    *count = 1;
    return STATUS_SUCCESS;
  }
  *count = 1;
  return modes != nullptr ? STATUS_BUFFER_TOO_SMALL : STATUS_SUCCESS;
}

// Searches the engine's entities for the terminal on the streaming side: an input terminal for
// render, an output terminal for capture.
NTSTATUS CWaveCyclicMiniport::GetTerminalId(ULONG* id) {
  if (id == nullptr || m_Engine == nullptr) return STATUS_INVALID_PARAMETER;
  const ULONG terminalType = m_Engine->IsCapture() ? kNodeOutputTerminal : kNodeInputTerminal;
  for (ULONG i = 0; i < m_Engine->GetEntityCount(); ++i) {
    IAudioEntity* entity = nullptr;
    if (!NT_SUCCESS(m_Engine->GetEntity(i, &entity)) || entity->GetType() != terminalType) continue;
    CInterface<ITerminalNode> terminal(entity, IID_ITerminalNode);
    // Preset to a value other than the one sought.
    ULONG endpoint = kEndpointSpeaker;
    if (terminal && NT_SUCCESS(terminal->GetCurrent(&endpoint)) && endpoint == kEndpointStream) {
      *id = entity->GetId();
      return STATUS_SUCCESS;
    }
  }
  // A path without a streaming terminal entity (a mixer before the feature unit): the engine's own
  // terminal node.
  CInterface<IUsbStreamEngine> usb(m_Engine, IID_IUsbStreamEngine);
  return usb ? usb->GetTerminalNodeId(id) : STATUS_NOT_FOUND;
}

// Returns the miniport's own buffer, not a copy, so it must not be used after the miniport is
// gone.
NTSTATUS CWaveCyclicMiniport::GetSubdeviceName(WCHAR** name) {
  if (name == nullptr) return STATUS_INVALID_PARAMETER;
  *name = m_Name;
  return STATUS_SUCCESS;
}

// Only records the state. Values outside D0 to D3, such as PowerDeviceUnspecified, are ignored.
void CWaveCyclicMiniport::PowerChangeNotify(POWER_STATE powerState) {
  const ULONG state = powerState.DeviceState;
  if (state >= PowerDeviceD0 && state <= PowerDeviceD3 && state != m_PowerState) m_PowerState = state;
}

// Only the step from 0 to 1 clears the event, and from then on the destructor blocks.
void CWaveCyclicMiniport::StreamCreated() {
  if (InterlockedIncrement(&m_StreamCount) == 1) KeClearEvent(&m_NoStreamEvent);
}

void CWaveCyclicMiniport::StreamDestroyed() {
  // NewStream goes on only if it reads 0 from the mark, so this write is what allows the next
  // stream.
  InterlockedExchange(&m_StreamMark, 0);
  if (InterlockedDecrement(&m_StreamCount) == 0) KeSetEvent(&m_NoStreamEvent, 0, FALSE);
}

// Static, because the automation table holds a plain function pointer; the miniport is recovered
// from the request's major target.
NTSTATUS CWaveCyclicMiniport::PropertyHandlerCapabilities(PPCPROPERTY_REQUEST request) {
  const PCPROPERTY_ITEM* item = request->PropertyItem;
  if (*item->Set != PROPSETID_DeviceControl || item->Id != kDeviceControlCapabilities ||
      request->Value == nullptr || request->ValueSize < kCapabilityBytes)
    return STATUS_INVALID_DEVICE_REQUEST;
  CInterface<IMiniportWaveCyclic> wave(request->MajorTarget, IID_IMiniportWaveCyclic);
  if (!wave) return STATUS_INVALID_DEVICE_REQUEST;
  auto* miniport = static_cast<CWaveCyclicMiniport*>(wave.Get());
  // Filled locally first, so a failing query leaves the client's buffer and ValueSize as they
  // were.
  ULONG record[kCapabilityDwords] = {};
  const NTSTATUS status = miniport->m_AudioHal->GetEngineCapabilities(miniport->m_EngineIndex, record);
  if (!NT_SUCCESS(status)) return status;
  std::memcpy(request->Value, record, sizeof(record));
  request->ValueSize = kCapabilityBytes;
  return status;
}
