#pragma once
// The drawing routines of the skinned controls: image loading, fitted and three-slice drawing with a
// transparency and a disabled look, text through an intermediate ARGB bitmap, text measuring,
// supersampled clipping, glows of texts and image shapes, a rounded-rectangle path, the off-screen
// buffers, colour and float comparisons, the text-to-number conversion and a lock.
//
// A routine that meets a failing drawing call goes on; the failure is recorded in the graphics (or
// image) object and can be read with GetLastStatus. Intermediate bitmaps are capped in size: a larger
// one is skipped with OutOfMemory recorded, an empty one is skipped silently.

#include <cstdint>
#include <mutex>
#include <string>

#include "gdiplus/gdiplus.h"
#include "mfc/afxwin.h"

// Largest intermediate bitmap (pixels) of the supersampled, text and glow drawings.
constexpr std::int64_t kMaxIntermediatePixels = 4096LL * 4096;
// Largest image (pixels) PathFromBitmapMask traces.
constexpr std::int64_t kMaxMaskPixels = 1024LL * 1024;

// A new bitmap of the file, or null for an empty path or any failure. The caller owns it.
Gdiplus::Bitmap* LoadBitmapFromFile(const std::u16string& path);

// Fits the image into `dest` by the stretch mode (0 fill, 1 none, 2 uniform, 3 uniform to fill).
void DrawImageStretch(Gdiplus::Graphics* graphics, Gdiplus::Bitmap* bitmap, const RECT& dest, int mode,
                      int transparency, BOOL disabled);
void DrawThreeSliceImage(Gdiplus::Graphics* graphics, Gdiplus::Bitmap* bitmap, const RECT& dest, int transparency,
                         BOOL disabled, BOOL threeSlice, int leftWidth, int rightWidth);
// Draws through a bitmap three times the destination's size, clipped to `clip` there, and scales it
// back down: clipped edges come out anti-aliased.
void DrawImageSupersampled(Gdiplus::Graphics* graphics, Gdiplus::Bitmap* bitmap, const RECT& dest, int mode,
                           int transparency, BOOL disabled, const Gdiplus::GraphicsPath* clip);
// Draws the text on a transparent ARGB bitmap of `size` (or of the rectangle's size) and that bitmap
// at the rectangle's top-left, so anti-aliased text keeps its alpha on a layered surface.
void DrawStringOnBitmap(Gdiplus::Graphics* graphics, const std::u16string& text, const RECT& dest,
                        const Gdiplus::Font* font, const Gdiplus::Brush* brush, const Gdiplus::StringFormat* format,
                        const SIZE* size);
// The text's measured box, widened by `extraWidth`, cut to ints.
SIZE MeasureTextExtent(Gdiplus::Graphics* graphics, const std::u16string& text, const Gdiplus::Font* font,
                       int extraWidth);
// The image stretched over `dest` in grey (each colour 0.299 R + 0.587 G + 0.114 B), its alpha
// times `alpha`: the disabled look of images that have no disabled form.
void DrawImageGrey(Gdiplus::Graphics* graphics, Gdiplus::Bitmap* bitmap, const RECT& dest, float alpha);
// Soft glows: the outline is drawn at a fifth of the size and enlarged into `area` {x, y, width,
// height}, which blurs it.
void DrawTextGlow(Gdiplus::Graphics* graphics, const Gdiplus::Rect& area, const std::u16string& text,
                  const std::u16string& family, int size, Gdiplus::ARGB colour, int penWidth);
void DrawImageGlow(Gdiplus::Graphics* graphics, const Gdiplus::Rect& area, Gdiplus::Bitmap* bitmap,
                   Gdiplus::ARGB colour, int penWidth);
// The image's shape: the pixels that differ from the top-left one (the whole image when that one is
// opaque). Rows with the same runs as the row above extend its rectangles. Null for a null bitmap or
// one larger than kMaxMaskPixels. The caller owns the path.
Gdiplus::GraphicsPath* PathFromBitmapMask(Gdiplus::Bitmap* bitmap);
// Four quarter arcs of `size` in the corners of the rectangle the points span, then the top edge.
// The caller owns the path.
Gdiplus::GraphicsPath* RoundRectPath(POINT a, POINT b, int size);

// A dotted one-pixel outline just inside `area`: every other pixel of its edge, as a keyboard focus
// mark is drawn. Nothing for an empty area.
void DrawDottedOutline(Gdiplus::Graphics* graphics, const RECT& area, Gdiplus::ARGB colour);

BOOL ColorEquals(Gdiplus::ARGB a, Gdiplus::ARGB b);
BOOL IsNearlyEqual(float a, float b, float eps);
// The longest decimal number at the start of the text ("-12.5e3"; no "inf", "nan" or hexadecimal), 0
// when there is none; beyond the double range it saturates at the largest double.
double StringToDouble(const std::u16string& text);

// An off-screen GDI buffer: a memory DC with a bitmap selected.
class CBufferDC {
 public:
  CBufferDC() = default;
  ~CBufferDC() { Release(); }
  CBufferDC(const CBufferDC&) = delete;
  CBufferDC& operator=(const CBufferDC&) = delete;
  // FALSE for a null reference or when the DC or the bitmap cannot be made (the buffer is then empty).
  BOOL Create(CDC* reference, int cx, int cy);
  CDC* GetDC() const { return dc_; }
  BOOL Release();

 private:
  CDC* dc_ = nullptr;
  CBitmap* bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

// Double-buffers drawing into a target DC: the buffer goes to the target's rectangle when it ends.
class CMemDC : public CDC {
  DECLARE_DYNAMIC(CMemDC)
 public:
  CMemDC(CDC* target, const RECT* dest);
  ~CMemDC() override;

 private:
  CDC* target_;
  CBitmap* bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  RECT rect_{0, 0, 0, 0};
};

// A critical section as an object; the owning thread may lock again.
class CLock {
 public:
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};
