// Low-latency streaming on the Class 1 low-latency headset, driven by raw requests: the clients each
// buffer size registers, the rings the notifications move (and what scribbles on the shared header
// cannot move), stop, dispose and close while streaming, and the held Stop across power changes and
// removal.

#include <gtest/gtest.h>

#include "LowLatencyTestSupport.h"

namespace {

using clocksteps::Settle;
using clocksteps::WhileTimePasses;
using lltest::AllStereo;
using lltest::CreateRequest;
using lltest::CUserOpen;
using lltest::StartedRig;

// The endpoint addresses let the tests ask the simulated headset for its pending transfers. Bit 7
// marks the IN direction, hence 0x82 for capture.
constexpr UCHAR kRenderEndpoint = 0x01;
constexpr UCHAR kCaptureEndpoint = 0x82;
constexpr UCHAR kRenderInterface = 1;
// 1920 frames of 4 bytes make 7680 bytes per ring. One millisecond is 192 bytes, the unit behind
// the starts and spans expected below.
constexpr ULONG kDataSize = 48000 * 40 / 1000 * 2 * 2;  // 40 ms of 16-bit stereo
// Engine numbers index both the addresses that kCreateBuffers returns and the adapter's rings.
constexpr ULONG kRender = 0;
constexpr ULONG kCapture = 1;

// SetUp gives a started rig and one open of the low-latency interface. CreateAndStart sends the
// raw create and start requests, and the tests then compare three views of the stream: the
// headset's pending transfers, the adapter's own rings, and the header and data mapped into the
// user's process.
class Streaming : public ::testing::Test {
 protected:
  void SetUp() override {
    rig = StartedRig("lowlatency");
    user = std::make_unique<CUserOpen>(rig->io);
    ASSERT_EQ(user->Open(), STATUS_SUCCESS);
  }
  void TearDown() override {
    // The open goes before the rig because it was built on rig->io. Closing it may stop a running
    // stream, so time has to pass for the transfers to come back.
    WhileTimePasses([this] {
      user.reset();
      return 0;
    });
    rig.reset();
  }
  // Buffers of `frames` on every channel, the render data filled with `fill` (as the peer writes it
  // before the start), started with a fresh switch event.
  NTSTATUS CreateAndStart(ULONG frames, UCHAR fill = 0) {
    // The request is an array of ULONGs, and its length is passed in bytes, hence the factor 4
    // below.
    const std::vector<ULONG> request = CreateRequest(frames, AllStereo());
    // Cleared first so that a failed create cannot leave the addresses of an earlier stream
    // behind.
    addresses.assign(2, nullptr);
    NTSTATUS status = user->Control(asio::kCreateBuffers, request.data(), static_cast<ULONG>(request.size() * 4),
                                    addresses.data(), 2 * sizeof(PVOID));
    // Only after a successful create, since Data reads the returned address, which is null
    // otherwise. The fill comes before the start because the first requests take their data then.
    if (NT_SUCCESS(status)) std::memset(Data(kRender), fill, kDataSize);
    switchEvent = user->NewEvent();
    if (NT_SUCCESS(status)) status = Start();
    Settle();
    return status;
  }
  // A fresh rig and open for the next case of a table.
  void Restart() {
    TearDown();
    SetUp();
  }
  // The input is the event handle's value, so the length is that of a HANDLE. There is no output.
  NTSTATUS Start() { return user->Control(asio::kStart, &switchEvent, sizeof switchEvent, nullptr, 0); }
  // Requests that may wait for the stream's transfers to come back run while time passes.
  NTSTATUS Timed(ULONG code) {
    // Input and output are both empty, so this suits codes such as stop and dispose that carry no
    // data.
    return WhileTimePasses([&] { return user->Control(code, nullptr, 0, nullptr, 0); });
  }
  NTSTATUS Power(DEVICE_POWER_STATE state) {
    return WhileTimePasses([&] { return rig->pnp.SetDevicePower(rig->Pdo(), state); });
  }
  // Sends a Stop that is expected to stay pending and hands its request to the caller, who can
  // cancel it, wait for it or read its status. The check is an EXPECT because an ASSERT can only
  // be used in a function returning void.
  std::unique_ptr<kos::CRequest> HeldStop() {
    std::unique_ptr<kos::CRequest> request;
    // The handle belongs to the user's process, so this direct call has to be made while attached
    // to it.
    kprocess::CAttach in(user->Process());
    EXPECT_EQ(rig->io.DeviceIoControlAsync(user->Handle(), asio::kStop, nullptr, 0, nullptr, 0, &request),
              STATUS_PENDING);
    return request;
  }
  // Valid only between a successful create and the dispose or close that takes the mapping away.
  asio::ChannelBlockHeader& Header(ULONG engine) { return *static_cast<asio::ChannelBlockHeader*>(addresses[engine]); }
  // The sample data begins directly behind the header, so one header past its address is the first
  // data byte.
  UCHAR* Data(ULONG engine) { return reinterpret_cast<UCHAR*>(&Header(engine) + 1); }
  // The adapter's own account of a ring, against which the tests hold the copy in the shared
  // header.
  CAdapterCommon::AsioRingView Ring(ULONG engine) { return rig->Adapter()->AsioRing(engine); }
  // The driver updates these words while the test reads them, so the load is atomic. Acquire
  // ordering keeps later reads from moving ahead of it.
  ULONG Word(const ULONG& word) { return __atomic_load_n(&word, __ATOMIC_ACQUIRE); }

  std::unique_ptr<CAdapterRig> rig;
  std::unique_ptr<CUserOpen> user;
  std::vector<PVOID> addresses;
  // Kept after the start because the power test expects the restarted stream to signal this very
  // event.
  HANDLE switchEvent = nullptr;
};

TEST_F(Streaming, EachBufferSizeGetsItsRequestsAndRingPlacement) {
  struct Case {
    ULONG frames;
    ULONG inFlight;  // framesPerRequest requests of 1 ms each at full speed
    ULONG start;
    ULONG span;
  };
  // 10 ms: two frames per request, four in flight; 2 ms: one frame, two in flight, and the render
  // ring starts one period before its end.
  const Case cases[] = {{480, 4, 0, 4 * 2 * 192}, {96, 2, kDataSize - 192, 2 * 192}};
  // At 480 frames, four requests of 2 * 192 bytes span 1536 bytes from 0, so the position is 1536.
  // At 96 frames the start is 7680 - 192 = 7488 and the span 384; 7488 + 384 wraps past the end,
  // which leaves the position at 192.
  for (const Case& c : cases) {
    // The create of the previous case is still in force, so each size gets a new rig. The first
    // pass also replaces the rig from SetUp.
    Restart();
    ASSERT_EQ(CreateAndStart(c.frames), STATUS_SUCCESS) << c.frames;
    EXPECT_EQ(rig->headset->PendingTransfers(kRenderEndpoint), c.inFlight) << c.frames;
    EXPECT_EQ(Ring(kRender).start, c.start) << c.frames;
    EXPECT_EQ(Ring(kRender).span, c.span) << c.frames;
    // The shared header has to carry the same placement as the adapter's ring.
    EXPECT_EQ(Word(Header(kRender).start), c.start);
    EXPECT_EQ(Word(Header(kRender).span), c.span);
    // The requests in flight took their data from the start on.
    EXPECT_EQ(Ring(kRender).position, (c.start + c.span) % kDataSize) << c.frames;
    // Only the render ring is given a span; capture reports 0 for both sizes.
    EXPECT_EQ(Ring(kCapture).span, 0u);
  }
}

TEST_F(Streaming, RingsFollowTheRequestsAndTheSharedHeaderOnlyReportsThem) {
  ASSERT_EQ(CreateAndStart(480), STATUS_SUCCESS);
  sim::Headset::RunFrames(100);
  Settle();
  // The user's event is signalled by the running stream, without any further request from the
  // user.
  EXPECT_TRUE(user->Signalled(switchEvent));
  for (ULONG e : {kRender, kCapture}) {
    EXPECT_EQ(Word(Header(e).position), Ring(e).position);
    EXPECT_EQ(Word(Header(e).periods), Ring(e).periods);
    // 100 frames at two per request are 50 requests. The bound of 45 leaves room for those not yet
    // completed or counted.
    EXPECT_GE(Ring(e).periods, 45u);
  }
  // The peer can write anything into the header: the driver neither reads nor trusts it.
  for (ULONG e : {kRender, kCapture}) {
    // The value written to these words is far beyond the 7680-byte ring, so a driver that took its
    // position, size or span from here would leave the block.
    asio::ChannelBlockHeader& h = Header(e);
    for (ULONG* word : {&h.dataSize, &h.position, &h.start, &h.span, &h.periods, &h.input, &h.channels})
      __atomic_store_n(word, 0xFFFFFFF0u, __ATOMIC_RELEASE);
  }
  // A second run is needed so that new notifications report over the scribbled words.
  sim::Headset::RunFrames(100);
  Settle();
  for (ULONG e : {kRender, kCapture}) {
    // The adapter's ring keeps its real size and a position inside it, whatever the header says.
    EXPECT_EQ(Ring(e).dataSize, kDataSize);
    EXPECT_LT(Ring(e).position, kDataSize);
    // Position and periods are correct again because the notifications write them anew. The other
    // scribbled words are not checked.
    EXPECT_EQ(Word(Header(e).position), Ring(e).position);
    EXPECT_EQ(Word(Header(e).periods), Ring(e).periods);
  }
}

TEST_F(Streaming, StopEndsTheStreamsAndSilencesTheBlocks) {
  // The fill is nonzero so that the zeros counted after the stop can only mean that the block was
  // cleared.
  ASSERT_EQ(CreateAndStart(480, 0x11), STATUS_SUCCESS);
  sim::Headset::RunFrames(20);
  EXPECT_EQ(Timed(asio::kStop), STATUS_SUCCESS);
  EXPECT_EQ(rig->headset->PendingTransfers(kRenderEndpoint), 0u);
  EXPECT_EQ(rig->headset->PendingTransfers(kCaptureEndpoint), 0u);
  EXPECT_FALSE(rig->Adapter()->AsioStreaming());
  // The whole data area must be zero, not just the part already played. The cast matches the
  // signed count that std::count returns.
  EXPECT_EQ(std::count(Data(kRender), Data(kRender) + kDataSize, 0), static_cast<long>(kDataSize));
  EXPECT_EQ(Timed(asio::kStop), STATUS_INVALID_PARAMETER) << "the event went with the first stop";
  // The start passes the same handle again: the first stop dropped the driver's hold on the event,
  // not the user's handle.
  EXPECT_EQ(Start(), STATUS_SUCCESS) << "buffers stay: a new start";
  EXPECT_EQ(rig->headset->PendingTransfers(kRenderEndpoint), 4u);
}

TEST_F(Streaming, DisposeAndCloseStopStreamingFirst) {
  ASSERT_EQ(CreateAndStart(480), STATUS_SUCCESS);
  EXPECT_EQ(Timed(asio::kDisposeBuffers), STATUS_SUCCESS);
  EXPECT_EQ(rig->headset->PendingTransfers(kRenderEndpoint), 0u);
  // Dispose must unmap the blocks from the user's process while the open itself stays usable.
  EXPECT_EQ(kmdl::LiveMappings(user->Process()), 0);
  EXPECT_EQ(rig->headset->SelectedAlternate(kRenderInterface), 0u) << "the stream's resources are freed";
  // Creating again on the same open shows that the dispose left nothing that blocks a new set of
  // buffers.
  ASSERT_EQ(CreateAndStart(480), STATUS_SUCCESS);
  WhileTimePasses([this] {
    user->Close();  // cleanup in the peer's process takes everything down
    return 0;
  });
  // Close sends neither Stop nor Dispose, so the idle endpoint and the missing mappings are the
  // work of the cleanup.
  EXPECT_EQ(rig->headset->PendingTransfers(kCaptureEndpoint), 0u);
  EXPECT_EQ(kmdl::LiveMappings(), 0);
}

TEST_F(Streaming, StartOnADeviceThatLeftFailsAndKeepsNothing) {
  // The requests are sent one by one, not through CreateAndStart, because the headset has to
  // vanish between create and start.
  const std::vector<ULONG> request = CreateRequest(480, AllStereo());
  addresses.assign(2, nullptr);
  ASSERT_EQ(user->Control(asio::kCreateBuffers, request.data(), static_cast<ULONG>(request.size() * 4),
                          addresses.data(), 2 * sizeof(PVOID)),
            STATUS_SUCCESS);
  switchEvent = user->NewEvent();
  // Only the simulated headset goes. No surprise removal is sent, as rig->Unplug would do, so it
  // is the start itself that meets the missing device.
  rig->headset->Unplug();
  EXPECT_FALSE(NT_SUCCESS(Start()));
  EXPECT_FALSE(rig->Adapter()->AsioStreaming());
  EXPECT_EQ(rig->headset->PendingTransfers(kRenderEndpoint), 0u);
  EXPECT_EQ(Timed(asio::kStop), STATUS_INVALID_PARAMETER) << "no event was kept";
}

// ---- power and removal -----------------------------------------------------------------------------------

TEST_F(Streaming, D3StopsStreamingAndD0RestartsIt) {
  ASSERT_EQ(CreateAndStart(480), STATUS_SUCCESS);
  ASSERT_EQ(Power(PowerDeviceD3), STATUS_SUCCESS);
  EXPECT_FALSE(rig->Adapter()->AsioStreaming());
  EXPECT_EQ(rig->headset->PendingTransfers(kRenderEndpoint), 0u);
  // The user sends no second start: buffers and event survive D3, and the power-up alone brings
  // the stream back.
  ASSERT_EQ(Power(PowerDeviceD0), STATUS_SUCCESS);
  Settle();
  EXPECT_TRUE(rig->Adapter()->AsioStreaming());
  // Four requests are the full set for 480 frames, the same as after an ordinary start.
  EXPECT_EQ(rig->headset->PendingTransfers(kRenderEndpoint), 4u);
  sim::Headset::RunFrames(20);
  Settle();
  EXPECT_TRUE(user->Signalled(switchEvent)) << "the restarted stream signals the same event";
}

TEST_F(Streaming, StopWhilePoweredDownIsHeldUntilD0) {
  ASSERT_EQ(CreateAndStart(480), STATUS_SUCCESS);
  ASSERT_EQ(Power(PowerDeviceD3), STATUS_SUCCESS);
  // While the device is in D3, the Stop is held pending instead of being completed at once.
  std::unique_ptr<kos::CRequest> stop = HeldStop();
  EXPECT_FALSE(stop->Completed());
  // The refusal of the second Stop must leave the first one pending, which the wait after D0
  // confirms.
  EXPECT_EQ(Timed(asio::kStop), STATUS_INVALID_PARAMETER) << "one Stop is held at a time";
  ASSERT_EQ(Power(PowerDeviceD0), STATUS_SUCCESS);
  ASSERT_EQ(stop->Wait(), STATUS_WAIT_0);
  EXPECT_EQ(stop->Status(), STATUS_SUCCESS);
  // Without the held Stop, D0 would restart the stream, as the previous test shows. With it, the
  // device comes back idle.
  EXPECT_FALSE(rig->Adapter()->AsioStreaming());
  EXPECT_EQ(rig->headset->PendingTransfers(kRenderEndpoint), 0u);
}

// The three ways in which a held Stop ends without a return to D0. Cancel and cleanup report a
// cancelled request, while removal reports the missing device.
TEST_F(Streaming, AHeldStopEndsWithCancelCleanupOrRemoval) {
  enum class End { kCancel, kCleanup, kSurpriseRemoval };
  struct Case {
    End end;
    NTSTATUS status;
  };
  const Case cases[] = {{End::kCancel, STATUS_CANCELLED},
                        {End::kCleanup, STATUS_CANCELLED},
                        {End::kSurpriseRemoval, STATUS_NO_SUCH_DEVICE}};
  for (const Case& c : cases) {
    ASSERT_EQ(CreateAndStart(480), STATUS_SUCCESS);
    ASSERT_EQ(Power(PowerDeviceD3), STATUS_SUCCESS);
    std::unique_ptr<kos::CRequest> stop = HeldStop();
    // Cancel acts on the request itself; the open and its buffers remain until TearDown.
    if (c.end == End::kCancel) {
      EXPECT_TRUE(stop->Cancel());
    }
    if (c.end == End::kCleanup) {
      WhileTimePasses([this] {
        user->Close();
        return 0;
      });
    }
    // This time the whole rig is unplugged, so the adapter receives the surprise removal while it
    // is powered down.
    if (c.end == End::kSurpriseRemoval) WhileTimePasses([this] { return rig->Unplug(); });
    ASSERT_EQ(stop->Wait(), STATUS_WAIT_0);
    EXPECT_EQ(stop->Status(), c.status);
    // The request came from the rig's I/O manager, so it is released before the rig goes.
    stop.reset();
    // TearDown and SetUp are called separately, not through Restart, so that the mappings can be
    // counted between them. The last SetUp leaves a fresh rig for the fixture's own TearDown.
    TearDown();
    EXPECT_EQ(kmdl::LiveMappings(), 0);
    SetUp();
  }
}

TEST_F(Streaming, SurpriseRemovalWhileStreamingTakesItAllDown) {
  ASSERT_EQ(CreateAndStart(480), STATUS_SUCCESS);
  sim::Headset::RunFrames(50);
  // The counter follows the simulated clock, and kPerformanceFrequency ticks make one second, so
  // the bound does not depend on the speed of the test machine.
  const LONGLONG before = KeQueryPerformanceCounter(nullptr).QuadPart;
  ASSERT_EQ(WhileTimePasses([this] { return rig->Unplug(); }), STATUS_SUCCESS);
  EXPECT_LT(KeQueryPerformanceCounter(nullptr).QuadPart - before, kclock::kPerformanceFrequency)
      << "the surprise removal ends within a second of the device's time";
  EXPECT_FALSE(rig->Adapter()->AsioStreaming());
  EXPECT_TRUE(rig->io.EnumerateInterfaces(asio::kInterfaceClass).empty());
  // The removal stops the stream but leaves the event in place, so this first Stop succeeds where
  // a Stop without an event gets STATUS_INVALID_PARAMETER.
  EXPECT_EQ(Timed(asio::kStop), STATUS_SUCCESS) << "the stop finds the stream already stopped";
  // The open handle holds back the final removal, so the device reaches Removed only after this
  // close.
  WhileTimePasses([this] {
    user->Close();
    return 0;
  });
  EXPECT_EQ(rig->pnp.State(rig->Pdo()), kos::DeviceState::Removed);
  EXPECT_EQ(kmdl::LiveMappings(), 0);
}

// The products that want it hear vendor request 7 with 1 when low-latency streaming starts and with 0
// when it stops; the others hear nothing.
TEST(LowLatencyVendorRequest, SentOnlyToTheListedProducts) {
  // The generic headset first: the Class 2 product stores its own default type in the (shared) key.
  for (const char* model : {"lowlatency", "lowlatency2"}) {
    auto rig = StartedRig(model);
    CUserOpen user(rig->io);
    ASSERT_EQ(user.Open(), STATUS_SUCCESS);
    // The product's own sample types are read first, and the third one is set explicitly, so the
    // run does not depend on a type stored by another model.
    ULONG types[3] = {};
    ASSERT_EQ(user.Control(asio::kGetSampleTypes, nullptr, 0, types, sizeof types), STATUS_SUCCESS);
    ASSERT_EQ(user.Set(asio::kSetSampleType, types[2]), STATUS_SUCCESS) << model;
    const std::vector<ULONG> request = CreateRequest(480, AllStereo());
    std::vector<PVOID> addresses(2);
    ASSERT_EQ(user.Control(asio::kCreateBuffers, request.data(), static_cast<ULONG>(request.size() * 4),
                           addresses.data(), 2 * sizeof(PVOID)),
              STATUS_SUCCESS) << model;
    const HANDLE event = user.NewEvent();
    ASSERT_EQ(user.Control(asio::kStart, &event, sizeof event, nullptr, 0), STATUS_SUCCESS);
    // The stop is part of the scenario: it is what should produce the 0 after the 1.
    ASSERT_EQ(WhileTimePasses([&] { return user.Control(asio::kStop, nullptr, 0, nullptr, 0); }), STATUS_SUCCESS);
    std::vector<USHORT> values;
    // Keeps only outgoing vendor requests to the device with number 7, in the order sent, so the
    // expected list checks order and count as well as the values.
    for (const sim::ControlRequest& r : rig->headset->ControlRequests())
      if (r.function == URB_FUNCTION_VENDOR_DEVICE && r.request == 7 && !r.in) values.push_back(r.value);
    // The model is turned into a std::string because comparing two char pointers would compare
    // addresses, not text.
    EXPECT_EQ(values, (std::string(model) == "lowlatency2" ? std::vector<USHORT>{1, 0} : std::vector<USHORT>{}))
        << model;
    WhileTimePasses([&] {
      user.Close();
      return 0;
    });
  }
}

}  // namespace
