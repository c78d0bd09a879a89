// The Class 2 device at run time, on the manual clock: the status thread with its interrupt and bulk
// transfers, what interrupt messages do (change records, reinstalled engines, a switched output
// type), the messages it drops, every way the thread ends, power cycles and the reinstallation pause.

#include "ChangeRecords.h"
#include "StreamRig.h"
#include "Uac2Models.h"

namespace {

using namespace uac2;

class Status2 : public ManualClockTest {
 protected:
  // Starts the device with its filters and lets the status thread settle.
  void Start(const sim::DescriptorBuilder& builder = Headset(),
             const std::function<void(sim::Headset&)>& prepare = nullptr) {
    rig = std::make_unique<Uac2Rig>(builder);
    Prepare(*rig->headset);
    if (prepare) prepare(*rig->headset);
    ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
    ASSERT_EQ(rig->InstallFilters(), STATUS_SUCCESS);
    streamrig::Settle();
    rig->headset->ClearRecords();
  }
  bool Installed(ULONG index) {
    auto* engine = static_cast<StreamEngine*>(rig->Engine(index));
    CMutexGuard guard(engine->InstallLock());
    return engine->GetWavePort() != nullptr;
  }
  // Read under the engine's install lock: the status thread renames and reinstalls it.
  std::u16string Name(ULONG index) {
    CMutexGuard guard(static_cast<StreamEngine*>(rig->Engine(index))->InstallLock());
    return rig->EngineName(index);
  }
  bool Running() { return rig->Device()->StatusThreadRunning(); }
  ULONG Pending(UCHAR endpoint) { return rig->headset->PendingTransfers(endpoint); }
  void TearDown() override { rig.reset(); }

  std::unique_ptr<Uac2Rig> rig;
};

TEST_F(Status2, AControlChangedOnTheDeviceGivesOneChangeRecordForItsNode) {
  Start();
  ASSERT_TRUE(Running());
  EXPECT_EQ(Pending(kStatusEndpoint), 1u);
  EXPECT_EQ(Pending(kBulkEndpoint), 1u);
  ChangeRecords records(rig->hal);
  rig->headset->ChangeControl(2, AUDIO_FU_VOLUME, 2, -0x0600);
  streamrig::Settle();
  EXPECT_EQ(records.Nodes(), (std::vector<ULONG>{3})) << "the volume node of feature unit 2";
  CInterface<ILevelNode> volume(rig->Entity(3), IID_ILevelNode);
  LONG level = 0;
  volume->GetLevel(1, &level);
  EXPECT_EQ(level, -6 * 65536) << "the node re-read the device";
}

TEST_F(Status2, MessagesTheFilterDropsAreIgnoredAndTheTransferGoesOutAgain) {
  Start();
  ChangeRecords records(rig->hal);
  sim::Headset& h = *rig->headset;
  h.PostInterrupt2(AUDIO2_INTERRUPT_VENDOR, AUDIO2_INTERRUPT_CUR, AUDIO_FU_MUTE, 0, 2);
  h.PostInterrupt2(AUDIO2_INTERRUPT_ENDPOINT, AUDIO2_INTERRUPT_CUR, AUDIO_FU_MUTE, 0, 2);
  h.PostInterrupt2(0, 2, AUDIO_FU_MUTE, 0, 2);                // another attribute
  h.PostInterrupt2(0, AUDIO2_INTERRUPT_CUR, AUDIO_FU_MUTE, 0, 2, 1);  // another interface
  h.PostInterrupt(kStatusEndpoint, {0, AUDIO2_INTERRUPT_CUR, 0, AUDIO_FU_MUTE, 0});  // cut short
  h.PostInterrupt2(0, AUDIO2_INTERRUPT_CUR, AUDIO_FU_MUTE, 0, 42);                   // no such entity
  h.PostInterrupt2(0, AUDIO2_INTERRUPT_CUR, AUDIO_FU_LOUDNESS, 0, 2);                // not a control of it
  streamrig::Settle();
  EXPECT_TRUE(records.Nodes().empty());
  EXPECT_TRUE(h.ControlRequests().empty());
  EXPECT_TRUE(Running());
  EXPECT_EQ(Pending(kStatusEndpoint), 1u);
  h.PostInterrupt2(0, AUDIO2_INTERRUPT_CUR, AUDIO_FU_MUTE, 0, 2);
  streamrig::Settle();
  EXPECT_EQ(records.Nodes(), (std::vector<ULONG>{2})) << "a message of its own is still seen";
}

TEST_F(Status2, BulkDataIsReadAndTheReadGoesOutAgain) {
  Start();
  ChangeRecords records(rig->hal);
  rig->headset->PostInterrupt(kBulkEndpoint, std::vector<UCHAR>(512, 0x5A));
  rig->headset->PostInterrupt(kBulkEndpoint, {1, 2, 3});
  streamrig::Settle();
  EXPECT_EQ(rig->headset->CompletedTransfers(kBulkEndpoint), 2u);
  EXPECT_EQ(Pending(kBulkEndpoint), 1u);
  EXPECT_TRUE(records.Nodes().empty());
  EXPECT_TRUE(Running());
}

// A connector change on a terminal reinstalls every engine: the headphones' jack decides whether the
// render filter exists.
TEST_F(Status2, AConnectorChangeReinstallsTheEngines) {
  Start(Headset(), [](sim::Headset& h) {
    for (USHORT type : {AUDIO_TERMINAL_HEADPHONES, AUDIO_TERMINAL_SPEAKER}) h.SetJacks(3, {{0x3, kDetectingJack}}, type);
    h.SetLiveJacks(3, 0x3);
  });
  EXPECT_TRUE(Installed(0));
  rig->headset->UnplugJacks(3, 0x3);
  streamrig::Settle();
  EXPECT_FALSE(Installed(0));
  EXPECT_TRUE(Installed(1)) << "the capture filter stays";
  rig->headset->PlugJacks(3, 0x1);
  streamrig::Settle();
  EXPECT_TRUE(Installed(0));
}

// The device switches its output to the speaker: the terminal follows, stores the type, and the
// endpoint-type node renames and reinstalls the render engine.
TEST_F(Status2, AnOutputTypeSwitchedOnTheDeviceRenamesTheRenderEngine) {
  Start();
  EXPECT_EQ(Name(0), u"HPOut00");
  rig->headset->SwitchOutputType(3, AUDIO_TERMINAL_SPEAKER);
  streamrig::Settle();
  EXPECT_EQ(Name(0), u"SPKOut00");
  EXPECT_TRUE(Installed(0));
  EXPECT_EQ(rig->stack.Setting(u"UACUnit03"), (std::vector<UCHAR>{1, 0, 0, 0}));
}

// "UpdateMiniportDelay" pauses between uninstallation and installation, at most ten seconds.
TEST_F(Status2, TheReinstallationPauseIsCappedAtTenSeconds) {
  Start();
  rig->stack.PutSetting(u"UpdateMiniportDelay", REG_DWORD, {0x20, 0x4E, 0, 0});  // 20 s
  rig->headset->SwitchOutputType(3, AUDIO_TERMINAL_SPEAKER);
  streamrig::Settle();
  // The engine's install lock is held through the pause: only the waiting thread is looked at.
  EXPECT_TRUE(kthread::WaitingForTime()) << "uninstalled, waiting";
  kclock::AdvanceMs(9999);
  streamrig::Settle();
  EXPECT_TRUE(kthread::WaitingForTime());
  kclock::AdvanceMs(1);
  streamrig::Settle();
  EXPECT_FALSE(kthread::WaitingForTime());
  EXPECT_TRUE(Installed(0));
  EXPECT_EQ(Name(0), u"SPKOut00");
}

// Every way the thread ends cancels what is still out, and the stop handshake returns.
struct EndCase {
  const char* name;
  std::function<void(Uac2Rig&)> end;
};

class Ends : public Status2, public testing::WithParamInterface<EndCase> {};

TEST_P(Ends, LeaveNoTransferOutAndStopReturns) {
  Start();
  const long threads = kthread::RunningSystemThreads();
  GetParam().end(*rig);
  streamrig::Settle();
  EXPECT_EQ(Pending(kStatusEndpoint), 0u);
  EXPECT_EQ(Pending(kBulkEndpoint), 0u);
  EXPECT_FALSE(Running());
  EXPECT_EQ(rig->hal->StopEntities(), STATUS_SUCCESS);
  EXPECT_EQ(kthread::RunningSystemThreads(), threads - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Thread, Ends,
    testing::Values(
        EndCase{"Stop", [](Uac2Rig& r) { r.hal->StopEntities(); }},
        EndCase{"InterruptFailureWithBulkPending",
                [](Uac2Rig& r) { r.headset->FailTransfers(kStatusEndpoint, 1, STATUS_UNSUCCESSFUL, USBD_STATUS_STALL_PID); }},
        EndCase{"BulkFailureWithInterruptPending",
                [](Uac2Rig& r) { r.headset->FailTransfers(kBulkEndpoint, 1, STATUS_UNSUCCESSFUL, USBD_STATUS_STALL_PID); }},
        EndCase{"Unplug", [](Uac2Rig& r) { r.headset->Unplug(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Status2, PowerCyclesRestartTheThreadAndLeaveNoThreadBehind) {
  Start();
  CInterface<IAdapterPowerManagement> power(rig->adapter->Unknown(), IID_IAdapterPowerManagement);
  const long threads = kthread::RunningSystemThreads();
  for (int cycle = 0; cycle < 3; ++cycle) {
    POWER_STATE state;
    state.DeviceState = PowerDeviceD3;
    power->PowerChangeState(state);
    EXPECT_FALSE(Running());
    EXPECT_EQ(Pending(kStatusEndpoint) + Pending(kBulkEndpoint), 0u);
    EXPECT_EQ(kthread::RunningSystemThreads(), threads - 1);
    state.DeviceState = PowerDeviceD0;
    power->PowerChangeState(state);
    streamrig::Settle();
    EXPECT_TRUE(Running());
    EXPECT_EQ(kthread::RunningSystemThreads(), threads);
  }
  const long before = kthread::RunningSystemThreads();
  EXPECT_EQ(rig->hal->StartEntities(), STATUS_SUCCESS) << "a running thread is left alone";
  EXPECT_EQ(kthread::RunningSystemThreads(), before);
}

TEST_F(Status2, WithoutAnInterruptPipeNoThreadRunsAndAFailedCreationLeavesNothing) {
  Start(Headset(false));
  EXPECT_FALSE(Running());
  EXPECT_EQ(rig->hal->StopEntities(), STATUS_SUCCESS);
  rig.reset();
  rig = std::make_unique<Uac2Rig>(Headset());
  Prepare(*rig->headset);
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  kthread::FailCreation(STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(rig->hal->StartEntities(), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_FALSE(Running());
  EXPECT_EQ(rig->hal->StopEntities(), STATUS_SUCCESS);
  EXPECT_EQ(rig->hal->StartEntities(), STATUS_SUCCESS);
  streamrig::Settle();
  EXPECT_TRUE(Running());
  EXPECT_EQ(Pending(kBulkEndpoint), 1u) << "the bulk pipe was found again";
}

}  // namespace
