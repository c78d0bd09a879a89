// The adapter's USB requests: synchronous URBs once the device is gone or when the device does not
// answer, the frame number, port status with its retry, reset and cycle, and power changes with the
// timer resolution they hold.

#include "AdapterTestSupport.h"
#include "portcls/client.h"
#include "usb/usbaudio.h"
#include "usb/usbdlib.h"

namespace {

using adaptertest::Model;
using adaptertest::RigFor;
using adaptertest::WhileClockRuns;

// kclock::Now() counts in units of 100 ns, so 10000 of them make one millisecond: a difference of
// 5000000 reads as 500.
constexpr LONGLONG kHundredNsPerMs = 10000;
// The held-request filter and the read that should meet it must both use this index, or the read
// would pass the filter by.
constexpr UCHAR kUnusedString = 0x60;

// Every test gets its own started rig. The adapter pointer is borrowed from the rig and is valid
// only until the rig is reset or the device removed.
class AdapterUsb : public testing::Test {
 protected:
  void SetUp() override {
    kclock::SetMode(kclock::Mode::Manual);
    rig = RigFor(Model("stereo"));
    ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
    adapter = rig->Adapter();
  }
  void TearDown() override { rig.reset(); }

  // The URB and its buffer live on this stack frame, which works only because SubmitUrbSync does
  // not return before the request is finished or cancelled.
  NTSTATUS ReadString(UCHAR index) {
    UCHAR buffer[64] = {};
    URB urb{};
    UsbBuildGetDescriptorRequest(&urb, sizeof(URB_CONTROL_DESCRIPTOR_REQUEST), USB_STRING_DESCRIPTOR_TYPE, index,
                                 0x0409, buffer, nullptr, sizeof buffer, nullptr);
    return adapter->SubmitUrbSync(&urb);
  }

  // SET_CUR requests the device sent (settings re-applied on a return to D0 send them).
  size_t SetRequests() {
    size_t count = 0;
    // The log reaches back to the start of the rig, so a test takes a count first and compares it
    // with a later one.
    for (const auto& r : rig->headset->ControlRequests())
      if (!r.in && r.request == AUDIO_REQUEST_SET_CUR) ++count;
    return count;
  }

  std::unique_ptr<CAdapterRig> rig;
  CAdapterCommon* adapter = nullptr;
};

TEST_F(AdapterUsb, SynchronousUrbsAfterTheDeviceIsGoneReachNothing) {
  rig->headset->Unplug();
  // The first read finds out that the device is gone and marks it absent. The second then fails
  // with a different status, and the unchanged request count shows that it was never sent.
  EXPECT_EQ(ReadString(0x50), STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_FALSE(adapter->DevicePresent());
  const size_t sent = rig->headset->DescriptorRequests().size();
  EXPECT_EQ(ReadString(0x50), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(rig->headset->DescriptorRequests().size(), sent);
  EXPECT_TRUE(adapter->CheckPortStatus()) << "a device known gone is gone without asking";
}

TEST_F(AdapterUsb, AHeldUrbIsCancelledAfter500Milliseconds) {
  // The third value is the setup packet's wValue, with the type in the high byte and the index in
  // the low one: 3 << 8 | 0x60 gives 0x0360.
  rig->headset->HoldRequests({URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE, USB_REQUEST_GET_DESCRIPTOR,
                              static_cast<ULONG>(USB_STRING_DESCRIPTOR_TYPE << 8 | kUnusedString)},
                             1);
  const LONGLONG before = kclock::Now();
  // The clock is manual, so the timeout expires only while WhileClockRuns advances it; a plain
  // call would wait for ever.
  EXPECT_EQ(WhileClockRuns([&] { return ReadString(kUnusedString); }), STATUS_CANCELLED);
  EXPECT_EQ((kclock::Now() - before) / kHundredNsPerMs, static_cast<LONGLONG>(CAdapterCommon::kSyncTimeoutMs));
  EXPECT_EQ(rig->headset->HeldRequests(), 0u);
  EXPECT_TRUE(adapter->DevicePresent());
}

TEST_F(AdapterUsb, CurrentFrameComesFromTheBusAndTheStatusIsAlwaysInvalid) {
  ULONG frame = 0;
  // The frame is filled in although the call reports an error, so a caller has to use the value
  // and ignore the status.
  EXPECT_EQ(adapter->QueryCurrentFrame(&frame), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(frame, rig->headset->CurrentFrame());
}

TEST_F(AdapterUsb, PortStatusFailingTwiceCyclesThePortOnce) {
  // Two failures use up the first query and its retry, which leaves the port cycle as the last
  // resort. A true result means the device is gone.
  rig->headset->FailPortStatus(2, STATUS_NO_SUCH_DEVICE);
  EXPECT_TRUE(WhileClockRuns([&] { return adapter->CheckPortStatus(); }));
  EXPECT_EQ(rig->headset->PortCycles(), 1u);
  EXPECT_FALSE(adapter->DevicePresent());
  EXPECT_TRUE(adapter->CyclePort());
  EXPECT_EQ(rig->headset->PortCycles(), 1u) << "a second cycle sends nothing";
}

TEST_F(AdapterUsb, PortStatusRecoveringResetsThePortAndTakesTheDeviceThroughD3) {
  // Only the first query fails. The retry succeeds, and the port is then reset instead of cycled.
  rig->headset->FailPortStatus(1, STATUS_NO_SUCH_DEVICE);
  const size_t setsBefore = SetRequests();
  EXPECT_FALSE(WhileClockRuns([&] { return adapter->CheckPortStatus(); }));
  EXPECT_EQ(rig->headset->PortResets(), 1u);
  EXPECT_EQ(rig->headset->PortCycles(), 0u);
  EXPECT_TRUE(adapter->DevicePresent());
  EXPECT_GT(SetRequests(), setsBefore) << "back in D0 the device re-applied its settings";
  EXPECT_EQ(AudioHal::FromInterface(adapter->DeviceHal())->GetPowerState(), PowerDeviceD0);
}

TEST_F(AdapterUsb, PortFoundDisconnectedMarksTheDeviceAbsent) {
  // With this status one failure is enough: the device counts as gone with no port cycle, and the
  // call returns without the clock being moved.
  rig->headset->FailPortStatus(1, STATUS_UNSUCCESSFUL);
  EXPECT_TRUE(adapter->CheckPortStatus());
  EXPECT_EQ(rig->headset->PortCycles(), 0u);
}

// The balance runs 1, 0 in D2, still 0 in D3, 1 again in D0, then 0 in D3 and after the removal.
// Each release must match one request, so neither a deeper sleep state nor a removal may release
// again.
TEST_F(AdapterUsb, PowerDownTellsTheDeviceAndTheTimerResolutionBalances) {
  EXPECT_EQ(kpower::TimerResolutionBalance(), 1) << "held from creation";
  kportcls::SetDevicePower(rig->Fdo(), PowerDeviceD2);
  EXPECT_EQ(AudioHal::FromInterface(adapter->DeviceHal())->GetPowerState(), PowerDeviceD2);
  EXPECT_EQ(kpower::TimerResolutionBalance(), 0);
  kportcls::SetDevicePower(rig->Fdo(), PowerDeviceD3);
  EXPECT_EQ(kpower::TimerResolutionBalance(), 0) << "given back once";
  kportcls::SetDevicePower(rig->Fdo(), PowerDeviceD0);
  EXPECT_EQ(AudioHal::FromInterface(adapter->DeviceHal())->GetPowerState(), PowerDeviceD0);
  EXPECT_EQ(kpower::TimerResolutionBalance(), 1);
  kportcls::SetDevicePower(rig->Fdo(), PowerDeviceD3);
  rig->Remove();
  EXPECT_EQ(kpower::TimerResolutionBalance(), 0) << "a removal in D3 does not give it back twice";
}

// The adapter records D3 for itself while the device object stays in D0, because there is no
// device left to tell.
TEST_F(AdapterUsb, PowerDownOfADeviceOffItsPortLeavesTheDeviceAlone) {
  rig->headset->Unplug();
  kportcls::SetDevicePower(rig->Fdo(), PowerDeviceD3);
  EXPECT_EQ(AudioHal::FromInterface(adapter->DeviceHal())->GetPowerState(), PowerDeviceD0);
  EXPECT_EQ(adapter->GetPowerState(), PowerDeviceD3);
}

}  // namespace
