/*
 * Follows IRPs down to a driver and back up through completion routines, for requests that
 * complete at once, pend, are cancelled or find no handler. A test sets the answer fields and
 * calls IoCallDriver; Dispatch reaches the fixture through the device extension and acts on them,
 * and OnComplete records each call in the shared log. IRPs from IoAllocateIrp have to be kept by a
 * routine returning STATUS_MORE_PROCESSING_REQUIRED and then freed by the test. Those from
 * IoBuildDeviceIoControlRequest complete to the top, where they signal an event and fill a status
 * block.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/kernel.h"

namespace {

// A two-device stack: the lower driver answers internal device-control requests as each test asks;
// the upper side allocates IRPs and sets completion routines.
class IrpStack : public testing::Test {
 protected:
  // Pend leaves the IRP in held for the test to complete; PendCancellable also installs OnCancel,
  // which completes it.
  enum class Answer { CompleteNow, Pend, PendCancellable };

  void SetUp() override {
    driver = kdevice::CreateDriverObject(u"\\Driver\\Lower");
    driver->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = Dispatch;
    // The extension has room for one pointer, the way back to the fixture for the static dispatch
    // and cancel routines.
    ASSERT_EQ(IoCreateDevice(driver, sizeof(IrpStack*), nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &lower),
              STATUS_SUCCESS);
    *static_cast<IrpStack**>(lower->DeviceExtension) = this;
    lower->StackSize = 1;
  }

  void TearDown() override {
    IoDeleteDevice(lower);
    kdevice::DeleteDriverObject(driver);
  }

  static NTSTATUS Dispatch(PDEVICE_OBJECT device, PIRP irp) {
    IrpStack* self = *static_cast<IrpStack**>(device->DeviceExtension);
    self->seenCode = IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.IoControlCode;
    self->seenArgument = IoGetCurrentIrpStackLocation(irp)->Parameters.Others.Argument1;
    if (self->answer == Answer::CompleteNow) {
      irp->IoStatus.Status = self->completeWith;
      IoCompleteRequest(irp, IO_NO_INCREMENT);
      // Returned from the fixture and not from the IRP, which may already be freed once it has
      // been completed.
      return self->completeWith;
    }
    // Has to go with returning STATUS_PENDING; it is also what completion routines later see as
    // PendingReturned.
    IoMarkIrpPending(irp);
    self->held = irp;
    if (self->answer == Answer::PendCancellable) IoSetCancelRoutine(irp, OnCancel);
    return STATUS_PENDING;
  }

  static void OnCancel(PDEVICE_OBJECT device, PIRP irp) {
    // A cancel routine is entered with the cancel spin lock held. It is released first, back to
    // the IRQL saved in the IRP, so that completion does not run under it.
    IoReleaseCancelSpinLock(irp->CancelIrql);
    IrpStack* self = *static_cast<IrpStack**>(device->DeviceExtension);
    self->held = nullptr;
    irp->IoStatus.Status = STATUS_CANCELLED;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
  }

  struct Completion {
    std::vector<std::string>* log;
    const char* name;
    // What OnComplete returns: STATUS_MORE_PROCESSING_REQUIRED stops completion and hands the IRP
    // to the test, while STATUS_SUCCESS lets it go on up.
    NTSTATUS result;
    BOOLEAN pendingSeen = FALSE;
    PDEVICE_OBJECT deviceSeen = nullptr;
  };

  static NTSTATUS OnComplete(PDEVICE_OBJECT device, PIRP irp, PVOID context) {
    auto* c = static_cast<Completion*>(context);
    c->log->push_back(c->name);
    c->pendingSeen = irp->PendingReturned;
    c->deviceSeen = device;
    return c->result;
  }

  // An IRP with one location of our own above the lower driver's.
  PIRP NewIrp(ULONG code = 0x220003) {
    PIRP irp = IoAllocateIrp(static_cast<CHAR>(lower->StackSize + 1), FALSE);
    // With a StackSize of 1 the IRP has two locations. This step takes the upper one, so the next
    // location, filled in below, is the lower driver's.
    IoSetNextIrpStackLocation(irp);  // our own location
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = code;
    next->Parameters.Others.Argument1 = this;
    return irp;
  }

  PDRIVER_OBJECT driver = nullptr;
  PDEVICE_OBJECT lower = nullptr;
  Answer answer = Answer::CompleteNow;
  NTSTATUS completeWith = STATUS_SUCCESS;
  PIRP held = nullptr;
  ULONG seenCode = 0;
  PVOID seenArgument = nullptr;
  std::vector<std::string> log;
};

TEST_F(IrpStack, MoreProcessingRequiredGivesTheIrpBackForReuse) {
  Completion mine{&log, "mine", STATUS_MORE_PROCESSING_REQUIRED};
  PIRP irp = NewIrp();
  for (int round = 0; round < 3; ++round) {
    IoSetCompletionRoutine(irp, OnComplete, &mine, TRUE, TRUE, TRUE);
    EXPECT_EQ(IoCallDriver(lower, irp), STATUS_SUCCESS);
    EXPECT_EQ(seenCode, 0x220003u);
    EXPECT_EQ(seenArgument, this) << "Argument1 and the control code live in separate slots";
    IoReuseIrp(irp, STATUS_NOT_SUPPORTED);
    EXPECT_EQ(irp->IoStatus.Status, STATUS_NOT_SUPPORTED);
    // Reuse puts the IRP back to its freshly allocated state, so the location steps from NewIrp
    // are repeated before the next round.
    IoSetNextIrpStackLocation(irp);
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = 0x220003;
    next->Parameters.Others.Argument1 = this;
  }
  EXPECT_EQ(log.size(), 3u);
  IoFreeIrp(irp);
}

TEST_F(IrpStack, RoutinesRunOnlyForTheOutcomesTheyAskFor) {
  struct Case {
    NTSTATUS status;
    BOOLEAN onSuccess, onError;
    bool invoked;
  };
  // Pairs each outcome with the flag that asks for it and with the one that does not. The cancel
  // flag is FALSE throughout, so it cannot cause a call.
  const Case cases[] = {
      {STATUS_SUCCESS, TRUE, FALSE, true},
      {STATUS_SUCCESS, FALSE, TRUE, false},
      {STATUS_UNSUCCESSFUL, FALSE, TRUE, true},
      {STATUS_UNSUCCESSFUL, TRUE, FALSE, false},
  };
  for (const Case& c : cases) {
    log.clear();
    completeWith = c.status;
    KEVENT event;
    IO_STATUS_BLOCK iosb{};
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    // A built IRP may complete to the top, so a routine that is skipped is harmless.
    PIRP irp = IoBuildDeviceIoControlRequest(0x220013, lower, nullptr, 0, nullptr, 0, TRUE, &event, &iosb);
    // STATUS_SUCCESS lets completion carry on, which also frees the built IRP, so the test must
    // not free it.
    Completion routine{&log, "routine", STATUS_SUCCESS};
    IoSetCompletionRoutine(irp, OnComplete, &routine, c.onSuccess, c.onError, FALSE);
    EXPECT_EQ(IoCallDriver(lower, irp), c.status);
    EXPECT_EQ(!log.empty(), c.invoked) << std::hex << c.status;
    // The event and status block are filled in whether or not the routine ran.
    EXPECT_EQ(KeReadStateEvent(&event), 1);
    EXPECT_EQ(iosb.Status, c.status);
  }
}

TEST_F(IrpStack, PendingLowerDriverCompletesLaterAndTheRoutineSeesPendingReturned) {
  answer = Answer::Pend;
  Completion mine{&log, "mine", STATUS_MORE_PROCESSING_REQUIRED};
  PIRP irp = NewIrp();
  IoSetCompletionRoutine(irp, OnComplete, &mine, TRUE, TRUE, TRUE);
  EXPECT_EQ(IoCallDriver(lower, irp), STATUS_PENDING);
  EXPECT_TRUE(log.empty());
  ASSERT_EQ(held, irp);
  KIRQL old;
  // Completes at DISPATCH_LEVEL, as a driver finishing a request from a DPC would.
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  held->IoStatus.Status = STATUS_SUCCESS;
  IoCompleteRequest(held, IO_NO_INCREMENT);
  KeLowerIrql(old);
  EXPECT_EQ(log, std::vector<std::string>{"mine"});
  EXPECT_TRUE(mine.pendingSeen);
  EXPECT_EQ(mine.deviceSeen, nullptr) << "our own location names no device";
  IoFreeIrp(irp);
}

TEST_F(IrpStack, CancelCallsTheCancelRoutineOnceAndTheIrpCompletesCancelled) {
  answer = Answer::PendCancellable;
  Completion mine{&log, "mine", STATUS_MORE_PROCESSING_REQUIRED};
  PIRP irp = NewIrp();
  // Only the cancel flag is set, so the call can come from nothing but the cancellation.
  IoSetCompletionRoutine(irp, OnComplete, &mine, FALSE, FALSE, TRUE);
  EXPECT_EQ(IoCallDriver(lower, irp), STATUS_PENDING);
  EXPECT_TRUE(IoCancelIrp(irp));
  // OnCancel clears held, so it has already run by the time IoCancelIrp returns.
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(irp->IoStatus.Status, STATUS_CANCELLED);
  EXPECT_EQ(log.size(), 1u) << "invoked on cancel although it is an error completion";
  // The first cancel used up the routine. The IRP is still valid here because the completion
  // routine kept it.
  EXPECT_FALSE(IoCancelIrp(irp)) << "no cancel routine any more";
  IoFreeIrp(irp);
}

TEST_F(IrpStack, MissingDispatchRoutineCompletesWithInvalidDeviceRequest) {
  KEVENT event;
  IO_STATUS_BLOCK iosb{};
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  // FALSE builds an ordinary device-control request, while SetUp filled in only the internal
  // device-control entry, so Dispatch is not reached.
  PIRP irp = IoBuildDeviceIoControlRequest(0x1234, lower, nullptr, 0, nullptr, 0, FALSE, &event, &iosb);
  EXPECT_EQ(IoCallDriver(lower, irp), STATUS_INVALID_DEVICE_REQUEST);
  EXPECT_EQ(iosb.Status, STATUS_INVALID_DEVICE_REQUEST);
}

using IrpStackDeathTest = IrpStack;

// No completion routine is set, so nothing takes the IRP back before completion runs past its top
// location.
TEST_F(IrpStackDeathTest, DriverAllocatedIrpCompletingPastTheTopStops) {
  EXPECT_DEATH(
      {
        PIRP irp = NewIrp();
        IoCallDriver(lower, irp);
      },
      "STATUS_MORE_PROCESSING_REQUIRED");
}

TEST_F(IrpStackDeathTest, CallingDownWithoutAStackLocationStops) {
  EXPECT_DEATH(
      {
        PIRP irp = IoAllocateIrp(1, FALSE);
        IoSetNextIrpStackLocation(irp);  // the only location is used up by us
        IoCallDriver(lower, irp);
      },
      "no more IRP stack locations");
}

}  // namespace
