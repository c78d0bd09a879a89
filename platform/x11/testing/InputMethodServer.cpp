#include "InputMethodServer.h"

#include <X11/Xatom.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kServerSelection = "@server=uim";
// uim-xim offers only the locales the system has besides C, and a test machine may have none: it is
// given the C.UTF-8 data under the name Xlib gives that locale (en_US.UTF-8), in a folder of its own.
constexpr const char* kUtf8Locale = "/usr/lib/locale/C.utf8";
constexpr const char* kOfferedLocale = "en_US.UTF-8";

// Whether the root's XIM_SERVERS names the selection.
bool Announced(Display* display, Atom selection) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool named = false;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "XIM_SERVERS", False), 0, 1024,
                         False, XA_ATOM, &type, &format, &count, &after, &data) == Success && data != nullptr) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) named |= atoms[i] == selection;
  }
  if (data != nullptr) XFree(data);
  return named;
}

// Waits until the server answers (or is gone); false at the bound.
bool AwaitServer(Display* display, Atom selection, bool answers) {
  return AwaitDesktop(std::chrono::steady_clock::now() + kDesktopPatience, [&] {
    return (XGetSelectionOwner(display, selection) != None && Announced(display, selection)) == answers;
  });
}

}  // namespace

bool InputMethodServer::Start(const std::string& display, std::string* error) {
  watcher_ = XOpenDisplay(display.c_str());
  if (watcher_ == nullptr) {
    *error = "cannot open " + display;
    return false;
  }
  selection_ = XInternAtom(watcher_, kServerSelection, False);
  char folder[] = "/tmp/lumet-locales-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    *error = "no temporary folder for uim-xim's locale";
    Stop();
    return false;
  }
  locales_ = folder;
  std::error_code linked;
  std::filesystem::create_directory_symlink(kUtf8Locale, std::filesystem::path(locales_) / kOfferedLocale, linked);
  if (linked) {
    *error = "no locale folder for uim-xim: " + linked.message();
    Stop();
    return false;
  }
  if (!program_.Start(display, {"env", "LOCPATH=" + locales_, "uim-xim", "--engine=ipa-x-sampa"}, error)) return false;
  if (!AwaitServer(watcher_, selection_, true)) {
    *error = "uim-xim did not announce itself (are the uim-xim and uim-ipa-x-sampa packages installed?)";
    Stop();
    return false;
  }
  return true;
}

void InputMethodServer::Stop() {
  program_.Stop();
  if (!locales_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(locales_, ignored);
    locales_.clear();
  }
  if (watcher_ == nullptr) return;
  AwaitDesktop(std::chrono::steady_clock::now() + kDesktopPatience,
               [&] { return XGetSelectionOwner(watcher_, selection_) == None; });
  XCloseDisplay(watcher_);
  watcher_ = nullptr;
}
