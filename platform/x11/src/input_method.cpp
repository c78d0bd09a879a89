// The input methods that give keys their text: Xlib's own (the keyboard layout's text, with compose
// sequences), on the presenter's connection, which asks no other program anything; and the method of
// the input-method server the user's XMODIFIERS names (for languages typed through one), reached on a
// connection and a thread of its own (InputServer). Every window has a context of each.

#include <X11/Xlib.h>
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "state.h"

namespace wx11 {

namespace {

constexpr const char* kOwnMethod = "@im=none";
constexpr const char* kUtf8Locale = "C.UTF-8";
constexpr const char* kUtf8 = "UTF-8";
constexpr const char* kStatus = "/proc/self/status";
constexpr const char* kThreads = "Threads:";  // its line of the process's threads

// Whether the calling thread is the process's only one: no other can read the process's locale
// while it changes (none can start meanwhile but by this one).
bool OnlyThread() {
  std::ifstream status(kStatus);
  for (std::string line; std::getline(status, line);)
    if (line.rfind(kThreads, 0) == 0) return std::strtol(line.c_str() + std::strlen(kThreads), nullptr, 10) == 1;
  return false;
}

// Xlib's own method keeps the compose sequences of the locale it was opened in (a locale that is not
// UTF-8 has those of its own character set only; a key's text is any character either way). Xlib
// takes that locale from setlocale, the process's, which a thread's own (uselocale) does not change,
// and a change of which every thread sees at once. So the method is opened in UTF-8 by switching the
// process's character type for the opening alone, and back, only while the opening thread is the
// process's only one (as when a program opens the presenter before it starts threads of its own);
// with other threads running, which may read the character type meanwhile, in the process's own.
XIM OpenOwnMethod(Display* display) {
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  const bool switched = std::strcmp(nl_langinfo(CODESET), kUtf8) != 0 && OnlyThread() &&
                        std::setlocale(LC_CTYPE, kUtf8Locale) != nullptr;
  XIM method = nullptr;
  if (XSupportsLocale() && XSetLocaleModifiers(kOwnMethod) != nullptr) method = XOpenIM(display, nullptr, nullptr, nullptr);
  if (switched) std::setlocale(LC_CTYPE, before.c_str());
  return method;
}

}  // namespace

void State::StartInputMethodLocked() {
  im = OpenOwnMethod(display);
  inputServer = std::make_unique<InputServer>(display, [this] { Wake(); });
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
