// Pictures, PNG files on the host and the comparison with stored references.

#include "gdiplus/png.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "internal.h"

namespace wgdi {
namespace {

// A null surface gives an empty 0 x 0 picture, which callers see as "nothing to show". Rows are
// fetched one by one through Row, so the picture comes out tightly packed whatever the spacing of
// the surface's rows.
Picture FromSurface(const gdiint::SurfaceHolder* s) {
  Picture p;
  if (s == nullptr) return p;
  // Cairo may hold drawing back; without the flush the rows read below could miss the latest
  // strokes.
  cairo_surface_flush(s->surface);
  p.width = s->width;
  p.height = s->height;
  p.pixels.reserve(static_cast<std::size_t>(s->width) * s->height);
  for (int y = 0; y < s->height; ++y) p.pixels.insert(p.pixels.end(), s->Row(y), s->Row(y) + s->width);
  return p;
}

// Callback for the stb writer: `context` is the std::string that collects the encoded file,
// appended to so that the output may arrive in more than one piece.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::string*>(context);
  out->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// One 8-bit channel of a 0xAARRGGBB pixel: shift 24 is alpha, 16 red, 8 green, 0 blue.
// Channel(0x80402010, 16) gives 0x40, 64.
int Channel(std::uint32_t v, int shift) { return static_cast<int>((v >> shift) & 0xFF); }

}  // namespace

Picture PictureOf(const Gdiplus::Bitmap& bitmap) { return FromSurface(bitmap.Surface()); }

Picture PictureOfDc(HDC dc) {
  gdiint::DcTarget target;
  if (!gdiint::GetDcTarget(dc, &target)) return {};
  return FromSurface(target.surface.get());
}

// The caller owns the bitmap. Sides are raised to at least 1, so an empty picture still gives a 1
// x 1 bitmap into which no row is copied. When the bitmap has no surface it is returned as it is,
// without pixels.
Gdiplus::Bitmap* BitmapOf(const Picture& picture) {
  auto* bitmap = new Gdiplus::Bitmap(std::max(picture.width, 1), std::max(picture.height, 1), Gdiplus::PixelFormat32bppARGB);
  if (bitmap->Surface() == nullptr) return bitmap;
  for (int y = 0; y < picture.height; ++y)
    std::copy(picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.width,
              picture.pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * picture.width, bitmap->Surface()->Row(y));
  // The rows were written behind cairo's back; this makes it drop anything it had cached from the
  // old contents.
  cairo_surface_mark_dirty(bitmap->Surface()->surface);
  return bitmap;
}

// The picture is encoded completely in memory before the file is opened, so a failed encoding
// leaves an existing file as it was. The pixels must number width x height, since the writer is
// told the size and not the length of the buffer.
bool WritePng(const std::string& hostPath, const Picture& picture) {
  if (picture.width <= 0 || picture.height <= 0) return false;
  std::vector<unsigned char> rgba;
  rgba.reserve(picture.pixels.size() * 4);
  for (std::uint32_t p : picture.pixels) {
    // PNG stores straight colours, while the picture holds premultiplied ones. Half-transparent
    // red 0x80800000 becomes 0x80FF0000 and is written in the byte order FF 00 00 80.
    const std::uint32_t s = gdiint::Unpremultiply(p);
    rgba.insert(rgba.end(), {static_cast<unsigned char>(Channel(s, 16)), static_cast<unsigned char>(Channel(s, 8)),
                             static_cast<unsigned char>(Channel(s, 0)), static_cast<unsigned char>(Channel(s, 24))});
  }
  std::string bytes;
  if (!stbi_write_png_to_func(&AppendBytes, &bytes, picture.width, picture.height, 4, rgba.data(), picture.width * 4))
    return false;
  // A directory that cannot be created is not reported here: the stream below then fails to open,
  // and its state becomes the result.
  std::error_code ignored;
  const std::filesystem::path path(hostPath);
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// `picture` is changed only after decoding has succeeded, so on false it keeps what it held.
bool ReadPng(const std::string& hostPath, Picture* picture) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return false;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int width = 0, height = 0, channels = 0;
  // The final 4 asks for RGBA whatever the file stores; `channels` receives the file's own count
  // and is not used.
  stbi_uc* rgba = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                                        &width, &height, &channels, 4);
  if (rgba == nullptr) return false;
  picture->width = width;
  picture->height = height;
  picture->pixels.resize(static_cast<std::size_t>(width) * height);
  // Back to the premultiplied form WritePng started from. The count comes from the vector, so the
  // resize has to come first.
  gdiint::PremultiplyRgba(rgba, picture->pixels.size(), picture->pixels.data());
  stbi_image_free(rgba);
  return true;
}

// Pixels are paired by index, so pictures of different size are not compared at all. A pixel
// counts once, by its worst channel, alpha included: with tolerance 2, channel differences of 1,
// 2, 3 and 0 make it one differing pixel. `largest` also takes in differences within the
// tolerance.
Difference Compare(const Picture& a, const Picture& b, int tolerance) {
  Difference d;
  if (a.width != b.width || a.height != b.height) {
    d.sizeMatches = false;
    return d;
  }
  d.total = static_cast<long>(a.pixels.size());
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8)
      largest = std::max(largest, std::abs(Channel(a.pixels[i], shift) - Channel(b.pixels[i], shift)));
    d.largest = std::max(d.largest, largest);
    if (largest > tolerance) ++d.differing;
  }
  return d;
}

bool MatchesReference(const Picture& picture, const std::string& referencePath, int tolerance, double maxShare,
                      std::string* message) {
  const char* update = std::getenv(kUpdateReferencesVariable);
  // Only the exact value "1" switches to rewriting. No comparison happens then, and the result
  // says whether the file was written.
  if (update != nullptr && std::string(update) == "1") {
    const bool written = WritePng(referencePath, picture);
    if (message != nullptr) *message = written ? "reference rewritten" : "cannot write " + referencePath;
    return written;
  }
  Picture reference;
  if (!ReadPng(referencePath, &reference)) {
    if (message != nullptr) *message = "no reference at " + referencePath + " (set " + kUpdateReferencesVariable + "=1)";
    return false;
  }
  // The stored file holds straight colours: compare what it gives back with the picture's own round trip.
  Picture roundTrip = picture;
  for (auto& p : roundTrip.pixels) p = gdiint::Premultiply(gdiint::Unpremultiply(p));
  const Difference d = Compare(roundTrip, reference, tolerance);
  // Two limits work together: the tolerance decides whether a pixel differs, `maxShare` how large
  // a share of such pixels is still accepted.
  const bool matches = d.sizeMatches && d.Share() <= maxShare;
  if (message != nullptr) {
    *message = !d.sizeMatches ? "size differs from the reference"
                              : std::to_string(d.differing) + " of " + std::to_string(d.total) +
                                    " pixels differ (largest channel difference " + std::to_string(d.largest) + ")";
  }
  return matches;
}

}  // namespace wgdi
