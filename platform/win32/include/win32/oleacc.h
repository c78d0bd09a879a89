#pragma once
// The accessibility interface of the desktop stand-in, as far as programs walk the taskbar's
// notification area with it: a window's accessible object, its children, their names and places.
// Only the notification area's windows (win32/shell.h) have accessible objects here. Each window
// object has the seven standard children, the client at position 3 (given as the number 4, turned
// into an object by get_accChild); the pager's client holds the toolbar's window object (given as an
// object); the toolbar's client holds the icons' buttons as simple children numbered from 1, named by
// their tips and placed at their screen rectangles. Objects and strings are counted while alive.

#include "win32/guid.h"
#include "win32/types.h"
#include "win32/window.h"

constexpr LONG OBJID_WINDOW = 0;
constexpr LONG CHILDID_SELF = 0;
// {00000000-0000-0000-C000-000000000046}, {00020400-0000-0000-C000-000000000046}, {618736E0-3C3D-11CF-810C-00AA00389B71}
inline constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_IAccessible = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

using BSTR = WCHAR*;
// A string with its length before it; SysFreeString(nullptr) does nothing.
BSTR SysAllocString(const WCHAR* text);
void SysFreeString(BSTR text);

class IUnknown {
 public:
  virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

class IDispatch : public IUnknown {
 protected:
  ~IDispatch() = default;
};

using VARTYPE = WORD;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_DISPATCH = 9;
struct VARIANT {
  VARTYPE vt;
  WORD wReserved1, wReserved2, wReserved3;
  union {
    LONG lVal;
    IDispatch* pdispVal;
  };
};
// Releases an object it holds; then VT_EMPTY.
HRESULT VariantClear(VARIANT* variant);

class IAccessible : public IDispatch {
 public:
  virtual HRESULT get_accChildCount(LONG* count) = 0;
  // S_FALSE and null for a simple child (a number without an object of its own).
  virtual HRESULT get_accChild(VARIANT child, IDispatch** out) = 0;
  virtual HRESULT get_accName(VARIANT child, BSTR* name) = 0;
  virtual HRESULT accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) = 0;

 protected:
  ~IAccessible() = default;
};

HRESULT AccessibleObjectFromWindow(HWND window, DWORD objectId, const GUID& iid, void** out);
// The children from `start` on, at most `count`: numbers (VT_I4) or objects (VT_DISPATCH, each held
// for the caller).
HRESULT AccessibleChildren(IAccessible* container, LONG start, LONG count, VARIANT* children, LONG* obtained);

namespace woleacc {

long LiveObjects();
long LiveStrings();

}  // namespace woleacc
