/*
 * Keeps an entity's source ids in a paged-pool array it owns and exchanges only copies with its
 * callers. SetFirstSourceId changes that list from outside, through the same interface, by reading
 * it, editing it and writing it back. BroadcastEntityChange stands apart and tells the listeners
 * of a callback object that an entity changed.
 */
#include "core/AudioEntity.h"

#include <cstring>

CAudioEntity::CAudioEntity(PUNKNOWN outerUnknown, ULONG id, ULONG type)
    : CUnknown(outerUnknown), m_Id(id), m_Type(type) {}

CAudioEntity::~CAudioEntity() {
  if (m_SourceIds != nullptr) ExFreePoolWithTag(m_SourceIds, kSourceTag);
}

NTSTATUS CAudioEntity::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IAudioEntity) return ReturnInterface(static_cast<IAudioEntity*>(this), object);
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// *count is the capacity of `ids` on entry and the number copied on return: with 2 ids stored, a
// capacity of 8 comes back as 2.
NTSTATUS CAudioEntity::GetSourceIds(ULONG* count, ULONG* ids) {
  if (count == nullptr || ids == nullptr) return STATUS_INVALID_PARAMETER;
  if (*count > m_SourceCount) *count = m_SourceCount;
  if (*count != 0) std::memcpy(ids, m_SourceIds, *count * sizeof(ULONG));
  return STATUS_SUCCESS;
}

NTSTATUS CAudioEntity::SetSourceIds(ULONG count, const ULONG* ids) {
  if (count != 0 && ids == nullptr) return STATUS_INVALID_PARAMETER;
  ULONG* copy = nullptr;
  if (count != 0) {
    copy = static_cast<ULONG*>(ExAllocatePoolWithTag(PagedPool, SIZE_T{count} * sizeof(ULONG), kSourceTag));
    if (copy == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    std::memcpy(copy, ids, SIZE_T{count} * sizeof(ULONG));
  }
  // The old array goes only after the copy succeeded, so a failed allocation leaves the sources as
  // they were.
  if (m_SourceIds != nullptr) ExFreePoolWithTag(m_SourceIds, kSourceTag);
  m_SourceIds = copy;
  m_SourceCount = count;
  return STATUS_SUCCESS;
}

// Turns sources 5, 6, 7 into 9, 6, 7 for id 9; an entity with no source or one gets a list of just
// `id`.
NTSTATUS SetFirstSourceId(IAudioEntity* entity, ULONG id) {
  ULONG count = entity->GetSourceCount();
  if (count <= 1) return entity->SetSourceIds(1, &id);
  auto* ids = static_cast<ULONG*>(ExAllocatePoolWithTag(PagedPool, SIZE_T{count} * sizeof(ULONG), CAudioEntity::kSourceTag));
  if (ids == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  NTSTATUS status = entity->GetSourceIds(&count, ids);
  if (NT_SUCCESS(status)) {
    ids[0] = id;
    status = entity->SetSourceIds(count, ids);
  }
  ExFreePoolWithTag(ids, CAudioEntity::kSourceTag);
  return status;
}

void BroadcastEntityChange(PCALLBACK_OBJECT callbackObject, ULONG entityId) {
  if (callbackObject == nullptr) return;
  EntityChangeRecord record{1, 1, entityId, 0};
  ExNotifyCallback(callbackObject, &record, nullptr);
}
