// The Class 1 render stream on the simulated headset: packet sizing, the request ring, the
// completion path and its hand-offs to the worker.

#include <gtest/gtest.h>

#include <numeric>
#include <thread>

#include "UsbRigModels.h"
#include "stream/UsbRenderStream.h"

namespace {

using models::kRenderEndpoint;
using models::MakeRig;
using models::Pcm;
using streamrig::Client;
using streamrig::Stepping;
using streamrig::StepUntil;
using streamrig::WaitFor;
using sim::Headset;
using RenderRig = streamrig::Rig<CUsbRenderStream>;

class RenderStream : public models::ManualClockTest {
 protected:
  // The start lies lead frames after the frame that Open reported. firstFrame keeps it, so that
  // tests can check which frame the first packet went out in.
  void Start(RenderRig& rig, Client& client, ULONG lead = 2) {
    ASSERT_EQ(client.registered, STATUS_SUCCESS);
    ULONG frame = 0;
    ASSERT_EQ(client.Open(&frame), STATUS_SUCCESS);
    ASSERT_EQ(client.Start(frame + lead), STATUS_SUCCESS);
    firstFrame = frame + lead;
    (void)rig;
  }
  void Stop(CUsbStreamEngine* stream, Client& client) {
    // Stop waits for the requests in flight, and these come back only as the simulated frames
    // pass, so Stepping moves the clock while Stop runs. Close comes second because a running
    // client may not close.
    EXPECT_EQ(Stepping(stream, [&] { return client.Stop(); }), STATUS_SUCCESS);
    EXPECT_EQ(client.Close(), STATUS_SUCCESS);
  }
  ULONG firstFrame = 0;
};

TEST_F(RenderStream, FullSpeed44100Sends2205FramesPer50MillisecondsWithA45thSampleEveryTenthPacket) {
  auto rig = MakeRig<CUsbRenderStream>(false, 0, 2, {44100, 48000});
  Client client(rig->stream, 3, Pcm(2, 44100), 5, 3);
  Start(*rig, client);
  Headset::RunFrames(60);
  const auto packets = rig->headset->OutPackets(kRenderEndpoint);
  ASSERT_GE(packets.size(), 50u);
  EXPECT_EQ(packets[0].frame, firstFrame);
  ULONG frames = 0;
  for (size_t i = 0; i < 50; ++i) {
    // 44.1 frames are due per packet: nine packets of 44 frames (176 bytes) leave 0.9 over, and
    // the tenth carries 45 (180 bytes), 441 frames in ten packets.
    EXPECT_EQ(packets[i].length, (i + 1) % 10 == 0 ? 180u : 176u) << "packet " << i;
    frames += packets[i].length / 4;
  }
  EXPECT_EQ(frames, 2205u);
  // The client's running sample count arrives without a gap: no request is lost or repeated.
  USHORT expected = 0;
  for (const auto& p : packets) {
    const auto* samples = reinterpret_cast<const USHORT*>(p.data);
    for (ULONG s = 0; s < p.length / 2; ++s) ASSERT_EQ(samples[s], expected++) << "frame " << p.frame;
  }
  EXPECT_EQ(rig->headset->EndpointRate(kRenderEndpoint), 44100u) << "the sampling-frequency request";
  EXPECT_EQ(rig->headset->MissedFrames(kRenderEndpoint), 0u);
  EXPECT_EQ(rig->adapter->ActiveStreams(), 1);
  EXPECT_EQ(KeQueryPriorityThread(rig->stream->WorkerThreadObject()), CUsbStreamEngine::kWorkerPriority);
  Stop(rig->stream, client);
  EXPECT_EQ(rig->stream->StreamState(), CUsbStreamEngine::kStateClosed);
  EXPECT_EQ(rig->headset->SelectedAlternate(1), 0) << "closing selects zero bandwidth";
  EXPECT_EQ(rig->adapter->ActiveStreams(), 0);
  // Compared only after the stop, since requests in flight are filled but not yet reported.
  EXPECT_EQ(client.Advanced(), client.Filled()) << "every filled request was reported done";
}

TEST_F(RenderStream, HighSpeed48000SendsEightPacketsOfSixFramesPerMillisecond) {
  auto rig = MakeRig<CUsbRenderStream>(true, 0, 2, {48000}, 1);
  Client client(rig->stream, 3, Pcm(2, 48000), 5, 3);
  Start(*rig, client);
  EXPECT_EQ(rig->stream->PacketsPerFrame(), 8u);
  EXPECT_EQ(rig->stream->SamplesPerPacket(), 6u);
  Headset::RunFrames(20);
  const auto packets = rig->headset->OutPackets(kRenderEndpoint);
  ASSERT_GE(packets.size(), 80u);
  for (size_t i = 0; i < 80; ++i) {
    EXPECT_EQ(packets[i].length, 24u);
    // Eight packets share one frame number: packets 0 to 7 are in firstFrame, 8 to 15 in the next.
    EXPECT_EQ(packets[i].frame, firstFrame + i / 8);
  }
  Stop(rig->stream, client);
}

TEST_F(RenderStream, AFullRingRefusesAnotherRequestAndRunWhileRunningIsRefused) {
  auto rig = MakeRig<CUsbRenderStream>(false, 0, 2, {48000});
  Client client(rig->stream, 3, Pcm(2, 48000), 5, 3);
  Start(*rig, client);
  EXPECT_EQ(rig->stream->RequestsSubmitted(), 3u);
  const ULONGLONG filled = client.Filled();
  // The ring already holds the client's three requests. The refusal has to come before the client
  // is asked for data, or the samples it filled would be lost.
  EXPECT_EQ(rig->stream->SendStreamUrb(), STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(client.Filled(), filled) << "nothing was built";
  EXPECT_EQ(rig->stream->Run(0, TRUE), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(rig->stream->StreamState(), CUsbStreamEngine::kStateRunning);
  Headset::RunFrames(30);
  EXPECT_EQ(rig->stream->RequestsSubmitted(), 3u);
  Stop(rig->stream, client);
}

TEST_F(RenderStream, ALowerDriverCompletingInsideTheCallNeitherDeadlocksNorRecursesNorLosesRequests) {
  auto rig = MakeRig<CUsbRenderStream>(false, 0, 2, {48000});
  Client client(rig->stream, 3, Pcm(2, 48000), 5, 3);
  Start(*rig, client);
  // Armed after the start, so the first three requests pend as usual and the fault begins with the
  // first resubmission.
  rig->headset->CompleteInsideCall(20);
  // A completion resubmits; that completes inside the call and hands the refill to the worker, whose
  // refills complete inside the call too until the fault is used up. The clock stands still meanwhile.
  ASSERT_TRUE(StepUntil([&] { return rig->headset->InsideCallsLeft() < 20; }, 100));
  // Both ends are counted: three requests in the stream's books and three pending in the lower
  // driver. A lost request would leave one of them short. The refill flag has to be free as well,
  // or a refill is still under way.
  auto steady = [&] {
    return rig->headset->InsideCallsLeft() == 0 && rig->stream->RefillFlag() == CUsbStreamEngine::kRefillNone &&
           rig->stream->RequestsSubmitted() == 3 && rig->headset->PendingTransfers(kRenderEndpoint) == 3;
  };
  ASSERT_TRUE(WaitFor(steady));
  Headset::RunFrames(30);
  EXPECT_TRUE(steady()) << "completions outside the call refill at once again";
  Stop(rig->stream, client);
}

// A completion that finds the refill held by another path wakes the worker, which fills the ring.
class RefillFlagProbe : public CUsbRenderStream {
 public:
  using CUsbRenderStream::CUsbRenderStream;
  // Marks the refill as the worker's although the worker did not take it, so the next completion
  // may not refill by itself and has to wake it.
  void HoldRefill() { InterlockedExchange(&m_RefillFlag, kRefillWorker); }
};

TEST_F(RenderStream, CompletionsThatLeaveTheRefillToTheWorkerWakeItSoNoRequestIsLost) {
  auto rig = MakeRig<RefillFlagProbe>(false, 0, 2, {48000});
  Client client(rig->stream, 3, Pcm(2, 48000), 5, 3);
  ASSERT_EQ(client.registered, STATUS_SUCCESS);
  ULONG frame = 0;
  ASSERT_EQ(client.Open(&frame), STATUS_SUCCESS);
  ASSERT_EQ(client.Start(frame + 2), STATUS_SUCCESS);
  for (int round = 0; round < 20; ++round) {
    rig->stream->HoldRefill();
    Headset::RunFrames(5);
    // WaitFor leaves the clock alone, so the count can return to three only through the worker.
    ASSERT_TRUE(WaitFor([&] { return rig->stream->RequestsSubmitted() == 3; })) << "round " << round;
  }
  Stop(rig->stream, client);
}

TEST_F(RenderStream, EndpointIntervalsThatGiveNoWholePacketCountAreRefusedAtOpen) {
  // At high speed the interval is 2^(bInterval-1) microframes. 0 is outside the valid range, and 5
  // gives 16 microframes, two whole frames per packet, so there is no count of packets per frame.
  for (UCHAR interval : {0, 5}) {
    auto rig = MakeRig<CUsbRenderStream>(true, 0, 2, {48000}, interval);
    Client client(rig->stream, 3, Pcm(2, 48000), 5, 3);
    EXPECT_EQ(rig->stream->GetPacketsPerFrame(1), 0u) << "bInterval " << int(interval);
    EXPECT_EQ(client.Open(), STATUS_INVALID_PARAMETER) << "bInterval " << int(interval);
    EXPECT_EQ(rig->stream->StreamState(), CUsbStreamEngine::kStateClosed);
  }
}

TEST_F(RenderStream, ClientCountsOutsideTheRingAreRefusedAtOpen) {
  auto rig = MakeRig<CUsbRenderStream>(false, 0, 2, {48000});
  struct Case {
    ULONG framesPerRequest;
    ULONG requestsInFlight;
  };
  // Each pair has one count out of range, at zero or too large; the other is 5 or 3, values that
  // open in the other tests.
  for (const Case& c : {Case{0, 3}, Case{5, 0}, Case{5, 11}, Case{2000, 3}}) {
    Client client(rig->stream, 3, Pcm(2, 48000), c.framesPerRequest, c.requestsInFlight);
    EXPECT_EQ(client.Open(), STATUS_INVALID_PARAMETER) << c.framesPerRequest << " x " << c.requestsInFlight;
  }
  EXPECT_EQ(rig->stream->StreamState(), CUsbStreamEngine::kStateClosed);
}

TEST_F(RenderStream, AllocationFailuresLeaveTheStreamClosedAndTheClientRegistered) {
  auto rig = MakeRig<CUsbRenderStream>(false, 0, 2, {48000});
  Client client(rig->stream, 3, Pcm(2, 48000), 5, 3);
  // One failure for each kind of memory that Open takes: the URBs, the ring and the IRPs.
  for (ULONG tag : {CUsbStreamEngine::kUrbTag, CUsbStreamEngine::kClass1RingTag, MakeTag("Irp ")}) {
    kpool::FailTag(tag, 1);
    EXPECT_EQ(client.Open(), STATUS_INSUFFICIENT_RESOURCES) << kpool::TagName(tag);
    kpool::ClearFailures();
    EXPECT_EQ(rig->stream->StreamState(), CUsbStreamEngine::kStateClosed);
  }
  ULONG frame = 0;
  EXPECT_EQ(client.Open(&frame), STATUS_SUCCESS) << "the client stayed registered";
  EXPECT_EQ(client.Close(), STATUS_SUCCESS);
}

}  // namespace

namespace {

// Two threads send at once: while the stream's start sends its first request, held inside the call
// down, a second thread builds and sends the next one. The lower driver still sees the requests in
// the order they were built.
TEST_F(RenderStream, RequestsReachTheLowerDriverInTheOrderTheyWereBuilt) {
  auto rig = MakeRig<CUsbRenderStream>(false, 0, 2, {48000});
  Client client(rig->stream, 3, Pcm(2, 48000), 2, 4);
  std::vector<ULONG> startFrames;
  NTSTATUS second = STATUS_UNSUCCESSFUL;
  rig->adapter->beforeCallDown = [&](PIRP irp) {
    // The hook runs before the call down, so the lower driver's parameters are still in the next
    // stack location.
    auto* urb = static_cast<PURB>(IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1);
    startFrames.push_back(urb->UrbIsochronousTransfer.StartFrame);
    // Only the first send starts the thread. The join keeps that send inside the hook until
    // SendStreamUrb has returned on the second thread, so SendStreamUrb must not wait for the
    // first send to finish: that would hang the test.
    if (startFrames.size() == 1) std::thread([&] { second = rig->stream->SendStreamUrb(); }).join();
  };
  Start(*rig, client);
  rig->adapter->beforeCallDown = nullptr;
  EXPECT_EQ(second, STATUS_SUCCESS);
  // The request from the second thread counts towards the client's four; it does not make a fifth.
  ASSERT_EQ(startFrames.size(), 4u);
  for (size_t i = 1; i < startFrames.size(); ++i) EXPECT_LT(startFrames[i - 1], startFrames[i]) << i;
  Stop(rig->stream, client);
}

// Aborting the pipe cancels every request out; cancelled requests are not sent again.
TEST_F(RenderStream, AbortingThePipeBringsEveryRequestBack) {
  auto rig = MakeRig<CUsbRenderStream>(false, 0, 2, {48000});
  EXPECT_FALSE(NT_SUCCESS(rig->stream->AbortPipe())) << "no pipe before the stream is open";
  Client client(rig->stream, 3, Pcm(2, 48000), 5, 3);
  Start(*rig, client);
  Headset::RunFrames(12);
  ASSERT_GT(rig->stream->PendingCount(), 0);
  EXPECT_EQ(rig->stream->AbortPipe(), STATUS_SUCCESS);
  EXPECT_TRUE(StepUntil([&] { return rig->stream->PendingCount() == 0; }, 50));
  // Taken once nothing is pending, so a later rise could come only from a request sent again.
  const ULONGLONG completed = rig->headset->CompletedTransfers(kRenderEndpoint);
  Headset::RunFrames(20);
  EXPECT_EQ(rig->headset->CompletedTransfers(kRenderEndpoint), completed) << "nothing was sent again";
  Stop(rig->stream, client);
}

}  // namespace
