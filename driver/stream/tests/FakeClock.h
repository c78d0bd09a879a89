/*
 * Keeps every accepted rate in order and reads the current one back from the end of that list.
 * Setting `refuse` to a failure status makes SetRate return it and leave the list alone.
 * Everything else answers with fixed values: no sources, an empty rate list and a valid clock.
 */
#pragma once
// A clock source entity for Class 2 stream tests: records the rates it is set to, or refuses them.

#include <vector>

#include "common/NodeInterfaces.h"

class FakeClock : public IAudioEntity, public IClockNode, public CUnknown {
 public:
  static constexpr ULONG kTag = MakeTag("TClk");

  static FakeClock* Create(ULONG id) {
    auto* clock = new (NonPagedPool, kTag) FakeClock(id);
    clock->AddRef();
    return clock;
  }

  // Supplies QueryInterface, AddRef and Release once for all bases, forwarding to the outer
  // unknown, which is the object itself when none is given.
  DECLARE_STD_UNKNOWN()
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    if (iid == IID_IAudioEntity) return ReturnInterface(static_cast<IAudioEntity*>(this), object);
    if (iid == IID_IClockNode) return ReturnInterface(static_cast<IClockNode*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }

  ULONG GetId() override { return id; }
  ULONG GetType() override { return 12; }
  ULONG GetSourceCount() override { return 0; }
  NTSTATUS GetSourceIds(ULONG* count, ULONG*) override {
    *count = 0;
    return STATUS_SUCCESS;
  }
  NTSTATUS ApplySettings() override { return STATUS_SUCCESS; }
  NTSTATUS ReadSettings() override { return STATUS_SUCCESS; }
  NTSTATUS Start() override { return STATUS_SUCCESS; }
  NTSTATUS Stop() override { return STATUS_SUCCESS; }
  NTSTATUS SetSourceIds(ULONG, const ULONG*) override { return STATUS_SUCCESS; }

  NTSTATUS CopyRates(ULONG* count, ULONG*) override {
    *count = 0;
    return STATUS_SUCCESS;
  }
  NTSTATUS GetRateCount(ULONG* count) override {
    *count = 0;
    return STATUS_SUCCESS;
  }
  NTSTATUS SetRate(ULONG rate) override {
    if (!NT_SUCCESS(refuse)) return refuse;
    rates.push_back(rate);
    return STATUS_SUCCESS;
  }
  // Reads 0 until a rate is accepted; after 48000 is accepted and 96000 refused, it still reads
  // 48000.
  NTSTATUS GetRate(ULONG* rate) override {
    *rate = rates.empty() ? 0 : rates.back();
    return STATUS_SUCCESS;
  }
  NTSTATUS IsValid(BYTE* valid) override {
    *valid = 1;
    return STATUS_SUCCESS;
  }
  NTSTATUS Init(ULONG, const ULONG*) override { return STATUS_SUCCESS; }

  std::vector<ULONG> rates;
  NTSTATUS refuse = STATUS_SUCCESS;

 private:
  explicit FakeClock(ULONG id) : CUnknown(nullptr), id(id) {}
  ULONG id;
};
