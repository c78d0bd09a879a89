// Main of every test binary: runs the tests and checks, after each test and at exit, that every
// pool block, kernel object and system thread a test made is gone again.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kernel/kernel.h"
#include "../src/internal.h"

namespace {

struct Counts {
  long long poolBlocks;
  long long objects;
  long threads;
  long long mappings;
};

Counts Take() {
  return {kpool::LiveBlocksAll(), kinternal::LiveObjects(), kthread::RunningSystemThreads(),
          kinternal::LiveMappingCount()};
}

class LeakListener : public testing::EmptyTestEventListener {
 public:
  bool failed() const { return failed_; }

 private:
  void OnTestStart(const testing::TestInfo&) override {
    kdbg::Clear();
    before_ = Take();
  }

  void OnTestEnd(const testing::TestInfo& info) override {
    // Leave no test's fault injection, clock or registry behind for the next one.
    kpool::ClearFailures();
    kfpu::FailSaves(0);
    kclock::SetMode(kclock::Mode::Real);
    kregistry::Reset();
    kfile::ClearFailures();
    kthread::FailCreation(STATUS_SUCCESS);
    kpower::ClearFailures();
    kpower::ClearRequests();
    kpower::ResetTimerResolution();
    kio::ClearFailures();
    const Counts after = Take();
    std::string problems;
    if (after.poolBlocks != before_.poolBlocks || after.objects != before_.objects)
      problems += kpool::LeakReport();
    if (after.mappings != before_.mappings) problems += kinternal::MappingReport();
    if (after.threads != before_.threads)
      problems += std::to_string(after.threads - before_.threads) + " system thread(s) still running\n";
    if (KeGetCurrentIrql() != PASSIVE_LEVEL) problems += "test ended above PASSIVE_LEVEL\n";
    if (problems.empty()) return;
    failed_ = true;
    std::fprintf(stderr, "[  LEAKED  ] %s.%s\n%s", info.test_suite_name(), info.name(), problems.c_str());
  }

  Counts before_{};
  bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // tests start system threads
  auto* listener = new LeakListener();
  testing::UnitTest::GetInstance()->listeners().Append(listener);  // gtest owns it
  const int result = RUN_ALL_TESTS();
  const std::string atExit = kpool::LeakReport() + kinternal::MappingReport();
  if (!atExit.empty()) std::fprintf(stderr, "[  LEAKED  ] at exit:\n%s", atExit.c_str());
  return (result != 0 || listener->failed() || !atExit.empty()) ? 1 : 0;
}
