/*
 * Checks the GDI calls by their effect on raw pixels, return values and the layer's count of live
 * objects. The drawing tests work on a Canvas, whose memory they read directly, so expectations
 * are exact 0xAARRGGBB values. The others create handles themselves and release them before they
 * end, because objects left behind would show up in the live report.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "gdiplus/control.h"
#include "gdiplus/gdi.h"
#include "gdiplus/png.h"

namespace {

// A memory DC with a w x h 32-bit DIB section selected; cleans up after itself.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  std::uint32_t* bits = nullptr;
  int width, height;
  Canvas(int w, int h) : width(w), height(h) {
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* data = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &data, nullptr, 0);
    bits = static_cast<std::uint32_t*>(data);
    // The bitmap that was in the DC is kept because the destructor has to put it back: a bitmap
    // still selected cannot be deleted.
    previous = SelectObject(dc, bitmap);
  }
  ~Canvas() {
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // At 32 bits a pixel the rows need no padding, so the width is also the row step. Coordinates
  // are not checked.
  std::uint32_t At(int x, int y) const { return bits[y * width + x]; }
};

TEST(Gdi, BitBltCopiesExactlyThroughOriginsAndTheDestinationClip) {
  Canvas from(8, 8), to(8, 8);
  for (int i = 0; i < 64; ++i) {  // varied premultiplied pixels
    const std::uint32_t a = (i * 4) & 0xFF;
    // No colour exceeds its alpha, as premultiplied pixels require. For i = 10, alpha is 40, red
    // 10 and green 20: 0x280A1400.
    from.bits[i] = (a << 24) | (std::min<std::uint32_t>(a, i) << 16) | (std::min<std::uint32_t>(a, 2 * i) << 8);
  }
  ASSERT_TRUE(BitBlt(to.dc, 0, 0, 8, 8, from.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(0, std::memcmp(to.bits, from.bits, 64 * 4));

  std::memset(to.bits, 0, 64 * 4);
  SetViewportOrgEx(to.dc, 2, 1, nullptr);
  SetViewportOrgEx(from.dc, -1, 0, nullptr);
  HRGN clip = CreateRectRgn(0, 0, 5, 8);
  SelectClipRgn(to.dc, clip);
  // The DC keeps a copy of the region, so the handle can go at once.
  DeleteObject(clip);
  ASSERT_TRUE(BitBlt(to.dc, 0, 0, 4, 4, from.dc, 2, 3, SRCCOPY));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 5;  // cut at x = 5 by the clip
      // The target's origin moves (0, 0) to (2, 1) and the source's moves (2, 3) to (1, 3), so
      // target pixel (x, y) comes from (x - 1, y + 2). The clip is in device units and does not
      // move with the origin.
      const std::uint32_t expected = inside ? from.At(x - 1, y + 2) : 0u;
      EXPECT_EQ(expected, to.At(x, y)) << x << "," << y;
    }
}

TEST(Gdi, ObjectsFollowTheSelectionRulesAndAreCounted) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 3);
  ASSERT_NE(nullptr, bitmap);
  EXPECT_EQ(1, wgdi::Live(wgdi::Kind::Bitmap));
  HGDIOBJ stock = SelectObject(dc, bitmap);
  EXPECT_FALSE(DeleteObject(bitmap)) << "a selected bitmap stays";
  HDC other = CreateCompatibleDC(dc);
  EXPECT_EQ(nullptr, SelectObject(other, bitmap)) << "one DC at a time";
  ::BITMAP info{};
  ASSERT_EQ(static_cast<int>(sizeof info), GetObjectW(bitmap, sizeof info, &info));
  EXPECT_EQ(4, info.bmWidth);
  EXPECT_EQ(3, info.bmHeight);
  EXPECT_EQ(32, info.bmBitsPixel);
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH))) << "stock objects are never deleted";
  // Selecting the old bitmap back returns the one it replaces and frees it for deletion.
  EXPECT_EQ(bitmap, SelectObject(dc, stock));
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(bitmap)) << "a deleted handle stays invalid";
  DeleteDC(other);
  DeleteDC(dc);
  EXPECT_EQ("", wgdi::LiveReport());
}

TEST(Gdi, CreationFailuresAreInjectedPerKind) {
  HDC dc = CreateCompatibleDC(nullptr);
  // One creation passes and the next one fails, after which creation works again, as the three
  // calls below show.
  wgdi::FailCreation(wgdi::Kind::Bitmap, 1, 1);
  HBITMAP first = CreateCompatibleBitmap(dc, 2, 2);
  EXPECT_NE(nullptr, first);
  EXPECT_EQ(nullptr, CreateCompatibleBitmap(dc, 2, 2));
  HBITMAP third = CreateCompatibleBitmap(dc, 2, 2);
  EXPECT_NE(nullptr, third);
  EXPECT_EQ(nullptr, CreateCompatibleBitmap(dc, kMaxBitmapSide + 1, 1)) << "oversized";
  DeleteObject(first);
  DeleteObject(third);
  DeleteDC(dc);
}

TEST(Gdi, FillsAndFramesAreOpaqueWholePixels) {
  Canvas c(6, 5);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT r{1, 1, 5, 4};
  FillRect(c.dc, &r, red);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FrameRect(c.dc, &r, blue);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      // Right and bottom are exclusive, so the rectangle covers columns 1 to 4 and rows 1 to 3.
      // The frame is one pixel thick and lies inside it, leaving red only at (2, 2) and (3, 2).
      const bool in = x >= 1 && x < 5 && y >= 1 && y < 4;
      const bool edge = in && (x == 1 || x == 4 || y == 1 || y == 3);
      // Pixels have red in the higher byte and full alpha, unlike a COLORREF, where red is lowest
      // and there is no alpha.
      EXPECT_EQ(edge ? 0xFF0000FFu : in ? 0xFFFF0000u : 0u, c.At(x, y)) << x << "," << y;
    }
  DeleteObject(red);
  DeleteObject(blue);
}

TEST(Gdi, DeviceCapsAndSystemColours) {
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(96, GetDeviceCaps(screen, LOGPIXELSX));
  // Set after the DC was obtained: the same DC has to report the new value.
  wgdi::SetDpi(120);
  EXPECT_EQ(120, GetDeviceCaps(screen, LOGPIXELSY));
  EXPECT_EQ(32, GetDeviceCaps(screen, BITSPIXEL));
  EXPECT_EQ(1920, GetDeviceCaps(screen, HORZRES));
  EXPECT_EQ(RGB(255, 255, 225), GetSysColor(COLOR_INFOBK));
  EXPECT_EQ(RGB(0, 0, 0), GetSysColor(COLOR_INFOTEXT));
  ReleaseDC(nullptr, screen);
}

}  // namespace
