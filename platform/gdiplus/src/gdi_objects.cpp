// GDI objects: the handle table, device contexts, bitmaps, brushes, pens, fonts and regions.

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "gdi_internal.h"
#include "win32/window.h"

namespace gdiint {
namespace {

constexpr UINT_PTR kFirstGdiHandle = 0x40000000;
constexpr UINT_PTR kGdiHandleStep = 4;
constexpr LONG kDefaultFontHeight = -11;  // "MS Shell Dlg 2", 8 points at 96 DPI

struct Table {
  std::recursive_mutex lock;
  // Values only count up: 0x40000000, then 0x40000004, and so on. A stale handle therefore finds
  // nothing instead of a newer object.
  UINT_PTR next = kFirstGdiHandle;
  std::map<UINT_PTR, std::shared_ptr<GdiObject>> objects;
  std::map<int, void*> stock;       // GetStockObject index -> handle
  std::map<int, void*> sysBrushes;  // GetSysColorBrush index -> handle
};

Table& TheTable() {
  // Allocated once and never freed, so code that runs during program exit can still use the table
  // and its lock.
  static Table* table = new Table();
  return *table;
}

// Stores the object without asking Created. Stock objects come straight here, while counted
// objects go through Add.
void* Insert(std::shared_ptr<GdiObject> object) {
  Table& t = TheTable();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  const UINT_PTR value = t.next;
  t.next += kGdiHandleStep;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<void*>(value);
}

LOGFONTW DefaultLogFont() {
  LOGFONTW f{};
  f.lfHeight = kDefaultFontHeight;
  f.lfWeight = FW_NORMAL;
  const std::u16string face = u"MS Shell Dlg 2";
  // The struct was zeroed above, so the characters after the copied name already terminate it.
  std::copy(face.begin(), face.end(), f.lfFaceName);
  return f;
}

// Builds a new object on each call. StockHandle is what makes it shared, by remembering the first
// handle for each index.
void* MakeStock(int index) {
  std::shared_ptr<GdiObject> object;
  switch (index) {
    case WHITE_BRUSH: object = std::make_shared<BrushObject>(RGB(255, 255, 255), false); break;
    case LTGRAY_BRUSH: object = std::make_shared<BrushObject>(RGB(192, 192, 192), false); break;
    case GRAY_BRUSH: object = std::make_shared<BrushObject>(RGB(128, 128, 128), false); break;
    case DKGRAY_BRUSH: object = std::make_shared<BrushObject>(RGB(64, 64, 64), false); break;
    case BLACK_BRUSH: object = std::make_shared<BrushObject>(RGB(0, 0, 0), false); break;
    case NULL_BRUSH: object = std::make_shared<BrushObject>(0, true); break;
    case WHITE_PEN: object = std::make_shared<PenObject>(RGB(255, 255, 255), 1, false); break;
    case BLACK_PEN: object = std::make_shared<PenObject>(RGB(0, 0, 0), 1, false); break;
    case NULL_PEN: object = std::make_shared<PenObject>(0, 0, true); break;
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT: object = std::make_shared<FontObject>(DefaultLogFont()); break;
    case kStockBitmap: object = std::make_shared<BitmapObject>(nullptr, false); break;
    default: return nullptr;
  }
  // The flag makes Remove refuse the object. Its kind stays Count, since Created was not told
  // about it and Destroyed must not be either.
  object->stock = true;
  return Insert(std::move(object));
}

}  // namespace

void* StockHandle(int index) {
  Table& t = TheTable();
  // Held over both the lookup and the creation, so two threads cannot build the same stock object
  // twice. Insert locks again inside, which is why the mutex is recursive.
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  auto it = t.stock.find(index);
  if (it != t.stock.end()) return it->second;
  void* handle = MakeStock(index);
  // An unknown index is not remembered and gives null on each call.
  if (handle != nullptr) t.stock.emplace(index, handle);
  return handle;
}

void* SysColorBrush(int index) {
  Table& t = TheTable();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  auto it = t.sysBrushes.find(index);
  if (it != t.sysBrushes.end()) return it->second;
  // The colour is read when the index is first asked for. Later calls return the same handle, so
  // the brush is marked as stock to survive a caller's DeleteObject.
  auto brush = std::make_shared<BrushObject>(GetSysColor(index), false);
  brush->stock = true;
  void* handle = Insert(std::move(brush));
  t.sysBrushes.emplace(index, handle);
  return handle;
}

std::shared_ptr<GdiObject> Find(const void* handle) {
  Table& t = TheTable();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<UINT_PTR>(handle));
  // The returned copy shares ownership, so the object stays alive for the caller even if another
  // thread removes the handle meanwhile.
  return it == t.objects.end() ? nullptr : it->second;
}

void* Add(wgdi::Kind kind, std::shared_ptr<GdiObject> object) {
  // When Created refuses, no handle is made and the object is released with the argument. Callers
  // such as NewDc pass the null on.
  if (!Created(kind)) return nullptr;
  object->kind = kind;
  return Insert(std::move(object));
}

bool Remove(const void* handle) {
  std::shared_ptr<GdiObject> gone;  // released after the lock
  Table& t = TheTable();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<UINT_PTR>(handle));
  // Refusing stock objects here also keeps the counts balanced: Destroyed below is reached just
  // for objects that went through Add.
  if (it == t.objects.end() || it->second->stock) return false;
  gone = std::move(it->second);
  t.objects.erase(it);
  Destroyed(gone->kind);
  return true;
}

std::recursive_mutex& GdiLock() { return TheTable().lock; }

void DropGdiObjects() {
  // Declared before the guard, so it is destroyed after the unlock and the objects' destructors
  // run without the lock held.
  std::map<UINT_PTR, std::shared_ptr<GdiObject>> gone;
  Table& t = TheTable();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  for (auto it = t.objects.begin(); it != t.objects.end();) {
    // Stock objects must stay, because the stock and sysBrushes maps still hold their handles and
    // would otherwise hand out dead ones.
    if (it->second->stock) {
      ++it;
    } else {
      // The iterator moves on before the node is extracted. Moving it afterwards would step from a
      // node that no longer belongs to the map.
      gone.insert(t.objects.extract(it++));
    }
  }
}

std::shared_ptr<SurfaceHolder> BitmapSurface(HBITMAP bitmap) {
  auto object = FindAs<BitmapObject>(bitmap);
  // Null covers two cases: the handle is not a bitmap, or it is the stock bitmap, which has no
  // pixels.
  return object == nullptr ? nullptr : object->surface;
}

HBITMAP NewBitmapHandle(std::shared_ptr<SurfaceHolder> surface) {
  // Passing true marks the bitmap as a DIB, so GetObjectW will report the address of its pixels.
  return static_cast<HBITMAP>(Add(wgdi::Kind::Bitmap, std::make_shared<BitmapObject>(std::move(surface), true)));
}

bool GetDcTarget(HDC dc, DcTarget* target) {
  // One lock over all the reads gives a consistent snapshot. The caller gets copies, so later
  // changes to the DC do not reach a target already filled in.
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  auto object = FindAs<DcObject>(dc);
  if (object == nullptr) return false;
  // May be null although the call succeeds: a DC that still holds the stock bitmap is valid but
  // has nothing to draw on.
  target->surface = BitmapSurface(object->bitmap);
  target->origin = object->origin;
  target->hasClip = object->hasClip;
  target->clip = object->clip;
  return true;
}

}  // namespace gdiint

using namespace gdiint;

namespace {

HDC NewDc(bool screen) {
  auto dc = std::make_shared<DcObject>();
  dc->screen = screen;
  // A new DC starts with stock handles in all four slots, so deleting it leaves nothing selected
  // that would need freeing.
  dc->bitmap = static_cast<HBITMAP>(StockHandle(kStockBitmap));
  dc->brush = static_cast<HBRUSH>(StockHandle(WHITE_BRUSH));
  dc->pen = static_cast<HPEN>(StockHandle(BLACK_PEN));
  dc->font = static_cast<HFONT>(StockHandle(DEFAULT_GUI_FONT));
  return static_cast<HDC>(Add(wgdi::Kind::Dc, std::move(dc)));
}

// Swaps `slot` for `object` and answers the previous handle.
template <typename H>
HGDIOBJ Swap(H* slot, HGDIOBJ object) {
  // The old handle is returned so that the caller can select it back later. Nothing is deleted
  // here.
  HGDIOBJ previous = *slot;
  *slot = static_cast<H>(object);
  return previous;
}

}  // namespace

HDC CreateCompatibleDC(HDC reference) {
  // A null reference is accepted, but a handle that is not a DC is an error. The reference is only
  // checked and none of its settings are copied.
  if (reference != nullptr && FindAs<DcObject>(reference) == nullptr) return nullptr;
  return NewDc(false);
}

BOOL DeleteDC(HDC dc) {
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  auto object = FindAs<DcObject>(dc);
  if (object == nullptr) return FALSE;
  // The bitmap outlives the DC. Without this reset it would point at a destroyed DcObject, and
  // DeleteObject would go on refusing it.
  if (auto bitmap = FindAs<BitmapObject>(object->bitmap)) bitmap->selectedIn = nullptr;
  return Remove(dc) ? TRUE : FALSE;
}

HDC GetDC(HWND) { return NewDc(true); }

int ReleaseDC(HWND, HDC dc) {
  auto object = FindAs<DcObject>(dc);
  // Accepts just the DCs made by GetDC. No bitmap has to be detached as in DeleteDC, because
  // SelectObject refuses bitmaps for screen DCs.
  if (object == nullptr || !object->screen) return 0;
  return Remove(dc) ? 1 : 0;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  if (FindAs<DcObject>(dc) == nullptr) return nullptr;
  // A zero size yields the shared stock bitmap instead of a failure. Passing it to DeleteObject
  // later succeeds and does nothing.
  if (width == 0 || height == 0) return static_cast<HBITMAP>(StockHandle(kStockBitmap));
  auto surface = NewSurface(width, height);
  if (surface == nullptr) return nullptr;
  return static_cast<HBITMAP>(Add(wgdi::Kind::Bitmap, std::make_shared<BitmapObject>(std::move(surface), false)));
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  // Cleared first, so that the caller sees null after any of the failures below.
  if (bits != nullptr) *bits = nullptr;
  if (info == nullptr || usage != DIB_RGB_COLORS || section != nullptr) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // Longer headers are accepted because they begin with the same fields. Only uncompressed 32-bit
  // pixels in one plane match the surface.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 32 || h.biCompression != BI_RGB || h.biPlanes != 1)
    return nullptr;
  // The lowest LONG has no positive counterpart, so negating it below would overflow.
  if (h.biHeight == std::numeric_limits<LONG>::min()) return nullptr;
  // Only the magnitude of the height sizes the surface: -200 and 200 both give 200 rows.
  auto surface = NewSurface(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight);
  if (surface == nullptr) return nullptr;
  // Fetched before the move, which leaves surface null. The address stays valid while the bitmap
  // object keeps the surface alive.
  void* data = cairo_image_surface_get_data(surface->surface);
  HBITMAP handle = NewBitmapHandle(std::move(surface));
  // If no handle was made, the surface is already gone and its address must not be handed out.
  if (handle != nullptr && bits != nullptr) *bits = data;
  return handle;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  auto target = FindAs<DcObject>(dc);
  auto selected = Find(object);
  if (target == nullptr || selected == nullptr) return nullptr;
  if (auto region = std::dynamic_pointer_cast<RegionObject>(selected)) {
    // A region is copied as the clip, not selected, so the result is the region code from
    // SelectClipRgn, not a previous handle. The nested call locks again, which the recursive mutex
    // allows.
    return reinterpret_cast<HGDIOBJ>(static_cast<LONG_PTR>(SelectClipRgn(dc, static_cast<HRGN>(object))));
  }
  if (auto bitmap = std::dynamic_pointer_cast<BitmapObject>(selected)) {
    if (target->screen) return nullptr;
    // A bitmap can be in one DC at a time. The stock bitmap is exempt, because all new DCs share
    // it.
    if (bitmap->selectedIn != nullptr && bitmap->selectedIn != target.get() && !bitmap->stock) return nullptr;
    // Clearing the old owner must come before setting the new one. When the same bitmap is
    // selected again, the reverse order would erase the owner just set.
    if (auto old = FindAs<BitmapObject>(target->bitmap)) old->selectedIn = nullptr;
    if (!bitmap->stock) bitmap->selectedIn = target.get();
    return Swap(&target->bitmap, object);
  }
  if (std::dynamic_pointer_cast<BrushObject>(selected)) return Swap(&target->brush, object);
  if (std::dynamic_pointer_cast<PenObject>(selected)) return Swap(&target->pen, object);
  if (std::dynamic_pointer_cast<FontObject>(selected)) return Swap(&target->font, object);
  return nullptr;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  auto target = FindAs<DcObject>(dc);
  if (target == nullptr) return nullptr;
  switch (type) {
    case OBJ_BITMAP: return target->bitmap;
    case OBJ_BRUSH: return target->brush;
    case OBJ_PEN: return target->pen;
    case OBJ_FONT: return target->font;
    default: return nullptr;
  }
}

BOOL DeleteObject(HGDIOBJ object) {
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  auto found = Find(object);
  // DCs are turned away here because DeleteDC must first detach their bitmap.
  if (found == nullptr || std::dynamic_pointer_cast<DcObject>(found)) return FALSE;
  // Reported as success without deleting, before Remove could turn the stock object down.
  if (found->stock) return TRUE;
  // A bitmap still selected into a DC stays. Brushes, pens and fonts are not tracked this way and
  // are removed even while a DC names them.
  if (auto bitmap = std::dynamic_pointer_cast<BitmapObject>(found); bitmap && bitmap->selectedIn != nullptr) return FALSE;
  return Remove(object) ? TRUE : FALSE;
}

int GetObjectW(HGDIOBJ object, int size, void* buffer) {
  auto found = Find(object);
  if (auto bitmap = std::dynamic_pointer_cast<BitmapObject>(found)) {
    // A null buffer asks for the size needed; a buffer that is too small gets nothing and the
    // result is 0.
    if (buffer == nullptr) return sizeof(::BITMAP);
    if (size < static_cast<int>(sizeof(::BITMAP))) return 0;
    ::BITMAP info{0, 1, 1, 4, 1, 32, nullptr};
    // Without a surface the defaults stand: 1 x 1 at 32 bits, which is 4 bytes per row.
    if (bitmap->surface != nullptr) {
      info.bmWidth = bitmap->surface->width;
      info.bmHeight = bitmap->surface->height;
      info.bmWidthBytes = bitmap->surface->Stride();
      // The pixel address is given for DIBs only; for other bitmaps bmBits stays null.
      if (bitmap->dib) info.bmBits = cairo_image_surface_get_data(bitmap->surface->surface);
    }
    std::memcpy(buffer, &info, sizeof info);
    return sizeof info;
  }
  if (auto font = std::dynamic_pointer_cast<FontObject>(found)) {
    if (buffer == nullptr) return sizeof(LOGFONTW);
    if (size < static_cast<int>(sizeof(LOGFONTW))) return 0;
    std::memcpy(buffer, &font->logFont, sizeof(LOGFONTW));
    return sizeof(LOGFONTW);
  }
  return 0;
}

HGDIOBJ GetStockObject(int index) { return StockHandle(index); }

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  auto target = FindAs<DcObject>(dc);
  if (target == nullptr) return FALSE;
  if (previous != nullptr) *previous = target->origin;
  target->origin = POINT{x, y};
  return TRUE;
}

BOOL GetViewportOrgEx(HDC dc, POINT* origin) {
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  auto target = FindAs<DcObject>(dc);
  if (target == nullptr || origin == nullptr) return FALSE;
  *origin = target->origin;
  return TRUE;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  // Puts the corners in order: (10, 20, 5, 2) becomes (5, 2, 10, 20).
  RECT r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  return static_cast<HRGN>(Add(wgdi::Kind::Region, std::make_shared<RegionObject>(r)));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  return rect == nullptr ? nullptr : CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

int SelectClipRgn(HDC dc, HRGN region) {
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  auto target = FindAs<DcObject>(dc);
  if (target == nullptr) return RGN_ERROR;
  if (region == nullptr) {
    target->hasClip = false;
    return SIMPLEREGION;
  }
  auto r = FindAs<RegionObject>(region);
  if (r == nullptr) return RGN_ERROR;
  target->hasClip = true;
  // The rectangle is copied, so the region may be deleted afterwards without changing the clip.
  target->clip = r->rect;
  return IsRectEmpty(&r->rect) ? NULLREGION : SIMPLEREGION;
}

int GetClipBox(HDC dc, RECT* rect) {
  DcTarget t;
  if (rect == nullptr || !GetDcTarget(dc, &t)) return RGN_ERROR;
  // A DC without pixels counts as 1 x 1.
  RECT box{0, 0, t.surface ? t.surface->width : 1, t.surface ? t.surface->height : 1};
  if (t.hasClip) IntersectRect(&box, &box, &t.clip);
  // Turns device pixels into the DC's coordinates. With a 100 x 50 bitmap and the origin at (10,
  // 5), the box is (-10, -5, 90, 45).
  OffsetRect(&box, -t.origin.x, -t.origin.y);
  *rect = box;
  return IsRectEmpty(&box) ? NULLREGION : SIMPLEREGION;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  return static_cast<HBRUSH>(Add(wgdi::Kind::Brush, std::make_shared<BrushObject>(colour & 0xFFFFFF, false)));
}

HBRUSH GetSysColorBrush(int index) { return static_cast<HBRUSH>(SysColorBrush(index)); }

HPEN CreatePen(int style, int width, COLORREF colour) {
  // The mask keeps the three colour bytes, and a width of 0 or less becomes 1.
  return static_cast<HPEN>(
      Add(wgdi::Kind::Pen, std::make_shared<PenObject>(colour & 0xFFFFFF, std::max(width, 1), style == PS_NULL)));
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (font == nullptr) return nullptr;
  return static_cast<HFONT>(Add(wgdi::Kind::Font, std::make_shared<FontObject>(*font)));
}

namespace {
template <typename T, typename F>
T WithDc(HDC dc, T failed, F&& f) {
  // Runs f under the lock, so a setter's exchange of old and new value is one step for other
  // threads. A handle that is not a DC gives the caller's failure value.
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  auto target = FindAs<DcObject>(dc);
  return target == nullptr ? failed : f(*target);
}
}  // namespace

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  return WithDc(dc, CLR_INVALID, [&](DcObject& d) { return std::exchange(d.textColour, colour); });
}
COLORREF GetTextColor(HDC dc) {
  return WithDc(dc, CLR_INVALID, [](DcObject& d) { return d.textColour; });
}
int SetBkMode(HDC dc, int mode) {
  return WithDc(dc, 0, [&](DcObject& d) { return std::exchange(d.bkMode, mode); });
}
int GetBkMode(HDC dc) {
  return WithDc(dc, 0, [](DcObject& d) { return d.bkMode; });
}
COLORREF SetBkColor(HDC dc, COLORREF colour) {
  return WithDc(dc, CLR_INVALID, [&](DcObject& d) { return std::exchange(d.bkColour, colour); });
}

int GetDeviceCaps(HDC dc, int index) {
  // Checks only that the handle is a DC; a memory DC reports the same screen values as one from
  // GetDC.
  if (FindAs<DcObject>(dc) == nullptr) return 0;
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return wgdi::Dpi();
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case HORZRES: return width;
    case VERTRES: return height;
    default: return 0;
  }
}

DWORD GetSysColor(int index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    default: return RGB(0, 0, 0);  // the text colours
  }
}
