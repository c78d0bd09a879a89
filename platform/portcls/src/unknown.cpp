/*
 * Supplies reference counting and the base interface lookup for COM-style objects. Without an
 * outer unknown the object delegates to its own m_Self; the release that brings the count to zero
 * calls OnFinalRelease and then deletes the object.
 */
#include "portcls/unknown.h"

CUnknown::CUnknown(PUNKNOWN outerUnknown) : m_OuterUnknown(outerUnknown != nullptr ? outerUnknown : &m_Self) {}

CUnknown::~CUnknown() = default;

NTSTATUS CUnknown::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  // IID_IUnknown yields m_Self even when an outer unknown exists.
  if (iid == IID_IUnknown) return ReturnInterface(static_cast<IUnknown*>(&m_Self), object);
  *object = nullptr;
  return STATUS_INVALID_PARAMETER;
}

ULONG CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_RefCount)); }

ULONG CUnknown::NonDelegatingRelease() {
  const LONG count = InterlockedDecrement(&m_RefCount);
  if (count < 0) KeBugCheckEx("CUnknown: released more often than referenced");
  if (count == 0) {
    m_RefCount = 1;  // guards against a release from inside the destructor
    OnFinalRelease();
    delete this;
    return 0;
  }
  return static_cast<ULONG>(count);
}
