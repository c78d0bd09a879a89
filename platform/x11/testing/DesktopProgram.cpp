/*
 * Runs one child process in a throwaway home folder: Start writes the configuration files and
 * launches the program, Running and Signal follow it, and Stop ends it and deletes the folder.
 * They share pid_, positive only while a child has not been reaped, and home_, empty when there is
 * no folder to delete.
 */
#include "DesktopProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

bool DesktopProgram::Start(const std::string& display, const std::vector<std::string>& arguments, std::string* error,
                           const std::vector<File>& files) {
  char folder[] = "/tmp/lumet-desktop-XXXXXX";
  if (arguments.empty() || mkdtemp(folder) == nullptr) {
    *error = "no temporary folder for " + (arguments.empty() ? std::string("the program") : arguments[0]);
    return false;
  }
  home_ = folder;
  for (const File& file : files) {
    const std::filesystem::path path = std::filesystem::path(home_) / file.path;
    std::error_code made;
    std::filesystem::create_directories(path.parent_path(), made);
    std::ofstream out(path);
    out << file.text;
    if (!out.flush()) {
      *error = "cannot write " + path.string();
      Stop();
      return false;
    }
  }
  const std::vector<std::string> environment = {"DISPLAY=" + display, "HOME=" + home_, "XDG_CONFIG_HOME=" + home_,
                                                "XDG_CACHE_HOME=" + home_};
  // Both arrays borrow their characters from strings that live past the fork, and end in null as
  // execvpe requires. The child gets these four variables alone and inherits nothing else.
  std::vector<char*> env, argv;
  for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
    }
    // The program is looked up in the caller's PATH. A failed exec shows only as exit status 127:
    // Start has already returned true, and Running then turns false.
    execvpe(argv[0], argv.data(), env.data());
    _exit(127);
  }
  if (pid_ < 0) {
    *error = "fork failed";
    Stop();
    return false;
  }
  return true;
}

bool DesktopProgram::Running() {
  int status = 0;
  // WNOHANG gives 0 while the child lives. Once it is reaped, its number may be reused, so pid_ is
  // cleared before anything can signal it.
  if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
  return pid_ > 0;
}

bool DesktopProgram::Signal(int signal) { return Running() && kill(pid_, signal) == 0; }

void DesktopProgram::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    kill(pid_, SIGCONT);  // one a test stopped takes its signal once it continues
    // One whose own handler of the signal hangs is killed at the bound.
    if (!AwaitDesktop(std::chrono::steady_clock::now() + kDesktopPatience, [&] { return !Running(); })) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
  if (!home_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
    home_.clear();
  }
}
