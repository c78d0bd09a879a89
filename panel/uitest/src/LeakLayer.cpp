// Adds the queue to the panel test main's check after every test: a test that leaves messages queued
// on its thread fails (a later test would receive them), and the queue is emptied.

#include "win32/testing.h"
#include "win32/window.h"

namespace {

std::string QueuedMessages() {
  long count = 0;
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) ++count;
  return count == 0 ? std::string() : std::to_string(count) + " queued message(s)";
}

void Drain() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
}

const bool registered = [] {
  wtesting::AddLayer({"queued messages", &QueuedMessages, &Drain});
  return true;
}();

}  // namespace
