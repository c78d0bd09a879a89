// The input methods that give keys their text: Xlib's own (the keyboard layout's text, with compose
// sequences), on the presenter's connection, which asks no other program anything; and the method of
// the input-method server the user's XMODIFIERS names (for languages typed through one), reached on a
// connection and a thread of its own (InputServer). Every window has a context of each.

#include <X11/Xlib.h>
#include <langinfo.h>

#include <clocale>
#include <cstring>
#include <string>

#include "state.h"

namespace wx11 {

namespace {

constexpr const char* kOwnMethod = "@im=none";
constexpr const char* kUtf8Locale = "C.UTF-8";
constexpr const char* kUtf8 = "UTF-8";

// Xlib's own method keeps the compose sequences of the locale it was opened in (a locale that is not
// UTF-8 has those of its own character set only; a key's text is any character either way). It is
// opened in UTF-8: the process's character type is switched for the opening alone, on the opening
// thread, and put back at once.
XIM OpenOwnMethod(Display* display) {
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  const bool switched = std::strcmp(nl_langinfo(CODESET), kUtf8) != 0 && std::setlocale(LC_CTYPE, kUtf8Locale) != nullptr;
  XIM method = nullptr;
  if (XSupportsLocale() && XSetLocaleModifiers(kOwnMethod) != nullptr) method = XOpenIM(display, nullptr, nullptr, nullptr);
  if (switched) std::setlocale(LC_CTYPE, before.c_str());
  return method;
}

}  // namespace

void State::StartInputMethodLocked() {
  im = OpenOwnMethod(display);
  inputServer = std::make_unique<InputServer>(DisplayString(display), [this] { Wake(); });
}

void State::DropInputMethodLocked() {
  for (auto& [hwnd, s] : shown) DropInputContextLocked(s);
  if (im != nullptr) XCloseIM(im);
  im = nullptr;
}

void State::DropInputContextLocked(Shown& s) {
  if (s.input != nullptr) XDestroyIC(s.input);
  s.input = nullptr;
  if (inputServer != nullptr) inputServer->RemoveWindow(s.window);
}

void State::MakeInputContextLocked(Shown& s) {
  if (im != nullptr) {
    s.input = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, s.window,
                        XNFocusWindow, s.window, nullptr);
    if (s.input != nullptr) XSetICFocus(s.input);
  }
  if (inputServer != nullptr) inputServer->AddWindow(s.window);
}

}  // namespace wx11
