#include "InputMethodServer.h"

#include <X11/Xatom.h>
#include <stdlib.h>
#include <unistd.h>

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

}  // namespace

bool InputMethodServer::Start(const std::string& display, std::string* error) {
  char folder[] = "/tmp/lumet-locales-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    *error = "no temporary folder for uim-xim's locale";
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
  return program_.Start(display, kServerSelection, false,
                        {"env", "LOCPATH=" + locales_, "uim-xim", "--engine=ipa-x-sampa"},
                        "uim-xim did not announce itself (are the uim-xim and uim-ipa-x-sampa packages installed?)",
                        error, Announced);
}

void InputMethodServer::Stop() {
  program_.Stop();
  if (locales_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(locales_, ignored);
  locales_.clear();
}
