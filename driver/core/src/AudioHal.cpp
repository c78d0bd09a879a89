/*
 * Holds entities and stream engines in two lists that own one reference per item, and carries
 * start, stop, settings and power changes to the entities. Initialize has to come first: it makes
 * the lists and the callback object and then calls Start; before that, additions fail and the
 * counts are 0. After a successful Start, RestoreSettings links selectors to the nodes upstream of
 * them and lets the entities apply their settings. Lookups hand out pointers without a further
 * reference, so a caller that keeps one beyond the list's lifetime must take its own.
 */
#include "core/AudioHal.h"

#include <cstring>

#include "common/StreamEngineInterface.h"

namespace {

// Bytes, not characters: 50 UTF-16 units and the terminator. The callback name takes 38 units with
// a 16-digit pointer.
constexpr ULONG kCallbackNameBytes = 102;
constexpr ULONG kMaxLinkedSelectorInputs = 10;  // a selector with more inputs is not linked

// Gives back the reference Append took for each item, deletes the list and clears the caller's
// pointer, so a second call does nothing.
template <typename T>
void ReleaseAll(CLinkedList*& list) {
  if (list == nullptr) return;
  T* item;
  while (list->RemoveHeadPointer(&item)) item->Release();
  delete list;
  list = nullptr;
}

template <typename T>
NTSTATUS ItemAt(CLinkedList* list, ULONG index, T** item) {
  if (item == nullptr) return STATUS_INVALID_PARAMETER;
  *item = nullptr;
  if (list == nullptr) return STATUS_UNSUCCESSFUL;
  ULONG_PTR value = 0;
  if (!list->GetAt(index, &value)) return STATUS_INVALID_PARAMETER;
  *item = reinterpret_cast<T*>(value);
  return STATUS_SUCCESS;
}

template <typename T>
NTSTATUS Append(CLinkedList* list, T* item) {
  if (item == nullptr) return STATUS_INVALID_PARAMETER;
  if (list == nullptr) return STATUS_UNSUCCESSFUL;
  // The list's reference is taken before the item goes in and given back if it could not be added,
  // so a failed call leaves the item's count unchanged.
  item->AddRef();
  if (list->AddTailPointer(item) != nullptr) return STATUS_SUCCESS;
  item->Release();
  return STATUS_INSUFFICIENT_RESOURCES;
}

}  // namespace

AudioHal::AudioHal(PUNKNOWN outerUnknown) : CUnknown(outerUnknown) {}

AudioHal::~AudioHal() {
  FreeLists();
  if (m_CallbackObject != nullptr) ObDereferenceObject(m_CallbackObject);
}

void AudioHal::FreeLists() {
  ReleaseAll<IAudioEntity>(m_Entities);
  ReleaseAll<IStreamEngine>(m_Engines);
}

// An unknown interface is not passed on to CUnknown, as CAudioEntity does, but ends here with a
// null pointer. The casts matter because the object has several interface bases, each with its own
// address.
NTSTATUS AudioHal::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IUnknown || iid == IID_IAudioHal) return ReturnInterface(static_cast<IAudioHal*>(this), object);
  if (iid == IID_IAdapterPowerManagement)
    return ReturnInterface(static_cast<IAdapterPowerManagement*>(this), object);
  *object = nullptr;
  return STATUS_INVALID_PARAMETER;
}

NTSTATUS AudioHal::Initialize(PRESOURCELIST, PDEVICE_OBJECT functionDevice, PDEVICE_OBJECT lowerDevice,
                              PDEVICE_OBJECT physicalDevice) {
  m_Entities = new (NonPagedPool, kPoolTag) CLinkedList();
  m_Engines = new (NonPagedPool, kPoolTag) CLinkedList();
  if (m_Entities == nullptr || m_Engines == nullptr) {
    FreeLists();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  auto* name = static_cast<WCHAR*>(ExAllocatePoolWithTag(PagedPool, kCallbackNameBytes, kNameTag));
  if (name == nullptr) {
    FreeLists();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  // The object's address in the name keeps the callback objects of several live instances apart.
  RtlStringCbPrintfW(name, kCallbackNameBytes, u"\\Callback\\AudioHalAddr%p", static_cast<IAudioHal*>(this));
  UNICODE_STRING callbackName;
  RtlInitUnicodeString(&callbackName, name);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &callbackName, OBJ_CASE_INSENSITIVE | OBJ_PERMANENT, nullptr, nullptr);
  NTSTATUS status = ExCreateCallback(&m_CallbackObject, &attributes, TRUE, TRUE);
  ExFreePoolWithTag(name, kNameTag);
  if (NT_SUCCESS(status)) {
    // The device pointers and the power state are set before Start, so the code it runs can
    // already use them and the lists.
    m_FunctionDevice = functionDevice;
    m_LowerDevice = lowerDevice;
    m_PhysicalDevice = physicalDevice;
    m_PowerState = PowerDeviceD0;
    status = Start();
    if (NT_SUCCESS(status)) status = RestoreSettings();
  }
  // Only the lists are undone on failure; the callback object, once created, stays until the
  // destructor drops it.
  if (!NT_SUCCESS(status)) FreeLists();
  return status;
}

NTSTATUS AudioHal::GetEngineCapabilities(ULONG, ULONG* record) {
  if (record == nullptr) return STATUS_INVALID_PARAMETER;
  std::memcpy(record, m_Capabilities, sizeof m_Capabilities);
  return STATUS_SUCCESS;
}

NTSTATUS AudioHal::QueryCapabilities(ULONG, ULONG, ULONG* record) { return GetEngineCapabilities(0, record); }

NTSTATUS AudioHal::GetComponentId(KSCOMPONENTID*) { return STATUS_INVALID_DEVICE_REQUEST; }

ULONG AudioHal::GetEngineCount() { return m_Engines != nullptr ? m_Engines->GetCount() : 0; }

NTSTATUS AudioHal::GetEngine(ULONG index, IStreamEngine** engine) { return ItemAt(m_Engines, index, engine); }

ULONG AudioHal::GetEntityCount() { return m_Entities != nullptr ? m_Entities->GetCount() : 0; }

NTSTATUS AudioHal::GetEntity(ULONG index, IAudioEntity** entity) { return ItemAt(m_Entities, index, entity); }

NTSTATUS AudioHal::AddEntity(IAudioEntity* entity) { return Append(m_Entities, entity); }

NTSTATUS AudioHal::AddEngine(IStreamEngine* engine) { return Append(m_Engines, engine); }

NTSTATUS AudioHal::FindEntityById(ULONG id, IAudioEntity** entity) {
  if (entity == nullptr) return STATUS_INVALID_PARAMETER;
  *entity = nullptr;
  if (m_Entities == nullptr) return STATUS_UNSUCCESSFUL;
  CLinkedList::Position position = m_Entities->GetHeadPosition();
  IAudioEntity* candidate;
  // The search runs on after a hit, so of several entities with the same id the one added last is
  // returned.
  while (m_Entities->NextPointer(&position, &candidate))
    if (candidate->GetId() == id) *entity = candidate;
  return *entity != nullptr ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

NTSTATUS AudioHal::StartEntities() {
  for (ULONG i = 0; i < GetEntityCount(); ++i) {
    IAudioEntity* entity = nullptr;
    if (NT_SUCCESS(GetEntity(i, &entity))) entity->Start();
  }
  return STATUS_SUCCESS;
}

NTSTATUS AudioHal::StopEntities() {
  for (ULONG i = 0; i < GetEntityCount(); ++i) {
    IAudioEntity* entity = nullptr;
    if (NT_SUCCESS(GetEntity(i, &entity))) entity->Stop();
  }
  return STATUS_SUCCESS;
}

// Stops at the first entity that fails, while StartEntities and StopEntities ignore failures and
// go on. During Initialize such a failure ends in the lists being freed.
NTSTATUS AudioHal::ApplyEntitySettings() {
  for (ULONG i = 0; i < GetEntityCount(); ++i) {
    IAudioEntity* entity = nullptr;
    if (!NT_SUCCESS(GetEntity(i, &entity))) continue;
    const NTSTATUS status = entity->ApplySettings();
    if (!NT_SUCCESS(status)) return status;
  }
  return STATUS_SUCCESS;
}

NTSTATUS AudioHal::RegisterCallback(PCALLBACK_FUNCTION function, PVOID context, PVOID* handle) {
  if (handle == nullptr) return STATUS_INVALID_PARAMETER;
  *handle = m_CallbackObject != nullptr ? ExRegisterCallback(m_CallbackObject, function, context) : nullptr;
  return *handle != nullptr ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

NTSTATUS AudioHal::UnregisterCallback(PVOID handle) {
  ExUnregisterCallback(handle);
  return STATUS_SUCCESS;
}

NTSTATUS AudioHal::RestoreSettings() {
  // Linking comes first so that the selectors already have their listeners when the entities apply
  // their settings.
  LinkSelectors();
  return ApplyEntitySettings();
}

void AudioHal::LinkSelectors() {
  for (ULONG i = 0; i < GetEntityCount(); ++i) {
    IAudioEntity* entity = nullptr;
    if (!NT_SUCCESS(GetEntity(i, &entity)) || entity->GetType() != kNodeSelector) continue;
    ULONG count = kMaxLinkedSelectorInputs;
    ULONG ids[kMaxLinkedSelectorInputs];
    // The source count is tested separately because GetSourceIds would cut a longer list to 10 ids
    // and still succeed.
    if (entity->GetSourceCount() > kMaxLinkedSelectorInputs || !NT_SUCCESS(entity->GetSourceIds(&count, ids)))
      continue;
    CInterface<ISelectorNode> selector(entity, IID_ISelectorNode);
    // Selector inputs count from 1: ids[0] belongs to input 1.
    for (ULONG j = 0; selector && j < count; ++j) LinkSelectorInput(j + 1, selector.Get(), ids[j]);
  }
}

// Walks upstream from `sourceId` through entities with exactly one source and links them to the
// selector from the farthest one down. The walk stops at an entity it has already passed, so source
// ids that form a cycle end it.
void AudioHal::LinkSelectorInput(ULONG input, ISelectorNode* selector, ULONG sourceId) {
  const ULONG limit = GetEntityCount();
  if (limit == 0) return;
  // A walk without repeats cannot be longer than the number of entities, so this array is large
  // enough for it.
  auto** chain =
      static_cast<IAudioEntity**>(ExAllocatePoolWithTag(PagedPool, SIZE_T{limit} * sizeof(IAudioEntity*), kPoolTag));
  if (chain == nullptr) return;
  ULONG length = 0;
  IAudioEntity* entity = nullptr;
  ULONG id = sourceId;
  while (length < limit && NT_SUCCESS(FindEntityById(id, &entity)) && entity->GetSourceCount() == 1) {
    bool seen = false;
    for (ULONG k = 0; k < length && !seen; ++k) seen = chain[k] == entity;
    if (seen) break;
    chain[length++] = entity;
    // The single source id overwrites `id`, which makes it the entity looked up in the next round.
    ULONG count = 1;
    if (!NT_SUCCESS(entity->GetSourceIds(&count, &id))) break;
  }
  // Example: the input's source is 7, fed by 8, which is fed by 9, and 9 has no source. The chain
  // holds 7, 8, and is emptied from its end, so 8 becomes a listener before 7. Nodes without
  // ISelectorLink are passed over.
  while (length > 0) {
    IAudioEntity* node = chain[--length];
    ULONG current = 0;
    selector->GetCurrent(&current);
    CInterface<ISelectorLink> link(node, IID_ISelectorLink);
    if (!link) continue;
    selector->AddListener(link.Get());
    link->SetInputIndex(input);
    link->SetSelectorValue(current);
  }
  ExFreePoolWithTag(chain, kPoolTag);
}

// On the way to D0 the settings are applied before the new state is recorded, and their status
// does not hold up the change. A state outside D0 to D3 leaves the recorded one as it is.
void AudioHal::PowerChangeState(POWER_STATE newState) {
  const DEVICE_POWER_STATE state = newState.DeviceState;
  if (state == m_PowerState) return;
  if (state == PowerDeviceD0) {
    ApplyEntitySettings();
    m_PowerState = state;
  } else if (state >= PowerDeviceD1 && state <= PowerDeviceD3) {
    m_PowerState = state;
  }
}

NTSTATUS AudioHal::QueryDeviceCapabilities(PDEVICE_CAPABILITIES capabilities) {
  if (capabilities == nullptr) return STATUS_INVALID_PARAMETER;
  capabilities->SurpriseRemovalOK = 1;
  return STATUS_SUCCESS;
}
