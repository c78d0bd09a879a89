#pragma once
// The program on a simulated machine: language texts and a small skin of its own (a main window, the
// tray's popup), the application icon, the taskbar, the simulated libraries, the manual clock, and a
// recording main handler registered for "MainWindow". `Run` starts the application with arguments;
// its body runs once the main window waits for input, then the window quits.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RecordingMainWindow.h"
#include "buttons/SimButtons.h"
#include "clock/clock.h"
#include "framework/DeviceEvents.h"
#include "framework/EffectRestore.h"
#include "framework/HandlerFactory.h"
#include "host_files.h"
#include "markup/ZmlServices.h"
#include "quenlink/SimQuenlink.h"
#include "shell/LumetApp.h"
#include "shell/PanorelDlg.h"
#include "shell/ShellMessages.h"
#include "uitest/Pump.h"
#include "win32/desktop.h"
#include "win32/icon.h"
#include "win32/shell.h"
#include "win32/sleepwaker.h"
#include "win32/sync.h"
#include "win32/system.h"
#include "win32/text.h"

namespace shelltest {

using Lines = std::vector<std::string>;

inline constexpr const char* kProgram = "Program Files/Varko/Lumet/";
inline constexpr const char* kTitle = "Lumet Test";

inline std::string Entry(const std::string& key, const std::string& text) {
  return "  <sys:String x:Key=\"" + key + "\">" + text + "</sys:String>\n";
}

inline void WriteSkin(const std::string& name, const std::string& text) {
  wtesting::HostWrite(std::string(kProgram) + "Skin/Panorel/" + name, text);
}

inline wicon::Image Square(int side, std::uint32_t colour) {
  return wicon::Image{side, side, std::vector<std::uint32_t>(static_cast<size_t>(side) * side, colour)};
}

class Shell : public testing::Test {
 protected:
  void SetUp() override {
    sysclock::SetMode(sysclock::Mode::Manual);
    wtesting::HostWrite(std::string(kProgram) + "lang/en-US/common.xaml",
                        "<ResourceDictionary>\n" + Entry("LanguageName", "en-US") + Entry("ml_Main_Title", kTitle) +
                            Entry("ml_Main_Info", "Info") + Entry("ml_Main_DeviceNotExist", "No headset") +
                            Entry("ml_Main_DeviceJackEmpty", "Nothing plugged in") + "</ResourceDictionary>\n");
    WriteSkin("DesignDictResource.zml", "<ResourceDictionary.MergedDictionaries />");
    WriteSkin("MainWindow.zml",
              "<Window Title=\"ml_Main_Title\" Width=\"240\" Height=\"160\"><Button Name=\"BtnMinimize\" Left=\"200\" "
              "Top=\"10\" Width=\"20\" Height=\"20\"/></Window>");
    WriteSkin("SystemTrayLClick.zml",
              "<Window Width=\"120\" Height=\"80\" AutoHidden=\"True\"><Button Name=\"SpeakerMute\" Left=\"10\" "
              "Top=\"10\" Width=\"20\" Height=\"20\"/></Window>");
    wicon::SetResource(128, Square(32, 0xFF1FA393));
    wshell::ShowTaskbar();
    SetZmlHandlerFactory(&CreateHandler);
    SetZmlLogSink([this](const std::u16string& line) { markupLog.push_back(wtext::ToUtf8(line)); });
    RegisterMainHandler();
    simql::Install(simql::Fixture::Headset);
    simbtn::Install();
  }

  void TearDown() override {
    wwin::SetIdleHook(nullptr);
    SetZmlHandlerFactory(nullptr);
    SetZmlLogSink(nullptr);
    ClearHandlerClasses();
    ClearRestoreFamilies();
    SetQuitting(false);
    wshell::HideTaskbar();
  }

  void RegisterMainHandler() {
    RegisterHandlerClass(HandlerClass::MainHandler, [this](std::int32_t) -> IHandler* {
      main = new RecordingMainWindow(&log);
      return main;
    });
  }

  // Starts the program (a new application object, given to `configure` first) with the arguments.
  // Each time a message loop waits once the main window exists, the next step runs (a step may open a
  // modal dialog, whose loop runs the following one); after the last, the window quits. No step runs
  // when there is no main window. The exit status is kept.
  void Run(std::vector<std::u16string> arguments, std::deque<std::function<void()>> steps) {
    app.reset();  // one application object at a time
    SetQuitting(false);  // a program's quitting flag: each run is a new program
    app = std::make_unique<CLumetApp>();
    if (configure) configure(*app);
    wwin::SetIdleHook([&] {
      CPanorelDlg* dialog = Dialog();
      if (dialog == nullptr || dialog->m_hWnd == nullptr) {
        PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);  // the loop sees its window gone
        return;
      }
      if (steps.empty()) {
        dialog->PostMessage(WM_COMMAND, shellmsg::kQuit);
        return;
      }
      std::function<void()> step = std::move(steps.front());
      steps.pop_front();
      step();
      PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);  // the loop comes round to the next step
    });
    app->m_arguments = std::move(arguments);
    app->InitInstance();
    exitCode = app->ExitInstance();
    wwin::SetIdleHook(nullptr);
  }
  void Run(std::vector<std::u16string> arguments, std::function<void()> body) {
    Run(std::move(arguments), std::deque<std::function<void()>>{std::move(body)});
  }

  CPanorelDlg* Dialog() { return app != nullptr ? dynamic_cast<CPanorelDlg*>(app->m_pMainWnd) : nullptr; }
  // The main handler's calls so far, cleared.
  Lines Take() { return std::exchange(log, {}); }
  // Posts to the main dialog and dispatches what follows.
  void Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    Dialog()->PostMessage(message, wParam, lParam);
    uitest::Pump();
  }
  void Command(UINT id) { Post(WM_COMMAND, id); }
  // Library events delivered, then the queue.
  void Settle() {
    simql::WaitForEvents();
    uitest::Pump();
  }

  std::unique_ptr<CLumetApp> app;  // the last run's
  std::function<void(CLumetApp&)> configure;
  int exitCode = -1;
  Lines log;  // outlives the main handler
  Lines markupLog;
  RecordingMainWindow* main = nullptr;
};

}  // namespace shelltest
