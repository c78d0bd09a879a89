#pragma once
// A peer process of the desktop session as far as its socket goes, for tests: it answers "find" with a
// fixed handle and keeps every other request unanswered, as a process whose window thread hangs.

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wtesting {

class HungPeer {
 public:
  // Listens on the session folder's socket of process `pid`.
  HungPeer(long pid, std::string found);
  ~HungPeer();
  HungPeer(const HungPeer&) = delete;
  HungPeer& operator=(const HungPeer&) = delete;

  // The request lines received so far.
  std::vector<std::string> Requests();

 private:
  void Serve();

  std::string found_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::string> requests_;
  std::vector<int> open_;
};

}  // namespace wtesting
