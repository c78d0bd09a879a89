#pragma once
// One of the sweep's tables (Sweep, Outside, HeldDrag: each made on the program and its fixture's name,
// walking views, answering its failing rows and a summary) run over a share of a fixture's views, in the
// program started afresh: one line per failing row fails the test.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Program.h"
#include "Viewer.h"

namespace sweep {

// Every `parts`th view of the fixture from view `part` on.
template <typename Table>
void ExpectEveryRowRight(simql::Fixture fixture, std::size_t part = 0, std::size_t parts = 1) {
  Program program;
  std::vector<std::string> failures;
  std::string summary;
  std::string why;
  const bool ran = program.Run(fixture, [&](Program& p) {
    Table table(p, simql::FixtureName(fixture));
    const std::vector<View> views = Views(fixture);
    for (std::size_t i = part; i < views.size(); i += parts) table.Walk(views[i]);
    failures = table.Failures();
    summary = table.Summary();
  }, &why);
  ASSERT_TRUE(ran) << why;
  std::printf("%s\n", summary.c_str());
  std::string lines;
  for (const std::string& failure : failures) lines += failure + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " rows fail:\n" << lines;
}

}  // namespace sweep
