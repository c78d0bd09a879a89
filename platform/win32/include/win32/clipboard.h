#pragma once
// Global memory blocks, the clipboard and the input-method results of the desktop stand-in. The
// clipboard is in-process: one owner at a time, text formats as blocks handed over to it.

#include "win32/types.h"
#include "win32/window.h"

using HGLOBAL = HANDLE;
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Null for a block the clipboard owns or that was freed.
HGLOBAL GlobalFree(HGLOBAL block);
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_UNICODETEXT = 13;
// One thread at a time has the clipboard open (ERROR_ACCESS_DENIED for another).
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// The clipboard takes the block over: it frees it when emptied. Needs the clipboard open.
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);

// Input-method results: wwin::InjectImeResult posts the composition messages; the text is read back
// from the window's input context.
constexpr LPARAM GCS_RESULTSTR = 0x0800;
HIMC ImmGetContext(HWND window);
BOOL ImmReleaseContext(HWND window, HIMC context);
// Bytes copied (or needed when `bytes` is 0); the text is not terminated.
LONG ImmGetCompositionStringW(HIMC context, DWORD index, LPVOID buffer, DWORD bytes);
