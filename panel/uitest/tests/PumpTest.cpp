// The kit's pump runs messages as a message loop does: from inside a modal loop's idle moment, it stops
// once that loop has ended, so that the loop returns before the next message runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mfc/afxwnd.h"
#include "uitest/Pump.h"
#include "uitest/Script.h"
#include "win32/desktop.h"
#include "win32/system.h"
#include "win32/window.h"

namespace {

std::vector<std::string> g_order;
CDialog* g_dialog = nullptr;

// Posted work, as thread messages: a timer message names the procedure that does it.
void ComeNext(HWND, UINT, UINT_PTR, DWORD) { g_order.push_back("what was posted after the end"); }
void Post(TIMERPROC work) { PostMessageW(nullptr, WM_TIMER, 0, reinterpret_cast<LPARAM>(work)); }
// What the tray's "Quit" does with a box open: the open dialogs closed, then the quit posted.
void CloseThenPost(HWND, UINT, UINT_PTR, DWORD) {
  g_dialog->EndDialog(IDCANCEL);
  Post(&ComeNext);
}

// The quit a click posts after closing a box runs after the box's loop has returned (in the loop around
// it), not inside the box's loop.
TEST(Pump, InsideAModalLoopItStopsOnceTheLoopHasEnded) {
  CDialog dialog(IDD_SKIN_DIALOG);
  g_dialog = &dialog;
  g_order.clear();
  int idle = 0;
  wwin::SetIdleHook([&] {
    if (idle++ != 0) return;
    Post(&CloseThenPost);
    uitest::Pump();
    PostMessageW(nullptr, WM_NULL, 0, 0);  // the loop comes round, whatever the pump left it
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  g_order.push_back("the loop returned");
  wwin::SetIdleHook(nullptr);
  uitest::Pump();
  EXPECT_EQ(g_order, (std::vector<std::string>{"the loop returned", "what was posted after the end"}));
  g_dialog = nullptr;
}

TEST(Script, BlankLinesAndCommentsAreNoScriptLines) {
  const struct {
    const char* line;
    bool acted;
  } cases[] = {{"", false},         {"   \t", false}, {"\r", false},          {"# a comment", false},
               {"  #indented", false}, {"#", false},  {"click Play", true},   {"  wait 50\r", true},
               {"type #1", true}};
  for (const auto& c : cases) EXPECT_EQ(uitest::IsScriptLine(c.line), c.acted) << '"' << c.line << '"';
}

}  // namespace
