#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <string>
#include <vector>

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

TEST(GdiplusDecode, PngBmpAndJpegFixturesDecode) {
  struct Case {
    const char* kind;
    int tolerance;
    bool keepsAlpha;
  };
  for (const Case& c : {Case{"png", 0, true}, Case{"bmp", 0, true}, Case{"jpg", 40, false}}) {
    const std::string name = std::string("skin.") + c.kind;
    wtesting::HostWrite(name, Encode(c.kind));
    GpBitmap* bitmap = nullptr;
    const std::u16string path = u"C:\\skin." + std::u16string(c.kind, c.kind + 3);
    ASSERT_EQ(Ok, GdipCreateBitmapFromFile(path.c_str(), &bitmap)) << c.kind;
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
  wtesting::HostWrite("corrupt.png", Encode("png").substr(0, 40));
  wtesting::HostWrite("text.png", "not a picture at all");
  wtesting::HostWrite("big.png", std::string(kMaxImageFileBytes + 1, 'x'));
  struct Case {
    const char16_t* path;
    Status expected;
  };
  for (const Case& c : {Case{u"C:\\forged.png", OutOfMemory}, Case{u"C:\\overlong.png", UnknownImageFormat},
                        Case{u"C:\\corrupt.png", UnknownImageFormat},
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
