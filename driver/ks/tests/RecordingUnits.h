/*
 * Lets tests script what nodes see by setting public tables and status fields, and check what
 * nodes did by reading logs. The unit's setters log a request before deciding on it, so refused
 * requests can be checked as well, while its getters leave no trace. Objects come from Create or
 * MakeNode with one reference, which the test must release. The device runs a start hook supplied
 * by the test, where a graph can be built, and changes broadcast on its callback object are
 * collected by registering ChangeLog with it.
 */
#pragma once
// The device side of node tests: a unit that answers the feature-unit and selector interfaces from
// tables and records every request sent to it, a terminal entity with endpoint types and jack sets,
// and a device that answers IAudioDeviceTopology and records engine reinstallation.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "common/NodeInterfaces.h"
#include "core/AudioEntity.h"
#include "core/AudioHal.h"
#include "device_stack.h"

constexpr ULONG kFakeTag = MakeTag("FUni");

// 16.16 decibels.
constexpr LONG Db(double decibels) { return static_cast<LONG>(decibels * 65536.0 + (decibels < 0 ? -0.5 : 0.5)); }

// Fields in the order tests write them in braces: kind, control, channel, value. Byte values are
// widened to LONG, and a selection has control and channel 0. The defaulted comparison lets whole
// logs be compared as vectors.
struct UnitRequest {
  enum Kind { Byte, Level, Select } kind;
  ULONG control;
  ULONG channel;
  LONG value;
  bool operator==(const UnitRequest&) const = default;
};

// Values are looked up by control and channel, and an entry that was not set reads as 0. Byte
// controls and levels have separate tables but share the channel counts.
class RecordingUnit : public IFeatureUnitControl, public IFeatureUnitLevel, public ISelectorNode, public CAudioEntity {
 public:
  DECLARE_STD_UNKNOWN()
  static RecordingUnit* Create(ULONG id = 5) {
    auto* unit = new (NonPagedPool, kFakeTag) RecordingUnit(id);
    // The object starts with no references, so this one belongs to the caller.
    unit->AddRef();
    return unit;
  }
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    if (object == nullptr) return STATUS_INVALID_PARAMETER;
    if (iid == IID_IFeatureUnitControl) return ReturnInterface(static_cast<IFeatureUnitControl*>(this), object);
    if (iid == IID_IFeatureUnitLevel) return ReturnInterface(static_cast<IFeatureUnitLevel*>(this), object);
    // A unit without selector inputs does not offer the selector interface, so it looks like a
    // plain feature unit.
    if (iid == IID_ISelectorNode && selectorInputs != 0) return ReturnInterface(static_cast<ISelectorNode*>(this), object);
    return CAudioEntity::NonDelegatingQueryInterface(iid, object);
  }

  // ---- feature unit ----
  NTSTATUS GetByteControl(ULONG control, ULONG channel, BYTE* value) override {
    if (!NT_SUCCESS(getStatus)) {
      *value = 0xEE;  // what a failed request leaves behind
      return getStatus;
    }
    *value = bytes[{control, channel}];
    return STATUS_SUCCESS;
  }
  NTSTATUS SetByteControl(ULONG control, ULONG channel, BYTE value) override {
    // Logged before the status is looked at, so a refused request is recorded although the table
    // keeps its old value.
    log.push_back({UnitRequest::Byte, control, channel, value});
    if (!NT_SUCCESS(setStatus)) return setStatus;
    bytes[{control, channel}] = value;
    return STATUS_SUCCESS;
  }
  NTSTATUS GetControlChannelCount(ULONG control, ULONG* count) override {
    *count = channels[control];
    return STATUS_SUCCESS;
  }
  NTSTATUS BuildNodes(IAudioHal*) override { return STATUS_SUCCESS; }
  NTSTATUS GetLevel(ULONG control, ULONG channel, LONG* level) override {
    if (!NT_SUCCESS(getStatus)) {
      *level = 0x7EEEEEEE;
      return getStatus;
    }
    *level = levels[{control, channel}];
    return STATUS_SUCCESS;
  }
  NTSTATUS SetLevel(ULONG control, ULONG channel, LONG level) override {
    log.push_back({UnitRequest::Level, control, channel, level});
    // Fails either a single channel or, through setStatus, all of them. The answer is
    // STATUS_UNSUCCESSFUL in both cases, not the value of setStatus as for the byte control.
    if (refuseChannel == channel || !NT_SUCCESS(setStatus)) return STATUS_UNSUCCESSFUL;
    levels[{control, channel}] = level;
    return STATUS_SUCCESS;
  }
  NTSTATUS GetRange(ULONG control, LONG* maximum, LONG* minimum, LONG* step) override {
    // The control must have its three values set beforehand; the constructor provides them for
    // control 0 alone.
    const auto& r = ranges[control];
    *maximum = r[0];
    *minimum = r[1];
    *step = r[2];
    return STATUS_SUCCESS;
  }
  NTSTATUS GetLevelChannelCount(ULONG control, ULONG* count) override {
    *count = channels[control];
    return STATUS_SUCCESS;
  }

  // ---- selector unit ----
  NTSTATUS GetCurrent(ULONG* input) override {
    *input = selectorCurrent;
    return STATUS_SUCCESS;
  }
  NTSTATUS SetCurrent(ULONG input) override {
    // The input is logged as the value even when setStatus makes the unit refuse it, and then the
    // current input stays as it was.
    log.push_back({UnitRequest::Select, 0, 0, static_cast<LONG>(input)});
    if (!NT_SUCCESS(setStatus)) return setStatus;
    selectorCurrent = input;
    return STATUS_SUCCESS;
  }
  NTSTATUS GetCount(ULONG* count) override {
    *count = selectorInputs;
    return STATUS_SUCCESS;
  }
  NTSTATUS AddListener(ISelectorLink*) override { return STATUS_SUCCESS; }

  // The requests sent since the last call.
  std::vector<UnitRequest> Take() { return std::exchange(log, {}); }

  std::map<std::pair<ULONG, ULONG>, BYTE> bytes;
  std::map<std::pair<ULONG, ULONG>, LONG> levels;
  std::map<ULONG, std::vector<LONG>> ranges;  // control -> {maximum, minimum, step}
  std::map<ULONG, ULONG> channels;            // control -> channel count
  ULONG selectorInputs = 0;
  ULONG selectorCurrent = 1;
  // Governs the byte and level reads only; counts, ranges and the selector's current input succeed
  // regardless.
  NTSTATUS getStatus = STATUS_SUCCESS;
  NTSTATUS setStatus = STATUS_SUCCESS;
  // The default matches no real channel, so nothing is refused until a test sets it.
  ULONG refuseChannel = ~0u;
  std::vector<UnitRequest> log;

 private:
  explicit RecordingUnit(ULONG id) : CAudioEntity(nullptr, id, 6) { ranges[0] = {0, 0, 0}; }
};

// A USB terminal: its endpoint types, the current one and a jack set per endpoint type.
class FakeTerminalEntity : public ITerminalNode, public CAudioEntity {
 public:
  DECLARE_STD_UNKNOWN()
  static FakeTerminalEntity* Create(ULONG id, std::vector<ULONG> types, std::vector<std::vector<JackRecord>> jacks = {}) {
    auto* terminal = new (NonPagedPool, kFakeTag) FakeTerminalEntity(id);
    terminal->AddRef();
    terminal->types = std::move(types);
    // Reads the member and not the parameter, which has just been moved from. An empty list gives
    // type 0.
    terminal->current = terminal->types.empty() ? 0 : terminal->types[0];
    terminal->jackSets = std::move(jacks);
    return terminal;
  }
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    if (object != nullptr && iid == IID_ITerminalNode) return ReturnInterface(static_cast<ITerminalNode*>(this), object);
    return CAudioEntity::NonDelegatingQueryInterface(iid, object);
  }
  NTSTATUS GetCurrent(ULONG* value) override {
    *value = current;
    return STATUS_SUCCESS;
  }
  // A nonzero override reports a count that differs from the list, while CopyList still goes by
  // the real one.
  NTSTATUS GetCount(ULONG* count) override {
    *count = countOverride != 0 ? countOverride : static_cast<ULONG>(types.size());
    return STATUS_SUCCESS;
  }
  NTSTATUS CopyList(ULONG* values) override {
    // No size is passed in, so the caller's array must have room for the whole list.
    for (size_t i = 0; i < types.size(); ++i) values[i] = types[i];
    return STATUS_SUCCESS;
  }
  NTSTATUS SetCurrent(ULONG value) override {
    // Recorded before the lookup, so types that are not in the list show up too.
    setCalls.push_back(value);
    for (ULONG t : types)
      if (t == value) {
        current = value;
        return STATUS_SUCCESS;
      }
    return STATUS_INVALID_PARAMETER;
  }
  // A set index beyond the end counts as no jacks, unless the override supplies a number.
  NTSTATUS GetJackCount(ULONG* count, ULONG jackSet) override {
    *count = jackCountOverride != 0 ? jackCountOverride
                                    : (jackSet < jackSets.size() ? static_cast<ULONG>(jackSets[jackSet].size()) : 0);
    return STATUS_SUCCESS;
  }
  NTSTATUS CopyJackRecords(ULONG bytes, void* records, ULONG jackSet) override {
    if (jackSet >= jackSets.size()) return STATUS_INVALID_PARAMETER;
    const size_t size = jackSets[jackSet].size() * sizeof(JackRecord);
    // Copies the smaller of the two sizes, so a short buffer can end in the middle of a record and
    // the rest of a long one is left untouched.
    std::memcpy(records, jackSets[jackSet].data(), bytes < size ? bytes : size);
    return STATUS_SUCCESS;
  }
  NTSTATUS GetPinRecord(ULONG*) override { return STATUS_NOT_IMPLEMENTED; }
  NTSTATUS CopyJacks(ULONG* count, ULONG bytes, void* records, ULONG jackSet) override {
    GetJackCount(count, jackSet);
    // The count is written even when nothing is copied, so passing 0 bytes asks for the count
    // alone. A set with no jacks is a success and not an error.
    return bytes != 0 && *count != 0 ? CopyJackRecords(bytes, records, jackSet) : STATUS_SUCCESS;
  }

  std::vector<ULONG> types;
  ULONG current = 0;
  ULONG countOverride = 0;
  ULONG jackCountOverride = 0;
  std::vector<std::vector<JackRecord>> jackSets;
  std::vector<ULONG> setCalls;

 private:
  explicit FakeTerminalEntity(ULONG id) : CAudioEntity(nullptr, id, 3) {}
};

// A device that answers IAudioDeviceTopology: its callback object and a recorded reinstallation.
class TopologyDevice : public IAudioDeviceTopology, public AudioHal {
 public:
  DECLARE_STD_UNKNOWN()
  static TopologyDevice* Create() {
    auto* device = new (NonPagedPool, kFakeTag) TopologyDevice();
    device->AddRef();
    return device;
  }
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    // Clearing answersTopology makes the device act as one without this interface; the query then
    // goes on to the base class.
    if (object != nullptr && iid == IID_IAudioDeviceTopology && answersTopology)
      return ReturnInterface(static_cast<IAudioDeviceTopology*>(this), object);
    return AudioHal::NonDelegatingQueryInterface(iid, object);
  }
  // Without a hook the device starts successfully with no entities added here.
  NTSTATUS Start() override { return start ? start(this) : STATUS_SUCCESS; }
  NTSTATUS ReinstallEngines(ULONG terminalId) override {
    reinstalled.push_back(terminalId);
    return reinstallStatus;
  }
  // Shares its name with the base class function that returns the object directly, so the body has
  // to call that one with its class name.
  NTSTATUS GetCallbackObject(PCALLBACK_OBJECT* callbackObject) override {
    if (callbackObject == nullptr) return STATUS_UNSUCCESSFUL;
    *callbackObject = AudioHal::GetCallbackObject();
    return STATUS_SUCCESS;
  }
  NTSTATUS ParseAudioControl(PVOID, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
  NTSTATUS ParseAudioStreaming(PVOID, PVOID, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
  NTSTATUS OnPowerUp() override { return STATUS_SUCCESS; }

  std::function<NTSTATUS(TopologyDevice*)> start;
  std::vector<ULONG> reinstalled;
  NTSTATUS reinstallStatus = STATUS_SUCCESS;
  bool answersTopology = true;

 private:
  TopologyDevice() : AudioHal(nullptr) {}
};

// Change records broadcast on a callback object, in order.
struct ChangeLog {
  // The context is the ChangeLog given at registration, so the log must outlive that registration.
  // The first argument points to the change record, from which only the entity id is kept.
  static void Record(PVOID context, PVOID argument1, PVOID) {
    static_cast<ChangeLog*>(context)->ids.push_back(static_cast<EntityChangeRecord*>(argument1)->EntityId);
  }
  std::vector<ULONG> ids;
};

// Passes null as the first constructor argument, for no outer object, and the rest by value. The
// returned node has one reference, owned by the caller.
template <typename T, typename... Args>
T* MakeNode(Args... args) {
  auto* node = new (NonPagedPool, kFakeTag) T(nullptr, args...);
  node->AddRef();
  return node;
}
