#pragma once
// A private X server for tests: Xvfb on the first free display it finds itself (-displayfd), stopped
// by its process id; with or without the shared-memory extension (MIT-SHM), as a remote display has
// none to offer.

#include <string>
#include <vector>
#include <sys/types.h>

class XvfbServer {
 public:
  XvfbServer() = default;
  ~XvfbServer() { Stop(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Starts it with one screen of the size; false (with `error` set) when it cannot.
  bool Start(int width, int height, std::string* error, bool sharedMemory = true);
  void Stop();
  // ":N" once started.
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};
