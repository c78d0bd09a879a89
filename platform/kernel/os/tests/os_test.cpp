// The PnP, power and I/O managers against a small function driver of the test's own that records
// what reaches it.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kos/BusDevice.h"
#include "kos/IoManager.h"

namespace {

constexpr GUID kInterface = {0x74B11BD5, 0x264A, 0x451E, {0xAA, 0x19, 0xAE, 0x71, 0x8F, 0xF9, 0x67, 0xCB}};
constexpr ULONG kDevice = 0x1D;
// The first five codes differ in function number and in how the driver treats them;
// FILE_ANY_ACCESS keeps the handle's rights out of the picture.
constexpr ULONG kEcho = CTL_CODE(kDevice, 0x800, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr ULONG kHold = CTL_CODE(kDevice, 0x801, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr ULONG kNeither = CTL_CODE(kDevice, 0x802, METHOD_NEITHER, FILE_ANY_ACCESS);
constexpr ULONG kDirect = CTL_CODE(kDevice, 0x803, METHOD_OUT_DIRECT, FILE_ANY_ACCESS);
constexpr ULONG kForget = CTL_CODE(kDevice, 0x804, METHOD_BUFFERED, FILE_ANY_ACCESS);
// The same tag as the I/O manager's system buffers, so the pool's live bytes under it can be
// measured from here.
constexpr ULONG kBufferTag = MakeTag("IoSB");

struct Extension {
  PDEVICE_OBJECT lower;
  UNICODE_STRING link;
};

// What the test driver saw and how it behaves.
struct Driver {
  std::vector<std::string> events;
  std::u16string registryPath;
  // The failure to report from AddDevice after it has attached its device, so that the undo path
  // has real work to do.
  NTSTATUS addStatus = STATUS_SUCCESS;
  // With this or the next flag set the driver breaks a PnP rule on purpose, and the manager is
  // expected to stop.
  bool leaveAttachedOnFailure = false;
  bool keepDeviceAtRemoval = false;
  NTSTATUS startStatus = STATUS_SUCCESS;
  bool completeHeldAtCleanup = true;
  // The one kHold request waiting for a cancel or for CompleteHeld.
  PIRP held = nullptr;
  // The last device-control request as the driver saw it.
  ULONG inLength = 0, outLength = 0;
  long long systemBufferBytes = 0;
  std::vector<UCHAR> systemBuffer;
  PVOID type3 = nullptr, userBuffer = nullptr;
  // What kEcho completes with. Information may exceed the output length, to show that the manager
  // limits the copy.
  ULONG_PTR replyInformation = 0;
  NTSTATUS replyStatus = STATUS_SUCCESS;
};
// Shared by the dispatch routines, which get no pointer to the fixture; SetUp resets it.
Driver g;

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }
// Names the process a callback runs in, which is how the tests tell system-process requests from
// those made in the caller's context.
std::string Where() { return PsGetCurrentProcess() == PsInitialSystemProcess() ? "system" : kprocess::Name(PsGetCurrentProcess()); }
Extension* Ext(PDEVICE_OBJECT device) { return static_cast<Extension*>(device->DeviceExtension); }

NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information = 0) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  // Returns the parameter and not irp->IoStatus, since the IRP may be freed once it has been
  // completed. The manager also checks that the returned status equals the completed one.
  return status;
}

NTSTATUS PassDown(PDEVICE_OBJECT device, PIRP irp) {
  // Gives the lower driver this same stack location, so this driver sets no completion routine and
  // must not touch the IRP afterwards.
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(Ext(device)->lower, irp);
}

NTSTATUS LowerDone(PDEVICE_OBJECT, PIRP, PVOID context) {
  KeSetEvent(static_cast<KEVENT*>(context), 0, FALSE);
  // Stops completion at this driver, so DispatchPnp can go on using the IRP after the lower driver
  // is done with it.
  return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
  g.events.push_back("add in " + Where());
  PDEVICE_OBJECT fdo = nullptr;
  NTSTATUS status = IoCreateDevice(driver, sizeof(Extension), nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &fdo);
  if (!NT_SUCCESS(status)) return status;
  Ext(fdo)->lower = IoAttachDeviceToDeviceStack(fdo, pdo);
  status = IoRegisterDeviceInterface(pdo, &kInterface, nullptr, &Ext(fdo)->link);
  // The wanted failure is applied after the device is attached and its interface registered. A
  // tidy driver then undoes both; leaveAttachedOnFailure skips that and leaves the stack for the
  // manager to notice.
  if (NT_SUCCESS(status)) status = g.addStatus;
  if (!NT_SUCCESS(status) && !g.leaveAttachedOnFailure) {
    RtlFreeUnicodeString(&Ext(fdo)->link);
    IoDetachDevice(Ext(fdo)->lower);
    IoDeleteDevice(fdo);
  }
  return status;
}

NTSTATUS DispatchPnp(PDEVICE_OBJECT device, PIRP irp) {
  const UCHAR minor = IoGetCurrentIrpStackLocation(irp)->MinorFunction;
  g.events.push_back("pnp " + std::to_string(minor) + " in " + Where());
  if (minor == IRP_MN_START_DEVICE) {
    // A start is handled on the way back up: the lower driver goes first, the event waits for it,
    // and only then does this driver start and complete the IRP itself.
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IoCopyCurrentIrpStackLocationToNext(irp);
    IoSetCompletionRoutine(irp, LowerDone, &done, TRUE, TRUE, TRUE);
    IoCallDriver(Ext(device)->lower, irp);
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    NTSTATUS status = irp->IoStatus.Status;
    if (NT_SUCCESS(status)) status = g.startStatus;
    // The link becomes visible only after a successful start, so a failed start leaves nothing to
    // enumerate.
    if (NT_SUCCESS(status)) IoSetDeviceInterfaceState(&Ext(device)->link, TRUE);
    return Complete(irp, status);
  }
  irp->IoStatus.Status = STATUS_SUCCESS;
  // Switches the link off at once, so new opens by link fail while old files are still being
  // closed.
  if (minor == IRP_MN_SURPRISE_REMOVAL) IoSetDeviceInterfaceState(&Ext(device)->link, FALSE);
  if (minor != IRP_MN_REMOVE_DEVICE || g.keepDeviceAtRemoval) return PassDown(device, irp);
  // Read before the device is deleted, because the extension that holds it goes with the device.
  PDEVICE_OBJECT lower = Ext(device)->lower;
  RtlFreeUnicodeString(&Ext(device)->link);
  // The removal goes down while still attached; detaching and deleting come afterwards.
  // keepDeviceAtRemoval returns above and skips both.
  const NTSTATUS status = PassDown(device, irp);
  IoDetachDevice(lower);
  IoDeleteDevice(device);
  return status;
}

NTSTATUS DispatchPower(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  // DEVICE_POWER_STATE counts from PowerDeviceUnspecified = 0, so D0 is 1 and D3 is 4; subtracting
  // 1 gives the usual number in the text.
  g.events.push_back("power " + std::to_string(stack->MinorFunction) + " D" +
                     std::to_string(stack->Parameters.Power.State.DeviceState - 1));
  return Complete(irp, STATUS_SUCCESS);
}

NTSTATUS DispatchCreate(PDEVICE_OBJECT, PIRP irp) {
  const UNICODE_STRING& name = IoGetCurrentIrpStackLocation(irp)->FileObject->FileName;
  // Built from Length, which counts bytes: "\\x" has Length 4, hence two characters.
  const std::u16string text(name.Buffer, name.Length / sizeof(WCHAR));
  g.events.push_back("create '" + Narrow(text) + "' in " + Where());
  return Complete(irp, text == u"\\refuse" ? STATUS_ACCESS_DENIED : STATUS_SUCCESS);
}

void CancelHeld(PDEVICE_OBJECT, PIRP irp) {
  // A cancel routine is entered with the cancel spin lock held and has to release it before
  // completing the IRP.
  IoReleaseCancelSpinLock(irp->CancelIrql);
  g.held = nullptr;
  Complete(irp, STATUS_CANCELLED);
}

void CompleteHeld(NTSTATUS status) {
  PIRP irp = g.held;
  // Whoever takes the cancel routine out owns the completion. A null result means a cancel got
  // there first and CancelHeld completes the request, so this function must leave it alone.
  if (irp == nullptr || IoSetCancelRoutine(irp, nullptr) == nullptr) return;
  g.held = nullptr;
  Complete(irp, status);
}

NTSTATUS DispatchCleanup(PDEVICE_OBJECT, PIRP irp) {
  g.events.push_back("cleanup in " + Where());
  // Normally the cleanup ends a held request, as a driver should when the last handle goes; tests
  // clear the flag to keep it pending.
  if (g.completeHeldAtCleanup) CompleteHeld(STATUS_CANCELLED);
  return Complete(irp, STATUS_SUCCESS);
}

NTSTATUS DispatchClose(PDEVICE_OBJECT, PIRP irp) {
  g.events.push_back("close");
  return Complete(irp, STATUS_SUCCESS);
}

NTSTATUS DispatchDeviceControl(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const auto& p = stack->Parameters.DeviceIoControl;
  g.inLength = p.InputBufferLength;
  g.outLength = p.OutputBufferLength;
  // Measured inside the dispatch, while the buffer is live, so it shows how much the manager
  // allocated for this request.
  g.systemBufferBytes = kpool::LiveBytes(kBufferTag);
  const auto* system = static_cast<UCHAR*>(irp->AssociatedIrp.SystemBuffer);
  const ULONG bytes = std::max(p.InputBufferLength, p.OutputBufferLength);
  // A null system buffer, as with METHOD_NEITHER, gives an empty range and so an empty vector.
  g.systemBuffer.assign(system, system + (system != nullptr ? bytes : 0));
  g.type3 = p.Type3InputBuffer;
  g.userBuffer = irp->UserBuffer;
  switch (p.IoControlCode) {
    case kHold:
      g.held = irp;
      // Marked pending before STATUS_PENDING is returned; the two must agree. The cancel routine
      // is what lets the manager's Cancel reach this request.
      IoMarkIrpPending(irp);
      IoSetCancelRoutine(irp, CancelHeld);
      return STATUS_PENDING;
    case kForget:
      return STATUS_SUCCESS;  // a driver fault: neither completed nor pending
    case kEcho:
      // Fills the whole buffer, input part included, with 0xA0, 0xA1 and so on, so a test can tell
      // copied bytes from its own 0x11 filler.
      for (ULONG i = 0; i < bytes; ++i) static_cast<UCHAR*>(irp->AssociatedIrp.SystemBuffer)[i] = 0xA0 + i;
      return Complete(irp, g.replyStatus, g.replyInformation);
    default:
      // Recorded so that the access test can see whether a request arrived.
      g.events.push_back("control " + std::to_string(p.IoControlCode));
      return Complete(irp, STATUS_SUCCESS);
  }
}

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
  g.registryPath.assign(registryPath->Buffer, registryPath->Length / sizeof(WCHAR));
  driver->DriverExtension->AddDevice = AddDevice;
  driver->MajorFunction[IRP_MJ_PNP] = DispatchPnp;
  driver->MajorFunction[IRP_MJ_POWER] = DispatchPower;
  driver->MajorFunction[IRP_MJ_CREATE] = DispatchCreate;
  driver->MajorFunction[IRP_MJ_CLEANUP] = DispatchCleanup;
  driver->MajorFunction[IRP_MJ_CLOSE] = DispatchClose;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchDeviceControl;
  return STATUS_SUCCESS;
}

std::string Pnp(UCHAR minor) { return "pnp " + std::to_string(minor) + " in system"; }

class Managers : public testing::Test {
 protected:
  void SetUp() override {
    // Clears what the previous test recorded or set up, including failure statuses and flags.
    g = Driver();
    peer = kprocess::Create("peer");
    ASSERT_EQ(pnp.LoadDriver(u"Corvane", DriverEntry), STATUS_SUCCESS);
  }
  void TearDown() override {
    // Closes handles that a test left open and cancels its requests, before the managers are
    // destroyed.
    io.EndProcess(peer);
    kprocess::Release(peer);
  }
  // Returns the start's status as well as add-device's, since the manager starts the device in the
  // same call.
  NTSTATUS Add() { return pnp.AddDevice(bus.Pdo(), u"USB\\VID_E5C3&PID_4C00\\1", {u"USB\\VID_E5C3&PID_4C00"}); }
  HANDLE Open(ACCESS_MASK access = GENERIC_READ | kos::GENERIC_WRITE) {
    // Opens from inside the user process, because the I/O manager refuses to open from the system
    // process and the handle belongs to the current one.
    kprocess::CAttach in(peer);
    const auto links = io.EnumerateInterfaces(kInterface);
    HANDLE handle = nullptr;
    EXPECT_EQ(links.size(), 1u);
    if (!links.empty()) {
      EXPECT_EQ(io.CreateFile(links[0], access, &handle), STATUS_SUCCESS);
    }
    return handle;
  }
  bool Saw(const std::string& event) const {
    return std::find(g.events.begin(), g.events.end(), event) != g.events.end();
  }

  // Members are destroyed in reverse: io closes its files first, then pnp removes the device, then
  // the bus deletes the PDO that both were using.
  kos::CBusDevice bus;  // outlives the managers: the bus device is there before and after
  kos::CPnpManager pnp;
  kos::CIoManager io{pnp};
  PEPROCESS peer = nullptr;
};

TEST_F(Managers, LoadAddAndStartRunInOrderInTheSystemProcess) {
  EXPECT_EQ(g.registryPath, u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\Corvane");
  {
    kprocess::CAttach in(peer);  // whoever asks, PnP requests run in the system process
    ASSERT_EQ(Add(), STATUS_SUCCESS);
  }
  EXPECT_EQ(g.events, (std::vector<std::string>{"add in system", Pnp(IRP_MN_START_DEVICE)}));
  // A single minor reached the bus, because add-device is a call and not an IRP.
  EXPECT_EQ(bus.PnpMinors(), std::vector<UCHAR>{IRP_MN_START_DEVICE}) << "the start went down the stack";
  EXPECT_EQ(pnp.State(bus.Pdo()), kos::DeviceState::Started);
  EXPECT_EQ(pnp.PowerState(bus.Pdo()), PowerDeviceD0);
  EXPECT_EQ(kregistry::InstanceId(bus.Pdo()), u"USB\\VID_E5C3&PID_4C00\\1");
  EXPECT_EQ(pnp.Remove(bus.Pdo()), STATUS_SUCCESS);
  EXPECT_EQ(pnp.State(bus.Pdo()), kos::DeviceState::Removed);
  EXPECT_EQ(bus.Pdo()->AttachedDevice, nullptr);
}

TEST_F(Managers, AFailedAddDeviceSendsNothingElse) {
  g.addStatus = STATUS_INSUFFICIENT_RESOURCES;
  EXPECT_EQ(Add(), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(pnp.State(bus.Pdo()), kos::DeviceState::Absent);
  // The log holds requests sent to the stack, so it stays empty when add-device itself fails.
  EXPECT_TRUE(pnp.Log().empty());
  EXPECT_EQ(pnp.SetDevicePower(bus.Pdo(), PowerDeviceD3), STATUS_INVALID_DEVICE_STATE);
}

TEST_F(Managers, AFailedStartIsFollowedByTheRemoval) {
  g.startStatus = STATUS_UNSUCCESSFUL;
  EXPECT_EQ(Add(), STATUS_UNSUCCESSFUL);
  // The driver gets a removal for a start that it failed itself, with no query or surprise removal
  // in between.
  EXPECT_EQ(g.events, (std::vector<std::string>{"add in system", Pnp(IRP_MN_START_DEVICE), Pnp(IRP_MN_REMOVE_DEVICE)}));
  EXPECT_EQ(pnp.State(bus.Pdo()), kos::DeviceState::Removed);
  EXPECT_TRUE(io.EnumerateInterfaces(kInterface).empty());
}

TEST_F(Managers, SurpriseRemovalWaitsForTheLastCloseBeforeTheRemoval) {
  ASSERT_EQ(Add(), STATUS_SUCCESS);
  // Two files, so that the first close can be shown not to bring on the removal.
  HANDLE first = Open();
  HANDLE second = Open();
  EXPECT_EQ(pnp.Remove(bus.Pdo()), STATUS_DEVICE_BUSY) << "an orderly removal is refused while files are open";
  EXPECT_EQ(pnp.SurpriseRemove(bus.Pdo()), STATUS_SUCCESS);
  EXPECT_TRUE(Saw(Pnp(IRP_MN_SURPRISE_REMOVAL)));
  EXPECT_FALSE(Saw(Pnp(IRP_MN_REMOVE_DEVICE)));
  EXPECT_EQ(pnp.SetDevicePower(bus.Pdo(), PowerDeviceD3), STATUS_INVALID_DEVICE_STATE);
  {
    kprocess::CAttach in(peer);
    HANDLE refused = nullptr;
    // Opens by PDO and not by link: the refusal comes from the device's state and not from the
    // disabled interface.
    EXPECT_EQ(io.OpenDeviceFile(bus.Pdo(), u"", GENERIC_READ, &refused), STATUS_NO_SUCH_DEVICE);
    ASSERT_EQ(io.CloseHandle(first), STATUS_SUCCESS);
    EXPECT_FALSE(Saw(Pnp(IRP_MN_REMOVE_DEVICE)));
    // Cleared so that the comparison below covers just what the last close sets off.
    g.events.clear();
    ASSERT_EQ(io.CloseHandle(second), STATUS_SUCCESS);
  }
  // The order matters: the handle's cleanup, the file's close, and the removal only when no file
  // is left.
  EXPECT_EQ(g.events, (std::vector<std::string>{"cleanup in peer", "close", Pnp(IRP_MN_REMOVE_DEVICE)}));
  EXPECT_EQ(pnp.State(bus.Pdo()), kos::DeviceState::Removed);
}

TEST_F(Managers, OpensGoByEnabledInterfacesOnly) {
  ASSERT_EQ(Add(), STATUS_SUCCESS);
  kprocess::CAttach in(peer);
  const std::u16string link = io.EnumerateInterfaces(kInterface).at(0);
  HANDLE handle = nullptr;
  EXPECT_EQ(io.CreateFile(link + u"x", GENERIC_READ, &handle), STATUS_OBJECT_NAME_NOT_FOUND);
  // The driver refuses this name. The file object existed for the create but was not marked
  // opened, so deleting it sends no close and leaves the count alone.
  EXPECT_EQ(io.OpenDeviceFile(bus.Pdo(), u"\\refuse", GENERIC_READ, &handle), STATUS_ACCESS_DENIED);
  EXPECT_EQ(pnp.OpenFiles(bus.Pdo()), 0u) << "a refused create opens nothing";
  EXPECT_FALSE(Saw("close")) << "and is not closed";
  UNICODE_STRING text;
  RtlInitUnicodeString(&text, link.c_str());
  // Switches the interface off behind the manager's back while the device stays started, so the
  // failed open below can only come from the link.
  IoSetDeviceInterfaceState(&text, FALSE);
  EXPECT_EQ(io.CreateFile(link, GENERIC_READ, &handle), STATUS_OBJECT_NAME_NOT_FOUND);
}

TEST_F(Managers, BufferedControlUsesOneSystemBufferAndCopiesBackAtMostTheOutput) {
  ASSERT_EQ(Add(), STATUS_SUCCESS);
  HANDLE handle = Open();
  struct Case {
    ULONG in, out;
    ULONG_PTR information;
    NTSTATUS status;
    ULONG copied;  // bytes the caller's output gets
  } cases[] = {
      {4, 0, 0, STATUS_SUCCESS, 0},
      {0, 8, 8, STATUS_SUCCESS, 8},
      {8, 4, 4, STATUS_SUCCESS, 4},
      {4, 16, 6, STATUS_SUCCESS, 6},
      {4, 4, 32, STATUS_SUCCESS, 4},            // the reply claims more than the output holds
      {0, 2, 4, STATUS_BUFFER_OVERFLOW, 2},     // a warning copies
      {0, 8, 8, STATUS_BUFFER_TOO_SMALL, 0},    // an error does not
  };
  kprocess::CAttach in(peer);
  for (const Case& c : cases) {
    // The reply is set per case; for {4, 16, 6} the driver fills 16 bytes, reports 6, and the
    // caller gets 0xA0 to 0xA5 followed by ten untouched 0x11.
    g.replyInformation = c.information;
    g.replyStatus = c.status;
    std::vector<UCHAR> input(c.in);
    for (ULONG i = 0; i < c.in; ++i) input[i] = static_cast<UCHAR>(i + 1);
    std::vector<UCHAR> output(c.out, 0x11);  // exactly the caller's size: an overrun is a sanitizer error
    ULONG returned = 0;
    const NTSTATUS status =
        io.DeviceIoControl(handle, kEcho, input.data(), c.in, output.data(), c.out, &returned);
    SCOPED_TRACE(std::to_string(c.in) + "/" + std::to_string(c.out));
    EXPECT_EQ(status, c.status);
    // The count comes back as the driver gave it, even where less was copied: {4, 4, 32} returns
    // 32 with 4 bytes written.
    EXPECT_EQ(returned, c.information);
    EXPECT_EQ(g.inLength, c.in);
    EXPECT_EQ(g.outLength, c.out);
    const ULONG size = std::max(c.in, c.out);
    EXPECT_EQ(g.systemBufferBytes, size);
    ASSERT_EQ(g.systemBuffer.size(), size);
    // Checks the buffer as the driver received it: the input bytes first, then the manager's fill
    // byte up to the larger length.
    for (ULONG i = 0; i < size; ++i) EXPECT_EQ(g.systemBuffer[i], i < c.in ? i + 1 : 0xCD) << i;
    for (ULONG i = 0; i < c.out; ++i) EXPECT_EQ(output[i], i < c.copied ? 0xA0 + i : 0x11) << i;
  }
  // Nothing stays allocated after the calls, in the failing case as well, because waiting for a
  // request also reaps it.
  EXPECT_EQ(kpool::LiveBytes(kBufferTag), 0);
  io.CloseHandle(handle);
}

TEST_F(Managers, TheControlCodesAccessBitsAreCheckedAgainstTheHandle) {
  ASSERT_EQ(Add(), STATUS_SUCCESS);
  // Three handles to one device with different rights, so that the outcome depends on the handle
  // and not on the device.
  HANDLE reader = Open(GENERIC_READ);
  HANDLE writer = Open(kos::GENERIC_WRITE);
  HANDLE both = Open(GENERIC_READ | kos::GENERIC_WRITE);
  struct Case {
    HANDLE handle;
    ULONG access;
    NTSTATUS expected;
  } cases[] = {
      {reader, FILE_ANY_ACCESS, STATUS_SUCCESS},
      {reader, FILE_READ_ACCESS, STATUS_SUCCESS},
      {reader, FILE_WRITE_ACCESS, STATUS_ACCESS_DENIED},
      {writer, FILE_READ_ACCESS, STATUS_ACCESS_DENIED},
      {writer, FILE_WRITE_ACCESS, STATUS_SUCCESS},
      {writer, FILE_READ_ACCESS | FILE_WRITE_ACCESS, STATUS_ACCESS_DENIED},
      {both, FILE_READ_ACCESS | FILE_WRITE_ACCESS, STATUS_SUCCESS},
  };
  kprocess::CAttach in(peer);
  for (const Case& c : cases) {
    // A function code the driver does not treat specially, so its default branch records the
    // arrival and succeeds.
    const ULONG code = CTL_CODE(kDevice, 0x900, METHOD_BUFFERED, c.access);
    g.events.clear();
    EXPECT_EQ(io.DeviceIoControl(c.handle, code, nullptr, 0, nullptr, 0), c.expected);
    EXPECT_EQ(Saw("control " + std::to_string(code)), c.expected == STATUS_SUCCESS) << "denied requests never arrive";
  }
  // A valid handle to something that is not a file must be turned away by type, before the code is
  // looked at.
  HANDLE event = kprocess::CreateEvent(peer, false, false);
  EXPECT_EQ(io.DeviceIoControl(event, kEcho, nullptr, 0, nullptr, 0), STATUS_OBJECT_TYPE_MISMATCH);
  kprocess::CloseHandle(peer, event);
}

TEST_F(Managers, NeitherMethodPassesTheCallersPointersAndDirectMethodsAreNotServed) {
  ASSERT_EQ(Add(), STATUS_SUCCESS);
  HANDLE handle = Open();
  kprocess::CAttach in(peer);
  UCHAR input[4] = {};
  UCHAR output[4] = {};
  EXPECT_EQ(io.DeviceIoControl(handle, kNeither, input, 4, output, 4), STATUS_SUCCESS);
  // Pointer equality shows that the driver got the caller's addresses and no copies.
  EXPECT_EQ(g.type3, input);
  EXPECT_EQ(g.userBuffer, output);
  EXPECT_TRUE(g.systemBuffer.empty());
  // Refused by the manager itself; the direct methods are not passed to the driver.
  EXPECT_EQ(io.DeviceIoControl(handle, kDirect, input, 4, output, 4), STATUS_NOT_SUPPORTED);
}

TEST_F(Managers, APendingRequestCanBeCancelledAndHoldsTheCloseBack) {
  ASSERT_EQ(Add(), STATUS_SUCCESS);
  HANDLE handle = Open();
  kprocess::CAttach in(peer);
  std::unique_ptr<kos::CRequest> request;
  ASSERT_EQ(io.DeviceIoControlAsync(handle, kHold, nullptr, 0, nullptr, 0, &request), STATUS_PENDING);
  EXPECT_EQ(io.PendingRequests(), 1u);
  // A zero timeout makes the wait a poll: it returns at once and leaves the request pending.
  LARGE_INTEGER now{};
  EXPECT_EQ(request->Wait(&now), STATUS_TIMEOUT);
  // True because kHold set a cancel routine, which completes the request within this call; the
  // wait that follows has nothing left to wait for.
  EXPECT_TRUE(request->Cancel());
  EXPECT_EQ(request->Wait(), STATUS_WAIT_0);
  EXPECT_EQ(request->Status(), STATUS_CANCELLED);

  // The close waits for the file's last request, which the cleanup leaves pending here.
  g.completeHeldAtCleanup = false;
  // Reuses the pointer: the finished first request is destroyed when the new one is stored.
  ASSERT_EQ(io.DeviceIoControlAsync(handle, kHold, nullptr, 0, nullptr, 0, &request), STATUS_PENDING);
  g.events.clear();
  ASSERT_EQ(io.CloseHandle(handle), STATUS_SUCCESS);
  // The handle is gone but the pending request still references the file, so the close is held
  // back.
  EXPECT_EQ(g.events, std::vector<std::string>{"cleanup in peer"});
  // Only signals the completion. The close comes out of the Wait below, whose reaping drops the
  // last file reference.
  CompleteHeld(STATUS_SUCCESS);
  EXPECT_EQ(request->Wait(), STATUS_WAIT_0);
  EXPECT_EQ(g.events, (std::vector<std::string>{"cleanup in peer", "close"}));
  EXPECT_EQ(pnp.OpenFiles(bus.Pdo()), 0u);
}

TEST_F(Managers, EndingAProcessCancelsItsRequestsAndCleansUpInIt) {
  ASSERT_EQ(Add(), STATUS_SUCCESS);
  PEPROCESS other = kprocess::Create("other");
  HANDLE handle = nullptr;
  std::unique_ptr<kos::CRequest> request;
  {
    kprocess::CAttach in(other);
    // The empty interface list plays no part here: opening by PDO needs no link, and the name is
    // passed through to the driver.
    ASSERT_EQ(io.OpenDeviceFile(bus.Pdo(), u"\\x", GENERIC_READ, &handle), STATUS_SUCCESS);
    ASSERT_EQ(io.DeviceIoControlAsync(handle, kHold, nullptr, 0, nullptr, 0, &request), STATUS_PENDING);
  }
  g.completeHeldAtCleanup = false;  // the cancel must do it
  g.events.clear();
  io.EndProcess(other);
  // The request was reaped inside EndProcess, yet its result can still be read because this object
  // shares the state.
  EXPECT_TRUE(request->Completed());
  EXPECT_EQ(request->Status(), STATUS_CANCELLED);
  // One cleanup in the ending process and one close, with the cancelled request no longer in the
  // way.
  EXPECT_EQ(g.events, (std::vector<std::string>{"cleanup in other", "close"}));
  EXPECT_TRUE(kprocess::HasEnded(other));
  // Dropped before the process is released, while the things its destructor touches are still
  // there.
  request.reset();
  kprocess::Release(other);
}

TEST_F(Managers, PowerRequestsReachTheStartedDevice) {
  ASSERT_EQ(Add(), STATUS_SUCCESS);
  g.events.clear();
  EXPECT_EQ(pnp.SetDevicePower(bus.Pdo(), PowerDeviceD3), STATUS_SUCCESS);
  EXPECT_EQ(pnp.QueryDevicePower(bus.Pdo(), PowerDeviceD0), STATUS_SUCCESS);
  EXPECT_EQ(pnp.SetDevicePower(bus.Pdo(), PowerDeviceD0), STATUS_SUCCESS);
  // Minor 2 is the set and 3 is the query. The middle request asks about D0 while the device is in
  // D3 and leaves the recorded state alone.
  EXPECT_EQ(g.events, (std::vector<std::string>{"power 2 D3", "power 3 D0", "power 2 D0"}));
  EXPECT_EQ(pnp.PowerState(bus.Pdo()), PowerDeviceD0);
  const auto log = pnp.Log();
  // Four entries: the start sent by Add, then the three power requests, which is why index 1 is
  // the first of them.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1].majorFunction, IRP_MJ_POWER);
}

using ManagersDeathTest = Managers;

TEST_F(ManagersDeathTest, BrokenPromisesOfTheDriverStopLoudly) {
  g.addStatus = STATUS_UNSUCCESSFUL;
  g.leaveAttachedOnFailure = true;
  // The statement runs in a child process, so the broken stack dies with the child. The parent has
  // added no device, and the next check starts from the same clean fixture with changed flags.
  EXPECT_DEATH(Add(), "failed add-device left a device attached");
  g.addStatus = STATUS_SUCCESS;
  g.keepDeviceAtRemoval = true;
  EXPECT_DEATH(
      {
        Add();
        pnp.Remove(bus.Pdo());
      },
      "after IRP_MN_REMOVE_DEVICE the driver's device is still attached");
  // keepDeviceAtRemoval is still set here but does not matter, because the child stops at the
  // control request before a removal is sent.
  EXPECT_DEATH(
      {
        Add();
        HANDLE handle = Open();
        kprocess::CAttach in(peer);
        io.DeviceIoControl(handle, kForget, nullptr, 0, nullptr, 0);
      },
      "without completing the request");
}

}  // namespace
