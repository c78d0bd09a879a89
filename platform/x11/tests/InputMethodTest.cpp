// The presenter with input-method servers on a private X server, driven by real keys. uim-xim (its
// X-SAMPA method): a server that runs when the program opens, or starts after it, takes the keys; one
// that ends leaves them to Xlib's own method and loses the keys it had (the method's toggle in flight
// types nothing), and one that restarts takes them again; keys the X server held back while a server
// ended or started are decided where it reports them. A server that stops answering holds only the
// keys it has: the windows take a click and paint within about the patience, its keys come out once it
// continues, and one stopped while its method opens (or one of the tests' own that hangs there) leaves
// the keys to Xlib's own, each after its own patience (continued within it, it takes them); the
// presenter closes meanwhile; one stopped with several keys and a click after them types their texts
// in order where the keys were typed. The tests' own slow server answers every key after 1.5 s: the
// input that follows goes on after about a second, the answers come whole and in order, and each in
// its key's place among the input (also where the server holds back what it sends synchronously, as
// uim-xim does). With a quirk: a text it sends after its key's answer goes where that key went; an
// error about another request than a key refuses no key; a server that sends more than a message
// holds is left. Xlib's own method composes any character while the process keeps its locale, where no
// other thread could see the locale switched for its opening.

#include <gtest/gtest.h>

#include <signal.h>

#include <clocale>
#include <cstdlib>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#include "Fixture.h"
#include "InputMethodServer.h"
#include "SilentInputMethodServer.h"
#include "SlowInputMethodServer.h"
#include "input_server.h"

// Last: Xlib defines names (Status, None, ...) that the other layers use.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace x11test;

constexpr const char16_t* kOwnText = u"1";            // the key "1" through Xlib's own method
constexpr const char16_t* kServersText = u"\u0268";  // through the server's method, once it is on
// How long what must not wait for a server takes at most: a small multiple of the patience (room for
// a loaded machine; a patience raised to this bound fails the tests).
constexpr auto kBound = 6 * wx11::kServerPatience;

// A desktop whose keys the tests type: a window with the focus, and keysyms on spare keys.
class TypingDesktop : public X11Desktop {
 protected:
  // A window shown and given the focus, once the server has it.
  HWND MakeFocused(RECT r, const char16_t* title) {
    HWND w = Make(r, title);
    SetForegroundWindow(w);
    EXPECT_TRUE(PumpUntil([&] { return Focus() == XOf(w); }));
    return w;
  }

  // The keysyms the tests type that the server's layout lacks go on spare keys, as another keyboard
  // layout would put them, before the program opens: the program reads the layout it opens with
  // (a layout that changes as the keys come is not what these tests look at).
  // The connection stays open: the server would reset the layout when its last client leaves.
  void StartDesktop() override {
    ASSERT_NO_FATAL_FAILURE(X11Desktop::StartDesktop());
    layout_ = XOpenDisplay(display_.c_str());
    ASSERT_NE(layout_, nullptr);
    for (KeySym sym : {XK_dead_acute, XK_dead_macron, XK_Cyrillic_ze}) EXPECT_TRUE(GiveSpareKey(layout_, sym));
  }
  void TearDown() override {
    if (layout_ != nullptr) XCloseDisplay(layout_);
    layout_ = nullptr;
    X11Desktop::TearDown();
  }

  static bool GiveSpareKey(Display* layout, KeySym sym) {
    int first = 0, last = 0;
    XDisplayKeycodes(layout, &first, &last);
    for (int code = last; code >= first; --code) {
      int perCode = 0;
      KeySym* syms = XGetKeyboardMapping(layout, static_cast<KeyCode>(code), 1, &perCode);
      bool spare = true;
      for (int i = 0; i < perCode; ++i) spare &= syms[i] == NoSymbol;
      XFree(syms);
      if (!spare) continue;
      XChangeKeyboardMapping(layout, code, 1, &sym, 1);
      XSync(layout, False);
      return true;
    }
    return false;
  }

  Display* layout_ = nullptr;

  // Shift+Space, which turns the servers' methods on.
  void TypeToggle() {
    const KeyCode shift = XKeysymToKeycode(client_, XK_Shift_L);
    XTestFakeKeyEvent(client_, shift, True, CurrentTime);
    ASSERT_TRUE(FakeKey(client_, XK_space));
    XTestFakeKeyEvent(client_, shift, False, CurrentTime);
    XSync(client_, False);
  }

  // A dead acute, then "e", on keys of their own: Xlib's own method composes them.
  void TypeComposed() {
    ASSERT_TRUE(FakeKey(client_, XK_dead_acute));
    ASSERT_TRUE(FakeKey(client_, XK_e));
  }
};

// A desktop whose user chose uim-xim (XMODIFIERS), the server running when the presenter opens where
// ServerFirst() says so.
class InputMethodDesktop : public TypingDesktop {
 protected:
  virtual bool ServerFirst() const = 0;
  void StartDesktop() override {
    ASSERT_NO_FATAL_FAILURE(TypingDesktop::StartDesktop());
    setenv("XMODIFIERS", InputMethodServer::kModifiers, 1);  // the user's choice, read as the presenter opens
    if (ServerFirst()) {
      std::string error;
      ASSERT_TRUE(inputMethod_.Start(display_, &error)) << error;
    }
  }
  void TearDown() override {
    if (presenter_ != nullptr) StopServer();  // heard of before the windows go
    inputMethod_.Stop();
    TypingDesktop::TearDown();
    unsetenv("XMODIFIERS");
  }

  bool Owned() { return XGetSelectionOwner(client_, XInternAtom(client_, "@server=uim", False)) != None; }

  // Starts the server and waits until the presenter's windows type through it.
  void StartServer() {
    std::string error;
    ASSERT_TRUE(inputMethod_.Start(display_, &error)) << error;
    ASSERT_TRUE(PumpUntil([&] { return presenter_->UsesChosenInputMethod(); }));
  }
  // Ends the server and waits until the presenter's windows type through Xlib's own method.
  void StopServer() {
    inputMethod_.Stop();
    ASSERT_TRUE(PumpUntil([&] { return !presenter_->UsesChosenInputMethod(); })) << "its selection owned " << Owned();
  }
  // Kills the server with what it has on its way, and waits until the presenter left it.
  void KillServer() {
    ASSERT_TRUE(inputMethod_.Signal(SIGKILL));
    ASSERT_TRUE(PumpUntil([&] { return !Owned() && !presenter_->UsesChosenInputMethod(); }));
  }

  // Types "1" into `w`, first turning the server's method on in its input context (Shift+Space) when
  // `throughServer`, and waits until `w` has typed `expected` in all.
  void TypeOne(HWND w, bool throughServer, const std::u16string& expected) {
    if (throughServer) {
      ASSERT_NO_FATAL_FAILURE(TypeToggle());
    }
    ASSERT_TRUE(FakeKey(client_, XK_1));
    EXPECT_TRUE(PumpUntil([&] { return Typed(w) == expected; }))
        << wtext::ToUtf8(Typed(w)) << " " << testing::PrintToString(Pressed(w));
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

  // Restarted: the new server takes them, in the window's new input context, also the method's
  // Shift+Space and "1" typed while its method opens.
  std::string error;
  ASSERT_TRUE(inputMethod_.Start(display_, &error)) << error;
  ASSERT_NO_FATAL_FAILURE(TypeOne(w, true, typed += kServersText));
}

// Another client takes the server's selection (as a new server would, while the old one runs on, or a
// server gives it up before its process ends): the server is left at once, no key needed to find out;
// the new owner answers nothing, and the keys are Xlib's own.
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

class X11RunningInputMethod : public InputMethodDesktop {
 protected:
  bool ServerFirst() const override { return true; }
};

// The server dies while the method's toggle (Shift+Space) and a key are on their way to it: neither
// types anything (no space, no Latin "1"); the key typed after its end goes through Xlib's own method.
TEST_F(X11RunningInputMethod, TheKeysAServerHadWhenItDiedTypeNothing) {
  HWND w = MakeFocused({100, 100, 300, 200}, u"Typing");
  ASSERT_TRUE(PumpUntil([&] { return presenter_->UsesChosenInputMethod(); }));
  ASSERT_TRUE(inputMethod_.Signal(SIGSTOP));
  ASSERT_NO_FATAL_FAILURE(TypeToggle());
  ASSERT_TRUE(FakeKey(client_, XK_1));
  ASSERT_NO_FATAL_FAILURE(KillServer());
  ASSERT_TRUE(FakeKey(client_, XK_2));
  EXPECT_TRUE(PumpUntil([&] { return !Typed(w).empty(); }));
  EXPECT_EQ(wtext::ToUtf8(Typed(w)), "2") << testing::PrintToString(Pressed(w));
}

// Keys the X server holds back (another client's grab freezes the keyboard) while a server ends, or
// starts, come after the X server reported that: they are decided by where it reports them, not by the
// time they were typed. After a server's end they go through Xlib's own method ("1"); after a server's
// start, to it (its method's Shift+Space, then "1", which commits "ɨ").
struct HeldAcross {
  const char* name;
  bool starts;  // the server starts while the keys are held; else it is killed then
  const char16_t* typed;
};

std::ostream& operator<<(std::ostream& out, const HeldAcross& h) { return out << h.name; }

class X11KeysHeldAcrossAServersChange : public InputMethodDesktop, public testing::WithParamInterface<HeldAcross> {
 protected:
  bool ServerFirst() const override { return !GetParam().starts; }
};

INSTANTIATE_TEST_SUITE_P(Changes, X11KeysHeldAcrossAServersChange,
                         testing::Values(HeldAcross{"ItsEnd", false, kOwnText},
                                         HeldAcross{"ItsStart", true, kServersText}),
                         [](const testing::TestParamInfo<HeldAcross>& info) { return std::string(info.param.name); });

TEST_P(X11KeysHeldAcrossAServersChange, AreDecidedWhereTheXServerReportsThem) {
  HWND w = MakeFocused({100, 100, 300, 200}, u"Typing");
  ASSERT_TRUE(PumpUntil([&] { return presenter_->UsesChosenInputMethod() == !GetParam().starts; }));
  Display* grabber = XOpenDisplay(display_.c_str());
  ASSERT_NE(grabber, nullptr);
  ASSERT_EQ(XGrabPointer(grabber, DefaultRootWindow(grabber), False, 0, GrabModeAsync, GrabModeSync, None, None,
                         CurrentTime),
            GrabSuccess);
  XSync(grabber, False);
  if (GetParam().starts) {
    ASSERT_NO_FATAL_FAILURE(TypeToggle());
  }
  ASSERT_TRUE(FakeKey(client_, XK_1));
  if (GetParam().starts) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
  } else {
    ASSERT_NO_FATAL_FAILURE(KillServer());
  }
  EXPECT_EQ(Typed(w), u"") << "the keys came before the grab let them go";
  XCloseDisplay(grabber);  // its grab ends
  EXPECT_TRUE(PumpUntil([&] { return Typed(w) == GetParam().typed; })) << wtext::ToUtf8(Typed(w));
}

// The server stopped with several keys on their way to it and a click in another window after them:
// once it continues, their texts come in order, to the window they were typed in.
TEST_F(X11RunningInputMethod, TheTextsOfTheKeysAStoppedServerHadGoWhereTheKeysWereTypedInOrder) {
  HWND w = MakeFocused({100, 100, 300, 200}, u"Typing");
  HWND other = Make({400, 100, 600, 200}, u"Other");
  ASSERT_TRUE(PumpUntil([&] { return presenter_->UsesChosenInputMethod() && MapState(other) == IsViewable; }));
  ASSERT_NO_FATAL_FAILURE(TypeOne(w, true, kServersText));
  ASSERT_TRUE(inputMethod_.Signal(SIGSTOP));
  for (KeySym sym : {XK_1, XK_e, XK_4}) EXPECT_TRUE(FakeKey(client_, sym));
  FakeClick(client_, 500, 150);
  EXPECT_TRUE(PumpWithin(kBound, [&] { return GetForegroundWindow() == other; }));
  ASSERT_TRUE(inputMethod_.Signal(SIGCONT));
  EXPECT_TRUE(PumpUntil([&] { return Typed(w) == u"\u0268\u0268e\u027e"; })) << wtext::ToUtf8(TypedAnywhere());
  EXPECT_EQ(Typed(other), u"");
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
  // key ("2", in the window that has the focus) and the focus going to the new window, which is
  // returned. The server takes the keys before, unless it was stopped before the presenter opened.
  HWND SilenceWithRequests() {
    if (GetParam().stuck != Stuck::Opening) {
      EXPECT_TRUE(PumpUntil([&] { return presenter_->UsesChosenInputMethod(); }));
      EXPECT_TRUE(inputMethod_.Signal(SIGSTOP));
    }
    const auto key = [&] {
      EXPECT_TRUE(FakeKey(client_, XK_2));
      XSync(client_, False);
    };
    if (GetParam().stuck == Stuck::Key) key();
    HWND next = Make({400, 100, 600, 200}, u"Next");
    EXPECT_TRUE(PumpUntil([&] { return MapState(next) == IsViewable; }));  // the click below finds it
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

// While the server is stopped, the windows take a click and paint within about the patience. A server
// whose method is open keeps the keys it has, and the keys typed next, until it continues (then they
// come out in order) or dies (then they type nothing); one whose method never opened leaves them to
// Xlib's own method after about the patience. Keys after a dead server go through Xlib's own method (a
// dead key composes). The server is taken up again once it continues, or restarts.
TEST_P(X11InputMethodSilence, TheWindowsGoOnWhileTheServerIsSilentAndItsKeysComeOutOnceItAnswers) {
  MakeFocused({100, 100, 300, 200}, u"Typing");
  HWND next = SilenceWithRequests();
  const bool opening = GetParam().stuck == Stuck::Opening;

  FakeClick(client_, 500, 150);
  EXPECT_TRUE(PumpWithin(kBound, [&] { return !SeenOf(next, WM_LBUTTONDOWN).empty(); }));
  constexpr std::uint32_t kNew = 0xFFA06020;
  wwin::SetLayeredContent(next, nullptr, 200, 100, Content(200, 100, kNew), 255);
  EXPECT_TRUE(PumpWithin(kBound, [&] { return ScreenPixel(500, 150) == (kNew & 0xFFFFFF); }));
  ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(next); }));
  // The "2": Xlib's own once the method's opening stalled, else the server's.
  const std::u16string before = opening ? u"2" : u"";
  EXPECT_TRUE(PumpWithin(kBound, [&] { return TypedAnywhere() == before; })) << wtext::ToUtf8(TypedAnywhere());
  if (GetParam().killed) {
    ASSERT_NO_FATAL_FAILURE(KillServer());
  }
  ASSERT_TRUE(FakeKey(client_, XK_1));

  if (!GetParam().killed && !opening) {
    ASSERT_TRUE(inputMethod_.Signal(SIGCONT));
    EXPECT_TRUE(PumpUntil([&] { return TypedAnywhere() == u"21"; })) << wtext::ToUtf8(TypedAnywhere());
    EXPECT_EQ(Typed(next).back(), u'1');
  } else {
    EXPECT_TRUE(PumpUntil([&] { return TypedAnywhere() == before + kOwnText; })) << wtext::ToUtf8(TypedAnywhere());
    ASSERT_NO_FATAL_FAILURE(TypeComposed());
    EXPECT_TRUE(PumpUntil([&] { return TypedAnywhere() == before + u"1\u00e9"; })) << wtext::ToUtf8(TypedAnywhere());
    EXPECT_EQ(Typed(next).back(), u'\u00e9');
  }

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
  ClosePresenter();
}

// A server stopped as the program opens, so that its method's opening waits for it beyond the patience
// before a key comes: the keys typed then wait for it their own patience, not what is left of the
// opening's, and the server, continued meanwhile, takes them (its Shift+Space, then "1": "ɨ"), as an
// xterm waits for a server that starts.
class X11OpeningInputMethod : public InputMethodDesktop {
 protected:
  bool ServerFirst() const override { return true; }
  void StartDesktop() override {
    ASSERT_NO_FATAL_FAILURE(InputMethodDesktop::StartDesktop());
    ASSERT_TRUE(inputMethod_.Signal(SIGSTOP));  // the presenter opens its method next
  }
  void TearDown() override {
    inputMethod_.Signal(SIGCONT);
    InputMethodDesktop::TearDown();
  }
};

TEST_F(X11OpeningInputMethod, KeysTypedWhileItsMethodOpensWaitTheirOwnPatienceForIt) {
  const auto patience = std::chrono::duration_cast<std::chrono::milliseconds>(wx11::kServerPatience);
  HWND w = MakeFocused({100, 100, 300, 200}, u"Typing");
  std::this_thread::sleep_for(patience * 3 / 2);  // the opening asked long before the keys
  ASSERT_NO_FATAL_FAILURE(TypeToggle());
  ASSERT_TRUE(FakeKey(client_, XK_1));
  EXPECT_FALSE(PumpWithin(patience / 5, [&] { return !Typed(w).empty(); }))
      << "typed at once through Xlib's own method: " << wtext::ToUtf8(Typed(w));
  ASSERT_TRUE(inputMethod_.Signal(SIGCONT));
  EXPECT_TRUE(PumpUntil([&] { return !Typed(w).empty(); }));
  EXPECT_EQ(Typed(w), kServersText) << wtext::ToUtf8(Typed(w));
}

// A server of the tests' own that answers what is asked of its selection up to the request it leaves
// unanswered (the parameter).
class X11SilentInputMethod : public TypingDesktop, public testing::WithParamInterface<SilentInputMethodServer::Hang> {
 protected:
  void StartDesktop() override {
    ASSERT_NO_FATAL_FAILURE(TypingDesktop::StartDesktop());
    setenv("XMODIFIERS", SilentInputMethodServer::kModifiers, 1);
    std::string error;
    ASSERT_TRUE(silent_.Start(display_, GetParam(), &error)) << error;
  }
  // The presenter closes while the server keeps its request waiting; the server goes before the
  // display.
  void TearDown() override {
    ClosePresenter();
    silent_.Stop();
    TypingDesktop::TearDown();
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
  HWND w = MakeFocused({100, 100, 300, 200}, u"Typing");
  ASSERT_TRUE(FakeKey(client_, XK_1));
  ASSERT_NO_FATAL_FAILURE(TypeComposed());
  EXPECT_TRUE(PumpWithin(kBound, [&] { return Typed(w) == u"1\u00e9"; })) << wtext::ToUtf8(Typed(w));
  EXPECT_FALSE(presenter_->UsesChosenInputMethod());
}

// The tests' own server, which answers every key 1.5 s after it came: longer than the patience.
class X11SlowInputMethod : public TypingDesktop {
 protected:
  static constexpr auto kAnswerDelay = std::chrono::milliseconds(1500);

  void StartDesktop() override {
    ASSERT_NO_FATAL_FAILURE(TypingDesktop::StartDesktop());
    setenv("XMODIFIERS", SlowInputMethodServer::kModifiers, 1);
    std::string error;
    ASSERT_TRUE(slow_.Start(display_, kAnswerDelay, &error)) << error;
  }
  void TearDown() override {
    ClosePresenter();
    slow_.Stop();
    TypingDesktop::TearDown();
    unsetenv("XMODIFIERS");
  }

  SlowInputMethodServer slow_;
};

// Shift+Space (its method on), "1" (which commits "ɨ") and "a" (given back), then a click: the click is
// taken after about a second, before the server's text; its answers type exactly "ɨa".
TEST_F(X11SlowInputMethod, TheInputAfterAKeyGoesOnAfterAboutASecondAndTheAnswersComeWholeAndInOrder) {
  HWND w = MakeFocused({100, 100, 300, 200}, u"Typing");
  ASSERT_TRUE(PumpUntil([&] { return presenter_->UsesChosenInputMethod(); }));
  ASSERT_NO_FATAL_FAILURE(TypeToggle());
  ASSERT_TRUE(FakeKey(client_, XK_1));
  ASSERT_TRUE(FakeKey(client_, XK_a));
  FakeClick(client_, 200, 150);
  EXPECT_TRUE(PumpWithin(kBound, [&] { return !SeenOf(w, WM_LBUTTONDOWN).empty(); }));
  EXPECT_EQ(Typed(w), u"") << "the click waited for the server's text";
  EXPECT_TRUE(PumpUntil([&] { return Typed(w) == u"\u0268a"; })) << wtext::ToUtf8(Typed(w));
}

// The same with the click in another window of the program, which it activates: the server's late
// answers still reach the window the keys were typed in.
TEST_F(X11SlowInputMethod, LateAnswersReachTheWindowTheKeysWereTypedIn) {
  HWND w = MakeFocused({100, 100, 300, 200}, u"Typing");
  HWND other = Make({400, 100, 600, 200}, u"Other");
  ASSERT_TRUE(PumpUntil([&] { return presenter_->UsesChosenInputMethod() && MapState(other) == IsViewable; }));
  ASSERT_NO_FATAL_FAILURE(TypeToggle());
  ASSERT_TRUE(FakeKey(client_, XK_1));
  ASSERT_TRUE(FakeKey(client_, XK_a));
  FakeClick(client_, 500, 150);
  EXPECT_TRUE(PumpWithin(kBound, [&] { return GetForegroundWindow() == other; }));
  EXPECT_TRUE(PumpUntil([&] { return Typed(w) == u"\u0268a"; })) << wtext::ToUtf8(Typed(w));
  EXPECT_EQ(Typed(other), u"");
}

// The tests' own server with a quirk, answering each key after `delay`.
struct Quirky {
  const char* name;
  SlowInputMethodServer::Quirk quirk;
  std::chrono::milliseconds delay;
};

std::ostream& operator<<(std::ostream& out, const Quirky& q) { return out << q.name; }

std::string QuirkyName(const testing::TestParamInfo<Quirky>& info) { return info.param.name; }

class X11QuirkyInputMethod : public TypingDesktop, public testing::WithParamInterface<Quirky> {
 protected:
  void StartDesktop() override {
    ASSERT_NO_FATAL_FAILURE(TypingDesktop::StartDesktop());
    setenv("XMODIFIERS", SlowInputMethodServer::kModifiers, 1);
    std::string error;
    ASSERT_TRUE(server_.Start(display_, GetParam().delay, &error, GetParam().quirk)) << error;
  }
  void TearDown() override {
    ClosePresenter();
    server_.Stop();
    TypingDesktop::TearDown();
    unsetenv("XMODIFIERS");
  }

  // The focused window and another one, shown, once the server's method takes their keys.
  std::pair<HWND, HWND> TwoWindows() {
    HWND w = MakeFocused({100, 100, 300, 200}, u"Typing");
    HWND other = Make({400, 100, 600, 200}, u"Other");
    EXPECT_TRUE(PumpUntil([&] { return presenter_->UsesChosenInputMethod() && MapState(other) == IsViewable; }));
    return {w, other};
  }

  SlowInputMethodServer server_;
};

// The server holds the text of "1" back until the next key, which is typed in another window after a
// click there (once the server's focus is there: the key in that window's context): the text goes to
// the window "1" was typed in, the key to the clicked one; whether the server answered "1" within the
// patience or later.
class X11HeldBackText : public X11QuirkyInputMethod {};

INSTANTIATE_TEST_SUITE_P(Answers, X11HeldBackText,
                         testing::Values(Quirky{"InTime", SlowInputMethodServer::Quirk::CommitsWithTheNextKey,
                                                std::chrono::milliseconds(0)},
                                         Quirky{"Late", SlowInputMethodServer::Quirk::CommitsWithTheNextKey,
                                                std::chrono::milliseconds(1500)}),
                         QuirkyName);

TEST_P(X11HeldBackText, ATextSentAfterItsKeysAnswerGoesWhereThatKeyWent) {
  const auto [w, other] = TwoWindows();
  ASSERT_NO_FATAL_FAILURE(TypeToggle());
  ASSERT_TRUE(FakeKey(client_, XK_1));
  FakeClick(client_, 500, 150);
  ASSERT_TRUE(PumpWithin(kBound, [&] { return GetForegroundWindow() == other && Focus() == XOf(other); }));
  ASSERT_TRUE(FakeKey(client_, XK_a));
  EXPECT_TRUE(PumpUntil([&] { return !Typed(other).empty() && Typed(other).back() == u'a'; }));
  EXPECT_EQ(Typed(other), u"a");
  EXPECT_EQ(Typed(w), u"\u0268");
}

// The server answers a request that is not a key with an error about its context: the focus coming to
// the window's context (before the first key), or the end of another window's context (the error sent
// with its answer to the next key, while that key is the server's). No key is refused for it (which
// would type it through Xlib's own method as well as the server's answer): "a", "b" and "c" type once
// each.
class X11RequestRefused : public X11QuirkyInputMethod {};

INSTANTIATE_TEST_SUITE_P(Errors, X11RequestRefused,
                         testing::Values(Quirky{"AboutTheFocus", SlowInputMethodServer::Quirk::RefusesTheFocus,
                                                std::chrono::milliseconds(0)},
                                         Quirky{"AboutAContextsEnd", SlowInputMethodServer::Quirk::RefusesTheEnd,
                                                std::chrono::milliseconds(0)}),
                         QuirkyName);

TEST_P(X11RequestRefused, AnErrorAboutAnotherRequestRefusesNoKey) {
  const auto [w, other] = TwoWindows();
  ASSERT_TRUE(FakeKey(client_, XK_a));
  DestroyWindow(other);
  Pump();
  ASSERT_TRUE(FakeKey(client_, XK_b));
  ASSERT_TRUE(FakeKey(client_, XK_c));
  EXPECT_TRUE(PumpUntil([&] { return !Typed(w).empty() && Typed(w).back() == u'c'; })) << wtext::ToUtf8(Typed(w));
  EXPECT_EQ(Typed(w), u"abc");
}

// Keys typed while the server is behind go to it one at a time, so that what it says of each (it speaks
// of the last key forwarded in the window's context) goes in that key's place among the input: "1", a
// click in the same window and "1" again, taken by the program once every answer came, type "ɨ" before
// the click and "ɨ" after it. Whether the server holds back what it sends with the synchronous flag
// until the client answered the last such message (as uim-xim does: with several keys in flight their
// texts would come after it said it was done with all of them), or not.
class X11KeysOneAtATime : public X11QuirkyInputMethod {};

INSTANTIATE_TEST_SUITE_P(Servers, X11KeysOneAtATime,
                         testing::Values(Quirky{"Slow", SlowInputMethodServer::Quirk::Plain,
                                                std::chrono::milliseconds(1500)},
                                         Quirky{"HoldingBackWhatItSendsSynchronously",
                                                SlowInputMethodServer::Quirk::HoldsBackSynchronous,
                                                std::chrono::milliseconds(1500)}),
                         QuirkyName);

TEST_P(X11KeysOneAtATime, EachKeysAnswerKeepsItsPlaceAmongTheInput) {
  HWND w = MakeFocused({100, 100, 300, 200}, u"Typing");
  ASSERT_TRUE(PumpUntil([&] { return presenter_->UsesChosenInputMethod(); }));
  ASSERT_NO_FATAL_FAILURE(TypeToggle());
  ASSERT_TRUE(FakeKey(client_, XK_1));
  FakeClick(client_, 200, 150);
  ASSERT_TRUE(FakeKey(client_, XK_1));
  // The program's thread takes no input meanwhile; the last key's release comes after every answer.
  constexpr long kReleases = 4;  // Space, Shift and both "1"
  EXPECT_TRUE(Queued(kReleases));
  EXPECT_TRUE(PumpUntil([&] { return Typed(w).size() == 2; })) << wtext::ToUtf8(Typed(w));
  std::u16string order;  // the texts, and "c" for the click
  for (const Seen& seen : g_seen)
    if (seen.window == w && (seen.message == WM_CHAR || seen.message == WM_LBUTTONDOWN))
      order += seen.message == WM_CHAR ? static_cast<char16_t>(seen.wParam) : u'c';
  EXPECT_EQ(order, u"\u0268c\u0268") << wtext::ToUtf8(order);
}

// A server that sends more than the longest message holds (parts of one that never ends, or properties
// with more than the messages naming them take) is left as one that ended: the keys are Xlib's own.
struct Flood {
  const char* name;
  bool (*send)(SlowInputMethodServer& server);
};

std::ostream& operator<<(std::ostream& out, const Flood& f) { return out << f.name; }

class X11FloodingInputMethod : public TypingDesktop, public testing::WithParamInterface<Flood> {
 protected:
  void StartDesktop() override {
    ASSERT_NO_FATAL_FAILURE(TypingDesktop::StartDesktop());
    setenv("XMODIFIERS", SlowInputMethodServer::kModifiers, 1);
    std::string error;
    ASSERT_TRUE(server_.Start(display_, std::chrono::milliseconds(0), &error)) << error;
  }
  void TearDown() override {
    ClosePresenter();
    server_.Stop();
    TypingDesktop::TearDown();
    unsetenv("XMODIFIERS");
  }

  SlowInputMethodServer server_;
};

// The protocol's longest message is 4 + 4 * 65535 bytes: 13,108 parts of 20 bytes, sent more than
// twice over (a message of the method's own, such as the event mask it sets after a context is made,
// may end the parts that came before it); or 20 properties of 64 KiB, beyond lengths of none.
INSTANTIATE_TEST_SUITE_P(
    Floods, X11FloodingInputMethod,
    testing::Values(Flood{"InEndlessParts", [](SlowInputMethodServer& s) { return s.SendEndlessParts(30000); }},
                    Flood{"InOverfullProperties",
                          [](SlowInputMethodServer& s) { return s.SendOverfullProperties(20, 64 * 1024); }}),
    [](const testing::TestParamInfo<Flood>& info) { return std::string(info.param.name); });

TEST_P(X11FloodingInputMethod, AServerThatSendsMoreThanAMessageHoldsIsLeft) {
  HWND w = MakeFocused({100, 100, 300, 200}, u"Typing");
  ASSERT_TRUE(PumpUntil([&] { return presenter_->UsesChosenInputMethod(); }));
  ASSERT_TRUE(GetParam().send(server_));
  EXPECT_TRUE(PumpUntil([&] { return !presenter_->UsesChosenInputMethod(); }));
  ASSERT_TRUE(FakeKey(client_, XK_1));
  EXPECT_TRUE(PumpUntil([&] { return Typed(w) == kOwnText; })) << wtext::ToUtf8(Typed(w));
}

// Xlib's own method, with the process in the "C" locale, opened while the presenter's thread is the
// process's only one: it composes a dead macron and "a" into "ā" (a sequence of UTF-8's compose table,
// its locale switched for the opening alone); opened beside another thread, which could read the
// process's locale meanwhile, in "C" (the dead macron composes nothing there). It types a Cyrillic
// key's letter either way, and the locale stays "C".
struct OwnMethod {
  const char* name;
  bool besideAThread;
  const char16_t* typed;
};

std::ostream& operator<<(std::ostream& out, const OwnMethod& m) { return out << m.name; }

class X11OwnInputMethod : public TypingDesktop, public testing::WithParamInterface<OwnMethod> {
 protected:
  void StartDesktop() override {
    ASSERT_NO_FATAL_FAILURE(TypingDesktop::StartDesktop());
    unsetenv("XMODIFIERS");
    before_ = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
    if (GetParam().besideAThread) other_ = std::thread([ended = ended_.get_future()] { ended.wait(); });
  }
  void TearDown() override {
    if (other_.joinable()) {
      ended_.set_value();
      other_.join();
    }
    TypingDesktop::TearDown();
    std::setlocale(LC_CTYPE, before_.c_str());
  }

  std::string before_;
  std::promise<void> ended_;
  std::thread other_;  // a thread of the program's that runs while the presenter opens
};

INSTANTIATE_TEST_SUITE_P(Openings, X11OwnInputMethod,
                         testing::Values(OwnMethod{"Alone", false, u"\u0437\u0101"},
                                         OwnMethod{"BesideAnotherThread", true, u"\u0437a"}),
                         [](const testing::TestParamInfo<OwnMethod>& info) { return std::string(info.param.name); });

TEST_P(X11OwnInputMethod, ComposesInUtf8WhereNoOtherThreadSeesTheLocaleChange) {
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  HWND w = MakeFocused({100, 100, 300, 200}, u"Typing");
  ASSERT_TRUE(FakeKey(client_, XK_Cyrillic_ze));
  ASSERT_TRUE(FakeKey(client_, XK_dead_macron));
  ASSERT_TRUE(FakeKey(client_, XK_a));
  EXPECT_TRUE(PumpUntil([&] { return Typed(w).size() >= 2; }));
  EXPECT_EQ(Typed(w), GetParam().typed) << wtext::ToUtf8(Typed(w));
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
}

}  // namespace
