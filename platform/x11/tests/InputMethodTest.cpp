// The presenter with an input-method server (uim-xim) on a private X server, driven by real keys: a
// server that runs when the program opens, or starts after it, takes the keys; one that ends leaves
// them to Xlib's own method, and one that restarts takes them again. A server that stops answering
// (stopped, or killed while requests wait for it; one of the tests' own that never answers a
// connection) freezes nothing: the windows take clicks, paint, and the keys typed next go through
// Xlib's own method, until the server announces itself again; the presenter closes meanwhile.

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <ostream>

#include "Fixture.h"
#include "InputMethodServer.h"
#include "SilentInputMethodServer.h"

// Last: Xlib defines names (Status, None, ...) that the other layers use.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace x11test;

constexpr const char16_t* kOwnText = u"1";            // the key "1" through Xlib's own method
constexpr const char16_t* kServersText = u"\u0268";  // through the server's X-SAMPA method

// A desktop whose user chose the test's input-method server (XMODIFIERS), the server running when the
// presenter opens where ServerFirst() says so.
class InputMethodDesktop : public X11Desktop {
 protected:
  virtual bool ServerFirst() const = 0;
  void StartDesktop() override {
    ASSERT_NO_FATAL_FAILURE(X11Desktop::StartDesktop());
    setenv("XMODIFIERS", InputMethodServer::kModifiers, 1);  // the user's choice, read as the presenter opens
    if (ServerFirst()) {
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
    ASSERT_TRUE(PumpUntil([&] { return !presenter_->UsesChosenInputMethod(); }))
        << "its selection's owner " << XGetSelectionOwner(client_, XInternAtom(client_, "@server=uim", False));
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

  // Puts the keysym on a key that has none, as another keyboard layout would.
  bool GiveSpareKey(KeySym sym) {
    int first = 0, last = 0;
    XDisplayKeycodes(client_, &first, &last);
    for (int code = last; code >= first; --code) {
      int perCode = 0;
      KeySym* syms = XGetKeyboardMapping(client_, static_cast<KeyCode>(code), 1, &perCode);
      bool spare = true;
      for (int i = 0; i < perCode; ++i) spare &= syms[i] == NoSymbol;
      XFree(syms);
      if (!spare) continue;
      XChangeKeyboardMapping(client_, code, 1, &sym, 1);
      XSync(client_, False);
      return true;
    }
    return false;
  }

  // A window shown and given the focus, once the server has it.
  HWND MakeFocused(RECT r, const char16_t* title) {
    HWND w = Make(r, title);
    SetForegroundWindow(w);
    EXPECT_TRUE(PumpUntil([&] { return Focus() == XOf(w); }));
    return w;
  }

  InputMethodServer inputMethod_;
};

// The parameter: whether the server runs before the program opens.
class X11InputMethod : public InputMethodDesktop, public testing::WithParamInterface<bool> {
 protected:
  bool ServerFirst() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Before, X11InputMethod, testing::Values(true));
INSTANTIATE_TEST_SUITE_P(After, X11InputMethod, testing::Values(false));

TEST_P(X11InputMethod, AServerThatStartsEndsOrRestartsWhileTheProgramRunsIsFollowed) {
  HWND w = MakeFocused({100, 100, 300, 200}, u"Typing");
  std::u16string typed;
  if (GetParam()) {
    EXPECT_TRUE(PumpUntil([&] { return presenter_->UsesChosenInputMethod(); }));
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

// Another client takes the server's selection (as a new server would, while the old one runs on, or a
// server gives it up before its process ends): the server is left at once, no key needed to find out.
TEST_P(X11InputMethod, AServerWhoseSelectionGoesToAnotherOwnerIsLeftAtOnce) {
  HWND w = MakeFocused({100, 100, 300, 200}, u"Typing");
  if (!GetParam()) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
  }
  ASSERT_TRUE(PumpUntil([&] { return presenter_->UsesChosenInputMethod(); }));
  const Atom selection = XInternAtom(client_, "@server=uim", False);
  const Window taker = XCreateSimpleWindow(client_, DefaultRootWindow(client_), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(client_, selection, taker, CurrentTime);
  EXPECT_TRUE(PumpUntil([&] { return !presenter_->UsesChosenInputMethod(); }));
  ASSERT_NO_FATAL_FAILURE(TypeOne(w, false, kOwnText));
  XDestroyWindow(client_, taker);  // the selection has no owner: the server ends as the tests stop it
  XSync(client_, False);
}

// How a server stops answering while requests wait for it, and how it comes back; which request it
// is stuck with (the others wait behind it).
enum class Stuck { Key, Context, Opening };
struct Silence {
  const char* name;
  bool killed;  // stopped, then killed with the requests on their way; else stopped, then continued
  Stuck stuck;  // a key, a new window's input context, or the opening of its method (stopped before)
};

std::ostream& operator<<(std::ostream& out, const Silence& s) { return out << s.name; }

class X11InputMethodSilence : public InputMethodDesktop, public testing::WithParamInterface<Silence> {
 protected:
  bool ServerFirst() const override { return true; }
  void StartDesktop() override {
    ASSERT_NO_FATAL_FAILURE(InputMethodDesktop::StartDesktop());
    if (GetParam().stuck == Stuck::Opening) {
      ASSERT_TRUE(inputMethod_.Signal(SIGSTOP));  // the presenter opens its method next
    }
  }
  void TearDown() override {
    inputMethod_.Signal(SIGCONT);
    InputMethodDesktop::TearDown();
  }

  // The server stopped, with a request of each kind on its way to it: a new window's input context, a
  // key ("2") and the focus going to the new window, which is returned. The server takes the keys
  // before, unless it was stopped before the presenter opened.
  HWND SilenceWithRequests() {
    if (GetParam().stuck != Stuck::Opening) {
      EXPECT_TRUE(PumpUntil([&] { return presenter_->UsesChosenInputMethod(); }));
      EXPECT_TRUE(inputMethod_.Signal(SIGSTOP));
    }
    const auto key = [&] {
      EXPECT_TRUE(FakeKey(client_, XK_2));  // in the window that has the focus
      XSync(client_, False);
    };
    if (GetParam().stuck == Stuck::Key) key();
    HWND next = Make({400, 100, 600, 200}, u"Next");
    Pump();
    if (GetParam().stuck != Stuck::Key) key();
    SetForegroundWindow(next);
    Pump();
    return next;
  }
};

INSTANTIATE_TEST_SUITE_P(Silences, X11InputMethodSilence,
                         testing::Values(Silence{"StoppedWithAKey", false, Stuck::Key},
                                         Silence{"StoppedWithAContext", false, Stuck::Context},
                                         Silence{"StoppedWhileOpened", false, Stuck::Opening},
                                         Silence{"KilledWithAKey", true, Stuck::Key},
                                         Silence{"KilledWithAContext", true, Stuck::Context},
                                         Silence{"KilledWhileOpened", true, Stuck::Opening}),
                         [](const testing::TestParamInfo<Silence>& info) { return std::string(info.param.name); });

// The windows take a click and paint, the focused one takes keys through Xlib's own method, and the
// server is taken up again once it answers (continued) or another one announces itself (started anew).
TEST_P(X11InputMethodSilence, NothingWaitsForAServerThatStopsAnsweringAndItIsTakenUpAgainOnceItAnswers) {
  MakeFocused({100, 100, 300, 200}, u"Typing");
  HWND next = SilenceWithRequests();
  if (GetParam().killed) {
    ASSERT_TRUE(inputMethod_.Signal(SIGKILL));
  }

  FakeClick(client_, 500, 150);
  EXPECT_TRUE(PumpUntil([&] { return !SeenOf(next, WM_LBUTTONDOWN).empty(); }));
  constexpr std::uint32_t kNew = 0xFFA06020;
  wwin::SetLayeredContent(next, nullptr, 200, 100, Content(200, 100, kNew), 255);
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(500, 150) == (kNew & 0xFFFFFF); }));
  ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(next); }));
  // The key that waited for the server may come late: after the focus moved.
  ASSERT_TRUE(FakeKey(client_, XK_1));
  EXPECT_TRUE(PumpUntil([&] { return Typed(next) == kOwnText || Typed(next) == std::u16string(u"2") + kOwnText; }))
      << wtext::ToUtf8(Typed(next));
  EXPECT_FALSE(presenter_->UsesChosenInputMethod());
  // Xlib's own method composes: a dead acute, then "e".
  const std::u16string before = Typed(next);
  ASSERT_TRUE(GiveSpareKey(XK_dead_acute));
  ASSERT_TRUE(FakeKey(client_, XK_dead_acute));
  ASSERT_TRUE(FakeKey(client_, XK_e));
  EXPECT_TRUE(PumpUntil([&] { return Typed(next) == before + u"\u00e9"; })) << wtext::ToUtf8(Typed(next));

  if (GetParam().killed) {
    inputMethod_.Stop();
    ASSERT_NO_FATAL_FAILURE(StartServer());
  } else {
    // Continued, it kept its selection and is taken up again without announcing itself.
    ASSERT_TRUE(inputMethod_.Signal(SIGCONT));
    ASSERT_TRUE(PumpUntil([&] { return presenter_->UsesChosenInputMethod(); }));
  }
  ASSERT_NO_FATAL_FAILURE(TypeOne(next, true, Typed(next) + kServersText));
}

// The presenter closes while the stopped server has requests of each kind on their way: nothing waits
// for it, and nothing of the presenter's is left (its threads ended, its memory freed).
TEST_P(X11InputMethodSilence, ThePresenterClosesWhileTheServerKeepsItsRequests) {
  MakeFocused({100, 100, 300, 200}, u"Typing");
  SilenceWithRequests();
  if (GetParam().killed) {
    ASSERT_TRUE(inputMethod_.Signal(SIGKILL));
  }
  for (HWND made : made_) DestroyWindow(made);
  Pump();
  wwin::SetPresenter(nullptr);
  presenter_.reset();
}

// A server of the tests' own that answers what is asked of its selection up to the request it leaves
// unanswered (the parameter).
class X11SilentInputMethod : public X11Desktop, public testing::WithParamInterface<SilentInputMethodServer::Hang> {
 protected:
  void StartDesktop() override {
    ASSERT_NO_FATAL_FAILURE(X11Desktop::StartDesktop());
    setenv("XMODIFIERS", SilentInputMethodServer::kModifiers, 1);
    std::string error;
    ASSERT_TRUE(silent_.Start(display_, GetParam(), &error)) << error;
  }
  // The presenter closes while the server keeps its request waiting; the server goes before the
  // display.
  void TearDown() override {
    for (HWND made : made_) DestroyWindow(made);
    Pump();
    wwin::SetPresenter(nullptr);
    presenter_.reset();
    silent_.Stop();
    X11Desktop::TearDown();
    unsetenv("XMODIFIERS");
  }

  SilentInputMethodServer silent_;
};

INSTANTIATE_TEST_SUITE_P(Hangs, X11SilentInputMethod,
                         testing::Values(SilentInputMethodServer::Hang::Transport,
                                         SilentInputMethodServer::Hang::Connection),
                         [](const testing::TestParamInfo<SilentInputMethodServer::Hang>& info) {
                           return std::string(info.param == SilentInputMethodServer::Hang::Transport ? "AtTheTransport"
                                                                                                    : "AtTheConnection");
                         });

TEST_P(X11SilentInputMethod, KeysGoThroughXlibsOwnMethodWhileAServerHangsAsItsMethodOpens) {
  HWND w = Make({100, 100, 300, 200}, u"Typing");
  SetForegroundWindow(w);
  ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(w); }));
  ASSERT_TRUE(FakeKey(client_, XK_1));
  EXPECT_TRUE(PumpUntil([&] { return Typed(w) == kOwnText; })) << wtext::ToUtf8(Typed(w));
  EXPECT_FALSE(presenter_->UsesChosenInputMethod());
}

}  // namespace
