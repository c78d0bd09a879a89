#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../src/jpeg_decoder.h"
#include "gdiplus/gdiplus.h"
#include "gdiplus/png.h"
#include "host_files.h"
#include "jpeg_files.h"
#include "win32/file.h"

using namespace Gdiplus;
using namespace jpegfiles;

namespace {

void Append(void* context, void* data, int size) { static_cast<std::string*>(context)->append(static_cast<char*>(data), size); }

// 3 x 2 pixels, straight RGBA: opaque red, half-transparent green, fully transparent blue; white,
// black, grey.
const std::vector<unsigned char> kRgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0,
                                          255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 255};

std::string Encode(const std::string& kind) {
  std::string out;
  if (kind == "png") stbi_write_png_to_func(&Append, &out, 3, 2, 4, kRgba.data(), 12);
  if (kind == "bmp") stbi_write_bmp_to_func(&Append, &out, 3, 2, 4, kRgba.data());
  if (kind == "jpg") stbi_write_jpg_to_func(&Append, &out, 3, 2, 4, kRgba.data(), 100);
  return out;
}

// The bytes written as a file of that name and loaded as a bitmap (null when it fails).
Status Load(const std::string& name, const std::string& bytes, GpBitmap** bitmap) {
  wtesting::HostWrite(name, bytes);
  const std::u16string path = u"C:\\" + std::u16string(name.begin(), name.end());
  return GdipCreateBitmapFromFile(path.c_str(), bitmap);
}

TEST(GdiplusDecode, PngBmpAndJpegFixturesDecode) {
  struct Case {
    const char* kind;
    int tolerance;
    bool keepsAlpha;
  };
  for (const Case& c : {Case{"png", 0, true}, Case{"bmp", 0, true}, Case{"jpg", 40, false}}) {
    GpBitmap* bitmap = nullptr;
    ASSERT_EQ(Ok, Load(std::string("skin.") + c.kind, Encode(c.kind), &bitmap)) << c.kind;
    EXPECT_EQ(3u, bitmap->GetWidth());
    EXPECT_EQ(2u, bitmap->GetHeight());
    Color red, white;
    bitmap->GetPixel(0, 0, &red);
    bitmap->GetPixel(0, 1, &white);
    EXPECT_NEAR(255, red.GetR(), c.tolerance) << c.kind;
    EXPECT_NEAR(255, white.GetB(), c.tolerance) << c.kind;
    if (c.keepsAlpha) {
      EXPECT_EQ(0u, wgdi::PictureOf(*bitmap).At(2, 0)) << "transparent pixels are stored as 0x00000000";
      Color green;
      bitmap->GetPixel(1, 0, &green);
      EXPECT_EQ(128, green.GetA());
      EXPECT_NEAR(255, green.GetG(), 1);
    }
    GdipDisposeImage(bitmap);
  }
}

Status LoadStatus(const std::string& name, const std::string& bytes, Color* centre = nullptr) {
  GpBitmap* bitmap = nullptr;
  const Status status = Load(name, bytes, &bitmap);
  if (bitmap != nullptr && centre != nullptr)
    bitmap->GetPixel(static_cast<INT>(bitmap->GetWidth() / 2), static_cast<INT>(bitmap->GetHeight() / 2), centre);
  if (bitmap != nullptr) GdipDisposeImage(bitmap);
  return status;
}

TEST(GdiplusDecode, JpegsOfEveryColourSpaceDecodeOpaque) {
  struct Case {
    const char* name;
    JpegSpec spec;
    ARGB expected;
  };
  const Case cases[] = {
      {"rgb", Plain(40, 24, JCS_RGB, {200, 40, 90}, false), 0xFFC8285A},
      {"progressive", Plain(40, 24, JCS_RGB, {200, 40, 90}, true), 0xFFC8285A},
      {"grey", Plain(17, 9, JCS_GRAYSCALE, {77}, false), 0xFF4D4D4D},
      // Inverted CMYK: cyan 0 (255), magenta full (0), yellow half (127), black 0 (255).
      {"cmyk", Plain(16, 16, JCS_CMYK, {255, 0, 127, 255}, true), 0xFFFF007F},
  };
  for (const Case& c : cases) {
    Color centre;
    ASSERT_EQ(Ok, LoadStatus(std::string(c.name) + ".jpg", EncodeJpeg(c.spec), &centre)) << c.name;
    const Color expected(c.expected);
    EXPECT_EQ(255, centre.GetA()) << c.name;
    EXPECT_NEAR(expected.GetR(), centre.GetR(), 3) << c.name;
    EXPECT_NEAR(expected.GetG(), centre.GetG(), 3) << c.name;
    EXPECT_NEAR(expected.GetB(), centre.GetB(), 3) << c.name;
  }
}

// Pictures with detail in every block and channel, so that the transforms, the upsampling of the
// colours and every colour conversion are seen, of sides that are no multiple of a block.
JpegSpec Detailed(J_COLOR_SPACE space, int components, bool progressive, J_COLOR_SPACE stored = JCS_UNKNOWN) {
  constexpr int kWidth = 37, kHeight = 23;
  JpegSpec spec{kWidth, kHeight, space, components, progressive, {}};
  spec.stored = stored;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < components; ++c)
        spec.pixels.push_back(static_cast<unsigned char>(x * 37 + y * 91 + c * 53 + (x * y) % 17 * 11));
  return spec;
}

// The picture as libjpeg-turbo decodes it, each pixel converted as the layer always has: red, green
// and blue opaque, or CMYK inverted as Adobe writes it, each colour its byte times black's.
wgdi::Picture LibraryPixels(const std::string& jpeg) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  errors.emit_message = [](j_common_ptr, int) {};  // a file cut short warns
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&info);
  wgdi::Picture picture{static_cast<int>(info.output_width), static_cast<int>(info.output_height), {}};
  std::vector<JSAMPLE> row(static_cast<std::size_t>(info.output_width) * info.output_components);
  JSAMPROW rows[] = {row.data()};
  const auto ink = [](unsigned byte, unsigned black) { return static_cast<BYTE>((byte * black + 127) / 255); };
  while (info.output_scanline < info.output_height) {
    jpeg_read_scanlines(&info, rows, 1);
    for (const JSAMPLE* from = row.data(); from != row.data() + row.size(); from += info.output_components) {
      const BYTE black = cmyk ? from[3] : 255;  // grey and colour come as red, green and blue
      picture.pixels.push_back(Color::MakeARGB(255, ink(from[0], black), ink(from[1], black), ink(from[2], black)));
    }
  }
  jpeg_destroy_decompress(&info);
  return picture;
}

// The picture as stb_image decodes it, each pixel premultiplied as the layer always has (rounded; an
// opaque pixel as it is, a transparent one zero).
wgdi::Picture StbPixels(const std::string& bytes) {
  int width = 0, height = 0, channels = 0;
  stbi_uc* rgba = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                                        &width, &height, &channels, 4);
  wgdi::Picture picture{width, height, {}};
  for (int i = 0; rgba != nullptr && i < width * height; ++i) {
    const stbi_uc* p = rgba + i * 4;
    const auto mul = [a = p[3]](unsigned c) { return static_cast<BYTE>((c * a + 127) / 255); };
    picture.pixels.push_back(p[3] == 255 ? Color::MakeARGB(255, p[0], p[1], p[2])
                             : p[3] == 0 ? 0u
                                         : Color::MakeARGB(p[3], mul(p[0]), mul(p[1]), mul(p[2])));
  }
  stbi_image_free(rgba);
  return picture;
}

// Where a loaded picture first differs from the expected one ("" when it does not).
std::string FirstDifference(const std::string& name, const std::string& bytes, const wgdi::Picture& expected) {
  GpBitmap* bitmap = nullptr;
  if (Load(name, bytes, &bitmap) != Ok) return "not decoded";
  const wgdi::Picture got = wgdi::PictureOf(*bitmap);
  GdipDisposeImage(bitmap);
  if (got.width != expected.width || got.height != expected.height || expected.pixels.empty()) return "another size";
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x)
      if (got.At(x, y) != expected.At(x, y)) {
        char text[96];
        std::snprintf(text, sizeof text, "(%d, %d): %08X, not %08X", x, y, got.At(x, y), expected.At(x, y));
        return text;
      }
  return "";
}

// A picture is written into its bitmap straight from the decoder's rows; every pixel comes out as the
// decoder gives it, converted as it always was, whatever its colour space. A JPEG cut short still
// gives every row (the library makes up the missing data), never what the bitmap's memory held.
TEST(GdiplusDecode, EveryPixelComesOutAsItsDecoderGivesIt) {
  const std::string colour = EncodeJpeg(Detailed(JCS_RGB, 3, false));
  const std::string progressive = EncodeJpeg(Detailed(JCS_RGB, 3, true));
  const std::string jpegs[][2] = {
      {"grey", EncodeJpeg(Detailed(JCS_GRAYSCALE, 1, false))},
      {"ycbcr", colour},
      {"ycbcr_progressive", progressive},
      {"rgb", EncodeJpeg(Detailed(JCS_RGB, 3, false, JCS_RGB))},
      {"cmyk", EncodeJpeg(Detailed(JCS_CMYK, 4, false))},
      {"cmyk_progressive", EncodeJpeg(Detailed(JCS_CMYK, 4, true))},
      {"ycck", EncodeJpeg(Detailed(JCS_CMYK, 4, false, JCS_YCCK))},
      {"cut_short", colour.substr(0, colour.size() / 2)},
      {"progressive_cut_short", progressive.substr(0, progressive.size() / 2)},
      // A scan without data over a picture whose bitmap takes more than a huge page (2 MiB).
      {"large_without_data", JpegOfScans(kBaseline, 1024, 600, {0x22, 0x11, 0x11}, {{{1, 2, 3}, 0, 63, 0, 0}})},
  };
  for (const auto& [name, bytes] : jpegs)
    EXPECT_EQ("", FirstDifference(name + ".jpg", bytes, LibraryPixels(bytes))) << name;

  // Every alpha from transparent to opaque, over colours of every byte.
  std::vector<unsigned char> rgba;
  for (int i = 0; i < 256 * 4; ++i) rgba.push_back(static_cast<unsigned char>(i % 4 == 3 ? i / 4 : i * 29 + 7));
  std::string png, bmp;
  stbi_write_png_to_func(&Append, &png, 32, 8, 4, rgba.data(), 32 * 4);
  stbi_write_bmp_to_func(&Append, &bmp, 32, 8, 4, rgba.data());
  // A screen of 3 x 2 pixels, transparent but for one pixel of the second colour of its table at (1, 1).
  const std::string gif = std::string("GIF89a\x03\x00\x02\x00\x80\x00\x00", 13) +
                          std::string("\x0A\x14\x1E\xC8\x64\x32", 6) +
                          std::string(",\x01\x00\x01\x00\x01\x00\x01\x00\x00", 10) +
                          std::string("\x02\x02\x4C\x01\x00;", 6);
  const std::string others[][2] = {{"alpha.png", png}, {"alpha.bmp", bmp}, {"screen.gif", gif}};
  for (const auto& [name, bytes] : others) EXPECT_EQ("", FirstDifference(name, bytes, StbPixels(bytes))) << name;
  EXPECT_EQ(0xFFC86432u, StbPixels(gif).At(1, 1)) << "the GIF is what it is meant to be";
}

// The segments before a JPEG's frame header are ours to check before any decoder reads them; its
// tables, before and between scans, are the decoder's, whose errors come back as a refusal.
TEST(GdiplusDecode, HostileJpegsAreRefusedWithoutReachingPastTheirTables) {
  const std::string sequential = EncodeJpeg(Plain(16, 8, JCS_RGB, {10, 20, 30}, false));
  const std::string progressive = EncodeJpeg(Plain(16, 8, JCS_RGB, {10, 20, 30}, true));
  // A Huffman table segment whose sixteen counts add up to 16 x 255 codes (a table holds 256).
  std::string tooManyCodes = "\xFF\xC4";
  tooManyCodes.append("\x00\x13\x00", 3);
  tooManyCodes.append(16, '\xFF');
  const auto frameAt = [](const std::string& jpeg) { return jpeg.find("\xFF\xC0"); };
  const std::size_t frameEnd = frameAt(sequential) + 2 +
                               (static_cast<unsigned char>(sequential[frameAt(sequential) + 2]) << 8 |
                                static_cast<unsigned char>(sequential[frameAt(sequential) + 3]));
  const auto secondScanAt = [](const std::string& jpeg) { return jpeg.find("\xFF\xDA", jpeg.find("\xFF\xDA") + 2); };
  std::string wide = sequential;
  wide[frameAt(wide) + 7] = static_cast<char>(0x27);  // width 10000 (0x2710)
  wide[frameAt(wide) + 8] = static_cast<char>(0x10);
  std::string noHeight = sequential;
  noHeight[frameAt(noHeight) + 5] = 0;
  noHeight[frameAt(noHeight) + 6] = 0;
  struct Case {
    const char* name;
    std::string bytes;
    Status expected;
  };
  const Case cases[] = {
      {"table_counts_past_its_end", std::string("\xFF\xD8\xFF\xC4\xAC\xAC\x00\xAC\xAC", 9), UnknownImageFormat},
      {"too_many_codes_before_the_frame", std::string(sequential).insert(2, tooManyCodes), UnknownImageFormat},
      {"too_many_codes_after_the_frame", std::string(sequential).insert(frameEnd, tooManyCodes), UnknownImageFormat},
      {"too_many_codes_between_scans", std::string(progressive).insert(secondScanAt(progressive), tooManyCodes),
       UnknownImageFormat},
      {"segment_past_the_end", sequential.substr(0, 2) + "\xFF\xE0\x7F\xFF", UnknownImageFormat},
      {"no_frame_before_the_scan", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6), UnknownImageFormat},
      {"frame_without_height", noHeight, UnknownImageFormat},
      {"frame_beyond_the_caps", wide, OutOfMemory},
      {"sequential", sequential, Ok},
      {"progressive", progressive, Ok},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, LoadStatus(std::string(c.name) + ".jpg", c.bytes)) << c.name;
}

const std::vector<int> kGrey = {0x11}, kColour420 = {0x22, 0x11, 0x11};

// Every scan costs a pass over the blocks of its components whatever it holds, so a picture's scans may
// make at most so many passes a block, pooled over its components: a scan of a small component costs
// less. Up to the bound a picture decodes; the scan that would go past it is refused, also at the
// largest size within the caps, where scans of next to no data would keep the decoder for seconds.
TEST(GdiplusDecode, AJpegsScansMakeAtMostSoManyPassesOverItsBlocks) {
  constexpr int kBound = kCorvaneJpegPassesPerBlock;
  // A picture of 32 x 16 in 4:2:0 (8 blocks of brightness, 2 of each colour, 12 in all): the given
  // scans, which pass over `spent` blocks, then scans like `more` of the brightness (8 passes each) and
  // of the colours (2 each) up to the bound, and `extra` more of the colours.
  const auto filled = [](int marker, std::vector<Scan> scans, int spent, Scan more, int extra) {
    constexpr int kBlocks = 12, kBrightness = 8, kColour = 2;
    const int left = kBlocks * kBound - spent;
    for (int i = 0; i < left / kBrightness; ++i) {
      more.components = {1};
      scans.push_back(more);
    }
    for (int i = 0; i < left % kBrightness / kColour + extra; ++i) {
      more.components = {2 + i % 2};
      scans.push_back(more);
    }
    return JpegOfScans(marker, 32, 16, kColour420, scans);
  };
  // Progressive: the first DC scan passes over every block.
  const auto progressive = [&](int extra) {
    return filled(kProgressive, {{{1, 2, 3}, 0, 0, 0, 0}}, 12, Scan{{}, 1, 63, 0, 0}, extra);
  };
  // Sequential, each component in scans of its own, some again and again.
  const auto sequential = [&](int extra) {
    return filled(kBaseline, {{{2}, 0, 63, 0, 0}, {{3}, 0, 63, 0, 0}}, 4, Scan{{}, 0, 63, 0, 0}, extra);
  };
  struct Case {
    const char* name;
    std::string bytes;
    Status expected;
  };
  const Case cases[] = {
      // One block: the scan past the bound is one pass past it.
      {"grey_at_the_bound", JpegOfScans(kProgressive, 8, 8, kGrey, GreyScans(kBound)), Ok},
      {"grey_one_scan_past", JpegOfScans(kProgressive, 8, 8, kGrey, GreyScans(kBound + 1)), UnknownImageFormat},
      {"colour_at_the_bound", progressive(0), Ok},
      {"colour_one_small_scan_past", progressive(1), UnknownImageFormat},
      {"sequential_at_the_bound", sequential(0), Ok},
      {"sequential_one_small_scan_past", sequential(1), UnknownImageFormat},
      {"largest_picture_of_many_scans",
       JpegOfScans(kProgressive, kMaxImageSide, kMaxImagePixels / kMaxImageSide, kGrey, GreyScans(6000)),
       UnknownImageFormat},
      // Refinement scans of end-of-band runs, a dozen bytes each, still look at every coefficient.
      {"largest_picture_of_refinement_runs",
       JpegOfScans(kProgressive, kMaxImageSide, kMaxImagePixels / kMaxImageSide, kGrey, GreyScans(98, true)),
       UnknownImageFormat},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, LoadStatus(std::string(c.name) + ".jpg", c.bytes)) << c.name;
}

// Arithmetic coding is refused, sequential or progressive; the same pictures in Huffman coding decode.
TEST(GdiplusDecode, ArithmeticCodedJpegsAreRefused) {
  for (const bool progressive : {false, true}) {
    JpegSpec spec = Plain(24, 16, JCS_RGB, {10, 200, 30}, progressive);
    EXPECT_EQ(Ok, LoadStatus("huffman.jpg", EncodeJpeg(spec))) << progressive;
    spec.arithmetic = true;
    EXPECT_EQ(UnknownImageFormat, LoadStatus("arithmetic.jpg", EncodeJpeg(spec))) << progressive;
  }
}

// The decoder's own memory is bounded: a progressive picture, which keeps every coefficient until its
// last scan, fails cleanly when that takes more than it may hold.
TEST(GdiplusDecode, TheJpegDecoderHoldsNoMoreThanItMay) {
  const std::string jpeg = EncodeJpeg(Plain(512, 512, JCS_RGB, {1, 2, 3}, true));
  const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
  // Two bytes a coefficient of three full-size components: more than a picture of full-size brightness
  // and quarter-size colour keeps.
  constexpr std::size_t kCoefficients = 512 * 512 * 3 * 2;
  EXPECT_EQ(nullptr, CorvaneJpegOpen(data, jpeg.size(), 512, 512, kCoefficients / 4));
  EXPECT_EQ(nullptr, CorvaneJpegOpen(data, jpeg.size(), 512, 511, kCoefficients * 2)) << "another size than checked";
  CorvaneJpeg* opened = CorvaneJpegOpen(data, jpeg.size(), 512, 512, kCoefficients * 2);
  ASSERT_NE(nullptr, opened);
  std::vector<std::uint32_t> row(512);
  for (int y = 0; y < 512; ++y) ASSERT_EQ(1, CorvaneJpegReadRow(opened, row.data())) << y;
  EXPECT_EQ(0, CorvaneJpegReadRow(opened, row.data())) << "past the last row";
  CorvaneJpegClose(opened);
}

TEST(GdiplusDecode, BadFilesAreStatusErrors) {
  std::string forged = Encode("png");
  // The header's width and height (big-endian, bytes 16 to 23) ask for 10000 x 10000 pixels (400 MB).
  const unsigned char huge[8] = {0, 0, 0x27, 0x10, 0, 0, 0x27, 0x10};
  forged.replace(16, 8, reinterpret_cast<const char*>(huge), 8);
  wtesting::HostWrite("forged.png", forged);
  // A data chunk whose length (the four bytes before its type) claims 1.29 GB, far past the file's end.
  std::string overlong = Encode("png");
  const unsigned char claim[4] = {0x4D, 0x00, 0xC5, 0x00};
  overlong.replace(overlong.find("IDAT") - 4, 4, reinterpret_cast<const char*>(claim), 4);
  wtesting::HostWrite("overlong.png", overlong);
  // A BMP's header (width at byte 18, height at 22, little-endian) and a GIF's (width at 6) that claim
  // more than the caps: refused before any decoder reads them. A negative BMP height is its rows
  // top-down, as many.
  std::string wideBmp = Encode("bmp"), tallBmp = Encode("bmp");
  const unsigned char width10000[4] = {0x10, 0x27, 0, 0}, heightMinus10000[4] = {0xF0, 0xD8, 0xFF, 0xFF};
  wideBmp.replace(18, 4, reinterpret_cast<const char*>(width10000), 4);
  tallBmp.replace(22, 4, reinterpret_cast<const char*>(heightMinus10000), 4);
  wtesting::HostWrite("wide.bmp", wideBmp);
  wtesting::HostWrite("tall.bmp", tallBmp);
  wtesting::HostWrite("wide.gif", std::string("GIF89a\x28\x23\x01\x00\xF0\x00\x00", 13));
  wtesting::HostWrite("corrupt.png", Encode("png").substr(0, 40));
  wtesting::HostWrite("text.png", "not a picture at all");
  wtesting::HostWrite("big.png", std::string(kMaxImageFileBytes + 1, 'x'));
  struct Case {
    const char16_t* path;
    Status expected;
  };
  for (const Case& c : {Case{u"C:\\forged.png", OutOfMemory}, Case{u"C:\\overlong.png", UnknownImageFormat},
                        Case{u"C:\\wide.bmp", OutOfMemory}, Case{u"C:\\tall.bmp", OutOfMemory},
                        Case{u"C:\\wide.gif", OutOfMemory}, Case{u"C:\\corrupt.png", UnknownImageFormat},
                        Case{u"C:\\text.png", UnknownImageFormat}, Case{u"C:\\big.png", OutOfMemory},
                        Case{u"C:\\missing.png", FileNotFound}, Case{u"", InvalidParameter}}) {
    GpBitmap* bitmap = reinterpret_cast<GpBitmap*>(1);
    EXPECT_EQ(c.expected, GdipCreateBitmapFromFile(c.path, &bitmap)) << std::string(c.path, c.path + 1);
    EXPECT_EQ(nullptr, bitmap);
  }
}

TEST(GdiplusImages, AGdiBitmapRoundTripKeepsPremultipliedPixels) {
  Bitmap b(3, 1);
  b.SetPixel(0, 0, Color(100, 200, 50, 25));
  HBITMAP h = nullptr;
  ASSERT_EQ(Ok, GdipCreateHBITMAPFromBitmap(&b, &h, 0));
  Bitmap back(h, nullptr);
  EXPECT_EQ(wgdi::PictureOf(b).pixels, wgdi::PictureOf(back).pixels);
  HBITMAP onWhite = nullptr;
  b.GetHBITMAP(Color(255, 255, 255, 255), &onWhite);
  Bitmap composed(onWhite, nullptr);
  Color c;
  composed.GetPixel(1, 0, &c);
  EXPECT_EQ(0xFFFFFFFFu, c.GetValue());
  DeleteObject(h);
  DeleteObject(onWhite);
}

TEST(GdiplusPng, WrittenPicturesReadBackAndCompare) {
  wgdi::Picture p{2, 2, {0xFF102030, 0x80402010, 0, 0xFFFFFFFF}};
  const std::string file = wfile::Root() + "/p.png";
  ASSERT_TRUE(wgdi::WritePng(file, p));
  wgdi::Picture back;
  ASSERT_TRUE(wgdi::ReadPng(file, &back));
  const auto same = wgdi::Compare(p, back, 1);
  EXPECT_EQ(0, same.differing);
  wgdi::Picture other = p;
  other.pixels[3] = 0xFFFFFFF0;
  const auto d = wgdi::Compare(p, other, 4);
  EXPECT_EQ(1, d.differing);
  EXPECT_EQ(15, d.largest);
  EXPECT_DOUBLE_EQ(0.25, d.Share());
  std::string message;
  EXPECT_TRUE(wgdi::MatchesReference(other, file, 1, 0.25, &message)) << message;
  EXPECT_FALSE(wgdi::MatchesReference(other, file, 1, 0.2, &message));
  EXPECT_FALSE(wgdi::MatchesReference(wgdi::Picture{1, 1, {0}}, file, 255, 1.0, &message)) << "size differs";
}

}  // namespace
