/*
 * Checks how CUacEntity copies its descriptor and how it keeps and links its nodes. A new node
 * enters at the front of the list, so the last one added is the upstream end. ChainNodes makes
 * later nodes take their source from earlier ones, and SetHeadNodeSources feeds the unit's own
 * sources to the front. Fake nodes record the ids they receive, which the tests then compare.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "FakeEntities.h"
#include "core/UacEntity.h"

namespace {

class TestUnit : public CUacEntity {
 public:
  static TestUnit* Create() {
    auto* unit = new (NonPagedPool, MakeTag("TUni")) TestUnit();
    unit->AddRef();
    return unit;
  }
  const UCHAR* Descriptor() const { return m_Descriptor; }

 private:
  TestUnit() : CUacEntity(nullptr, 6, 6) {}
};

class UacEntity : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(unit->ParseDescriptor(descriptor, unit->NonDelegatingUnknown()), STATUS_SUCCESS); }
  // The test holds its own reference to each node from Create, so the nodes are released here as
  // well as the unit.
  void TearDown() override {
    unit->Release();
    for (FakeEntity* node : nodes) node->Release();
  }
  // Adds a node the test keeps a reference to.
  FakeEntity* Add(ULONG id, ULONG type, std::vector<ULONG> sources = {0}) {
    nodes.push_back(FakeEntity::Create(id, type, sources));
    EXPECT_EQ(unit->AddNode(nodes.back()), STATUS_SUCCESS);
    return nodes.back();
  }
  // bLength is 7 and the three 0xEE bytes lie beyond it; a copy that ran on would show up in the
  // pool byte count.
  const UCHAR descriptor[10] = {7, 0x24, 6, 5, 1, 1, 3, 0xEE, 0xEE, 0xEE};
  TestUnit* unit = TestUnit::Create();
  std::vector<FakeEntity*> nodes;
};

TEST_F(UacEntity, DescriptorCopyIsBLengthLong) {
  EXPECT_EQ(std::memcmp(unit->Descriptor(), descriptor, 7), 0);
  EXPECT_EQ(kpool::LiveBytes(CUacEntity::kPoolTag), 7 + static_cast<long long>(sizeof(CLinkedList)));
  const UCHAR empty[2] = {0, 0x24};
  EXPECT_EQ(unit->ParseDescriptor(empty, unit->NonDelegatingUnknown()), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(unit->ParseDescriptor(nullptr, unit->NonDelegatingUnknown()), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(unit->ParseDescriptor(descriptor, nullptr), STATUS_INVALID_PARAMETER);
  TestUnit* other = TestUnit::Create();
  // A unit whose descriptor copy could not be allocated cannot even count its nodes: the call
  // fails instead of giving 0.
  kpool::FailTag(CUacEntity::kPoolTag, 1);
  EXPECT_EQ(other->ParseDescriptor(descriptor, other->NonDelegatingUnknown()), STATUS_INSUFFICIENT_RESOURCES);
  ULONG count = 0;
  EXPECT_EQ(other->GetNodeCount(&count), STATUS_UNSUCCESSFUL) << "nothing kept";
  other->Release();
}

// A feature unit whose builder adds a mute (id 4) and then a volume (id 5).
TEST_F(UacEntity, MuteThenVolumeChainAsVolumeFeedingMute) {
  FakeEntity* mute = Add(4, kNodeMute);
  ULONG head = 0;
  EXPECT_EQ(unit->OnInterrupt(0, 0, &head), STATUS_SUCCESS) << "one node: it is the one that changed";
  EXPECT_EQ(head, 4u);
  FakeEntity* volume = Add(5, kNodeVolume);
  IAudioEntity* first = nullptr;
  ASSERT_EQ(unit->GetNode(0, &first), STATUS_SUCCESS);
  EXPECT_EQ(first, static_cast<IAudioEntity*>(volume));
  ASSERT_EQ(unit->ChainNodes(), STATUS_SUCCESS);
  EXPECT_EQ(mute->Sources(), std::vector<ULONG>{5});
  const ULONG unitSources[] = {3};
  ASSERT_EQ(unit->SetHeadNodeSources(1, unitSources), STATUS_SUCCESS);
  EXPECT_EQ(volume->Sources(), std::vector<ULONG>{3});
  // The two head calls address opposite ends: SetHeadNodeSources fed the volume at the front,
  // while GetHeadNodeId reports the mute at the back.
  ASSERT_EQ(unit->GetHeadNodeId(&head), STATUS_SUCCESS);
  EXPECT_EQ(head, 4u) << "downstream entities take the mute as source";
  EXPECT_EQ(unit->OnInterrupt(0, 0, &head), STATUS_UNSUCCESSFUL) << "two nodes: the unit must say which";
}

// Added as 12, 11, 13, 10, the list reads 10, 13, 11, 12. Node 13 takes 10 and node 11 takes 13;
// as 11 is an output terminal, 12 takes 13 too.
TEST_F(UacEntity, OutputTerminalNodesShareTheNodeBeforeThem) {
  FakeEntity* second = Add(12, kNodeOutputTerminal);
  FakeEntity* first = Add(11, kNodeOutputTerminal);
  FakeEntity* type = Add(13, kNodeEndpointType);
  FakeEntity* volume = Add(10, kNodeVolume);
  ASSERT_EQ(unit->ChainNodes(), STATUS_SUCCESS);
  EXPECT_EQ(type->Sources(), std::vector<ULONG>{10});
  EXPECT_EQ(first->Sources(), std::vector<ULONG>{13});
  EXPECT_EQ(second->Sources(), std::vector<ULONG>{13}) << "an output terminal does not pass its id on";
  EXPECT_EQ(volume->Sources(), std::vector<ULONG>{0}) << "the upstream end is fed by the unit's sources";
}

// A selector takes the ids only if their number equals its source count, so three sources stay as
// they are when two ids come. The sum takes both ids, the volume and DSP nodes just the first, and
// the other types here are left alone. The call returns success even when nothing changes.
TEST_F(UacEntity, HeadNodeTakesTheUnitSourcesByItsType) {
  const ULONG ids[] = {7, 8};
  const struct {
    ULONG type;
    std::vector<ULONG> before;
    ULONG count;
    std::vector<ULONG> after;
  } cases[] = {
      {kNodeSelector, {0, 0}, 2, {7, 8}},
      {kNodeSelector, {0, 0, 0}, 2, {0, 0, 0}},
      {kNodeSum, {0, 0}, 2, {7, 8}},
      {kNodeVolume, {0}, 2, {7}},
      {kNodeDsp, {}, 1, {7}},
      {kNodeClock, {0}, 2, {0}},
      {kNodeVolume16, {0}, 2, {0}},
      {kNodeInputTerminal, {}, 2, {}},
      {24, {0}, 2, {0}},
  };
  for (const auto& c : cases) {
    // A new unit per case keeps the tested node alone in its list, and so at the front.
    TestUnit* owner = TestUnit::Create();
    ASSERT_EQ(owner->ParseDescriptor(descriptor, owner->NonDelegatingUnknown()), STATUS_SUCCESS);
    FakeEntity* head = FakeEntity::Create(1, c.type, c.before);
    owner->AddNode(head);
    EXPECT_EQ(owner->SetHeadNodeSources(c.count, ids), STATUS_SUCCESS);
    EXPECT_EQ(head->Sources(), c.after) << "type " << c.type;
    EXPECT_EQ(owner->SetHeadNodeSources(0, ids), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(owner->SetHeadNodeSources(2, nullptr), STATUS_UNSUCCESSFUL);
    head->Release();
    owner->Release();
  }
  EXPECT_EQ(unit->SetHeadNodeSources(2, ids), STATUS_UNSUCCESSFUL) << "no nodes";
  ULONG head = 0;
  EXPECT_EQ(unit->GetHeadNodeId(&head), STATUS_UNSUCCESSFUL);
}

}  // namespace
