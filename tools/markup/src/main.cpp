// lumet-markup: one markup window of a skin, as the panel builds it.
//   --root DIR       a program folder's image holding Skin/Panorel and lang (such as <build>/lumet)
//   --markup NAME    the window's file, NAME.zml in the skin folder
//   --menu NAME      a menu's file instead: NAME.zml loaded into a skinned menu, opened at (40, 40)
//   --png FILE       writes the window's frame as a PNG
//   --x11            shows the window on $DISPLAY (closing it ends the program)
//   --script FILE    replays a script headless (uitest/Script.h) before the picture and the dump
//   --dump           prints the layer tree and the calls the handlers received
// A file that cannot be loaded, or a script line that cannot be done ("FILE:N: reason"), ends the
// program with the reason on standard error and status 1.

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "MenuView.h"
#include "uitest_markup/MarkupWindow.h"
#include "uitest_markup/Stage.h"
#include "clock/clock.h"
#include "gdiplus/gdiplus.h"
#include "mfc/afxwnd.h"
#include "uitest/Script.h"
#include "win32/text.h"
#include "x11/presenter.h"

namespace {

constexpr const char* kUsage =
    "usage: lumet-markup --root DIR (--markup NAME | --menu NAME) [--png FILE | --x11] [--script FILE] [--dump]\n"
    "  DIR holds Skin/Panorel and lang (a program folder's image, such as <build>/lumet)\n";

struct Options {
  std::string root;
  std::u16string markup;
  std::u16string menu;
  std::string png;
  std::string script;
  bool x11 = false;
  bool dump = false;
};

bool Parse(const std::vector<std::u16string>& args, Options* o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::u16string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == u"--x11") o->x11 = true;
    else if (a == u"--dump") o->dump = true;
    else if (a == u"--root" && hasValue) o->root = wtext::ToUtf8(args[++i]);
    else if (a == u"--markup" && hasValue) o->markup = args[++i];
    else if (a == u"--menu" && hasValue) o->menu = args[++i];
    else if (a == u"--png" && hasValue) o->png = wtext::ToUtf8(args[++i]);
    else if (a == u"--script" && hasValue) o->script = wtext::ToUtf8(args[++i]);
    else return false;
  }
  return !o->root.empty() && (o->markup.empty() != o->menu.empty()) &&
         !(o->x11 && (!o->png.empty() || !o->script.empty()));
}

class CMarkupApp : public CWinApp {
 public:
  CMarkupApp() : CWinApp(u"lumet-markup") {}
  BOOL InitInstance() override;
  int ExitInstance() override;

 private:
  int Fail(const std::string& message) {
    std::fprintf(stderr, "lumet-markup: %s\n", message.c_str());
    exitCode_ = 1;
    return FALSE;
  }
  // Replays the script on the window; false (the reason on standard error) at a line it cannot do.
  bool RunScript(const std::string& file);
  std::unique_ptr<Stage> stage_;
  // Loads and opens the menu of --menu; its picture on --png.
  BOOL ShowMenu(const Options& options);
  std::unique_ptr<MarkupWindow> window_;
  std::unique_ptr<MenuView> menu_;
  std::unique_ptr<wx11::Presenter> presenter_;
  ULONG_PTR gdiplus_ = 0;
};

CMarkupApp theApp;

BOOL CMarkupApp::InitInstance() {
  Options options;
  if (!Parse(m_arguments, &options)) {
    const bool help = m_arguments.size() == 1 && (m_arguments[0] == u"--help" || m_arguments[0] == u"-h");
    std::fputs(kUsage, help ? stdout : stderr);
    exitCode_ = help ? 0 : 2;
    return FALSE;
  }
  stage_ = std::make_unique<Stage>(options.root);
  std::string error;
  if (!stage_->Ready(&error)) return Fail(error);
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr);
  if (options.x11) {
    presenter_ = wx11::Presenter::Open(nullptr);
    if (!presenter_) return Fail("cannot open the X display (is DISPLAY set?)");
    wwin::SetPresenter(presenter_.get());
  } else {
    sysclock::SetMode(sysclock::Mode::Manual);  // headless: nothing moves unless asked
  }
  if (!options.menu.empty()) return ShowMenu(options);
  window_ = std::make_unique<MarkupWindow>();
  if (!window_->Load(options.markup, &error)) return Fail(error);
  window_->Show();
  if (!options.script.empty() && !RunScript(options.script)) {
    exitCode_ = 1;
    return FALSE;
  }
  if (options.dump) std::fputs(window_->Dump().c_str(), stdout);
  if (options.x11) {
    m_pMainWnd = window_->Dialog();
    return TRUE;
  }
  if (!options.png.empty() && !wgdi::WritePng(options.png, window_->Frame()))
    return Fail("cannot write " + options.png);
  if (!options.png.empty()) std::printf("window written to %s\n", options.png.c_str());
  return FALSE;
}

BOOL CMarkupApp::ShowMenu(const Options& options) {
  constexpr POINT kMenuAt{40, 40};
  menu_ = std::make_unique<MenuView>();
  std::string error;
  if (!menu_->Load(options.menu, &error)) return Fail(error);
  if (!menu_->Show(kMenuAt)) return Fail("the menu cannot be opened");
  if (!options.script.empty() && !RunScript(options.script)) {
    exitCode_ = 1;
    return FALSE;
  }
  if (options.dump) std::fputs(menu_->Dump().c_str(), stdout);
  if (options.x11) {
    m_pMainWnd = menu_->Menu();
    return TRUE;
  }
  if (!options.png.empty() && !wgdi::WritePng(options.png, menu_->Frame())) return Fail("cannot write " + options.png);
  if (!options.png.empty()) std::printf("menu written to %s\n", options.png.c_str());
  return FALSE;
}

bool CMarkupApp::RunScript(const std::string& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "lumet-markup: %s: cannot be read\n", file.c_str());
    return false;
  }
  uitest::Input input;
  uitest::Script script(input);
  std::string error;
  if (script.Run(text.str(), &error)) return true;
  std::fprintf(stderr, "lumet-markup: %s:%s\n", file.c_str(), error.c_str());
  return false;
}

int CMarkupApp::ExitInstance() {
  window_.reset();
  menu_.reset();
  wwin::SetPresenter(nullptr);
  presenter_.reset();
  if (gdiplus_ != 0) Gdiplus::GdiplusShutdown(gdiplus_);
  stage_.reset();
  return exitCode_;
}

}  // namespace
