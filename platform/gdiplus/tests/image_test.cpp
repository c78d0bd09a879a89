#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "../src/jpeg_decoder.h"
#include "gdiplus/gdiplus.h"
#include "gdiplus/png.h"
#include "host_files.h"
#include "win32/file.h"

using namespace Gdiplus;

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

// A JPEG of our own, `components` bytes a pixel in `space` (CMYK written inverted, as Adobe does),
// sequential or progressive.
struct JpegSpec {
  int width, height;
  J_COLOR_SPACE space;
  int components;
  bool progressive;
  std::vector<unsigned char> pixels;  // rows of width x components bytes
};

std::string EncodeJpeg(const JpegSpec& spec) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(spec.width);
  info.image_height = static_cast<JDIMENSION>(spec.height);
  info.input_components = spec.components;
  info.in_color_space = spec.space;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  if (spec.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    auto* row = const_cast<JSAMPLE*>(spec.pixels.data() + info.next_scanline * spec.width * spec.components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return out;
}

// `width` x `height` pixels of one colour.
JpegSpec Plain(int width, int height, J_COLOR_SPACE space, std::vector<unsigned char> pixel, bool progressive) {
  JpegSpec spec{width, height, space, static_cast<int>(pixel.size()), progressive, {}};
  for (int i = 0; i < width * height; ++i) spec.pixels.insert(spec.pixels.end(), pixel.begin(), pixel.end());
  return spec;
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

// A progressive grey JPEG of `scans` scans that hold no data: the first of the DC values, each other
// of all the AC coefficients again (a decoder warns of the repetition and of the missing data, and
// goes on). Ten bytes a scan, each a pass over the picture's blocks.
std::string ScansWithoutData(int width, int height, int scans) {
  const auto bytes = [](std::initializer_list<int> values) {
    std::string out;
    for (const int value : values) out += static_cast<char>(value);
    return out;
  };
  std::string jpeg = bytes({0xFF, 0xD8});
  const auto segment = [&](int marker, const std::string& body) {
    const int length = static_cast<int>(body.size()) + 2;
    jpeg += bytes({0xFF, marker, length >> 8, length & 0xFF}) + body;
  };
  segment(0xDB, std::string(1, '\0') + std::string(64, '\1'));  // table 0, 8-bit, all ones
  // Progressive frame: 8 bits, the size, one component (id 1, unsampled, table 0).
  segment(0xC2, bytes({8, height >> 8, height & 0xFF, width >> 8, width & 0xFF, 1, 1, 0x11, 0}));
  // A DC and an AC table 0, each of one 1-bit code (for the value 0).
  for (const int table : {0x00, 0x10}) segment(0xC4, bytes({table, 1}) + std::string(16, '\0'));
  segment(0xDA, bytes({1, 1, 0x00, 0, 0, 0}));  // component 1 with tables 0, coefficient 0
  for (int scan = 1; scan < scans; ++scan) segment(0xDA, bytes({1, 1, 0x00, 1, 63, 0}));  // coefficients 1-63
  return jpeg + bytes({0xFF, 0xD9});
}

// Every scan costs a pass over the picture whatever it holds, so the number of scans is limited: up to
// the limit a picture decodes, past it the file is refused, also at the largest size within the caps,
// where thousands of scans without data would keep the decoder for many seconds.
TEST(GdiplusDecode, AJpegOfMoreScansThanTheLimitIsRefused) {
  struct Case {
    const char* name;
    std::string bytes;
    Status expected;
  };
  const Case cases[] = {
      {"at_the_limit", ScansWithoutData(16, 8, kCorvaneJpegMaxScans), Ok},
      {"one_past_the_limit", ScansWithoutData(16, 8, kCorvaneJpegMaxScans + 1), UnknownImageFormat},
      {"largest_picture_of_many_scans", ScansWithoutData(kMaxImageSide, kMaxImagePixels / kMaxImageSide, 6000),
       UnknownImageFormat},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, LoadStatus(std::string(c.name) + ".jpg", c.bytes)) << c.name;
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
  std::vector<unsigned char> row(512 * 3);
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
