/*
 * Runs the application in the test's own process on simulated devices, buttons and a manual clock,
 * and lets the test body drive it from the message loop's idle hook. Run sets everything up and
 * enters InitInstance, inside which the loop goes round; OnIdle closes windows in the way, runs
 * the body once the main window is visible, then has the program quit. The destructor takes down
 * process-wide state, so that another Program can follow.
 */
#include "Program.h"

#include <gtest/gtest.h>

#include "ProgramSetup.h"
#include "Verbs.h"
#include "app/SettingFile.h"
#include "buttons/SimButtons.h"
#include "clock/clock.h"
#include "framework/DeviceEvents.h"
#include "framework/EffectRestore.h"
#include "framework/HandlerFactory.h"
#include "markup/ZmlServices.h"
#include "shell/ShellMessages.h"
#include "skin/SkinDialog.h"
#include "uitest/Pump.h"
#include "win32/desktop.h"
#include "win32/file.h"
#include "win32/shell.h"
#include "win32/system.h"

namespace sweep {

namespace {

constexpr UINT kEscape = 0x1B;
constexpr int kEscapeTries = 1;  // then the window is ended as a cancel

}  // namespace

Program::Program() : script_(session_.input) {
  lumet::AddVerbs(script_, session_);
  script_.afterLine = [this] { Settle(); };
}

// The hook calls into this object, so it goes first, and the application goes while the handler
// factory and classes are still registered.
Program::~Program() {
  wwin::SetIdleHook(nullptr);
  sleepWaker_.reset();
  app_.reset();
  SetZmlHandlerFactory(nullptr);
  ClearHandlerClasses();
  ClearRestoreFamilies();
  SetQuitting(false);
  wshell::HideTaskbar();
  simbtn::Reset();
  simql::Reset();
}

// One object serves one run, as bodyDone_ and quitPosted_ are not set back here. The string why
// points to must exist, and body is kept by address only until the loop has ended.
bool Program::Run(simql::Fixture fixture, const std::function<void(Program&)>& body, std::string* why) {
  if (!lumet::PrepareProgramFolder(wfile::Root(), why)) return false;
  SetQuitting(false);  // a new program: the last one's quit does not stop its device events
  sysclock::SetMode(sysclock::Mode::Manual);
  simql::Install(fixture);
  simbtn::Install();
  sleepWaker_ = std::make_unique<wwin::SleepWaker>();  // a wait inside a press ends at its time
  app_ = std::make_unique<CLumetApp>();
  app_->InitFolders();
  lumet::RegisterApplicationIcon(app_->GetSkinFolder());
  wshell::ShowTaskbar();
  lumet::RegisterHandlerLibraries();
  body_ = &body;
  wwin::SetIdleHook([this] { OnIdle(); });
  app_->InitInstance();
  app_->ExitInstance();
  wwin::SetIdleHook(nullptr);
  // The quit that ended a loop the program still ran when the quit request came is no message left
  // for the next program.
  MSG quit;
  while (::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  body_ = nullptr;
  if (!bodyDone_) *why = "the program never showed its main window free for input";
  return bodyDone_;
}

bool Program::Line(const std::string& line) {
  std::string error;
  if (script_.Run(line, &error)) return true;
  ADD_FAILURE() << "\"" << line << "\": " << error;
  return false;
}

CxSkinDialog* Program::MainWindow() const {
  return app_ != nullptr ? dynamic_cast<CxSkinDialog*>(app_->m_pMainWnd) : nullptr;
}

IMainHandler* Program::MainHandler() const {
  CxSkinDialog* window = MainWindow();
  return window != nullptr ? dynamic_cast<IMainHandler*>(window->m_pEventSink) : nullptr;
}

std::u16string Program::ShownPanel() const {
  const CSettingFile* settings = app_ != nullptr ? app_->GetSettings() : nullptr;
  return settings != nullptr ? settings->GetLastAPOName() : std::u16string();
}

void Program::Settle() {
  // Events come first, so that messages they post are handled by the same call.
  simql::WaitForEvents();
  uitest::Pump();
}

// The window list without the windows' pictures: a look at it costs no copy of what they show.
CxSkinDialog* Program::ShownWindow(const std::u16string& name) {
  for (HWND window : wwin::StackingOrder()) {
    auto* dialog = dynamic_cast<CxSkinDialog*>(CWnd::FromHandlePermanent(window));
    if (dialog != nullptr && (dialog->GetName() == name || dialog->GetMarkupName() == name)) return dialog;
  }
  return nullptr;
}

CxSkinDialog* Program::WindowInTheWay() const {
  for (HWND window : wwin::StackingOrder()) {
    auto* dialog = dynamic_cast<CxSkinDialog*>(CWnd::FromHandlePermanent(window));
    if (dialog == nullptr || dialog == MainWindow() || dialog->GetDisplayName() == kTrayPopup) continue;
    return dialog;
  }
  return nullptr;
}

void Program::CloseWindowInTheWay(CxSkinDialog* window) {
  // Tries are counted for each window: the first idle sends Escape, the next, with closeTries_ at
  // 1, ends the dialog.
  if (window != lastClosed_) {
    lastClosed_ = window;
    closeTries_ = 0;
  }
  if (closeTries_++ < kEscapeTries) {
    ::SetFocus(window->m_hWnd);
    session_.input.Key(kEscape);
  } else {
    window->EndDialog(IDCANCEL);
  }
}

void Program::OnIdle() {
  if (CxSkinDialog* window = WindowInTheWay()) {
    CloseWindowInTheWay(window);
    return;
  }
  // Forgotten once nothing is in the way, so a later dialog at the same address starts with its
  // own Escape.
  lastClosed_ = nullptr;
  // Idle during the body means a nested loop with no window left to close; the quit message ends
  // that loop and lets the body go on.
  if (inBody_) {
    ADD_FAILURE() << "a loop of the program waits with nothing shown to end it";
    ::PostQuitMessage(0);
    return;
  }
  CxSkinDialog* main = MainWindow();
  if (!bodyDone_ && main != nullptr && main->m_hWnd != nullptr && ::IsWindowVisible(main->m_hWnd)) {
    inBody_ = true;
    (*body_)(*this);
    inBody_ = false;
    bodyDone_ = true;
  }
  main = MainWindow();
  // The first idle after the body asks the program to quit its own way; a later one posts WM_QUIT.
  // A main window still hidden at a free idle gets the request too, before the body has run.
  if (!quitPosted_ && main != nullptr && main->m_hWnd != nullptr) {
    quitPosted_ = true;
    main->PostMessage(WM_COMMAND, shellmsg::kQuitRequest);
    return;
  }
  ::PostQuitMessage(0);
}

}  // namespace sweep
