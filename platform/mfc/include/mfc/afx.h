#pragma once
// The MFC object base: run-time class information (`CRuntimeClass`, `IsKindOf`, the DYNAMIC and
// DYNCREATE macros) and the exception base `CException`, which is thrown as a heap pointer and ended
// with `Delete`.

#include <cstddef>

#include "win32/types.h"

class CObject;

struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  const CRuntimeClass* m_pBaseClass;
  CObject* (*m_pfnCreateObject)();
  // TRUE when this class is `base` or derives from it.
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
  // A new object of the class, or null when the class cannot be made dynamically.
  CObject* CreateObject() const;
};

class CObject {
 public:
  static const CRuntimeClass classCObject;
  virtual ~CObject() = default;
  virtual const CRuntimeClass* GetRuntimeClass() const;
  virtual void Serialize() {}
  BOOL IsKindOf(const CRuntimeClass* type) const;

 protected:
  CObject() = default;
};

#define RUNTIME_CLASS(name) (&name::class##name)

#define DECLARE_DYNAMIC(name)               \
 public:                                    \
  static const CRuntimeClass class##name;   \
  const CRuntimeClass* GetRuntimeClass() const override;

#define IMPLEMENT_RUNTIMECLASS(name, base, create)                                                    \
  const CRuntimeClass name::class##name = {#name, static_cast<int>(sizeof(name)), RUNTIME_CLASS(base), \
                                           create};                                                    \
  const CRuntimeClass* name::GetRuntimeClass() const { return RUNTIME_CLASS(name); }

#define IMPLEMENT_DYNAMIC(name, base) IMPLEMENT_RUNTIMECLASS(name, base, nullptr)

#define DECLARE_DYNCREATE(name) \
  DECLARE_DYNAMIC(name)         \
  static CObject* CreateObject();

#define IMPLEMENT_DYNCREATE(name, base)               \
  CObject* name::CreateObject() { return new name; } \
  IMPLEMENT_RUNTIMECLASS(name, base, &name::CreateObject)

// Exceptions are thrown as pointers to heap objects; the catcher calls Delete.
class CException : public CObject {
  DECLARE_DYNAMIC(CException)
 public:
  // Copies the message into `buffer` (at most `size` units with the NUL); FALSE when there is none.
  virtual BOOL GetErrorMessage(WCHAR* buffer, UINT size, UINT* helpContext = nullptr) const;
  void Delete() { delete this; }

 protected:
  CException() = default;
  ~CException() override = default;
};
