// The QSH node's parameter block: bounds, what reaches the wrapper, what is kept and stored, and the
// stored values applied at the next initialisation.

#include <gtest/gtest.h>

#include <string>

#include "EffectNodeSupport.h"
#include "core/Settings.h"
#include "device_stack.h"
#include "effects/MultiTapEffectNode.h"
#include "effects/QshEffectNode.h"

namespace {

using effects_test::FakeUnit;

// The setting names checked below, Unit07_0 and Unit07_1, carry this id followed by the parameter
// index, so changing it means changing those strings too.
constexpr ULONG kNodeId = 7;

// Stored values are compared as four bytes, lowest first: 5 gives 05 00 00 00.
std::vector<UCHAR> Dword(ULONG value) {
  return {static_cast<UCHAR>(value), static_cast<UCHAR>(value >> 8), static_cast<UCHAR>(value >> 16),
          static_cast<UCHAR>(value >> 24)};
}

// A node initialised as the device's builder does it, over a device stack whose settings it keeps.
class QshParameterBlock : public testing::Test {
 protected:
  void SetUp() override { unit_ = FakeUnit::Create(); }
  void TearDown() override {
    // Null when a test never called Initialize.
    if (node_ != nullptr) node_->Release();
    unit_->Release();
  }
  // Each call drops the previous node and builds a new one over the same unit and stack, which is
  // how a test plays a restart. A node pointer from an earlier call must not be used afterwards.
  // The fixture keeps the reference, so tests do not release the result.
  CQshEffectNode* Initialize() {
    if (node_ != nullptr) node_->Release();
    node_ = new (NonPagedPool, CQshEffectNode::kPoolTag) CQshEffectNode(nullptr, kNodeId);
    node_->AddRef();
    EXPECT_EQ(node_->Initialize(static_cast<IFeatureUnitControl*>(unit_), CQshEffectNode::kControl, stack_.Fdo()),
              STATUS_SUCCESS);
    return node_;
  }
  // Reads what the node keeps, index 0 the room size and index 1 the angle variant, which can
  // differ from what the wrapper holds. Needs a prior Initialize.
  std::vector<ULONG> Parameters() {
    std::vector<ULONG> values(2);
    EXPECT_EQ(node_->GetParameters(0, 2, values.data()), STATUS_SUCCESS);
    return values;
  }

  // Outlives every node of one test, so settings survive a second Initialize; the next test gets a
  // fresh fixture and stack.
  TestDeviceStack stack_;
  FakeUnit* unit_ = nullptr;
  CQshEffectNode* node_ = nullptr;
};

TEST_F(QshParameterBlock, WithoutStoredValuesStartFromTheWrapper) {
  CQshEffectNode* node = Initialize();
  EXPECT_EQ(Parameters(), (std::vector<ULONG>{static_cast<ULONG>(node->Surround()->GetRoomSize()),
                                              static_cast<ULONG>(node->Surround()->GetAngleVariant())}));
  // Starting up and reading the values back must not write a setting.
  EXPECT_FALSE(stack_.HasSetting(u"Unit07_0"));
}

// A room size outside 0-2 is skipped, the variant is applied, and both are kept and stored; the next
// initialisation applies the stored room, which the wrapper clamps to its largest index.
TEST_F(QshParameterBlock, ASkippedRoomIsStoredAndClampedByTheWrapperAtTheNextStart) {
  CQshEffectNode* node = Initialize();
  const int room = node->Surround()->GetRoomSize();
  const ULONG values[] = {5, 1};
  ASSERT_EQ(node->SetParameters(0, 2, values), STATUS_SUCCESS);
  EXPECT_EQ(node->Surround()->GetRoomSize(), room) << "the room was skipped";
  EXPECT_EQ(node->Surround()->GetAngleVariant(), 1);
  EXPECT_EQ(node->Surround()->GetCtcAngleVariant(), 1);
  // The node reports 5 although the wrapper still has its old room.
  EXPECT_EQ(Parameters(), (std::vector<ULONG>{5, 1}));
  EXPECT_EQ(stack_.Setting(u"Unit07_0"), Dword(5));
  EXPECT_EQ(stack_.Setting(u"Unit07_1"), Dword(1));

  node = Initialize();
  EXPECT_EQ(Parameters(), (std::vector<ULONG>{5, 1}));
  // The wrapper keeps the raw 5 as its room size; the clamp shows only in the mapping to a room
  // type.
  EXPECT_EQ(node->Surround()->GetRoomSize(), 5);
  EXPECT_EQ(CQshSurround::MapRoomSize(5), 2) << "the wrapper loads room type 2 for it";
  EXPECT_EQ(node->Surround()->GetAngleVariant(), 1);
}

TEST_F(QshParameterBlock, AnUnchangedValueIsAcceptedWithoutTouchingTheWrapperAndStoredAgain) {
  CQshEffectNode* node = Initialize();
  const ULONG variant = static_cast<ULONG>(node->Surround()->GetAngleVariant());
  // Planted after Initialize, so the node has not loaded it and only a fresh write can replace the
  // 9.
  stack_.PutSetting(u"Unit07_1", REG_BINARY, Dword(9));  // overwritten by the call
  ASSERT_EQ(node->SetParameters(1, 1, &variant), STATUS_SUCCESS);
  EXPECT_EQ(stack_.Setting(u"Unit07_1"), Dword(variant));
  EXPECT_FALSE(stack_.HasSetting(u"Unit07_0"));
}

TEST_F(QshParameterBlock, ARoomSizeChangeRebuildsTheActiveSet) {
  CQshEffectNode* node = Initialize();
  // Picks a valid room that differs from the current one, 2 when it is 0 and otherwise 0, so the
  // call cannot take the unchanged-value path.
  const ULONG room = node->Surround()->GetRoomSize() == 0 ? 2 : 0;
  ASSERT_EQ(node->SetParameters(0, 1, &room), STATUS_SUCCESS);
  EXPECT_EQ(node->Surround()->GetRoomSize(), static_cast<int>(room));
  EXPECT_EQ(stack_.Setting(u"Unit07_0"), Dword(room));
}

TEST_F(QshParameterBlock, BlocksOutsideTheTwoParametersAreRefusedAndNothingIsStored) {
  CQshEffectNode* node = Initialize();
  const ULONG values[2] = {1, 1};
  ULONG out[2] = {};
  struct Case {
    ULONG index, count;
  };
  // The last two cases wrap in 32 bits: 0xFFFFFFFF + 2 gives 1 and 1 + 0xFFFFFFFF gives 0, so a
  // bounds check on the plain sum would let them through.
  for (const Case c : {Case{0, 0}, Case{2, 1}, Case{1, 2}, Case{0, 3}, Case{0xFFFFFFFFu, 2}, Case{1, 0xFFFFFFFFu}}) {
    SCOPED_TRACE(testing::Message() << "index " << c.index << " count " << c.count);
    EXPECT_EQ(node->SetParameters(c.index, c.count, values), STATUS_INVALID_PARAMETER);
    if (c.count != 0) {
      EXPECT_EQ(node->GetParameters(c.index, c.count, out), STATUS_INVALID_PARAMETER);
    }
  }
  // The block itself is in bounds here, but its single value is outside 0-2. The earlier block of
  // 5 and 1 succeeded because its variant was taken.
  const ULONG skipped = 3;
  EXPECT_EQ(node->SetParameters(0, 1, &skipped), STATUS_INVALID_PARAMETER) << "no value was taken";
  EXPECT_FALSE(stack_.HasSetting(u"Unit07_0"));
  EXPECT_FALSE(stack_.HasSetting(u"Unit07_1"));
}

TEST_F(QshParameterBlock, StoredValuesAreAppliedAtInitialisation) {
  // Both settings must be in place before Initialize, which is when the node reads them.
  stack_.PutSetting(u"Unit07_0", REG_BINARY, Dword(0));
  stack_.PutSetting(u"Unit07_1", REG_BINARY, Dword(1));
  CQshEffectNode* node = Initialize();
  EXPECT_EQ(Parameters(), (std::vector<ULONG>{0, 1}));
  EXPECT_EQ(node->Surround()->GetRoomSize(), 0);
  EXPECT_EQ(node->Surround()->GetCtcAngleVariant(), 1);
}

TEST(MultiTapParameters, AreNotOffered) {
  auto* unit = FakeUnit::Create();
  auto* node = new (NonPagedPool, CMultiTapEffectNode::kPoolTag) CMultiTapEffectNode(nullptr, kNodeId);
  node->AddRef();
  ASSERT_EQ(node->Initialize(static_cast<IFeatureUnitControl*>(unit), CMultiTapEffectNode::kControl, nullptr),
            STATUS_SUCCESS);
  ULONG value = 0;
  // Even an empty read at index 0 is refused.
  EXPECT_EQ(node->GetParameters(0, 0, &value), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(node->SetParameters(0, 1, &value), STATUS_INVALID_PARAMETER);
  node->Release();
  unit->Release();
}

}  // namespace
