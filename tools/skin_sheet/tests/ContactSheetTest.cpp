#include <gtest/gtest.h>

#include "ContactSheet.h"

// The sheet against its stored reference: a few channel steps of difference (other cairo or pango
// builds round differently) on at most 1 % of the pixels. CORVANE_UPDATE_REFERENCES=1 rewrites it.
TEST(ContactSheet, MatchesTheStoredReference) {
  const wgdi::Picture sheet = RenderContactSheet();
  std::string message;
  EXPECT_TRUE(wgdi::MatchesReference(sheet, CORVANE_SHEET_REFERENCE, 8, 0.01, &message)) << message;
}
