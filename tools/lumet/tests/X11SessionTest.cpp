// The program on a private X server, as a user runs it: the first `lumet --x11` shows its window and
// its icon, a click on the icon opens the popup, a second start with "/h" hands its switch to the
// first and ends within 5 s, and "/q" ends the first with status 0. Every process started here is
// stopped by its id.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "win32/shell.h"
#include "Xvfb.h"
#include "XEvents.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kScreenWidth = 1280, kScreenHeight = 800;
constexpr auto kStartLimit = std::chrono::seconds(60);  // a sanitised program's start on a busy machine
constexpr auto kHandOverLimit = std::chrono::seconds(5);
constexpr auto kPoll = std::chrono::milliseconds(50);
constexpr auto kClickRepeat = std::chrono::seconds(2);

// A started program, stopped by its id when still running at the end.
class Process {
 public:
  Process(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    std::vector<char*> argv, envp;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  }
  ~Process() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool Started() const { return pid_ > 0; }
  // Its exit status once it ended within the limit; -1 when it did not.
  int Wait(Clock::duration limit) {
    const Clock::time_point end = Clock::now() + limit;
    while (pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Clock::now() > end) return -1;
      std::this_thread::sleep_for(kPoll);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
};

std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits until the file holds the line; false when the limit passed first.
bool WaitForLine(const fs::path& path, const std::string& line, Clock::duration limit) {
  const Clock::time_point end = Clock::now() + limit;
  while (Read(path).find(line + "\n") == std::string::npos) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

// The taskbar's X window: the viewable top-level window along the screen's bottom edge.
Window FindTaskbar(Display* display) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return 0;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(display, children[i], &a) != 0 && a.map_state == IsViewable && a.x == 0 &&
        a.y == kScreenHeight - wshell::kTaskbarThickness && a.width == kScreenWidth)
      found = children[i];
  }
  if (children != nullptr) XFree(children);
  return found;
}

TEST(X11Session, TheIconOpensThePopupASecondStartHandsOverAndQuitEndsTheFirst) {
  XvfbServer server;
  std::string error;
  ASSERT_TRUE(server.Start(kScreenWidth, kScreenHeight, &error)) << error;
  const fs::path work = fs::path(::testing::TempDir()) / ("lumet-x11-" + std::to_string(getpid()));
  fs::remove_all(work);
  fs::create_directories(work / "data");
  const fs::path log = work / "first.log";
  std::vector<std::string> environment = {"DISPLAY=" + server.Display(), "LUMET_RUNTIME_DIR=" + (work / "run").string()};
  for (const char* name : {"HOME", "PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "FONTCONFIG_FILE"})
    if (const char* value = getenv(name)) environment.push_back(std::string(name) + "=" + value);
  environment.push_back("LSAN_OPTIONS=suppressions=" LUMET_LSAN_SUPPRESSIONS);  // fontconfig's, as the sessions
  const std::string data = (work / "data").string();

  Process first({LUMET_PROGRAM, "--x11", "--fixture", "headset", "--data", data, "--log", log.string()}, environment);
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(WaitForLine(log, "open MainWindow", kStartLimit)) << Read(log);

  Display* client = XOpenDisplay(server.Display().c_str());
  ASSERT_NE(client, nullptr);
  Window taskbar = 0;
  for (const Clock::time_point end = Clock::now() + kStartLimit; taskbar == 0 && Clock::now() < end;
       std::this_thread::sleep_for(kPoll))
    taskbar = FindTaskbar(client);
  ASSERT_NE(taskbar, 0u);
  // The first icon's button, centred across the bar, at the start of the notification area.
  const int size = wshell::kIconButtonSize;
  const int top = kScreenHeight - wshell::kTaskbarThickness;
  const int x = kScreenWidth - wshell::kNotificationAreaLength + wshell::kNotificationAreaPadding + size / 2;
  const int y = top + wshell::kTaskbarThickness / 2;
  // The icon is added after the window opened: a click before it exists falls on the bare bar, so the
  // click is repeated (slower than a double click) until the popup opens.
  bool popup = false;
  for (const Clock::time_point end = Clock::now() + kStartLimit; !popup && Clock::now() < end;) {
    SendPointerEvent(client, taskbar, MotionNotify, 0, x, y, 0, top);
    SendPointerEvent(client, taskbar, ButtonPress, Button1, x, y, 0, top);
    SendPointerEvent(client, taskbar, ButtonRelease, Button1, x, y, 0, top);
    popup = WaitForLine(log, "open SystemTrayLClick", kClickRepeat);
  }
  XCloseDisplay(client);
  EXPECT_TRUE(popup) << Read(log);

  Process second({LUMET_PROGRAM, "--data", data, "/h"}, environment);
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(second.Wait(kStartLimit), 0);
  EXPECT_TRUE(WaitForLine(log, "instance 0", kHandOverLimit)) << Read(log);

  Process quit({LUMET_PROGRAM, "--data", data, "/q"}, environment);
  EXPECT_EQ(quit.Wait(kStartLimit), 0);
  EXPECT_EQ(first.Wait(kStartLimit), 0);
  fs::remove_all(work);
}

}  // namespace
