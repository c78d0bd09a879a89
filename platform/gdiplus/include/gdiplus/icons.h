#pragma once
// Icons of the drawing layer: ".ico" files and the program's icon resources through LoadImageW, and
// DrawIconEx. An ".ico" file is read whole (at most kMaxIconFileBytes) and each entry is checked
// against the file's bounds before it is read; entries may be PNG pictures or 32-bit DIBs (with or
// without the AND mask; a DIB whose alpha is all zero takes its transparency from the mask), at
// most wicon::kMaxIconSide a side; other entries are skipped. The sizes come from the pictures, not
// from the directory.

#include "gdiplus/gdi.h"
#include "win32/icon.h"

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_SHARED = 0x8000;
constexpr std::size_t kMaxIconFileBytes = 1024 * 1024;

// IMAGE_ICON only. From a file (LR_LOADFROMFILE, `name` a path): with no size asked for (0 x 0 without
// LR_DEFAULTSIZE) the first entry at its own size; otherwise the entry nearest the size asked for (a
// zero side: the other side, or the system icon size with LR_DEFAULTSIZE), preferring one at least as
// large, scaled to it. From a resource (MAKEINTRESOURCEW of its id): that icon, scaled the same way;
// with LR_SHARED the shared icon of LoadIconW. Null with ERROR_FILE_NOT_FOUND (no such file or
// resource), ERROR_INVALID_DATA (no usable entry) or ERROR_INVALID_PARAMETER.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags);

constexpr UINT DI_MASK = 0x1;
constexpr UINT DI_IMAGE = 0x2;
constexpr UINT DI_NORMAL = 0x3;
constexpr UINT DI_DEFAULTSIZE = 0x8;
// Draws the icon over what the DC holds (its origin and clip apply), at `width` x `height` (0: the
// icon's own size, or the system icon size with DI_DEFAULTSIZE).
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flickerFreeBrush,
                UINT flags);
