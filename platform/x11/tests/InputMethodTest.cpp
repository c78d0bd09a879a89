// The presenter with an input-method server (uim-xim) on a private X server, driven by real keys: a
// server that runs when the program opens, or starts after it, takes the keys; one that ends leaves
// them to Xlib's own method, and one that restarts takes them again.

#include <gtest/gtest.h>

#include <cstdlib>

#include "Fixture.h"
#include "InputMethodServer.h"

// Last: Xlib defines names (Status, None, ...) that the other layers use.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace x11test;

constexpr const char16_t* kOwnText = u"1";            // the key "1" through Xlib's own method
constexpr const char16_t* kServersText = u"\u0268";  // through the server's X-SAMPA method

// The parameter: whether the server runs before the program opens.
class X11InputMethod : public X11Desktop, public testing::WithParamInterface<bool> {
 protected:
  void StartDesktop() override {
    ASSERT_NO_FATAL_FAILURE(X11Desktop::StartDesktop());
    setenv("XMODIFIERS", InputMethodServer::kModifiers, 1);  // the user's choice, read as the presenter opens
    if (GetParam()) {
      std::string error;
      ASSERT_TRUE(inputMethod_.Start(display_, &error)) << error;
    }
  }
  void TearDown() override {
    if (presenter_ != nullptr) StopServer();  // heard of before the windows go
    inputMethod_.Stop();
    X11Desktop::TearDown();
    unsetenv("XMODIFIERS");
  }

  // Starts the server and waits until the presenter's windows type through it.
  void StartServer() {
    std::string error;
    ASSERT_TRUE(inputMethod_.Start(display_, &error)) << error;
    ASSERT_TRUE(PumpUntil([&] { return presenter_->UsesChosenInputMethod(); }));
  }
  // Ends the server and waits until the presenter's windows type through Xlib's own method.
  void StopServer() {
    inputMethod_.Stop();
    ASSERT_TRUE(PumpUntil([&] { return !presenter_->UsesChosenInputMethod(); }));
  }

  // Types "1" into `w`, first turning the server's method on in its input context (Shift+Space) when
  // `throughServer`, and waits until `w` has typed `expected` in all.
  void TypeOne(HWND w, bool throughServer, const std::u16string& expected) {
    if (throughServer) {
      const KeyCode shift = XKeysymToKeycode(client_, XK_Shift_L);
      XTestFakeKeyEvent(client_, shift, True, CurrentTime);
      ASSERT_TRUE(FakeKey(client_, XK_space));
      XTestFakeKeyEvent(client_, shift, False, CurrentTime);
    }
    ASSERT_TRUE(FakeKey(client_, XK_1));
    EXPECT_TRUE(PumpUntil([&] { return Typed(w) == expected; }))
        << wtext::ToUtf8(Typed(w)) << " " << testing::PrintToString(Pressed(w));
  }

  InputMethodServer inputMethod_;
};

INSTANTIATE_TEST_SUITE_P(Before, X11InputMethod, testing::Values(true));
INSTANTIATE_TEST_SUITE_P(After, X11InputMethod, testing::Values(false));

TEST_P(X11InputMethod, AServerThatStartsEndsOrRestartsWhileTheProgramRunsIsFollowed) {
  HWND w = Make({100, 100, 300, 200}, u"Typing");
  SetForegroundWindow(w);
  ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(w); }));
  std::u16string typed;
  if (GetParam()) {
    EXPECT_TRUE(presenter_->UsesChosenInputMethod());
  } else {
    EXPECT_FALSE(presenter_->UsesChosenInputMethod());
    ASSERT_NO_FATAL_FAILURE(TypeOne(w, false, typed += kOwnText));
    ASSERT_NO_FATAL_FAILURE(StartServer());
  }
  ASSERT_NO_FATAL_FAILURE(TypeOne(w, true, typed += kServersText));

  // Ended: the keys keep their text meanwhile.
  ASSERT_NO_FATAL_FAILURE(StopServer());
  ASSERT_NO_FATAL_FAILURE(TypeOne(w, false, typed += kOwnText));

  // Restarted: the new server takes them, in the window's new input context.
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_NO_FATAL_FAILURE(TypeOne(w, true, typed += kServersText));
}

}  // namespace
