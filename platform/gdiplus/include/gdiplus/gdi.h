#pragma once
// GDI of the desktop stand-in: device contexts, bitmaps, brushes, pens, fonts and rectangular clip
// regions, drawn in software.
//
// Pixels: every bitmap is 32 bits per pixel, premultiplied B, G, R, A bytes in memory (cairo's
// ARGB32), which is also what a layered window takes. Bitmaps are stored top-down: the first row of a
// DIB section's bits is the top row, whatever the sign of the header's height. Handles never reuse a
// value, so a deleted object's handle stays invalid.

#include "win32/font.h"
#include "win32/geometry.h"
#include "win32/types.h"

#define CV_DECLARE_GDI_HANDLE(name) \
  struct name##__ {                 \
    int unused;                     \
  };                                \
  using name = name##__*
CV_DECLARE_GDI_HANDLE(HDC);
CV_DECLARE_GDI_HANDLE(HBITMAP);
CV_DECLARE_GDI_HANDLE(HBRUSH);
CV_DECLARE_GDI_HANDLE(HPEN);
CV_DECLARE_GDI_HANDLE(HFONT);
CV_DECLARE_GDI_HANDLE(HRGN);
CV_DECLARE_GDI_HANDLE(HPALETTE);
#undef CV_DECLARE_GDI_HANDLE
using HGDIOBJ = void*;

// ---- bitmaps ---------------------------------------------------------------------------------------
constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

// What GetObjectW reports of a bitmap.
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};

// Largest side of a bitmap (as on Windows, creation beyond the memory at hand fails; here at a fixed
// size), and the largest pixel count.
constexpr LONG kMaxBitmapSide = 16384;
constexpr long long kMaxBitmapPixels = 64LL * 1024 * 1024;

// ---- fonts ------------------------------------------------------------------------------------------
struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};

// ---- constants ------------------------------------------------------------------------------------
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

constexpr int PS_SOLID = 0;
constexpr int PS_NULL = 5;

constexpr UINT OBJ_PEN = 1;
constexpr UINT OBJ_BRUSH = 2;
constexpr UINT OBJ_FONT = 6;
constexpr UINT OBJ_BITMAP = 7;

constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int RGN_ERROR = 0;

constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;

constexpr UINT DT_TOP = 0x0;
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_EXPANDTABS = 0x40;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_CALCRECT = 0x400;
constexpr UINT DT_NOPREFIX = 0x800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

// ---- device contexts -------------------------------------------------------------------------------
// A memory DC starts with a 1 x 1 stock bitmap selected, the white brush, the black pen and the
// default GUI font. `reference` may be null (the screen).
HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC dc);
// A DC of the screen for measuring (null window: the whole screen). It has no pixels of its own:
// drawing on it does nothing. Release it with ReleaseDC.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// 32 bits per pixel, BI_RGB only; `bits` receives the top row's address. Transparent black at start.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
// Stock objects are never deleted (TRUE, nothing happens). An object selected into a DC cannot be
// deleted (FALSE).
BOOL DeleteObject(HGDIOBJ object);
int GetObjectW(HGDIOBJ object, int size, void* buffer);
HGDIOBJ GetStockObject(int index);

// Copies pixels exactly (SRCCOPY only). Both DCs' viewport origins apply; the destination's clip
// region limits the copy.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetViewportOrgEx(HDC dc, POINT* origin);

// Rectangular regions, in device coordinates (the viewport origin does not move them).
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
// Selects a copy of the region as the DC's clip; null removes the clip.
int SelectClipRgn(HDC dc, HRGN region);
// The clip box in logical coordinates (the whole bitmap without a clip).
int GetClipBox(HDC dc, RECT* rect);

HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH GetSysColorBrush(int index);
HPEN CreatePen(int style, int width, COLORREF colour);
HFONT CreateFontIndirectW(const LOGFONTW* font);

COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);

// Opaque fills (alpha 255), without anti-aliasing.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
// Filled with the DC's brush and outlined with its pen.
BOOL Polygon(HDC dc, const POINT* points, int count);

// Text in the DC's font and text colour, laid out as GDI+ text is (one layout path).
int DrawTextW(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, SIZE* size);
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);

int GetDeviceCaps(HDC dc, int index);
DWORD GetSysColor(int index);
