#include "WindowManager.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

constexpr const char* kProgram = "openbox";
constexpr auto kPatience = std::chrono::seconds(30);  // a bound for a loaded machine, not a timing
constexpr auto kPoll = std::chrono::milliseconds(5);

constexpr int kPollsPerMap = 20;  // a map request the manager drops while it starts is made again

// Whether the window manager manages the probe: it reparented it into a frame of its own.
bool Managed(Display* display, Window probe) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, probe, &root, &parent, &children, &count) == 0) return false;
  if (children != nullptr) XFree(children);
  return parent != root;
}

}  // namespace

bool WindowManagerProcess::Start(const std::string& display, std::string* error) {
  char folder[] = "/tmp/lumet-wm-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    *error = "no temporary folder for the window manager";
    return false;
  }
  home_ = folder;
  const std::string displayVariable = "DISPLAY=" + display;
  const std::string homeVariable = "HOME=" + home_;
  const std::string config = "XDG_CONFIG_HOME=" + home_;
  const std::string cache = "XDG_CACHE_HOME=" + home_;
  pid_ = fork();
  if (pid_ == 0) {
    char* environment[] = {const_cast<char*>(displayVariable.c_str()), const_cast<char*>(homeVariable.c_str()),
                           const_cast<char*>(config.c_str()), const_cast<char*>(cache.c_str()), nullptr};
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
    }
    char* arguments[] = {const_cast<char*>(kProgram), const_cast<char*>("--sm-disable"), nullptr};
    execvpe(kProgram, arguments, environment);
    _exit(127);
  }
  if (pid_ < 0) {
    *error = "fork failed";
    return false;
  }
  watcher_ = XOpenDisplay(display.c_str());
  if (watcher_ == nullptr) {
    *error = "cannot open " + display;
    Stop();
    return false;
  }
  // It manages the screen once it has put a window of ours into a frame: until then, one that starts
  // may drop a map request that came before it was ready, so the probe is mapped again now and then.
  const Window probe = XCreateSimpleWindow(watcher_, DefaultRootWindow(watcher_), 0, 0, 1, 1, 0, 0, 0);
  const auto end = std::chrono::steady_clock::now() + kPatience;
  bool managed = false;
  for (int poll = 0; !(managed = Managed(watcher_, probe)) && std::chrono::steady_clock::now() < end; ++poll) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    if (poll % kPollsPerMap == 0) {
      XUnmapWindow(watcher_, probe);
      XMapWindow(watcher_, probe);
      XSync(watcher_, False);
    }
    std::this_thread::sleep_for(kPoll);
  }
  // The probe withdrawn, the manager lets it go. Its connection stays open while the manager runs:
  // closed, its window ids would go to the next client, whose window the manager could still take
  // for the probe.
  XUnmapWindow(watcher_, probe);
  XSync(watcher_, False);
  while (managed && Managed(watcher_, probe) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(kPoll);
  if (!managed) {
    *error = "openbox did not take the screen (is the openbox package installed?)";
    Stop();
  }
  return managed;
}

void WindowManagerProcess::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  if (watcher_ != nullptr) XCloseDisplay(watcher_);
  watcher_ = nullptr;
  if (!home_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
    home_.clear();
  }
}
