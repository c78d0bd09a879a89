// ".ico" files and icon resources through LoadImageW, and DrawIconEx.

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <string>
#include <vector>

#include "gdiplus/control.h"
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

// A zlib stream that inflates to `bytes` zero bytes from a few thousand: one literal zero, then
// copies of 258 bytes from one back, in the fixed codes (sent most significant bit first).
std::string ZeroStream(std::size_t bytes) {
  std::string out = "\x78\x01";
  std::uint32_t bits = 0;
  int count = 0;
  const auto put = [&](std::uint32_t value, int n) {
    bits |= value << count;
    for (count += n; count >= 8; count -= 8, bits >>= 8) out += char(bits & 0xFF);
  };
  const auto code = [&](std::uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) put((value >> i) & 1, 1);
  };
  put(1, 1), put(1, 2);  // the last block, fixed codes
  code(0x30, 8);         // literal 0
  for (std::size_t done = 1; done + 258 <= bytes; done += 258) code(0xC5, 8), code(0, 5);  // 258 bytes from 1 back
  code(0, 7);            // end of block
  put(0, 7);
  return out + std::string(4, '\0');  // the checksum, which the decoder does not check
}

// The PNG with the bytes of its only data chunk (shorter than 64 KiB) replaced.
std::string WithData(std::string png, const std::string& data) {
  const std::size_t type = png.find("IDAT");
  const std::size_t length = std::uint32_t(std::uint8_t(png[type - 2])) << 8 | std::uint8_t(png[type - 1]);
  const auto size = static_cast<std::uint32_t>(data.size());
  const char header[4] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
  png.replace(type + 4, length, data);
  png.replace(type - 4, 4, header, 4);
  return png;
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

// A PNG entry whose decode may take only what an icon can need, whatever its bytes claim: a data
// chunk that claims 256 MiB in a file of 67 bytes, and a data stream that inflates to 4 MiB behind a
// 16 x 16 header. The largest icon, of pixels that do not compress, still loads.
TEST(Icons, APngEntryTakesNoMoreMemoryThanAnIconNeeds) {
  constexpr std::size_t kIconNeeds = 2u << 20;  // 256 x 256 at 16 bits a channel, twice, with room
  std::string claiming = Png(1, kOpaqueRed);
  const char claim[4] = {0x0F, char(0xFF), char(0xFF), char(0xF0)};
  claiming.replace(claiming.find("IDAT") - 4, 4, claim, 4);
  claiming.resize(claiming.find("IDAT") + 4 + 4);  // a few data bytes, then the file ends
  const std::string inflating = WithData(Png(16, kOpaqueRed), ZeroStream(4u << 20));
  std::vector<unsigned char> noise(256 * 256 * 4);
  std::uint32_t seed = 1;
  for (unsigned char& byte : noise) byte = static_cast<unsigned char>((seed = seed * 1664525u + 1013904223u) >> 24);
  std::string largest;
  stbi_write_png_to_func(&AppendTo, &largest, 256, 256, 4, noise.data(), 256 * 4);
  const struct {
    const char* name;
    std::string entry;
    bool loads;
  } cases[] = {{"a chunk claiming 256 MiB", claiming, false},
               {"a stream inflating to 4 MiB", inflating, false},
               {"the largest icon", largest, true}};
  for (const auto& c : cases) {
    wgdi::TakeLargestDecoderBlock();
    HICON icon = Load(Ico({c.entry}), 0, 0);
    EXPECT_EQ(icon != nullptr, c.loads) << c.name;
    EXPECT_LE(wgdi::TakeLargestDecoderBlock(), kIconNeeds) << c.name;
    if (icon != nullptr) DestroyIcon(icon);
  }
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
