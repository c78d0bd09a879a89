// The set-up half of the stream engine: lists, name, formats, callback object, buffers.

#include <cstring>

#include "stream/StreamEngine.h"

namespace {
constexpr ULONG kNameBytes = (StreamEngine::kNameChars + 1) * sizeof(WCHAR);
constexpr ULONG kCallbackNameChars = 64;
constexpr ULONG kPlainFormatBytes = sizeof(WAVEFORMATEX) - sizeof(WORD);  // up to cbSize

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

void DeleteList(CLinkedList*& list) {
  delete list;
  list = nullptr;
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
  ReleaseAux1Clients();
  ReleaseAux2Clients();
  FreeLists();
  if (m_Name != nullptr) ExFreePoolWithTag(m_Name, kPoolTag);
  if (m_CallbackObject != nullptr) ObDereferenceObject(m_CallbackObject);
}

void StreamEngine::FreeLists() {
  ReleaseClientList(m_MainClients);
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
  CLinkedList** lists[] = {&m_MainClients,    &m_Formats,      &m_RegisteredClients,
                           &m_OpenClients,    &m_RunningClients, &m_Aux1Clients,
                           &m_Aux2Clients,    &m_TwoChannelFormats};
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

ULONG StreamEngine::GetFormatCount() { return m_Formats != nullptr ? m_Formats->GetCount() : 0; }

NTSTATUS StreamEngine::GetFormat(ULONG index, WAVEFORMATEXTENSIBLE* format) {
  if (format == nullptr) return STATUS_INVALID_PARAMETER;
  if (m_Formats == nullptr) return STATUS_UNSUCCESSFUL;
  ULONG_PTR entry = 0;
  if (!m_Formats->GetAt(index, &entry)) return STATUS_INVALID_PARAMETER;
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
