/*
 * Defines the objects that GDI handles stand for and the calls that turn a handle into one. Add
 * stores an object and returns its handle, Find and FindAs give shared ownership of it, and Remove
 * takes it out of the table again. A DcObject keeps handles, not pointers, for what is selected
 * into it, so a selected object has to be looked up again before use.
 */
#pragma once
// The GDI object kinds behind the handles.

#include <limits>
#include <memory>
#include <mutex>

#include "internal.h"


namespace gdiint {

constexpr int kStockBitmap = 1000;  // the 1 x 1 bitmap of a new memory DC

struct GdiObject {
  wgdi::Kind kind = wgdi::Kind::Count;
  bool stock = false;
  virtual ~GdiObject() = default;
};

struct DcObject;

struct BitmapObject : GdiObject {
  BitmapObject(std::shared_ptr<SurfaceHolder> s, bool isDib) : surface(std::move(s)), dib(isDib) {}
  std::shared_ptr<SurfaceHolder> surface;  // null for the stock bitmap
  bool dib;
  // A raw pointer, so it must be cleared before that DC goes away.
  DcObject* selectedIn = nullptr;
};

struct BrushObject : GdiObject {
  BrushObject(COLORREF c, bool none) : colour(c), hollow(none) {}
  COLORREF colour;
  bool hollow;
};

struct PenObject : GdiObject {
  PenObject(COLORREF c, int w, bool none) : colour(c), width(w), hollow(none) {}
  COLORREF colour;
  int width;
  bool hollow;
};

struct FontObject : GdiObject {
  explicit FontObject(const LOGFONTW& f) : logFont(f) {}
  LOGFONTW logFont;
};

struct RegionObject : GdiObject {
  explicit RegionObject(const RECT& r) : rect(r) {}
  RECT rect;
};

struct DcObject : GdiObject {
  bool screen = false;
  HBITMAP bitmap = nullptr;
  HBRUSH brush = nullptr;
  HPEN pen = nullptr;
  HFONT font = nullptr;
  COLORREF textColour = 0;
  COLORREF bkColour = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  POINT origin{0, 0};
  bool hasClip = false;
  RECT clip{0, 0, 0, 0};
};

std::shared_ptr<GdiObject> Find(const void* handle);
template <typename T>
std::shared_ptr<T> FindAs(const void* handle) {
  // Null means an unknown handle or an object of another kind.
  return std::dynamic_pointer_cast<T>(Find(handle));
}
void* Add(wgdi::Kind kind, std::shared_ptr<GdiObject> object);
bool Remove(const void* handle);
void* StockHandle(int index);
std::recursive_mutex& GdiLock();

// The font a LOGFONT describes, in pixels.
FontSpec FontOf(const LOGFONTW& font);

}  // namespace gdiint
