/*
 * Checks that a service group passes port notifications on to its member sinks, that a delayed
 * request waits for the kernel clock, and that forwarded DRM content is recorded. Counters in the
 * sink, the port and the group are compared after each step.
 */
#include <gtest/gtest.h>

#include "portcls/wavecyclic.h"

namespace {

class CountingSink : public IServiceSink, public CUnknown {
 public:
  DECLARE_STD_UNKNOWN()
  CountingSink() : CUnknown(nullptr) {}
  void RequestService() override { ++calls; }
  int calls = 0;
};

TEST(ServiceGroup, PortNotifyServicesEveryMemberAndIsCounted) {
  PSERVICEGROUP group = nullptr;
  ASSERT_EQ(PcNewServiceGroup(&group, nullptr), STATUS_SUCCESS);
  auto* sink = new (NonPagedPool, MakeTag("Test")) CountingSink();
  // A CUnknown object starts with no references, so this one belongs to the test; it keeps
  // sink->calls readable until the last Release.
  sink->AddRef();
  EXPECT_EQ(group->AddMember(sink), STATUS_SUCCESS);
  auto* port = new (NonPagedPool, MakeTag("Test")) kportcls::RecordingWaveCyclicPort();
  port->AddRef();
  port->Notify(group);
  port->Notify(group);
  EXPECT_EQ(port->Notifications(), 2u);
  EXPECT_EQ(kportcls::ServiceRequests(group), 2u);
  EXPECT_EQ(sink->calls, 2);
  group->RemoveMember(sink);
  port->Notify(group);
  EXPECT_EQ(sink->calls, 2);
  port->Release();
  group->Release();
  sink->Release();
}

TEST(ServiceGroup, DelayedServiceRunsFromATimerOnTheKernelClock) {
  // In manual mode time moves through AdvanceMs, which makes the 4 ms and 5 ms checks exact.
  kclock::SetMode(kclock::Mode::Manual);
  PSERVICEGROUP group = nullptr;
  ASSERT_EQ(PcNewServiceGroup(&group, nullptr), STATUS_SUCCESS);
  // Negative means relative to now, in 100 ns units: -50,000 is 5 ms ahead.
  group->RequestDelayedService(static_cast<ULONGLONG>(-10'000 * 5));
  kclock::AdvanceMs(4);
  EXPECT_EQ(kportcls::ServiceRequests(group), 0u);
  kclock::AdvanceMs(1);
  EXPECT_EQ(kportcls::ServiceRequests(group), 1u);
  group->Release();
}

TEST(DrmForward, IsRecorded) {
  // The record outlives a single call, so it is emptied before entries are counted.
  kportcls::ClearForwarded();
  DRMFORWARD forward{0, reinterpret_cast<PVOID>(0x1234), nullptr, nullptr};
  EXPECT_EQ(PcForwardContentToDeviceObject(7, nullptr, &forward), STATUS_SUCCESS);
  ASSERT_EQ(kportcls::Forwarded().size(), 1u);
  EXPECT_EQ(kportcls::Forwarded()[0].contentId, 7u);
  EXPECT_EQ(kportcls::Forwarded()[0].forward.DeviceObject, reinterpret_cast<PVOID>(0x1234));
}

}  // namespace
