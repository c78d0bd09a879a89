/*
 * Queues mouse, keyboard and user messages for two windows of one thread, calls
 * FlushMouseMessages, and drains the queue to see what is left.
 */
#include <gtest/gtest.h>

#include "panel/Messages.h"
#include "win32/desktop.h"
#include "win32/window.h"

namespace {

LRESULT Plain(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

TEST(FlushMouseMessages, RemovesEveryMouseMessageOfTheThreadAndNothingElse) {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = &Plain;
  cls.lpszClassName = u"Plain";
  RegisterClassExW(&cls);
  HWND a = CreateWindowExW(0, u"Plain", u"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  // This window is never shown, so its mouse messages are posted directly; they prove that the
  // flush is not tied to one window.
  HWND b = CreateWindowExW(0, u"Plain", u"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  wwin::InjectClick(10, 10);
  wwin::InjectMouseWheel(120, 10, 10);
  PostMessageW(b, WM_MOUSEMOVE, 0, 0);
  PostMessageW(b, WM_MOUSEHWHEEL, 0, 0);
  PostMessageW(a, WM_USER, 0, 0);
  wwin::InjectKey('A', true);
  FlushMouseMessages();
  MSG m;
  std::vector<UINT> left;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) left.push_back(m.message);
  // Compares the order as well as the set, so a survivor that was lost, duplicated or moved fails
  // too.
  EXPECT_EQ(left, (std::vector<UINT>{WM_USER, WM_KEYDOWN}));
  DestroyWindow(a);
  DestroyWindow(b);
}

}  // namespace
