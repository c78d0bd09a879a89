#pragma once
// Shared inner parts of the drawing layer: surfaces, live counts and failure injection, the GDI
// object table and the text layout path.

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdiplus/control.h"
#include "gdiplus/gdiplus.h"

namespace Gdiplus {

// A premultiplied ARGB32 image surface, shared by a GDI bitmap, a GDI+ image and the graphics that
// draw on them.
struct SurfaceHolder {
  cairo_surface_t* surface = nullptr;
  int width = 0;
  int height = 0;
  ~SurfaceHolder();
  std::uint32_t* Row(int y) const;
  int Stride() const { return cairo_image_surface_get_stride(surface); }
};

}  // namespace Gdiplus

namespace gdiint {

using Gdiplus::SurfaceHolder;

// A new transparent surface; null when the size is out of bounds (no side above the bitmap limit, no
// more pixels than the limit) or cairo cannot make it.
std::shared_ptr<SurfaceHolder> NewSurface(int width, int height);
// The same without clearing its pixels first, for a caller that writes every one of them (a decoded
// picture, a copy): a large picture's clearing would cost a pass over its memory that is overwritten.
std::shared_ptr<SurfaceHolder> NewSurfaceToFill(int width, int height);
std::shared_ptr<SurfaceHolder> CopySurface(const SurfaceHolder& from);

// Live counts and failure injection: Created() answers false when an injected failure applies.
bool Created(wgdi::Kind kind);
void Destroyed(wgdi::Kind kind);

// ---- the image decoder's memory (decoder.cpp) ------------------------------------------------------
// The largest block a decode of a picture of at most `pixels` pixels and `side` a side may take: its
// rows of four 16-bit channels with a filter byte each in every one of the seven interlace passes,
// twice over, as the decoder grows its buffers by doubling. A file that claims more (a chunk or a
// compressed stream larger than the picture can hold) fails as out of memory instead of taking it.
constexpr std::size_t DecoderBlockCap(std::uint64_t pixels, std::uint64_t side) {
  constexpr std::uint64_t kInterlacePasses = 7;
  return static_cast<std::size_t>(2 * (pixels * 4 * 2 + kInterlacePasses * side));
}
// While it lives, decodes on this thread get no block above `bytes` (or the cap already in force,
// when that is lower). Without one, the cap is that of the largest picture the image caps allow.
class DecoderCap {
 public:
  explicit DecoderCap(std::size_t bytes);
  ~DecoderCap();
  DecoderCap(const DecoderCap&) = delete;
  DecoderCap& operator=(const DecoderCap&) = delete;

 private:
  std::size_t previous_;
};
// The cap in force on this thread. A decoder that keeps its own memory (the JPEG library) gets it as
// the bound of all it holds: a picture within the image caps needs about half of it.
std::size_t DecoderMemoryCap();

// The format and size a picture's header declares, read by us before any decoder sees the bytes, so
// that the caps apply first: a PNG's header chunk, a BMP's or GIF's header, a JPEG's frame header
// (every segment before it a whole one within the bytes). Format None: bytes of no format we decode.
enum class PictureFormat { None, Png, Bmp, Gif, Jpeg };
struct PictureHeader {
  PictureFormat format = PictureFormat::None;
  std::int64_t width = 0;
  std::int64_t height = 0;
};
PictureHeader ReadPictureHeader(const unsigned char* data, std::size_t size);

// stb_image's straight RGBA bytes, four a pixel, row after row; freed by stb_image.
struct StbFree {
  void operator()(unsigned char* pixels) const;
};
using StbRgba = std::unique_ptr<unsigned char, StbFree>;
// A PNG, BMP or GIF decoded by stb_image under the cap in force, with `channels` the count the file
// stores; null when the decode fails or gives another size than its header declared.
StbRgba DecodeRgba(const unsigned char* data, std::size_t size, const PictureHeader& header, int* channels);

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// FALSE for PNG bytes with a chunk, up to the end chunk, that runs past their end: its length is the
// file's word, and the decoder would take memory for it before finding the data missing. Bytes that
// are no PNG pass.
bool PngChunksFit(const unsigned char* data, std::size_t size);

// Colour conversions between straight ARGB and premultiplied ARGB (rounded).
std::uint32_t Premultiply(std::uint32_t argb);
std::uint32_t Unpremultiply(std::uint32_t pargb);
// `count` pixels of straight RGBA bytes as premultiplied ARGB, rounded as Premultiply rounds (an opaque
// or a fully transparent pixel comes out of the same products unchanged), in one pass without branches
// that the compiler vectorises.
void PremultiplyRgba(const unsigned char* rgba, std::size_t count, std::uint32_t* pixels);

// Colours of a GDI COLORREF (opaque).
void SetSourceColorRef(cairo_t* cr, COLORREF colour);
void SetSourceArgb(cairo_t* cr, std::uint32_t argb);

// The surface of the bitmap selected into a DC (null: none or the 1 x 1 stock bitmap), with the DC's
// viewport origin and clip rectangle (device coordinates; `hasClip` false for none).
struct DcTarget {
  std::shared_ptr<SurfaceHolder> surface;
  POINT origin{0, 0};
  bool hasClip = false;
  RECT clip{0, 0, 0, 0};
};
bool GetDcTarget(HDC dc, DcTarget* target);
std::shared_ptr<SurfaceHolder> BitmapSurface(HBITMAP bitmap);
// A new GDI bitmap holding `surface` (counted, in the handle table).
HBITMAP NewBitmapHandle(std::shared_ptr<SurfaceHolder> surface);

// ---- text --------------------------------------------------------------------------------------------
struct FontSpec {
  std::u16string family;
  double pixelSize = 12.0;  // em size in pixels
  int style = 0;            // Gdiplus::FontStyle bits
};
struct TextFormat {
  int align = 0;      // StringAlignment
  int lineAlign = 0;  // StringAlignment
  int flags = 0;      // StringFormatFlags
  int trimming = Gdiplus::StringTrimmingCharacter;
  bool typographic = false;  // no 1/6 em padding at the ends of lines
};
// A layout box: a zero width or height means unbounded in that direction.
struct TextBox {
  double x = 0, y = 0, width = 0, height = 0;
};
struct LaidOutText;
struct TextResult {
  Gdiplus::RectF box;      // the text's box, in layout coordinates
  int codepointsFitted = 0;
  int linesFilled = 0;
};
struct FontMetrics {
  double ascent = 0, descent = 0, lineHeight = 0, averageWidth = 0, maxWidth = 0;
};

class TextLayout {
 public:
  TextLayout(const std::u16string& text, const FontSpec& font, const TextBox& box, const TextFormat& format);
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;
  const TextResult& Result() const { return result_; }
  // Draws the text with the current source of `cr` (its matrix maps layout to device coordinates),
  // clipped to the layout box unless the format says NoClip or the box is unbounded.
  void Draw(cairo_t* cr) const;
  // Appends the outlines to the current path of `cr`.
  void AppendPath(cairo_t* cr) const;
  // The x of the caret before each UTF-16 unit of `text` (the text this layout was made of) and after
  // the last one, in layout coordinates; both units of a surrogate pair get the pair's start. Meant
  // for one line laid out without wrapping and with trailing spaces measured.
  std::vector<double> CaretPositions(const std::u16string& text) const;

 private:
  std::unique_ptr<LaidOutText> laid_;
  TextResult result_;
  TextBox box_;
  bool clip_ = false;
};

FontMetrics MeasureFont(const FontSpec& font);
// Sets up the fonts (once): FONTCONFIG_FILE when unset names the build's own configuration.
bool InitialiseFonts();
// Em size in pixels of a font given in `unit`.
double ToPixels(double size, Gdiplus::Unit unit, double dpi);

}  // namespace gdiint

namespace gdiint {
// Forgets every GDI object (test reset).
void DropGdiObjects();
}  // namespace gdiint


namespace gdiint {

// Row-vector affine transform {m11, m12, m21, m22, dx, dy}.
struct Affine {
  double m[6] = {1, 0, 0, 1, 0, 0};
  // This transform followed by `then`.
  Affine Then(const Affine& then) const;
  void Apply(double* x, double* y) const;
  bool Invert(Affine* out) const;
  cairo_matrix_t ToCairo() const;
  bool IsIdentity() const;
};

// Appends the path's figures to the current path of `cr` and sets its fill rule.
void AppendPath(cairo_t* cr, const Gdiplus::GraphicsPath& path);
// A copy of the path with every point transformed.
std::shared_ptr<Gdiplus::GraphicsPath> TransformedCopy(const Gdiplus::GraphicsPath& path, const Affine& affine);
Affine AffineOf(const Gdiplus::Matrix& matrix);
TextFormat FormatOf(const Gdiplus::StringFormat* format);

}  // namespace gdiint
