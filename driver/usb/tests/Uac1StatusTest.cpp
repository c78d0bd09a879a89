// The Class 1 device at run time, on the manual clock: the status thread and what status words do
// (change records, control-change events, wave filters installed and removed with their jacks), power
// changes, and an endpoint-type change through the topology filter.

#include "ChangeRecords.h"
#include "ClientBytes.h"
#include "StreamRig.h"
#include "Uac1Models.h"
#include "ks/PrivateNodes.h"
#include "ks/TopologyMiniport.h"
#include "portcls/client.h"

namespace {

using namespace uac1;

constexpr ULONG kDetectingJack = 0x12015000;  // a red jack with presence detection

// Holds one started device per test. The rig is a pointer so that a test can prepare, replace or
// drop the device at a point it chooses.
class Status : public ManualClockTest {
 protected:
  // Starts the device with its filters and lets the status thread's first pass end.
  void Start(const sim::DescriptorBuilder& builder, const std::function<void(sim::Headset&)>& prepare = nullptr) {
    // The order matters: prepare runs before Start, so that the parse and the first jack reading
    // see its settings, and the records are cleared last, so that a test counts only the requests
    // it causes itself. A failed ASSERT in here leaves this helper but not the calling test.
    rig = std::make_unique<Uac1Rig>(builder);
    if (prepare) prepare(*rig->headset);
    ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
    ASSERT_EQ(rig->InstallFilters(), STATUS_SUCCESS);
    streamrig::Settle();
    rig->headset->ClearRecords();
  }
  // Read under the engine's install lock: the status thread installs and removes the filter.
  bool Installed(ULONG index) {
    // With StereoHeadset, index 0 is the render engine and 1 the capture engine.
    auto* engine = static_cast<StreamEngine*>(rig->Engine(index));
    CMutexGuard guard(engine->InstallLock());
    return engine->GetWavePort() != nullptr;
  }
  // Counts the control requests that went to the device since the last ClearRecords; reads are
  // left out.
  ULONG SetRequests() {
    ULONG sets = 0;
    for (const auto& r : rig->headset->ControlRequests()) sets += r.in ? 0 : 1;
    return sets;
  }
  void TearDown() override { rig.reset(); }

  std::unique_ptr<Uac1Rig> rig;
};

TEST_F(Status, AControlChangedOnTheDeviceGivesOneChangeRecordPerNodeOfTheUnit) {
  Start(StereoHeadset());
  ASSERT_TRUE(rig->device->StatusThreadRunning());
  ChangeRecords records(rig->hal);
  // The device counts in 1/256 dB, so -0x0600 is -1536 / 256 = -6 dB. The node counts in 1/65536
  // dB and numbers its channels from 0 without the master, so channel 2 of the unit is read below
  // as channel 1 with -6 * 65536.
  rig->headset->ChangeControl(2, AUDIO_FU_VOLUME, 2, -0x0600);
  streamrig::Settle();
  EXPECT_EQ(records.Nodes(), (std::vector<ULONG>{2, 1})) << "the volume and the mute of feature unit 2";
  CInterface<ILevelNode> volume(rig->Entity(2), IID_ILevelNode);
  LONG level = 0;
  volume->GetLevel(1, &level);
  EXPECT_EQ(level, -6 * 65536) << "the node re-read the device";
}

TEST_F(Status, StatusWordsOfAnotherOriginatorOrCutShortAreIgnored) {
  Start(StereoHeadset());
  ChangeRecords records(rig->hal);
  // Three words that must have no effect: one from a streaming interface, one with a single byte
  // instead of two, and one for an id that no entity has. None may cause a request to the device
  // or stop the thread from sending its transfer out again.
  rig->headset->PostStatus(AUDIO_STATUS_ORIGINATOR_AS, 2);
  rig->headset->PostInterrupt(kStatusEndpoint, {AUDIO_STATUS_ORIGINATOR_AC});
  rig->headset->PostStatus(AUDIO_STATUS_ORIGINATOR_AC, 42);  // no such entity
  streamrig::Settle();
  EXPECT_TRUE(records.Nodes().empty());
  EXPECT_TRUE(rig->headset->ControlRequests().empty());
  EXPECT_TRUE(rig->device->StatusThreadRunning());
  EXPECT_EQ(rig->headset->PendingTransfers(kStatusEndpoint), 1u) << "the transfer is out again";
}

TEST_F(Status, AControlChangeReachesTheControlChangeEvent) {
  Start(StereoHeadset());
  CTopologyMiniport* topology = CTopologyMiniport::FromTarget(rig->topologyMiniport);
  // The filter numbers its nodes apart from the entity ids, so the node number for entity 5, the
  // microphone's mute, has to be looked up before events can be compared with it.
  ULONG muteNode = ~0u;
  for (ULONG n = 0; n < topology->NodeCount(); ++n) {
    IAudioEntity* entity = nullptr;
    if (NT_SUCCESS(topology->FindNode(n, &entity)) && entity->GetId() == 5) muteNode = n;
  }
  kportcls::ClearGeneratedEvents(rig->topologyPort);
  rig->headset->ChangeControl(5, AUDIO_FU_MUTE, 0, 1);
  streamrig::Settle();
  bool found = false;
  for (const auto& event : kportcls::GeneratedEvents(rig->topologyPort))
    found = found || (event.nodeEvent && event.nodeId == muteNode && event.set == KSEVENTSETID_AudioControlChange);
  EXPECT_TRUE(found) << "a control-change event on the microphone's mute";
}

// The microphone's jack decides whether the capture filter exists.
TEST_F(Status, PluggingAndUnpluggingAJackReinstallsTheWaveFilter) {
  // The jack is described but not marked as live, so the device starts with nothing plugged in and
  // the capture filter is held back from the beginning.
  Start(StereoHeadset(), [](sim::Headset& h) { h.SetJacks(4, {{0x4, kDetectingJack}}); });
  EXPECT_TRUE(Installed(0));
  EXPECT_FALSE(Installed(1)) << "nothing plugged into the microphone jack";
  rig->headset->PlugJacks(4, 0x4);
  streamrig::Settle();
  EXPECT_TRUE(Installed(1));
  rig->headset->UnplugJacks(4, 0x4);
  streamrig::Settle();
  EXPECT_FALSE(Installed(1));
  EXPECT_TRUE(Installed(0)) << "the render filter stays";
}

TEST_F(Status, AnOutputJackReinstallsTheRenderFilter) {
  // Unlike the microphone's, this jack is live from the start. Its mask is 0x3, and plugging in
  // bit 0x1 alone brings the filter back, so one live bit of the mask is enough.
  Start(StereoHeadset(), [](sim::Headset& h) {
    h.SetJacks(3, {{0x3, kDetectingJack}});
    h.SetLiveJacks(3, 0x3);
  });
  EXPECT_TRUE(Installed(0));
  rig->headset->UnplugJacks(3, 0x3);
  streamrig::Settle();
  EXPECT_FALSE(Installed(0));
  rig->headset->PlugJacks(3, 0x1);
  streamrig::Settle();
  EXPECT_TRUE(Installed(0));
}

TEST_F(Status, AFailedTransferEndsTheThreadUntilTheNextStart) {
  Start(StereoHeadset());
  // Fails a single transfer. The thread does not try again by itself but ends with no transfer
  // left out, and StartEntities has to start it anew.
  rig->headset->FailTransfers(kStatusEndpoint, 1, STATUS_UNSUCCESSFUL, USBD_STATUS_STALL_PID);
  streamrig::Settle();
  EXPECT_FALSE(rig->device->StatusThreadRunning());
  EXPECT_EQ(rig->headset->PendingTransfers(kStatusEndpoint), 0u);
  ASSERT_EQ(rig->hal->StartEntities(), STATUS_SUCCESS);
  streamrig::Settle();
  EXPECT_TRUE(rig->device->StatusThreadRunning());
  ChangeRecords records(rig->hal);
  rig->headset->ChangeControl(2, AUDIO_FU_MUTE, 0, 1);
  streamrig::Settle();
  // Feature unit 2 has a mute and a volume node, and each gives a record although only the mute
  // changed.
  EXPECT_EQ(records.Nodes().size(), 2u) << "status words are seen again";
}

TEST_F(Status, AnUnpluggedDeviceEndsTheThread) {
  Start(StereoHeadset());
  rig->headset->Unplug();
  streamrig::Settle();
  EXPECT_FALSE(rig->device->StatusThreadRunning());
}

TEST_F(Status, PowerDownAndUpStopAndRestartTheThreadAndResendEverySetting) {
  Start(StereoHeadset());
  CInterface<IAdapterPowerManagement> power(rig->adapter->Unknown(), IID_IAdapterPowerManagement);
  POWER_STATE state;
  state.DeviceState = PowerDeviceD3;
  // The checks follow without a Settle, so by the time the call returns the thread must have ended
  // and its transfer must be gone.
  power->PowerChangeState(state);
  EXPECT_FALSE(rig->device->StatusThreadRunning());
  EXPECT_EQ(rig->headset->PendingTransfers(kStatusEndpoint), 0u) << "the transfer was cancelled";
  // Clears the records so that the count below holds only what the power-up sends.
  rig->headset->ClearRecords();
  state.DeviceState = PowerDeviceD0;
  power->PowerChangeState(state);
  streamrig::Settle();
  EXPECT_TRUE(rig->device->StatusThreadRunning());
  // Feature unit 2: mute and two volume channels; feature unit 5: mute and one volume.
  EXPECT_EQ(SetRequests(), 5u);
  EXPECT_TRUE(Installed(0));
  rig->headset->ClearRecords();
  power->PowerChangeState(state);
  EXPECT_EQ(SetRequests(), 0u) << "the same state again does nothing";
}

TEST_F(Status, StartingAgainWhileTheThreadRunsDoesNothing) {
  Start(StereoHeadset());
  // Compared before and after, because a second thread would not show in StatusThreadRunning.
  const long threads = kthread::RunningSystemThreads();
  EXPECT_EQ(rig->hal->StartEntities(), STATUS_SUCCESS);
  EXPECT_EQ(kthread::RunningSystemThreads(), threads);
  EXPECT_EQ(rig->headset->PendingTransfers(kStatusEndpoint), 1u);
}

TEST_F(Status, AThreadThatCannotBeCreatedLeavesNothingToWaitFor) {
  // Built without the Start helper, after which the thread would already be running and
  // StartEntities would have nothing to create.
  rig = std::make_unique<Uac1Rig>(StereoHeadset());
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  kthread::FailCreation(STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(rig->hal->StartEntities(), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_FALSE(rig->device->StatusThreadRunning());
  EXPECT_EQ(rig->hal->StopEntities(), STATUS_SUCCESS) << "returns without a thread to wait for";
  // The same call now succeeds, so the failed attempt has left no state behind that blocks a new
  // thread.
  EXPECT_EQ(rig->hal->StartEntities(), STATUS_SUCCESS);
  streamrig::Settle();
  EXPECT_TRUE(rig->device->StatusThreadRunning());
}

TEST_F(Status, TheStatusEndpointInEitherLayoutAndNoThreadWithoutOne) {
  struct Case {
    bool endpoint;
    bool audioLayout;
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    // The model's own status endpoint is left out, so that the case alone decides whether there is
    // one and in which layout.
    auto builder = StereoHeadset(false);
    if (c.endpoint) builder.StatusEndpoint(kStatusEndpoint, c.audioLayout);
    Start(builder);
    EXPECT_EQ(rig->device->StatusThreadRunning(), c.endpoint);
    // Drops the device before the next round. Otherwise the assignment in Start would build the
    // new rig while the old one still exists.
    rig.reset();
  }
}

// ---- an endpoint-type change from a client ---------------------------------------------------------------

// Stream (1) -> feature unit (2) -> output (3), whose chip switches between speaker and headphones.
sim::DescriptorBuilder SwitchableSpeaker() {
  sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
  b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING)
      .FeatureUnit(2, 1, {kMute | kVolume})
      .OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 2)
      .StatusEndpoint(kStatusEndpoint);
  b.AddStreamingInterface({sim::LinkedAlternate(1, kRenderEndpoint, 2, {48000})});
  return b;
}

// Passed to Start as its prepare step, so the type list is in place when the device is parsed.
void SpeakerFirst(sim::Headset& h) {
  h.SetOutputTypes(3, {AUDIO_TERMINAL_SPEAKER, AUDIO_TERMINAL_HEADPHONES}, AUDIO_TERMINAL_SPEAKER);
}

TEST_F(Status, SettingTheEndpointTypeThroughTheTopologyFilterRenamesAndReinstallsTheEngine) {
  Start(SwitchableSpeaker(), SpeakerFirst);
  EXPECT_EQ(rig->EngineName(0), u"SPKOut00");
  CTopologyMiniport* topology = CTopologyMiniport::FromTarget(rig->topologyMiniport);
  // Finds the filter's number for the endpoint-type node. The property request needs this number,
  // not the entity id.
  ULONG node = ~0u;
  for (ULONG n = 0; n < topology->NodeCount(); ++n) {
    IAudioEntity* entity = nullptr;
    if (NT_SUCCESS(topology->FindNode(n, &entity)) && entity->GetType() == kNodeEndpointType) node = n;
  }
  ASSERT_NE(node, ~0u);
  KSP_NODE request{{KSPROPSETID_Audio, KSPROPERTY_AUDIO_DEV_SPECIFIC, KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_TOPOLOGY}, node, 0};
  ULONG value = kEndpointHeadphone;
  ULONG size = sizeof value;
  ASSERT_EQ(kportcls::Property(rig->topologyPort, &request, sizeof request, &value, &size), STATUS_SUCCESS);
  EXPECT_EQ(rig->EngineName(0), u"HPOut00");
  EXPECT_TRUE(Installed(0));
  bool registered = false;
  // The subdevice name is the engine's name with Wave appended, so it has to change along with the
  // engine's.
  for (const auto& subdevice : kportcls::Subdevices(rig->stack.Fdo())) registered = registered || subdevice.name == u"HPOut00Wave";
  EXPECT_TRUE(registered) << "the wave filter is registered under its new name";
  EXPECT_EQ(rig->headset->OutputType(3), AUDIO_TERMINAL_HEADPHONES);
  // The new type is stored as four bytes, low byte first, where the next start can find it.
  EXPECT_EQ(rig->stack.Setting(u"UACUnit03"), (std::vector<UCHAR>{2, 0, 0, 0}));
  EXPECT_EQ(rig->Engine(0)->GetFormatCount(), 1u) << "a headphone engine offers its two-channel formats";
}

// The device switching its output on its own does not change the driver's choice: the driver's type
// is stored again and its nodes re-read their settings; the engine keeps its name and its filter.
TEST_F(Status, AnOutputTypeSwitchedOnTheDeviceLeavesTheDriversChoice) {
  Start(SwitchableSpeaker(), SpeakerFirst);
  // A marker that is no choice of the driver's. The driver's type is unchanged, so without the
  // marker a value stored again would look the same as one never touched.
  rig->stack.PutSetting(u"UACUnit03", REG_BINARY, {0xEE, 0, 0, 0});
  rig->headset->SwitchOutputType(3, AUDIO_TERMINAL_HEADPHONES);
  streamrig::Settle();
  EXPECT_EQ(rig->stack.Setting(u"UACUnit03"), (std::vector<UCHAR>{kEndpointSpeaker, 0, 0, 0}));
  EXPECT_EQ(rig->EngineName(0), u"SPKOut00");
  EXPECT_TRUE(Installed(0));
  EXPECT_TRUE(rig->device->StatusThreadRunning());
  EXPECT_EQ(rig->headset->OutputType(3), AUDIO_TERMINAL_HEADPHONES) << "the chip is not switched back";
}

TEST_F(Status, ReinstallingWithoutAnEngineFails) {
  // The model has an output terminal but no streaming interface, so the parse succeeds and yields
  // no engine for terminal 3.
  sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
  b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING).FeatureUnit(2, 1, {kMute}).OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 2);
  rig = std::make_unique<Uac1Rig>(b);
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  CInterface<IAudioDeviceTopology> topology(rig->adapter->Unknown(), IID_IAudioDeviceTopology);
  EXPECT_EQ(topology->ReinstallEngines(3), STATUS_UNSUCCESSFUL);
}

}  // namespace
