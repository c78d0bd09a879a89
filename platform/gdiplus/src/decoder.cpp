// What the image decoders may take: every block stb_image takes goes through here and is refused above
// the cap of the decode running on the thread; a picture's header is read here before any decoder
// sees the bytes, and a PNG's chunks are checked against its bytes before decoding.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <stb_image.h>

#include "internal.h"

namespace {

thread_local std::size_t t_cap = gdiint::DecoderBlockCap(Gdiplus::kMaxImagePixels, Gdiplus::kMaxImageSide);
std::atomic<std::size_t> g_largest{0};

bool Granted(std::size_t size) {
  if (size > t_cap) return false;
  std::size_t seen = g_largest.load();
  while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
  }
  return true;
}

constexpr std::size_t kPngChunkFrame = 12;  // length, type, CRC

std::uint32_t BigEndian32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint32_t BigEndian16(const unsigned char* p) { return std::uint32_t{p[0]} << 8 | p[1]; }
std::uint32_t LittleEndian16(const unsigned char* p) { return std::uint32_t{p[1]} << 8 | p[0]; }
std::uint32_t LittleEndian32(const unsigned char* p) { return LittleEndian16(p + 2) << 16 | LittleEndian16(p); }

using gdiint::PictureFormat;
using gdiint::PictureHeader;

bool Starts(const unsigned char* data, std::size_t size, std::string_view with) {
  return size >= with.size() && std::memcmp(data, with.data(), with.size()) == 0;
}

// Signature, then the header chunk: its length (13), "IHDR", width and height.
constexpr std::size_t kPngHeaderEnd = 24;
constexpr std::uint32_t kPngHeaderChunkBytes = 13;
// "GIF87a" or "GIF89a", then the logical screen's width and height.
constexpr std::size_t kGifHeaderEnd = 10;
// "BM", the file header, then the bitmap header's length and its width and height: 16-bit in the
// oldest (12-byte) header, 32-bit and signed in the others (a negative height: rows top-down).
constexpr std::size_t kBmpHeaderEnd = 26;
constexpr std::uint32_t kBmpCoreHeaderBytes = 12;

PictureHeader PngHeader(const unsigned char* data, std::size_t size) {
  if (size < kPngHeaderEnd || BigEndian32(data + 8) != kPngHeaderChunkBytes || std::memcmp(data + 12, "IHDR", 4) != 0) return {};
  return {PictureFormat::Png, BigEndian32(data + 16), BigEndian32(data + 20)};
}

PictureHeader BmpHeader(const unsigned char* data, std::size_t size) {
  if (size < kBmpHeaderEnd) return {};
  if (LittleEndian32(data + 14) == kBmpCoreHeaderBytes)
    return {PictureFormat::Bmp, LittleEndian16(data + 18), LittleEndian16(data + 20)};
  const std::int64_t height = static_cast<std::int32_t>(LittleEndian32(data + 22));
  return {PictureFormat::Bmp, static_cast<std::int32_t>(LittleEndian32(data + 18)), height < 0 ? -height : height};
}

// A JPEG's markers: 0xFF, any number of fill bytes 0xFF, a code. The frame header (its precision,
// height and width first) may follow other segments, each with a length that counts itself.
constexpr unsigned kJpegStartOfScan = 0xDA, kJpegEnd = 0xD9, kJpegStart = 0xD8, kJpegDefineHuffman = 0xC4;
constexpr std::size_t kJpegFrameBytes = 8;  // length, precision, height, width, component count

bool IsFrameMarker(unsigned code) {
  constexpr unsigned kFirst = 0xC0, kLast = 0xCF, kReserved = 0xC8, kArithmeticTables = 0xCC;
  return code >= kFirst && code <= kLast && code != kJpegDefineHuffman && code != kReserved && code != kArithmeticTables;
}

bool StandsAlone(unsigned code) {
  constexpr unsigned kTemporary = 0x01, kFirstRestart = 0xD0, kLastRestart = 0xD7;
  return code == kTemporary || (code >= kFirstRestart && code <= kLastRestart);
}

PictureHeader JpegHeader(const unsigned char* data, std::size_t size) {
  for (std::size_t at = 2;;) {
    if (at >= size || data[at] != 0xFF) return {};
    while (at < size && data[at] == 0xFF) ++at;
    if (at >= size) return {};
    const unsigned code = data[at++];
    if (StandsAlone(code)) continue;
    // No frame before the scan, the end, or a second start: not a picture we take.
    if (code == 0 || code == kJpegStart || code == kJpegEnd || code == kJpegStartOfScan || size - at < 2) return {};
    const std::size_t length = BigEndian16(data + at);
    if (length < 2 || length > size - at) return {};
    if (IsFrameMarker(code)) {
      if (length < kJpegFrameBytes) return {};
      return {PictureFormat::Jpeg, BigEndian16(data + at + 5), BigEndian16(data + at + 3)};
    }
    at += length;
  }
}

}  // namespace

// The decoder's allocator (src/stb_impl.c).
extern "C" void* CorvaneDecoderMalloc(std::size_t size) { return Granted(size) ? std::malloc(size) : nullptr; }
extern "C" void* CorvaneDecoderRealloc(void* block, std::size_t size) {
  return Granted(size) ? std::realloc(block, size) : nullptr;
}
extern "C" void CorvaneDecoderFree(void* block) { std::free(block); }

namespace gdiint {

DecoderCap::DecoderCap(std::size_t bytes) : previous_(t_cap) { t_cap = std::min(bytes, previous_); }
DecoderCap::~DecoderCap() { t_cap = previous_; }
std::size_t DecoderMemoryCap() { return t_cap; }

PictureHeader ReadPictureHeader(const unsigned char* data, std::size_t size) {
  if (Starts(data, size, std::string_view(reinterpret_cast<const char*>(kPngSignature), sizeof kPngSignature)))
    return PngHeader(data, size);
  if (Starts(data, size, "GIF87a") || Starts(data, size, "GIF89a")) {
    if (size < kGifHeaderEnd) return {};
    return {PictureFormat::Gif, LittleEndian16(data + 6), LittleEndian16(data + 8)};
  }
  if (Starts(data, size, "BM")) return BmpHeader(data, size);
  if (Starts(data, size, "\xFF\xD8")) return JpegHeader(data, size);
  return {};
}

void StbFree::operator()(unsigned char* pixels) const { stbi_image_free(pixels); }

StbRgba DecodeRgba(const unsigned char* data, std::size_t size, const PictureHeader& header, int* channels) {
  int width = 0, height = 0;
  StbRgba rgba(stbi_load_from_memory(data, static_cast<int>(size), &width, &height, channels, 4));
  if (rgba == nullptr || width != header.width || height != header.height) return nullptr;
  return rgba;
}

bool PngChunksFit(const unsigned char* data, std::size_t size) {
  if (size < sizeof kPngSignature || std::memcmp(data, kPngSignature, sizeof kPngSignature) != 0) return true;
  for (std::size_t at = sizeof kPngSignature;;) {
    if (size - at < kPngChunkFrame) return false;
    const std::uint64_t length = BigEndian32(data + at);
    if (length > size - at - kPngChunkFrame) return false;
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
    at += kPngChunkFrame + length;
  }
}

}  // namespace gdiint

namespace wgdi {

std::size_t TakeLargestDecoderBlock() { return g_largest.exchange(0); }

}  // namespace wgdi
