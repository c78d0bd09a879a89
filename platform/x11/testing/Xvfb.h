#pragma once
// A private X server for tests: Xvfb on the first free display it finds itself (-displayfd), stopped
// by its process id; its shared-memory extension (MIT-SHM) offered to the tests' clients, missing, or
// offered but refusing their segments, as displays on another machine have it.

#include <string>
#include <vector>
#include <sys/types.h>

// How the server takes a client's shared memory.
enum class SharedMemory {
  Taken,    // a local connection's segments
  Missing,  // without the extension (as through ssh without it)
  // The extension offered, every segment refused (as through ssh with it): the clients reach it
  // through TCP, where it cannot tell whose a segment is.
  Refused,
};

class XvfbServer {
 public:
  XvfbServer() = default;
  ~XvfbServer() { Stop(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Starts it with one screen of the size; false (with `error` set) when it cannot.
  bool Start(int width, int height, std::string* error, SharedMemory sharedMemory = SharedMemory::Taken);
  void Stop();
  // How clients reach it once started: ":N", or "127.0.0.1:N" through TCP.
  const std::string& Display() const { return display_; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};
