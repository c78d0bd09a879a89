// Main of every panel test binary: each test runs on a fresh, empty "C:\" (a temporary host folder)
// with every setting of the desktop stand-in at its default. A test that leaves a file or search
// handle, a registry key, a library reference, a mutex (or an object of a later layer) behind fails.
// Each test also has its own desktop session folder (win32/peer.h).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "win32/file.h"
#include "win32/peer.h"
#include "win32/testing.h"

namespace {

class DesktopListener : public testing::EmptyTestEventListener {
 public:
  bool failed() const { return failed_; }

 private:
  void OnTestStart(const testing::TestInfo&) override {
    wtesting::ResetAll();
    root_ = std::filesystem::path(testing::TempDir()) /
            ("panel_c_" + std::to_string(::getpid()) + "_" + std::to_string(++tests_));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    wfile::SetRoot(root_.string());
    // Each test has a desktop session of its own, so that test processes running side by side never
    // meet through their named mutexes or peer sockets.
    session_ = root_.string() + "_session";
    std::filesystem::remove_all(session_);
    wpeer::SetSessionFolder(session_.string());
  }

  void OnTestEnd(const testing::TestInfo& info) override {
    const std::string problems = wtesting::LiveReport();
    wtesting::ResetAll();
    wfile::SetRoot("");
    wpeer::SetSessionFolder("");
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    std::filesystem::remove_all(session_, ignored);
    if (problems.empty()) return;
    failed_ = true;
    std::fprintf(stderr, "[  LEAKED  ] %s.%s\n%s", info.test_suite_name(), info.name(), problems.c_str());
  }

  std::filesystem::path root_;
  std::filesystem::path session_;
  long tests_ = 0;
  bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  auto* listener = new DesktopListener();
  testing::UnitTest::GetInstance()->listeners().Append(listener);  // gtest owns it
  const int result = RUN_ALL_TESTS();
  return (result != 0 || listener->failed()) ? 1 : 0;
}
