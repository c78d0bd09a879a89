// GDI+ images: decoding with caps, pixels, locks, conversion to GDI bitmaps; the flat functions.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gdi_internal.h"
#include "jpeg_decoder.h"
#include "win32/file.h"

using namespace Gdiplus;

namespace {

// Turns picture files and GDI bitmaps into in-memory 32-bit premultiplied cairo surfaces and gives
// access to their pixels. A path is read whole, its header is checked against the size caps, and
// the bytes then go to the JPEG or the stb decoder, which hands over a surface only on success.
// Errors are kept as a status on the object, so a failed bitmap still exists but may have no
// surface. Code that touches surface memory directly flushes cairo before reading or editing
// existing pixels and marks the surface dirty after writing. The flat functions check pointers and
// forward to the classes.
Status ReadStatus(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return FileNotFound;
    case ERROR_FILE_TOO_LARGE: return OutOfMemory;
    case ERROR_ACCESS_DENIED: return AccessDenied;
    default: return Win32Error;
  }
}

// PNG, BMP and GIF through stb_image, into a premultiplied surface.
Status DecodeWithStb(const std::string& bytes, const gdiint::PictureHeader& header,
                     std::shared_ptr<SurfaceHolder>* surface, PixelFormat* format) {
  int channels = 0;
  const gdiint::StbRgba rgba =
      gdiint::DecodeRgba(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), header, &channels);
  if (rgba == nullptr) return UnknownImageFormat;
  auto holder = gdiint::NewSurfaceToFill(static_cast<int>(header.width), static_cast<int>(header.height));
  if (holder == nullptr) return OutOfMemory;
  // Widened before the multiplication, so the byte offset is computed in size_t. The decoded rows
  // are tightly packed at 4 bytes a pixel: with a width of 100, row 2 starts at byte 800.
  const auto width = static_cast<std::size_t>(holder->width);
  for (int y = 0; y < holder->height; ++y)
    gdiint::PremultiplyRgba(rgba.get() + static_cast<std::size_t>(y) * width * 4, width, holder->Row(y));
  // The rows were written behind cairo's back, so it has to be told before it next draws from this
  // surface.
  cairo_surface_mark_dirty(holder->surface);
  *surface = std::move(holder);
  *format = (channels == 2 || channels == 4) ? PixelFormat32bppARGB : PixelFormat24bppRGB;
  return Ok;
}

// Deleter for unique_ptr, so the decoder is closed on every return path of DecodeJpeg, including a
// row that fails halfway.
struct CloseJpeg {
  void operator()(CorvaneJpeg* jpeg) const { CorvaneJpegClose(jpeg); }
};

// A JPEG through libjpeg-turbo, whose memory is bounded like stb_image's, its rows written straight
// into the surface; opaque.
Status DecodeJpeg(const std::string& bytes, int width, int height, std::shared_ptr<SurfaceHolder>* surface,
                  PixelFormat* format) {
  const std::unique_ptr<CorvaneJpeg, CloseJpeg> jpeg(CorvaneJpegOpen(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                                     bytes.size(), width, height,
                                                                     gdiint::DecoderMemoryCap()));
  if (jpeg == nullptr) return UnknownImageFormat;
  auto holder = gdiint::NewSurfaceToFill(width, height);
  if (holder == nullptr) return OutOfMemory;
  // One unreadable row fails the whole picture. The output arguments are still untouched then, and
  // the partly filled surface is released with its holder.
  for (int y = 0; y < height; ++y)
    if (!CorvaneJpegReadRow(jpeg.get(), holder->Row(y))) return UnknownImageFormat;
  cairo_surface_mark_dirty(holder->surface);
  *surface = std::move(holder);
  *format = PixelFormat24bppRGB;
  return Ok;
}

// Decodes the bytes into a premultiplied surface once their header has passed the caps.
Status Decode(const std::string& bytes, std::shared_ptr<SurfaceHolder>* surface, PixelFormat* format) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const gdiint::PictureHeader header = gdiint::ReadPictureHeader(data, bytes.size());
  if (header.format == gdiint::PictureFormat::None || header.width <= 0 || header.height <= 0)
    return UnknownImageFormat;
  // The sides are tested before the product, so the multiplication only runs on two numbers
  // already within kMaxImageSide. Both caps apply before any decoder is called or a surface
  // allocated.
  if (header.width > kMaxImageSide || header.height > kMaxImageSide ||
      static_cast<std::uint64_t>(header.width * header.height) > kMaxImagePixels)
    return OutOfMemory;
  const int width = static_cast<int>(header.width), height = static_cast<int>(header.height);
  if (header.format == gdiint::PictureFormat::Jpeg) return DecodeJpeg(bytes, width, height, surface, format);
  // Asked of everything that is not a JPEG, before stb_image is given the bytes.
  if (!gdiint::PngChunksFit(data, bytes.size())) return UnknownImageFormat;
  return DecodeWithStb(bytes, header, surface, format);
}

// Gives a new bitmap without an alpha channel its starting colour: alpha 255 with red, green and
// blue at 0.
void FillOpaqueBlack(SurfaceHolder& s) {
  for (int y = 0; y < s.height; ++y) std::fill(s.Row(y), s.Row(y) + s.width, 0xFF000000u);
  cairo_surface_mark_dirty(s.surface);
}

// True for the formats whose locked pixels are exchanged unpremultiplied. PixelFormat32bppPARGB is
// left out because it matches the surface's own layout and is copied as it is.
bool IsArgb(PixelFormat f) { return f == PixelFormat32bppARGB || f == PixelFormat32bppRGB; }

}  // namespace

// State of one outstanding LockBits, kept until UnlockBits. scan0 points either into buffer, which
// this object owns, or at the caller's memory, which must then stay valid until the unlock. stride
// is in bytes, not pixels.
struct Bitmap::Lock {
  Rect rect;
  UINT flags = 0;
  PixelFormat format = 0;
  std::vector<std::uint32_t> buffer;
  std::uint32_t* scan0 = nullptr;
  INT stride = 0;
};

Image::Image() {
  // counted_ remembers whether the registration succeeded. The destructor gives back only what was
  // taken, and the Bitmap constructors stop early when it is false, leaving the OutOfMemory status
  // in place.
  counted_ = gdiint::Created(wgdi::Kind::Image);
  if (!counted_) lastStatus_ = OutOfMemory;
}
Image::~Image() {
  if (counted_) gdiint::Destroyed(wgdi::Kind::Image);
}
Image* Image::FromFile(const WCHAR* path, BOOL useIcm) { return Bitmap::FromFile(path, useIcm); }
Image* Image::Clone() const {
  // The 1 by 1 bitmap is just a shell; its surface and format are replaced by those of this image.
  auto* copy = new Bitmap(1, 1);
  if (surface_ != nullptr) copy->surface_ = gdiint::CopySurface(*surface_);
  copy->format_ = format_;
  return copy;
}
UINT Image::GetWidth() const { return surface_ != nullptr ? static_cast<UINT>(surface_->width) : 0; }
UINT Image::GetHeight() const { return surface_ != nullptr ? static_cast<UINT>(surface_->height) : 0; }

Bitmap::Bitmap(const WCHAR* path, BOOL) {
  if (!counted_) return;
  std::string bytes;
  if (path == nullptr || *path == 0) {
    SetStatus(InvalidParameter);
  } else if (!wfile::ReadWholeFile(path, kMaxImageFileBytes, &bytes)) {
    // GetLastError is read directly after the failed read, before another call can overwrite it.
    SetStatus(ReadStatus(GetLastError()));
  } else {
    // On failure Decode leaves surface_ unset, so width and height then report 0.
    SetStatus(Decode(bytes, &surface_, &format_));
  }
}
Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
  format_ = format;
  if (!counted_) return;
  if (width <= 0 || height <= 0) {
    SetStatus(InvalidParameter);
    return;
  }
  surface_ = gdiint::NewSurface(width, height);
  if (surface_ == nullptr) {
    SetStatus(OutOfMemory);
    return;
  }
  if (format == PixelFormat24bppRGB || format == PixelFormat32bppRGB) FillOpaqueBlack(*surface_);
}
// The Graphics argument is ignored. The premultiplied format means the black fill is skipped.
Bitmap::Bitmap(INT width, INT height, const Graphics*) : Bitmap(width, height, PixelFormat32bppPARGB) {}
Bitmap::Bitmap(HBITMAP bitmap, HPALETTE) {
  if (!counted_) return;
  auto source = gdiint::BitmapSurface(bitmap);
  if (source == nullptr) {
    SetStatus(InvalidParameter);
    return;
  }
  // Works on a copy, so later drawing here does not reach the pixels behind the GDI handle.
  surface_ = gdiint::CopySurface(*source);
  if (surface_ == nullptr) SetStatus(OutOfMemory);
}
Bitmap* Bitmap::FromFile(const WCHAR* path, BOOL useIcm) { return new Bitmap(path, useIcm); }
Bitmap* Bitmap::FromHBITMAP(HBITMAP bitmap, HPALETTE palette) { return new Bitmap(bitmap, palette); }
Image* Bitmap::Clone() const { return Image::Clone(); }
// Copies a rectangle of pixels into a new bitmap. The result is a new object even on failure, with
// InvalidParameter as its status, so the caller must check that status and delete the object in
// both cases. A rectangle may touch the edge: x 6 with width 4 fits a surface 10 wide.
Bitmap* Bitmap::Clone(INT x, INT y, INT width, INT height, PixelFormat format) const {
  auto* copy = new Bitmap(width, height, format);
  if (surface_ == nullptr || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > surface_->width ||
      y + height > surface_->height || copy->surface_ == nullptr) {
    copy->SetStatus(InvalidParameter);
    return copy;
  }
  cairo_surface_flush(surface_->surface);
  for (int row = 0; row < height; ++row)
    std::copy(surface_->Row(y + row) + x, surface_->Row(y + row) + x + width, copy->surface_->Row(row));
  cairo_surface_mark_dirty(copy->surface_->surface);
  return copy;
}

// Colours cross this interface unpremultiplied while the surface stores them premultiplied, so
// reading back a translucent pixel set by SetPixel can differ slightly through rounding.
Status Bitmap::GetPixel(INT x, INT y, Color* colour) const {
  if (colour == nullptr || surface_ == nullptr || x < 0 || y < 0 || x >= surface_->width || y >= surface_->height)
    return SetStatus(InvalidParameter);
  cairo_surface_flush(surface_->surface);
  colour->SetValue(gdiint::Unpremultiply(surface_->Row(y)[x]));
  return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& colour) {
  if (surface_ == nullptr || x < 0 || y < 0 || x >= surface_->width || y >= surface_->height)
    return SetStatus(InvalidParameter);
  cairo_surface_flush(surface_->surface);
  surface_->Row(y)[x] = gdiint::Premultiply(colour.GetValue());
  cairo_surface_mark_dirty(surface_->surface);
  return Ok;
}

// Hands out a rectangle of pixels through a separate buffer, never the surface memory itself.
// Edits therefore become visible only when UnlockBits copies them back, and one lock can be open
// at a time.
Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data) {
  if (data == nullptr || surface_ == nullptr) return SetStatus(InvalidParameter);
  if (lock_ != nullptr) return SetStatus(WrongState);
  if (!IsArgb(format) && format != PixelFormat32bppPARGB) return SetStatus(NotImplemented);
  const Rect r = rect != nullptr ? *rect : Rect(0, 0, surface_->width, surface_->height);
  // Subtracting on the surface side avoids overflow in X + Width. With a surface 100 wide and a
  // rectangle 30 wide, X may be at most 70. This runs before the Lock is made, so a refusal leaves
  // no lock behind.
  if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || r.X > surface_->width - r.Width ||
      r.Y > surface_->height - r.Height)
    return SetStatus(InvalidParameter);
  auto lock = std::make_shared<Lock>();
  lock->rect = r;
  lock->flags = flags;
  lock->format = format;
  if (flags & ImageLockModeUserInputBuf) {
    // The caller's rows may be padded but not shorter than the rectangle: 10 pixels need a stride
    // of at least 40. A negative stride is refused too.
    if (data->Scan0 == nullptr || data->Stride < r.Width * 4) return SetStatus(InvalidParameter);
    lock->scan0 = static_cast<std::uint32_t*>(data->Scan0);
    lock->stride = data->Stride;
  } else {
    // The buffer starts as zeros. In a lock for writing without reading, pixels the caller leaves
    // alone are written back as transparent black.
    lock->buffer.resize(static_cast<std::size_t>(r.Width) * r.Height);
    lock->scan0 = lock->buffer.data();
    lock->stride = r.Width * 4;
  }
  if (flags & ImageLockModeRead) {
    cairo_surface_flush(surface_->surface);
    for (int y = 0; y < r.Height; ++y) {
      // The row step is done on a byte pointer because the stride counts bytes.
      auto* to = reinterpret_cast<std::uint32_t*>(reinterpret_cast<BYTE*>(lock->scan0) + y * lock->stride);
      const std::uint32_t* from = surface_->Row(r.Y + y) + r.X;
      for (int x = 0; x < r.Width; ++x) to[x] = IsArgb(format) ? gdiint::Unpremultiply(from[x]) : from[x];
    }
  }
  *data = BitmapData{static_cast<UINT>(r.Width), static_cast<UINT>(r.Height), lock->stride, format, lock->scan0, 0};
  lock_ = std::move(lock);
  return Ok;
}

Status Bitmap::UnlockBits(BitmapData* data) {
  // Scan0 identifies the lock, so it must come back unchanged. The rectangle, stride and format
  // are taken from the stored lock, and changes to the other fields of data have no effect.
  if (data == nullptr || lock_ == nullptr || data->Scan0 != lock_->scan0) return SetStatus(WrongState);
  const Lock& lock = *lock_;
  if (lock.flags & ImageLockModeWrite) {
    cairo_surface_flush(surface_->surface);
    for (int y = 0; y < lock.rect.Height; ++y) {
      const auto* from = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const BYTE*>(lock.scan0) + y * lock.stride);
      std::uint32_t* to = surface_->Row(lock.rect.Y + y) + lock.rect.X;
      for (int x = 0; x < lock.rect.Width; ++x) to[x] = IsArgb(lock.format) ? gdiint::Premultiply(from[x]) : from[x];
    }
    cairo_surface_mark_dirty(surface_->surface);
  }
  // Frees the owned buffer, so Scan0 from such a lock must not be used afterwards. The bitmap can
  // now be locked again.
  lock_.reset();
  return Ok;
}

Status Bitmap::GetHBITMAP(const Color& background, HBITMAP* out) {
  if (out == nullptr || surface_ == nullptr) return SetStatus(InvalidParameter);
  *out = nullptr;
  auto copy = gdiint::NewSurface(surface_->width, surface_->height);
  if (copy == nullptr) return SetStatus(OutOfMemory);
  cairo_t* cr = cairo_create(copy->surface);
  // A fully transparent background is not painted, and the picture's alpha carries over. Otherwise
  // the picture is blended over the colour: half-transparent red (alpha 128) on opaque white gives
  // about 255, 127, 127.
  if (background.GetA() != 0) {
    gdiint::SetSourceArgb(cr, background.GetValue());
    cairo_paint(cr);
  }
  cairo_set_source_surface(cr, surface_->surface, 0, 0);
  cairo_paint(cr);
  // The context holds a reference to the surface, so it is dropped before the surface is handed to
  // the new bitmap handle.
  cairo_destroy(cr);
  *out = gdiint::NewBitmapHandle(std::move(copy));
  return *out != nullptr ? Ok : SetStatus(OutOfMemory);
}

// ---- the flat functions --------------------------------------------------------------------------------------------
GpStatus GdipCreateBitmapFromFile(const WCHAR* path, GpBitmap** bitmap) {
  if (bitmap == nullptr) return InvalidParameter;
  *bitmap = nullptr;
  auto* made = new Bitmap(path);
  // The constructor cannot return an error, so the status is fetched here, before the failed
  // object is deleted.
  const Status status = made->GetLastStatus();
  if (status != Ok) {
    delete made;
    return status;
  }
  *bitmap = made;
  return Ok;
}

GpStatus GdipDisposeImage(GpImage* image) {
  if (image == nullptr) return InvalidParameter;
  delete image;
  return Ok;
}

// An image without a surface still gives Ok, with a width of 0.
GpStatus GdipGetImageWidth(GpImage* image, UINT* width) {
  if (image == nullptr || width == nullptr) return InvalidParameter;
  *width = image->GetWidth();
  return Ok;
}

GpStatus GdipGetImageHeight(GpImage* image, UINT* height) {
  if (image == nullptr || height == nullptr) return InvalidParameter;
  *height = image->GetHeight();
  return Ok;
}

GpStatus GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* out, ARGB background) {
  if (bitmap == nullptr || out == nullptr) return InvalidParameter;
  return bitmap->GetHBITMAP(Color(background), out);
}

GpStatus GdipMeasureString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font,
                           const RectF* layout, const GpStringFormat* format, RectF* box, INT* codepointsFitted,
                           INT* linesFilled) {
  // These two are checked because they are dereferenced here; the other arguments go on to the
  // method unchecked.
  if (graphics == nullptr || layout == nullptr) return InvalidParameter;
  return graphics->MeasureString(text, length, font, *layout, format, box, codepointsFitted, linesFilled);
}
