// A device graph built by hand over recording units, as the descriptor parsers would build it:
//
//   0 input terminal (USB stream) ------------------------------> 3 selector (selector unit), input 1
//   1 input terminal (line in) -> 2 software gain (line unit) -> 3 selector, input 2
//   3 -> 5 volume -> 4 mute (feature unit) -> 8 endpoint type -> 6 output terminal (SPK)
//                                                             -> 7 output terminal (HP)

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RecordingUnits.h"
#include "ks/TerminalNodes.h"
#include "ks/UnitNodes.h"
#include "stream/StreamEngine.h"

namespace {

using Requests = std::vector<UnitRequest>;

// Gives null when the id is not found. An interface that is found carries a reference which the
// caller must release.
template <typename T>
T* Query(IAudioHal* device, ULONG id, REFIID iid) {
  IAudioEntity* entity = nullptr;
  T* object = nullptr;
  if (NT_SUCCESS(device->GetEntity(id, &entity))) entity->QueryInterface(iid, reinterpret_cast<PVOID*>(&object));
  return object;
}

class EntityGraph : public testing::Test {
 protected:
  // The unit tables are filled before Initialize because Build runs inside it, and the nodes take
  // their channel counts and ranges from the units there. The callback is registered last, so the
  // change log starts empty once the graph is built and linked.
  void SetUp() override {
    lineUnit->channels[kControlVolume] = 2;
    // Maximum, minimum and step in that order, in 16.16 decibels: the step of 0.5 dB is 32768.
    lineUnit->ranges[kControlVolume] = {Db(0), Db(-60), Db(0.5)};
    selectorUnit->selectorInputs = 2;
    featureUnit->channels[kControlMute] = 2;
    featureUnit->channels[kControlVolume] = 2;
    featureUnit->ranges[kControlVolume] = {Db(0), Db(-30), Db(0.5)};
    device->start = [this](TopologyDevice* d) { return Build(d); };
    ASSERT_EQ(device->Initialize(nullptr, stack.Fdo(), nullptr, stack.Pdo()), STATUS_SUCCESS);
    LinkEndpointTypes();
    ASSERT_EQ(device->RegisterCallback(ChangeLog::Record, &changes, &registration), STATUS_SUCCESS);
  }
  void TearDown() override {
    // The registration is given back while the fixture still holds its reference to the device
    // that issued it.
    device->UnregisterCallback(registration);
    device->Release();
    // A braced list needs one element type, hence the casts to the shared base. Each Release
    // returns the reference that Create handed out.
    for (IAudioEntity* unit : {static_cast<IAudioEntity*>(streamTerminal), static_cast<IAudioEntity*>(lineTerminal),
                               static_cast<IAudioEntity*>(outputTerminal), static_cast<IAudioEntity*>(lineUnit),
                               static_cast<IAudioEntity*>(selectorUnit), static_cast<IAudioEntity*>(featureUnit)})
      unit->Release();
  }

  template <typename T>
  NTSTATUS Add(TopologyDevice* d, T* node, NTSTATUS init, std::vector<ULONG> sources) {
    // The status of Init is carried through: sources are set only after a good Init, and the node
    // is added only if both steps worked. An empty list skips SetSourceIds, as for the input
    // terminals. The creation reference is dropped on either outcome, so the node must not be used
    // through its pointer after this call.
    if (NT_SUCCESS(init) && !sources.empty()) init = node->SetSourceIds(static_cast<ULONG>(sources.size()), sources.data());
    if (NT_SUCCESS(init)) init = d->AddEntity(node);
    node->Release();
    return init;
  }

  // The device's Start: every node takes the next id.
  NTSTATUS Build(TopologyDevice* d) {
    const ULONG record[8] = {};
    const PDEVICE_OBJECT fdo = stack.Fdo();
    auto* stream = MakeNode<CInputTerminalNode>(d->GetEntityCount());
    NTSTATUS status = Add(d, stream, stream->Init(Unknown(streamTerminal), record), {});
    auto* line = MakeNode<CInputTerminalNode>(d->GetEntityCount());
    if (NT_SUCCESS(status)) status = Add(d, line, line->Init(Unknown(lineTerminal), record), {});
    auto* gain = MakeNode<CSoftGainVolumeNode>(d->GetEntityCount());
    if (NT_SUCCESS(status)) status = Add(d, gain, gain->Init(Unknown(lineUnit), kControlVolume, fdo), {1});
    auto* selector = MakeNode<CUnitSelectorNode>(d->GetEntityCount());
    // The position in the list gives the selector input, counted from 1: node 0 is input 1 and
    // node 2 is input 2.
    if (NT_SUCCESS(status)) status = Add(d, selector, selector->Init(Unknown(selectorUnit), fdo), {0, 2});
    auto* mute = MakeNode<CUnitSwitchNode>(d->GetEntityCount(), kNodeMute);
    // Names node 5 before it exists, since only the id is recorded. Mute has the lower id although
    // it comes after volume in the signal path.
    if (NT_SUCCESS(status)) status = Add(d, mute, mute->Init(Unknown(featureUnit), kControlMute, fdo), {5});
    auto* volume = MakeNode<CUnitVolumeNode>(d->GetEntityCount());
    if (NT_SUCCESS(status)) status = Add(d, volume, volume->Init(Unknown(featureUnit), kControlVolume, fdo), {3});
    auto* speaker = MakeNode<COutputTerminalNode>(d->GetEntityCount(), 0u);
    if (NT_SUCCESS(status)) status = Add(d, speaker, speaker->Init(Unknown(outputTerminal), record), {8});
    auto* headphone = MakeNode<COutputTerminalNode>(d->GetEntityCount(), 1u);
    if (NT_SUCCESS(status)) status = Add(d, headphone, headphone->Init(Unknown(outputTerminal), record), {8});
    // Made last, as id 8, which both output terminals have already named as their source. It is
    // built on the output terminal's entity, so the id it passes on for reinstallation is 22 and
    // not 8.
    auto* type = MakeNode<CEndpointTypeNode>(d->GetEntityCount());
    if (NT_SUCCESS(status))
      status = Add(d, type, type->Init(Unknown(outputTerminal), fdo, static_cast<IAudioHal*>(d)), {4});
    return status;
  }

  // What the streaming parser does once the graph is complete: every switch and level node on the
  // single-source chain above an endpoint-type node follows it.
  void LinkEndpointTypes() {
    auto* node = Query<IEndpointTypeNode>(device, 8, IID_IEndpointTypeNode);
    ASSERT_NE(node, nullptr);
    ULONG type = 0;
    node->GetCurrent(&type);
    IAudioEntity* entity = nullptr;
    device->GetEntity(8, &entity);
    ULONG id = 0, count = 1;
    entity->GetSourceIds(&count, &id);
    // The walk goes against the signal: from node 8 to its source 4, then 5, then 3. The selector
    // has two sources, so the loop ends there and the software gain behind it is not linked.
    while (NT_SUCCESS(device->FindEntityById(id, &entity)) && entity->GetSourceCount() == 1) {
      IEndpointTypeSink* sink = nullptr;
      if (NT_SUCCESS(entity->QueryInterface(IID_IEndpointTypeSink, reinterpret_cast<PVOID*>(&sink)))) {
        // The present type is handed over before the node starts to listen, so its setting names
        // fit the speaker from the beginning and not just after the first change.
        sink->SetEndpointType(type, nullptr);
        node->AddListener(sink);
        sink->Release();
      }
      // The count goes in as the room for ids, so it is set to 1 again before each call.
      count = 1;
      entity->GetSourceIds(&count, &id);
    }
    node->Release();
  }

  // The value is stored as its four raw bytes, the form that Stored reads back.
  void Store(const std::u16string& name, LONG value) {
    const auto* bytes = reinterpret_cast<const UCHAR*>(&value);
    stack.PutSetting(name, REG_BINARY, std::vector<UCHAR>(bytes, bytes + 4));
  }
  // Returns 0 for a setting that is missing or not four bytes long, as well as for a stored 0.
  LONG Stored(const std::u16string& name) {
    LONG value = 0;
    const auto data = stack.Setting(name);
    if (data.size() == 4) std::memcpy(&value, data.data(), 4);
    return value;
  }
  static PUNKNOWN Unknown(IAudioEntity* entity) { return entity; }
  // Empties the logs so that a test sees only what its next step sends. The line terminal and the
  // stream terminal are not touched.
  void ClearLogs() {
    for (RecordingUnit* unit : {lineUnit, selectorUnit, featureUnit}) unit->Take();
    outputTerminal->setCalls.clear();
  }

  TestDeviceStack stack;
  // A terminal starts on the first type in its list, so the output terminal begins as the speaker
  // and can be switched to headphones.
  FakeTerminalEntity* streamTerminal = FakeTerminalEntity::Create(20, {kEndpointStream});
  FakeTerminalEntity* lineTerminal = FakeTerminalEntity::Create(21, {kEndpointLine});
  FakeTerminalEntity* outputTerminal = FakeTerminalEntity::Create(22, {kEndpointSpeaker, kEndpointHeadphone});
  RecordingUnit* lineUnit = RecordingUnit::Create(23);
  RecordingUnit* selectorUnit = RecordingUnit::Create(24);
  RecordingUnit* featureUnit = RecordingUnit::Create(25);
  TopologyDevice* device = TopologyDevice::Create();
  ChangeLog changes;
  PVOID registration = nullptr;
};

TEST_F(EntityGraph, VolumeIsSentInStepsAndKeptUnderItsEndpointType) {
  ASSERT_EQ(device->GetEntityCount(), 9u);
  featureUnit->Take();
  auto* volume = Query<ILevelNode>(device, 5, IID_ILevelNode);
  // With a maximum of 0 dB and a step of 0.5 dB, -10.7 dB lies 21.4 steps down. The unit is sent
  // 21 steps, -10.5 dB, while the node and the settings keep the exact value asked for.
  ASSERT_EQ(volume->SetLevel(0, Db(-10.7)), STATUS_SUCCESS);
  EXPECT_EQ(featureUnit->Take(), (Requests{{UnitRequest::Level, kControlVolume, 0, Db(-10.5)}}));
  // The name is made of the node id 05, the speaker's type 1 and channel 0.
  EXPECT_EQ(Stored(u"Unit05_ 1_0"), Db(-10.7));
  LONG level = 0;
  volume->GetLevel(0, &level);
  EXPECT_EQ(level, Db(-10.7));
  volume->Release();
}

TEST_F(EntityGraph, EndpointTypeChangeReloadsUnderTheNewNamesAndBroadcasts) {
  auto* engine = new (NonPagedPool, StreamEngine::kPoolTag) StreamEngine(nullptr, 1);
  engine->AddRef();
  ASSERT_EQ(engine->Initialize(0), STATUS_SUCCESS);
  // The stream's path in signal order down to both outputs. Nodes 1 and 2 belong to the line input
  // and are left out.
  for (ULONG id : {0u, 3u, 5u, 4u, 8u, 6u, 7u}) {
    IAudioEntity* entity = nullptr;
    device->GetEntity(id, &entity);
    engine->AddEntity(entity);
  }
  // One format has eight channels and one has two, so the format count shows whether the endpoint
  // type limits the engine: 2 for the speaker, 1 for headphones.
  const WAVEFORMATEXTENSIBLE eight = MakeWaveFormat(WAVE_FORMAT_PCM, 8, 48000, 16, 16, 0x63F);
  const WAVEFORMATEXTENSIBLE two = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 48000, 16, 16, 0x3);
  engine->AddFormat(&eight);
  engine->AddFormat(&two);
  EXPECT_EQ(engine->GetEndpointType(), kEndpointSpeaker);
  EXPECT_EQ(engine->GetFormatCount(), 2u);

  // Values for type 2, headphones, are in place before the switch so that the reload has something
  // to find: -20 dB for volume channel 0 and mute on for channel 1.
  Store(u"Unit05_ 2_0", Db(-20));
  stack.PutSetting(u"Unit04_ 2_1", REG_BINARY, {1});
  ClearLogs();
  auto* type = Query<IEndpointTypeNode>(device, 8, IID_IEndpointTypeNode);
  ASSERT_EQ(type->SetCurrent(kEndpointHeadphone), STATUS_SUCCESS);
  EXPECT_EQ(device->reinstalled, std::vector<ULONG>{22});
  // The order is that in which LinkEndpointTypes added the listeners: mute 4 first, then volume 5.
  EXPECT_EQ(changes.ids, (std::vector<ULONG>{4, 5})) << "one record per reloaded node, on the device's object";
  const Requests sent = featureUnit->Take();
  // Searches for the two stored values instead of comparing the whole log, so other requests may
  // be sent along with them.
  EXPECT_NE(std::find(sent.begin(), sent.end(), UnitRequest{UnitRequest::Level, kControlVolume, 0, Db(-20)}),
            sent.end());
  EXPECT_NE(std::find(sent.begin(), sent.end(), UnitRequest{UnitRequest::Byte, kControlMute, 1, 1}), sent.end());
  LONG level = 0;
  auto* volume = Query<ILevelNode>(device, 5, IID_ILevelNode);
  volume->GetLevel(0, &level);
  EXPECT_EQ(level, Db(-20));
  // The new type is stored as a four-byte number with the low byte first.
  EXPECT_EQ(stack.Setting(u"Unit08_"), (std::vector<UCHAR>{2, 0, 0, 0}));
  EXPECT_EQ(engine->GetEndpointType(), kEndpointHeadphone);
  EXPECT_EQ(engine->GetFormatCount(), 1u) << "headphones take the two-channel formats";

  // A change made after the switch must land under the headphone name and leave the speaker name
  // alone.
  ASSERT_EQ(volume->SetLevel(0, Db(-3)), STATUS_SUCCESS);
  EXPECT_EQ(Stored(u"Unit05_ 2_0"), Db(-3));
  EXPECT_EQ(Stored(u"Unit05_ 1_0"), 0) << "the speaker's value stays as it was";
  volume->Release();
  type->Release();
  engine->Release();
}

TEST_F(EntityGraph, ReturnToFullPowerReappliesEverySetting) {
  auto* mute = Query<ISwitchNode>(device, 4, IID_ISwitchNode);
  // Channel 1 is muted so that one restored value differs from the zeros around it.
  mute->SetValue(1, 1);
  mute->Release();
  IAdapterPowerManagement* power = nullptr;
  ASSERT_EQ(device->QueryInterface(IID_IAdapterPowerManagement, reinterpret_cast<PVOID*>(&power)), STATUS_SUCCESS);
  POWER_STATE state;
  state.DeviceState = PowerDeviceD3;
  power->PowerChangeState(state);
  // Whatever was sent on the way down to D3 is discarded, so the logs below hold just the requests
  // caused by the return to D0.
  ClearLogs();
  state.DeviceState = PowerDeviceD0;
  power->PowerChangeState(state);
  power->Release();
  EXPECT_EQ(lineUnit->Take().size(), 2u) << "software gain, both channels";
  // Input 1 is the value the selector unit starts with, and no test step has changed it.
  EXPECT_EQ(selectorUnit->Take(), (Requests{{UnitRequest::Select, 0, 0, 1}}));
  // Mute and volume share this unit, so its log also shows the order between nodes: node 4 with
  // both channels, then node 5 with both channels.
  EXPECT_EQ(featureUnit->Take(), (Requests{{UnitRequest::Byte, kControlMute, 0, 0},
                                           {UnitRequest::Byte, kControlMute, 1, 1},
                                           {UnitRequest::Level, kControlVolume, 0, 0},
                                           {UnitRequest::Level, kControlVolume, 1, 0}}));
  EXPECT_EQ(outputTerminal->setCalls, std::vector<ULONG>{kEndpointSpeaker}) << "the endpoint type is pushed";
}

TEST_F(EntityGraph, SoftwareGainFollowsTheSelectorItIsLinkedTo) {
  auto* gain = Query<ILevelNode>(device, 2, IID_ILevelNode);
  // Half the amplitude is about -6.02 dB.
  ASSERT_EQ(gain->SetLevel(0, Db(20.0 * std::log10(0.5))), STATUS_SUCCESS);
  ASSERT_EQ(gain->SetLevel(1, Db(20.0 * std::log10(0.5))), STATUS_SUCCESS);
  auto* client = Query<IProcessingClient>(device, 2, IID_IProcessingClient);
  const WAVEFORMATEXTENSIBLE pcm = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 48000, 16);
  std::vector<float> left(8, 1.0f), right(8, 1.0f);
  // The format has two channels, so the six remaining table entries stay null.
  float* table[8] = {left.data(), right.data()};
  client->Process(&pcm, table, 8);
  EXPECT_FLOAT_EQ(left[0], 1.0f) << "the line input is not selected";
  auto* selector = Query<ISelectorNode>(device, 3, IID_ISelectorNode);
  // The gain node is the selector's input 2. The first Process call left the samples at 1.0, so
  // the second one starts from full scale.
  ASSERT_EQ(selector->SetCurrent(2), STATUS_SUCCESS);
  client->Process(&pcm, table, 8);
  // In steps of 0.1 dB, -6.02 becomes -6.0 dB, a factor of about 0.5012. That is 0.0012 away from
  // one half and within the tolerance, whereas -6.1 dB would be outside it.
  EXPECT_NEAR(left[7], 0.5f, 2e-3f) << "the table power function works in 0.1 dB";
  EXPECT_NEAR(right[7], 0.5f, 2e-3f);
  EXPECT_EQ(Stored(u"Unit03_"), 2);
  selector->Release();
  client->Release();
  gain->Release();
}

}  // namespace
