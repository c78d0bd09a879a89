// Surfaces, colour conversions, live counts, failure injection and the layer's settings.

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include <sys/mman.h>

#include "gdiplus/layered.h"
#include "internal.h"

namespace Gdiplus {

// Frees the holder's own reference to the surface. Pixels attached by NewSurfaceToFill go with it,
// through the callback registered under kOwnedPixels.
SurfaceHolder::~SurfaceHolder() {
  if (surface != nullptr) cairo_surface_destroy(surface);
}

// The stride counts bytes, so the offset is added to the byte pointer before the cast to pixels.
// Neither `y` nor the surface is checked here. Code that reads or writes through the pointer has
// to flush the surface first and mark it dirty after writing, as CopySurface does.
std::uint32_t* SurfaceHolder::Row(int y) const {
  return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface) + static_cast<std::ptrdiff_t>(y) * Stride());
}

}  // namespace Gdiplus

namespace gdiint {
namespace {

constexpr int kDefaultDpi = 96;
constexpr std::size_t kKinds = static_cast<std::size_t>(wgdi::Kind::Count);

// One armed failure: let `skip` creations succeed, then refuse `count` of them. A negative count
// refuses without end, and 0 means nothing is armed.
struct Failure {
  long count = 0;
  long skip = 0;
};

// Everything here is read and written under `lock`. The mutex is not recursive, so a function
// holding it must not call another that takes it, such as Live or Destroyed.
struct State {
  std::mutex lock;
  std::array<long, kKinds> live{};
  std::array<Failure, kKinds> failures{};
  long startups = 0;
  int dpi = kDefaultDpi;
};

// The state is never deleted, so objects destroyed late, during static destruction, can still
// report to Destroyed.
State& Global() {
  static State* state = new State();
  return *state;
}

// Indexed by the value of wgdi::Kind, so the order must follow the enum. A kind added without its
// name would leave a null pointer at the end, which LiveReport would append to a string.
constexpr std::array<const char*, kKinds> kKindNames = {
    "GDI device context(s)", "GDI bitmap(s)",     "GDI brush(es)",    "GDI pen(s)",
    "GDI font(s)",           "GDI region(s)",     "GDI+ image(s)",    "GDI+ graphics",
    "GDI+ path(s)",          "GDI+ region(s)",    "GDI+ matrix(es)",  "GDI+ pen(s)",
    "GDI+ brush(es)",        "GDI+ font(s)",      "GDI+ font family(ies)", "GDI+ string format(s)",
    "GDI+ image attributes"};

std::uint8_t Channel(std::uint32_t value, int shift) { return static_cast<std::uint8_t>(value >> shift); }

}  // namespace

namespace {

// The product is taken in 64 bits, since two sides that each pass their own check could still
// overflow an int together.
bool WithinBitmapLimits(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
         static_cast<long long>(width) * height <= kMaxBitmapPixels;
}

// Takes over `surface` in every case: it is destroyed here when cairo reports an error, otherwise
// by the holder. Callers must not destroy it afterwards.
std::shared_ptr<SurfaceHolder> Hold(cairo_surface_t* surface, int width, int height) {
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  auto holder = std::make_shared<SurfaceHolder>();
  holder->surface = surface;
  holder->width = width;
  holder->height = height;
  return holder;
}

// Pixels a surface owns, freed with it.
const cairo_user_data_key_t kOwnedPixels{};

// Large pixel blocks start on a huge page and are advised onto huge pages: the first write to each
// fresh 4 KiB page takes a page fault, and in a virtual machine the 16,000 of the largest picture took
// longer than decoding it (half a second); one fault per 2 MiB costs a fiftieth of that.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Both branches give memory that std::free accepts, which the release callback in NewSurfaceToFill
// relies on. The contents are not initialised.
void* NewPixels(std::size_t bytes) {
  if (bytes < kHugePage) return std::malloc(bytes);
  void* pixels = nullptr;
  if (posix_memalign(&pixels, kHugePage, bytes) != 0) return nullptr;
  // The length is cut to whole huge pages: of a 5 MiB block the first 4 MiB are advised.
  madvise(pixels, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);  // advice: without it, small pages
  return pixels;
}

}  // namespace

// Cairo clears the image it allocates, so the surface starts as transparent black.
std::shared_ptr<SurfaceHolder> NewSurface(int width, int height) {
  if (!WithinBitmapLimits(width, height)) return nullptr;
  return Hold(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), width, height);
}

// Like NewSurface but without the clearing: the caller must write every pixel and then mark the
// surface dirty.
std::shared_ptr<SurfaceHolder> NewSurfaceToFill(int width, int height) {
  if (!WithinBitmapLimits(width, height)) return nullptr;
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  void* pixels = NewPixels(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
  if (pixels == nullptr) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels),
                                                                 CAIRO_FORMAT_ARGB32, width, height, stride);
  // From here on the surface owns the pixels. If attaching fails, also because the surface itself
  // is in an error state, no callback will run and the block has to be freed by hand.
  if (cairo_surface_set_user_data(surface, &kOwnedPixels, pixels, [](void* owned) { std::free(owned); }) !=
      CAIRO_STATUS_SUCCESS) {
    std::free(pixels);
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return Hold(surface, width, height);
}

// The uncleared surface is enough because each row is overwritten over its full width. The flush
// completes pending cairo drawing before the source pixels are read directly.
std::shared_ptr<SurfaceHolder> CopySurface(const SurfaceHolder& from) {
  auto copy = NewSurfaceToFill(from.width, from.height);
  if (copy == nullptr) return nullptr;
  cairo_surface_flush(from.surface);
  for (int y = 0; y < from.height; ++y)
    std::copy(from.Row(y), from.Row(y) + from.width, copy->Row(y));
  cairo_surface_mark_dirty(copy->surface);
  return copy;
}

// Counts a new object, or refuses it when a failure is armed for its kind. With count 2 and skip 1
// the first call succeeds, the next two fail and later ones succeed. A refused object is not
// counted, so it must not be passed to Destroyed.
bool Created(wgdi::Kind kind) {
  State& s = Global();
  std::lock_guard<std::mutex> guard(s.lock);
  Failure& f = s.failures[static_cast<std::size_t>(kind)];
  if (f.count != 0) {
    if (f.skip > 0) {
      --f.skip;
    } else {
      if (f.count > 0) --f.count;
      return false;
    }
  }
  ++s.live[static_cast<std::size_t>(kind)];
  return true;
}

void Destroyed(wgdi::Kind kind) {
  State& s = Global();
  std::lock_guard<std::mutex> guard(s.lock);
  --s.live[static_cast<std::size_t>(kind)];
}

// Adding 127 before the division rounds to the nearest value: 0x80FF0000 has alpha 128, red
// becomes (255 * 128 + 127) / 255 = 128, and the result is 0x80800000.
std::uint32_t Premultiply(std::uint32_t argb) {
  const std::uint32_t a = Channel(argb, 24);
  if (a == 255) return argb;
  if (a == 0) return 0;
  auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (mul(Channel(argb, 16)) << 16) | (mul(Channel(argb, 8)) << 8) | mul(Channel(argb, 0));
}

// Reads four bytes per pixel in the order R, G, B, A. The rounding is that of Premultiply, and it
// needs no special cases: alpha 255 gives back the channel and alpha 0 gives 0.
void PremultiplyRgba(const unsigned char* rgba, std::size_t count, std::uint32_t* pixels) {
  for (std::size_t i = 0; i < count; ++i, rgba += 4) {
    const std::uint32_t a = rgba[3];
    const auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    pixels[i] = a << 24 | mul(rgba[0]) << 16 | mul(rgba[1]) << 8 | mul(rgba[2]);
  }
}

// Inverse of Premultiply up to rounding: 0x80800000 gives 0x80FF0000 again. The cap at 255 handles
// channels larger than their alpha, which would otherwise spill into the neighbouring channel.
std::uint32_t Unpremultiply(std::uint32_t pargb) {
  const std::uint32_t a = Channel(pargb, 24);
  if (a == 255) return pargb;
  if (a == 0) return 0;
  auto div = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
  return (a << 24) | (div(Channel(pargb, 16)) << 16) | (div(Channel(pargb, 8)) << 8) | div(Channel(pargb, 0));
}

void SetSourceColorRef(cairo_t* cr, COLORREF colour) {
  cairo_set_source_rgb(cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0, GetBValue(colour) / 255.0);
}

// Expects straight alpha, because cairo multiplies the colour by the alpha itself.
void SetSourceArgb(cairo_t* cr, std::uint32_t argb) {
  cairo_set_source_rgba(cr, Channel(argb, 16) / 255.0, Channel(argb, 8) / 255.0, Channel(argb, 0) / 255.0,
                        Channel(argb, 24) / 255.0);
}

}  // namespace gdiint

namespace wgdi {

const char* KindName(Kind kind) { return gdiint::kKindNames[static_cast<std::size_t>(kind)]; }

long Live(Kind kind) {
  auto& s = gdiint::Global();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.live[static_cast<std::size_t>(kind)];
}

long LiveStartups() {
  auto& s = gdiint::Global();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.startups;
}

// Must not hold the lock, since Live and LiveStartups each take it. The counts are therefore read
// one after another, not as one snapshot. The result is empty when nothing is live.
std::string LiveReport() {
  std::string report;
  for (std::size_t i = 0; i < gdiint::kKinds; ++i) {
    const long count = Live(static_cast<Kind>(i));
    if (count != 0) report += std::to_string(count) + " " + KindName(static_cast<Kind>(i)) + "\n";
  }
  if (LiveStartups() != 0) report += std::to_string(LiveStartups()) + " GDI+ start-up(s) not shut down\n";
  return report;
}

// Replaces whatever was armed for this kind, including a part-used count.
void FailCreation(Kind kind, long count, long skip) {
  auto& s = gdiint::Global();
  std::lock_guard<std::mutex> guard(s.lock);
  s.failures[static_cast<std::size_t>(kind)] = {count, skip};
}

void ClearFailures() {
  auto& s = gdiint::Global();
  std::lock_guard<std::mutex> guard(s.lock);
  s.failures = {};
}

void SetDpi(int dpi) {
  auto& s = gdiint::Global();
  std::lock_guard<std::mutex> guard(s.lock);
  s.dpi = dpi > 0 ? dpi : gdiint::kDefaultDpi;
}

int Dpi() {
  auto& s = gdiint::Global();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.dpi;
}


// The objects are dropped before the lock is taken, as any Destroyed call on the way needs it, and
// before the counts are cleared, so that late decrements cannot leave them negative.
void Reset() {
  gdiint::DropGdiObjects();
  auto& s = gdiint::Global();
  std::lock_guard<std::mutex> guard(s.lock);
  s.failures = {};
  s.live = {};
  s.startups = 0;
  s.dpi = gdiint::kDefaultDpi;
  SetPresentObserver(nullptr);
}

}  // namespace wgdi

namespace Gdiplus {

// The arguments are checked and the fonts set up before anything is counted, so a failed start-up
// leaves the token and the count as they were. The token is the count after the increment and so
// never 0, the value GdiplusShutdown ignores.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
  (void)output;
  if (token == nullptr || input == nullptr) return InvalidParameter;
  if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
  if (!gdiint::InitialiseFonts()) return GenericError;
  auto& s = gdiint::Global();
  std::lock_guard<std::mutex> guard(s.lock);
  *token = static_cast<ULONG_PTR>(++s.startups);
  return Ok;
}

// The token is only tested for 0; any other value takes one off the count, which stops at 0.
void GdiplusShutdown(ULONG_PTR token) {
  if (token == 0) return;
  auto& s = gdiint::Global();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.startups > 0) --s.startups;
}

}  // namespace Gdiplus
