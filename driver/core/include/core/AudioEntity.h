#pragma once
// The base of every element of the entity graph: an id, a type code and the ids of its sources.

#include "common/DeviceModel.h"

class CAudioEntity : public IAudioEntity, public CUnknown {
 public:
  static constexpr ULONG kSourceTag = MakeTag("Topo");

  DECLARE_STD_UNKNOWN()
  CAudioEntity(PUNKNOWN outerUnknown, ULONG id, ULONG type);
  ~CAudioEntity() override;
  // Answers IUnknown and IAudioEntity; derived classes add their interfaces.
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  ULONG GetId() override { return m_Id; }
  ULONG GetType() override { return m_Type; }
  ULONG GetSourceCount() override { return m_SourceCount; }
  NTSTATUS GetSourceIds(ULONG* count, ULONG* ids) override;
  NTSTATUS ApplySettings() override { return STATUS_SUCCESS; }
  NTSTATUS ReadSettings() override { return STATUS_SUCCESS; }
  NTSTATUS Start() override { return STATUS_SUCCESS; }
  NTSTATUS Stop() override { return STATUS_SUCCESS; }
  NTSTATUS SetSourceIds(ULONG count, const ULONG* ids) override;

 protected:
  ULONG m_Id;
  ULONG m_Type;
  ULONG m_SourceCount = 0;
  ULONG* m_SourceIds = nullptr;  // paged pool
};

// Replaces the first source id of `entity` (gives it one when it has none).
NTSTATUS SetFirstSourceId(IAudioEntity* entity, ULONG id);

// Broadcasts the change record of entity `entityId` on a device's callback object (NULL: nothing).
void BroadcastEntityChange(PCALLBACK_OBJECT callbackObject, ULONG entityId);
