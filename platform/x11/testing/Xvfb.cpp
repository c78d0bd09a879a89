/*
 * Runs Xvfb as a child process and learns its display number through a pipe. Start blocks until
 * the server has written the number and a newline, or has exited; Stop terminates the child and
 * reaps it.
 */
#include "Xvfb.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr const char* kServer = "Xvfb";
constexpr const char* kThroughTcp = "127.0.0.1";  // the host part of a display name that reaches it through TCP
}  // namespace

bool XvfbServer::Start(int width, int height, std::string* error, SharedMemory sharedMemory) {
  int fds[2];
  if (pipe(fds) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const std::string fd = std::to_string(fds[1]);
  const bool tcp = sharedMemory == SharedMemory::Refused;
  std::vector<const char*> arguments = {kServer, "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                                        tcp ? "-listen" : "-nolisten", "tcp"};
  if (sharedMemory == SharedMemory::Missing) arguments.insert(arguments.end(), {"-extension", "MIT-SHM"});
  arguments.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    execvp(kServer, const_cast<char* const*>(arguments.data()));
    _exit(127);
  }
  // The parent must drop its write end: when the child exits without writing, the read then meets
  // end of file instead of blocking, and number stays empty. A failed fork ends the same way.
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (pid_ < 0 || number.empty()) {
    *error = "Xvfb did not start (is the xvfb package installed?)";
    Stop();
    return false;
  }
  display_ = (tcp ? kThroughTcp : "") + (":" + number);
  return true;
}

void XvfbServer::Stop() {
  // Covers a server that never started and a repeated Stop: kill with -1 would signal every
  // process the user may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}
