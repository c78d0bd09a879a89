// The image decoder's memory: every block it takes goes through here and is refused above the cap of
// the decode running on the thread, and a PNG's chunks are checked against its bytes before decoding.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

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
