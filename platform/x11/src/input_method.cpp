// The input method that gives keys their text: the one the user's XMODIFIERS names (an input-method
// server, for languages typed through one), else Xlib's own (the keyboard layout's text, with compose
// sequences). A server that starts after the program, ends or restarts is followed, as the window
// manager is: a server announces itself in the root's XIM_SERVERS (watched as Xlib's instantiate
// callback watches it, which would leak the method it opens to check each announcement), and the
// method's destroy callback tells of its server's end. That callback runs inside XFilterEvent on the
// event thread, with the presenter's lock held, while Xlib is still closing the method and its
// contexts: it only notes the end, and the event thread acts on it once XFilterEvent returned.

#include <X11/Xlib.h>

#include <clocale>
#include <cstring>
#include <string>

#include "state.h"

namespace wx11 {

namespace {

constexpr const char* kInputLocale = "C.UTF-8";
constexpr const char* kUsersModifiers = "";  // Xlib reads XMODIFIERS
constexpr const char* kOwnMethod = "@im=none";
constexpr const char* kMethodModifier = "@im=";
constexpr const char* kServerSelection = "@server=";  // what a server of a method's name owns

// LC_CTYPE in UTF-8 while it lives, with the user's modifiers: Xlib gives an input method the
// character set of the locale it is opened in, which it keeps, so that it can give every character of
// any layout. The program's own locale is put back after.
class Utf8Input {
 public:
  Utf8Input() : utf8_(std::setlocale(LC_CTYPE, kInputLocale) != nullptr) { XSetLocaleModifiers(kUsersModifiers); }
  ~Utf8Input() {
    if (utf8_) std::setlocale(LC_CTYPE, previous_.c_str());
  }
  Utf8Input(const Utf8Input&) = delete;
  Utf8Input& operator=(const Utf8Input&) = delete;

 private:
  static std::string Current() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    return current != nullptr ? current : "C";
  }
  const std::string previous_ = Current();
  const bool utf8_;
};

// The user's input method (`*chosen` set), else, with `fallback`, Xlib's own; within a Utf8Input. The
// modifiers are the user's again after: the server is watched for under them.
XIM OpenInputMethod(Display* display, bool fallback, bool* chosen) {
  XIM im = XSupportsLocale() ? XOpenIM(display, nullptr, nullptr, nullptr) : nullptr;
  *chosen = im != nullptr;
  if (im == nullptr && fallback && XSetLocaleModifiers(kOwnMethod) != nullptr) {
    im = XOpenIM(display, nullptr, nullptr, nullptr);
    XSetLocaleModifiers(kUsersModifiers);
  }
  return im;
}

// The selection a server of the method the modifiers name owns; None for Xlib's own.
Atom ServerSelection(Display* display, const char* modifiers) {
  const std::string all = modifiers != nullptr ? modifiers : "";
  const size_t at = all.find(kMethodModifier);
  if (at == std::string::npos) return None;
  const size_t from = at + std::strlen(kMethodModifier);
  const std::string name = all.substr(from, all.find('@', from) - from);
  if (name.empty() || name == "none" || name == "local") return None;
  return XInternAtom(display, (kServerSelection + name).c_str(), False);
}

// The server of the input method in use ended: Xlib closes the method and its contexts once this returns.
void OnServerEnded(XIM, XPointer state, XPointer) { reinterpret_cast<State*>(state)->InputMethodEndedLocked(); }

}  // namespace

void State::StartInputMethodLocked() {
  Utf8Input utf8;
  bool chosen = false;
  XIM first = OpenInputMethod(display, true, &chosen);
  UseInputMethodLocked(first, chosen);
}

// A request to a server waits for its answer, with the presenter's lock held: one to a server that
// ended before the event thread heard of it would wait for ever. The selection the method's server
// owned when it was opened tells.
bool State::InputMethodServerGoneLocked() {
  return imSelection != None && XGetSelectionOwner(display, imSelection) != imServer;
}

void State::InputMethodEndedLocked() {
  for (auto& [hwnd, s] : shown) s.input = nullptr;
  im = nullptr;
  imChosen = false;
  imSelection = None;
  imEnded = true;
}

// After XFilterEvent took `e`: a method that ended gives way to Xlib's own, until a server announces
// itself; the user's then takes the keys from then on, unless it does already.
void State::FollowInputMethodLocked(const XEvent& e) {
  const bool announced = e.type == PropertyNotify && e.xproperty.window == root &&
                         e.xproperty.state == PropertyNewValue && e.xproperty.atom == Intern("XIM_SERVERS");
  if (!imEnded && (!announced || imChosen)) return;
  const bool ended = imEnded;
  imEnded = false;
  Utf8Input utf8;
  bool chosen = false;
  XIM next = OpenInputMethod(display, ended, &chosen);
  if (next != nullptr || ended) UseInputMethodLocked(next, chosen);
}

void State::UseInputMethodLocked(XIM next, bool chosen) {
  DropInputMethodLocked();
  im = next;
  imChosen = chosen;
  if (im == nullptr) return;
  XIMCallback ended{reinterpret_cast<XPointer>(this), &OnServerEnded};
  if (chosen) XSetIMValues(im, XNDestroyCallback, &ended, nullptr);
  imSelection = chosen ? ServerSelection(display, XSetLocaleModifiers(nullptr)) : None;
  imServer = imSelection != None ? XGetSelectionOwner(display, imSelection) : None;
  for (auto& [hwnd, s] : shown) MakeInputContextLocked(s);
}

// A method whose server ended is left to Xlib, which closes it and its contexts once the event thread
// takes the server's end.
void State::DropInputMethodLocked() {
  if (im == nullptr) return;
  if (InputMethodServerGoneLocked()) {
    XIMCallback none{nullptr, nullptr};
    XSetIMValues(im, XNDestroyCallback, &none, nullptr);
  } else {
    for (auto& [hwnd, s] : shown) DropInputContextLocked(s);
    XCloseIM(im);
  }
  for (auto& [hwnd, s] : shown) s.input = nullptr;
  im = nullptr;
  imSelection = None;
}

void State::DropInputContextLocked(Shown& s) {
  if (s.input != nullptr && !InputMethodServerGoneLocked()) XDestroyIC(s.input);
  s.input = nullptr;
}

void State::MakeInputContextLocked(Shown& s) {
  if (im == nullptr || InputMethodServerGoneLocked()) return;
  s.input = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, s.window, XNFocusWindow,
                      s.window, nullptr);
  if (s.input != nullptr) XSetICFocus(s.input);
}

}  // namespace wx11
