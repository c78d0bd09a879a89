/*
 * Exercises the device object with fake entities that record the calls they get. TestHal lets a
 * test supply the body of Start, which Initialize runs after the lists exist and before settings
 * are re-applied, so the graphs are built inside that callback. The fixture owns one device
 * reference and drops it in TearDown. A test hands its entities over with Give, or adds them
 * directly and keeps a reference of its own that it must release at the end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "FakeEntities.h"
#include "core/AudioHal.h"

namespace {

// A device class whose Start builds the graph the test gives it.
class TestHal : public AudioHal {
 public:
  // Returns the object with one reference, which the caller has to release.
  static TestHal* Create() {
    auto* hal = new (NonPagedPool, MakeTag("THal")) TestHal();
    hal->AddRef();
    return hal;
  }
  // Without a callback Start succeeds and leaves the graph empty.
  NTSTATUS Start() override { return start ? start(this) : STATUS_SUCCESS; }
  std::function<NTSTATUS(TestHal*)> start;

 private:
  TestHal() : AudioHal(nullptr) {}
};

// Adds entities to the device, which then holds the only references.
void Give(TestHal* hal, std::initializer_list<IAudioEntity*> entities) {
  for (IAudioEntity* entity : entities) {
    hal->AddEntity(entity);
    entity->Release();
  }
}

class AudioHalTest : public testing::Test {
 protected:
  void TearDown() override {
    if (hal != nullptr) hal->Release();
  }
  NTSTATUS Initialize() { return hal->Initialize(nullptr, nullptr, nullptr, nullptr); }
  TestHal* hal = TestHal::Create();
};

TEST_F(AudioHalTest, ListsAnswerOnlyWithinTheirBounds) {
  // The pointer starts out as 1, so the check for null proves that a failed lookup clears it.
  IAudioEntity* entity = reinterpret_cast<IAudioEntity*>(1);
  EXPECT_EQ(hal->GetEntity(0, &entity), STATUS_UNSUCCESSFUL) << "no list before Initialize";
  EXPECT_EQ(entity, nullptr);
  EXPECT_EQ(hal->GetEngineCount(), 0u);
  hal->start = [](TestHal* h) {
    Give(h, {FakeEntity::Create(0, kNodeInputTerminal), FakeEntity::Create(1, kNodeMute, {0})});
    return STATUS_SUCCESS;
  };
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  EXPECT_EQ(hal->GetEntityCount(), 2u);
  ASSERT_EQ(hal->GetEntity(1, &entity), STATUS_SUCCESS);
  EXPECT_EQ(entity->GetId(), 1u);
  // With two entities the valid indexes are 0 and 1. An index past the end gives a different
  // status from a list that does not exist yet.
  EXPECT_EQ(hal->GetEntity(2, &entity), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(entity, nullptr);
  IStreamEngine* engine = reinterpret_cast<IStreamEngine*>(1);
  EXPECT_EQ(hal->GetEngine(0, &engine), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(engine, nullptr);
  EXPECT_EQ(hal->AddEntity(nullptr), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(hal->GetPowerState(), PowerDeviceD0);
}

TEST_F(AudioHalTest, FindEntityByIdTakesTheLastMatch) {
  FakeEntity* first = FakeEntity::Create(7, kNodeMute);
  FakeEntity* second = FakeEntity::Create(7, kNodeVolume);
  hal->start = [&](TestHal* h) {
    // Both entities carry id 7 and the mute goes in first, so a search that stopped at the first
    // match would return the mute and fail the test.
    Give(h, {first, second});
    return STATUS_SUCCESS;
  };
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  IAudioEntity* found = nullptr;
  ASSERT_EQ(hal->FindEntityById(7, &found), STATUS_SUCCESS);
  EXPECT_EQ(found, static_cast<IAudioEntity*>(second));
  EXPECT_EQ(hal->FindEntityById(8, &found), STATUS_UNSUCCESSFUL);
}

TEST_F(AudioHalTest, StartAndStopReachEveryEntityOnce) {
  FakeEntity* a = FakeEntity::Create(1, kNodeMute);
  FakeEntity* b = FakeEntity::Create(2, kNodeVolume);
  hal->start = [&](TestHal* h) {
    Give(h, {a, b});
    return STATUS_SUCCESS;
  };
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  EXPECT_EQ(hal->StartEntities(), STATUS_SUCCESS);
  EXPECT_EQ(a->started, 1);
  EXPECT_EQ(b->started, 1);
  // One sum covers both entities: starting must not stop either of them.
  EXPECT_EQ(a->stopped + b->stopped, 0);
  EXPECT_EQ(hal->StopEntities(), STATUS_SUCCESS);
  EXPECT_EQ(a->stopped, 1);
  EXPECT_EQ(b->stopped, 1);
  EXPECT_EQ(a->started, 1) << "stopping starts nothing";
}

// Stores a copy of the record, so the later checks do not depend on how long the sender keeps it.
void RecordChange(PVOID context, PVOID argument1, PVOID argument2) {
  auto* records = static_cast<std::vector<EntityChangeRecord>*>(context);
  records->push_back(*static_cast<EntityChangeRecord*>(argument1));
  EXPECT_EQ(argument2, nullptr);
}

TEST_F(AudioHalTest, ChangesAreBroadcastOnTheNamedCallbackObject) {
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  WCHAR name[64];
  // The name contains the address of the IAudioHal part. Under multiple inheritance that can
  // differ from the address of the TestHal object, hence the cast.
  RtlStringCchPrintfW(name, 64, u"\\Callback\\AudioHalAddr%p", static_cast<IAudioHal*>(hal));
  std::vector<EntityChangeRecord> records;
  PVOID handle = nullptr;
  ASSERT_EQ(hal->RegisterCallback(RecordChange, &records, &handle), STATUS_SUCCESS);
  EXPECT_EQ(kcallback::RegistrationCount(name), 1u);
  BroadcastEntityChange(hal->GetCallbackObject(), 5);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Kind, 1u);
  EXPECT_EQ(records[0].Count, 1u);
  EXPECT_EQ(records[0].EntityId, 5u);
  EXPECT_EQ(records[0].Reserved, 0u);
  EXPECT_EQ(hal->UnregisterCallback(handle), STATUS_SUCCESS);
  EXPECT_EQ(kcallback::RegistrationCount(name), 0u);
}

TEST_F(AudioHalTest, StartRunsBeforeRestoreAndItsFailureEmptiesTheGraph) {
  FakeEntity* entity = FakeEntity::Create(0, kNodeMute);
  hal->start = [&](TestHal* h) {
    // Added without Give, so the test has its own reference and may read the counter after
    // Initialize.
    h->AddEntity(entity);
    // A count of 0 here shows that adding an entity does not apply its settings by itself.
    EXPECT_EQ(entity->applied, 0);
    return STATUS_SUCCESS;
  };
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  EXPECT_EQ(entity->applied, 1) << "RestoreSettings re-applies after Start";
  entity->Release();

  // The first device has to go before the block count at the end, which would otherwise include
  // the entity it still holds.
  hal->Release();
  hal = TestHal::Create();
  hal->start = [](TestHal* h) {
    Give(h, {FakeEntity::Create(0, kNodeMute)});
    return STATUS_DEVICE_DATA_ERROR;
  };
  EXPECT_EQ(Initialize(), STATUS_DEVICE_DATA_ERROR);
  // The entity was added before Start failed, so a count of 0 shows that Initialize emptied the
  // list again.
  EXPECT_EQ(hal->GetEntityCount(), 0u);
  EXPECT_EQ(kpool::LiveBlocks(FakeEntity::kTag), 0) << "the entities were released";
}

TEST_F(AudioHalTest, EveryAllocationFailureOfInitializeIsReported) {
  for (long long n = 1; n <= 3; ++n) {  // two lists, the callback name
    TestHal* device = TestHal::Create();
    // Set after Create, so the count starts with the allocations of Initialize and the device
    // object itself is not hit.
    kpool::FailNthAllocation(n);
    EXPECT_EQ(device->Initialize(nullptr, nullptr, nullptr, nullptr), STATUS_INSUFFICIENT_RESOURCES) << n;
    kpool::ClearFailures();
    // Releasing a device that is initialized in part has to work after each of the three failures.
    device->Release();
  }
}

// Input terminal 0 -> mute 1 -> volume 2 feed input 1 of selector 4; input terminal 3 feeds input 2.
TEST_F(AudioHalTest, SelectorLinksTheSingleSourceChainOfEachInput) {
  // The terminals answer ISelectorLink as well, so their linked count of 0 comes from where the
  // walk ends and not from a missing interface.
  FakeEntity* terminal = FakeEntity::Create(0, kNodeInputTerminal, {}, true);
  FakeEntity* mute = FakeEntity::Create(1, kNodeMute, {0}, true);
  FakeEntity* volume = FakeEntity::Create(2, kNodeVolume, {1}, true);
  FakeEntity* line = FakeEntity::Create(3, kNodeInputTerminal, {}, true);
  // Sources 2 and 3 are inputs 1 and 2, counted from 1. The last argument makes input 2 the
  // current one.
  FakeSelector* selector = FakeSelector::Create(4, {2, 3}, 2);
  hal->start = [&](TestHal* h) {
    for (IAudioEntity* e : std::initializer_list<IAudioEntity*>{terminal, mute, volume, line, selector}) h->AddEntity(e);
    return STATUS_SUCCESS;
  };
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  ASSERT_EQ(selector->listeners.size(), 2u);
  EXPECT_EQ(selector->listeners[0], static_cast<ISelectorLink*>(mute)) << "linked from the farthest upstream";
  EXPECT_EQ(selector->listeners[1], static_cast<ISelectorLink*>(volume));
  for (FakeEntity* node : {mute, volume}) {
    EXPECT_EQ(node->inputIndex, 1u);
    // Both nodes hang on input 1 but are told the selector's current value, which is 2.
    EXPECT_EQ(node->selectorValue, 2u);
  }
  EXPECT_EQ(terminal->linked, 0) << "an entity without a source ends the walk";
  EXPECT_EQ(line->linked, 0);
  for (IAudioEntity* e : std::initializer_list<IAudioEntity*>{terminal, mute, volume, line, selector}) e->Release();
}

TEST_F(AudioHalTest, SelectorLinkingStopsAtItsLimits) {
  // Eleven copies of id 0 put this selector one input over the limit of 10. Node 0 itself could be
  // linked, so its count of 0 is due to the limit.
  std::vector<ULONG> eleven(11, 0);
  FakeEntity* wide = FakeEntity::Create(0, kNodeVolume, {9}, true);
  FakeEntity* mixer = FakeEntity::Create(1, kNodeSum, {0, 9}, true);
  // Its one source is the mixer, so this node is linked to input 1 and the walk ends at the mixer.
  FakeEntity* afterMixer = FakeEntity::Create(2, kNodeMute, {1}, true);
  // Nodes 3 and 4 name each other as source. From input 2 the walk goes to 3, then 4, and would
  // come back to 3, so without a stop it would not end.
  FakeEntity* loopA = FakeEntity::Create(3, kNodeMute, {4}, true);
  FakeEntity* loopB = FakeEntity::Create(4, kNodeVolume, {3}, true);
  FakeSelector* tooWide = FakeSelector::Create(5, eleven, 1);
  FakeSelector* selector = FakeSelector::Create(6, {2, 3}, 1);
  hal->start = [&](TestHal* h) {
    for (IAudioEntity* e :
         std::initializer_list<IAudioEntity*>{wide, mixer, afterMixer, loopA, loopB, tooWide, selector})
      h->AddEntity(e);
    return STATUS_SUCCESS;
  };
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  EXPECT_TRUE(tooWide->listeners.empty()) << "more than 10 inputs: not linked at all";
  EXPECT_EQ(wide->linked, 0);
  EXPECT_EQ(mixer->linked, 0) << "several sources end the walk";
  EXPECT_EQ(afterMixer->inputIndex, 1u);
  EXPECT_EQ(loopA->linked, 1) << "a cycle of sources is walked once";
  EXPECT_EQ(loopB->linked, 1);
  EXPECT_EQ(loopA->inputIndex, 2u);
  // One node on input 1 and the two of the loop on input 2 make three listeners.
  ASSERT_EQ(selector->listeners.size(), 3u);
  for (IAudioEntity* e : std::initializer_list<IAudioEntity*>{wide, mixer, afterMixer, loopA, loopB, tooWide, selector})
    e->Release();
}

TEST_F(AudioHalTest, ReturningToFullPowerReappliesEverySetting) {
  FakeEntity* a = FakeEntity::Create(0, kNodeMute);
  FakeEntity* b = FakeEntity::Create(1, kNodeVolume, {0});
  hal->start = [&](TestHal* h) {
    h->AddEntity(a);
    h->AddEntity(b);
    return STATUS_SUCCESS;
  };
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  ASSERT_EQ(a->applied, 1);
  IAdapterPowerManagement* power = nullptr;
  ASSERT_EQ(hal->QueryInterface(IID_IAdapterPowerManagement, reinterpret_cast<PVOID*>(&power)), STATUS_SUCCESS);
  // Initialize has applied the settings once, so the counts start at 1. Going from D0 to D0 adds
  // nothing, and neither does the way down to D3. PowerDeviceMaximum is not a real state and
  // leaves the stored D3 alone. The final move from D3 to D0 raises the count to 2.
  const struct {
    DEVICE_POWER_STATE state;
    int applied;
    DEVICE_POWER_STATE stored;
  } steps[] = {{PowerDeviceD0, 1, PowerDeviceD0},
               {PowerDeviceD3, 1, PowerDeviceD3},
               {PowerDeviceMaximum, 1, PowerDeviceD3},
               {PowerDeviceD3, 1, PowerDeviceD3},
               {PowerDeviceD0, 2, PowerDeviceD0}};
  for (const auto& step : steps) {
    POWER_STATE state;
    state.DeviceState = step.state;
    power->PowerChangeState(state);
    EXPECT_EQ(a->applied, step.applied) << step.state;
    EXPECT_EQ(b->applied, step.applied) << step.state;
    EXPECT_EQ(hal->GetPowerState(), step.stored);
  }
  // This entity comes first in the list, so its failure must keep the pass from reaching the other
  // one, whose count stays at 2.
  a->applyStatus = STATUS_DEVICE_NOT_READY;
  EXPECT_EQ(hal->ApplyEntitySettings(), STATUS_DEVICE_NOT_READY);
  EXPECT_EQ(b->applied, 2) << "the first failure ends the pass";
  DEVICE_CAPABILITIES capabilities{};
  EXPECT_EQ(power->QueryDeviceCapabilities(&capabilities), STATUS_SUCCESS);
  EXPECT_EQ(capabilities.SurpriseRemovalOK, 1u);
  power->Release();
  a->Release();
  b->Release();
}

TEST_F(AudioHalTest, AnswersItsTwoInterfaces) {
  PVOID object = nullptr;
  ASSERT_EQ(hal->NonDelegatingQueryInterface(IID_IUnknown, &object), STATUS_SUCCESS);
  EXPECT_EQ(object, static_cast<IAudioHal*>(hal));
  // The successful query added a reference, which is dropped here. The fixture's own reference
  // keeps the device alive.
  hal->Release();
  ASSERT_EQ(hal->NonDelegatingQueryInterface(IID_IAudioHal, &object), STATUS_SUCCESS);
  hal->Release();
  // The pointer still holds the earlier result, so null afterwards shows that a refused query
  // clears it.
  EXPECT_EQ(hal->NonDelegatingQueryInterface(IID_IAudioEntity, &object), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(hal->Start(), STATUS_SUCCESS) << "the test class's own";
  // The plain base class has no graph to build: without an override of Start, Initialize ends in
  // STATUS_NOT_IMPLEMENTED.
  AudioHal* base = new (NonPagedPool, MakeTag("THal")) AudioHal(nullptr);
  base->AddRef();
  EXPECT_EQ(base->Initialize(nullptr, nullptr, nullptr, nullptr), STATUS_NOT_IMPLEMENTED);
  base->Release();
}

TEST(AudioEntity, SourceIdsAreCopiedWithinTheirCount) {
  FakeEntity* entity = FakeEntity::Create(3, kNodeVolume, {1, 2});
  // The filler 9 shows which slots were written. With room for 4 and 2 ids stored, the count comes
  // back as 2 and the third slot keeps its 9.
  ULONG ids[4] = {9, 9, 9, 9};
  ULONG count = 4;
  ASSERT_EQ(entity->GetSourceIds(&count, ids), STATUS_SUCCESS);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(ids[2], 9u);
  // Too little room is not an error: one id is copied and the count reports 1, although 2 are
  // stored.
  count = 1;
  ASSERT_EQ(entity->GetSourceIds(&count, ids), STATUS_SUCCESS);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(entity->GetSourceIds(nullptr, ids), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(entity->SetSourceIds(3, nullptr), STATUS_INVALID_PARAMETER);
  // Makes the allocation of the new source array fail. The old array may not be given up before
  // the new one exists, or the ids would be lost here.
  kpool::FailTag(CAudioEntity::kSourceTag, 1);
  EXPECT_EQ(entity->SetSourceIds(1, ids), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(entity->GetSourceCount(), 2u) << "the old ids stay";
  EXPECT_EQ(entity->SetSourceIds(0, nullptr), STATUS_SUCCESS);
  EXPECT_EQ(entity->GetSourceCount(), 0u);
  // The list is empty at this point, so setting the first id has to create a list of one.
  EXPECT_EQ(SetFirstSourceId(entity, 8), STATUS_SUCCESS);
  EXPECT_EQ(entity->Sources(), std::vector<ULONG>{8});
  entity->Release();
}

}  // namespace
