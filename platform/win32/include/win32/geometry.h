#pragma once
// The Windows geometry types (RECT, POINT, SIZE), the GDI colour value COLORREF and the rectangle
// helpers of the user interface library, as windows and drawing both use them.

#include "win32/types.h"

struct POINT {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPPOINT = POINT*;

// 0x00BBGGRR.
using COLORREF = DWORD;
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return r | (static_cast<DWORD>(g) << 8) | (static_cast<DWORD>(b) << 16); }
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>(c >> 8); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>(c >> 16); }

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* rect);
BOOL CopyRect(RECT* to, const RECT* from);
// TRUE when the rectangle has no area (right <= left or bottom <= top).
BOOL IsRectEmpty(const RECT* rect);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL InflateRect(RECT* rect, int dx, int dy);
// The common part; an empty rectangle and FALSE when there is none.
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
// The smallest rectangle holding both; an empty one is ignored.
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b);
// Left and top edges inside, right and bottom edges outside.
BOOL PtInRect(const RECT* rect, POINT point);
