// ".ico" files, icon resources and drawing icons.

#include "gdiplus/icons.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "gdi_internal.h"
#include "win32/file.h"

namespace {

constexpr std::size_t kDirectoryBytes = 6;
constexpr std::size_t kEntryBytes = 16;
constexpr std::size_t kDibHeaderBytes = 40;

// Reads little-endian bytes one at a time, so p needs no alignment. The top byte is widened to
// unsigned first because shifting it as an int could reach the sign bit. Bytes 28 00 00 00 in hex
// give 40.
std::uint32_t Read32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24; }
std::uint16_t Read16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// What decoding an icon's picture may take: enough for the largest icon, far less than a picture.
constexpr std::size_t kMaxIconDecoderBlock =
    gdiint::DecoderBlockCap(std::uint64_t{wicon::kMaxIconSide} * wicon::kMaxIconSide, wicon::kMaxIconSide);

// Takes long long so that sizes read from a file can be tested before they are narrowed or
// multiplied.
bool SideFits(long long side) { return side > 0 && side <= wicon::kMaxIconSide; }

// A PNG entry: its chunks must lie within the entry, and its decode gets no more than an icon needs.
std::optional<wicon::Image> DecodePng(const unsigned char* data, std::size_t size) {
  const gdiint::PictureHeader header = gdiint::ReadPictureHeader(data, size);
  // The sides come from the header and are tested before any decoding, so an oversized picture is
  // turned away without its pixels being allocated.
  if (header.format != gdiint::PictureFormat::Png || !SideFits(header.width) || !SideFits(header.height) ||
      !gdiint::PngChunksFit(data, size))
    return std::nullopt;
  const gdiint::DecoderCap cap(kMaxIconDecoderBlock);
  int channels = 0;
  const gdiint::StbRgba rgba = gdiint::DecodeRgba(data, size, header, &channels);
  if (rgba == nullptr) return std::nullopt;
  const int width = static_cast<int>(header.width), height = static_cast<int>(header.height);
  wicon::Image image{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  // Pixels are kept with colour premultiplied by alpha, the form cairo's ARGB32 expects when
  // DrawIconEx paints them.
  gdiint::PremultiplyRgba(rgba.get(), image.pixels.size(), image.pixels.data());
  return image;
}

// A 32-bit DIB: BITMAPINFOHEADER, the colour rows bottom-up (straight alpha), then, when present, the
// AND mask's rows (1 bit per pixel, rows of whole 32-bit words).
std::optional<wicon::Image> DecodeDib(const unsigned char* data, std::size_t size) {
  if (size < kDibHeaderBytes || Read32(data) < kDibHeaderBytes) return std::nullopt;
  const long long width = static_cast<std::int32_t>(Read32(data + 4));
  const long long fullHeight = static_cast<std::int32_t>(Read32(data + 8));
  const unsigned bits = Read16(data + 14), compression = Read32(data + 16);
  // An icon's DIB header counts the colour rows and the mask rows together: a 32 by 32 icon states
  // a height of 64.
  const long long height = fullHeight / 2;  // the colour rows and the mask's
  const std::size_t offset = Read32(data);
  // Besides the format, this makes sure offset is within the data, so the size - offset below
  // cannot wrap around. Negative heights fail SideFits.
  if (!SideFits(width) || !SideFits(height) || bits != 32 || compression != 0 || offset > size) return std::nullopt;
  const std::size_t colourBytes = static_cast<std::size_t>(width * height * 4);
  // Mask rows are padded to 32 bits: a width of 32 takes 4 bytes and a width of 33 takes 8.
  const std::size_t maskStride = static_cast<std::size_t>((width + 31) / 32 * 4);
  if (size - offset < colourBytes) return std::nullopt;
  const bool hasMask = size - offset - colourBytes >= maskStride * static_cast<std::size_t>(height);
  const unsigned char* colour = data + offset;
  const unsigned char* mask = colour + colourBytes;
  wicon::Image image{static_cast<int>(width), static_cast<int>(height),
                     std::vector<std::uint32_t>(static_cast<std::size_t>(width * height))};
  bool anyAlpha = false;
  // If all alpha bytes are zero the picture is taken to carry no alpha, and the mask decides
  // instead; without a mask it is fully opaque. A single nonzero alpha byte makes the mask
  // ignored.
  for (long long i = 0; i < width * height; ++i) anyAlpha |= colour[i * 4 + 3] != 0;
  for (long long y = 0; y < height; ++y) {
    const long long row = height - 1 - y;  // bottom-up
    for (long long x = 0; x < width; ++x) {
      const unsigned char* p = colour + (row * width + x) * 4;
      unsigned alpha = p[3];
      if (!anyAlpha) {
        // The leftmost pixel is the highest bit, so x = 10 is tested in byte 1 with 0x80 >> 2 =
        // 0x20. A set bit means transparent.
        const bool transparent = hasMask && (mask[row * maskStride + x / 8] & (0x80 >> (x % 8))) != 0;
        alpha = transparent ? 0 : 255;
      }
      image.pixels[static_cast<std::size_t>(y * width + x)] =
          gdiint::Premultiply(Gdiplus::Color::MakeARGB(static_cast<BYTE>(alpha), p[2], p[1], p[0]));
    }
  }
  return image;
}

// Every entry of the file that decodes, in directory order.
std::vector<wicon::Image> ReadIcoEntries(const std::string& file) {
  std::vector<wicon::Image> images;
  const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
  // The directory must open with a zero word and type 1, which marks icons; cursor files carry 2.
  if (file.size() < kDirectoryBytes || Read16(bytes) != 0 || Read16(bytes + 2) != 1) return images;
  const std::size_t count = Read16(bytes + 4);
  if (file.size() < kDirectoryBytes + count * kEntryBytes) return images;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* entry = bytes + kDirectoryBytes + i * kEntryBytes;
    const std::size_t size = Read32(entry + 8), offset = Read32(entry + 12);
    // offset is compared first so that the subtraction cannot wrap. A bad entry is skipped and the
    // others still count.
    if (offset > file.size() || size > file.size() - offset || size == 0) continue;
    const unsigned char* data = bytes + offset;
    // The entry's own first bytes decide between PNG and DIB, not the directory.
    const bool png = size >= sizeof gdiint::kPngSignature &&
                     std::memcmp(data, gdiint::kPngSignature, sizeof gdiint::kPngSignature) == 0;
    if (std::optional<wicon::Image> image = png ? DecodePng(data, size) : DecodeDib(data, size))
      images.push_back(std::move(*image));
  }
  return images;
}

// The entry nearest the size: at least as large first, then the smallest difference.
const wicon::Image& Nearest(const std::vector<wicon::Image>& images, int width, int height) {
  // Acts as the less-than for max_element, so the best image is the greatest, and the earliest
  // wins a tie. Asked for 32 by 32, a choice of 16, 24, 48 and 256 gives 48, the smallest that
  // covers it. images must not be empty.
  const auto worse = [&](const wicon::Image& a, const wicon::Image& b) {
    const bool aFits = a.width >= width && a.height >= height, bFits = b.width >= width && b.height >= height;
    if (aFits != bFits) return bFits;
    const long long da = std::llabs(1LL * a.width * a.height - 1LL * width * height);
    const long long db = std::llabs(1LL * b.width * b.height - 1LL * width * height);
    return da > db;
  };
  return *std::max_element(images.begin(), images.end(), worse);
}

HICON Choose(const std::vector<wicon::Image>& images, int width, int height, UINT flags) {
  if (images.empty()) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // With no size and no LR_DEFAULTSIZE the first image is used at its own size. Otherwise one
  // missing side copies the other, and two missing sides take the system icon width.
  if (width == 0 && height == 0 && !(flags & LR_DEFAULTSIZE)) return wicon::Create(images.front());
  if (width == 0) width = height != 0 ? height : GetSystemMetrics(SM_CXICON);
  if (height == 0) height = width;
  if (!SideFits(width) || !SideFits(height)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return wicon::Create(wicon::Scale(Nearest(images, width, height), width, height));
}

}  // namespace

// Gathers candidate images from a file or a single resource, then lets Choose pick and scale one.
// Failures return null, with the last error set here, in Choose or by the layer called.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags) {
  if (type != IMAGE_ICON || name == nullptr || width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<wicon::Image> images;
  if (flags & LR_LOADFROMFILE) {
    // name may be a small integer packed into the pointer. Such a value is no file path, so it
    // must not be read as a string.
    if (IS_INTRESOURCE(name)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    std::string file;
    if (!wfile::ReadWholeFile(name, kMaxIconFileBytes, &file)) return nullptr;  // the file layer's error
    images = ReadIcoEntries(file);
  } else {
    if (!IS_INTRESOURCE(name)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    // Shared icons come from LoadIconW, and the requested width and height play no part.
    if (flags & LR_SHARED) return LoadIconW(instance, name);
    wicon::Image resource;
    if (!wicon::Resource(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)), &resource)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    images.push_back(std::move(resource));
  }
  return Choose(images, width, height, flags);
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT flags) {
  wicon::Image image;
  gdiint::DcTarget target;
  // Fails for an icon or DC that cannot be resolved and for negative sizes. Zero sizes are filled
  // in below, from the system metrics with DI_DEFAULTSIZE or else from the image.
  if (!wicon::ImageOf(icon, &image) || !gdiint::GetDcTarget(dc, &target) || width < 0 || height < 0) return FALSE;
  if (width == 0) width = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : image.width;
  if (height == 0) height = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : image.height;
  if (target.surface == nullptr || (flags & DI_IMAGE) == 0 || !SideFits(width) || !SideFits(height)) return TRUE;
  wicon::Image scaled = wicon::Scale(image, width, height);
  // The cairo surface borrows scaled's pixels without copying, so scaled must outlive source.
  cairo_surface_t* source = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(scaled.pixels.data()), CAIRO_FORMAT_ARGB32, width, height,
      width * static_cast<int>(sizeof(std::uint32_t)));
  cairo_surface_mark_dirty(target.surface->surface);  // the DIB's bits may have been written directly
  cairo_t* cr = cairo_create(target.surface->surface);
  // The clip is used as it stands, while x and y get the target's origin added below.
  if (target.hasClip) {
    cairo_rectangle(cr, target.clip.left, target.clip.top, target.clip.right - target.clip.left,
                    target.clip.bottom - target.clip.top);
    cairo_clip(cr);
  }
  cairo_set_source_surface(cr, source, x + target.origin.x, y + target.origin.y);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(source);
  return TRUE;
}
