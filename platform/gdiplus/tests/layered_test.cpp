/*
 * Checks UpdateLayeredWindow on a real layered popup. The fixture gives each test a 1x1 window and
 * a memory DC holding a 4x2 bitmap, red on its left half, and the tests present that bitmap to the
 * window. What arrived is then read back by capturing the window and the screen, or from the
 * record handed to the present observer. Calls whose source area or window does not qualify must
 * return false.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gdiplus/layered.h"
#include "win32/desktop.h"

namespace {

LRESULT Plain(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

class Layered : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = &Plain;
    cls.lpszClassName = u"Plain";
    // The result is ignored because the class may already be registered by an earlier test in the
    // same process.
    RegisterClassExW(&cls);
    window_ = CreateWindowExW(WS_EX_LAYERED, u"Plain", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(dc_, 4, 2);
    previous_ = SelectObject(dc_, bitmap_);
    const RECT left{0, 0, 2, 2};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc_, &left, red);  // the right half stays transparent black
    DeleteObject(red);
  }
  void TearDown() override {
    // The bitmap has to leave the DC before it is deleted, since GDI does not delete a bitmap that
    // is still selected.
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
    DestroyWindow(window_);
  }
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

TEST_F(Layered, ContentIsCopiedWithPlaceAndComposedWithItsConstantAlpha) {
  const POINT at{10, 20};
  const SIZE size{4, 2};
  const POINT origin{0, 0};
  // 102 of 255 is 40 %, so opaque red, 0xFF, becomes 0x66 in both alpha and red.
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 102, AC_SRC_ALPHA};
  ASSERT_TRUE(UpdateLayeredWindow(window_, nullptr, &at, &size, dc_, &origin, 0, &blend, ULW_ALPHA));
  RECT r;
  GetWindowRect(window_, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right, 14);
  ShowWindow(window_, SW_SHOWNA);
  const wgdi::Picture own = wgdi::CaptureWindow(window_);
  ASSERT_EQ(own.width, 4);
  EXPECT_EQ(own.At(0, 0), 0x66660000u);  // 40 % of opaque red, premultiplied
  EXPECT_EQ(own.At(3, 1), 0u);
  // The rectangle starts one pixel left of the window: captured x = 1 is window column 0, and x =
  // 3 is column 2, the first transparent one.
  const wgdi::Picture screen = wgdi::CaptureScreen(RECT{9, 20, 13, 21}, 0xFF0000FFu);
  EXPECT_EQ(screen.At(0, 0), 0xFF0000FFu);  // backdrop beside the window
  // Red is 255 * 0.4 = 0x66, and the blue showing through is 255 * 0.6 = 0x99.
  EXPECT_EQ(screen.At(1, 0), 0xFF660099u);  // red OVER blue at 40 %
  EXPECT_EQ(screen.At(3, 0), 0xFF0000FFu);  // transparent pixel
  ShowWindow(window_, SW_HIDE);
  EXPECT_EQ(wgdi::CaptureScreen(RECT{9, 20, 13, 21}, 0xFF0000FFu).At(1, 0), 0xFF0000FFu);
}

TEST_F(Layered, TheObserverSeesEachPresentWithItsPictureAndConstantAlpha) {
  std::vector<wgdi::Presented> seen;
  wgdi::SetPresentObserver([&](const wgdi::Presented& p) { seen.push_back(p); });
  const SIZE size{4, 2};
  const POINT shifted{1, 0};
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 204, AC_SRC_ALPHA};
  ASSERT_TRUE(UpdateLayeredWindow(window_, nullptr, nullptr, &size, dc_, nullptr, 0, &blend, ULW_ALPHA));
  // Four columns from x = 1 would need column 4, but the bitmap ends at column 3.
  EXPECT_FALSE(UpdateLayeredWindow(window_, nullptr, nullptr, &size, dc_, &shifted, 0, &blend, ULW_ALPHA));
  wgdi::SetPresentObserver(nullptr);
  ASSERT_TRUE(UpdateLayeredWindow(window_, nullptr, nullptr, &size, dc_, nullptr, 0, &blend, ULW_ALPHA));
  ASSERT_EQ(seen.size(), 1u);  // the refused present and the one after the observer went are not seen
  EXPECT_EQ(seen[0].window, window_);
  EXPECT_EQ(seen[0].constantAlpha, 204);
  ASSERT_EQ(seen[0].picture.width, 4);
  ASSERT_EQ(seen[0].picture.height, 2);
  EXPECT_EQ(seen[0].picture.At(0, 0), 0xFFFF0000u);  // the content itself, without the constant alpha
  EXPECT_EQ(seen[0].picture.At(3, 1), 0u);
}

TEST_F(Layered, SourceOutsideTheBitmapOrAPlainWindowIsRefused) {
  const SIZE size{4, 2};
  const POINT shifted{1, 0};
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  EXPECT_FALSE(UpdateLayeredWindow(window_, nullptr, nullptr, &size, dc_, &shifted, 0, &blend, ULW_ALPHA));
  // The size and source fit here, so the missing WS_EX_LAYERED style is what gets the call
  // refused.
  HWND plain = CreateWindowExW(0, u"Plain", u"", WS_POPUP, 0, 0, 4, 2, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(UpdateLayeredWindow(plain, nullptr, nullptr, &size, dc_, nullptr, 0, &blend, ULW_ALPHA));
  DestroyWindow(plain);
}

}  // namespace
