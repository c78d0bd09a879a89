// The JPEG decoder over the largest grey picture within the caps (8192 x 2048): a real picture decoded,
// and files of next to no data that the decoder refuses, the scans of end-of-band runs or without data
// once they reach its bound on passes over the blocks, arithmetic coding at once. A refused file should
// cost about as much as the real decode or less; the ratio table compares them.
// Then files of a few hundred bytes or less that declare the largest pictures within the caps and
// decode (JPEGs in grey, colour and CMYK, a GIF's screen), beside the decoder's own decode of the same
// bytes into its rows (no bitmap): what a picture costs beyond the decoder's own work is ours, and
// should stay small.

#include <stb_image.h>

#include <string>
#include <vector>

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

// A progressive frame of the largest picture and its first DC scan, without data: the decoder reads
// every block as flat and gives every row.
std::string LargestPictureOfNoData(const std::vector<int>& sampling) {
  jpegfiles::Scan dc;
  for (std::size_t i = 0; i < sampling.size(); ++i) dc.components.push_back(static_cast<int>(i) + 1);
  return jpegfiles::JpegOfScans(jpegfiles::kProgressive, kWidth, kHeight, sampling, {dc});
}
const std::string kLargestCmyk = LargestPictureOfNoData({0x11, 0x11, 0x11, 0x11});
const std::string kLargestColour = LargestPictureOfNoData({0x22, 0x11, 0x11});
const std::string kLargestGrey = LargestPictureOfNoData(kGrey);

// libjpeg-turbo alone: the file decoded into one row of the library's own output, its warnings quiet.
void LibraryDecode(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    errors.emit_message = [](j_common_ptr, int) {};
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(info.output_width) * info.output_components);
    JSAMPROW rows[] = {row.data()};
    while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, rows, 1);
    benchmark::DoNotOptimize(row.data());
    jpeg_destroy_decompress(&info);
  }
}

void BM_JpegLargestCmyk(benchmark::State& state) { Load(state, kLargestCmyk, true); }
BENCHMARK(BM_JpegLargestCmyk)->Unit(benchmark::kMillisecond);
void BM_JpegLargestCmykLibrary(benchmark::State& state) { LibraryDecode(state, kLargestCmyk); }
BENCHMARK(BM_JpegLargestCmykLibrary)->Unit(benchmark::kMillisecond);
void BM_JpegLargestColour(benchmark::State& state) { Load(state, kLargestColour, true); }
BENCHMARK(BM_JpegLargestColour)->Unit(benchmark::kMillisecond);
void BM_JpegLargestColourLibrary(benchmark::State& state) { LibraryDecode(state, kLargestColour); }
BENCHMARK(BM_JpegLargestColourLibrary)->Unit(benchmark::kMillisecond);
void BM_JpegLargestGrey(benchmark::State& state) { Load(state, kLargestGrey, true); }
BENCHMARK(BM_JpegLargestGrey)->Unit(benchmark::kMillisecond);
void BM_JpegLargestGreyLibrary(benchmark::State& state) { LibraryDecode(state, kLargestGrey); }
BENCHMARK(BM_JpegLargestGreyLibrary)->Unit(benchmark::kMillisecond);

// A GIF whose screen is 2305 x 4097 pixels (within the caps) and whose one picture is a single pixel
// of a two-colour table: the rest of the screen is transparent.
const std::string kLargeGifScreen = std::string("GIF89a\x01\x09\x01\x10\x80\x00\x00", 13) +
                                    std::string("\x00\x00\x00\xFF\xFF\xFF", 6) +
                                    std::string(",\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10) +
                                    std::string("\x02\x02\x44\x01\x00;", 6);

void BM_GifLargeScreen(benchmark::State& state) { Load(state, kLargeGifScreen, true); }
BENCHMARK(BM_GifLargeScreen)->Unit(benchmark::kMillisecond);
// stb_image alone: the file decoded into its own straight RGBA rows.
void BM_GifLargeScreenLibrary(benchmark::State& state) {
  for (auto _ : state) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* rgba = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(kLargeGifScreen.data()),
                                          static_cast<int>(kLargeGifScreen.size()), &width, &height, &channels, 4);
    if (rgba == nullptr) {
      state.SkipWithError("the picture was refused");
      break;
    }
    stbi_image_free(rgba);
  }
}
BENCHMARK(BM_GifLargeScreenLibrary)->Unit(benchmark::kMillisecond);

CORVANE_BENCH_RATIO("JPEG refinement runs refused, over a real picture decoded", "BM_JpegRefinementRunsRefused",
                    "BM_JpegRealPicture");
CORVANE_BENCH_RATIO("JPEG largest CMYK picture, ours over libjpeg-turbo into a row", "BM_JpegLargestCmyk",
                    "BM_JpegLargestCmykLibrary");
CORVANE_BENCH_RATIO("JPEG largest colour picture, ours over libjpeg-turbo into a row", "BM_JpegLargestColour",
                    "BM_JpegLargestColourLibrary");
CORVANE_BENCH_RATIO("JPEG largest grey picture, ours over libjpeg-turbo into a row", "BM_JpegLargestGrey",
                    "BM_JpegLargestGreyLibrary");
CORVANE_BENCH_RATIO("GIF of a large screen, ours over stb_image into its rows", "BM_GifLargeScreen",
                    "BM_GifLargeScreenLibrary");
CORVANE_BENCH_RATIO("JPEG scans without data refused, over a real picture decoded", "BM_JpegScansWithoutDataRefused",
                    "BM_JpegRealPicture");

}  // namespace
