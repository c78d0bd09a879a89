/*
 * Answers run-time type questions by walking static class records from a class through its bases,
 * up to CObject, whose record has no base and so ends the walk.
 */
#include <algorithm>

#include "mfc/afx.h"

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pBaseClass)
    if (c == base) return TRUE;
  return FALSE;
}

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr; }

const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

BOOL CObject::IsKindOf(const CRuntimeClass* type) const {
  return type != nullptr && GetRuntimeClass()->IsDerivedFrom(type);
}

IMPLEMENT_DYNAMIC(CException, CObject)

BOOL CException::GetErrorMessage(WCHAR* buffer, UINT size, UINT* helpContext) const {
  if (helpContext != nullptr) *helpContext = 0;
  // The base class has no text to give: the buffer becomes an empty string and FALSE says so.
  if (buffer != nullptr && size > 0) buffer[0] = 0;
  return FALSE;
}
