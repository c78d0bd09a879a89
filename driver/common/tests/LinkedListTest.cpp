/*
 * Tests CLinkedList for ordering, empty and null arguments, allocation failure and pool cleanup.
 * The kpool helpers count live blocks per tag and make chosen allocations fail, which lets the
 * tests check ownership as well as contents.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/LinkedList.h"

namespace {

// Walks forward through GetNext, so it verifies the next links but not the previous ones.
std::vector<ULONG_PTR> Contents(const CLinkedList& list) {
  std::vector<ULONG_PTR> out;
  CLinkedList::Position pos = list.GetHeadPosition();
  ULONG_PTR value;
  while (list.GetNext(&pos, &value)) out.push_back(value);
  return out;
}

TEST(LinkedList, KeepsOrderThroughEveryInsertAndRemove) {
  CLinkedList list;
  EXPECT_TRUE(list.IsEmpty());
  list.AddTail(2);
  list.AddTail(3);
  list.AddHead(1);
  CListNode* four = list.AddTail(4);
  // Inserts between two existing nodes, the path that has to relink both neighbours.
  list.InsertBefore(four, 35);
  list.InsertBefore(nullptr, 0);  // NULL position: in front
  EXPECT_EQ(Contents(list), (std::vector<ULONG_PTR>{0, 1, 2, 3, 35, 4}));
  EXPECT_EQ(list.GetCount(), 6u);
  EXPECT_EQ(kpool::LiveBlocks(CLinkedList::kNodeTag), 6);

  // Removes a middle node, then the tail, then the head (value 0), leaving 1, 2, 3. GetTail
  // returning 3 shows that the tail pointer moved back.
  list.RemoveAt(list.Find(35));
  list.RemoveAt(four);
  ULONG_PTR value = 99;
  EXPECT_TRUE(list.RemoveHead(&value));
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(Contents(list), (std::vector<ULONG_PTR>{1, 2, 3}));
  EXPECT_TRUE(list.GetTail(&value));
  EXPECT_EQ(value, 3u);
  EXPECT_TRUE(list.GetAt(1, &value));
  EXPECT_EQ(value, 2u);
  // Index 3 equals the count, so it is the first one out of range.
  EXPECT_FALSE(list.GetAt(3, &value));
}

TEST(LinkedList, EmptyListAndNullArgumentsAnswerFalse) {
  CLinkedList list;
  // The nonzero start value shows that GetHead really writes 0 for an empty list.
  ULONG_PTR value = 7;
  EXPECT_FALSE(list.GetHead(&value));
  EXPECT_EQ(value, 0u);
  EXPECT_FALSE(list.GetTail(nullptr));
  EXPECT_FALSE(list.RemoveHead(&value));
  list.AddTail(5);
  EXPECT_FALSE(list.RemoveHead(nullptr));
  CLinkedList::Position none = nullptr;
  EXPECT_FALSE(list.GetNext(&none, &value));
  EXPECT_FALSE(list.GetData(nullptr, &value));
}

TEST(LinkedList, NodeAllocationFailureLeavesTheListIntact) {
  CLinkedList list;
  list.AddTail(1);
  // Only the next node allocation fails: adding 2 returns null, and adding 3 then succeeds behind
  // 1.
  kpool::FailTag(CLinkedList::kNodeTag, 1);
  EXPECT_EQ(list.AddTail(2), nullptr);
  EXPECT_EQ(list.GetCount(), 1u);
  EXPECT_NE(list.AddTail(3), nullptr);
  EXPECT_EQ(Contents(list), (std::vector<ULONG_PTR>{1, 3}));
}

TEST(LinkedList, DestructorFreesEveryNodeAndPoolObjectsAreTagged) {
  constexpr ULONG tag = MakeTag("Test");
  auto* list = new (NonPagedPool, tag) CLinkedList();
  ASSERT_NE(list, nullptr);
  for (ULONG_PTR i = 0; i < 10; ++i) list->AddTail(i);
  // The ten nodes are counted under kNodeTag, so only the list object itself appears under this
  // tag.
  EXPECT_EQ(kpool::LiveBlocks(tag), 1);
  delete list;
  EXPECT_EQ(kpool::LiveBlocks(CLinkedList::kNodeTag), 0);
  kpool::FailTag(tag, 1);
  // A failed pool allocation makes the new expression yield null instead of throwing.
  EXPECT_EQ(new (NonPagedPool, tag) CLinkedList(), nullptr);
}

}  // namespace
