// The GDI wrappers: permanent wrappers by handle, temporary ones per thread.

#include <map>
#include <memory>
#include <mutex>

#include "mfc/afxwin.h"

namespace {

// GDI objects and DCs share this one map, keyed by raw handle, so a lookup has to check with
// dynamic_cast which of the two it got.
struct Permanent {
  std::mutex lock;
  std::map<const void*, CObject*> wrappers;
};

Permanent& Wrappers() {
  // Allocated once and never freed, so wrappers destroyed during static destruction can still
  // unregister.
  static Permanent* p = new Permanent();
  return *p;
}

void Register(const void* handle, CObject* wrapper) {
  std::lock_guard<std::mutex> guard(Wrappers().lock);
  Wrappers().wrappers[handle] = wrapper;
}

void Unregister(const void* handle) {
  std::lock_guard<std::mutex> guard(Wrappers().lock);
  Wrappers().wrappers.erase(handle);
}

// The lock covers the map only. The wrapper returned belongs to its creator, who must keep it
// alive while others use it.
CObject* Lookup(const void* handle) {
  std::lock_guard<std::mutex> guard(Wrappers().lock);
  auto it = Wrappers().wrappers.find(handle);
  return it == Wrappers().wrappers.end() ? nullptr : it->second;
}

// Temporary wrappers hold handles they do not own: they detach before they go.
struct TempMap {
  std::map<const void*, std::unique_ptr<CGdiObject>> objects;
  std::map<const void*, std::unique_ptr<CDC>> dcs;
  ~TempMap() { Clear(); }
  // The handles go to null before the maps are emptied. Otherwise ~CGdiObject would delete an
  // object someone else owns, and ~CDC would unregister a handle that may have a permanent wrapper
  // by then.
  void Clear() {
    for (auto& [h, o] : objects) o->m_hObject = nullptr;
    for (auto& [h, d] : dcs) d->m_hDC = nullptr;
    objects.clear();
    dcs.clear();
  }
};

// Each thread has its own maps, so they need no lock, and they are cleared when the thread ends.
thread_local TempMap temporaries;

// A temporary wrapper of the handle's own kind.
std::unique_ptr<CGdiObject> WrapperFor(HGDIOBJ object) {
  ::BITMAP bitmap;
  LOGFONTW font;
  if (GetObjectW(object, sizeof bitmap, &bitmap) == sizeof bitmap) return std::make_unique<CBitmap>();
  if (GetObjectW(object, sizeof font, &font) == sizeof font) return std::make_unique<CFont>();
  return std::make_unique<CGdiObject>();
}

}  // namespace

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)

CGdiObject::~CGdiObject() { DeleteObject(); }

// A creation call that failed hands in null, so the Create methods return FALSE through this
// check. A wrapper that already holds a handle refuses another until it is detached or deleted.
BOOL CGdiObject::Attach(HGDIOBJ object) {
  if (object == nullptr || m_hObject != nullptr) return FALSE;
  m_hObject = object;
  Register(object, this);
  return TRUE;
}

// Gives up the handle without deleting it: the caller answers for it from here on.
HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ object = m_hObject;
  if (object != nullptr) Unregister(object);
  m_hObject = nullptr;
  return object;
}

BOOL CGdiObject::DeleteObject() {
  if (m_hObject == nullptr) return FALSE;
  // Detach runs first, as the argument, so the handle has left the map before Windows frees it and
  // can hand out the same value again.
  return ::DeleteObject(Detach());
}

// A permanent wrapper wins. Otherwise the thread's temporary one is made on first use and returned
// again for the same handle. That pointer holds only until DeleteTempMap or the thread's end.
CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) {
  if (object == nullptr) return nullptr;
  if (auto* permanent = dynamic_cast<CGdiObject*>(Lookup(object))) return permanent;
  auto& slot = temporaries.objects[object];
  if (slot == nullptr) {
    slot = WrapperFor(object);
    slot->m_hObject = object;
  }
  return slot.get();
}

void CGdiObject::DeleteTempMap() { temporaries.Clear(); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return Attach(::CreateCompatibleBitmap(dc != nullptr ? dc->m_hDC : nullptr, width, height));
}

int CBitmap::GetBitmap(::BITMAP* info) const { return GetObjectW(m_hObject, sizeof(::BITMAP), info); }

BOOL CFont::CreateFontIndirect(const LOGFONTW* font) { return Attach(::CreateFontIndirectW(font)); }

int CFont::GetLogFont(LOGFONTW* font) const { return GetObjectW(m_hObject, sizeof(LOGFONTW), font); }

BOOL CBrush::CreateSolidBrush(COLORREF colour) { return Attach(::CreateSolidBrush(colour)); }

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
  return Attach(::CreateRectRgn(left, top, right, bottom));
}

BOOL CRgn::CreateRectRgnIndirect(const RECT* rect) { return Attach(::CreateRectRgnIndirect(rect)); }

// owned_ decides: a DC made by CreateCompatibleDC is deleted, while one taken in through Attach is
// just dropped from the map and stays open.
CDC::~CDC() {
  if (owned_) DeleteDC();
  else Detach();
}

BOOL CDC::CreateCompatibleDC(CDC* reference) {
  if (!Attach(::CreateCompatibleDC(reference != nullptr ? reference->m_hDC : nullptr))) return FALSE;
  owned_ = true;
  return TRUE;
}

BOOL CDC::DeleteDC() {
  if (m_hDC == nullptr) return FALSE;
  owned_ = false;
  return ::DeleteDC(Detach());
}

BOOL CDC::Attach(HDC dc) {
  if (dc == nullptr || m_hDC != nullptr) return FALSE;
  m_hDC = dc;
  Register(dc, this);
  return TRUE;
}

HDC CDC::Detach() {
  HDC dc = m_hDC;
  if (dc != nullptr) Unregister(dc);
  m_hDC = nullptr;
  owned_ = false;
  return dc;
}

CDC* CDC::FromHandle(HDC dc) {
  if (dc == nullptr) return nullptr;
  if (auto* permanent = dynamic_cast<CDC*>(Lookup(dc))) return permanent;
  auto& slot = temporaries.dcs[dc];
  if (slot == nullptr) {
    slot = std::make_unique<CDC>();
    slot->m_hDC = dc;
  }
  return slot.get();
}

HGDIOBJ CDC::SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
// Returns a wrapper for the object that was selected before, so the caller can pass it back to
// restore the DC. A null argument selects nothing and returns null.
CGdiObject* CDC::SelectObject(CGdiObject* object) {
  return object == nullptr ? nullptr : CGdiObject::FromHandle(SelectObject(object->m_hObject));
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  // The inner cast picks the CGdiObject overload. Without it the call would choose this overload
  // again and recurse without end.
  return static_cast<CBitmap*>(SelectObject(static_cast<CGdiObject*>(bitmap)));
}
CFont* CDC::SelectObject(CFont* font) { return static_cast<CFont*>(SelectObject(static_cast<CGdiObject*>(font))); }
CBrush* CDC::SelectObject(CBrush* brush) {
  return static_cast<CBrush*>(SelectObject(static_cast<CGdiObject*>(brush)));
}
// A null region removes the clipping. Windows works on a copy, so the caller may delete the region
// afterwards.
int CDC::SelectClipRgn(CRgn* region) {
  return ::SelectClipRgn(m_hDC, region != nullptr ? static_cast<HRGN>(region->m_hObject) : nullptr);
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY, DWORD rop) {
  return ::BitBlt(m_hDC, x, y, width, height, source != nullptr ? source->m_hDC : nullptr, sourceX, sourceY, rop);
}

POINT CDC::SetViewportOrg(int x, int y) {
  POINT previous{0, 0};
  SetViewportOrgEx(m_hDC, x, y, &previous);
  return previous;
}

POINT CDC::GetViewportOrg() const {
  POINT origin{0, 0};
  GetViewportOrgEx(m_hDC, &origin);
  return origin;
}

void CDC::FillRect(const RECT* rect, CBrush* brush) {
  ::FillRect(m_hDC, rect, brush != nullptr ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
}

void CDC::FillSolidRect(const RECT* rect, COLORREF colour) {
  CBrush brush(colour);
  FillRect(rect, &brush);
}

void CDC::FrameRect(const RECT* rect, CBrush* brush) {
  ::FrameRect(m_hDC, rect, brush != nullptr ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
}

BOOL CDC::Polygon(const POINT* points, int count) { return ::Polygon(m_hDC, points, count); }

int CDC::DrawText(const std::u16string& text, RECT* rect, UINT format) {
  // The length is passed along, so DrawTextW does not search for a terminator. With DT_CALCRECT in
  // format nothing is drawn and rect is changed to the size the text needs.
  return ::DrawTextW(m_hDC, text.c_str(), static_cast<int>(text.size()), rect, format);
}

SIZE CDC::GetTextExtent(const std::u16string& text) const {
  SIZE size{0, 0};
  GetTextExtentPoint32W(m_hDC, text.c_str(), static_cast<int>(text.size()), &size);
  return size;
}

BOOL CDC::GetTextMetrics(TEXTMETRICW* metrics) const { return GetTextMetricsW(m_hDC, metrics); }
COLORREF CDC::SetTextColor(COLORREF colour) { return ::SetTextColor(m_hDC, colour); }
int CDC::SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
int CDC::GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
