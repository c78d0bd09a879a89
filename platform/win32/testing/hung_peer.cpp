/*
 * Runs a Unix socket server on one thread that logs each request line, answers those starting with
 * "find " and leaves the others waiting. The constructor starts the thread once the socket and
 * stop pipe are ready; the destructor ends it through that pipe.
 */
#include "hung_peer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "win32/peer.h"

namespace wtesting {

HungPeer::HungPeer(long pid, std::string found) : found_(std::move(found)) {
  const std::string path = wpeer::SocketPathOf(pid);
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 4) != 0 ||
      ::pipe(stop_) != 0)
    return;
  thread_ = std::thread([this] { Serve(); });
}

HungPeer::~HungPeer() {
  // Not joinable when setup failed, since the thread starts last.
  if (thread_.joinable()) {
    // One byte wakes the poll, which has no timeout.
    [[maybe_unused]] const ssize_t ignored = ::write(stop_[1], "x", 1);
    thread_.join();
  }
  // `open_` has no lock, so it is touched here only after the join.
  for (int fd : open_) ::close(fd);
  for (int fd : {listener_, stop_[0], stop_[1]})
    if (fd >= 0) ::close(fd);
}

std::vector<std::string> HungPeer::Requests() {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

void HungPeer::Serve() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    ::poll(fds, 2, -1);
    if (fds[1].revents != 0) return;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    std::string line;
    char c;
    while (::read(client, &c, 1) == 1 && c != '\n') line += c;
    {
      std::lock_guard<std::mutex> guard(lock_);
      requests_.push_back(line);
    }
    if (line.rfind("find ", 0) == 0) {
      const std::string answer = found_ + "\n";
      [[maybe_unused]] const ssize_t ignored = ::write(client, answer.data(), answer.size());
    }
    // Kept open, because closing would show the caller an end of stream instead of silence.
    open_.push_back(client);
  }
}

}  // namespace wtesting
