// lumet-skin-demo: a skinned layered dialog built in code. With --png DIR it runs a scripted session
// headless and writes its frames; with --x11 it shows the dialog on $DISPLAY to be dragged and clicked
// (the "Close" probe ends it).

#include <cstdio>
#include <memory>
#include <string>

#include "DemoDialog.h"
#include "Session.h"
#include "clock/clock.h"
#include "gdiplus/gdiplus.h"
#include "win32/file.h"
#include "win32/text.h"
#include "x11/presenter.h"

namespace {

constexpr const char* kUsage =
    "usage: lumet-skin-demo --png DIR    write the frames of a scripted session into DIR\n"
    "       lumet-skin-demo --x11        show the dialog on $DISPLAY (its Close probe ends it)\n";

class CDemoApp : public CWinApp {
 public:
  CDemoApp() : CWinApp(u"lumet-skin-demo") {}
  BOOL InitInstance() override;
  int ExitInstance() override;

 private:
  int RunPng(const std::string& folder);
  BOOL StartX11();
  // Made before GDI+ starts and dropped last in ExitInstance, so it outlives the dialog and the
  // presenter.
  std::unique_ptr<wfile::ScratchRoot> root_;
  std::unique_ptr<CDemoDialog> dialog_;
  std::unique_ptr<wx11::Presenter> presenter_;
  // Stays 0 when InitInstance stops at the usage text; ExitInstance then has no GDI+ session to
  // shut down.
  ULONG_PTR gdiplus_ = 0;
};

CDemoApp theApp;

BOOL CDemoApp::InitInstance() {
  const auto& args = m_arguments;
  // The argument count is part of the test: "--png" without a folder, or "--x11" with an extra
  // word, ends at the usage text with exit code 2.
  const bool png = args.size() == 2 && args[0] == u"--png";
  const bool x11 = args.size() == 1 && args[0] == u"--x11";
  if (!png && !x11) {
    const bool help = args.size() == 1 && (args[0] == u"--help" || args[0] == u"-h");
    std::fputs(kUsage, help ? stdout : stderr);
    exitCode_ = help ? 0 : 2;
    return FALSE;
  }
  root_ = std::make_unique<wfile::ScratchRoot>("lumet-skin-demo");
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr);
  if (png) {
    exitCode_ = RunPng(wtext::ToUtf8(args[1]));
    // FALSE means no message loop: the session has already run to its end, and ExitInstance still
    // hands back exitCode_.
    return FALSE;
  }
  return StartX11();
}

int CDemoApp::RunPng(const std::string& folder) {
  sysclock::SetMode(sysclock::Mode::Manual);  // the session is scripted: no time passes by itself
  const SessionResult session = RunScriptedSession();
  if (!session.built) {
    std::fprintf(stderr, "lumet-skin-demo: cannot build the dialog\n");
    return 1;
  }
  if (!WriteFrames(session.frames, folder)) {
    std::fprintf(stderr, "lumet-skin-demo: cannot write the frames into %s\n", folder.c_str());
    return 1;
  }
  for (const std::u16string& click : session.clicks) std::printf("clicked %s\n", wtext::ToUtf8(click).c_str());
  std::printf("%zu frames in %s\n", session.frames.size(), folder.c_str());
  return 0;
}

BOOL CDemoApp::StartX11() {
  presenter_ = wx11::Presenter::Open(nullptr);
  if (!presenter_) {
    std::fprintf(stderr, "lumet-skin-demo: cannot open the X display (is DISPLAY set?)\n");
    exitCode_ = 1;
    return FALSE;
  }
  // The presenter is only lent here. presenter_ keeps ownership, so ExitInstance sets this back to
  // null before it resets presenter_.
  wwin::SetPresenter(presenter_.get());
  dialog_ = std::make_unique<CDemoDialog>();
  dialog_->onClose = [] { ::PostQuitMessage(0); };
  if (!dialog_->Build()) {
    exitCode_ = 1;
    return FALSE;
  }
  m_pMainWnd = dialog_.get();
  dialog_->CWnd::ShowWindow(SW_SHOW);
  dialog_->CLayerWnd::Invalidate(TRUE);
  dialog_->panel->AnimateShowHide(TRUE);
  // The zoom is for the AnimateShowHide(FALSE) in ExitInstance, not for the first appearance
  // requested just above.
  dialog_->panel->m_nHideAnimationType = kPresetZoom;
  return TRUE;
}

int CDemoApp::ExitInstance() {
  // dialog_ is null after a --png run or a failed X connection, and its window can be missing when
  // Build failed, so both are checked before the panel is used.
  if (dialog_ && dialog_->m_hWnd != nullptr) {
    dialog_->panel->AnimateShowHide(FALSE);
    dialog_->CDialog::DestroyWindow();
  }
  dialog_.reset();
  wwin::SetPresenter(nullptr);
  presenter_.reset();
  if (gdiplus_ != 0) Gdiplus::GdiplusShutdown(gdiplus_);
  root_.reset();
  return exitCode_;
}

}  // namespace
