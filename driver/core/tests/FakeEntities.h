/*
 * Provides test doubles built on the driver's own CAudioEntity, so ids, types and source lists go
 * through the real code. FakeEntity exposes its counters and last received values as public fields
 * that a test reads directly. FakeSelector keeps the links offered to it and holds a reference on
 * each until it is destroyed. Both are made by a Create that returns one reference owned by the
 * caller, and they share one pool tag, so a count of live blocks covers both kinds.
 */
#pragma once
// Entities for device-graph tests: they count what the device asks of them and, when told to,
// answer ISelectorLink or ISelectorNode.

#include <vector>

#include "common/NodeInterfaces.h"
#include "core/AudioEntity.h"

class FakeEntity : public ISelectorLink, public CAudioEntity {
 public:
  static constexpr ULONG kTag = MakeTag("FEnt");
  DECLARE_STD_UNKNOWN()

  // With one reference, as a creator would return it.
  static FakeEntity* Create(ULONG id, ULONG type, const std::vector<ULONG>& sources = {}, bool link = false) {
    auto* entity = new (NonPagedPool, kTag) FakeEntity(id, type, link);
    entity->AddRef();
    if (!sources.empty()) entity->SetSourceIds(static_cast<ULONG>(sources.size()), sources.data());
    return entity;
  }

  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    // With link false the query falls through to the base class, as for a node that has no
    // selector support.
    if (object != nullptr && iid == IID_ISelectorLink && link_)
      return ReturnInterface(static_cast<ISelectorLink*>(this), object);
    return CAudioEntity::NonDelegatingQueryInterface(iid, object);
  }
  NTSTATUS ApplySettings() override {
    // Counts before returning, so a call made to fail through applyStatus is counted too.
    ++applied;
    return applyStatus;
  }
  NTSTATUS Start() override {
    ++started;
    return STATUS_SUCCESS;
  }
  NTSTATUS Stop() override {
    ++stopped;
    return STATUS_SUCCESS;
  }
  NTSTATUS OnSelectionChanging(ULONG, ULONG) override { return STATUS_SUCCESS; }
  NTSTATUS SetSelectorValue(ULONG input) override {
    selectorValue = input;
    return STATUS_SUCCESS;
  }
  NTSTATUS SetInputIndex(ULONG input) override {
    inputIndex = input;
    // A counter rather than a flag, so linking the same node twice shows up as 2.
    ++linked;
    return STATUS_SUCCESS;
  }
  std::vector<ULONG> Sources() {
    std::vector<ULONG> ids(GetSourceCount());
    ULONG count = static_cast<ULONG>(ids.size());
    // An empty vector may have a null data pointer, so the copy is skipped when there are no ids.
    if (count != 0) GetSourceIds(&count, ids.data());
    return ids;
  }

  int applied = 0;
  int started = 0;
  int stopped = 0;
  int linked = 0;
  NTSTATUS applyStatus = STATUS_SUCCESS;
  ULONG inputIndex = 0;
  ULONG selectorValue = 0;

 private:
  FakeEntity(ULONG id, ULONG type, bool link) : CAudioEntity(nullptr, id, type), link_(link) {}
  bool link_;
};

// A selector node that records its listeners in order.
class FakeSelector : public ISelectorNode, public CAudioEntity {
 public:
  DECLARE_STD_UNKNOWN()
  static FakeSelector* Create(ULONG id, const std::vector<ULONG>& sources, ULONG current) {
    auto* selector = new (NonPagedPool, FakeEntity::kTag) FakeSelector(id, current);
    selector->AddRef();
    selector->SetSourceIds(static_cast<ULONG>(sources.size()), sources.data());
    return selector;
  }
  ~FakeSelector() override {
    // Gives back the references taken in AddListener; otherwise the linked entities would outlive
    // the test.
    for (ISelectorLink* listener : listeners) listener->Release();
  }
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    if (object != nullptr && iid == IID_ISelectorNode) return ReturnInterface(static_cast<ISelectorNode*>(this), object);
    return CAudioEntity::NonDelegatingQueryInterface(iid, object);
  }
  NTSTATUS GetCurrent(ULONG* input) override {
    *input = current;
    return STATUS_SUCCESS;
  }
  NTSTATUS SetCurrent(ULONG input) override {
    // Just stores the value; the listeners are not told.
    current = input;
    return STATUS_SUCCESS;
  }
  // Each source id is one input, so the two counts are the same.
  NTSTATUS GetCount(ULONG* count) override {
    *count = GetSourceCount();
    return STATUS_SUCCESS;
  }
  NTSTATUS AddListener(ISelectorLink* listener) override {
    listener->AddRef();
    listeners.push_back(listener);
    return STATUS_SUCCESS;
  }
  ULONG current;
  std::vector<ISelectorLink*> listeners;

 private:
  // Inside the parentheses the name means the parameter, which hides the member.
  FakeSelector(ULONG id, ULONG current) : CAudioEntity(nullptr, id, kNodeSelector), current(current) {}
};
