// Selective suspend in manual time: the five-second poll, the idle request, the hub's callback that
// sends the device to D2, cancellation that brings it back to D0, and the adapter's end with the
// machinery in flight (the leak check catches a DPC, work item, IRP or thread left behind).

#include <atomic>
#include <chrono>
#include <thread>

#include "AdapterTestSupport.h"

namespace {

using adaptertest::Model;
using adaptertest::RigFor;
using adaptertest::Settle;
using adaptertest::WhileClockRuns;

constexpr LONGLONG kIdlePeriodMs = 5000;
constexpr auto kPatience = std::chrono::seconds(30);  // a bound for a loaded machine, not a timing

class SelectiveSuspend : public testing::Test {
 protected:
  void SetUp() override {
    kclock::SetMode(kclock::Mode::Manual);
    rig = RigFor(Model("stereo"));
    EnableSuspend(true);
  }
  void TearDown() override {
    rig.reset();
    kpower::WaitIdle();
  }

  void EnableSuspend(bool enabled) {
    const ULONG value = enabled ? 1 : 0;
    const auto* bytes = reinterpret_cast<const UCHAR*>(&value);
    kregistry::CreateKeyPath(rig->HardwareKeyPath() + u"\\Device Parameters");
    kregistry::SetValue(rig->HardwareKeyPath() + u"\\Device Parameters", u"SelectiveSuspendEnabled", REG_DWORD,
                        {bytes, bytes + sizeof value});
  }

  void Start() {
    ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
    adapter = rig->Adapter();
  }

  // Moves the clock and lets the work items and power requests it caused finish.
  void Run(LONGLONG ms) {
    for (LONGLONG i = 0; i < ms; ++i) {
      kclock::AdvanceMs(1);
      kwork::WaitIdle();
      kpower::WaitIdle();
    }
  }

  DEVICE_POWER_STATE DevicePower() const { return AudioHal::FromInterface(adapter->DeviceHal())->GetPowerState(); }

  std::vector<DEVICE_POWER_STATE> PowerRequests() const {
    std::vector<DEVICE_POWER_STATE> states;
    for (const kpower::Request& r : kpower::Requests()) states.push_back(r.state);
    return states;
  }

  std::unique_ptr<CAdapterRig> rig;
  CAdapterCommon* adapter = nullptr;
};

TEST_F(SelectiveSuspend, IdleRequestAfterFiveSecondsThenCallbackToD2AndCancelBackToD0) {
  Start();
  ASSERT_TRUE(adapter->SelectiveSuspendEnabled());
  rig->headset->KeepBusBusy(true);
  Run(kIdlePeriodMs - 1);
  EXPECT_EQ(rig->headset->IdleRequests(), 0u);
  Run(1);
  EXPECT_EQ(rig->headset->IdleRequests(), 1u);
  EXPECT_TRUE(rig->headset->IdleRequestHeld());
  EXPECT_EQ(rig->headset->IdleCallbacks(), 0u) << "held until the bus is idle";

  rig->headset->KeepBusBusy(false);
  Run(1);
  EXPECT_EQ(rig->headset->IdleCallbacks(), 1u);
  EXPECT_EQ(PowerRequests(), std::vector<DEVICE_POWER_STATE>{PowerDeviceD2});
  EXPECT_EQ(adapter->GetPowerState(), PowerDeviceD2);
  EXPECT_EQ(DevicePower(), PowerDeviceD2);
  Run(3 * kIdlePeriodMs);
  EXPECT_EQ(rig->headset->IdleRequests(), 1u) << "no new request while one is out";

  // What a create request does first: the request is cancelled and the device comes back.
  EXPECT_EQ(WhileClockRuns([&] { return adapter->CancelIdleRequest(); }), STATUS_SUCCESS);
  kpower::WaitIdle();
  EXPECT_FALSE(rig->headset->IdleRequestHeld());
  EXPECT_EQ(PowerRequests(), (std::vector<DEVICE_POWER_STATE>{PowerDeviceD2, PowerDeviceD0}));
  EXPECT_EQ(adapter->GetPowerState(), PowerDeviceD0);
  EXPECT_EQ(DevicePower(), PowerDeviceD0);

  // The completion set the poll again: five seconds later the next request goes out.
  rig->headset->KeepBusBusy(true);
  Run(kIdlePeriodMs);
  EXPECT_EQ(rig->headset->IdleRequests(), 2u);
}

TEST_F(SelectiveSuspend, RunningStreamsKeepTheDeviceAwake) {
  Start();
  adapter->AddActiveStream();
  Run(3 * kIdlePeriodMs);
  EXPECT_EQ(rig->headset->IdleRequests(), 0u);
  adapter->ReleaseActiveStream();
  rig->headset->KeepBusBusy(true);
  Run(kIdlePeriodMs);
  EXPECT_EQ(rig->headset->IdleRequests(), 1u);
}

TEST_F(SelectiveSuspend, DisabledOrMissingSettingStartsNoPoll) {
  EnableSuspend(false);
  Start();
  EXPECT_FALSE(adapter->SelectiveSuspendEnabled());
  Run(2 * kIdlePeriodMs);
  EXPECT_EQ(rig->headset->IdleRequests(), 0u);
}

TEST_F(SelectiveSuspend, AHubWithoutIdleSupportLeavesTheDeviceInD0) {
  rig->headset->SetIdleMode(sim::Headset::IdleMode::kNotSupported);
  Start();
  Run(kIdlePeriodMs);
  EXPECT_EQ(rig->headset->IdleRequests(), 1u);
  EXPECT_TRUE(PowerRequests().empty());
  EXPECT_EQ(adapter->GetPowerState(), PowerDeviceD0);
  Run(kIdlePeriodMs);
  EXPECT_EQ(rig->headset->IdleRequests(), 2u) << "asked again at the next poll";
}

TEST_F(SelectiveSuspend, AFailedPowerRequestLeavesTheDeviceWhereItWas) {
  Start();
  kpower::FailRequests(STATUS_INSUFFICIENT_RESOURCES);
  Run(kIdlePeriodMs + 1);
  EXPECT_EQ(rig->headset->IdleCallbacks(), 1u);
  EXPECT_EQ(adapter->GetPowerState(), PowerDeviceD0);
  EXPECT_EQ(WhileClockRuns([&] { return adapter->CancelIdleRequest(); }), STATUS_SUCCESS);
  EXPECT_FALSE(rig->headset->IdleRequestHeld());
}

// Removal at each stage of the machinery; the leak check at the test's end does the rest.
TEST_F(SelectiveSuspend, RemovalWithTheTimerDue) {
  Start();
  Run(kIdlePeriodMs - 1);
  rig->Remove();
  Run(kIdlePeriodMs);
  EXPECT_EQ(rig->headset->IdleRequests(), 0u);
}

TEST_F(SelectiveSuspend, RemovalWithTheWorkItemQueued) {
  Start();
  rig->headset->KeepBusBusy(true);
  kclock::AdvanceMs(kIdlePeriodMs);  // the poll queues its work item; nothing waits for it
  rig->Remove();
  EXPECT_FALSE(rig->headset->IdleRequestHeld());
}

TEST_F(SelectiveSuspend, RemovalWithTheRequestHeld) {
  Start();
  rig->headset->KeepBusBusy(true);
  Run(kIdlePeriodMs);
  ASSERT_TRUE(rig->headset->IdleRequestHeld());
  rig->Remove();
  EXPECT_FALSE(rig->headset->IdleRequestHeld());
  EXPECT_EQ(kpower::TimerResolutionBalance(), 0);
}

// True once IoCancelIrp has marked the request (read as IoCancelIrp writes it, under the cancel lock).
bool CancelLanded(PIRP irp) {
  KIRQL irql;
  IoAcquireCancelSpinLock(&irql);
  const bool cancelled = irp->Cancel;
  IoReleaseCancelSpinLock(irql);
  return cancelled;
}

// The removal's cancel lands exactly where the headset's hook holds the request: before the hub has
// seen it, once the hub has taken it but before it could be cancelled, and while the hub's callback is
// about to run. The removal must end without time passing, the request completed.
TEST_F(SelectiveSuspend, RemovalAtEachPointOfTheHandOverEndsAtOnce) {
  using Stage = sim::Headset::IdleStage;
  const struct {
    const char* name;
    Stage stage;
  } cases[] = {{"before the hub sees it", Stage::kArriving},
               {"taken, not yet cancellable", Stage::kTaken},
               {"callback about to run", Stage::kCallback}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig = RigFor(Model("stereo"));
    EnableSuspend(true);
    std::atomic<PIRP> held{nullptr};
    std::atomic<bool> neverCancelled{false};
    rig->headset->SetIdleHook(c.stage, [&held, &neverCancelled](PIRP irp) {
      held = irp;
      // Bounded, so that a removal that never cancels fails the test instead of hanging it: the hook
      // then lets the request go on, and the removal's wait for it is ended below.
      const auto end = std::chrono::steady_clock::now() + kPatience;
      while (!CancelLanded(irp)) {
        if (std::chrono::steady_clock::now() > end) {
          neverCancelled = true;
          return;
        }
        std::this_thread::yield();
      }
    });
    Start();
    rig->headset->KeepBusBusy(c.stage != Stage::kCallback);
    Settle();                          // what the start left running holds the device awake
    kclock::AdvanceMs(kIdlePeriodMs);  // the poll's work item sends the request
    if (c.stage == Stage::kCallback) {
      kwork::WaitIdle();
      kclock::AdvanceMs(1);  // the bus is idle: the hub queues the callback
    }
    while (held == nullptr && !kthread::Settled()) std::this_thread::yield();
    ASSERT_NE(held, nullptr) << "the request never reached the hook";

    // The removal runs on a thread of its own. Should it stop with nothing left to run, the hub is
    // made to give the request back (a second cancel) and time moves, so the test fails, not hangs.
    bool stuck = false;
    std::atomic<bool> removed{false};  // set before the removal's thread ends
    ktest::CallWhileTicking(
        [&] {
          rig->Remove();
          removed = true;
          return 0;
        },
        [&] {
          if (kthread::Settled() && !removed) {
            const bool first = !stuck;
            stuck = true;
            if (first && rig->headset->IdleRequestHeld()) IoCancelIrp(held);
            else if (kthread::WaitingForTime()) kclock::AdvanceMs(1);
          }
          std::this_thread::yield();
        });
    EXPECT_FALSE(neverCancelled) << "the removal never cancelled the request the hook held";
    EXPECT_FALSE(stuck) << "the removal waited for an idle request the hub kept";
    kpower::WaitIdle();
    EXPECT_FALSE(rig->headset->IdleRequestHeld());
    rig.reset();
    kpower::WaitIdle();
  }
}

TEST_F(SelectiveSuspend, RemovalInD2) {
  Start();
  Run(kIdlePeriodMs + 1);
  ASSERT_EQ(adapter->GetPowerState(), PowerDeviceD2);
  rig->Remove();
  kpower::WaitIdle();
  EXPECT_FALSE(rig->headset->IdleRequestHeld());
}

}  // namespace
