// The JPEG decoder over the largest grey picture within the caps (8192 x 2048): a real picture decoded,
// and files of next to no data that the decoder refuses, the scans of end-of-band runs or without data
// once they reach its bound on passes over the blocks, arithmetic coding at once. A refused file should
// cost about as much as the real decode or less; the ratio table compares them.

#include <string>

#include "bench_support.h"
#include "gdiplus/gdiplus.h"
#include "jpeg_files.h"
#include "skin/DrawingHelpers.h"
#include "win32/file.h"

namespace {

constexpr int kWidth = Gdiplus::kMaxImageSide;
constexpr int kHeight = static_cast<int>(Gdiplus::kMaxImagePixels / Gdiplus::kMaxImageSide);
const std::vector<int> kGrey = {0x11};

// A grey picture with detail in every block (a ramp and a fine pattern), as a photograph has.
std::string RealPicture(bool progressive) {
  jpegfiles::JpegSpec spec{kWidth, kHeight, JCS_GRAYSCALE, 1, progressive, {}};
  spec.pixels.resize(static_cast<std::size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) spec.pixels[static_cast<std::size_t>(y) * kWidth + x] = (x / 32 + y / 8 + (x ^ y) % 7 * 9) & 0xFF;
  return jpegfiles::EncodeJpeg(spec);
}

std::string ArithmeticPicture() {
  jpegfiles::JpegSpec spec = jpegfiles::Plain(kWidth, kHeight, JCS_GRAYSCALE, {128}, true);
  spec.arithmetic = true;
  return jpegfiles::EncodeJpeg(spec);
}

// Loads the file as every skin picture is loaded; the run fails when the file does not end as it should.
void Load(benchmark::State& state, const std::string& bytes, bool decodes) {
  const wfile::ScratchRoot root("image_decode_bench");
  const char16_t* path = u"C:\\picture.jpg";
  if (!wfile::WriteFileAtomically(path, bytes.data(), bytes.size())) {
    state.SkipWithError("the file could not be written");
    return;
  }
  for (auto _ : state) {
    Gdiplus::Bitmap* bitmap = LoadBitmapFromFile(path);
    const bool decoded = bitmap != nullptr;
    delete bitmap;
    if (decoded != decodes) {
      state.SkipWithError(decodes ? "the picture was refused" : "the file was decoded");
      break;
    }
  }
}

void BM_JpegRealPicture(benchmark::State& state) { Load(state, RealPicture(false), true); }
BENCHMARK(BM_JpegRealPicture)->Unit(benchmark::kMillisecond);

void BM_JpegRealProgressivePicture(benchmark::State& state) { Load(state, RealPicture(true), true); }
BENCHMARK(BM_JpegRealProgressivePicture)->Unit(benchmark::kMillisecond);

void BM_JpegRefinementRunsRefused(benchmark::State& state) {
  Load(state, jpegfiles::JpegOfScans(jpegfiles::kProgressive, kWidth, kHeight, kGrey, jpegfiles::GreyScans(98, true)), false);
}
BENCHMARK(BM_JpegRefinementRunsRefused)->Unit(benchmark::kMillisecond);

void BM_JpegScansWithoutDataRefused(benchmark::State& state) {
  Load(state, jpegfiles::JpegOfScans(jpegfiles::kProgressive, kWidth, kHeight, kGrey, jpegfiles::GreyScans(6000)), false);
}
BENCHMARK(BM_JpegScansWithoutDataRefused)->Unit(benchmark::kMillisecond);

void BM_JpegArithmeticRefused(benchmark::State& state) { Load(state, ArithmeticPicture(), false); }
BENCHMARK(BM_JpegArithmeticRefused)->Unit(benchmark::kMillisecond);

CORVANE_BENCH_RATIO("JPEG refinement runs refused, over a real picture decoded", "BM_JpegRefinementRunsRefused",
                    "BM_JpegRealPicture");
CORVANE_BENCH_RATIO("JPEG scans without data refused, over a real picture decoded", "BM_JpegScansWithoutDataRefused",
                    "BM_JpegRealPicture");

}  // namespace
