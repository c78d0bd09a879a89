// The input methods that give keys their text: Xlib's own (the keyboard layout's text, with compose
// sequences), on the presenter's connection, which asks no other program anything; and the method of
// the input-method server the user's XMODIFIERS names (for languages typed through one), reached on a
// connection and a thread of its own (InputServer), which takes the keys while it is open. Every
// window has a context of each.

#include <X11/Xlib.h>
#include <langinfo.h>

#include <clocale>
#include <cstring>

#include "state.h"

namespace wx11 {

namespace {

constexpr const char* kOwnMethod = "@im=none";
constexpr const char* kUtf8Locale = "C.UTF-8";
constexpr const char* kUtf8 = "UTF-8";

// Xlib gives an input method the character set of the locale it is opened in, which it keeps: in
// UTF-8, a method gives every character of any layout. The process's character type becomes UTF-8
// here, once, unless it is: a switch for each opening, on the server's thread, would race the other
// threads that read the locale (Xlib naming a window, the text layout's default language).
void UseUtf8Characters() {
  if (std::strcmp(nl_langinfo(CODESET), kUtf8) != 0) std::setlocale(LC_CTYPE, kUtf8Locale);
}

}  // namespace

void State::StartInputMethodLocked() {
  UseUtf8Characters();
  if (XSupportsLocale() && XSetLocaleModifiers(kOwnMethod) != nullptr) {
    im = XOpenIM(display, nullptr, nullptr, nullptr);
    XSetLocaleModifiers(kUsersModifiers);  // the server's method is opened under the user's
  }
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
