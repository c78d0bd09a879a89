#pragma once
// The driver object base: reference-counted objects with a non-delegating IUnknown that can be
// aggregated into an outer object, found by interface GUID, and allocated from the kernel pool.

#include "kernel/kernel.h"

// {00000000-0000-0000-C000-000000000046}
inline constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
  virtual NTSTATUS QueryInterface(REFIID iid, PVOID* object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;  // objects go away through Release
};
using PUNKNOWN = IUnknown*;

struct INonDelegatingUnknown {
  virtual NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) = 0;
  virtual ULONG NonDelegatingAddRef() = 0;
  virtual ULONG NonDelegatingRelease() = 0;

 protected:
  ~INonDelegatingUnknown() = default;
};

// Base of every driver object. Without an outer object the IUnknown calls of the object come back
// to its own non-delegating ones; aggregated, they go to the outer object.
class CUnknown : public INonDelegatingUnknown, public PoolAllocated {
 public:
  explicit CUnknown(PUNKNOWN outerUnknown);
  virtual ~CUnknown();
  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;

  // Answers IID_IUnknown with the non-delegating unknown; anything else STATUS_INVALID_PARAMETER.
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;
  ULONG NonDelegatingAddRef() override;
  ULONG NonDelegatingRelease() override;  // deletes the object at zero

  PUNKNOWN GetOuterUnknown() const { return m_OuterUnknown; }
  // The non-delegating unknown as an IUnknown, which an aggregating object keeps.
  PUNKNOWN NonDelegatingUnknown() { return &m_Self; }
  LONG ReferenceCount() const { return m_RefCount; }

 protected:
  // Called when the last reference goes, before the object is deleted and while every part of it is
  // still alive: an object whose own threads call into it ends them here.
  virtual void OnFinalRelease() {}

 private:
  struct Self final : IUnknown {
    explicit Self(CUnknown* owner) : owner(owner) {}
    NTSTATUS QueryInterface(REFIID iid, PVOID* object) override { return owner->NonDelegatingQueryInterface(iid, object); }
    ULONG AddRef() override { return owner->NonDelegatingAddRef(); }
    ULONG Release() override { return owner->NonDelegatingRelease(); }
    CUnknown* owner;
  };

  Self m_Self{this};
  PUNKNOWN m_OuterUnknown;
  volatile LONG m_RefCount = 0;
};

// In a class deriving from CUnknown and from interfaces: their IUnknown calls go to the outer
// unknown (the object itself when not aggregated).
#define DECLARE_STD_UNKNOWN()                                                                    \
  NTSTATUS QueryInterface(REFIID iid, PVOID* object) override {                                  \
    return GetOuterUnknown()->QueryInterface(iid, object);                                       \
  }                                                                                              \
  ULONG AddRef() override { return GetOuterUnknown()->AddRef(); }                                \
  ULONG Release() override { return GetOuterUnknown()->Release(); }

// Sets *object to `pointer` with a reference added.
template <typename T>
NTSTATUS ReturnInterface(T* pointer, PVOID* object) {
  *object = pointer;
  pointer->AddRef();
  return STATUS_SUCCESS;
}
