// lumet-skin-gallery: skinned windows with every control in each of its states, three side by side
// ("Flip" the third) and "Text, menus and speakers" below them.
//   --png FILE       the headless desktop composite, with the "Hover" tip, a value tip, an open list,
//                    the menus (each captured while open) and a focused edit box
//   --script FILE    replays an input script headless and prints what the handlers heard, each call
//                    after its time in ms (with --png FILE, the composite after the script)
//   --x11            the windows on $DISPLAY, taking real input; closing the first ends the program
//   --flip DIR       switches the "Flip" window's panels forward and back headless, writing each frame
//                    the flip presents as DIR/forward-NN.png and DIR/backward-NN.png (NN the angle)
//   --no-d3d9        "D3D9.DLL" is missing: the panels switch by the layer animation

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "Gallery.h"
#include "clock/clock.h"
#include "d3d9/control.h"
#include "gdiplus/gdiplus.h"
#include "uitest/Pictures.h"
#include "uitest/Pump.h"
#include "win32/file.h"
#include "win32/module.h"
#include "win32/text.h"
#include "x11/presenter.h"

namespace {

constexpr const char* kUsage =
    "usage: lumet-skin-gallery --png FILE             write the gallery (tips, an open list, menus) as a PNG\n"
    "       lumet-skin-gallery --script FILE [--png FILE]  replay an input script headless\n"
    "       lumet-skin-gallery --x11                  show the gallery on $DISPLAY\n"
    "       lumet-skin-gallery --flip DIR             flip the panels forward and back, frames to DIR\n"
    "       (with --no-d3d9 for any of them: no Direct3D, the panels switch by the layer animation)\n";

struct Options {
  std::string png;
  std::string script;
  std::string flip;
  bool x11 = false;
  bool noD3d9 = false;
};

bool Parse(const std::vector<std::u16string>& args, Options* options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::u16string& a = args[i];
    if (a == u"--x11") {
      options->x11 = true;
    } else if (a == u"--no-d3d9") {
      options->noD3d9 = true;
    } else if ((a == u"--png" || a == u"--script") && i + 1 < args.size()) {
      (a == u"--png" ? options->png : options->script) = wtext::ToUtf8(args[++i]);
    } else if (a == u"--flip" && i + 1 < args.size()) {
      options->flip = wtext::ToUtf8(args[++i]);
    } else {
      return false;
    }
  }
  if (options->x11) return options->png.empty() && options->script.empty() && options->flip.empty();
  if (!options->flip.empty()) return options->png.empty() && options->script.empty();
  return !options->png.empty() || !options->script.empty();
}

class CGalleryApp : public CWinApp {
 public:
  CGalleryApp() : CWinApp(u"lumet-skin-gallery") {}
  BOOL InitInstance() override;
  int ExitInstance() override;

 private:
  int RunHeadless(const Options& options);
  int RunFlips(const std::string& folder);
  BOOL StartX11();
  std::unique_ptr<wfile::ScratchRoot> root_;
  std::unique_ptr<Gallery> gallery_;
  std::unique_ptr<wx11::Presenter> presenter_;
  ULONG_PTR gdiplus_ = 0;
};

CGalleryApp theApp;

BOOL CGalleryApp::InitInstance() {
  Options options;
  if (!Parse(m_arguments, &options)) {
    const bool help = m_arguments.size() == 1 && (m_arguments[0] == u"--help" || m_arguments[0] == u"-h");
    std::fputs(kUsage, help ? stdout : stderr);
    exitCode_ = help ? 0 : 2;
    return FALSE;
  }
  root_ = std::make_unique<wfile::ScratchRoot>("lumet-skin-gallery");
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr);
  wd3d::RegisterLibrary();
  if (options.noD3d9) wmod::FailLoad(u"D3D9.DLL");
  gallery_ = std::make_unique<Gallery>();
  if (options.x11) return StartX11();
  exitCode_ = RunHeadless(options);
  return FALSE;
}

int CGalleryApp::RunHeadless(const Options& options) {
  sysclock::SetMode(sysclock::Mode::Manual);  // scripted: time passes only when the script says so
  if (!gallery_->Build()) {
    std::fprintf(stderr, "lumet-skin-gallery: cannot build the gallery\n");
    return 1;
  }
  gallery_->Show();
  if (!options.flip.empty()) return RunFlips(options.flip);
  uitest::Input input;
  if (!options.script.empty()) {
    std::ifstream file(options.script);
    std::stringstream text;
    text << file.rdbuf();
    if (!file) {
      std::fprintf(stderr, "lumet-skin-gallery: %s: cannot be read\n", options.script.c_str());
      return 1;
    }
    std::string error;
    const bool done = gallery_->MakeScript(input)->Run(text.str(), &error);
    for (const std::string& call : gallery_->Log()) std::printf("%s\n", call.c_str());
    if (!done) {
      std::fprintf(stderr, "lumet-skin-gallery: %s:%s\n", options.script.c_str(), error.c_str());
      return 1;
    }
  } else {
    gallery_->ShowStates(input);
  }
  if (!options.png.empty() && !wgdi::WritePng(options.png, gallery_->Picture())) {
    std::fprintf(stderr, "lumet-skin-gallery: cannot write %s\n", options.png.c_str());
    return 1;
  }
  if (!options.png.empty()) std::printf("gallery written to %s\n", options.png.c_str());
  return 0;
}

int CGalleryApp::RunFlips(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  FlipWindow& flip = gallery_->Flip();
  for (const auto& [mode, way] : {std::pair{kStatusMode, "forward"}, std::pair{kProfileMode, "backward"}}) {
    bool written = true;
    flip.onFrame = [&, way = way](int degrees, const wgdi::Picture& frame, int alpha) {
      char name[32];
      std::snprintf(name, sizeof name, "%s-%02d.png", way, degrees);
      written = wgdi::WritePng((std::filesystem::path(folder) / name).string(), frame) && written;
      std::printf("%s %d alpha %d\n", way, degrees, alpha);
    };
    if (!flip.SwitchPanel(mode)) {
      std::printf("%s: Init failed, the panels switched by the layer animation\n", way);
      const std::string after = (std::filesystem::path(folder) / (std::string(way) + "-layer.png")).string();
      written = wgdi::WritePng(after, uitest::CaptureFrame(flip.Window().dialog->m_hWnd));
    }
    if (!written) {
      std::fprintf(stderr, "lumet-skin-gallery: cannot write into %s\n", folder.c_str());
      return 1;
    }
  }
  flip.onFrame = nullptr;
  return 0;
}

BOOL CGalleryApp::StartX11() {
  presenter_ = wx11::Presenter::Open(nullptr);
  if (!presenter_) {
    std::fprintf(stderr, "lumet-skin-gallery: cannot open the X display (is DISPLAY set?)\n");
    exitCode_ = 1;
    return FALSE;
  }
  wwin::SetPresenter(presenter_.get());
  if (!gallery_->Build()) {
    exitCode_ = 1;
    return FALSE;
  }
  m_pMainWnd = gallery_->Window().dialog;
  gallery_->Show();
  return TRUE;
}

int CGalleryApp::ExitInstance() {
  gallery_.reset();
  wwin::SetPresenter(nullptr);
  presenter_.reset();
  if (gdiplus_ != 0) Gdiplus::GdiplusShutdown(gdiplus_);
  root_.reset();
  return exitCode_;
}

}  // namespace
