// Global memory blocks, the in-process clipboard and the input contexts that hold input-method results.

#include "win32/clipboard.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "desktop_internal.h"
#include "handles.h"

namespace {

using winternal::Fail;
using winternal::Guard;
using winternal::HandleKind;
using winternal::TheDesktop;

// Hands out memory blocks as handles and lets one thread at a time fill a clipboard shared by the
// whole process. A block goes from GlobalAlloc through GlobalLock, where the caller writes its
// bytes, to SetClipboardData, which stores the same handle and takes over freeing it. Reading or
// changing the formats needs OpenClipboard on the calling thread first. The input-method functions
// keep no state here and read the result text from the queue of the window's thread.
struct Block : winternal::HandleObject {
  std::vector<BYTE> bytes;
  long locks = 0;
  bool clipboard = false;  // handed over: the clipboard frees it
};

// Desktop lock held.
struct Clipboard {
  DWORD openBy = 0;  // thread, 0 when closed
  HWND owner = nullptr;
  std::map<UINT, HGLOBAL> formats;
};
Clipboard& Board() {
  // Allocated once and not deleted, so code that runs during static destruction can still use it.
  static auto* board = new Clipboard();
  return *board;
}

std::shared_ptr<Block> BlockOf(HGLOBAL block) { return winternal::FindAs<Block>(block, HandleKind::Global); }

bool OpenedHere() { return Board().openBy == GetCurrentThreadId(); }

void FreeFormats() {
  for (const auto& [format, block] : Board().formats) winternal::RemoveHandle(block, HandleKind::Global);
  Board().formats.clear();
}

}  // namespace

HGLOBAL GlobalAlloc(UINT, SIZE_T bytes) {
  auto block = std::make_shared<Block>();
  block->bytes.assign(bytes, 0);  // always zeroed: reads of a fresh block are defined
  return winternal::InsertHandle(HandleKind::Global, std::move(block));
}

HGLOBAL GlobalFree(HGLOBAL block) {
  const auto b = BlockOf(block);
  // A block handed to the clipboard is refused, since FreeFormats or a later SetClipboardData
  // removes it; failure gives the handle back, success null.
  if (!b || b->clipboard) return Fail(ERROR_INVALID_HANDLE, block);
  winternal::RemoveHandle(block, HandleKind::Global);
  return nullptr;
}

LPVOID GlobalLock(HGLOBAL block) {
  const auto b = BlockOf(block);
  if (!b) return Fail(ERROR_INVALID_HANDLE, LPVOID{nullptr});
  ++b->locks;
  // The vector is not resized after GlobalAlloc, so the pointer holds as long as the block lives.
  return b->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL block) {
  const auto b = BlockOf(block);
  if (!b) return Fail(ERROR_INVALID_HANDLE, FALSE);
  if (b->locks > 0) --b->locks;
  // TRUE means locks remain: from two locks the first call gives TRUE, the second FALSE.
  return b->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL block) {
  const auto b = BlockOf(block);
  return b ? b->bytes.size() : 0;
}

BOOL OpenClipboard(HWND owner) {
  Guard guard(TheDesktop().lock);
  Clipboard& c = Board();
  // The thread that has it open may open it again, which only replaces the owner; opens are not
  // counted, so one CloseClipboard ends them.
  if (c.openBy != 0 && !OpenedHere()) return Fail(ERROR_ACCESS_DENIED, FALSE);
  c.openBy = GetCurrentThreadId();
  c.owner = owner;
  return TRUE;
}

BOOL CloseClipboard() {
  Guard guard(TheDesktop().lock);
  if (!OpenedHere()) return Fail(ERROR_CLIPBOARD_NOT_OPEN, FALSE);
  Board().openBy = 0;
  return TRUE;
}

BOOL EmptyClipboard() {
  Guard guard(TheDesktop().lock);
  if (!OpenedHere()) return Fail(ERROR_CLIPBOARD_NOT_OPEN, FALSE);
  FreeFormats();
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  const auto b = BlockOf(data);
  Guard guard(TheDesktop().lock);
  if (!OpenedHere()) return Fail(ERROR_CLIPBOARD_NOT_OPEN, HANDLE{nullptr});
  if (!b) return Fail(ERROR_INVALID_HANDLE, HANDLE{nullptr});
  // Reached only after both checks, because operator[] would otherwise leave an empty entry for a
  // format that was never set.
  auto& slot = Board().formats[format];
  // Setting the same handle again must not remove the block that is about to be stored.
  if (slot != nullptr && slot != data) winternal::RemoveHandle(slot, HandleKind::Global);
  slot = data;
  b->clipboard = true;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  Guard guard(TheDesktop().lock);
  if (!OpenedHere()) return Fail(ERROR_CLIPBOARD_NOT_OPEN, HANDLE{nullptr});
  const auto it = Board().formats.find(format);
  // The handle stays the clipboard's, so the caller must not free it; a missing format gives null
  // without an error.
  return it == Board().formats.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  Guard guard(TheDesktop().lock);
  return Board().formats.count(format) != 0 ? TRUE : FALSE;
}

HIMC ImmGetContext(HWND window) {
  return IsWindow(window) ? reinterpret_cast<HIMC>(window) : nullptr;  // one context per window
}

BOOL ImmReleaseContext(HWND window, HIMC context) { return reinterpret_cast<HWND>(context) == window ? TRUE : FALSE; }

LONG ImmGetCompositionStringW(HIMC context, DWORD index, LPVOID buffer, DWORD bytes) {
  if (index != GCS_RESULTSTR) return 0;
  std::u16string text;
  {
    Guard guard(TheDesktop().lock);
    const winternal::Window* w = winternal::FindWindow(reinterpret_cast<HWND>(context));
    if (w == nullptr) return 0;
    text = winternal::QueueOf(w->thread).imeResult;
  }
  const DWORD needed = static_cast<DWORD>(text.size() * sizeof(char16_t));
  if (bytes == 0 || buffer == nullptr) return static_cast<LONG>(needed);
  // Rounded down to whole UTF-16 units: with 6 bytes needed and room for 5, 4 are copied. No
  // terminator is added.
  const DWORD copied = std::min(needed, bytes) & ~1u;
  std::memcpy(buffer, text.data(), copied);
  return static_cast<LONG>(copied);
}

namespace winternal {

long LiveGlobalBlocks() {
  Guard guard(TheDesktop().lock);
  // Blocks on the clipboard are not the program's to free: three live blocks with one format set
  // count as two.
  return LiveHandles(HandleKind::Global) - static_cast<long>(Board().formats.size());
}

void ResetClipboard() {
  {
    Guard guard(TheDesktop().lock);
    Board() = Clipboard();
  }
  DropHandles(HandleKind::Global);
  DropHandles(HandleKind::Cursor);
}

}  // namespace winternal
