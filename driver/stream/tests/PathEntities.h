/*
 * Objects here come from nonpaged pool, and each Create hands out one reference that the caller
 * must release. Each class answers a query for its own interface and passes the rest to its base,
 * so code under test can discover a node's role through QueryInterface. Reported values start from
 * the Create arguments, and several sit in public fields that a test can change between calls. The
 * device ties the set together by holding references to its engines until it is destroyed.
 */
#pragma once
// Entities, miniports and a device for stream-engine set-up tests: terminal and endpoint-type nodes
// that report what the test sets, wave and topology miniports that answer ISubdeviceInfo, and a
// plain device that holds the engines.

#include <cstring>
#include <vector>

#include "FakeMiniport.h"
#include "TestClient.h"
#include "common/NodeInterfaces.h"
#include "core/AudioEntity.h"

constexpr ULONG kFakeTag = MakeTag("FPth");

// A terminal node: its endpoint type and its jacks as the test sets them.
class FakeTerminal : public ITerminalNode, public CAudioEntity {
 public:
  DECLARE_STD_UNKNOWN()
  static FakeTerminal* Create(ULONG id, ULONG type, ULONG endpoint, std::vector<ULONG> connected = {}) {
    auto* terminal = new (NonPagedPool, kFakeTag) FakeTerminal(id, type);
    terminal->AddRef();
    terminal->endpoint = endpoint;
    // One record per element, zeroed apart from Connected: {1, 0} gives two jacks with the first
    // plugged in, and an empty list gives none.
    for (ULONG c : connected) {
      JackRecord jack{};
      jack.Connected = c;
      terminal->jacks.push_back(jack);
    }
    return terminal;
  }
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    // A null object pointer skips this branch and is left to the base. The cast matters because
    // each interface base has its own vtable pointer within the object.
    if (object != nullptr && iid == IID_ITerminalNode) return ReturnInterface(static_cast<ITerminalNode*>(this), object);
    return CAudioEntity::NonDelegatingQueryInterface(iid, object);
  }
  NTSTATUS GetCurrent(ULONG* value) override {
    *value = endpoint;
    return STATUS_SUCCESS;
  }
  // The list holds just the current type, so CopyList writes a single ULONG and needs room for no
  // more.
  NTSTATUS GetCount(ULONG* count) override {
    *count = 1;
    return STATUS_SUCCESS;
  }
  NTSTATUS CopyList(ULONG* values) override {
    *values = endpoint;
    return STATUS_SUCCESS;
  }
  // Refuses every change, so a test alters the endpoint type through the field.
  NTSTATUS SetCurrent(ULONG) override { return STATUS_INVALID_PARAMETER; }
  // With jackCount 3 and one record held, this reports 3 while CopyJackRecords still has only one
  // record to copy.
  NTSTATUS GetJackCount(ULONG* count, ULONG) override {
    *count = jackCount != 0 ? jackCount : static_cast<ULONG>(jacks.size());
    return STATUS_SUCCESS;
  }
  NTSTATUS CopyJackRecords(ULONG bytes, void* records, ULONG) override {
    const size_t size = jacks.size() * sizeof(JackRecord);
    // Copies the smaller of the two sizes: a short buffer may end inside a record, and a longer
    // one keeps its old bytes past the last record.
    std::memcpy(records, jacks.data(), bytes < size ? bytes : size);
    return STATUS_SUCCESS;
  }
  NTSTATUS GetPinRecord(ULONG*) override { return STATUS_SUCCESS; }
  // The count is written in either case, so a call with zero bytes works as a size query and does
  // not touch `records`.
  NTSTATUS CopyJacks(ULONG* count, ULONG bytes, void* records, ULONG jackSet) override {
    GetJackCount(count, jackSet);
    return bytes != 0 && *count != 0 ? CopyJackRecords(bytes, records, jackSet) : STATUS_SUCCESS;
  }

  ULONG endpoint = 0;
  ULONG jackCount = 0;  // non-zero: the count reported instead of the records held
  std::vector<JackRecord> jacks;

 private:
  FakeTerminal(ULONG id, ULONG type) : CAudioEntity(nullptr, id, type) {}
};

// An endpoint-type node reporting `current`.
class FakeEndpointType : public IEndpointTypeNode, public CAudioEntity {
 public:
  DECLARE_STD_UNKNOWN()
  static FakeEndpointType* Create(ULONG id, ULONG current) {
    auto* node = new (NonPagedPool, kFakeTag) FakeEndpointType(id);
    node->AddRef();
    node->current = current;
    return node;
  }
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    if (object != nullptr && iid == IID_IEndpointTypeNode)
      return ReturnInterface(static_cast<IEndpointTypeNode*>(this), object);
    return CAudioEntity::NonDelegatingQueryInterface(iid, object);
  }
  NTSTATUS GetCurrent(ULONG* value) override {
    *value = current;
    return STATUS_SUCCESS;
  }
  NTSTATUS GetCount(ULONG* count) override {
    *count = 1;
    return STATUS_SUCCESS;
  }
  NTSTATUS CopyList(ULONG* values) override {
    *values = current;
    return STATUS_SUCCESS;
  }
  // Accepts the call without storing the value; GetCurrent goes on returning the field.
  NTSTATUS SetCurrent(ULONG) override { return STATUS_SUCCESS; }
  ULONG HasChanged() override { return 0; }
  NTSTATUS ClearChanged() override { return STATUS_SUCCESS; }
  // The listener is not kept, so changing `current` notifies nobody.
  NTSTATUS AddListener(IEndpointTypeSink*) override { return STATUS_SUCCESS; }
  NTSTATUS Init(ULONG, ULONG, const ULONG*) override { return STATUS_SUCCESS; }
  ULONG current = 0;

 private:
  explicit FakeEndpointType(ULONG id) : CAudioEntity(nullptr, id, kNodeEndpointType) {}
};

// A software node on the path: an entity that is also a processing client.
class FakeProcessingNode : public IProcessingClient, public CAudioEntity {
 public:
  DECLARE_STD_UNKNOWN()
  static FakeProcessingNode* Create(ULONG id) {
    auto* node = new (NonPagedPool, kFakeTag) FakeProcessingNode(id);
    node->AddRef();
    return node;
  }
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    if (object != nullptr && iid == IID_IProcessingClient)
      return ReturnInterface(static_cast<IProcessingClient*>(this), object);
    return CAudioEntity::NonDelegatingQueryInterface(iid, object);
  }
  NTSTATUS Reserved1(ULONG, ULONG, ULONG) override { return STATUS_SUCCESS; }
  NTSTATUS Reserved2(ULONG, ULONG, ULONG) override { return STATUS_SUCCESS; }
  NTSTATUS SetFormat(const WAVEFORMATEXTENSIBLE*) override { return STATUS_SUCCESS; }
  NTSTATUS Reset() override { return STATUS_SUCCESS; }
  // Leaves the buffer alone and counts the call, which lets a test see whether processing reached
  // this node.
  NTSTATUS Process(const WAVEFORMATEXTENSIBLE*, PVOID, ULONG) override {
    ++processed;
    return STATUS_SUCCESS;
  }
  NTSTATUS Stop() override { return STATUS_SUCCESS; }
  int processed = 0;

 private:
  // Its entity type is kNodeMute, so code that goes by type sees a mute, while a query for
  // IProcessingClient also succeeds.
  explicit FakeProcessingNode(ULONG id) : CAudioEntity(nullptr, id, kNodeMute) {}
};

// A miniport that answers ISubdeviceInfo. Wave: its name and the id of its streaming terminal.
// Topology: the pin of a terminal entity id.
class FakeMiniport : public ISubdeviceInfo, public CFakeMiniport {
 public:
  DECLARE_STD_UNKNOWN()
  static FakeMiniport* Create(const WCHAR* name, ULONG terminalId, ULONG pin) {
    auto* miniport = new (NonPagedPool, kFakeTag) FakeMiniport(name, terminalId, pin);
    miniport->AddRef();
    return miniport;
  }
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    // Clearing answersInfo sends this query to the base, as if the class did not implement the
    // interface.
    if (object != nullptr && iid == IID_ISubdeviceInfo && answersInfo)
      return ReturnInterface(static_cast<ISubdeviceInfo*>(this), object);
    return CFakeMiniport::NonDelegatingQueryInterface(iid, object);
  }
  // For a topology miniport `id` is both input and output, so the caller must set it first. With
  // terminal 7 on pin 2, passing 7 returns 2, while passing 8 fails and leaves the 8 in place. A
  // wave miniport ignores the input.
  NTSTATUS GetTerminalId(ULONG* id) override {
    if (pin_ == kWave) {
      *id = terminalId_;
      return STATUS_SUCCESS;
    }
    if (*id != terminalId_) return STATUS_UNSUCCESSFUL;
    *id = pin_;
    return STATUS_SUCCESS;
  }
  // Hands out the internal buffer, not a copy: it is valid while the miniport lives and is not the
  // caller's to free.
  NTSTATUS GetSubdeviceName(WCHAR** name) override {
    *name = name_;
    return STATUS_SUCCESS;
  }
  // Passed as the pin, this marks the miniport as wave, so it cannot also serve as a topology pin
  // number.
  static constexpr ULONG kWave = ~0u;
  bool answersInfo = true;

 private:
  FakeMiniport(const WCHAR* name, ULONG terminalId, ULONG pin) : terminalId_(terminalId), pin_(pin) {
    // The limit counts characters including the terminator, so a name longer than 51 characters is
    // cut to 51.
    RtlStringCchCopyW(name_, 52, name);
  }
  WCHAR name_[52] = {};
  ULONG terminalId_;
  ULONG pin_;
};

// A plain device: the engines the test adds (referenced), and nothing else of a device.
class EngineDevice : public IAudioHal, public CUnknown {
 public:
  DECLARE_STD_UNKNOWN()
  static EngineDevice* Create() {
    auto* device = new (NonPagedPool, kFakeTag) EngineDevice();
    device->AddRef();
    return device;
  }
  // Balances the references taken in AddEngine.
  ~EngineDevice() override {
    for (IStreamEngine* engine : engines) engine->Release();
  }
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    if (object != nullptr && iid == IID_IAudioHal) return ReturnInterface(static_cast<IAudioHal*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  // Takes the device's own reference; the caller keeps its own and must still release it. Engines
  // are indexed in the order they were added.
  void AddEngine(IStreamEngine* engine) {
    engine->AddRef();
    engines.push_back(engine);
  }
  ULONG GetEngineCount() override { return static_cast<ULONG>(engines.size()); }
  // The pointer is borrowed: no reference is added, so a caller that keeps it beyond the device's
  // life needs its own. On a bad index the output is left unwritten.
  NTSTATUS GetEngine(ULONG index, IStreamEngine** engine) override {
    if (engine == nullptr || index >= engines.size()) return STATUS_INVALID_PARAMETER;
    *engine = engines[index];
    return STATUS_SUCCESS;
  }
  NTSTATUS GetEngineCapabilities(ULONG, ULONG*) override { return STATUS_NOT_IMPLEMENTED; }
  NTSTATUS GetComponentId(KSCOMPONENTID*) override { return STATUS_NOT_IMPLEMENTED; }
  ULONG GetEntityCount() override { return 0; }
  // Agrees with an entity count of 0: every index is out of range.
  NTSTATUS GetEntity(ULONG, IAudioEntity**) override { return STATUS_INVALID_PARAMETER; }
  PDEVICE_OBJECT GetDeviceObject() override { return nullptr; }
  NTSTATUS Initialize(PRESOURCELIST, PDEVICE_OBJECT, PDEVICE_OBJECT, PDEVICE_OBJECT) override { return STATUS_SUCCESS; }
  NTSTATUS StartEntities() override { return STATUS_SUCCESS; }
  NTSTATUS StopEntities() override { return STATUS_SUCCESS; }
  NTSTATUS RegisterCallback(PCALLBACK_FUNCTION, PVOID, PVOID*) override { return STATUS_NOT_IMPLEMENTED; }
  NTSTATUS UnregisterCallback(PVOID) override { return STATUS_NOT_IMPLEMENTED; }
  NTSTATUS CancelIdleRequest() override { return STATUS_SUCCESS; }
  NTSTATUS Start() override { return STATUS_SUCCESS; }
  NTSTATUS RestoreSettings() override { return STATUS_SUCCESS; }
  NTSTATUS QueryCapabilities(ULONG, ULONG, ULONG*) override { return STATUS_NOT_IMPLEMENTED; }

  std::vector<IStreamEngine*> engines;

 private:
  EngineDevice() : CUnknown(nullptr) {}
};
