// The set-up half of the stream engine: lists, name, endpoint type, entities, formats, callback
// object, buffers, and the installation of its wave subdevice.

#include <cstring>

#include "common/NodeInterfaces.h"
#include "stream/StreamEngine.h"

namespace {
constexpr ULONG kNameBytes = (StreamEngine::kNameChars + 1) * sizeof(WCHAR);
constexpr ULONG kCallbackNameChars = 64;
constexpr ULONG kPlainFormatBytes = sizeof(WAVEFORMATEX) - sizeof(WORD);  // up to cbSize
constexpr ULONG kWavePin = 1;                      // the wave filter's pin that faces the topology
constexpr ULONG kMaxJackRecords = 32;              // more jacks per terminal are not looked at
constexpr LONGLONG kClientPollInterval = -50 * 10000;  // 50 ms, relative

CLinkedList* NewList() { return new (NonPagedPool, StreamEngine::kPoolTag) CLinkedList(); }

void FreeFormatList(CLinkedList*& list) {
  if (list == nullptr) return;
  WAVEFORMATEXTENSIBLE* format;
  while (list->RemoveHeadPointer(&format)) ExFreePoolWithTag(format, StreamEngine::kPoolTag);
  delete list;
  list = nullptr;
}

void ReleaseClientList(CLinkedList*& list) {
  if (list == nullptr) return;
  IProcessingClient* client;
  while (list->RemoveHeadPointer(&client)) client->Release();
  delete list;
  list = nullptr;
}

void ReleaseEntityList(CLinkedList*& list) {
  if (list == nullptr) return;
  IAudioEntity* entity;
  while (list->RemoveHeadPointer(&entity)) entity->Release();
  delete list;
  list = nullptr;
}

void DeleteList(CLinkedList*& list) {
  delete list;
  list = nullptr;
}

// The endpoint type a terminal node reports; FALSE when it is none.
bool TerminalEndpoint(IAudioEntity* entity, ULONG* endpointType) {
  ITerminalNode* terminal = nullptr;
  if (!NT_SUCCESS(entity->QueryInterface(IID_ITerminalNode, reinterpret_cast<PVOID*>(&terminal)))) return false;
  *endpointType = kEndpointStream;
  const NTSTATUS status = terminal->GetCurrent(endpointType);
  terminal->Release();
  return NT_SUCCESS(status);
}

bool SelectedEndpoint(IAudioEntity* entity, ULONG* endpointType) {
  IEndpointTypeNode* node = nullptr;
  if (!NT_SUCCESS(entity->QueryInterface(IID_IEndpointTypeNode, reinterpret_cast<PVOID*>(&node)))) return false;
  *endpointType = kEndpointStream;
  const NTSTATUS status = node->GetCurrent(endpointType);
  node->Release();
  return NT_SUCCESS(status);
}

bool UsesTwoChannelFormats(ULONG endpointType) {
  return endpointType == kEndpointHeadphone || endpointType == kEndpointSpdif || endpointType == kEndpointHeadset ||
         endpointType == kEndpointFrontHeadphone;
}

// A terminal without jack records counts as connected; one with records when any of them is.
bool TerminalConnected(ITerminalNode* terminal) {
  ULONG jacks = 0;
  terminal->GetJackCount(&jacks, 0);
  if (jacks == 0) return true;
  if (jacks > kMaxJackRecords) jacks = kMaxJackRecords;
  const ULONG bytes = jacks * kJackRecordBytes;
  auto* records = static_cast<JackRecord*>(ExAllocatePoolWithTag(PagedPool, bytes, StreamEngine::kPoolTag));
  if (records == nullptr) return false;
  std::memset(records, 0, bytes);
  bool connected = false;
  if (NT_SUCCESS(terminal->CopyJackRecords(bytes, records, 0)))
    for (ULONG i = 0; i < jacks && !connected; ++i) connected = records[i].Connected != 0;
  ExFreePoolWithTag(records, StreamEngine::kPoolTag);
  return connected;
}

// The engine's position in its device's engine list.
NTSTATUS FindEngineIndex(PUNKNOWN adapter, IStreamEngine* engine, ULONG* index) {
  IAudioHal* device = nullptr;
  if (adapter == nullptr) return STATUS_UNSUCCESSFUL;
  NTSTATUS status = adapter->QueryInterface(IID_IAudioHal, reinterpret_cast<PVOID*>(&device));
  if (!NT_SUCCESS(status)) return status;
  status = STATUS_UNSUCCESSFUL;
  for (ULONG i = 0; i < device->GetEngineCount(); ++i) {
    IStreamEngine* candidate = nullptr;
    if (NT_SUCCESS(device->GetEngine(i, &candidate)) && candidate == engine) {
      *index = i;
      status = STATUS_SUCCESS;
      break;
    }
  }
  device->Release();
  return status;
}
}  // namespace

StreamEngine::StreamEngine(PUNKNOWN outerUnknown, ULONG interfaceNumber)
    : CUnknown(outerUnknown), m_InterfaceNumber(interfaceNumber) {}

StreamEngine::~StreamEngine() {
  ReleaseClientList(m_MainClients);
  if (m_ChannelBuffers != nullptr) {
    for (ULONG ch = 0; ch < kProcessingMaxChannels; ++ch)
      if (m_ChannelBuffers[ch] != nullptr) ExFreePoolWithTag(m_ChannelBuffers[ch], kPoolTag);
    ExFreePoolWithTag(m_ChannelBuffers, kPoolTag);
  }
  if (m_Scratch != nullptr) ExFreePoolWithTag(m_Scratch, kPoolTag);
  WaitForStreamClients();
  ReleaseAux1Clients();
  ReleaseAux2Clients();
  FreeLists();
  if (m_Name != nullptr) ExFreePoolWithTag(m_Name, kPoolTag);
  if (m_CallbackObject != nullptr) ObDereferenceObject(m_CallbackObject);
  if (m_WavePort != nullptr) m_WavePort->Release();
  m_TopologyInfo = nullptr;
  if (m_TopologyPort != nullptr) m_TopologyPort->Release();
}

// Stream clients leave their lists from their own threads, under the engine spin lock; the engine
// outlives them. The lists are read under that lock too, so what a client did before it left is
// done before they are freed.
void StreamEngine::WaitForStreamClients() {
  LARGE_INTEGER interval;
  interval.QuadPart = kClientPollInterval;
  auto busy = [](const CLinkedList* list) { return list != nullptr && !list->IsEmpty(); };
  auto clientsLeft = [&] {
    KIRQL irql;
    KeAcquireSpinLock(&m_EngineLock, &irql);
    const bool left = busy(m_RunningClients) || busy(m_OpenClients) || busy(m_RegisteredClients);
    KeReleaseSpinLock(&m_EngineLock, irql);
    return left;
  };
  while (clientsLeft()) KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

void StreamEngine::FreeLists() {
  ReleaseClientList(m_MainClients);
  ReleaseEntityList(m_Entities);
  FreeFormatList(m_Formats);
  FreeFormatList(m_TwoChannelFormats);
  DeleteList(m_RegisteredClients);
  DeleteList(m_OpenClients);
  DeleteList(m_RunningClients);
  DeleteList(m_Aux1Clients);
  DeleteList(m_Aux2Clients);
}

NTSTATUS StreamEngine::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IUnknown) return ReturnInterface(NonDelegatingUnknown(), object);
  if (iid == IID_IStreamEngine) return ReturnInterface(static_cast<IStreamEngine*>(this), object);
  *object = nullptr;
  return STATUS_INVALID_PARAMETER;
}

NTSTATUS StreamEngine::Initialize(ULONG isCapture) {
  m_IsCapture = isCapture;
  CLinkedList** lists[] = {&m_MainClients,    &m_Entities,     &m_Formats,
                           &m_RegisteredClients, &m_OpenClients, &m_RunningClients,
                           &m_Aux1Clients,    &m_Aux2Clients,  &m_TwoChannelFormats};
  for (CLinkedList** list : lists) {
    *list = NewList();
    if (*list == nullptr) {
      FreeLists();
      return STATUS_INSUFFICIENT_RESOURCES;
    }
  }
  m_Name = static_cast<WCHAR*>(ExAllocatePoolWithTag(PagedPool, kNameBytes, kPoolTag));
  if (m_Name == nullptr) {
    FreeLists();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  std::memset(m_Name, 0, kNameBytes);

  WCHAR callbackName[kCallbackNameChars];
  RtlStringCchPrintfW(callbackName, kCallbackNameChars, u"\\Callback\\StreamEngineAddr%p",
                      static_cast<IStreamEngine*>(this));
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, callbackName);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_PERMANENT, nullptr, nullptr);
  const NTSTATUS status = ExCreateCallback(&m_CallbackObject, &attributes, TRUE, TRUE);
  if (!NT_SUCCESS(status)) {
    FreeLists();
    ExFreePoolWithTag(m_Name, kPoolTag);
    m_Name = nullptr;
    return status;
  }
  KeInitializeSpinLock(&m_EngineLock);
  return STATUS_SUCCESS;
}

NTSTATUS StreamEngine::SetName(const WCHAR* name) {
  if (name == nullptr || m_Name == nullptr) return STATUS_INVALID_PARAMETER;
  SIZE_T bytes = 0;
  RtlStringCbLengthW(name, NTSTRSAFE_MAX_CCH * sizeof(WCHAR), &bytes);
  if (bytes > kNameChars * sizeof(WCHAR)) return STATUS_INVALID_PARAMETER;
  return RtlStringCchPrintfW(m_Name, kNameChars + 1, u"%s", name);
}

NTSTATUS StreamEngine::GetName(WCHAR* buffer) {
  if (buffer == nullptr || m_Name == nullptr) return STATUS_INVALID_PARAMETER;
  constexpr ULONG kCallerChars = 100;
  return RtlStringCchPrintfW(buffer, kCallerChars, u"%s", m_Name);
}

ULONG StreamEngine::GetEndpointType() {
  if (m_Entities == nullptr) return kEndpointStream;
  CLinkedList::Position position = m_Entities->GetHeadPosition();
  IAudioEntity* entity;
  ULONG result = kEndpointStream;
  ULONG capturedTerminals = 0;
  while (m_Entities->NextPointer(&position, &entity)) {
    const ULONG type = entity->GetType();
    ULONG endpoint = kEndpointStream;
    if (m_IsCapture) {
      if (type != kNodeInputTerminal || !TerminalEndpoint(entity, &endpoint) || endpoint == kEndpointStream) continue;
      result = endpoint;
      ++capturedTerminals;
    } else if (type == kNodeEndpointType) {
      if (SelectedEndpoint(entity, &endpoint)) return endpoint;
    } else if (type == kNodeOutputTerminal && TerminalEndpoint(entity, &endpoint)) {
      result = endpoint;
    }
  }
  return capturedTerminals > 1 ? kEndpointRecording : result;
}

CLinkedList* StreamEngine::ClientFormats() {
  if (!m_IsCapture && UsesTwoChannelFormats(GetEndpointType())) return m_TwoChannelFormats;
  return m_Formats;
}

ULONG StreamEngine::GetFormatCount() {
  CLinkedList* formats = ClientFormats();
  return formats != nullptr ? formats->GetCount() : 0;
}

NTSTATUS StreamEngine::GetFormat(ULONG index, WAVEFORMATEXTENSIBLE* format) {
  if (format == nullptr) return STATUS_INVALID_PARAMETER;
  CLinkedList* formats = ClientFormats();
  if (formats == nullptr) return STATUS_UNSUCCESSFUL;
  ULONG_PTR entry = 0;
  if (!formats->GetAt(index, &entry)) return STATUS_INVALID_PARAMETER;
  *format = *reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(entry);
  return STATUS_SUCCESS;
}

NTSTATUS StreamEngine::AddFormat(const WAVEFORMATEXTENSIBLE* format) {
  if (format == nullptr) return STATUS_INVALID_PARAMETER;
  if (m_Formats == nullptr) return STATUS_UNSUCCESSFUL;
  auto addCopy = [&](CLinkedList* list) {
    auto* copy = static_cast<WAVEFORMATEXTENSIBLE*>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(WAVEFORMATEXTENSIBLE), kPoolTag));
    if (copy == nullptr) return false;
    *copy = *format;
    if (list->AddTailPointer(copy) != nullptr) return true;
    ExFreePoolWithTag(copy, kPoolTag);
    return false;
  };
  if (!addCopy(m_Formats)) return STATUS_INSUFFICIENT_RESOURCES;
  if (format->Format.nChannels == 2 && !addCopy(m_TwoChannelFormats)) return STATUS_INSUFFICIENT_RESOURCES;
  return STATUS_SUCCESS;
}

NTSTATUS StreamEngine::IsFormatSupported(WAVEFORMATEXTENSIBLE* format) {
  if (format == nullptr) return STATUS_INVALID_PARAMETER;
  if (m_Formats == nullptr) return STATUS_NO_MATCH;
  const WORD tag = format->Format.wFormatTag;
  CLinkedList::Position position = m_Formats->GetHeadPosition();
  const WAVEFORMATEXTENSIBLE* entry;
  while (m_Formats->NextPointer(&position, &entry)) {
    if (tag == WAVE_FORMAT_EXTENSIBLE) {
      // Compare as many bytes as the caller's format claims, within the 40 an entry holds.
      const SIZE_T bytes = std::min<SIZE_T>(sizeof(WAVEFORMATEX) + format->Format.cbSize, sizeof(WAVEFORMATEXTENSIBLE));
      if (std::memcmp(entry, format, bytes) == 0) return STATUS_SUCCESS;
      continue;
    }
    if (entry->Format.nChannels == format->Format.nChannels &&
        entry->Format.nSamplesPerSec == format->Format.nSamplesPerSec &&
        entry->Format.wBitsPerSample == format->Format.wBitsPerSample && WaveFormatKind(entry->Format) == tag) {
      std::memcpy(format, entry, kPlainFormatBytes);
      format->Format.wFormatTag = tag;
      format->Format.cbSize = 0;
      return STATUS_SUCCESS;
    }
  }
  return STATUS_NO_MATCH;
}

NTSTATUS StreamEngine::RegisterCallback(PCALLBACK_FUNCTION function, PVOID context, PVOID* handle) {
  if (handle == nullptr) return STATUS_INVALID_PARAMETER;
  if (m_CallbackObject == nullptr) return STATUS_UNSUCCESSFUL;
  *handle = ExRegisterCallback(m_CallbackObject, function, context);
  return *handle != nullptr ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

NTSTATUS StreamEngine::UnregisterCallback(PVOID handle) {
  ExUnregisterCallback(handle);
  return STATUS_SUCCESS;
}

NTSTATUS StreamEngine::NotifyPowerState(ULONG) { return STATUS_SUCCESS; }

ULONG StreamEngine::GetEntityCount() { return m_Entities != nullptr ? m_Entities->GetCount() : 0; }

NTSTATUS StreamEngine::GetEntity(ULONG index, IAudioEntity** entity) {
  if (entity == nullptr) return STATUS_INVALID_PARAMETER;
  *entity = nullptr;
  if (m_Entities == nullptr) return STATUS_UNSUCCESSFUL;
  ULONG_PTR value = 0;
  if (!m_Entities->GetAt(index, &value)) return STATUS_INVALID_PARAMETER;
  *entity = reinterpret_cast<IAudioEntity*>(value);
  return STATUS_SUCCESS;
}

bool StreamEngine::HasEntity(ULONG id) const {
  CLinkedList::Position position = m_Entities->GetHeadPosition();
  IAudioEntity* entity;
  while (m_Entities->NextPointer(&position, &entity))
    if (entity->GetId() == id) return true;
  return false;
}

NTSTATUS StreamEngine::AddEntity(IAudioEntity* entity) {
  if (entity == nullptr) return STATUS_INVALID_PARAMETER;
  if (m_Entities == nullptr) return STATUS_UNSUCCESSFUL;
  if (HasEntity(entity->GetId())) return STATUS_SUCCESS;
  entity->AddRef();
  if (m_Entities->AddTailPointer(entity) == nullptr) {
    entity->Release();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  IProcessingClient* client = nullptr;
  if (!NT_SUCCESS(entity->QueryInterface(IID_IProcessingClient, reinterpret_cast<PVOID*>(&client))))
    return STATUS_SUCCESS;
  const NTSTATUS status = AddProcessingClient(client);
  client->Release();
  return status;
}

NTSTATUS StreamEngine::SetMiniportCreator(PFNCREATEWAVEMINIPORT creator, REFCLSID classId) {
  if (creator == nullptr) return STATUS_NO_SUCH_DEVICE;
  m_MiniportCreator = creator;
  m_MiniportClassId = classId;
  return STATUS_SUCCESS;
}

NTSTATUS StreamEngine::SetTopology(PPORT topologyPort, PUNKNOWN topologyMiniport) {
  if (topologyPort == nullptr || topologyMiniport == nullptr) return STATUS_NO_SUCH_DEVICE;
  topologyPort->AddRef();
  if (m_TopologyPort != nullptr) m_TopologyPort->Release();
  m_TopologyPort = topologyPort;
  m_TopologyInfo = nullptr;
  ISubdeviceInfo* info = nullptr;
  const NTSTATUS status = topologyMiniport->QueryInterface(IID_ISubdeviceInfo, reinterpret_cast<PVOID*>(&info));
  if (!NT_SUCCESS(status)) return status;
  m_TopologyInfo = info;
  info->Release();  // the topology port keeps its miniport alive
  return status;
}

bool StreamEngine::IsTerminalConnected() {
  const ULONG terminalType = m_IsCapture ? kNodeInputTerminal : kNodeOutputTerminal;
  CLinkedList::Position position = m_Entities != nullptr ? m_Entities->GetHeadPosition() : nullptr;
  IAudioEntity* entity;
  while (m_Entities != nullptr && m_Entities->NextPointer(&position, &entity)) {
    if (entity->GetType() != terminalType) continue;
    ITerminalNode* terminal = nullptr;
    if (!NT_SUCCESS(entity->QueryInterface(IID_ITerminalNode, reinterpret_cast<PVOID*>(&terminal)))) continue;
    ULONG endpoint = kEndpointStream;
    const bool connected =
        NT_SUCCESS(terminal->GetCurrent(&endpoint)) && endpoint != kEndpointStream && TerminalConnected(terminal);
    terminal->Release();
    if (connected) return true;
  }
  return false;
}

NTSTATUS StreamEngine::Install(PDEVICE_OBJECT deviceObject, PIRP irp, PUNKNOWN adapter) {
  if (m_MiniportCreator == nullptr) return STATUS_UNSUCCESSFUL;
  CMutexGuard guard(m_InstallLock);
  if (!IsTerminalConnected()) return RemoveWaveSubdevice(deviceObject);
  if (m_WavePort != nullptr) return STATUS_SUCCESS;
  const NTSTATUS status = CreateWaveSubdevice(deviceObject, irp, adapter);
  if (!NT_SUCCESS(status)) return status;
  return RegisterConnection(deviceObject);
}

NTSTATUS StreamEngine::Uninstall(PDEVICE_OBJECT deviceObject, PIRP, PUNKNOWN) {
  CMutexGuard guard(m_InstallLock);
  return RemoveWaveSubdevice(deviceObject);
}

// Port, miniport and subdevice registration; the wave port is kept only once it is registered.
NTSTATUS StreamEngine::CreateWaveSubdevice(PDEVICE_OBJECT deviceObject, PIRP irp, PUNKNOWN adapter) {
  ULONG index = 0;
  NTSTATUS status = FindEngineIndex(adapter, this, &index);
  if (!NT_SUCCESS(status)) return status;
  PPORT port = nullptr;
  status = PcNewPort(&port, m_MiniportClassId);
  if (!NT_SUCCESS(status)) return status;
  PUNKNOWN miniport = nullptr;
  ISubdeviceInfo* info = nullptr;
  WCHAR* name = nullptr;
  ULONG pin = 0;
  status = m_MiniportCreator(&miniport, m_MiniportClassId, nullptr, NonPagedPool, index);
  if (NT_SUCCESS(status)) status = port->Init(deviceObject, irp, miniport, adapter, nullptr);
  if (NT_SUCCESS(status)) status = miniport->QueryInterface(IID_ISubdeviceInfo, reinterpret_cast<PVOID*>(&info));
  if (NT_SUCCESS(status)) status = info->GetSubdeviceName(&name);
  if (NT_SUCCESS(status)) status = info->GetTerminalId(&pin);
  if (NT_SUCCESS(status)) status = m_TopologyInfo != nullptr ? m_TopologyInfo->GetTerminalId(&pin) : STATUS_UNSUCCESSFUL;
  if (NT_SUCCESS(status)) status = PcRegisterSubdevice(deviceObject, name, port);
  if (NT_SUCCESS(status)) status = port->QueryInterface(IID_IUnknown, reinterpret_cast<PVOID*>(&m_WavePort));
  if (NT_SUCCESS(status)) m_TopologyPin = pin;
  if (info != nullptr) info->Release();
  if (miniport != nullptr) miniport->Release();
  port->Release();
  return status;
}

NTSTATUS StreamEngine::RegisterConnection(PDEVICE_OBJECT deviceObject) {
  if (m_IsCapture) return PcRegisterPhysicalConnection(deviceObject, m_TopologyPort, m_TopologyPin, m_WavePort, kWavePin);
  return PcRegisterPhysicalConnection(deviceObject, m_WavePort, kWavePin, m_TopologyPort, m_TopologyPin);
}

NTSTATUS StreamEngine::RemoveWaveSubdevice(PDEVICE_OBJECT deviceObject) {
  if (m_WavePort == nullptr) return STATUS_SUCCESS;
  PUNKNOWN source = m_IsCapture ? static_cast<PUNKNOWN>(m_TopologyPort) : m_WavePort;
  IUnregisterPhysicalConnection* connections = nullptr;
  IUnregisterSubdevice* subdevices = nullptr;
  NTSTATUS status =
      source->QueryInterface(IID_IUnregisterPhysicalConnection, reinterpret_cast<PVOID*>(&connections));
  if (NT_SUCCESS(status)) {
    status = m_IsCapture
                 ? connections->UnregisterPhysicalConnection(deviceObject, m_TopologyPort, m_TopologyPin, m_WavePort,
                                                             kWavePin)
                 : connections->UnregisterPhysicalConnection(deviceObject, m_WavePort, kWavePin, m_TopologyPort,
                                                             m_TopologyPin);
    connections->Release();
  }
  status = m_WavePort->QueryInterface(IID_IUnregisterSubdevice, reinterpret_cast<PVOID*>(&subdevices));
  if (NT_SUCCESS(status)) {
    status = subdevices->UnregisterSubdevice(deviceObject, m_WavePort);
    subdevices->Release();
  }
  if (NT_SUCCESS(status)) {
    m_WavePort->Release();
    m_WavePort = nullptr;
  }
  return status;
}

NTSTATUS StreamEngine::AddProcessingClient(IProcessingClient* client) {
  if (client == nullptr) return STATUS_INVALID_PARAMETER;
  if (m_MainClients == nullptr) return STATUS_UNSUCCESSFUL;
  client->AddRef();
  if (m_MainClients->AddTailPointer(client) != nullptr) return STATUS_SUCCESS;
  client->Release();
  return STATUS_INSUFFICIENT_RESOURCES;
}

NTSTATUS StreamEngine::AllocateBuffers() {
  if (m_Scratch == nullptr)
    m_Scratch = static_cast<float*>(ExAllocatePoolWithTag(NonPagedPool, kScratchBytes, kPoolTag));
  if (m_Scratch == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  if (m_ChannelBuffers == nullptr) {
    constexpr SIZE_T tableBytes = kProcessingMaxChannels * sizeof(float*);
    m_ChannelBuffers = static_cast<float**>(ExAllocatePoolWithTag(NonPagedPool, tableBytes, kPoolTag));
    if (m_ChannelBuffers == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    std::memset(m_ChannelBuffers, 0, tableBytes);
  }
  for (ULONG ch = 0; ch < kProcessingMaxChannels; ++ch) {
    if (m_ChannelBuffers[ch] != nullptr) continue;
    m_ChannelBuffers[ch] = static_cast<float*>(ExAllocatePoolWithTag(NonPagedPool, kChannelBufferBytes, kPoolTag));
    if (m_ChannelBuffers[ch] == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  }
  return STATUS_SUCCESS;
}
