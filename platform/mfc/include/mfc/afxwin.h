#pragma once
// The MFC wrappers of GDI objects and device contexts used by the panel: `CGdiObject`, `CBitmap`,
// `CFont`, `CBrush`, `CRgn` and `CDC`. A wrapper that created or attached a handle deletes it when it
// is destroyed. `FromHandle` answers the wrapper that holds a handle or, for a handle no wrapper
// holds, a temporary wrapper of the calling thread that lives until `DeleteTempMap` (or thread exit)
// and never deletes the handle.

#include <string>

#include "gdiplus/gdi.h"
#include "mfc/afx.h"

class CGdiObject : public CObject {
  DECLARE_DYNAMIC(CGdiObject)
 public:
  CGdiObject() = default;
  ~CGdiObject() override;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  HGDIOBJ m_hObject = nullptr;
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  BOOL Attach(HGDIOBJ object);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  static CGdiObject* FromHandle(HGDIOBJ object);
  // Ends the calling thread's temporary wrappers.
  static void DeleteTempMap();
};

class CBitmap : public CGdiObject {
  DECLARE_DYNAMIC(CBitmap)
 public:
  BOOL CreateCompatibleBitmap(class CDC* dc, int width, int height);
  int GetBitmap(::BITMAP* info) const;
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};

class CFont : public CGdiObject {
  DECLARE_DYNAMIC(CFont)
 public:
  BOOL CreateFontIndirect(const LOGFONTW* font);
  int GetLogFont(LOGFONTW* font) const;
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }
};

class CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)
 public:
  CBrush() = default;
  explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
  BOOL CreateSolidBrush(COLORREF colour);
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

class CRgn : public CGdiObject {
  DECLARE_DYNAMIC(CRgn)
 public:
  BOOL CreateRectRgn(int left, int top, int right, int bottom);
  BOOL CreateRectRgnIndirect(const RECT* rect);
  operator HRGN() const { return static_cast<HRGN>(m_hObject); }
};

class CDC : public CObject {
  DECLARE_DYNAMIC(CDC)
 public:
  CDC() = default;
  ~CDC() override;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC m_hDC = nullptr;
  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }
  BOOL CreateCompatibleDC(CDC* reference);
  BOOL DeleteDC();
  BOOL Attach(HDC dc);
  HDC Detach();
  static CDC* FromHandle(HDC dc);

  CGdiObject* SelectObject(CGdiObject* object);
  CBitmap* SelectObject(CBitmap* bitmap);
  CFont* SelectObject(CFont* font);
  CBrush* SelectObject(CBrush* brush);
  HGDIOBJ SelectObject(HGDIOBJ object);
  int SelectClipRgn(CRgn* region);

  BOOL BitBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY, DWORD rop);
  POINT SetViewportOrg(int x, int y);
  POINT SetViewportOrg(POINT origin) { return SetViewportOrg(origin.x, origin.y); }
  POINT GetViewportOrg() const;
  void FillRect(const RECT* rect, CBrush* brush);
  void FillSolidRect(const RECT* rect, COLORREF colour);
  void FrameRect(const RECT* rect, CBrush* brush);
  BOOL Polygon(const POINT* points, int count);
  int DrawText(const std::u16string& text, RECT* rect, UINT format);
  SIZE GetTextExtent(const std::u16string& text) const;
  BOOL GetTextMetrics(TEXTMETRICW* metrics) const;
  COLORREF SetTextColor(COLORREF colour);
  int SetBkMode(int mode);
  int GetDeviceCaps(int index) const;

 private:
  bool owned_ = false;  // created here, so deleted here
};
