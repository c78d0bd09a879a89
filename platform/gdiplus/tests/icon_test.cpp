// ".ico" files and icon resources through LoadImageW, and DrawIconEx.

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <string>
#include <vector>

#include "gdiplus/icons.h"
#include "gdiplus/png.h"
#include "host_files.h"
#include "win32/file.h"

namespace {

void AppendTo(void* context, void* data, int size) { static_cast<std::string*>(context)->append(static_cast<char*>(data), size); }

void Put16(std::string* out, unsigned v) { out->append({char(v & 0xFF), char(v >> 8)}); }
void Put32(std::string* out, std::uint32_t v) { Put16(out, v & 0xFFFF), Put16(out, v >> 16); }

// A square PNG entry of one straight colour (RGBA).
std::string Png(int side, const unsigned char rgba[4]) {
  std::vector<unsigned char> pixels;
  for (int i = 0; i < side * side; ++i) pixels.insert(pixels.end(), rgba, rgba + 4);
  std::string out;
  stbi_write_png_to_func(&AppendTo, &out, side, side, 4, pixels.data(), side * 4);
  return out;
}

// A square 32-bit DIB entry of one straight colour; `alpha` 0 everywhere makes the AND mask count,
// whose first pixel (top-left) is then transparent.
std::string Dib(int side, unsigned char b, unsigned char g, unsigned char r, unsigned char alpha) {
  std::string out;
  for (std::uint32_t v : {40u, std::uint32_t(side), std::uint32_t(side * 2)}) Put32(&out, v);
  Put16(&out, 1), Put16(&out, 32);
  for (int i = 0; i < 6; ++i) Put32(&out, 0);
  for (int i = 0; i < side * side; ++i) out.append({char(b), char(g), char(r), char(alpha)});
  const int stride = (side + 31) / 32 * 4;
  for (int row = 0; row < side; ++row)  // bottom-up: the last row is the top
    for (int i = 0; i < stride; ++i) out += char(row == side - 1 && i == 0 ? 0x80 : 0);
  return out;
}

// An icon file of the entries, with the directory's own sizes (which the reader does not trust).
std::string Ico(const std::vector<std::string>& entries) {
  std::string out;
  Put16(&out, 0), Put16(&out, 1), Put16(&out, static_cast<unsigned>(entries.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
  for (const std::string& e : entries) {
    out.append({char(16), char(16), 0, 0});
    Put16(&out, 1), Put16(&out, 32), Put32(&out, static_cast<std::uint32_t>(e.size())), Put32(&out, offset);
    offset += static_cast<std::uint32_t>(e.size());
  }
  for (const std::string& e : entries) out += e;
  return out;
}

HICON Load(const std::string& bytes, int width, int height, UINT flags = 0) {
  wtesting::HostWrite("icon.ico", bytes);
  return static_cast<HICON>(LoadImageW(nullptr, u"C:\\icon.ico", IMAGE_ICON, width, height, LR_LOADFROMFILE | flags));
}

wicon::Image ImageOf(HICON icon) {
  wicon::Image image;
  EXPECT_TRUE(wicon::ImageOf(icon, &image));
  return image;
}

const unsigned char kOpaqueRed[4] = {255, 0, 0, 255};

TEST(Icons, TheEntryComesFromTheSizeAskedForAndScales) {
  const std::string file = Ico({Png(16, kOpaqueRed), Dib(32, 255, 0, 0, 255), Dib(48, 0, 255, 0, 255)});
  const struct {
    int width, height;
    UINT flags;
    int side;
    std::uint32_t colour;
  } cases[] = {
      {0, 0, 0, 16, 0xFFFF0000},               // its own size: the first entry
      {32, 32, 0, 32, 0xFF0000FF},             // the exact one
      {0, 0, LR_DEFAULTSIZE, 32, 0xFF0000FF},  // the system icon size
      {40, 0, 0, 40, 0xFF00FF00},              // none exact: the nearest at least as large, scaled
      {64, 64, 0, 64, 0xFF00FF00},             // none large enough: the nearest, enlarged
      {24, 24, 0, 24, 0xFF0000FF},
  };
  for (const auto& c : cases) {
    HICON icon = Load(file, c.width, c.height, c.flags);
    ASSERT_NE(icon, nullptr) << c.width;
    const wicon::Image image = ImageOf(icon);
    EXPECT_EQ(image.width, c.side) << c.width;
    EXPECT_EQ(image.height, c.side) << c.width;
    EXPECT_EQ(image.pixels[image.pixels.size() / 2], c.colour) << c.width;
    DestroyIcon(icon);
  }
  EXPECT_EQ(wicon::LiveIcons(), 0);
}

TEST(Icons, ADibWithoutAlphaTakesItsMaskAndBadEntriesAreSkipped) {
  HICON icon = Load(Ico({Dib(16, 0, 0, 255, 0)}), 0, 0);
  ASSERT_NE(icon, nullptr);
  const wicon::Image image = ImageOf(icon);
  EXPECT_EQ(image.pixels[0], 0u);           // masked: transparent
  EXPECT_EQ(image.pixels[1], 0xFFFF0000u);  // opaque red
  DestroyIcon(icon);

  std::string truncated = Ico({Png(16, kOpaqueRed)});
  truncated.resize(truncated.size() - 10);
  std::string pastTheEnd = Ico({Png(16, kOpaqueRed)});
  pastTheEnd[6 + 12] = char(0x7F);  // the entry's offset beyond the file
  std::string eightBit = Ico({Dib(16, 0, 0, 255, 255)});
  eightBit[6 + 16 + 14] = 8;  // bits per pixel of the only entry
  const std::string tooLarge = Ico({Png(300, kOpaqueRed)});
  const std::string cases[] = {"", "not an icon", truncated, pastTheEnd, eightBit, tooLarge, Ico({})};
  for (const std::string& bytes : cases) {
    EXPECT_EQ(Load(bytes, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  }
  // A bad entry does not hide a good one after it.
  icon = Load(Ico({tooLarge.substr(22), Png(16, kOpaqueRed)}), 0, 0);
  EXPECT_NE(icon, nullptr);
  DestroyIcon(icon);
  EXPECT_EQ(LoadImageW(nullptr, u"C:\\missing.ico", IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(LoadImageW(nullptr, u"C:\\icon.ico", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
}

TEST(Icons, ResourcesAreSharedOrCopiedAndDrawOverTheDc) {
  EXPECT_EQ(LoadIconW(reinterpret_cast<HINSTANCE>(1), MAKEINTRESOURCEW(128)), nullptr);
  ASSERT_TRUE(wicon::SetResource(128, {2, 2, {0xFF0000FF, 0x80000080, 0, 0xFF00FF00}}));
  HICON shared = LoadIconW(reinterpret_cast<HINSTANCE>(1), MAKEINTRESOURCEW(128));
  EXPECT_EQ(LoadIconW(reinterpret_cast<HINSTANCE>(1), MAKEINTRESOURCEW(128)), shared);
  EXPECT_TRUE(DestroyIcon(shared));  // shared: kept
  EXPECT_EQ(ImageOf(shared).width, 2);
  EXPECT_EQ(wicon::LiveIcons(), 0);
  auto* copy = static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(128), IMAGE_ICON, 4, 4, 0));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(ImageOf(copy).width, 4);

  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, -4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  std::fill_n(static_cast<std::uint32_t*>(bits), 16, 0xFFFFFFFFu);
  ASSERT_TRUE(DrawIconEx(dc, 1, 1, shared, 0, 0, 0, nullptr, DI_NORMAL));
  const wgdi::Picture picture = wgdi::PictureOfDc(dc);
  EXPECT_EQ(picture.At(0, 0), 0xFFFFFFFFu);  // outside the icon
  EXPECT_EQ(picture.At(1, 1), 0xFF0000FFu);
  EXPECT_EQ(picture.At(2, 1), 0xFF7F7FFFu);  // half-transparent over white
  EXPECT_EQ(picture.At(1, 2), 0xFFFFFFFFu);  // transparent
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  DestroyIcon(copy);
}

}  // namespace
