// lumet: the control panel as a program on the simulated machine. It prepares the data folder (the
// program's "C:\" and the library's saved state), installs the simulated libraries and the handler
// libraries, then runs the application; with --script it replays the script on the manual clock from
// the message loops' idle moments, logging what reached the device.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "ProgramSetup.h"
#include "Session.h"
#include "Verbs.h"
#include "buttons/SimButtons.h"
#include "clock/clock.h"
#include "main/MainHandler.h"
#include "quenlink/SimQuenlink.h"
#include "shell/LumetApp.h"
#include "shell/ShellMessages.h"
#include "uitest/Pump.h"
#include "uitest/Script.h"
#include "win32/desktop.h"
#include "win32/file.h"
#include "win32/shell.h"
#include "win32/sleepwaker.h"
#include "win32/text.h"
#include "x11/presenter.h"

namespace fs = std::filesystem;

namespace lumet {

namespace {

constexpr const char* kUsage =
    "usage: lumet [--fixture NAME] [--data DIR] [--png DIR | --x11] [--script FILE] [--log FILE] [switches]\n"
    "  switches (/d /h /q /u /i ...) go to the program as its command line\n";
constexpr int kUsageError = 2;
constexpr int kScriptFailed = 1;
constexpr const char* kStateFile = "quenlink.state";
constexpr const char* kUnreadableSuffix = ".unreadable";  // a state file that cannot be read, kept aside
constexpr const char* kDefaultFixture = "headset";
constexpr const char16_t* kMessageBoxMarkup = u"DialogMessageBox.zml";

// Takes the program's own options out of `arguments`; false on a usage error.
bool TakeOptions(std::vector<std::u16string>& arguments, Options* options) {
  std::vector<std::u16string> rest;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string a = wtext::ToUtf8(arguments[i]);
    const bool hasValue = i + 1 < arguments.size();
    std::string* value = a == "--fixture" ? &options->fixture
                         : a == "--data"  ? &options->data
                         : a == "--png"   ? &options->png
                         : a == "--script" ? &options->script
                         : a == "--log"   ? &options->log
                                          : nullptr;
    if (value != nullptr) {
      if (!hasValue) return false;
      *value = wtext::ToUtf8(arguments[++i]);
    } else if (a == "--x11") {
      options->x11 = true;
    } else if (a.rfind("--", 0) == 0) {
      return false;
    } else {
      rest.push_back(arguments[i]);
    }
  }
  if (options->x11 && !options->script.empty()) return false;
  arguments = std::move(rest);
  return true;
}

// Where the base-directory rules put a user's data; "" without a home (never the working folder).
std::string DefaultDataFolder() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data != '\0')
    return (fs::path(data) / "lumet").string();
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return "";
  return (fs::path(home) / ".local" / "share" / "lumet").string();
}

// The data folder's "C:\" with the program folder's links to the build's program image.
bool PrepareDataFolder(const std::string& data, std::string* error) {
  const std::string c = (fs::path(data) / "c").string();
  if (!PrepareProgramFolder(c, error)) return false;
  wfile::SetRoot(c);
  return true;
}

// The saved state when there is one and no fixture is asked for. One that cannot be read is kept
// aside, with the reason on standard error, and the program starts as on a machine without it.
bool InstallSavedState(const std::string& state) {
  std::string why;
  if (simql::InstallFromStateFile(state, &why)) return true;
  const std::string aside = state + kUnreadableSuffix;
  std::error_code failed;
  fs::rename(state, aside, failed);
  std::fprintf(stderr, "lumet: %s cannot be read (%s); %s, starting from \"%s\"\n", state.c_str(), why.c_str(),
               failed ? "it could not be kept aside" : ("kept as " + aside).c_str(), kDefaultFixture);
  return false;
}

bool InstallLibraries(const Options& options, std::string* error) {
  const std::string state = (fs::path(options.data) / kStateFile).string();
  if (!options.fixture.empty() || !fs::exists(state) || !InstallSavedState(state)) {
    const std::string name = options.fixture.empty() ? kDefaultFixture : options.fixture;
    const std::optional<simql::Fixture> fixture = simql::FixtureFromName(name);
    if (!fixture) {
      *error = "no fixture \"" + name + "\"";
      return false;
    }
    simql::Install(*fixture);
  }
  simql::SetStateFile(state);
  simbtn::Install();
  return true;
}

class CLumetProgram : public CLumetApp {
 public:
  BOOL InitInstance() override;
  int ExitInstance() override;

 private:
  int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "lumet: %s\n", message.c_str());
    status_ = status;
    return FALSE;
  }
  bool Prepare();
  bool LoadScript();
  // One line of the script each time a message loop waits; the program quits after the last.
  void OnIdle();
  // Ends the program from whatever loop waits: the main window's quit request first, as the user quits
  // (the open dialogs closed, then the quit); when there is no main window (a message box of the
  // start-up) or the program still waits after that request, every loop ends.
  void EndProgram();
  // "FILE:N: the program quit" for the first line the program ended before; false when none.
  bool ReportLinesNotRun();
  int RunLoggedDialog(int templateId, HWND parent, const std::u16string& markupPath);

  Session session_;
  std::unique_ptr<uitest::Script> script_;
  std::vector<std::string> lines_;
  size_t next_ = 0;
  bool scriptDone_ = false;
  bool quitPosted_ = false;
  std::unique_ptr<wx11::Presenter> presenter_;
  std::unique_ptr<wwin::SleepWaker> sleepWaker_;
  bool started_ = false;  // the application ran
  int status_ = -1;       // the program's own status; -1 the application's
};

CLumetProgram theProgram;

bool CLumetProgram::Prepare() {
  Options& options = session_.options;
  if (options.data.empty()) options.data = DefaultDataFolder();
  if (options.data.empty()) return Fail(2, "no data folder: neither XDG_DATA_HOME nor HOME is set; give --data DIR");
  std::string error;
  if (!PrepareDataFolder(options.data, &error)) return Fail(1, error);
  if (!options.log.empty() && !session_.log.Open(options.log)) return Fail(1, "cannot write " + options.log);
  if (!InstallLibraries(options, &error)) return Fail(1, error);
  // Every line goes out at once: what the library recorded is written whenever the message loop
  // waits (a script's lines are run from the same moment).
  wwin::SetIdleHook([this] { session_.log.Flush(); });
  if (!options.script.empty() && !LoadScript()) return false;
  if (options.x11) {
    presenter_ = wx11::Presenter::Open(nullptr);
    if (!presenter_) return Fail(1, "cannot open the X display (is DISPLAY set?)");
    wwin::SetPresenter(presenter_.get());
  } else if (!options.script.empty()) {
    sysclock::SetMode(sysclock::Mode::Manual);
    sleepWaker_ = std::make_unique<wwin::SleepWaker>();  // a wait inside a line ends at its time
  }
  InitFolders();
  RegisterApplicationIcon(GetSkinFolder());
  wshell::ShowTaskbar();
  RegisterHandlerLibraries();
  CMainHandler::SetReportObserver([this](const char16_t* key, int fromDevice) {
    session_.log.Line("report OnPropertyChanged " + (key != nullptr ? wtext::ToUtf8(key) : std::string("-")) + " " +
                      std::to_string(fromDevice));
  });
  SetWindowObserver(&session_.log);
  SetShellObserver(&session_.log);
  SetDialogRunner([this](int templateId, HWND parent, const std::u16string& path) {
    return RunLoggedDialog(templateId, parent, path);
  });
  return true;
}

bool CLumetProgram::LoadScript() {
  std::ifstream in(session_.options.script);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) return Fail(1, session_.options.script + ": cannot be read");
  std::string line;
  while (std::getline(text, line)) lines_.push_back(line);
  script_ = std::make_unique<uitest::Script>(session_.input);
  AddVerbs(*script_, session_);
  script_->afterLine = [this] {
    simql::WaitForEvents();
    uitest::Pump();
    session_.log.Flush();
  };
  wwin::SetIdleHook([this] { OnIdle(); });
  return true;
}

void CLumetProgram::OnIdle() {
  session_.log.Flush();
  if (scriptDone_) {
    EndProgram();
    return;
  }
  // Lines are run one at a time (blank lines and comments the runner skips keep their numbers).
  while (next_ < lines_.size()) {
    const size_t index = next_++;
    std::string error;
    if (!script_->Run(lines_[index], &error, static_cast<int>(index) + 1)) {
      if (status_ != kScriptFailed) std::fprintf(stderr, "%s:%s\n", session_.options.script.c_str(), error.c_str());
      status_ = kScriptFailed;
      break;
    }
    if (uitest::IsScriptLine(lines_[index])) {
      ::PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);  // the loop comes round to the next line
      return;
    }
  }
  scriptDone_ = true;
  ::PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
}

void CLumetProgram::EndProgram() {
  if (!quitPosted_ && m_pMainWnd != nullptr && m_pMainWnd->m_hWnd != nullptr) {
    quitPosted_ = true;
    m_pMainWnd->PostMessage(WM_COMMAND, shellmsg::kQuitRequest);
    return;
  }
  ::PostQuitMessage(0);
}

bool CLumetProgram::ReportLinesNotRun() {
  for (size_t index = next_; index < lines_.size(); ++index) {
    if (!uitest::IsScriptLine(lines_[index])) continue;
    std::fprintf(stderr, "%s:%zu: the program quit\n", session_.options.script.c_str(), index + 1);
    return true;
  }
  return false;
}

int CLumetProgram::RunLoggedDialog(int templateId, HWND parent, const std::u16string& markupPath) {
  const std::u16string_view path(markupPath);
  if (path.size() >= std::char_traits<char16_t>::length(kMessageBoxMarkup) &&
      path.substr(path.size() - std::char_traits<char16_t>::length(kMessageBoxMarkup)) == kMessageBoxMarkup) {
    // The box's text was set as "Message_Text": the key that holds it elsewhere names the message.
    const std::u16string text = GetLanguageText(u"Message_Text");
    SetLanguageText(u"Message_Text", u"");
    const std::u16string key = GetLanguageKey(text);
    SetLanguageText(u"Message_Text", text);
    session_.log.Message(key.empty() ? text : key);
  }
  CUIDialog dialog(static_cast<UINT>(templateId), CWnd::FromHandle(parent));
  dialog.m_strMarkupPath = markupPath;
  return static_cast<int>(dialog.DoModal());
}

BOOL CLumetProgram::InitInstance() {
  if (!TakeOptions(m_arguments, &session_.options)) {
    const bool help = m_arguments.size() == 1 && (m_arguments[0] == u"--help" || m_arguments[0] == u"-h");
    std::fputs(kUsage, help ? stdout : stderr);
    status_ = help ? 0 : kUsageError;
    return FALSE;
  }
  if (!Prepare()) return FALSE;
  started_ = true;
  return CLumetApp::InitInstance();
}

int CLumetProgram::ExitInstance() {
  const int applicationStatus = started_ ? CLumetApp::ExitInstance() : 0;
  if (script_ && status_ != kScriptFailed && ReportLinesNotRun()) status_ = kScriptFailed;
  session_.log.Flush();
  wwin::SetIdleHook(nullptr);
  CMainHandler::SetReportObserver(nullptr);
  SetWindowObserver(nullptr);
  SetShellObserver(nullptr);
  wshell::HideTaskbar();
  wwin::SetPresenter(nullptr);
  presenter_.reset();
  sleepWaker_.reset();
  simbtn::Reset();
  simql::SetStateFile("");
  simql::Reset();
  return status_ >= 0 ? status_ : applicationStatus;
}

}  // namespace

}  // namespace lumet
