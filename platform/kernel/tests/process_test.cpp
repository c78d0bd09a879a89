/*
 * Checks how a driver reaches what belongs to a user process: event handles, and pool memory
 * mapped for user mode. Handles and mappings belong to one process, so the driver's calls run
 * under a kprocess::CAttach, which makes that process current until the end of its scope. A
 * reference taken from a handle lives apart from the handle and has to be dropped by whoever took
 * it. The Mapping tests share one MDL over a pool block and map it into a process the test
 * creates.
 */
#include <gtest/gtest.h>

#include <memory>

#include "kernel/kernel.h"

namespace {

// Ends the process, which closes its handles, and then gives up the creator's reference. The order
// matters: End works on an object that Release may already have destroyed.
struct ProcessDeleter {
  void operator()(EPROCESS* process) const {
    kprocess::End(process);
    kprocess::Release(process);
  }
};
using Process = std::unique_ptr<EPROCESS, ProcessDeleter>;

Process NewProcess(const char* name) { return Process(kprocess::Create(name)); }

// The driver's side: references an event handle of the current process the way a driver does for
// a handle it was given in a request.
NTSTATUS ReferenceEvent(HANDLE handle, KPROCESSOR_MODE mode, KEVENT** event) {
  // The handle is looked up in the current process, so a caller attaches to its owner first. On
  // success the caller holds a reference and must drop it.
  return ObReferenceObjectByHandle(handle, EVENT_MODIFY_STATE, ExEventObjectType, mode, reinterpret_cast<PVOID*>(event),
                                   nullptr);
}

TEST(UserHandles, AreCheckedInTheCurrentProcessForTypeAndAccess) {
  Process peer = NewProcess("peer");
  Process other = NewProcess("other");
  HANDLE full = kprocess::CreateEvent(peer.get(), false, false);
  // Without EVENT_MODIFY_STATE, the right ReferenceEvent asks for. The table uses this handle in
  // both modes: access is checked for UserMode and passed over for KernelMode.
  HANDLE waitOnly = kprocess::CreateEvent(peer.get(), false, false, SYNCHRONIZE);
  HANDLE closed = kprocess::CreateEvent(peer.get(), false, false);
  ASSERT_EQ(kprocess::CloseHandle(peer.get(), closed), STATUS_SUCCESS);
  // An event on the test's own stack. Its address is passed as if it were a handle and must be
  // refused, although a real event lies there.
  KEVENT thread;
  KeInitializeEvent(&thread, NotificationEvent, FALSE);

  struct Case {
    const char* what;
    PEPROCESS in;
    HANDLE handle;
    KPROCESSOR_MODE mode;
    NTSTATUS expected;
  } cases[] = {
      {"its own event", peer.get(), full, UserMode, STATUS_SUCCESS},
      {"another process's handle", other.get(), full, UserMode, STATUS_INVALID_HANDLE},
      {"from the system process", PsInitialSystemProcess(), full, KernelMode, STATUS_INVALID_HANDLE},
      {"a handle without modify access", peer.get(), waitOnly, UserMode, STATUS_ACCESS_DENIED},
      {"the same handle from kernel mode", peer.get(), waitOnly, KernelMode, STATUS_SUCCESS},
      {"a closed handle", peer.get(), closed, UserMode, STATUS_INVALID_HANDLE},
      {"a kernel address from user mode", peer.get(), &thread, UserMode, STATUS_INVALID_HANDLE},
      {"a null handle", peer.get(), nullptr, UserMode, STATUS_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    // Attached for one case only: the destructor runs at the end of each pass, so the next case
    // starts from the system process again.
    kprocess::CAttach in(c.in);
    KEVENT* event = nullptr;
    EXPECT_EQ(ReferenceEvent(c.handle, c.mode, &event), c.expected) << c.what;
    // A refused handle leaves the pointer null, so only a reference really taken is dropped.
    if (event != nullptr) ObDereferenceObject(event);
  }
  EXPECT_EQ(PsGetCurrentProcess(), PsInitialSystemProcess()) << "every attachment ended";
  // Three handles were made and one closed. The references taken in the loop do not count as
  // handles.
  EXPECT_EQ(kprocess::HandleCount(peer.get()), 2u);
}

TEST(UserHandles, AHandleOfAnotherTypeIsRefused) {
  Process peer = NewProcess("peer");
  HANDLE event = kprocess::CreateEvent(peer.get(), false, false);
  kprocess::CAttach in(peer.get());
  PVOID object = nullptr;
  // Asks for no access at all, so the type is the one thing that can be refused.
  EXPECT_EQ(ObReferenceObjectByHandle(event, 0, PsThreadType, UserMode, &object, nullptr), STATUS_OBJECT_TYPE_MISMATCH);
  EXPECT_EQ(object, nullptr);
}

TEST(UserEvents, TheDriversReferenceOutlivesThePeersHandle) {
  Process peer = NewProcess("peer");
  HANDLE handle = kprocess::CreateEvent(peer.get(), false, false);
  KEVENT* event = nullptr;
  {
    // The attachment ends with this block, before the handle is closed, so the event is then held
    // by the reference alone.
    kprocess::CAttach in(peer.get());
    ASSERT_EQ(ReferenceEvent(handle, UserMode, &event), STATUS_SUCCESS);
  }
  ASSERT_EQ(kprocess::CloseHandle(peer.get(), handle), STATUS_SUCCESS);
  KeSetEvent(event, 8, FALSE);  // still a live event: the reference keeps it
  EXPECT_EQ(KeReadStateEvent(event), 1);
  ObDereferenceObject(event);  // now it goes (the leak check would see it otherwise)
}

TEST(UserEvents, ThePeerWaitsForWhatTheDriverSets) {
  Process peer = NewProcess("peer");
  HANDLE handle = kprocess::CreateEvent(peer.get(), false, false);
  // A timeout of zero polls: the wait returns at once with what the event's state allows, and the
  // test cannot hang.
  LARGE_INTEGER now{};
  EXPECT_EQ(kprocess::WaitForEvent(peer.get(), handle, &now), STATUS_TIMEOUT);
  KEVENT* event = nullptr;
  {
    kprocess::CAttach in(peer.get());
    ASSERT_EQ(ReferenceEvent(handle, UserMode, &event), STATUS_SUCCESS);
  }
  KeSetEvent(event, 8, FALSE);
  // This wait succeeds and resets the event in doing so, which is why the same call right after it
  // times out.
  EXPECT_EQ(kprocess::WaitForEvent(peer.get(), handle, &now), STATUS_WAIT_0);
  EXPECT_EQ(kprocess::WaitForEvent(peer.get(), handle, &now), STATUS_TIMEOUT) << "an auto-reset event";
  ObDereferenceObject(event);
}

TEST(UserEvents, EndingTheProcessClosesItsHandles) {
  // A plain pointer instead of Process, because the checks have to run between End and Release.
  // The object must still be readable once the process has ended.
  PEPROCESS peer = kprocess::Create("peer");
  kprocess::CreateEvent(peer, true, false);
  kprocess::CreateEvent(peer, true, true);
  kprocess::End(peer);
  EXPECT_TRUE(kprocess::HasEnded(peer));
  EXPECT_EQ(kprocess::HandleCount(peer), 0u);
  EXPECT_EQ(kprocess::InsertHandle(peer, peer, 0), nullptr) << "an ended process takes no handles";
  kprocess::Release(peer);
}

// ---- MDLs and user mappings ---------------------------------------------------------------------

class Mapping : public testing::Test {
 protected:
  // Describes one block of nonpaged pool with an MDL. Nothing is mapped yet; each test maps the
  // MDL where it needs it.
  void SetUp() override {
    block = ExAllocatePoolWithTag(NonPagedPool, kBytes, MakeTag("Test"));
    mdl = IoAllocateMdl(block, kBytes, FALSE, FALSE, nullptr);
    ASSERT_NE(mdl, nullptr);
    MmBuildMdlForNonPagedPool(mdl);
  }
  void TearDown() override {
    // The MDL goes before the block it describes. A test must have unmapped it by now, since
    // freeing a mapped MDL stops the process.
    IoFreeMdl(mdl);
    ExFreePoolWithTag(block, MakeTag("Test"));
  }
  // Attaches only for the call. The mapping stays after the return and has to be undone with
  // UnmapIn for the same process.
  PVOID MapIn(PEPROCESS process) {
    kprocess::CAttach in(process);
    return MmMapLockedPagesSpecifyCache(mdl, UserMode, MmCached, nullptr, FALSE, HighPagePriority);
  }
  void UnmapIn(PEPROCESS process, PVOID address) {
    kprocess::CAttach in(process);
    MmUnmapLockedPages(address, mdl);
  }
  static constexpr ULONG kBytes = 256;
  PVOID block = nullptr;
  PMDL mdl = nullptr;
};

TEST_F(Mapping, BelongsToTheProcessThatMadeIt) {
  Process peer = NewProcess("peer");
  EXPECT_EQ(MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority), block);
  PVOID user = MapIn(peer.get());
  ASSERT_NE(user, nullptr);
  static_cast<UCHAR*>(user)[0] = 0x5A;  // the peer writes, the kernel sees it
  EXPECT_EQ(static_cast<UCHAR*>(block)[0], 0x5A);
  EXPECT_EQ(kmdl::LiveMappings(peer.get()), 1);
  EXPECT_EQ(kmdl::LiveMappings(), 1);
  UnmapIn(peer.get(), user);
  EXPECT_EQ(kmdl::LiveMappings(), 0);
}

TEST_F(Mapping, AnInjectedFailureIsRaised) {
  Process peer = NewProcess("peer");
  kio::FailNext(kio::Call::MapUserPages, STATUS_INSUFFICIENT_RESOURCES);
  NTSTATUS raised = STATUS_SUCCESS;
  // A failed user mapping is raised as an exception, not returned as null. It passes through
  // MapIn, whose CAttach detaches while the stack unwinds.
  try {
    MapIn(peer.get());
  } catch (const KernelException& e) {
    raised = e.status;
  }
  EXPECT_EQ(raised, STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(kmdl::LiveMappings(), 0);
}

using MappingDeathTest = Mapping;

// Each statement runs in a child process, so here the MDL stays unmapped and the peer alive. That
// lets all four cases share them and lets TearDown free the MDL.
TEST_F(MappingDeathTest, MisuseStopsLoudly) {
  Process peer = NewProcess("peer");
  Process other = NewProcess("other");
  EXPECT_DEATH(MapIn(PsInitialSystemProcess()), "mapping made in the system process");
  EXPECT_DEATH(
      {
        PVOID user = MapIn(peer.get());
        UnmapIn(other.get(), user);
      },
      "unmapped outside the process that made it");
  EXPECT_DEATH(
      {
        PVOID user = MapIn(peer.get());
        kprocess::End(peer.get());
        UnmapIn(peer.get(), user);
      },
      "process that owned the mapping has ended");
  EXPECT_DEATH(
      {
        MapIn(peer.get());
        IoFreeMdl(mdl);
      },
      "still mapped");
}

}  // namespace
