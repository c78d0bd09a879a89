// The main window on the "full" fixture: a full repaint and present of "MainWindow", and the program's
// start-up to its first presented frame (the application started, the device access opened, the
// markup loaded and drawn, until its message loop first waits), each beside its floor: one clear and
// one alpha composite of a bitmap of the window's size through the drawing layer.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <stdlib.h>

#include "ProgramSetup.h"
#include "bench_support.h"
#include "buttons/SimButtons.h"
#include "framework/HandlerFactory.h"
#include "gdiplus/gdiplus.h"
#include "markup/ZmlServices.h"
#include "quenlink/SimQuenlink.h"
#include "shell/LumetApp.h"
#include "shell/PanorelDlg.h"
#include "shell/ShellMessages.h"
#include "uitest/Pump.h"
#include "win32/desktop.h"
#include "win32/file.h"
#include "win32/ini.h"
#include "win32/peer.h"
#include "win32/shell.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 600, kHeight = 400;  // the main window's markup

// A machine for the program as `lumet --fixture full` prepares it, by the program's own set-up
// (tools/lumet's ProgramSetup.h): "C:\" with the build's program image, the skin's icon and every handler
// library registered; a private session folder, the simulated libraries on the "full" fixture and the
// taskbar.
class Machine {
 public:
  Machine() : root_("lumet-bench"), session_(TemporaryFolder("lumet-bench-run")) {
    std::string error;
    lumet::PrepareProgramFolder(root_.Path(), &error);
    // A returning user who turned the welcome message off: the first frame is the main window's.
    WritePrivateProfileStringW(u"Setting", u"WelcomeMsg", u"0", u"C:\\ProgramData\\Panorel\\setting.ini");
    wpeer::SetSessionFolder(session_ + "/run");
    simql::Install(simql::Fixture::Full);
    simbtn::Install();
    lumet::RegisterApplicationIcon(u"C:\\Program Files\\Varko\\Lumet\\Skin\\Panorel\\");
    wshell::ShowTaskbar();
    lumet::RegisterHandlerLibraries();
  }
  ~Machine() {
    wshell::HideTaskbar();
    simbtn::Reset();
    simql::Reset();
    ClearHandlerClasses();
    SetZmlHandlerFactory(nullptr);
    std::error_code ignored;
    fs::remove_all(session_, ignored);
  }

  // Runs the program; `atFirstIdle` runs when its message loop first waits with the main window up,
  // then the program quits.
  void Run(const std::function<void(CPanorelDlg&)>& atFirstIdle) {
    SetQuitting(false);
    CLumetApp app;
    bool done = false;
    wwin::SetIdleHook([&] {
      auto* dialog = dynamic_cast<CPanorelDlg*>(app.m_pMainWnd);
      if (done || dialog == nullptr || dialog->m_hWnd == nullptr) return;
      done = true;
      atFirstIdle(*dialog);
      dialog->PostMessage(WM_COMMAND, shellmsg::kQuit);
    });
    app.InitInstance();
    app.ExitInstance();
    wwin::SetIdleHook(nullptr);
  }

 private:
  static std::string TemporaryFolder(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }

  wfile::ScratchRoot root_;  // "C:\" while the machine lives
  std::string session_;      // a private folder holding the session folder
};

void BM_MainWindowRepaint(benchmark::State& state) {
  Machine machine;
  machine.Run([&](CPanorelDlg& dialog) {
    for (auto _ : state) {
      dialog.CLayerWnd::Invalidate(FALSE);
      uitest::Pump();
    }
  });
}
BENCHMARK(BM_MainWindowRepaint)->Unit(benchmark::kMillisecond);

void BM_MainWindowStart(benchmark::State& state) {
  Machine machine;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    double seconds = 0;
    machine.Run([&](CPanorelDlg&) { seconds = std::chrono::duration<double>(Clock::now() - start).count(); });
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_MainWindowStart)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor: one clear and one alpha composite of the window's size through the drawing layer.
void BM_MainWindowFloor(benchmark::State& state) {
  ULONG_PTR gdiplus = 0;
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&gdiplus, &input, nullptr);
  {
    Gdiplus::Bitmap target(kWidth, kHeight, Gdiplus::PixelFormat32bppPARGB);
    Gdiplus::Bitmap layer(kWidth, kHeight, Gdiplus::PixelFormat32bppPARGB);
    {
      Gdiplus::Graphics paint(&layer);
      Gdiplus::SolidBrush brush(Gdiplus::Color(0xC01FA393));
      paint.FillRectangle(&brush, 0, 0, kWidth, kHeight);
    }
    Gdiplus::Graphics graphics(&target);
    for (auto _ : state) {
      graphics.Clear(Gdiplus::Color(0));
      graphics.DrawImage(&layer, 0, 0, kWidth, kHeight);
      benchmark::ClobberMemory();
    }
  }
  Gdiplus::GdiplusShutdown(gdiplus);
}
BENCHMARK(BM_MainWindowFloor)->Unit(benchmark::kMillisecond);

CORVANE_BENCH_RATIO("Main window repaint and present, over its floor", "BM_MainWindowRepaint", "BM_MainWindowFloor");
CORVANE_BENCH_RATIO("Start to the first frame, over the repaint floor", "BM_MainWindowStart/manual_time",
                    "BM_MainWindowFloor");

}  // namespace
